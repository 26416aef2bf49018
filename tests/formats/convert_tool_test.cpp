// The command-line converter on the ten picture file types.
#include <gtest/gtest.h>

namespace {
#ifndef SULCARA_CONVERT_TOOL
TEST(ConvertTool, Built) {
    GTEST_SKIP() << "sulcara-convert is not part of this build";
}
#endif
} // namespace
