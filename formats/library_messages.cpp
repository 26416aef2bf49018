#include "library_messages.h"

#include <QtGlobal>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>

#include <tiffio.h>

namespace sulcara {

namespace {

thread_local LibraryMessages* keeper = nullptr;
std::atomic<QtMessageHandler> previousQtHandler{nullptr};

void routeQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (keeper != nullptr && type != QtFatalMsg) return keeper->keep(message);
    if (const QtMessageHandler previous = previousQtHandler.load()) previous(type, context, message);
}

// libtiff prints to stderr unless told otherwise; what it says outside a decode is of no use to
// anyone here (our own TIFF work reports its failures itself).  The module it names is only the
// name a reader gave the file, so the message is kept without it.
__attribute__((format(printf, 2, 0))) void routeTiffMessage(const char*, const char* format,
                                                            va_list arguments) {
    if (keeper == nullptr) return;
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    keeper->keep(QString::fromLocal8Bit(text));
}

void installRouting() {
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetWarningHandler(routeTiffMessage);
        TIFFSetErrorHandler(routeTiffMessage);
    });
    // A program may install a Qt handler of its own after a first decode (the converter does, a
    // test may): ours goes back on top for each decode and passes everything else on to it.
    const QtMessageHandler was = qInstallMessageHandler(routeQtMessage);
    if (was != routeQtMessage) previousQtHandler.store(was);
}

} // namespace

LibraryMessages::LibraryMessages() : outer_(keeper) {
    if (outer_ == nullptr) installRouting();
    keeper = this;
}

LibraryMessages::~LibraryMessages() {
    keeper = outer_;
}

void LibraryMessages::keep(const QString& message) {
    messages_ << message.simplified();
}

QString LibraryMessages::first() const {
    return messages_.isEmpty() ? QString() : messages_.constFirst();
}

} // namespace sulcara
