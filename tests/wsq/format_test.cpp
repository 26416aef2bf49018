// Byte-level facts of the WSQ format: markers, the transform, quantization and frame-header
// segments, comments and segment skipping.
#include <gtest/gtest.h>

#include "wsq_test_support.h"

using namespace wsq;
using wsqtest::Bytes;

namespace {

struct MarkerCase {
    Bytes bytes;
    int kind;
    int status;
    const char* message;
};

class MarkerCheck : public ::testing::TestWithParam<MarkerCase> {};

// Each case calls getc_marker_wsq on its own bytes with stderr captured. On success, the marker is
// the two bytes read big-endian and the cursor has moved exactly two bytes. On failure, stderr
// must match the case's message plus a newline, byte for byte, spacing included, and the marker
// must still read 0.
TEST_P(MarkerCheck, AcceptsOrRejectsWithItsStatus) {
    const MarkerCase& c = GetParam();
    const unsigned char* p = c.bytes.data();
    // Starts at 0 so that the failure branch's check that it is still 0 tells us something.
    unsigned short marker = 0;
    testing::internal::CaptureStderr();
    const int ret = getc_marker_wsq(&marker, c.kind, &p, c.bytes.data() + c.bytes.size());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ret, c.status);
    if (c.status == 0) {
        // For example, {0xFF, 0xA5} must give 0xFFA5.
        EXPECT_EQ(marker, (c.bytes[0] << 8) | c.bytes[1]);
        EXPECT_EQ(p, c.bytes.data() + 2);
    } else {
        EXPECT_EQ(err, std::string(c.message) + "\n");
        EXPECT_EQ(marker, 0);
    }
}

// Each named kind accepts one marker and rejects another with its own status: -88 for SOI, -89 for
// TBLS_N_SOF and -90 for TBLS_N_SOB. ANY_WSQ gives -92 for an 0xFF-prefixed byte it does not know
// and -91 when the first byte is not 0xFF. A kind of 7, which matches no named kind, gives -93. A
// one-byte buffer fails in the byte layer with -40 before any marker check.
INSTANTIATE_TEST_SUITE_P(
    Kinds, MarkerCheck,
    ::testing::Values(
        MarkerCase{{0xFF, 0xA0}, SOI_WSQ, 0, ""},
        MarkerCase{{0xFF, 0xA2}, SOI_WSQ, -88, "ERROR : getc_marker_wsq : No SOI marker. {FFA2}"},
        MarkerCase{{0xFF, 0xA5}, TBLS_N_SOF, 0, ""},
        MarkerCase{
            {0xFF, 0xA3}, TBLS_N_SOF, -89, "ERROR : getc_marker_wsq : No SOF, Table, or comment markers."},
        MarkerCase{{0xFF, 0xA3}, TBLS_N_SOB, 0, ""},
        MarkerCase{{0xFF, 0xA2},
                   TBLS_N_SOB,
                   -90,
                   "ERROR : getc_marker_wsq : No SOB, Table, or comment markers.{FFA2}"},
        MarkerCase{{0xFF, 0xA7}, ANY_WSQ, 0, ""},
        MarkerCase{{0xFF, 0xA9}, ANY_WSQ, -92, "ERROR : getc_marker_wsq : {FFA9} not a valid marker"},
        MarkerCase{{0x7F, 0xA0}, ANY_WSQ, -91, "ERROR : getc_marker_wsq : no marker found {7FA0}"},
        MarkerCase{{0xFF, 0xA0}, 7, -93, "ERROR : getc_marker_wsq : Invalid marker -> {FFA0}"},
        MarkerCase{{0xFF}, ANY_WSQ, -40, "ERROR : getc_bytes : premature End Of Buffer"}));

// The put functions write big-endian and advance len. The get functions read back through a cursor
// that stops at the given end.
TEST(ByteLayer, ReadsAndWritesBigEndianWithinBounds) {
    unsigned char buf[6];
    int len = 0;
    // Two bytes, then four: len goes 0 → 2 → 6, which fills the six-byte buffer exactly.
    ASSERT_EQ(putc_ushort(0x1234, buf, 6, &len), 0);
    ASSERT_EQ(putc_uint(0x89ABCDEF, buf, 6, &len), 0);
    EXPECT_EQ(Bytes(buf, buf + 6), (Bytes{0x12, 0x34, 0x89, 0xAB, 0xCD, 0xEF}));

    // Once the buffer is full, a one-byte write fails with -32. A two-byte write fails inside
    // putc_bytes with -33, and its message reports the request as 8.
    testing::internal::CaptureStderr();
    EXPECT_EQ(putc_byte(1, buf, 6, &len), -32);
    EXPECT_EQ(putc_ushort(1, buf, 6, &len), -33);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ERROR : putc_byte : buffer overlow : alloc = 6, request = 6\n"
              "ERROR : putc_bytes : buffer overlow : alloc = 6, request = 8\n");
    // Neither failed write moved len.
    EXPECT_EQ(len, 6);

    const unsigned char* p = buf;
    unsigned short s;
    unsigned int u;
    ASSERT_EQ(getc_ushort(&s, &p, buf + 6), 0);
    ASSERT_EQ(getc_uint(&u, &p, buf + 6), 0);
    EXPECT_EQ(s, 0x1234);
    EXPECT_EQ(u, 0x89ABCDEFu);
    unsigned char c;
    testing::internal::CaptureStderr();
    // Reading past the end gives getc_byte's -39 (getc_bytes gives -40 elsewhere), and the cursor
    // is left at the end.
    EXPECT_EQ(getc_byte(&c, &p, buf + 6), -39);
    // The captured text is discarded here; only the status and the cursor matter.
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(p, buf + 6);
}

