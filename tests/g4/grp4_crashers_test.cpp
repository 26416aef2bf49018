// Fuzz inputs kept as the fuzzer wrote them (the stream, then the raster size in the last four bytes):
// inputs that once broke the decompressor, and at least one input ending in each status, so every way
// out of the decoder is replayed on a buffer of the stream's exact size.  Each file name begins with
// the status the input must end in, e.g. "bad_run-3f2a.g4".  The fuzz build replays the same folder
// through the fuzz target (g4_decode_fuzzer_regressions).
#include "g4_fuzz_input.h"
#include "grp4.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct ExpectedStatus {
    const char* prefix;
    int status;
};

constexpr ExpectedStatus kStatuses[] = {
    {"ok-", GRP4_OK},
    {"bad_eofb-", GRP4_ERR_BAD_EOFB},
    {"truncated-", GRP4_ERR_TRUNCATED},
    {"bad_run_code-", GRP4_ERR_BAD_RUN_CODE},
    {"bad_run-", GRP4_ERR_BAD_RUN},
    {"too_many_changes-", GRP4_ERR_TOO_MANY_CHANGES},
    {"too_many_lines-", GRP4_ERR_TOO_MANY_LINES},
};

TEST(Grp4Crashers, EachEndsInItsStatus) {
    const std::filesystem::path folder(SULCARA_G4_CRASHERS_DIR);
    ASSERT_TRUE(std::filesystem::is_directory(folder));
    std::vector<int> seen(std::size(kStatuses), 0);
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        const ExpectedStatus* expected = nullptr;
        for (const ExpectedStatus& candidate : kStatuses)
            if (name.rfind(candidate.prefix, 0) == 0) expected = &candidate;
        ASSERT_NE(expected, nullptr) << "file name names no status";
        seen[static_cast<size_t>(expected - kStatuses)]++;

        std::ifstream file(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                         std::istreambuf_iterator<char>());
        G4FuzzInput input;
        ASSERT_TRUE(split_g4_fuzz_input(bytes.data(), bytes.size(), input));
        std::vector<unsigned char> raster(static_cast<size_t>(grp4_raster_bytes(input.width, input.height)));
        // The stream gets a buffer of its own exact size, so an overread shows in the sanitizer build.
        std::vector<unsigned char> stream(input.stream, input.stream + input.stream_bytes);
        stream.reserve(1);
        int length = 0;
        EXPECT_EQ(grp4deco_grp4decomp(stream.data(), input.stream_bytes, input.width, input.height,
                                      raster.data(), &length),
                  expected->status);
    }
    for (size_t i = 0; i < std::size(kStatuses); i++)
        EXPECT_GT(seen[i], 0) << "no input ends in " << kStatuses[i].prefix;
}

} // namespace
