// Whole-file behaviour of the WSQ codec: round trips, the file layout the encoder writes,
// smooth and tiny pictures, and the decoder's answers to damaged files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>

#include "filterbank_kernels.h"
#include "wsq_test_support.h"

using namespace wsqtest;
using namespace wsq;

namespace {

Bytes remove_segment(const Bytes& f, unsigned short marker) {
    const long at = find_segment(f, marker);
    EXPECT_GE(at, 0);
    const size_t len =
        2 + static_cast<size_t>((f[static_cast<size_t>(at) + 2] << 8) | f[static_cast<size_t>(at) + 3]);
    Bytes out(f.begin(), f.begin() + at);
    out.insert(out.end(), f.begin() + at + static_cast<long>(len), f.end());
    return out;
}

Bytes with_first_comment(const Bytes& f, const std::string& text) {
    Bytes out = remove_segment(f, COM_WSQ);
    Bytes seg{0xFF, 0xA8, static_cast<unsigned char>((text.size() + 2) >> 8),
              static_cast<unsigned char>(text.size() + 2)};
    seg.insert(seg.end(), text.begin(), text.end());
    out.insert(out.begin() + 2, seg.begin(), seg.end());
    return out;
}

quant_table read_dqt(const Bytes& f) {
    quant_table t;
    const long at = find_segment(f, DQT_WSQ);
    const unsigned char* p = f.data() + at + 2;
    EXPECT_EQ(getc_quantization_table(&t, &p, f.data() + f.size()), 0);
    return t;
}

TEST(RoundTrip, RidgePictureAtBothCertificationRates) {
    const int w = 545, h = 622;
    const Bytes img = ridge_picture(w, h);
    struct Rate {
        float rate;
        double min_psnr, min_bpp, max_bpp;
    };
    for (const Rate& r : {Rate{0.75f, 30.0, 0.5, 0.95}, Rate{2.25f, 35.0, 1.7, 2.6}}) {
        CBuffer file;
        ASSERT_EQ(encode(img, w, h, r.rate, &file, 500), 0);
        const double bpp = file.length * 8.0 / (w * h);
        EXPECT_GE(bpp, r.min_bpp) << r.rate;
        EXPECT_LE(bpp, r.max_bpp) << r.rate;
        Decoded d;
        decode(file.bytes(), &d);
        ASSERT_EQ(d.status, 0);
        EXPECT_EQ(d.w, w);
        EXPECT_EQ(d.h, h);
        EXPECT_EQ(d.depth, 8);
        EXPECT_EQ(d.ppi, 500);
        EXPECT_EQ(d.lossy, 1);
        EXPECT_EQ(d.encoder, 2);
        EXPECT_EQ(d.software, WSQ_SOFTWARE_NUMBER);
        EXPECT_GE(psnr(img, d.data), r.min_psnr) << r.rate;
    }
}

TEST(RoundTrip, HigherRateGivesFinerBins) {
    const Bytes img = ridge_picture(300, 280);
    CBuffer low, high;
    ASSERT_EQ(encode(img, 300, 280, 0.75f, &low), 0);
    ASSERT_EQ(encode(img, 300, 280, 2.25f, &high), 0);
    const quant_table ql = read_dqt(low.bytes()), qh = read_dqt(high.bytes());
    int compared = 0;
    for (int k = 4; k < NUM_SUBBANDS; k++)
        if (ql.q_bin[k] != 0 && qh.q_bin[k] != 0) {
            EXPECT_LT(qh.q_bin[k], ql.q_bin[k]) << k;
            compared++;
        }
    EXPECT_GT(compared, 10);
}

TEST(FileLayout, SegmentsInWriterOrderWithUserComment) {
    const Bytes img = ridge_picture(200, 150);
    CBuffer file;
    ASSERT_EQ(encode(img, 200, 150, 0.75f, &file, 500, "scanned at station 4"), 0);
    const Bytes f = file.bytes();
    EXPECT_EQ(marker_sequence(f),
              (std::vector<unsigned short>{SOI_WSQ, COM_WSQ, COM_WSQ, DTT_WSQ, DQT_WSQ, SOF_WSQ, DHT_WSQ,
                                           SOB_WSQ, DHT_WSQ, SOB_WSQ, SOB_WSQ, EOI_WSQ}));
    const long second = find_segment(f, COM_WSQ, 1);
    const std::string text(f.begin() + second + 4, f.begin() + second + 4 + 20);
    EXPECT_EQ(text, "scanned at station 4");
    // Block headers name table 0, then table 1 twice.
    for (int b = 0; b < 3; b++)
        EXPECT_EQ(f[static_cast<size_t>(find_segment(f, SOB_WSQ, b)) + 4], b == 0 ? 0 : 1);
}

TEST(FileLayout, CodedBytesAreStuffed) {
    const Bytes img = ridge_picture(256, 256, 3);
    CBuffer file;
    ASSERT_EQ(encode(img, 256, 256, 2.25f, &file), 0);
    const Bytes f = file.bytes();
    const long first_block = find_segment(f, SOB_WSQ);
    for (size_t i = static_cast<size_t>(first_block); i + 1 < f.size(); i++) {
        if (f[i] == 0xFF) {
            EXPECT_TRUE(f[i + 1] == 0x00 || (f[i + 1] >= 0xA0 && f[i + 1] <= 0xA8)) << "offset " << i;
        }
    }
}

TEST(FlatPicture, NothingIsCodedAndItComesBackFlat) {
    const Bytes img = flat_picture(100, 90, 128);
    CBuffer file;
    ASSERT_EQ(encode(img, 100, 90, 0.75f, &file), 0);
    const Bytes f = file.bytes();
    for (int t = 0; t < 2; t++) {
        const long at = find_segment(f, DHT_WSQ, t);
        EXPECT_EQ((f[static_cast<size_t>(at) + 2] << 8) | f[static_cast<size_t>(at) + 3], 19) << t;
    }
    // Each block header is followed directly by the next marker.
    for (int b = 0; b < 3; b++) {
        const size_t at = static_cast<size_t>(find_segment(f, SOB_WSQ, b));
        EXPECT_EQ(f[at + 5], 0xFF) << b;
    }
    const quant_table q = read_dqt(f);
    for (float qk : q.q_bin)
        EXPECT_EQ(qk, 0.0f);
    Decoded d;
    decode(f, &d);
    ASSERT_EQ(d.status, 0);
    EXPECT_EQ(psnr(img, d.data), 99.0);
}

// Smooth pictures leave only a few subbands active; the bit rate is then spread over very few
// coefficients.  The file must stay valid and the picture faithful.
TEST(SmoothPictures, RampAndNearlyFlatScanRoundTrip) {
    struct Case {
        const char* name;
        Bytes img;
        int w, h;
    };
    Bytes near_flat = flat_picture(400, 300, 200);
    std::mt19937 rng(5);
    for (size_t i = 0; i < near_flat.size(); i++)
        near_flat[i] =
            static_cast<unsigned char>(200 + static_cast<int>(rng() % 3) - 1 + ((i / 400) % 97 == 0));
    const Case cases[] = {{"ramp", ramp_picture(512, 400), 512, 400}, {"nearly flat", near_flat, 400, 300}};
    for (const Case& c : cases)
        for (float rate : {0.75f, 2.25f}) {
            CBuffer file;
            ASSERT_EQ(encode(c.img, c.w, c.h, rate, &file), 0) << c.name << " " << rate;
            Decoded d;
            decode(file.bytes(), &d);
            ASSERT_EQ(d.status, 0) << c.name << " " << rate;
            EXPECT_GE(psnr(c.img, d.data), 40.0) << c.name << " " << rate;
        }
}

TEST(SmallPictures, EitherRoundTripOrFailCleanly) {
    // Below about 26 x 26 the fixed segments alone exceed the width x height output buffer.
    const int fail[][2] = {{1, 1}, {16, 16}, {20, 20}, {3, 100}};
    for (const auto& s : fail) {
        const Bytes img = ridge_picture(s[0], s[1]);
        CBuffer file;
        testing::internal::CaptureStderr();
        EXPECT_LT(encode(img, s[0], s[1], 0.75f, &file), 0) << s[0] << " x " << s[1];
        EXPECT_NE(testing::internal::GetCapturedStderr().find("ERROR"), std::string::npos);
        EXPECT_EQ(file.data, nullptr);
    }
    const int work[][2] = {{40, 40}, {64, 64}, {81, 81}, {100, 33}, {33, 200}};
    for (const auto& s : work) {
        const Bytes img = ridge_picture(s[0], s[1]);
        CBuffer file;
        ASSERT_EQ(encode(img, s[0], s[1], 2.25f, &file), 0) << s[0] << " x " << s[1];
        Decoded d;
        decode(file.bytes(), &d);
        ASSERT_EQ(d.status, 0) << s[0] << " x " << s[1];
        EXPECT_EQ(d.w, s[0]);
        // Lines of three samples or fewer (sides below 49) do not reconstruct exactly.
        const double floor = std::min(s[0], s[1]) < 49 ? 15.0 : 30.0;
        EXPECT_GE(psnr(img, d.data), floor) << s[0] << " x " << s[1];
    }
}

TEST(EncoderInput, InvalidSizesAndRatesAreRefused) {
    const Bytes img = ridge_picture(50, 50);
    CBuffer file;
    testing::internal::CaptureStderr();
    EXPECT_EQ(wsq_encode_mem(&file.data, &file.length, 0.75f, img.data(), 0, 50, 8, 500, nullptr), -14);
    EXPECT_EQ(wsq_encode_mem(&file.data, &file.length, 0.75f, img.data(), 70000, 1, 8, 500, nullptr), -14);
    EXPECT_EQ(wsq_encode_mem(&file.data, &file.length, -1.0f, img.data(), 50, 50, 8, 500, nullptr), -14);
    EXPECT_EQ(wsq_encode_mem(&file.data, &file.length, NAN, img.data(), 50, 50, 8, 500, nullptr), -14);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(file.data, nullptr);
}

TEST(Threads, EachThreadHasItsOwnCodecState) {
    const Bytes a = ridge_picture(300, 200, 1), b = ridge_picture(220, 310, 2);
    CBuffer ra, rb;
    ASSERT_EQ(encode(a, 300, 200, 0.75f, &ra), 0);
    ASSERT_EQ(encode(b, 220, 310, 2.25f, &rb), 0);
    Bytes ta, tb;
    auto work = [](const Bytes& img, int w, int h, float rate, Bytes* out) {
        for (int i = 0; i < 3; i++) {
            CBuffer f;
            if (encode(img, w, h, rate, &f) != 0) return;
            Decoded d;
            decode(f.bytes(), &d);
            if (d.status == 0) *out = f.bytes();
        }
    };
    std::thread t1(work, std::cref(a), 300, 200, 0.75f, &ta);
    std::thread t2(work, std::cref(b), 220, 310, 2.25f, &tb);
    t1.join();
    t2.join();
    EXPECT_EQ(ta, ra.bytes());
    EXPECT_EQ(tb, rb.bytes());
}

// ---- Damaged files ----------------------------------------------------------------------------

struct DamageCase {
    const char* name;
    Bytes (*damage)(const Bytes&);
    int status;
    const char* message; // a line the decoder must have written
};

Bytes good_file() {
    static const Bytes f = [] {
        CBuffer file;
        EXPECT_EQ(encode(ridge_picture(120, 100), 120, 100, 0.75f, &file), 0);
        return file.bytes();
    }();
    return f;
}

class Damage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(Damage, FailsWithStatusAndMessage) {
    const DamageCase& c = GetParam();
    // Decode a good file first: nothing of it may carry over into the damaged one.
    Decoded first;
    decode(good_file(), &first);
    ASSERT_EQ(first.status, 0);