// The SOI read consumes the whole buffer. The next marker read therefore fails in the byte layer
// with -40, not with a marker-kind status.
TEST(ByteLayer, SoiAloneThenNextMarkerRunsOutOfBuffer) {
    const Bytes f{0xFF, 0xA0};
    const unsigned char* p = f.data();
    unsigned short m;
    ASSERT_EQ(getc_marker_wsq(&m, SOI_WSQ, &p, f.data() + 2), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(getc_marker_wsq(&m, TBLS_N_SOF, &p, f.data() + 2), -40);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR : getc_bytes : premature End Of Buffer\n");
}

// Writes the table for the fixed filters (9-tap lowpass, 7-tap highpass) into a roomy buffer and
// trims it to the written length. It uses EXPECT because gtest's ASSERT macros only work in
// functions that return void.
Bytes written_transform_table() {
    Bytes out(100);
    int len = 0;
    EXPECT_EQ(putc_transform_table(kAnalysisLowpass, 9, kAnalysisHighpass, 7, out.data(), 100, &len), 0);
    out.resize(static_cast<size_t>(len));
    return out;
}

// Layout: marker FFA4, then length 0x003A = 58 (the 60 bytes less the marker), then the two filter
// lengths 9 and 7. Nine six-byte entries follow: lowpass taps 4..8 and highpass taps 3..6, so only
// the second half of each filter is stored; 6 + 9 × 6 = 60.
TEST(TransformTable, WrittenLayoutOfTheFixedFilters) {
    const Bytes t = written_transform_table();
    ASSERT_EQ(t.size(), 60u);
    EXPECT_EQ(Bytes(t.begin(), t.begin() + 6), (Bytes{0xFF, 0xA4, 0x00, 0x3A, 0x09, 0x07}));
    // The sign is stored in its own byte; the mantissa is compared against the absolute value
    // below.
    const int signs[9] = {0, 0, 1, 1, 0, 0, 1, 1, 0};
    const int scales[9] = {9, 10, 10, 11, 11, 9, 10, 11, 10};
    const float* filters[9] = {&kAnalysisLowpass[4],  &kAnalysisLowpass[5],  &kAnalysisLowpass[6],
                               &kAnalysisLowpass[7],  &kAnalysisLowpass[8],  &kAnalysisHighpass[3],
                               &kAnalysisHighpass[4], &kAnalysisHighpass[5], &kAnalysisHighpass[6]};
    for (int i = 0; i < 9; i++) {
        const size_t at = 6 + 6 * static_cast<size_t>(i);
        EXPECT_EQ(t[at], signs[i]) << "coefficient " << i;
        EXPECT_EQ(t[at + 1], scales[i]) << "coefficient " << i;
        // Big-endian 32-bit mantissa from the four bytes after the sign and scale bytes.
        const unsigned int mantissa = (t[at + 2] << 24) | (t[at + 3] << 16) | (t[at + 4] << 8) | t[at + 5];
        // Every step of the scaling loop is rounded to single precision, so the stored value is
        // within a few single-precision steps of the coefficient, not exact.
        EXPECT_NEAR(mantissa * std::pow(10.0, -scales[i]), std::fabs(*filters[i]), 2e-7)
            << "coefficient " << i;
        // 429496729 is 4294967295 / 10 rounded down. Each mantissa must be within one factor of
        // ten of the 32-bit limit, so the scale was raised as far as 32 bits allow.
        EXPECT_GE(mantissa, 429496729u);
    }
}

// Reading starts at the length field, after the marker, and must consume the segment exactly. The
// sizes come back swapped (losize 7, hisize 9) because the reader builds the synthesis pair. The
// full symmetric filters are rebuilt from the stored halves, into arrays the caller frees with
// std::free.
TEST(TransformTable, ReadBackBuildsTheSynthesisPair) {
    const Bytes t = written_transform_table();
    transform_table dtt;
    const unsigned char* p = t.data() + 2;
    ASSERT_EQ(getc_transform_table(&dtt, &p, t.data() + t.size()), 0);
    EXPECT_EQ(p, t.data() + t.size());
    ASSERT_EQ(dtt.losize, 7);
    ASSERT_EQ(dtt.hisize, 9);
    EXPECT_EQ(dtt.lodef, 1);
    EXPECT_EQ(dtt.hidef, 1);
    const double lo[7] = {-0.0645389, -0.0406894, 0.4180923, 0.7884856, 0.4180923, -0.0406894, -0.0645389};
    const double hi[9] = {0.0378285,  0.0238495,  -0.1106244, -0.3774028, 0.8526986,
                          -0.3774028, -0.1106244, 0.0238495,  0.0378285};
    for (int i = 0; i < 7; i++)
        EXPECT_NEAR(dtt.lofilt[i], lo[i], 1e-6) << i;
    for (int i = 0; i < 9; i++)
        EXPECT_NEAR(dtt.hifilt[i], hi[i], 1e-6) << i;
    std::free(dtt.lofilt);
    std::free(dtt.hifilt);
}

// An end at byte 37 cuts the segment right after the sign byte of the sixth entry, the first
// highpass tap, so getc_byte fails with -39. dtt was never initialized, so the null pointers show
// that the reader itself frees and clears what it allocated.
TEST(TransformTable, TruncatedTableFailsAndFreesWhatItAllocated) {
    const Bytes t = written_transform_table();
    transform_table dtt;
    const unsigned char* p = t.data() + 2;
    testing::internal::CaptureStderr();
    EXPECT_EQ(getc_transform_table(&dtt, &p, t.data() + 37), -39);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(dtt.lofilt, nullptr);
    EXPECT_EQ(dtt.hifilt, nullptr);
}

// Whatever the steps, the written table is 391 bytes. It starts with marker FFA5, length 0x0185 =
// 389 (391 − 2), then scale 2 with value 0x002C = 44 for the bin center, which gives 0.44. Reading
// starts after the marker.
TEST(QuantizationTable, FixedStartAndLength) {
    quant_params qp;
    qp.qbss[0] = 1.5f;
    qp.qzbs[0] = 1.8f;
    qp.qbss[61] = 3.0f; // never written: subbands 60 ... 63 carry no coefficients
    Bytes out(500);
    int len = 0;
    ASSERT_EQ(putc_quantization_table(&qp, out.data(), 500, &len), 0);
    ASSERT_EQ(len, 391);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 7), (Bytes{0xFF, 0xA5, 0x01, 0x85, 0x02, 0x00, 0x2C}));

    quant_table dqt;
    const unsigned char* p = out.data() + 2;
    ASSERT_EQ(getc_quantization_table(&dqt, &p, out.data() + len), 0);
    EXPECT_FLOAT_EQ(dqt.bin_center, 0.44f);
    EXPECT_NEAR(dqt.q_bin[0], 1.5, 1e-4);
    EXPECT_NEAR(dqt.z_bin[0], 1.8, 1e-4);
    // dqt was not initialized, so the reader itself leaves subband 61 at zero.
    EXPECT_EQ(dqt.q_bin[61], 0.0f);
    EXPECT_EQ(dqt.dqt_def, 1);

    // 70000 does not fit the two-byte value field seen in the bin-center entry, even unscaled. The
    // writer refuses with -86 and names the subband.
    qp.qbss[5] = 70000.0f;
    len = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(putc_quantization_table(&qp, out.data(), 500, &len), -86);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ERROR : putc_quantization_table : Q[5] to high at 70000.000000\n");
}

