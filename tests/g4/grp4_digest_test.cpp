// The decompressor's exact results, pinned as digests: for each input the status, the reported size
// and every byte of the output buffer (which starts out patterned, so bytes the decoder leaves alone
// count too).  Valid streams of many raster shapes, and broken ones: bit flips, cuts, random bytes and
// the kept fuzz inputs.
// Work on the decoder's speed must keep every digest.
#include "g4_fuzz_input.h"
#include "g4_test_raster.h"
#include "grp4.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

void quiet(const char*, void*) {}

class DecodeDigest {
  public:
    // Decodes the stream into a buffer of the raster's size plus one guard byte, pre-filled with a
    // pattern, and adds the status, the reported size and the whole buffer to the digest.
    void add(const std::vector<unsigned char>& stream, int width, int height) {
        std::vector<unsigned char> out(static_cast<size_t>(grp4_raster_bytes(width, height)) + 1);
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = static_cast<unsigned char>(0xA5 ^ (i * 7));
        // A buffer of the stream's exact size, so that an overread shows in the sanitizer build.
        const auto input = std::make_unique<unsigned char[]>(std::max<size_t>(stream.size(), 1));
        std::copy(stream.begin(), stream.end(), input.get());
        int length = -1;
        const int32_t result[2] = {grp4deco_grp4decomp(input.get(), static_cast<int>(stream.size()), width,
                                                       height, out.data(), &length),
                                   length};
        hash_.addData(QByteArrayView(reinterpret_cast<const char*>(result), sizeof result));
        hash_.addData(
            QByteArrayView(reinterpret_cast<const char*>(out.data()), static_cast<qsizetype>(out.size())));
    }

    std::string hex() const { return hash_.result().toHex().left(24).toStdString(); }

  private:
    QCryptographicHash hash_{QCryptographicHash::Sha256};
};

struct RasterCase {
    const char* name;
    TestRaster (*make)();
    const char* digest;
};

// The benchmark's rasters and shapes that reach every mode and code length: widths off the byte
// grid, runs needing several make-up codes, dense changes.
const RasterCase kRasters[] = {
    {"Signature2000x800", [] { return signature_like_raster(2000, 800, 1); }, "18a73da9267526cd6173f207"},
    {"Page2480x3508", [] { return page_like_raster(2480, 3508, 2); }, "2b088a78ac220abaf3ec2f20"},
    {"Noise1001x37", [] { return noise_raster(1001, 37, 3, 50); }, "08b26751677b1274f17bd204"},
    {"SparseNoise333x50", [] { return noise_raster(333, 50, 4, 3); }, "cc84555e49ea6dc5c18347fc"},
    {"Checkerboard97x31", [] { return checkerboard_raster(97, 31); }, "b8e70b9530dcea6a099a1243"},
    {"Stripes64x64", [] { return stripes_raster(64, 64); }, "5a371b90b104ead8d2a5a9e5"},
    {"LongRuns9000x12", [] { return runs_raster(9000, 12, 5, 6000); }, "0b272c502de12d4a0ea03bdf"},
    {"ShortRuns301x80", [] { return runs_raster(301, 80, 6, 9); }, "44e417b1458b76b9961070ff"},
    {"AllBlack13x9", [] { return filled_raster(13, 9, true); }, "8ba76d66f0f2e0f6ba451ceb"},
    {"AllWhite1x1", [] { return filled_raster(1, 1, false); }, "b2fb5a33e94c967ee20c4d8c"},
};

// Test lists show the case name rather than the bytes of the case.
void PrintTo(const RasterCase& value, std::ostream* out) {
    *out << value.name;
}

class Grp4DecodeDigest : public testing::TestWithParam<RasterCase> {};

TEST_P(Grp4DecodeDigest, ValidStreamDecodesAsPinned) {
    const RasterCase& c = GetParam();
    const TestRaster raster = c.make();
    const std::vector<unsigned char> stream = grp4_encode(raster);
    ASSERT_FALSE(stream.empty());
    DecodeDigest digest;
    digest.add(stream, raster.width, raster.height);
    EXPECT_EQ(digest.hex(), c.digest);
}

