/*
 * Reads and edits the resolution that PNG, JPEG, BMP, TIFF and JP2 files record, working directly
 * on their bytes. resolutionInFile identifies the format from the leading bytes and reads the
 * matching fields, treating anything not PNG, JPEG or BMP as TIFF. setResolutionInFile takes the
 * type the bytes were encoded as: with no resolution to keep, it removes or clears the PNG, JPEG
 * and BMP fields, and with one, it adds resolution boxes to JP2. Each read of header fields is
 * checked first against the end through Bytes::has, so short or malformed input yields no
 * resolution. Every value found is turned into whole dots per metre that must be positive on both
 * axes.
 */
#include "resolution_files.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace sulcara {

namespace {

constexpr double kMetresPerInch = 0.0254;

// ---- Bytes, every read checked against the end ----

struct Bytes {
    const unsigned char* data;
    qsizetype size;
    // Comparing at with size - count avoids overflow in at + count. For example, size 10, at 8,
    // count 4 gives 8 <= 6, which is false.
    bool has(qsizetype at, qsizetype count) const { return at >= 0 && count >= 0 && at <= size - count; }
    // Reads up to four bytes, most significant first; the caller must have checked has for the
    // same range.
    std::uint32_t big(qsizetype at, int count) const {
        std::uint32_t value = 0;
        for (int i = 0; i < count; ++i)
            value = (value << 8) | data[at + i];
        return value;
    }
    std::uint32_t little(qsizetype at, int count) const {
        std::uint32_t value = 0;
        for (int i = count - 1; i >= 0; --i)
            value = (value << 8) | data[at + i];
        return value;
    }
};

Bytes viewOf(const QByteArray& bytes) {
    return Bytes{reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size()};
}

// Writes the lowest byte last. For example, putBig(p, 18, 4) writes 00 00 00 12 in hex.
void putBig(char* at, std::uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i, value >>= 8)
        at[i] = static_cast<char>(value & 0xFF);
}

void putLittle(char* at, std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i, value >>= 8)
        at[i] = static_cast<char>(value & 0xFF);
}

// The negated test rejects zero, negatives and NaN; values too large for int also give 0.
int dotsPerMeter(double value) {
    if (!(value > 0) || value >= static_cast<double>(std::numeric_limits<int>::max())) return 0;
    return static_cast<int>(std::lround(value));
}

// A result exists only when both axes round to at least one dot per metre.
std::optional<Resolution> positive(double acrossPerMeter, double downPerMeter) {
    const Resolution resolution{dotsPerMeter(acrossPerMeter), dotsPerMeter(downPerMeter)};
    if (resolution.dotsPerMeterX <= 0 || resolution.dotsPerMeterY <= 0) return std::nullopt;
    return resolution;
}

// ---- PNG: pHYs before the first IDAT ----

constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr int kPngMetreUnit = 1;

bool isPng(Bytes b) {
    return b.has(0, 8) && std::memcmp(b.data, kPngSignature, 8) == 0;
}

// Calls visit(type, start of chunk, data length) for each chunk up to IDAT; stops when it returns true.
template <typename Visit> void forEachPngChunk(Bytes b, Visit visit) {
    // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, hence the step of 12 +
    // length. The check covers the data and the CRC, so a huge or truncated length ends the walk.
    for (qsizetype at = 8; b.has(at, 12);) {
        const qsizetype length = b.big(at, 4);
        if (!b.has(at + 8, length + 4)) return;
        const QByteArray type(reinterpret_cast<const char*>(b.data + at + 4), 4);
        // IDAT ends the walk before it is visited, since a resolution chunk must come before the
        // pixel data.
        if (type == "IDAT" || visit(type, at, length)) return;
        at += 12 + length;
    }
}

