// NISTCOM comment blocks: feature lists, their text form, the comment segments the encoder writes
// and finding the block in a file.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "wsq_internal.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Entry = std::pair<std::string, std::optional<std::string>>;
using Entries = std::vector<Entry>;

// Lets FetPtr hand each list back to the library's freefet; unique_ptr never calls the deleter for
// a null pointer, so a refused parse leaves nothing to free.
struct FetDeleter {
    void operator()(wsq::feature_list* fet) const { wsq::freefet(fet); }
};
using FetPtr = std::unique_ptr<wsq::feature_list, FetDeleter>;

// Copies the first num name/value pairs into a form the tests can compare; a null value pointer
// becomes nullopt, so a name given without a value is told apart from one that has a value.
Entries entries_of(const wsq::feature_list* fet) {
    Entries out;
    for (int i = 0; i < fet->num; i++) {
        std::optional<std::string> value;
        if (fet->values[i] != nullptr) value = fet->values[i];
        out.emplace_back(fet->names[i], value);
    }
    return out;
}

// The status check sits inside the helper as an EXPECT, so a wrong status is reported but the test
// goes on; the refusal cases pass their negative status here, and whatever pointer string2fet left
// (null if none) is adopted.
FetPtr parse(const std::string& text, int expected_status = 0) {
    wsq::feature_list* fet = nullptr;
    EXPECT_EQ(wsq::string2fet(&fet, text.c_str()), expected_status);
    return FetPtr(fet);
}

// fet2string allocates the text; it is copied into a std::string, released with free, and a null
// result reads as "".
std::string to_text(const wsq::feature_list* fet) {
    char* text = nullptr;
    EXPECT_EQ(wsq::fet2string(&text, fet), 0);
    std::string out = text != nullptr ? text : "";
    std::free(text);
    return out;
}

// What putc_nistcom_wsq writes for a 545 x 622 picture at 500 ppi and 0.75 bits per pixel.
Bytes comment_segments(const char* comment) {
    // 4096 bytes holds the block plus a short comment; putc_nistcom_wsq reports how much it wrote
    // through len, and the vector is cut down to that.
    Bytes out(4096);
    int len = 0;
    EXPECT_EQ(wsq::putc_nistcom_wsq(comment, 545, 622, 8, 500, 1, 0.75f, out.data(),
                                    static_cast<int>(out.size()), &len),
              0);
    out.resize(static_cast<size_t>(len));
    return out;
}

