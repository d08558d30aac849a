#include "index/email.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vokra_daxel_index {
namespace {

TEST(ValidEmailTest, OneAtSignBetweenOtherCharactersIsEnough) {
    for (const char* text : {"a@b", "someone@example.com", "j\xc3\xb6rg@m\xc3\xbcller.de",
                             "\xe5\xb1\xb1\xe7\x94\xb0@\xe4\xbe\x8b.jp", "a.b+c@d"})
        EXPECT_TRUE(valid_email(text)) << text;
}

TEST(ValidEmailTest, AtSignsInTheWrongPlaceOrNumberAreRefused) {
    for (const char* text : {"", "@", "@a", "a@", "ab", "a@@b", "a@b@c"})
        EXPECT_FALSE(valid_email(text)) << text;
}

TEST(ValidEmailTest, WhiteSpaceAndControlCharactersAreRefused) {
    const char* cases[] = {
        "a b@c",           "a\t@c",   "a@c\n",   "a@c\r",
        "a\xc2\xa0@c",      // no-break space
        "a\xc2\x85@c",      // next line
        "a\xe1\x9a\x80@c",  // ogham space mark
        "a\xe2\x80\x80@c",  // en quad
        "a\xe2\x80\x8a@c",  // hair space
        "a\xe2\x80\xa8@c",  // line separator
        "a\xe2\x80\xa9@c",  // paragraph separator
        "a\xe2\x80\xaf@c",  // narrow no-break space
        "a\xe2\x81\x9f@c",  // medium mathematical space
        "a\xe3\x80\x80@c",  // ideographic space
        "a\x01@c",         "a\x1f@c", "a\x7f@c", "a\xc2\x80@c", "a\xc2\x9f@c",
    };
    for (const char* text : cases) EXPECT_FALSE(valid_email(text)) << text;
    EXPECT_FALSE(valid_email(std::string("a\0@c", 4)));
}

TEST(ValidEmailTest, CharactersOutsideWhiteSpaceAndControlsPass) {
    // Zero-width space is not White_Space; U+00A1 is just past the controls.
    EXPECT_TRUE(valid_email("a\xe2\x80\x8b@c"));
    EXPECT_TRUE(valid_email("a\xc2\xa1@c"));
}

TEST(ValidEmailTest, LengthIsCountedInBytesUpTo254) {
    const std::string at_254 = std::string(126, 'a') + "@" + std::string(127, 'b');
    ASSERT_EQ(at_254.size(), 254u);
    EXPECT_TRUE(valid_email(at_254));
    EXPECT_FALSE(valid_email(at_254 + "b"));
    // "a@" and 126 two-byte letters make 254 bytes; one more letter is over.
    std::string wide = "a@";
    for (int i = 0; i < 126; ++i) wide += "\xc3\xa9";
    ASSERT_EQ(wide.size(), 254u);
    EXPECT_TRUE(valid_email(wide));
    EXPECT_FALSE(valid_email(wide + "\xc3\xa9"));
}

TEST(ValidEmailTest, TextThatIsNotUtf8IsRefused) {
    for (const char* text : {"a\xff@b", "a@\xc3", "a\xc0\xa0@b", "a\xed\xa0\x80@b"})
        EXPECT_FALSE(valid_email(text)) << text;
}

}  // namespace
}  // namespace vokra_daxel_index
