/*
 * Builds JPEG 2000 test files in memory with OpenJPEG. createFixtureImage lays out each
 * component's grid and fills it from the fixture's sample function, and makeJpeg2000 runs the
 * encoder over that image into a MemorySink. When the fixture has an ICC profile, withIccProfile
 * then rewrites the finished JP2 bytes so that its colour box carries the profile, and
 * iccProfileFor makes a minimal profile header for that purpose. A failure at any stage yields an
 * empty QByteArray.
 */
#include "jpeg2000_fixtures.h"

#include "jpeg2000_memory_stream.h"

#include <cstring>

namespace sulcara::testing {

using namespace sulcara::jpeg2000;

namespace {

// Each component's grid is the picture size divided by its step, rounded up: 19 pixels at step 2
// give 10 samples. A null ImagePtr comes back when OpenJPEG will not create the image.
ImagePtr createFixtureImage(const Jpeg2000Fixture& fixture) {
    std::vector<opj_image_cmptparm_t> parameters(fixture.components.size());
    for (std::size_t c = 0; c < parameters.size(); ++c) {
        const ComponentLayout& layout = fixture.components[c];
        opj_image_cmptparm_t& p = parameters[c];
        // Zeroing first leaves every field that is not set below at zero.
        std::memset(&p, 0, sizeof p);
        p.dx = static_cast<OPJ_UINT32>(layout.stepX);
        p.dy = static_cast<OPJ_UINT32>(layout.stepY);
        p.w = static_cast<OPJ_UINT32>((fixture.width + layout.stepX - 1) / layout.stepX);
        p.h = static_cast<OPJ_UINT32>((fixture.height + layout.stepY - 1) / layout.stepY);
        p.prec = static_cast<OPJ_UINT32>(layout.precision);
        p.sgnd = layout.isSigned ? 1 : 0;
    }
    ImagePtr image(
        opj_image_create(static_cast<OPJ_UINT32>(parameters.size()), parameters.data(), fixture.colourSpace));
    if (!image) return image;
    // The picture area is set to the full size, so sub-sampled components cover it from their
    // smaller grids.
    image->x1 = static_cast<OPJ_UINT32>(fixture.width);
    image->y1 = static_cast<OPJ_UINT32>(fixture.height);
    for (OPJ_UINT32 c = 0; c < image->numcomps; ++c) {
        const opj_image_comp_t& component = image->comps[c];
        // Samples are stored row by row in the component's own grid and indexed by that grid's x
        // and y.
        for (OPJ_UINT32 y = 0; y < component.h; ++y)
            for (OPJ_UINT32 x = 0; x < component.w; ++x)
                component.data[y * component.w + x] =
                    fixture.sample(static_cast<int>(c), static_cast<int>(x), static_cast<int>(y));
    }
    return image;
}

// Reads the four bytes at at as a big-endian unsigned value, the form that JP2 box lengths take.
quint32 bigEndian32(const QByteArray& bytes, qsizetype at) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData()) + at;
    return (quint32{p[0]} << 24) | (quint32{p[1]} << 16) | (quint32{p[2]} << 8) | p[3];
}

void putBigEndian32(QByteArray& bytes, qsizetype at, quint32 value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>((value >> (24 - 8 * i)) & 0xFF);
}

// OpenJPEG's encoder cannot write an ICC colour box itself, so swap its enumerated
// one ("colr" box inside "jp2h") for one that carries the profile.
QByteArray withIccProfile(QByteArray jp2, const QByteArray& profile) {
    // A box's length sits 4 bytes before its type. A missing type gives -5, so the function
    // returns empty, as it also does when colr comes before jp2h.
    const qsizetype header = jp2.indexOf("jp2h") - 4;
    const qsizetype colour = jp2.indexOf("colr") - 4;
    if (header < 0 || colour < header) return {};
    const quint32 oldLength = bigEndian32(jp2, colour);
    // The new box holds a length placeholder, the type, the method, precedence and approximation
    // bytes, then the profile. A 128-byte profile makes 139 bytes.
    QByteArray box(4, '\0');
    box += QByteArray("colr") + QByteArray("\x02\x00\x00", 3) + profile;
    putBigEndian32(box, 0, static_cast<quint32>(box.size()));
    // The old colr box is replaced whole, and jp2h's length then changes by the difference so that
    // it still covers its children.
    jp2.replace(colour, oldLength, box);
    putBigEndian32(jp2, header, bigEndian32(jp2, header) + static_cast<quint32>(box.size()) - oldLength);
    return jp2;
}

} // namespace

QByteArray makeJpeg2000(const Jpeg2000Fixture& fixture) {
    ImagePtr image = createFixtureImage(fixture);
    CodecPtr codec(opj_create_compress(fixture.codec));
    MemorySink sink;
    StreamPtr stream = openWriteStream(&sink);
    // The image, codec and stream are checked together once all three exist; any null gives empty.
    if (!image || !codec || !stream) return {};
    MessageLog log;
    routeMessages(codec.get(), &log);
    opj_cparameters_t parameters;
    opj_set_default_encoder_parameters(&parameters);
    parameters.numresolution = 2;
    parameters.tcp_mct = 0; // keep each component as it is: the colour space is what is under test
    // Tiling is switched on only for a positive tileWidth; tileHeight is taken as given.
    if (fixture.tileWidth > 0) {
        parameters.tile_size_on = OPJ_TRUE;
        parameters.cp_tdx = fixture.tileWidth;
        parameters.cp_tdy = fixture.tileHeight;
    }
    // If any stage fails, the result is empty, which callers read as OpenJPEG refusing the layout.
    if (!opj_setup_encoder(codec.get(), &parameters, image.get()) ||
        !opj_start_compress(codec.get(), image.get(), stream.get()) ||
        !opj_encode(codec.get(), stream.get()) || !opj_end_compress(codec.get(), stream.get())) {
        return {};
    }
    const QByteArray bytes(reinterpret_cast<const char*>(sink.bytes.data()),
                           static_cast<qsizetype>(sink.bytes.size()));
    // withIccProfile needs a jp2h box, so a profile on a code-stream fixture gives empty bytes.
    return fixture.iccProfile.isEmpty() ? bytes : withIccProfile(bytes, fixture.iccProfile);
}

// Fills only the header fields that tell a profile's colour space: size, device class, data colour
// space, connection space and signature. All other bytes stay zero.
QByteArray iccProfileFor(const char colourSpace[4]) {
    QByteArray profile(128, '\0');
    profile[3] = static_cast<char>(128); // profile size, big-endian
    std::memcpy(profile.data() + 12, "mntr", 4);
    std::memcpy(profile.data() + 16, colourSpace, 4);
    std::memcpy(profile.data() + 20, "XYZ ", 4);
    std::memcpy(profile.data() + 36, "acsp", 4);
    return profile;
}

} // namespace sulcara::testing