// The first pHYs of 9 data bytes ends the walk. Its unit byte sits 16 bytes after the chunk start
// (8 of header, 8 of data), and any unit but metres leaves the result empty. A pHYs of any other
// length is skipped.
std::optional<Resolution> pngResolution(Bytes b) {
    std::optional<Resolution> found;
    forEachPngChunk(b, [&](const QByteArray& type, qsizetype at, qsizetype length) {
        if (type != "pHYs" || length != 9) return false;
        if (b.data[at + 16] == kPngMetreUnit) found = positive(b.big(at + 8, 4), b.big(at + 12, 4));
        return true;
    });
    return found;
}

// Only the first pHYs before IDAT is cut out, whole with header and CRC. A file without one is
// left unchanged and still counts as done.
bool removePngResolution(QByteArray* file) {
    qsizetype chunk = -1, chunkLength = 0;
    forEachPngChunk(viewOf(*file), [&](const QByteArray& type, qsizetype at, qsizetype length) {
        if (type != "pHYs") return false;
        chunk = at;
        chunkLength = length;
        return true;
    });
    if (chunk >= 0) file->remove(chunk, 12 + chunkLength);
    return true;
}

// ---- TIFF (also inside Exif): the first directory's resolution tags ----

constexpr int kTagXResolution = 282;
constexpr int kTagYResolution = 283;
constexpr int kTagResolutionUnit = 296;
constexpr int kTypeShort = 3;
constexpr int kTypeRational = 5;
constexpr int kUnitInch = 2;
constexpr int kUnitCentimetre = 3;

struct TiffView {
    Bytes b;
    qsizetype base = 0; // where the TIFF header starts
    bool littleEndian = true;
    std::uint32_t get(qsizetype at, int count) const {
        return littleEndian ? b.little(base + at, count) : b.big(base + at, count);
    }
    bool has(qsizetype at, qsizetype count) const { return b.has(base + at, count); }
};

struct TiffResolutionTags {
    qsizetype x = -1, y = -1; // offsets (from the header) of the two rationals
    int unit = kUnitInch;     // TIFF's default when the tag is missing
};

// Only the two byte-order headers are accepted; the view's base makes every later offset relative
// to the header.
bool openTiff(Bytes b, qsizetype base, TiffView* view) {
    if (!b.has(base, 8)) return false;
    const char* header = reinterpret_cast<const char*>(b.data + base);
    if (std::memcmp(header, "II*\0", 4) == 0)
        *view = TiffView{b, base, true};
    else if (std::memcmp(header, "MM\0*", 4) == 0)
        *view = TiffView{b, base, false};
    else
        return false;
    return true;
}

// The first directory's offset is read from header offset 4. Each entry is 12 bytes: tag, type,
// count, then a value field. A rational's value field points to its 8 bytes elsewhere, while the
// unit short sits in the value field itself. A later duplicate tag overwrites an earlier one, and
// any entry or rational past the end fails the whole search.
bool findTiffResolutionTags(const TiffView& tiff, TiffResolutionTags* tags) {
    const qsizetype directory = tiff.get(4, 4);
    if (!tiff.has(directory, 2)) return false;
    const int entries = static_cast<int>(tiff.get(directory, 2));
    for (int i = 0; i < entries; ++i) {
        const qsizetype entry = directory + 2 + 12 * static_cast<qsizetype>(i);
        if (!tiff.has(entry, 12)) return false;
        const int tag = static_cast<int>(tiff.get(entry, 2));
        const int type = static_cast<int>(tiff.get(entry + 2, 2));
        const std::uint32_t count = tiff.get(entry + 4, 4);
        if ((tag == kTagXResolution || tag == kTagYResolution) && type == kTypeRational && count == 1) {
            const qsizetype value = tiff.get(entry + 8, 4);
            if (!tiff.has(value, 8)) return false;
            (tag == kTagXResolution ? tags->x : tags->y) = value;
        } else if (tag == kTagResolutionUnit && type == kTypeShort && count == 1) {
            tags->unit = static_cast<int>(tiff.get(entry + 8, 2));
        }
    }
    return true;
}

