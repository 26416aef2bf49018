// QImage to JPEG 2000: three 8-bit sRGB components, reversible 5/3 wavelet, one quality layer at
// a target size that shrinks with the picture (see jpeg2000Rate).
#include "jpeg2000.h"
#include "jpeg2000_memory_stream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace sulcara {

namespace {

using namespace jpeg2000;

// Red, green and blue; alpha is never written.
constexpr int kComponents = 3;
constexpr int kDefaultResolutions = 6;

double pixelsOf(int width, int height) {
    return static_cast<double>(width) * height;
}

// The library refuses more wavelet levels than the smaller side can be halved.
int resolutionsFor(int width, int height) {
    // Counts one level for each halving of the smaller side, up to six. A 64x48 picture reaches
    // six; 4x4 gives three (4, then 2, then 1 stops); 1x1 gives one.
    int resolutions = 1;
    for (int side = std::min(width, height); side > 1 && resolutions < kDefaultResolutions; side /= 2) {
        ++resolutions;
    }
    return resolutions;
}

ImagePtr createImage(int width, int height) {
    opj_image_cmptparm_t parameters[kComponents];
    // Zeroes every field not set below, such as the component origins.
    std::memset(parameters, 0, sizeof parameters);
    for (opj_image_cmptparm_t& component : parameters) {
        component.dx = component.dy = 1;
        component.w = static_cast<OPJ_UINT32>(width);
        component.h = static_cast<OPJ_UINT32>(height);
        component.prec = 8;
        component.sgnd = 0;
    }
    // Null when the library cannot allocate; the caller reports that as a lack of memory.
    ImagePtr image(opj_image_create(kComponents, parameters, OPJ_CLRSPC_SRGB));
    if (image) {
        image->x0 = image->y0 = 0;
        image->x1 = static_cast<OPJ_UINT32>(width);
        image->y1 = static_cast<OPJ_UINT32>(height);
    }
    return image;
}

// Alpha is dropped: JPEG 2000 files we write are opaque.
void copySamples(const QImage& argb, opj_image_t* image) {
    const int width = argb.width();
    for (int y = 0; y < argb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        // size_t keeps width times y from overflowing int on tall pictures.
        const std::size_t rowStart = static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            // argb must be ARGB32 and the same size as the components, which the caller ensures by
            // converting first.
            image->comps[0].data[rowStart + x] = qRed(row[x]);
            image->comps[1].data[rowStart + x] = qGreen(row[x]);
            image->comps[2].data[rowStart + x] = qBlue(row[x]);
        }
    }
}

opj_cparameters_t encoderParameters(int width, int height) {
    opj_cparameters_t parameters;
    opj_set_default_encoder_parameters(&parameters);
    parameters.tcp_numlayers = 1;
    // Distortion allocation by rate: the single layer's size is set by tcp_rates[0].
    parameters.cp_disto_alloc = 1;
    // The rate is the wanted fraction of the raw size; the library wants the compression ratio.
    parameters.tcp_rates[0] = static_cast<float>(1.0 / jpeg2000Rate(width, height));
    // Turns on the colour transform across the three components.
    parameters.tcp_mct = 1;
    parameters.numresolution = resolutionsFor(width, height);
    return parameters;
}

bool encodeInto(opj_image_t* image, OPJ_CODEC_FORMAT codecFormat, opj_cparameters_t* parameters,
                MemorySink* sink, std::string* why) {
    MessageLog log;
    CodecPtr codec(opj_create_compress(codecFormat));
    StreamPtr stream = openWriteStream(sink);
    if (!codec || !stream) {
        *why = "cannot set up the JPEG 2000 encoder";
        return false;
    }
    routeMessages(codec.get(), &log);
    // Each step runs only when the one before it succeeded.
    const bool encoded = opj_setup_encoder(codec.get(), parameters, image) &&
                         opj_start_compress(codec.get(), image, stream.get()) &&
                         opj_encode(codec.get(), stream.get()) && opj_end_compress(codec.get(), stream.get());
    if (!encoded) *why = log.lastError.empty() ? "JPEG 2000 encoding failed" : log.lastError;
    return encoded;
}

// A new malloc'd copy of the bytes, or null (length 0) when the copy cannot be made.
void handBack(const std::vector<unsigned char>& bytes, unsigned char** out, int* outLength) {
    *out = nullptr;
    *outLength = 0;
    // *outLength is an int, so larger outputs cannot be handed back.
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) return;
    // At least one byte is requested, so an empty result still gets a pointer the caller can free.
    auto* copy = static_cast<unsigned char*>(std::malloc(bytes.empty() ? 1 : bytes.size()));
    if (copy == nullptr) return;
    if (!bytes.empty()) std::memcpy(copy, bytes.data(), bytes.size());
    *out = copy;
    *outLength = static_cast<int>(bytes.size());
}

int fail(const std::string& why) {
    jpeg2000::lastError = why;
    return -1;
}

} // namespace

double jpeg2000Rate(int width, int height) {
    const double pixels = pixelsOf(width, height);
    // Up to 2500 pixels the target is the raw size. Above that, for example at 100x100, raw is
    // 90000 and the rate is (40000 + 550 + 284) / 90000 ≈ 0.454. It nears 100/225 ≈ 0.444 for
    // large pictures.
    if (pixels <= 2500) return 1.0;
    const double rawBytes = 3.0 * 3.0 * pixels;
    return (rawBytes * 100 / (15 * 15) + 550 + 142 * (3 - 1)) / rawBytes;
}

} // namespace sulcara

int WriteJPEG2000ImageToMemory(const QImage& bitmap, unsigned char** out, int* outLength,
                               const char* format) {
    using namespace sulcara;
    using namespace sulcara::jpeg2000;
    *out = nullptr;
    *outLength = 0;
    // Cleared first so that a success leaves "".
    jpeg2000::lastError.clear();
    OPJ_CODEC_FORMAT codecFormat{};
    if (!codecFormatForName(format, &codecFormat)) return fail("unknown JPEG 2000 format name");
    if (bitmap.isNull() || bitmap.width() <= 0 || bitmap.height() <= 0) return fail("no picture to encode");

    // copySamples reads QRgb words, so the picture is brought to ARGB32; the result is null when
    // memory runs out.
    const QImage argb = bitmap.convertToFormat(QImage::Format_ARGB32);
    ImagePtr image = createImage(argb.width(), argb.height());
    if (argb.isNull() || !image) return fail("not enough memory for the JPEG 2000 picture");
    copySamples(argb, image.get());

    opj_cparameters_t parameters = encoderParameters(argb.width(), argb.height());
    MemorySink sink;
    std::string why;
    const bool encoded = encodeInto(image.get(), codecFormat, &parameters, &sink, &why);
    // Handed back even on failure, so the caller frees whatever the encoder produced.
    handBack(sink.bytes, out, outLength);
    if (!encoded) {
        jpeg2000::lastError = why;
        // -2 separates a failed encode from a setup failure (-1).
        return -2;
    }
    return 0;
}