// Builds a comment segment by hand: the two marker bytes, a big-endian length that counts its own
// two bytes plus the text, then the text; for the 120-byte kNewBlock the length bytes are 0x00
// 0x7A (122).
Bytes com_segment(const std::string& text) {
    const size_t len = text.size() + 2;
    Bytes out{0xFF, 0xA8, static_cast<unsigned char>(len >> 8), static_cast<unsigned char>(len)};
    for (char c : text)
        out.push_back(static_cast<unsigned char>(c));
    return out;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The smallest segments needed to frame a file for getc_nistcom_wsq; each length counts its own
// two bytes, so kSob's length 3 covers one data byte and kEmptyDht's 0x13 (19) covers its 17 zero
// bytes.
const Bytes kSoi{0xFF, 0xA0};
const Bytes kSob{0xFF, 0xA3, 0x00, 0x03, 0x00};
const Bytes kEmptyDht{0xFF, 0xA6, 0x00, 0x13, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// The number after NIST_COM equals the count of lines, itself included (nine here); the last line
// has no line feed, and the whole text is 120 bytes.
const std::string kNewBlock = "NIST_COM 9\nPIX_WIDTH 545\nPIX_HEIGHT 622\nPIX_DEPTH 8\nPPI 500\nLOSSY 1\n"
                              "COLORSPACE GRAY\nCOMPRESSION WSQ\nWSQ_BITRATE 0.750000";

// ---- Parsing text ---------------------------------------------------------------------------------

struct ParseCase {
    const char* name;
    std::string text;
    Entries entries;
};

// Lets gtest print a case by its name rather than as a dump of its bytes.
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.name;
}

class NistcomParse : public testing::TestWithParam<ParseCase> {};

// After the direct parse, the list is written back to text with fet2string and parsed again; the
// same entries must come back, so the text form has to keep trailing spaces, tabs, carriage
// returns and names with no value.
TEST_P(NistcomParse, GivesTheEntriesAndReadsBackFromItsOwnText) {
    const ParseCase& c = GetParam();
    FetPtr fet = parse(c.text);
    ASSERT_TRUE(fet);
    EXPECT_EQ(entries_of(fet.get()), c.entries);
    FetPtr again = parse(to_text(fet.get()));
    ASSERT_TRUE(again);
    EXPECT_EQ(entries_of(again.get()), c.entries);
}

// As the cases show, only a space or tab ends a name (a line feed does not), a value runs to the
// line feed and keeps its trailing blanks and carriage return, a repeated name overwrites the
// value in its first place, and 511 bytes is the longest name or value accepted.
INSTANTIATE_TEST_SUITE_P(
    Nistcom, NistcomParse,
    testing::Values(
        ParseCase{"TrailingSpaceBelongsToTheValue", "A 1\n\n  B  x y \n", {{"A", "1"}, {"B", "x y "}}},
        ParseCase{"NameWithoutValue", "A \nB 2", {{"A", std::nullopt}, {"B", "2"}}},
        ParseCase{"LastNameWithoutValue", "B 2\nA", {{"B", "2"}, {"A", std::nullopt}}},
        ParseCase{"LineFeedDoesNotEndAName", "A\nB 2", {{"A\nB", "2"}}},
        ParseCase{
            "TabsAndCarriageReturns", "A\tvalue with\ttab\r\nB 1", {{"A", "value with\ttab\r"}, {"B", "1"}}},
        ParseCase{"RepeatedNameKeepsItsPlace", "A 1\nB 2\nA 3", {{"A", "3"}, {"B", "2"}}},
        ParseCase{"LongestNameAndValue",
                  std::string(511, 'n') + " " + std::string(511, 'v'),
                  {{std::string(511, 'n'), std::string(511, 'v')}}},
        ParseCase{"Empty", "", {}}),
    [](const testing::TestParamInfo<ParseCase>& p) { return std::string(p.param.name); });

// status is what string2fet must return, and message is the exact text it must print on stderr.
struct BadTextCase {
    const char* name;
    std::string text;
    int status;
    std::string message;
};

void PrintTo(const BadTextCase& c, std::ostream* os) {
    *os << c.name;
}

class NistcomBadText : public testing::TestWithParam<BadTextCase> {};

// stderr is captured around the parse so the exact message can be compared, and a refused text
// must leave no list behind.
TEST_P(NistcomBadText, IsRefusedWithAMessage) {
    const BadTextCase& c = GetParam();
    testing::internal::CaptureStderr();
    FetPtr fet = parse(c.text, c.status);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    EXPECT_FALSE(fet);
}

// 512 bytes is one past the 511 that the LongestNameAndValue parse case accepts, for names and
// values alike.
INSTANTIATE_TEST_SUITE_P(
    Nistcom, NistcomBadText,
    testing::Values(BadTextCase{"LeadingSpace", " A 1", -2, "ERROR : string2fet : empty name string found\n"},
                    BadTextCase{"NameOver511Bytes", std::string(512, 'n') + " 1", -3,
                                "ERROR : string2fet : name string longer than 511 bytes\n"},
                    BadTextCase{"ValueOver511Bytes", "A " + std::string(512, 'v') + "\nB 1", -3,
                                "ERROR : string2fet : value string longer than 511 bytes\n"}),
    [](const testing::TestParamInfo<BadTextCase>& p) { return std::string(p.param.name); });

// ---- Feature lists --------------------------------------------------------------------------------

TEST(NistcomList, GrowsPastItsCapacityAndLooksUpValues) {
    wsq::feature_list* raw = nullptr;
    // A list made with room for no entries, so the 26 distinct names added below force it to grow.
    ASSERT_EQ(wsq::allocfet_ret(&raw, 0), 0);
    FetPtr fet(raw);
    for (int i = 0; i < 25; i++)
        ASSERT_EQ(wsq::updatefet_ret(("K" + std::to_string(i)).c_str(), std::to_string(i).c_str(), fet.get()),
                  0);
    ASSERT_EQ(wsq::updatefet_ret("BARE", nullptr, fet.get()), 0);
    // Updating an existing name replaces its value in place, so the count stays at 26 and the
    // entry at index 3 reads "three".
    ASSERT_EQ(wsq::updatefet_ret("K3", "three", fet.get()), 0);
    EXPECT_EQ(fet->num, 26);
    EXPECT_GE(fet->alloc, 26);
    EXPECT_EQ(entries_of(fet.get())[3], (Entry{"K3", "three"}));

    // lookupfet returns 1 when the name is found and hands back a copy that the caller frees.
    char* value = nullptr;
    EXPECT_EQ(wsq::lookupfet(&value, "K24", fet.get()), 1);
    EXPECT_STREQ(value, "24");
    std::free(value);
    // The pointer is preset to a non-null value so the test proves lookupfet writes null for a
    // name that has no value.
    value = reinterpret_cast<char*>(1);
    EXPECT_EQ(wsq::lookupfet(&value, "BARE", fet.get()), 1);
    EXPECT_EQ(value, nullptr);
    // Names are compared case by case: "k24" does not match "K24", and lookupfet returns 0 without
    // an error message.
    EXPECT_EQ(wsq::lookupfet(&value, "k24", fet.get()), 0);

    ASSERT_EQ(wsq::extractfet_ret(&value, "K0", fet.get()), 0);
    EXPECT_STREQ(value, "0");
    std::free(value);
    testing::internal::CaptureStderr();
    // Unlike lookupfet, a missing name makes extractfet_ret fail with -2 and print an error.
    EXPECT_EQ(wsq::extractfet_ret(&value, "PPI", fet.get()), -2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR : extractfet_ret : feature PPI not found\n");
}

TEST(NistcomList, ReallocatingANullListStartsOne) {
    wsq::feature_list* raw = nullptr;
    // Given a null list, reallocfet_ret makes a new one of the asked size with no entries, and an
    // empty list's text is "".
    ASSERT_EQ(wsq::reallocfet_ret(&raw, 4), 0);
    FetPtr fet(raw);
    EXPECT_EQ(fet->alloc, 4);
    EXPECT_EQ(fet->num, 0);
    EXPECT_EQ(to_text(fet.get()), "");
}

// ---- Composing the block --------------------------------------------------------------------------

TEST(NistcomCompose, LossyFlagIsNeverUnset) {
    FetPtr fet = parse("NIST_COM 2\nLOSSY 1");
    // combine_nistcom takes a pointer to the list and may replace it, so the list is released to a
    // raw pointer and the result adopted again afterwards.
    wsq::feature_list* raw = fet.release();
    testing::internal::CaptureStderr();
    ASSERT_EQ(wsq::combine_nistcom(&raw, 10, 20, 8, 500, 0), 0);
    fet.reset(raw);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "WARNING : combine_nistcom : request to unset lossy flag ignored\n");
    // The existing LOSSY 1 keeps its place, the picture values are appended after it in the order
    // width, height, depth, ppi, and the count is raised from 2 to 6.
    EXPECT_EQ(to_text(fet.get()), "NIST_COM 6\nLOSSY 1\nPIX_WIDTH 10\nPIX_HEIGHT 20\nPIX_DEPTH 8\nPPI 500");
}

TEST(NistcomCompose, NewBlockForAnUncommentedPicture) {
    const Bytes written = comment_segments(nullptr);
    ASSERT_EQ(kNewBlock.size(), 120u);
    EXPECT_EQ(written, com_segment(kNewBlock));
    // Byte 3 is the low byte of the segment length: 120 bytes of text plus 2 for the length
    // itself.
    EXPECT_EQ(written[3], 122);
}

TEST(NistcomCompose, NegativeResolutionIsWrittenAsIs) {
    Bytes out(256);
    int len = 0;
    ASSERT_EQ(wsq::putc_nistcom_wsq(nullptr, 1, 1, 8, -1, 1, 2.25f, out.data(), 256, &len), 0);
    // The first 4 bytes (marker and length) are skipped to reach the text.
    const std::string text(out.begin() + 4, out.begin() + len);
    EXPECT_NE(text.find("\nPPI -1\n"), std::string::npos) << text;
    // The bit rate is printed with six decimals: 2.25 becomes 2.250000.
    EXPECT_NE(text.find("\nWSQ_BITRATE 2.250000"), std::string::npos) << text;
}

// The window runs in the user's locale: the bit rate is still written with a full stop where the
// decimal separator is a comma.  (A German locale is built for the test where the system has none.)
TEST(NistcomCompose, BitRateHasAFullStopInADecimalCommaLocale) {
    // mkdtemp replaces the XXXXXX with a unique name, so parallel runs do not share a folder.
    char folder[] = "/tmp/nistcom-locale-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string build =
        std::string("localedef -i de_DE -f UTF-8 ") + folder + "/de_DE.UTF-8 >/dev/null 2>&1";
    const std::string old_path = std::getenv("LOCPATH") != nullptr ? std::getenv("LOCPATH") : "";
    const bool made = std::system(build.c_str()) == 0;
    ::setenv("LOCPATH", folder, 1);
    const bool german = made && std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    Bytes out(256);
    int len = 0;
    const int status = wsq::putc_nistcom_wsq(nullptr, 1, 1, 8, 500, 1, 0.75f, out.data(), 256, &len);
    // The numeric locale and LOCPATH are put back before any assertion or skip, so later tests in
    // the suite run in the C locale; an empty LOCPATH is treated as unset and removed.
    std::setlocale(LC_NUMERIC, "C");
    if (old_path.empty())
        ::unsetenv("LOCPATH");
    else
        ::setenv("LOCPATH", old_path.c_str(), 1);
    // The folder is removed before the skip, so it is gone even when no locale could be made.
    std::filesystem::remove_all(folder);
    if (!german) GTEST_SKIP() << "no German locale could be made here";
    ASSERT_EQ(status, 0);
    const std::string text(out.begin() + 4, out.begin() + len);
    EXPECT_NE(text.find("\nWSQ_BITRATE 0.750000"), std::string::npos) << text;
}

TEST(NistcomCompose, PlainCommentFollowsInASegmentOfItsOwn) {
    EXPECT_EQ(comment_segments("scanned at station 4"),
              concat({com_segment(kNewBlock), com_segment("scanned at station 4")}));
    // An empty comment still gets a segment of its own: length 2 and no text.
    const Bytes with_empty = comment_segments("");
    EXPECT_EQ(with_empty, concat({com_segment(kNewBlock), Bytes{0xFF, 0xA8, 0x00, 0x02}}));
}

TEST(NistcomCompose, CallersNistcomTextIsMergedIntoOneSegment) {
    // Text that begins NIST_COM is parsed and merged into the one block instead of getting its own
    // segment: the caller's FING_POS keeps its place, the encoder's entries follow, and the count
    // goes from 2 to 10.
    EXPECT_EQ(comment_segments("NIST_COM 2\nFING_POS 07"),
              com_segment("NIST_COM 10\nFING_POS 07\nPIX_WIDTH 545\nPIX_HEIGHT 622\nPIX_DEPTH 8\nPPI 500\n"
                          "LOSSY 1\nCOLORSPACE GRAY\nCOMPRESSION WSQ\nWSQ_BITRATE 0.750000"));
}

TEST(NistcomCompose, FailuresLeaveNothingHalfWritten) {
    // A caller's NISTCOM text that cannot be parsed stops the encoder before anything is written.
    Bytes out(4096);
    int len = 0;
    // The 600-byte value is past the 511-byte limit, so the parse fails with string2fet's -3,
    // which the encoder passes on.
    const std::string overlong = "NIST_COM 2\nNOTE " + std::string(600, 'v');
    testing::internal::CaptureStderr();
    EXPECT_EQ(wsq::putc_nistcom_wsq(overlong.c_str(), 1, 1, 8, 500, 1, 0.75f, out.data(), 4096, &len), -3);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ERROR : string2fet : value string longer than 511 bytes\n");
    // len stays 0, so a caller sees nothing written.
    EXPECT_EQ(len, 0);

    // A buffer too small for the block reports the writer's failure.
    testing::internal::CaptureStderr();
    // The block needs 124 bytes (120 of text, 4 of marker and length), so a 50-byte buffer fails
    // inside putc_bytes with -33.
    EXPECT_EQ(wsq::putc_nistcom_wsq(nullptr, 1, 1, 8, 500, 1, 0.75f, out.data(), 50, &len), -33);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("ERROR : putc_bytes : buffer overlow"),
              std::string::npos);
}

