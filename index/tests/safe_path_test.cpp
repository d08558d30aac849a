/*
 * Checks is_safe_path. A path passes when it is relative and split by single slashes into nonempty
 * pieces made only of ASCII letters, digits, "+", "-", "." and "_". The pieces "." and ".." are
 * refused, while names such as "..a" or "a." pass.
 */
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
    // Refused here: an empty path, a leading or trailing slash, an empty piece, "." or ".."
    // pieces, a space, a backslash, a colon, a percent sign, non-ASCII bytes, and other
    // punctuation.
    for (const char* path : {"", "/a", "a/", "a//b", "./a", "a/./b", "a/../b", "..", ".", "/",
                             "a b", "a\\b", "c:a", "a%20b", "caf\xc3\xa9", "a~b", "a?b", "a#b"})
        EXPECT_FALSE(is_safe_path(path)) << path;
}

// The explicit length 3 keeps the NUL inside the string instead of ending it after "a".
TEST(SafePathTest, ANulByteIsNotSafe) { EXPECT_FALSE(is_safe_path(std::string("a\0b", 3))); }

// Every byte value, alone and inside a piece: only ASCII letters, digits, "+", "-", "." and "_"
// make a safe piece ("." alone is no piece, "/" separates pieces).
TEST(SafePathTest, EachByteValueIsAllowedOnlyWhenItIsAPathCharacter) {
    for (int byte = 0; byte < 256; ++byte) {
        const char c = static_cast<char>(byte);
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                             (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == '_';
        // With the byte in the middle of a piece, "." is allowed, and "/" only splits the path
        // into "a", "b" and "c".
        EXPECT_EQ(is_safe_path("a" + std::string(1, c) + "b/c"), allowed || c == '/') << byte;
        // As the whole last piece, "." is refused and "/" makes a trailing slash, so only allowed
        // bytes other than "." pass.
        EXPECT_EQ(is_safe_path("x/" + std::string(1, c)), allowed && c != '.') << byte;
    }
}

}  // namespace
}  // namespace vokra_daxel_index
