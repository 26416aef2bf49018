// JPEG 2000 to QImage.  The library decodes; we choose the grey or RGB components, check that
// they cover the picture one sample per pixel, and turn each sample into a channel byte.
#include "jpeg2000.h"
#include "jpeg2000_memory_stream.h"
#include "resolution.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>

namespace sulcara {

namespace {

using namespace jpeg2000;

std::atomic<long long> maxSamples{kJpeg2000DefaultMaxSamples};

int refuse(const std::string& why) {
    jpeg2000::lastError = why;
    return -1;
}

enum class ColourFamily { Grey, Rgb, Other };

// The colour space an embedded ICC profile declares (header bytes 16..19).
ColourFamily familyOfIccProfile(const opj_image_t& image) {
    if (image.icc_profile_buf == nullptr || image.icc_profile_len < 20) return ColourFamily::Other;
    const char* signature = reinterpret_cast<const char*>(image.icc_profile_buf) + 16;
    if (std::memcmp(signature, "GRAY", 4) == 0) return ColourFamily::Grey;
    if (std::memcmp(signature, "RGB ", 4) == 0) return ColourFamily::Rgb;
    return ColourFamily::Other;
}

// A bare code stream names no colour space: three or more components are RGB, fewer are grey.
ColourFamily colourFamilyOf(const opj_image_t& image) {
    switch (image.color_space) {
    case OPJ_CLRSPC_GRAY:
        return ColourFamily::Grey;
    case OPJ_CLRSPC_SRGB:
        return ColourFamily::Rgb;
    case OPJ_CLRSPC_UNSPECIFIED:
        return image.numcomps >= 3 ? ColourFamily::Rgb : ColourFamily::Grey;
    case OPJ_CLRSPC_UNKNOWN:
        return familyOfIccProfile(image);
    default:
        return ColourFamily::Other;
    }
}

long long samplesAsked(const opj_image_t& image) {
    long long samples = 0;
    for (OPJ_UINT32 i = 0; i < image.numcomps; ++i) {
        samples += static_cast<long long>(image.comps[i].w) * image.comps[i].h;
    }
    return samples;
}

constexpr OPJ_UINT32 kDeepestPrecision = 31; // what the library itself decodes

bool coversPicture(const opj_image_comp_t& component, OPJ_UINT32 width, OPJ_UINT32 height) {
    return component.w == width && component.h == height && component.x0 == 0 && component.y0 == 0 &&
           component.dx == 1 && component.dy == 1 && component.prec >= 1 &&
           component.prec <= kDeepestPrecision && component.data != nullptr;
}

// How a component's samples become channel bytes.  Every precision is mapped by its range: a
// sample of 1 to 8 bits is the byte itself (so 8-bit pictures come out exactly as stored), a
// deeper one gives its top 8 bits, rounded to the nearest (a 12-bit 4095 is 255, 2048 is 128).
// Taking the low byte instead, as 10- to 16-bit scans were once read, turns them into noise.
// Signed samples are first moved up by half their range, so their most negative value is black.
struct SampleMapping {
    long long offset = 0; // added to a sample: half the range for signed components
    long long top = 255;  // the largest sample after the offset
    int shift = 0;        // bits dropped for precisions above 8
};

SampleMapping mappingOf(const opj_image_comp_t& component) {
    SampleMapping mapping;
    const int precision = static_cast<int>(component.prec);
    mapping.offset = component.sgnd != 0 ? 1LL << (precision - 1) : 0;
    mapping.top = (1LL << precision) - 1;
    mapping.shift = precision > 8 ? precision - 8 : 0;
    return mapping;
}

unsigned char channelByte(OPJ_INT32 sample, const SampleMapping& mapping) {
    const long long v = std::clamp(sample + mapping.offset, 0LL, mapping.top);
    if (mapping.shift == 0) return static_cast<unsigned char>(v);
    const long long rounded = (v + (1LL << (mapping.shift - 1))) >> mapping.shift;
    return static_cast<unsigned char>(std::min(rounded, 255LL));
}

void fillPicture(QImage& picture, const opj_image_comp_t* const* channels, int channelCount) {
    SampleMapping mappings[3];
    for (int c = 0; c < channelCount; ++c)
        mappings[c] = mappingOf(*channels[c]);
    const int width = picture.width();
    for (int y = 0; y < picture.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        const std::size_t rowStart = static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            unsigned char bytes[3];
            for (int c = 0; c < channelCount; ++c) {
                bytes[c] = channelByte(channels[c]->data[rowStart + x], mappings[c]);
            }
            row[x] = channelCount == 1 ? qRgba(bytes[0], bytes[0], bytes[0], 255)
                                       : qRgba(bytes[0], bytes[1], bytes[2], 255);
        }
    }
}

// The library builds its bookkeeping for every tile (about 17 KB each for three components) while
// it reads the header, before the sample limit below can act: a code stream of a hundred bytes that
// announces tens of thousands of one-pixel tiles, or a picture of billions of samples, made it
// allocate a gigabyte.  So the size segment is read first and such headers are refused unread.
// A header we cannot read here is left for the library to refuse.
constexpr unsigned long long kManyTiles = 4096;
constexpr unsigned long long kSmallTileArea = 64 * 64; // more tiles than this allows on average

unsigned long long bigEndian(const unsigned char* p, int bytes) {
    unsigned long long v = 0;
    for (int i = 0; i < bytes; ++i)
        v = v << 8 | p[i];
    return v;
}

unsigned long long ceilDiv(unsigned long long a, unsigned long long b) {
    return (a + b - 1) / b;
}

// The contents of the first box of the type among the boxes in data (one level, no descent).  The
// last box may run to the end ("length 0") or be cut short; its contents are then what is there.
bool findBox(const unsigned char* data, std::size_t length, const char type[4],
             const unsigned char** contents, std::size_t* contentsLength) {
    std::size_t pos = 0;
    while (length - pos >= 8) {
        unsigned long long box = bigEndian(data + pos, 4);
        std::size_t header = 8;
        if (box == 1) {
            if (length - pos < 16) return false;
            box = bigEndian(data + pos + 8, 8);
            header = 16;
        } else if (box == 0) {
            box = length - pos;
        }
        if (box < header) return false;
        if (std::memcmp(data + pos + 4, type, 4) == 0) {
            *contents = data + pos + header;
            *contentsLength =
                static_cast<std::size_t>(std::min<unsigned long long>(box, length - pos) - header);
            return true;
        }
        if (box > length - pos) return false;
        pos += static_cast<std::size_t>(box);
    }
    return false;
}

// The code stream inside a JP2 file: the contents of the first top-level code stream box.
bool findCodeStream(const unsigned char* data, std::size_t length, const unsigned char** stream,
                    std::size_t* streamLength) {
    return findBox(data, length, "jp2c", stream, streamLength);
}

// One resolution box (capture or display): vertical and horizontal grid points per metre, each
// a fraction times a power of ten.  0 for a value that is missing or makes no sense.
struct GridResolution {
    int perMetreX = 0, perMetreY = 0;
};

int perMetre(const unsigned char* numerator, const unsigned char* denominator, signed char exponent) {
    const double n = static_cast<double>(bigEndian(numerator, 2));
    const double d = static_cast<double>(bigEndian(denominator, 2));
    if (n == 0 || d == 0) return 0;
    const double value = std::round(n / d * std::pow(10.0, exponent));
    return value >= 1 && value <= INT_MAX ? static_cast<int>(value) : 0;
}

GridResolution resolutionOfBox(const unsigned char* box, std::size_t length) {
    if (length < 10) return {};
    const auto vertical = static_cast<signed char>(box[8]), horizontal = static_cast<signed char>(box[9]);
    return {perMetre(box + 4, box + 6, horizontal), perMetre(box, box + 2, vertical)};
}

// The resolution a JP2 file records in its header: the capture resolution (what a scanner
// writes), else the default display resolution.
GridResolution jp2Resolution(const unsigned char* data, std::size_t length) {
    const unsigned char *header = nullptr, *resolution = nullptr, *box = nullptr;
    std::size_t headerLength = 0, resolutionLength = 0, boxLength = 0;
    if (!findBox(data, length, "jp2h", &header, &headerLength) ||
        !findBox(header, headerLength, "res ", &resolution, &resolutionLength))
        return {};
    for (const char* type : {"resc", "resd"}) {
        if (!findBox(resolution, resolutionLength, type, &box, &boxLength)) continue;
        const GridResolution found = resolutionOfBox(box, boxLength);
        if (found.perMetreX > 0 && found.perMetreY > 0) return found;
    }
    return {};
}

// Refuses a code stream whose size segment announces more samples than allowed, or so many tiles
// that they are small on average.  "" when the header may go to the library.
std::string sizeSegmentRefusal(const unsigned char* stream, std::size_t length) {
    // SOC, SIZ, its length, capabilities, eight 32-bit sizes and offsets, the component count.
    constexpr std::size_t kFixed = 42;
    if (length < kFixed || bigEndian(stream, 4) != 0xFF4FFF51u) return "";
    const unsigned long long width = bigEndian(stream + 8, 4), height = bigEndian(stream + 12, 4);
    const unsigned long long x0 = bigEndian(stream + 16, 4), y0 = bigEndian(stream + 20, 4);
    const unsigned long long tileWidth = bigEndian(stream + 24, 4), tileHeight = bigEndian(stream + 28, 4);
    const unsigned long long tileX0 = bigEndian(stream + 32, 4), tileY0 = bigEndian(stream + 36, 4);
    const unsigned long long components = bigEndian(stream + 40, 2);
    if (width <= x0 || height <= y0 || tileWidth == 0 || tileHeight == 0 || tileX0 > x0 || tileY0 > y0 ||
        length - kFixed < 3 * components)
        return "";
    const auto limit = static_cast<unsigned long long>(maxSamples.load());
    unsigned long long samples = 0;
    for (unsigned long long c = 0; c < components; ++c) {
        const unsigned char* step = stream + kFixed + 3 * c + 1; // horizontal, vertical sub-sampling
        if (step[0] == 0 || step[1] == 0) return "";
        samples += (ceilDiv(width, step[0]) - ceilDiv(x0, step[0])) *
                   (ceilDiv(height, step[1]) - ceilDiv(y0, step[1]));
        if (samples > limit) return "JPEG 2000 picture too large";
    }
    const unsigned long long tiles =
        ceilDiv(width - tileX0, tileWidth) * ceilDiv(height - tileY0, tileHeight);
    if (tiles > kManyTiles && tiles > (width - x0) * (height - y0) / kSmallTileArea)
        return "JPEG 2000 tiles too small";
    return "";
}

// True when a COD or COC segment of the main header or of a tile-part header selects
// high-throughput block coding.  The library's decoder for those blocks ends the whole process on an
// assertion when their data is damaged (a few bytes changed in a valid file are enough), so such code
// streams are refused: our writer never makes them and a refusal is better than losing the program.
bool selectsHighThroughputBlocks(const unsigned char* stream, std::size_t length) {
    constexpr unsigned kHighThroughput = 0x40; // code-block style bit
    if (length < 42) return false;
    const std::size_t componentBytes = bigEndian(stream + 40, 2) < 257 ? 1 : 2;
    // The segment at pos (marker, length, contents): does it select the blocks?
    const auto selects = [&](std::size_t pos, std::size_t segment) {
        const unsigned marker = static_cast<unsigned>(bigEndian(stream + pos, 2));
        std::size_t style = 0; // offset of the code-block style in the contents
        if (marker == 0xFF52)
            style = 1 + 4 + 3; // Scod, SGcod, then levels and block sizes
        else if (marker == 0xFF53)
            style = componentBytes + 1 + 3; // Ccoc, Scoc, then levels and block sizes
        else
            return false;
        return segment > 2 + style && (stream[pos + 4 + style] & kHighThroughput) != 0;
    };
    std::size_t pos = 2;
    while (length - pos >= 4) {
        const unsigned marker = static_cast<unsigned>(bigEndian(stream + pos, 2));
        const std::size_t segment = static_cast<std::size_t>(bigEndian(stream + pos + 2, 2));
        if (marker == 0xFF90) { // a tile-part: its header runs from after SOT to SOD
            if (length - pos < 12 || segment < 10) return false;
            const std::size_t tilePart = static_cast<std::size_t>(bigEndian(stream + pos + 6, 4));
            std::size_t at = pos + 2 + segment;
            while (at <= length - 4 && bigEndian(stream + at, 2) != 0xFF93) {
                const std::size_t inner = static_cast<std::size_t>(bigEndian(stream + at + 2, 2));
                if (inner < 2 || length - at - 2 < inner) return false;
                if (selects(at, inner)) return true;
                at += 2 + inner;
            }
            if (tilePart == 0 || length - pos < tilePart) return false;
            pos += tilePart;
            continue;
        }
        if (segment < 2 || length - pos - 2 < segment) return false;
        if (selects(pos, segment)) return true;
        pos += 2 + segment;
    }
    return false;
}

ImagePtr decodeImage(const unsigned char* data, int length, OPJ_CODEC_FORMAT codecFormat, MessageLog* log,
                     std::string* why) {
    const unsigned char* codeStream = data;
    std::size_t codeStreamLength = static_cast<std::size_t>(length);
    if (codecFormat == OPJ_CODEC_J2K ||
        findCodeStream(data, codeStreamLength, &codeStream, &codeStreamLength)) {
        *why = sizeSegmentRefusal(codeStream, codeStreamLength);
        if (why->empty() && selectsHighThroughputBlocks(codeStream, codeStreamLength))
            *why = "JPEG 2000 high-throughput blocks are not supported";
        if (!why->empty()) return nullptr;
    }
    MemorySource source{data, static_cast<std::size_t>(length), 0};
    StreamPtr stream = openReadStream(&source);
    CodecPtr codec(opj_create_decompress(codecFormat));
    if (!stream || !codec) {
        *why = "cannot set up the JPEG 2000 decoder";
        return nullptr;
    }
    routeMessages(codec.get(), log);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    opj_image_t* raw = nullptr;
    if (!opj_setup_decoder(codec.get(), &parameters) || !opj_read_header(stream.get(), codec.get(), &raw)) {
        opj_image_destroy(raw);
        *why = log->lastError.empty() ? "not a JPEG 2000 header" : log->lastError;
        return nullptr;
    }
    ImagePtr image(raw);
    if (samplesAsked(*image) > maxSamples.load()) {
        *why = "JPEG 2000 picture too large";
        return nullptr;
    }
    if (!opj_decode(codec.get(), stream.get(), image.get()) ||
        !opj_end_decompress(codec.get(), stream.get())) {
        *why = log->lastError.empty() ? "JPEG 2000 data cannot be decoded" : log->lastError;
        return nullptr;
    }
    return image;
}

} // namespace

