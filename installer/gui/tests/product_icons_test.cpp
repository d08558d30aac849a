// Product icons: the built-in pictures, the letter tiles' letters, hash and colours, and how a
// card's icon is painted from the atlas or as a tile.

#include "installer/gui/product_icons.hpp"

#include <gtest/gtest.h>

#include "installer/gui/tests/app_fixture.hpp"
#include "installer/gui/window_icon.hpp"
#include "ui/tests/headless.hpp"

namespace vokra_daxel::gui {
namespace {

using vokra_ui::DARK;

// The failing ids include a longer id sharing a prefix, a shorter prefix, an upper-case copy, one
// with a trailing space and the empty id, so a picture is found only for an exact, case-sensitive
// match of the whole id.
TEST(ProductIconsTest, TheBuiltInPicturesAre128PixelPngsMatchedByTheWholeId) {
    for (const std::string_view id :
         {"com.vokra.basso", "com.vokra.vokra-tape-eq", "com.vokra.loop-lab"}) {
        const auto png = builtin_icon(id);
        ASSERT_TRUE(png) << id;
        const auto image = decode_png(*png);
        ASSERT_TRUE(image) << id;
        EXPECT_EQ(image->width, 128) << id;
        EXPECT_EQ(image->height, 128) << id;
    }
    for (const std::string_view id :
         {"com.vokra.basso-sounds", "com.vokra.bass", "COM.VOKRA.BASSO", "com.vokra.basso ", ""})
        EXPECT_FALSE(builtin_icon(id)) << id;
}

// Spaces around and between words are ignored, blank names give no initials, and upper-casing may
// turn one character into two, as "ß" gives "SS" and "ﬁ" gives "FI".
TEST(LetterTileTest, InitialsFollowTheWordsAndDigits) {
    const struct {
        const char* name;
        const char* initials;
    } cases[] = {
        {"Basso", "B"},
        {"basso", "B"},
        {"Basso Sounds", "BS"},
        {"loop lab extra", "LL"},
        {"PR1", "P"},
        {"Synth 12", "S12"},
        {"Synth 123", "S12"},
        {"Synth Mk 2", "S2"},
        {"Synth Mk2 Pro", "SMK"},
        {"Tape EQ 7", "T7"},
        {"  Basso  Sounds ", "BS"},
        {" 2", "2"},
        {"", ""},
        {"   ", ""},
        {"ßass", "SS"},
        {"ßass ßound", "SSSS"},
        {"élan vital", "ÉV"},
        {"ﬁne", "FI"},
    };
    for (const auto& c : cases) EXPECT_EQ(tile_initials(c.name), c.initials) << c.name;

    // Empty words are skipped, and the count limits how many initials are taken: 0 gives none, and
    // 9 takes the three there are. Unlike tile_initials, the letters keep their case.
    const std::string_view words[] = {"", "alpha", "", "βeta", "gamma"};
    EXPECT_EQ(letter_tile_initials(words, 2), "aβ");
    EXPECT_EQ(letter_tile_initials(words, 0), "");
    EXPECT_EQ(letter_tile_initials(words, 9), "aβg");
}

// The whole mixing chain is repeated by hand so that the empty id's hash is pinned both as the
// mixed basis and as its literal value. The table gives one id for each of the six colours.
TEST(LetterTileTest, HashIsFnv1aThenMixedAndPicksOneOfSixColours) {
    // The mixing of the empty id's FNV offset basis 0x811c9dc5.
    std::uint32_t h = 0x811c9dc5u;
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    EXPECT_EQ(tile_hash(""), h);
    EXPECT_EQ(tile_hash(""), 0x74141c20u);
    const struct {
        const char* id;
        std::uint32_t hash;
        vokra_ui::Rgba colour;
    } cases[] = {
        {"d", 0xbaa9eab6u, DARK.accent},
        {"b", 0xe7cfd0dbu, DARK.tile_blue},
        {"com.vokra.basso", 0x800c7392u, DARK.tile_red},
        {"e", 0x311fc75du, DARK.tile_violet},
        {"c", 0xebc06408u, DARK.tile_amber},
        {"com.vokra.basso-sounds", 0x15daa3f5u, DARK.tile_green},
        {"", 0x74141c20u, DARK.tile_amber},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tile_hash(c.id), c.hash) << c.id;
        EXPECT_EQ(tile_colour(DARK, c.id), c.colour) << c.id;
    }
}

// Worked values: 52 × 0.22 = 11.44 becomes 11, and 34 × 0.22 = 7.48 becomes 7. Zero and negative
// sizes give 0, and 5000 (1100) stops at 255.
TEST(LetterTileTest, CornerRadiusIs22PercentCutToWholePoints) {
    EXPECT_EQ(tile_corner_radius(52), 11);
    EXPECT_EQ(tile_corner_radius(34), 7);
    EXPECT_EQ(tile_corner_radius(0), 0);
    EXPECT_EQ(tile_corner_radius(-5), 0);
    EXPECT_EQ(tile_corner_radius(5000), 255);
}

}  // namespace
}  // namespace vokra_daxel::gui