// The call passes width 500, then height 400. Layout: FFA2, length 0x0011 = 17 (19 − 2), black
// 0x00, white 0xFF, then height 0x0190 = 400 before width 0x01F4 = 500, then m_shift 0 as scale 0
// and value 0x0000.
TEST(FrameHeader, HeightBeforeWidthAndZeroShift) {
    Bytes out(32);
    int len = 0;
    ASSERT_EQ(putc_frame_header_wsq(500, 400, 0.0f, 1.0f, out.data(), 32, &len), 0);
    ASSERT_EQ(len, 19);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 13),
              (Bytes{0xFF, 0xA2, 0x00, 0x11, 0x00, 0xFF, 0x01, 0x90, 0x01, 0xF4, 0x00, 0x00, 0x00}));
    // Byte 16 is the encoder byte that reads back as WSQ_encoder 2. Bytes 13..15 carry r_scale and
    // are checked only after reading back.
    EXPECT_EQ(out[16], 2);

    frame_header h;
    const unsigned char* p = out.data() + 2;
    ASSERT_EQ(getc_frame_header_wsq(&h, &p, out.data() + len), 0);
    EXPECT_EQ(h.width, 500);
    EXPECT_EQ(h.height, 400);
    EXPECT_EQ(h.m_shift, 0.0f);
    EXPECT_FLOAT_EQ(h.r_scale, 1.0f);
    EXPECT_EQ(h.black, 0);
    EXPECT_EQ(h.white, 255);
    EXPECT_EQ(h.WSQ_encoder, 2);
    EXPECT_EQ(h.Software, WSQ_SOFTWARE_NUMBER);
}