// ---- Finding the block in a file -------------------------------------------------------------------

struct FindCase {
    const char* name;
    Bytes file;
    int status;
    // An empty entries list means a null list is expected back.
    Entries entries; // empty: no list
};

void PrintTo(const FindCase& c, std::ostream* os) {
    *os << c.name;
}

class NistcomFind : public testing::TestWithParam<FindCase> {};

TEST_P(NistcomFind, FindsTheBlockBeforeTheFirstBlock) {
    const FindCase& c = GetParam();
    // The pointer is preset to a non-null value so a success that finds no block must set it to
    // null; stderr is captured only to keep the failing cases quiet.
    wsq::feature_list* raw = reinterpret_cast<wsq::feature_list*>(1);
    testing::internal::CaptureStderr();
    const int status = wsq::getc_nistcom_wsq(&raw, c.file.data(), static_cast<int>(c.file.size()));
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(status, c.status);
    // The list is adopted only on success; on failure the pointer is not used.
    if (status != 0) return;
    FetPtr fet(raw);
    if (c.entries.empty())
        EXPECT_FALSE(fet);
    else
        EXPECT_EQ(entries_of(fet.get()), c.entries);
}

// A comment not starting with NIST_COM is skipped, the search stops at the first block so a block
// after it is not found, a segment whose length runs past the end fails with -2, a file not
// starting with the start marker gives -88, and no bytes at all gives -40.
INSTANTIATE_TEST_SUITE_P(
    Nistcom, NistcomFind,
    testing::Values(FindCase{"AfterAPlainComment",
                             concat({kSoi, com_segment("NIST COM lookalike"), kEmptyDht,
                                     com_segment("NIST_COM 2\nPPI 1000"), kSob}),
                             0,
                             {{"NIST_COM", "2"}, {"PPI", "1000"}}},
                    FindCase{"NoneBeforeTheFirstBlock",
                             concat({kSoi, com_segment("hello"), kEmptyDht, kSob, com_segment("NIST_COM 1")}),
                             0,
                             {}},
                    FindCase{"ShortCommentAtTheEnd",
                             concat({kSoi, Bytes{0xFF, 0xA8, 0x00, 0x06, 'N', 'I', 'S', 'T'}}),
                             -2,
                             {}},
                    FindCase{"NotAWsqFile", Bytes{0x89, 'P', 'N', 'G'}, -88, {}},
                    FindCase{"EmptyInput", Bytes{}, -40, {}}),
    [](const testing::TestParamInfo<FindCase>& p) { return std::string(p.param.name); });

TEST(NistcomFind, ReadsWhatTheEncoderWrote) {
    // The encoder's output (the block and the "a note" segment) placed between a start marker and
    // a block; reading it back gives exactly kNewBlock, with the plain comment passed over.
    const Bytes file = concat({kSoi, comment_segments("a note"), kSob});
    wsq::feature_list* raw = nullptr;
    ASSERT_EQ(wsq::getc_nistcom_wsq(&raw, file.data(), static_cast<int>(file.size())), 0);
    FetPtr fet(raw);
    ASSERT_TRUE(fet);
    EXPECT_EQ(to_text(fet.get()), kNewBlock);
}

} // namespace
