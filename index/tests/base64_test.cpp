#include "index/base64.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vokra_daxel_index {
namespace {

std::string as_text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

TEST(Base64Test, DecodesPaddedStandardBase64) {
    const struct {
        const char* text;
        const char* bytes;
    } cases[] = {
        {"", ""},
        {"Zg==", "f"},
        {"Zm8=", "fo"},
        {"Zm9v", "foo"},
        {"Zm9vYg==", "foob"},
        {"Zm9vYmE=", "fooba"},
        {"Zm9vYmFy", "foobar"},
        {"+/+/", "\xfb\xff\xbf"},
    };
    for (const auto& c : cases) {
        const auto decoded = decode_base64(c.text);
        ASSERT_TRUE(decoded) << c.text << ": " << decoded.error();
        EXPECT_EQ(as_text(*decoded), c.bytes) << c.text;
    }
}

TEST(Base64Test, EachFaultHasItsMessageAndOffset) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        // Bytes outside the alphabet, the URL-safe symbols and white space inside the text.
        {"Zm9v-A==", "Invalid symbol 45, offset 4."},
        {"Zm9v_A==", "Invalid symbol 95, offset 4."},
        {"Zm 9vYg==", "Invalid symbol 32, offset 2."},
        {"Zm9vY\ng=", "Invalid symbol 10, offset 5."},
        {"Zm9\xc3\xa9vYg=", "Invalid symbol 195, offset 3."},
        // "=" anywhere but in the final padding.
        {"Zm=vYg==", "Invalid symbol 61, offset 2."},
        {"Zg==Zg==", "Invalid symbol 61, offset 2."},
        {"Z===", "Invalid symbol 61, offset 1."},
        {"====", "Invalid symbol 61, offset 0."},
        {"Zg=a", "Invalid symbol 61, offset 2."},
        {"Zg=!", "Invalid symbol 61, offset 2."},
        {"Zm9vYg=\n", "Invalid symbol 61, offset 6."},
        {"Zg===", "Invalid symbol 61, offset 2."},
        {"Zm8==", "Invalid symbol 61, offset 3."},
        {"Zm9v=", "Invalid symbol 61, offset 4."},
        // A lone symbol after the last full group.
        {"Zm9vY", "Invalid input length: 5"},
        {"Z", "Invalid input length: 1"},
        // A lone stray byte at the end is reported before anything earlier.
        {"Zm9v!", "Invalid symbol 33, offset 4."},
        {"-m9v!", "Invalid symbol 33, offset 4."},
        {"-m9vY", "Invalid symbol 45, offset 0."},
        // Missing or surplus padding.
        {"Zg", "Invalid padding"},
        {"Zg=", "Invalid padding"},
        {"Zm8", "Invalid padding"},
        {"Zm9vYg", "Invalid padding"},
        // Unused low bits of the last symbol that are not zero.
        {"Zh==", "Invalid last symbol 104, offset 1."},
        {"Zm9=", "Invalid last symbol 57, offset 2."},
        {"Zm9vYh==", "Invalid last symbol 104, offset 5."},
    };
    for (const auto& c : cases) {
        const auto decoded = decode_base64(c.text);
        ASSERT_FALSE(decoded) << c.text;
        EXPECT_EQ(decoded.error(), c.message) << c.text;
    }
}

}  // namespace
}  // namespace vokra_daxel_index
