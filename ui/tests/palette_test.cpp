/*
 * Checks the two fixed palettes entry by entry against tables of RGB values, including full alpha
 * for the dark entries. It also checks the red-first byte packing used for draw lists. Last, it
 * checks how `palette_for` chooses between the window's preference, the reported system theme and
 * the fallback.
 */
#include "ui/palette.hpp"

#include <gtest/gtest.h>

#include "ui/tests/headless.hpp"
#include "ui/theme.hpp"

namespace vokra_ui {
namespace {

TEST(PaletteTest, HoldsBothThemesInTheirFixedOrder) {
    const std::uint32_t dark[22] = {0x101216, 0x171A20, 0x1E222A, 0x272C35, 0x343A45, 0x3E4654,
                                    0x4A5260, 0xF4F5F7, 0xA9B0BC, 0x4CC9D8, 0x79D7E3, 0x92E4ED,
                                    0x254B54, 0x6F7682, 0xFF707A, 0xF2B84B, 0x43C59E, 0xFF7A82,
                                    0x56A8FF, 0xA98AFF, 0xF2B84B, 0x43C59E};
    const std::uint32_t light[22] = {0xF2F3F5, 0xFFFFFF, 0xE9EBEF, 0xDDE1E6, 0xC8CDD5, 0xBFC6D0,
                                     0xAAB1BC, 0x171A1F, 0x5C6470, 0x247F91, 0x176B7B, 0x0C6575,
                                     0xCBEAF0, 0x8A929D, 0xB83A45, 0x8A5A00, 0x147D62, 0xC64C55,
                                     0x2478C7, 0x7750C9, 0x9D6C00, 0x147D62};
    const auto dark_entries = DARK.entries();
    const auto light_entries = LIGHT.entries();
    // Each palette has 22 entries, and each table value goes through `hex` before it is compared.
    for (std::size_t i = 0; i < 22; ++i) {
        EXPECT_EQ(dark_entries[i], hex(dark[i])) << "dark entry " << i;
        EXPECT_EQ(light_entries[i], hex(light[i])) << "light entry " << i;
        EXPECT_EQ(dark_entries[i].a, 255);
    }
    // Named entries sit where the order puts them.
    EXPECT_EQ(DARK.accent, hex(0x4CC9D8));
    EXPECT_EQ(LIGHT.tile_amber, hex(0x9D6C00));
    // The light theme gives tile_amber and warning different colours, while the dark theme gives
    // them the same one.
    EXPECT_NE(LIGHT.tile_amber, LIGHT.warning);
    EXPECT_EQ(DARK.tile_amber, DARK.warning);
}

TEST(PaletteTest, PacksRedFirstForTheDrawLists) {
    // The packed value must equal what IM_COL32 makes from the same four channels.
    EXPECT_EQ(hex(0x4CC9D8).packed(), IM_COL32(0x4C, 0xC9, 0xD8, 0xFF));
}

TEST(PaletteTest, FollowsThePreferenceThenTheSystemThenTheFallback) {
    testing::Headless ui;
    ImGuiContext* context = ui.context();
    theme::set_preference(context, ThemePreference::Dark);
    theme::set_system_theme(context, Theme::Light);
    // `palette_for` returns a reference to DARK or LIGHT themselves, so the test compares
    // addresses.
    EXPECT_EQ(&palette_for(context), &DARK);  // the window's setting wins over the system
    theme::set_preference(context, ThemePreference::Light);
    EXPECT_EQ(&palette_for(context), &LIGHT);
    theme::set_preference(context, ThemePreference::System);
    EXPECT_EQ(&palette_for(context), &LIGHT);
    // With no system theme reported, the fallback decides, and it gives dark until it is set.
    theme::set_system_theme(context, std::nullopt);  // no system theme reported: the fallback
    EXPECT_EQ(&palette_for(context), &DARK);
    theme::set_fallback(context, Theme::Light);
    EXPECT_EQ(&palette_for(context), &LIGHT);
}

}  // namespace
}  // namespace vokra_ui
