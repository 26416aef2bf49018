// Every input is read as a TGA file and, when it looks like one, as a 16-bit BMP file.  A read
// either gives an ARGB32 picture or says why it did not.
#include "stb_readers.h"

#include <cstdint>
#include <cstdlib>

namespace {

void check(const QImage& picture, const QString& error) {
    if (picture.isNull() ? error.isEmpty() : picture.format() != QImage::Format_ARGB32) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QString error;
    check(sulcara::readTga(bytes, &error), error);
    if (sulcara::isSixteenBitBmp(bytes)) {
        error.clear();
        check(sulcara::readSixteenBitBmp(bytes, &error), error);
    }
    return 0;
}