TEST(ScaledValues, StepwiseDivisionInSinglePrecision) {
    // Dividing 44 by ten twice in float need not give exactly 0.44f, hence the ULP-tolerant
    // comparison.
    EXPECT_FLOAT_EQ(scaled_value(44, 2), 0.44f);
    EXPECT_EQ(scaled_value(0, 9), 0.0f);
    EXPECT_EQ(scaled_value(12345, 0), 12345.0f);
    // A scale byte far beyond any real table still ends in a finite (zero) value.
    EXPECT_EQ(scaled_value(65535, 255), 0.0f);
}

// The length field counts itself, so a length of 2 means no text. The reader then still returns an
// allocated, NUL-terminated empty string that the caller frees.
TEST(Comments, LengthTwoIsEmptyAndShorterIsRejected) {
    const Bytes empty{0x00, 0x02};
    const unsigned char* p = empty.data();
    unsigned char* text = nullptr;
    ASSERT_EQ(getc_comment(&text, &p, empty.data() + 2), 0);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(reinterpret_cast<char*>(text), "");
    std::free(text);

    // Lengths 0 and 1 are smaller than the length field itself. They are refused with a negative
    // status, a message naming getc_comment, no allocation, and the cursor left at the start.
    for (unsigned char l : {0, 1}) {
        const Bytes bad{0x00, l, 'a', 'b'};
        p = bad.data();
        text = nullptr;
        testing::internal::CaptureStderr();
        EXPECT_LT(getc_comment(&text, &p, bad.data() + bad.size()), 0);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("getc_comment"), std::string::npos);
        EXPECT_EQ(text, nullptr);
        EXPECT_EQ(p, bad.data());
    }

    // Length 8 promises six text bytes but only two follow. The byte layer fails with -40 and
    // nothing is handed back.
    const Bytes cut{0x00, 0x08, 'a', 'b'};
    p = cut.data();
    testing::internal::CaptureStderr();
    EXPECT_EQ(getc_comment(&text, &p, cut.data() + cut.size()), -40);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(text, nullptr);
}

// Output: marker FFA8, length 5 (2 for the field plus 3 text bytes), then the text without a
// terminator.
TEST(Comments, WriterAddsMarkerAndLength) {
    Bytes out(16);
    int len = 0;
    const unsigned char text[] = {'a', 'b', 'c'};
    ASSERT_EQ(putc_comment(COM_WSQ, text, 3, out.data(), 16, &len), 0);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + len), (Bytes{0xFF, 0xA8, 0x00, 0x05, 'a', 'b', 'c'}));
}

// Length 4 covers the length field plus two payload bytes. When the buffer ends exactly after
// them, skipping fails with -2, and the message prints the marker in decimal (65448 = 0xFFA8) and
// the payload length 2. With one more byte present, skipping succeeds and stops right after the
// segment.
TEST(SkipSegment, EndingExactlyAtTheEndFails) {
    const Bytes seg{0x00, 0x04, 0xAA, 0xBB, 0xFF};
    const unsigned char* p = seg.data();
    testing::internal::CaptureStderr();
    EXPECT_EQ(getc_skip_marker_segment(0xFFA8, &p, seg.data() + 4), -2);
    EXPECT_EQ(
        testing::internal::GetCapturedStderr(),
        "ERROR : getc_skip_marker_segment : unexpected end of buffer when parsing marker 65448 segment of "
        "length 2\n");
    p = seg.data();
    ASSERT_EQ(getc_skip_marker_segment(0xFFA8, &p, seg.data() + 5), 0);
    EXPECT_EQ(p, seg.data() + 4);
}

// SOF_WSQ, printed as 65442 (0xFFA2), is not a table marker. getc_table_wsq refuses it with -93.
TEST(TableDispatch, UnknownTableMarkerIsRejected) {
    const Bytes seg{0x00, 0x02};
    const unsigned char* p = seg.data();
    transform_table dtt;
    quant_table dqt;
    huff_table_slot dht[MAX_DHT_TABLES];
    testing::internal::CaptureStderr();
    EXPECT_EQ(getc_table_wsq(SOF_WSQ, &dtt, &dqt, dht, &p, seg.data() + 2), -93);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ERROR: getc_table_wsq : Invalid table defined -> {65442}\n");
}

} // namespace