    Decoded d;
    testing::internal::CaptureStderr();
    decode(c.damage(good_file()), &d);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(d.status, c.status);
    EXPECT_EQ(d.data, nullptr);
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
}

INSTANTIATE_TEST_SUITE_P(
    Files, Damage,
    ::testing::Values(
        DamageCase{"garbage",
                   [](const Bytes&) {
                       return Bytes{'h', 'e', 'l', 'l', 'o'};
                   },
                   -88, "ERROR : getc_marker_wsq : No SOI marker. {6865}"},
        DamageCase{"no transform table", [](const Bytes& f) { return remove_segment(f, DTT_WSQ); }, -95,
                   "ERROR: wsq_reconstruct : Lopass filter coefficients not defined"},
        DamageCase{"no quantization table", [](const Bytes& f) { return remove_segment(f, DQT_WSQ); }, -92,
                   "ERROR: unquantize : quantization table parameters not defined!"},
        DamageCase{"NISTCOM without PPI",
                   [](const Bytes& f) { return with_first_comment(f, "NIST_COM 2\nPIX_WIDTH 120"); }, -2,
                   "ERROR : extractfet_ret : feature PPI not found"},
        DamageCase{"block names table 3",
                   [](const Bytes& f) {
                       Bytes g = f;
                       g[static_cast<size_t>(find_segment(f, SOB_WSQ)) + 4] = 3;
                       return g;
                   },
                   -51, "ERROR : huffman_decode_data_mem : huffman table {3} undefined."},
        DamageCase{"block names table 200",
                   [](const Bytes& f) {
                       Bytes g = f;
                       g[static_cast<size_t>(find_segment(f, SOB_WSQ)) + 4] = 200;
                       return g;
                   },
                   -51, "huffman table {200} undefined."},
        DamageCase{"header far beyond any card",
                   [](const Bytes& f) {
                       Bytes g = f;
                       const size_t at = static_cast<size_t>(find_segment(f, SOF_WSQ));
                       for (size_t i = at + 6; i < at + 10; i++)
                           g[i] = 0xFF;
                       return g;
                   },
                   -22, "exceeds the limit"},
        DamageCase{"zero width",
                   [](const Bytes& f) {
                       Bytes g = f;
                       const size_t at = static_cast<size_t>(find_segment(f, SOF_WSQ));
                       g[at + 8] = g[at + 9] = 0;
                       return g;
                   },
                   -22, "is empty"},
        DamageCase{"cut inside the coded data", [](const Bytes& f) { return Bytes(f.begin(), f.end() - 40); },
                   -39, "ERROR : getc_byte : premature End Of Buffer"}),
    [](const ::testing::TestParamInfo<DamageCase>& param_info) {
        std::string n = param_info.param.name;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

TEST(DamagedFiles, EveryTruncationFailsCleanly) {
    const Bytes f = good_file();
    testing::internal::CaptureStderr();
    for (size_t len = 0; len + 2 < f.size(); len += 3) {
        Decoded d;
        decode(Bytes(f.begin(), f.begin() + static_cast<long>(len)), &d);
        EXPECT_NE(d.status, 0) << len;
    }
    testing::internal::GetCapturedStderr();
}

TEST(DamagedFiles, NoNistcomMeansUnknownResolution) {
    Decoded d;
    decode(remove_segment(good_file(), COM_WSQ), &d);
    ASSERT_EQ(d.status, 0);
    EXPECT_EQ(d.ppi, -1);
}

// ---- The adapters ---------------------------------------------------------------------------------

TEST(Adapters, DecodeTwiceFreesTheFirstRasterAndReportsTheComment) {
    WSQ_reset_stream_adapters();
    CBuffer withComment;
    ASSERT_EQ(encode(ridge_picture(90, 90), 90, 90, 0.75f, &withComment, 333, "abc"), 0);
    const Bytes f = withComment.bytes();

    unsigned char* raster = nullptr;
    int w = 0, h = 0, ppi = 0;
    char* comment = nullptr;
    EXPECT_EQ(WSQ_decode_stream(f.data(), static_cast<int>(f.size()), &raster, &w, &h, &ppi, &comment),
              kWsqAdapterDone);
    ASSERT_NE(raster, nullptr);
    EXPECT_EQ(w, 90);
    EXPECT_EQ(ppi, 333);
    ASSERT_NE(comment, nullptr);
    EXPECT_STREQ(comment, "abc");

    // The second call frees the first raster (the sanitizer build would report a leak otherwise).
    const Bytes garbage{1, 2, 3, 4};
    testing::internal::CaptureStderr();
    EXPECT_EQ(WSQ_decode_stream(garbage.data(), 4, &raster, &w, &h, &ppi, &comment), kWsqNoStartMarker);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(raster, nullptr);
    EXPECT_EQ(w, 90); // kept from the previous call
    EXPECT_STREQ(comment, "abc");

    // A file whose NISTCOM block lacks PPI: no raster, but its comment is still reported.
    const Bytes no_ppi = with_first_comment(f, "NIST_COM 1");
    testing::internal::CaptureStderr();
    EXPECT_EQ(
        WSQ_decode_stream(no_ppi.data(), static_cast<int>(no_ppi.size()), &raster, &w, &h, &ppi, &comment),
        kWsqAdapterDone);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(raster, nullptr);
    EXPECT_STREQ(comment, "abc");
    std::free(comment);
}

TEST(Adapters, EncodeTwiceFreesTheFirstFile) {
    WSQ_reset_stream_adapters();
    const Bytes img = ridge_picture(80, 80);
    unsigned char* out = nullptr;
    int len = -1;
    EXPECT_EQ(WSQ_encode_stream(img.data(), 80, 80, 0.75, 500, "", &out, &len), kWsqAdapterDone);
    ASSERT_NE(out, nullptr);
    const int first_len = len;
    EXPECT_EQ(WSQ_encode_stream(img.data(), 80, 80, 2.25, 500, "", &out, &len), kWsqAdapterDone);
    ASSERT_NE(out, nullptr);
    EXPECT_GT(len, first_len);
    testing::internal::CaptureStderr();
    EXPECT_EQ(WSQ_encode_stream(img.data(), 0, 80, 0.75, 500, "", &out, &len), kWsqAdapterDone);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, nullptr);
    EXPECT_GT(len, first_len); // a failed call leaves the length alone
}

} // namespace

namespace {

// Inputs that once broke the decoder: each must now decode or fail with a status, cleanly, and
// the same on two threads as on one (block_header_length.wsq: a block header whose length field
// says 253 was stepped over by that length when the blocks were shared out, so the second thread
// decoded other bytes and a file the one-thread decoder refuses came out as a picture).
TEST(DamagedFiles, FormerCrashersDecodeCleanly) {
    const std::filesystem::path dir(WSQ_CRASHERS_DIR);
    ASSERT_TRUE(std::filesystem::is_directory(dir));
    int seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const Bytes f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        Decoded d, two;
        testing::internal::CaptureStderr();
        decode(f, &d);
        wsq_set_threads(2);
        decode(f, &two);
        wsq_set_threads(1);
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE(d.status == 0 ? d.data != nullptr : d.data == nullptr) << entry.path();
        EXPECT_EQ(two.status, d.status) << entry.path();
        if (d.status == 0 && two.status == 0) {
            ASSERT_EQ(two.w * two.h, d.w * d.h) << entry.path();
            EXPECT_EQ(std::memcmp(two.data, d.data, static_cast<size_t>(d.w) * static_cast<size_t>(d.h)), 0)
                << entry.path();
        }
        seen++;
    }
    EXPECT_GT(seen, 0);
}

} // namespace

