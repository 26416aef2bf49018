// libtiff's Group 4 codec as a second opinion: what we code, it decodes to the same raster; what it
// codes, we decode to the same raster; and both code a raster to the same bytes.
#include "g4_test_raster.h"
#include "g4_tiff_memory.h"
#include "grp4.h"
#include "type8.h"

#include <QDir>
#include <QImage>
#include <gtest/gtest.h>
#include <tiffio.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct RasterCase {
    const char* name;
    std::function<TestRaster()> make;
};

// Test lists show the case name rather than the bytes of the case.
void PrintTo(const RasterCase& value, std::ostream* out) {
    *out << value.name;
}

const RasterCase kRasterCases[] = {
    {"White", [] { return TestRaster(1728, 20); }},
    {"Black", [] { return filled_raster(1728, 20, true); }},
    {"OddWidthWhite", [] { return TestRaster(13, 5); }},
    {"OddWidthBlack", [] { return filled_raster(13, 5, true); }},
    {"Noise8", [] { return noise_raster(8, 50, 1, 50); }},
    {"Noise61", [] { return noise_raster(61, 50, 2, 50); }},
    {"Noise800", [] { return noise_raster(800, 60, 3, 50); }},
    {"SparseNoise1001", [] { return noise_raster(1001, 60, 4, 2); }},
    {"Checkerboard99", [] { return checkerboard_raster(99, 30); }},
    {"Stripes64", [] { return stripes_raster(64, 30); }},
    {"ShortRuns1", [] { return runs_raster(1, 40, 5, 3); }},
    {"ShortRuns15", [] { return runs_raster(15, 40, 6, 3); }},
    {"ShortRuns640", [] { return runs_raster(640, 80, 7, 8); }},
    {"MediumRuns1727", [] { return runs_raster(1727, 80, 8, 200); }},
    {"MediumRuns2048", [] { return runs_raster(2048, 80, 9, 700); }},
    {"LongRuns2561", [] { return runs_raster(2561, 40, 10, 2600); }},
    {"LongRuns6000", [] { return runs_raster(6000, 40, 11, 6000); }},
    {"LongRuns9003", [] { return runs_raster(9003, 30, 12, 9000); }},
    {"Signature", [] { return signature_like_raster(997, 400, 13); }},
    {"Page", [] { return page_like_raster(600, 300, 14); }},
};

class Grp4AgainstLibtiff : public testing::TestWithParam<RasterCase> {
  protected:
    static void SetUpTestSuite() { TIFFSetWarningHandler(nullptr); }
};

std::vector<unsigned char> to_bits(const QByteArray& bytes) {
    return {bytes.begin(), bytes.end()};
}

void expect_agreement(const TestRaster& raster) {
    // Ours coded, libtiff decoded.
    const std::vector<unsigned char> ours = grp4_encode(raster);
    ASSERT_FALSE(ours.empty());
    const auto decoded_by_libtiff =
        tiff_decode_g4_file(tiff_wrap_g4_stream(ours, raster.width, raster.height));
    ASSERT_TRUE(decoded_by_libtiff.has_value());
    EXPECT_TRUE(*decoded_by_libtiff == raster.bits) << "libtiff decodes our stream differently";

    // libtiff coded, ours decoded.
    const auto theirs = tiff_raw_strip(tiff_encode_g4_file(raster.bits, raster.width, raster.height));
    ASSERT_TRUE(theirs.has_value());
    TestRaster decoded(raster.width, raster.height);
    decoded.bits.assign(decoded.bits.size(), 0xA5);
    ASSERT_EQ(grp4_decode(*theirs, decoded), GRP4_OK);
    EXPECT_TRUE(decoded == raster) << "we decode libtiff's stream differently";

    // Mode choice and run codes are fixed by the coding rules, so the bytes agree too.
    EXPECT_TRUE(ours == *theirs) << "streams differ: ours " << ours.size() << " bytes, libtiff "
                                 << theirs->size();
}

TEST_P(Grp4AgainstLibtiff, BothDirectionsAgree) {
    expect_agreement(GetParam().make());
}

INSTANTIATE_TEST_SUITE_P(Rasters, Grp4AgainstLibtiff, testing::ValuesIn(kRasterCases),
                         [](const auto& test_info) { return std::string(test_info.param.name); });

// Real signatures, made bilevel with the Type-8 light/dark rule (dark = 1).
TEST(Grp4AgainstLibtiffSignatures, BothDirectionsAgree) {
    const QDir folder(QStringLiteral(SULCARA_TESTDATA_DIR "/signatures"));
    const QStringList names = folder.entryList({"*.png", "*.jpg"}, QDir::Files, QDir::Name);
    if (names.isEmpty()) GTEST_SKIP() << "no sample signatures in " << folder.path().toStdString();
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QImage picture(folder.filePath(name));
        ASSERT_FALSE(picture.isNull());
        TestRaster raster(picture.width(), picture.height());
        raster.bits =
            to_bits(sulcara::type8::packPicture(picture, sulcara::type8::Compression::Facsimile, false));
        expect_agreement(raster);
    }
}

} // namespace