// A zero denominator gives 0, which positive then rejects.
double tiffRational(const TiffView& tiff, qsizetype at) {
    const std::uint32_t denominator = tiff.get(at + 4, 4);
    return denominator == 0 ? 0.0 : static_cast<double>(tiff.get(at, 4)) / denominator;
}

// Both rationals are required; a unit other than inch or centimetre leaves perMetre at 0 and so
// gives no resolution. For example, 300/1 per inch becomes 300 / 0.0254 ≈ 11811.02, rounded to
// 11811.
std::optional<Resolution> tiffResolution(Bytes b, qsizetype base) {
    TiffView tiff{b};
    TiffResolutionTags tags;
    if (!openTiff(b, base, &tiff) || !findTiffResolutionTags(tiff, &tags) || tags.x < 0 || tags.y < 0)
        return std::nullopt;
    double perMetre = 0;
    if (tags.unit == kUnitInch) perMetre = 1 / kMetresPerInch;
    if (tags.unit == kUnitCentimetre) perMetre = 100;
    return positive(tiffRational(tiff, tags.x) * perMetre, tiffRational(tiff, tags.y) * perMetre);
}

// ---- JPEG: the JFIF density, else the Exif one ----

constexpr int kJfifAspectOnly = 0;
constexpr int kJfifPerInch = 1;
constexpr int kJfifPerCentimetre = 2;

bool isJpeg(Bytes b) {
    return b.has(0, 3) && b.data[0] == 0xFF && b.data[1] == 0xD8 && b.data[2] == 0xFF;
}

// Calls visit(marker, start of the segment's data, data length) for each segment before the
// scan; stops when it returns true.
template <typename Visit> void forEachJpegSegment(Bytes b, Visit visit) {
    // Each segment is 0xFF, a marker byte and a big-endian length that counts its own two bytes,
    // so its data starts 4 bytes in and the next segment 2 + length bytes on. A byte other than
    // 0xFF where a marker should be ends the walk.
    for (qsizetype at = 2; b.has(at, 4) && b.data[at] == 0xFF;) {
        const int marker = b.data[at + 1];
        if (marker == 0xDA || marker == 0xD9) return; // start of scan, end of image
        const qsizetype length = b.big(at + 2, 2);
        if (length < 2 || !b.has(at + 4, length - 2)) return;
        if (visit(marker, at + 4, length - 2)) return;
        at += 2 + length;
    }
}

// Twelve bytes cover the identifier, version, unit byte and both 2-byte densities read below.
bool isJfif(Bytes b, int marker, qsizetype at, qsizetype length) {
    return marker == 0xE0 && length >= 12 && std::memcmp(b.data + at, "JFIF\0", 5) == 0;
}

// Six bytes of identifier plus the 8-byte TIFF header that follows it.
bool isExif(Bytes b, int marker, qsizetype at, qsizetype length) {
    return marker == 0xE1 && length >= 14 && std::memcmp(b.data + at, "Exif\0\0", 6) == 0;
}

// A JFIF density wins over Exif, a later JFIF segment replaces an earlier one, and only the first
// Exif segment is read. The Exif view ends at its segment's end and its base sits after the
// identifier, so TIFF offsets count from there and cannot reach other segments.
std::optional<Resolution> jpegResolution(Bytes b) {
    std::optional<Resolution> jfif, exif;
    forEachJpegSegment(b, [&](int marker, qsizetype at, qsizetype length) {
        if (isJfif(b, marker, at, length)) {
            const int unit = b.data[at + 7];
            const double perMetre = unit == kJfifPerInch         ? 1 / kMetresPerInch
                                    : unit == kJfifPerCentimetre ? 100.0
                                                                 : 0.0;
            // Unit 0 (aspect ratio only) gives perMetre 0 and so no resolution. For example, 72
            // per inch becomes 72 / 0.0254 ≈ 2834.6, rounded to 2835.
            jfif = positive(b.big(at + 8, 2) * perMetre, b.big(at + 10, 2) * perMetre);
        } else if (isExif(b, marker, at, length) && !exif) {
            exif = tiffResolution(Bytes{b.data, at + length}, at + 6);
        }
        return false;
    });
    return jfif ? jfif : exif;
}

