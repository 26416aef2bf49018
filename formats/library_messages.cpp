#include "library_messages.h"

#include <QtGlobal>

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include <tiffio.h>

namespace sulcara {

namespace {

thread_local LibraryMessages* keeper = nullptr;
QtMessageHandler previousQtHandler = nullptr;

void routeQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (keeper != nullptr && type != QtFatalMsg) return keeper->keep(message);
    if (previousQtHandler != nullptr) previousQtHandler(type, context, message);
}

// libtiff prints to stderr unless told otherwise; what it says outside a decode is of no use to
// anyone here (our own TIFF work reports its failures itself).  The module it names is only the
// name a reader gave the file, so the message is kept without it.
void routeTiffMessage(const char*, const char* format, va_list arguments) {
    if (keeper == nullptr) return;
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    keeper->keep(QString::fromLocal8Bit(text));
}

void installRouting() {
    static std::once_flag once;
    std::call_once(once, [] {
        previousQtHandler = qInstallMessageHandler(routeQtMessage);
        TIFFSetWarningHandler(routeTiffMessage);
        TIFFSetErrorHandler(routeTiffMessage);
    });
}

} // namespace

LibraryMessages::LibraryMessages() : outer_(keeper) {
    installRouting();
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