INSTANTIATE_TEST_SUITE_P(Rasters, Grp4DecodeDigest, testing::ValuesIn(kRasters),
                         [](const auto& test_info) { return std::string(test_info.param.name); });

// Streams of small rasters, each broken in many ways.
std::vector<std::pair<TestRaster, std::vector<unsigned char>>> small_streams() {
    std::vector<std::pair<TestRaster, std::vector<unsigned char>>> streams(4);
    streams[0].first = runs_raster(77, 30, 7, 40);
    streams[1].first = noise_raster(45, 20, 8, 30);
    streams[2].first = runs_raster(3000, 4, 9, 2900);
    streams[3].first = signature_like_raster(200, 80, 10);
    for (auto& [raster, stream] : streams)
        stream = grp4_encode(raster);
    return streams;
}

class Grp4BrokenDigest : public testing::Test {
  protected:
    void SetUp() override { grp4_set_diagnostic_sink(quiet, nullptr); }
    void TearDown() override { grp4_set_diagnostic_sink(nullptr, nullptr); }
};

TEST_F(Grp4BrokenDigest, FlippedBitsDecodeAsPinned) {
    DecodeDigest digest;
    uint32_t random = 12345;
    for (const auto& [raster, stream] : small_streams()) {
        for (int variant = 0; variant < 300; ++variant) {
            std::vector<unsigned char> broken = stream;
            const int flips = 1 + variant % 4;
            for (int i = 0; i < flips; ++i) {
                random = random * 1103515245u + 12345u;
                const size_t bit = (random >> 8) % (broken.size() * 8);
                broken[bit / 8] ^= static_cast<unsigned char>(0x80 >> (bit % 8));
            }
            digest.add(broken, raster.width, raster.height);
            // The same stream read as a raster of another size.
            digest.add(broken, raster.width + variant % 5 - 2, raster.height);
        }
    }
    EXPECT_EQ(digest.hex(), "f78c6daed9117302c170c6ac");
}

TEST_F(Grp4BrokenDigest, CutStreamsDecodeAsPinned) {
    DecodeDigest digest;
    for (const auto& [raster, stream] : small_streams())
        for (size_t cut = 0; cut < stream.size(); ++cut)
            digest.add(std::vector<unsigned char>(stream.begin(), stream.begin() + static_cast<long>(cut)),
                       raster.width, raster.height);
    EXPECT_EQ(digest.hex(), "74e00c91f75d17ea223a1247");
}

TEST_F(Grp4BrokenDigest, RandomBytesDecodeAsPinned) {
    DecodeDigest digest;
    uint32_t random = 777;
    for (int variant = 0; variant < 2000; ++variant) {
        std::vector<unsigned char> bytes(static_cast<size_t>(1 + variant % 64));
        for (unsigned char& byte : bytes) {
            random = random * 1103515245u + 12345u;
            byte = static_cast<unsigned char>(random >> 24);
            // Mostly-zero and mostly-one bytes reach the long codes and the end-of-block code.
            if (variant % 3 == 1) byte &= static_cast<unsigned char>(random >> 16);
            if (variant % 3 == 2) byte |= static_cast<unsigned char>(random >> 16);
        }
        digest.add(bytes, 8 + variant % 90, 1 + variant % 7);
    }
    EXPECT_EQ(digest.hex(), "6596e4cd84bd24f4d7f91996");
}

TEST_F(Grp4BrokenDigest, KeptFuzzInputsDecodeAsPinned) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(SULCARA_G4_CRASHERS_DIR))
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());
    DecodeDigest digest;
    for (const auto& path : files) {
        std::ifstream file(path, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                         std::istreambuf_iterator<char>());
        G4FuzzInput input;
        ASSERT_TRUE(split_g4_fuzz_input(bytes.data(), bytes.size(), input));
        digest.add(std::vector<unsigned char>(input.stream, input.stream + input.stream_bytes), input.width,
                   input.height);
    }
    EXPECT_EQ(digest.hex(), "7630a8021d186bab32fcfada");
}

} // namespace