// The last JFIF segment before the scan is rewritten in place to aspect ratio 1:1 with no unit,
// which reads as no resolution.
bool clearJpegResolution(QByteArray* file) {
    const Bytes b = viewOf(*file);
    qsizetype jfif = -1;
    bool exif = false;
    forEachJpegSegment(b, [&](int marker, qsizetype at, qsizetype length) {
        if (isJfif(b, marker, at, length)) jfif = at;
        exif = exif || isExif(b, marker, at, length);
        return false;
    });
    if (exif) return false; // the encoder writes none; one would need clearing too
    if (jfif < 0) return true;
    char* data = file->data() + jfif;
    data[7] = kJfifAspectOnly;
    putBig(data + 8, 1, 2);
    putBig(data + 10, 1, 2);
    return true;
}

// ---- BMP: pixels per metre in an information header of 40 bytes or more ----

constexpr qsizetype kBmpInfoHeader = 14;
constexpr qsizetype kBmpPixelsPerMetre = 38;

// The header needs 46 bytes so both 4-byte values at 38 and 42 exist. An information header size
// of 40 or more at offset 14 means those fields are present.
bool hasBmpPixelsPerMetre(Bytes b) {
    return b.has(0, kBmpPixelsPerMetre + 8) && b.data[0] == 'B' && b.data[1] == 'M' &&
           b.little(kBmpInfoHeader, 4) >= 40;
}

std::optional<Resolution> bmpResolution(Bytes b) {
    if (!hasBmpPixelsPerMetre(b)) return std::nullopt;
    // The fields are signed, so reading them as int32 lets positive reject negative values.
    const auto across = static_cast<std::int32_t>(b.little(kBmpPixelsPerMetre, 4));
    const auto down = static_cast<std::int32_t>(b.little(kBmpPixelsPerMetre + 4, 4));
    return positive(across, down);
}

// Both values are set to 0, which reads back as none. The result is false when the file lacks
// these fields.
bool clearBmpResolution(QByteArray* file) {
    if (!hasBmpPixelsPerMetre(viewOf(*file))) return false;
    putLittle(file->data() + kBmpPixelsPerMetre, 0, 4);
    putLittle(file->data() + kBmpPixelsPerMetre + 4, 0, 4);
    return true;
}

// ---- JP2: a resolution box in the header box ----

// A JP2 resolution is N / D x 10^E grid points per metre, N and D 16 bits wide.  A whole number of
// pixels per inch p is p x 5000 / 127 per metre, which these fields hold exactly.
struct Jp2Fraction {
    std::uint16_t numerator = 1, denominator = 1;
    std::int8_t exponent = 0;
};

// For example, 500 ppi fits the first form: 25000 / 127 x 10^2 ≈ 19685.04, matching fromPpi(500).
// From 1311 to 13107 ppi the second form holds it, for instance 2000 ppi as 10000 / 127 x 10^3.
// Otherwise dots per metre are divided by 10, rounding, until they fit 16 bits over a denominator
// of 1, so 100000 becomes 10000 x 10^1.
Jp2Fraction jp2Fraction(int dotsPerMeter, int wholePpi) {
    if (wholePpi > 0 && wholePpi <= 65535 / 50) return {static_cast<std::uint16_t>(wholePpi * 50), 127, 2};
    if (wholePpi > 0 && wholePpi <= 65535 / 5) return {static_cast<std::uint16_t>(wholePpi * 5), 127, 3};
    Jp2Fraction fraction;
    long long value = dotsPerMeter;
    while (value > 65535) {
        value = (value + 5) / 10;
        ++fraction.exponent;
    }
    fraction.numerator = static_cast<std::uint16_t>(value);
    return fraction;
}

