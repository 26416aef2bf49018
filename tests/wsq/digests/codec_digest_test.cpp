// The exact bytes of the codec: WSQ files written at 0.75 and 2.25 bits per pixel and the rasters
// decoded from them, as SHA-256 digests, for small pictures of awkward sizes and, where the sample
// prints are beside the project, for the lossless ones among them.  Work on speed must leave every
// one of these as it is; a change here is a change of stored records.
//
// Each is checked with one and with two threads.
//
// SULCARA_PRINT_DIGESTS=1 prints the table of the present build instead of comparing.
#include "picture_io.h"
#include "wsq.h"

#include <QCryptographicHash>
#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

struct Raster {
    int width, height;
    std::vector<unsigned char> pixels;
};

enum class Pattern { Noise, Ramp, Flat, Rings };

// Integer patterns only: the pictures are the same on every machine.
Raster makeRaster(int width, int height, Pattern pattern) {
    Raster r{width, height, std::vector<unsigned char>(static_cast<size_t>(width) * height)};
    unsigned state = 12345u + unsigned(width) * 31u + unsigned(height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            unsigned char& p = r.pixels[static_cast<size_t>(y) * width + x];
            switch (pattern) {
            case Pattern::Noise:
                state = state * 1103515245u + 12345u;
                p = static_cast<unsigned char>(state >> 23);
                break;
            case Pattern::Ramp:
                p = static_cast<unsigned char>((x * 3 + y * 5) & 255);
                break;
            case Pattern::Flat:
                p = 128;
                break;
            case Pattern::Rings: // ridges around a centre, as on a print
                p = static_cast<unsigned char>(
                    ((x - width / 3) * (x - width / 3) + (y - height / 2) * (y - height / 2)) / 23 % 7 * 36 +
                    (x * y) % 5);
                break;
            }
        }
    }
    return r;
}

std::string sha256(const unsigned char* data, size_t size) {
    return QCryptographicHash::hash(QByteArrayView(data, static_cast<qsizetype>(size)),
                                    QCryptographicHash::Sha256)
        .toHex()
        .left(24)
        .toStdString();
}

// "file-digest/raster-digest", or "refused N" with the encoder's status.
std::string digestsOf(const Raster& raster, double bitrate) {
    unsigned char* file = nullptr;
    int length = 0;
    const int status = wsq_encode_mem(&file, &length, static_cast<float>(bitrate), raster.pixels.data(),
                                      raster.width, raster.height, 8, 500, nullptr);
    if (status != 0) {
        std::free(file);
        return "refused " + std::to_string(status);
    }
    const std::string fileDigest = sha256(file, static_cast<size_t>(length));
    unsigned char* decoded = nullptr;
    int w = 0, h = 0, d = 0, ppi = 0, lossy = 0, encoder = 0, software = 0;
    const int back = wsq_decode_mem(&decoded, &w, &h, &d, &ppi, &lossy, &encoder, &software, file, length);
    std::free(file);
    if (back != 0) return fileDigest + "/undecodable " + std::to_string(back);
    const std::string rasterDigest = sha256(decoded, static_cast<size_t>(w) * static_cast<size_t>(h));
    std::free(decoded);
    return fileDigest + "/" + rasterDigest;
}

bool printing() {
    return std::getenv("SULCARA_PRINT_DIGESTS") != nullptr;
}

// Every digest is checked with the codec on one thread and on two.
void check(const std::string& name, const Raster& raster, const std::map<double, std::string>& expected) {
    for (const auto& [bitrate, digests] : expected) {
        for (int threads : {1, 2}) {
            wsq_set_threads(threads);
            const std::string actual = digestsOf(raster, bitrate);
            wsq_set_threads(1);
            if (printing()) {
                if (threads == 1)
                    std::printf("        {\"%s\", %.2f, \"%s\"},\n", name.c_str(), bitrate, actual.c_str());
                continue;
            }
            EXPECT_EQ(actual, digests) << name << " at " << bitrate << " on " << threads << " thread(s)";
        }
    }
}

struct Pinned {
    const char* name;
    double bitrate;
    const char* digests;
};

std::map<std::string, std::map<double, std::string>> byName(const std::vector<Pinned>& table) {
    std::map<std::string, std::map<double, std::string>> result;
    for (const Pinned& p : table)
        result[p.name][p.bitrate] = p.digests;
    return result;
}

// clang-format off
const std::vector<Pinned> kGenerated = {
#include "generated_digests.inc"
};
const std::vector<Pinned> kSamplePrints = {
#include "sample_print_digests.inc"
};
// clang-format on

} // namespace

TEST(CodecDigests, GeneratedPicturesOfAwkwardSizes) {
    const struct {
        const char* name;
        int width, height;
        Pattern pattern;
    } pictures[] = {
        {"noise 1x1", 1, 1, Pattern::Noise},         {"noise 7x300", 7, 300, Pattern::Noise},
        {"noise 65x70", 65, 70, Pattern::Noise},     {"ramp 81x81", 81, 81, Pattern::Ramp},
        {"ramp 300x7", 300, 7, Pattern::Ramp},       {"noise 333x517", 333, 517, Pattern::Noise},
        {"flat 128x128", 128, 128, Pattern::Flat},   {"rings 333x517", 333, 517, Pattern::Rings},
        {"rings 96x1001", 96, 1001, Pattern::Rings},
    };
    const auto expected = byName(kGenerated);
    for (const auto& p : pictures) {
        SCOPED_TRACE(p.name);
        const auto pinned = expected.find(p.name);
        ASSERT_TRUE(printing() || pinned != expected.end()) << "no digests pinned for " << p.name;
        check(p.name, makeRaster(p.width, p.height, p.pattern),
              printing() ? std::map<double, std::string>{{0.75, ""}, {2.25, ""}} : pinned->second);
    }
}

// Only sample prints whose decoding cannot depend on a library's version (TIFF, BMP, PNG).
TEST(CodecDigests, LosslessSamplePrints) {
    const QDir folder(QStringLiteral(SULCARA_TESTDATA_DIR "/fingerprints"));
    if (!folder.exists()) GTEST_SKIP() << "the sample prints are not beside the project";
    const auto expected = byName(kSamplePrints);
    int checked = 0;
    for (const QString& name : folder.entryList({"*.tif", "*.bmp", "*.png"}, QDir::Files, QDir::Name)) {
        SCOPED_TRACE(name.toStdString());
        QImage picture(folder.filePath(name));
        ASSERT_FALSE(picture.isNull());
        const std::vector<unsigned char> grey = sulcara::greyRaster(picture);
        const Raster raster{picture.width(), picture.height(), grey};
        const auto pinned = expected.find(name.toStdString());
        if (!printing() && pinned == expected.end()) {
            ADD_FAILURE() << "no digests pinned for " << name.toStdString();
            continue;
        }
        check(name.toStdString(), raster,
              printing() ? std::map<double, std::string>{{0.75, ""}, {2.25, ""}} : pinned->second);
        ++checked;
    }
    EXPECT_EQ(checked, static_cast<int>(expected.size())) << "a pinned sample print is missing";
}
