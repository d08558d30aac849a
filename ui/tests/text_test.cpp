/*
 * Checks `caps_text`, which upper-cases with the full case mapping, so one letter may become
 * several, and leaves bytes that are not UTF-8 as they are. Every result is 10.5-point Inter600 in
 * the colour passed. It also checks `styled_text`, which keeps the text, size and colour and picks
 * the family from the look's weight.
 */
#include "ui/text.hpp"

#include <gtest/gtest.h>

#include "ui/typography.hpp"

namespace vokra_ui {
namespace {

TEST(CapsTextTest, UpperCasesWithTheFullMapping) {
    const struct {
        const char* text;
        const char* caps;
    } cases[] = {
        {"\xC3\x9F", "SS"},  // ß
        {"stra\xC3\x9F"
         "e",
         "STRASSE"},
        {"\xEF\xAC\x81"
         "le",
         "FILE"},  // the ﬁ ligature becomes two letters
        {"ALREADY UPPER", "ALREADY UPPER"},
        {"", ""},
        {"checked 2 minutes ago \xC2\xB7 vokra.example",
         "CHECKED 2 MINUTES AGO \xC2\xB7 VOKRA.EXAMPLE"},
        {"\xCE\xB1\xCE\xB2\xCE\xB3", "\xCE\x91\xCE\x92\xCE\x93"},  // Greek
        {"\xD0\xB6\xD1\x91", "\xD0\x96\xD0\x81"},                  // Cyrillic
        {"\xC5\x89",
         "\xCA\xBC"
         "N"},  // ŉ
        {"a\xFF"
         "b",
         "A\xFF"
         "B"},  // bytes that are not UTF-8 stay
    };
    for (const auto& c : cases) {
        // Besides the text, every case checks that the size, family and colour are fixed as the
        // overview states.
        const StyledText text = caps_text(c.text, DARK.text_weak);
        EXPECT_EQ(text.text, c.caps) << c.text;
        EXPECT_EQ(text.size, 10.5f);
        EXPECT_EQ(text.family, Family::Inter600);
        EXPECT_EQ(text.colour, DARK.text_weak);
    }
}

TEST(TextLookTest, PicksTheFamilyByWeight) {
    const struct {
        TextLook look;
        float size;
        float line_height;
        Family family;
    } cases[] = {
        {TITLE, 16, 22, Family::Inter600},
        {HEADING, 14, 19, Family::Inter600},
        {BODY, 13, 18, Family::Inter500},
        {SMALL, 11, 14, Family::Inter500},  // 550 falls to inter-500
        {BRAND, 24, 30, Family::Inter600},
        {{13, 18, 449}, 13, 18, Family::Inter400},
        {{13, 18, 450}, 13, 18, Family::Inter500},
        {{13, 18, 599}, 13, 18, Family::Inter500},
        {{13, 18, 600}, 13, 18, Family::Inter600},
        {{13, 18, 900}, 13, 18, Family::Inter600},
    };
    for (const auto& c : cases) {
        const StyledText text = styled_text("Vokra", c.look, DARK.accent);
        EXPECT_EQ(text.text, "Vokra");
        EXPECT_EQ(text.size, c.size);
        EXPECT_EQ(c.look.line_height, c.line_height);
        EXPECT_EQ(text.family, c.family) << c.look.weight;
        EXPECT_EQ(text.colour, DARK.accent);
    }
}

}  // namespace
}  // namespace vokra_ui