// Both axes share the exact ppi form only when across equals down. The 18-byte box holds its
// length, its type, the vertical then the horizontal numerator and denominator, and the vertical
// then the horizontal exponent.
QByteArray jp2ResolutionBox(const char* type, Resolution resolution) {
    const int wholePpi = resolution.isWholePpi() ? resolution.ppi() : 0;
    const Jp2Fraction down = jp2Fraction(resolution.dotsPerMeterY, wholePpi);
    const Jp2Fraction across = jp2Fraction(resolution.dotsPerMeterX, wholePpi);
    QByteArray box(18, '\0');
    char* data = box.data();
    putBig(data, 18, 4);
    std::memcpy(data + 4, type, 4);
    putBig(data + 8, down.numerator, 2);
    putBig(data + 10, down.denominator, 2);
    putBig(data + 12, across.numerator, 2);
    putBig(data + 14, across.denominator, 2);
    data[16] = static_cast<char>(down.exponent);
    data[17] = static_cast<char>(across.exponent);
    return box;
}

// Top-level boxes are walked by their 32-bit lengths. A length under 8 or past the end stops with
// false, as does a file with no jp2h box. The resolution super box, holding capture and display
// boxes, is appended at the end of jp2h.
bool addJp2Resolution(QByteArray* file, Resolution resolution) {
    const Bytes b = viewOf(*file);
    for (qsizetype at = 0; b.has(at, 8);) {
        const qsizetype length = b.big(at, 4);
        if (length < 8 || !b.has(at, length)) return false;
        if (std::memcmp(b.data + at + 4, "jp2h", 4) == 0) {
            const QByteArray boxes =
                jp2ResolutionBox("resc", resolution) + jp2ResolutionBox("resd", resolution);
            QByteArray superBox(8, '\0');
            putBig(superBox.data(), static_cast<std::uint32_t>(8 + boxes.size()), 4);
            std::memcpy(superBox.data() + 4, "res ", 4);
            const qsizetype grown = length + 8 + boxes.size();
            // The grown jp2h length must still fit its 32-bit length field.
            if (grown > std::numeric_limits<std::uint32_t>::max()) return false;
            file->insert(at + length, superBox + boxes);
            // jp2h still starts at at, since the insert went after its end, so only its length
            // field needs rewriting.
            putBig(file->data() + at, static_cast<std::uint32_t>(grown), 4);
            return true;
        }
        at += length;
    }
    return false;
}

} // namespace

// Anything not PNG, JPEG or BMP goes to the TIFF reader, which gives nothing for bytes without a
// TIFF header.
std::optional<Resolution> resolutionInFile(const QByteArray& bytes) {
    const Bytes b = viewOf(bytes);
    if (isPng(b)) return pngResolution(b);
    if (isJpeg(b)) return jpegResolution(b);
    if (hasBmpPixelsPerMetre(b)) return bmpResolution(b);
    return tiffResolution(b, 0);
}

// PNG, JPEG and BMP bytes are left as they are when a resolution is kept and cleared when there is
// none. JP2 gets boxes added only when there is one. Every other type is left unchanged and
// reported as done.
bool setResolutionInFile(QByteArray* file, FileType type, std::optional<Resolution> resolution) {
    switch (type) {
    case FileType::Png:
        return resolution ? true : removePngResolution(file);
    case FileType::Jpg:
        return resolution ? true : clearJpegResolution(file);
    case FileType::Bmp:
        return resolution ? true : clearBmpResolution(file);
    case FileType::Jp2:
        return resolution ? addJp2Resolution(file, *resolution) : true;
    default:
        return true;
    }
}

} // namespace sulcara