std::string lastJpeg2000Error() {
    return jpeg2000::lastError;
}

void setJpeg2000MaxSamples(long long samples) {
    maxSamples.store(samples);
}

} // namespace sulcara

int ReadJPEG2000ImageFromMemory(const unsigned char* data, int length, QImage& bitmap, const char* format) {
    using namespace sulcara;
    using namespace sulcara::jpeg2000;
    jpeg2000::lastError.clear();
    OPJ_CODEC_FORMAT codecFormat{};
    if (!codecFormatForName(format, &codecFormat)) return refuse("unknown JPEG 2000 format name");
    if (data == nullptr || length <= 0) return refuse("no JPEG 2000 data");

    MessageLog log;
    std::string why;
    ImagePtr image = decodeImage(data, length, codecFormat, &log, &why);
    if (!image) return refuse(why);

    const ColourFamily family = colourFamilyOf(*image);
    const int channelCount = family == ColourFamily::Grey ? 1 : 3;
    if (family == ColourFamily::Other) return refuse("JPEG 2000 colour space is neither grey nor RGB");
    if (image->numcomps < static_cast<OPJ_UINT32>(channelCount))
        return refuse("JPEG 2000 colour component missing");
    if (image->x1 <= image->x0 || image->y1 <= image->y0) return refuse("JPEG 2000 picture is empty");

    const OPJ_UINT32 width = image->x1 - image->x0;
    const OPJ_UINT32 height = image->y1 - image->y0;
    if (width > INT_MAX || height > INT_MAX) return refuse("JPEG 2000 picture too large");
    const opj_image_comp_t* channels[3] = {};
    for (int c = 0; c < channelCount; ++c) {
        channels[c] = &image->comps[c];
        if (!coversPicture(*channels[c], width, height)) {
            return refuse("JPEG 2000 components are sub-sampled or offset");
        }
    }
    QImage picture(static_cast<int>(width), static_cast<int>(height), QImage::Format_ARGB32);
    if (picture.isNull()) return refuse("not enough memory for the JPEG 2000 picture");
    fillPicture(picture, channels, channelCount);
    // A code stream has no place for a resolution; a JP2 file may have one in its header.
    GridResolution resolution;
    if (codecFormat == OPJ_CODEC_JP2) resolution = jp2Resolution(data, static_cast<std::size_t>(length));
    if (resolution.perMetreX > 0)
        recordResolution(&picture, Resolution{resolution.perMetreX, resolution.perMetreY});
    else
        forgetResolution(&picture);
    bitmap = std::move(picture);
    return 0;
}
