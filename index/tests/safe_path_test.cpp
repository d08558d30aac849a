#include "index/safe_path.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vokra_daxel_index {
namespace {

TEST(SafePathTest, RelativePathsOfPlainPiecesAreSafe) {
    for (const char* path :
         {"plugins/x.zip", "a", "A+b_c-1.0.tar.gz", ".hidden", "..a", "a.", "a/b/c"})
        EXPECT_TRUE(is_safe_path(path)) << path;
}

TEST(SafePathTest, EmptyAbsoluteClimbingOrOddPathsAreNot) {
    for (const char* path : {"", "/a", "a/", "a//b", "./a", "a/./b", "a/../b", "..", ".", "/",
                             "a b", "a\\b", "c:a", "a%20b", "caf\xc3\xa9", "a~b", "a?b", "a#b"})
        EXPECT_FALSE(is_safe_path(path)) << path;
}

TEST(SafePathTest, ANulByteIsNotSafe) { EXPECT_FALSE(is_safe_path(std::string("a\0b", 3))); }

}  // namespace
}  // namespace vokra_daxel_index