namespace {

Bytes segment_at(const Bytes& f, long at) {
    const size_t len =
        2 + static_cast<size_t>((f[static_cast<size_t>(at) + 2] << 8) | f[static_cast<size_t>(at) + 3]);
    return Bytes(f.begin() + at, f.begin() + at + static_cast<long>(len));
}

// Coefficients go straight into the plane under the quantization table in force at the first
// block; a table that only comes later, or comes again, takes the decoder through the coefficients
// in coding order instead, with the same picture as the plain layout gives.
TEST(QuantizationTablePlacement, LaterTablesDecodeToTheSamePicture) {
    const int w = 200, h = 170;
    const Bytes img = ridge_picture(w, h);
    CBuffer file;
    ASSERT_EQ(encode(img, w, h, 0.75f, &file), 0);
    const Bytes original = file.bytes();
    Decoded expected;
    decode(original, &expected);
    ASSERT_EQ(expected.status, 0);

    const Bytes dqt = segment_at(original, find_segment(original, DQT_WSQ));
    const long second_block = find_segment(original, SOB_WSQ, 1);
    ASSERT_GT(second_block, 0);
    Bytes repeated = original; // the table again before the second block
    repeated.insert(repeated.begin() + second_block, dqt.begin(), dqt.end());
    Bytes moved = remove_segment(original, DQT_WSQ); // the table only before the second block
    moved.insert(moved.begin() + find_segment(moved, SOB_WSQ, 1), dqt.begin(), dqt.end());

    for (const Bytes* variant : {&repeated, &moved}) {
        Decoded d;
        decode(*variant, &d);
        ASSERT_EQ(d.status, 0);
        ASSERT_EQ(std::memcmp(d.data, expected.data, static_cast<size_t>(w) * h), 0)
            << (variant == &moved ? "moved" : "repeated");
    }
}

// With two threads the blocks after the first are decoded on a second thread.  Whatever the file,
// the outcome must be the one-thread outcome: the same status, samples and diagnostic lines, also
// where the data is damaged (the split then fails and the file is decoded again on one thread),
// and where other segments stand between the blocks.
struct Outcome {
    int status = 0;
    Bytes pixels;
    std::vector<std::string> lines;
    bool operator==(const Outcome&) const = default;
};

Outcome decode_on(int threads, const Bytes& file) {
    Outcome o;
    wsq_set_diagnostic_sink(
        [](const char* line, void* to) { static_cast<std::vector<std::string>*>(to)->push_back(line); },
        &o.lines);
    wsq_set_threads(threads);
    Decoded d;
    decode(file, &d);
    wsq_set_threads(1);
    wsq_set_diagnostic_sink(nullptr, nullptr);
    o.status = d.status;
    if (d.data != nullptr) o.pixels.assign(d.data, d.data + static_cast<size_t>(d.w) * d.h);
    return o;
}

TEST(TwoThreads, DecodeEveryFileLikeOneThread) {
    const int w = 260, h = 230;
    CBuffer file;
    ASSERT_EQ(encode(ridge_picture(w, h, 5), w, h, 2.25f, &file), 0);
    const Bytes good = file.bytes();
    const long second = find_segment(good, SOB_WSQ, 1), third = find_segment(good, SOB_WSQ, 2);
    ASSERT_GT(second, 0);
    ASSERT_GT(third, second);

    std::vector<std::pair<std::string, Bytes>> files{{"good", good}};
    const Bytes comment{0xFF, 0xA8, 0x00, 0x05, 'a', 'b', 'c'};
    Bytes commented = good; // a comment between the first and the second block
    commented.insert(commented.begin() + second, comment.begin(), comment.end());
    files.emplace_back("comment between blocks", commented);
    Bytes commented_later = good; // and one between the second and the third
    commented_later.insert(commented_later.begin() + third, comment.begin(), comment.end());
    files.emplace_back("comment before the third block", commented_later);
    Bytes merged = good; // the second block's header dropped: its data continues the first block
    merged.erase(merged.begin() + second, merged.begin() + second + 5);
    files.emplace_back("two blocks as one", merged);
    std::mt19937 rng(3);
    for (int i = 0; i < 60; i++) { // a flipped bit anywhere in the coded data
        Bytes g = good;
        const size_t at = static_cast<size_t>(find_segment(good, SOB_WSQ)) + 5 +
                          rng() % (good.size() - 7 - static_cast<size_t>(find_segment(good, SOB_WSQ)));
        g[at] ^= static_cast<unsigned char>(1u << (rng() % 8));
        files.emplace_back("bit flipped at " + std::to_string(at), g);
    }
    for (long cut : {second - 3, second + 1, second + 40, third - 1, third + 9})
        files.emplace_back("cut at " + std::to_string(cut), Bytes(good.begin(), good.begin() + cut));

    for (const auto& [name, bytes] : files) {
        const Outcome one = decode_on(1, bytes);
        EXPECT_TRUE(decode_on(2, bytes) == one) << name;
        if (name == "good" || name.rfind("comment", 0) == 0) {
            EXPECT_EQ(one.status, 0) << name;
        }
    }
}

// The plane is filled straight from the coded data, most symbols in a tight loop; a file whose
// quantization table only comes later is decoded through the coding-order buffer instead.  Damaged
// data must come out the same both ways: the same status, and the same picture where one comes
// (the diagnostics may differ: the table moved between the blocks changes what damaged data runs
// into).
TEST(QuantizationTablePlacement, DamagedDataDecodesAlikeBothWays) {
    const int w = 200, h = 170;
    std::mt19937 rng(7);
    for (float rate : {0.75f, 2.25f}) {
        CBuffer file;
        ASSERT_EQ(encode(ridge_picture(w, h, 3), w, h, rate, &file), 0);
        const Bytes original = file.bytes();
        const long table = find_segment(original, DQT_WSQ);
        const Bytes dqt = segment_at(original, table);
        const long first = find_segment(original, SOB_WSQ) + 5, second = find_segment(original, SOB_WSQ, 1);
        ASSERT_LT(table, first);
        int failed = 0;
        for (int trial = 0; trial < 150; trial++) {
            Bytes damaged = original; // a few bits flipped in the first block's data, no marker made
            for (int i = 0; i < 1 + trial % 3; i++) {
                const auto at = static_cast<size_t>(first + static_cast<long>(rng() % (second - first - 1)));
                const auto flipped = static_cast<unsigned char>(damaged[at] ^ (1u << (rng() % 8)));
                if (flipped != 0xFF && damaged[at] != 0xFF && damaged[at - 1] != 0xFF) damaged[at] = flipped;
            }
            // (the flips keep every segment in its place: the table is moved by offsets)
            Bytes later = damaged;
            later.erase(later.begin() + table, later.begin() + table + static_cast<long>(dqt.size()));
            later.insert(later.begin() + second - static_cast<long>(dqt.size()), dqt.begin(), dqt.end());
            const Outcome direct = decode_on(1, damaged), buffered = decode_on(1, later);
            ASSERT_EQ(direct.status, buffered.status) << "trial " << trial << " at " << rate;
            ASSERT_EQ(direct.pixels, buffered.pixels) << "trial " << trial << " at " << rate;
            if (direct.status != 0) failed++;
        }
        EXPECT_GT(failed, 0) << "no trial at " << rate << " met an error";
        EXPECT_LT(failed, 150) << "every trial at " << rate << " met an error";
    }
}

// The builds of the conversion this processor runs, called directly.
struct KernelBuild {
    const char* name;
    int (*bytes_block)(unsigned char*, const float*, int, float, float, int*);
    void (*floats_of_bytes)(float*, const unsigned char*, int, const float*);
};

std::vector<KernelBuild> kernel_builds() {
    std::vector<KernelBuild> builds{
        {"plain", kernels_generic::bytes_block, kernels_generic::floats_of_bytes}};
    if (__builtin_cpu_supports("fma") && __builtin_cpu_supports("avx")) {
        builds.push_back({"fma", kernels_fma::bytes_block, kernels_fma::floats_of_bytes});
        if (__builtin_cpu_supports("avx512f"))
            builds.push_back({"avx512", kernels_avx512::bytes_block, kernels_avx512::floats_of_bytes});
    }
    return builds;
}

// Every build looks each byte up in the table, at any length and start (the last few bytes of a
// run in a masked step), and writes nothing past the run.
TEST(BytesToSamples, EveryBuildGivesTheTablesValues) {
    std::mt19937 rng(5);
    float table[256];
    for (float& v : table)
        v = std::uniform_real_distribution<float>(-2.0f, 2.0f)(rng);
    std::vector<unsigned char> bytes(300);
    for (unsigned char& b : bytes)
        b = static_cast<unsigned char>(rng());
    bytes[3] = 0;
    bytes[4] = 255;
    for (const KernelBuild& build : kernel_builds())
        for (int start : {0, 3})
            for (int n : {0, 1, 15, 16, 17, 31, 245, 297 - start}) {
                std::vector<float> out(static_cast<size_t>(n) + 1, -7.0f);
                build.floats_of_bytes(out.data(), bytes.data() + start, n, table);
                for (int i = 0; i < n; i++)
                    ASSERT_EQ(out[static_cast<size_t>(i)], table[bytes[static_cast<size_t>(start + i)]])
                        << build.name << " n " << n << " at " << i;
                ASSERT_EQ(out.back(), -7.0f) << build.name << " wrote past " << n;
            }
}

std::vector<unsigned char> bytes_by(int (*block)(unsigned char*, const float*, int, float, float, int*),
                                    const std::vector<float>& img, float m_shift, float r_scale) {
    const int n = static_cast<int>(img.size());
    std::vector<unsigned char> out(img.size());
    std::vector<int> doubtful(img.size());
    const int count = block(out.data(), img.data(), n, m_shift, r_scale, doubtful.data());
    for (int i = 0; i < count; i++) {
        const auto at = static_cast<size_t>(doubtful[static_cast<size_t>(i)]);
        conv_img_2_uchar(out.data() + at, img.data() + at, 1, 1, m_shift, r_scale);
    }
    return out;
}

// The fast conversion of the plane to bytes against the plain one, on samples that land near
// every rounding threshold under several scales and shifts, and on random ones.
TEST(PlaneToBytes, SameBytesAsThePlainConversion) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> scale(0.01f, 80.0f), shift(-20.0f, 280.0f), any(-400.0f, 400.0f);
    for (int trial = 0; trial < 40; trial++) {
        const float r_scale = trial == 0 ? 1.0f : scale(rng);
        const float m_shift = trial == 0 ? 0.0f : shift(rng);
        std::vector<float> img;
        for (int k = -2; k <= 258; k++) {
            // the sample whose value is closest to k - 1/2, and its neighbours a few steps away
            float x = (static_cast<float>(k) - 0.5f - m_shift) / r_scale;
            for (int i = 0; i < 4; i++)
                x = std::nextafter(x, -1e30f);
            for (int i = 0; i < 9; i++) {
                img.push_back(x);
                x = std::nextafter(x, 1e30f);
            }
        }
        for (int i = 0; i < 2000; i++)
            img.push_back(any(rng));
        img.push_back(std::numeric_limits<float>::quiet_NaN());
        img.push_back(std::numeric_limits<float>::infinity());
        img.push_back(-std::numeric_limits<float>::infinity());
        img.push_back(0.0f);
        std::vector<unsigned char> fast(img.size()), plain(img.size());
        const int n = static_cast<int>(img.size());
        plane_to_bytes(fast.data(), img.data(), n, 1, n, m_shift, r_scale);
        conv_img_2_uchar(plain.data(), img.data(), static_cast<int>(img.size()), 1, m_shift, r_scale);
        ASSERT_EQ(fast, plain) << "scale " << r_scale << " shift " << m_shift;
        // the same samples as rows of 37 apart in a plane whose rows are 48 floats apart, on two
        // threads: the same bytes, one row after another (the NaNs between the rows do not get in)
        const int rows = n / 37;
        std::vector<float> padded(static_cast<size_t>(rows) * 48, std::numeric_limits<float>::quiet_NaN());
        for (int r = 0; r < rows; r++)
            std::copy_n(img.begin() + r * 37, 37, padded.begin() + r * 48);
        std::vector<unsigned char> from_rows(static_cast<size_t>(rows) * 37);
        plane_to_bytes(from_rows.data(), padded.data(), 37, rows, 48, m_shift, r_scale, 2);
        ASSERT_TRUE(std::equal(from_rows.begin(), from_rows.end(), plain.begin()));
        for (const KernelBuild& build : kernel_builds())
            ASSERT_EQ(bytes_by(build.bytes_block, img, m_shift, r_scale), plain)
                << build.name << " scale " << r_scale << " shift " << m_shift;
    }
}

