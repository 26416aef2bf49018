// Fuzzes the reading of resolution fields from any bytes (PNG, JPEG with JFIF or Exif, TIFF,
// BMP), and the setting and clearing of them: the first byte picks the file type and whether a
// resolution is written, the rest is the file.  A BMP whose fields were cleared must read as
// having none; nothing may be read or written outside the bytes.
#include "resolution_files.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace sulcara;
    if (size < 1) return 0;
    const QByteArray file(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    (void)resolutionInFile(file);

    const auto type = static_cast<FileType>(data[0] % 10);
    const bool withResolution = (data[0] / 10) % 2 == 1;
    const std::optional<Resolution> resolution =
        withResolution ? std::optional<Resolution>(Resolution::fromPpi(500 + data[0])) : std::nullopt;
    QByteArray changed = file;
    // (A PNG may repeat its pHYs chunk, of which only the first is cleared and read.)
    if (setResolutionInFile(&changed, type, resolution) && !resolution && type == FileType::Bmp &&
        resolutionInFile(changed))
        std::abort(); // cleared, yet a resolution is still read
    return 0;
}