// Sums a hair below the midpoint between two singles next to the threshold 127.5, where the exact
// route and a faster one part ways, so every build must send them the exact way:
// - 127.5 - 2^-17 (odd) + 2^-18 - 2^-56: extended precision keeps it below the midpoint (byte
//   127); rounded to double it lands on the midpoint and ties to even, 127.5 (byte 128);
// - 127.5 - 2^-17 + 2^-18 - 2^-60: extended precision lands on the midpoint and ties to even,
//   127.5 (byte 128); rounded once to a single it stays below (byte 127).
TEST(PlaneToBytes, HalfwayCasesTakeTheExactRoute) {
    const struct {
        float x, r_scale, m_shift;
        unsigned char byte;
    } cases[] = {
        // x * r_scale = 2^-18 - 2^-56 exactly: a double sum lands on the midpoint below 127.5
        {1.0f + 0x1p-19f, 0x1p-18f * (1.0f - 0x1p-19f), 127.5f - 0x1p-17f, 127},
        // x * r_scale = 2^-18 - 2^-60: the sum rounded once to a single stays below 127.5
        {1.0f + 0x1p-21f, 0x1p-18f * (1.0f - 0x1p-21f), 127.5f - 0x1p-17f, 128},
    };
    for (const auto& c : cases) {
        unsigned char fast = 0, plain = 0;
        plane_to_bytes(&fast, &c.x, 1, 1, 1, c.m_shift, c.r_scale);
        conv_img_2_uchar(&plain, &c.x, 1, 1, c.m_shift, c.r_scale);
        EXPECT_EQ(plain, c.byte);
        EXPECT_EQ(fast, plain);
        const std::vector<float> many(37, c.x); // through the vector loops of every build too
        for (const KernelBuild& build : kernel_builds())
            EXPECT_EQ(bytes_by(build.bytes_block, many, c.m_shift, c.r_scale),
                      std::vector<unsigned char>(37, c.byte))
                << build.name << " for " << int{c.byte};
    }
}

} // namespace
