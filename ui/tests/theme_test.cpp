/*
 * Checks what `theme::apply` writes into a context's ImGuiStyle. Each colour slot should come from
 * a palette entry with none left at Dear ImGui's default blue. Borders should be one pixel, and
 * radii and spacing should stay at the toolkit's defaults. It also checks that a preference change
 * shows in the next frame and that the per-state widget visuals come from one palette. Last, it
 * checks that applying the theme leaves the preference alone.
 */
#include "ui/theme.hpp"

#include <gtest/gtest.h>

#include "ui/tests/headless.hpp"

namespace vokra_ui {
namespace {

Rgba read(ImGuiCol slot) {
    const ImU32 c = ImGui::ColorConvertFloat4ToU32(ImGui::GetStyle().Colors[slot]);
    // Splits the packed colour from the lowest byte up into red, green, blue and alpha, the order
    // in which IM_COL32 packs them.
    return {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8),
            static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 24)};
}

// Reads the style the context holds during a frame.
void expect_style_of(const Palette& p) {
    // Each colour slot is read back after float conversion, so it must round-trip to the palette's
    // exact bytes.
    EXPECT_EQ(read(ImGuiCol_Text), p.text);
    EXPECT_EQ(read(ImGuiCol_TextDisabled), p.text_weak);
    EXPECT_EQ(read(ImGuiCol_WindowBg), p.surface);
    EXPECT_EQ(read(ImGuiCol_PopupBg), p.surface);
    EXPECT_EQ(read(ImGuiCol_Border), p.border);
    EXPECT_EQ(read(ImGuiCol_FrameBg), p.surface_raised);
    EXPECT_EQ(read(ImGuiCol_FrameBgHovered), p.surface_hover);
    EXPECT_EQ(read(ImGuiCol_FrameBgActive), p.surface_hover);
    EXPECT_EQ(read(ImGuiCol_Button), p.surface_raised);
    EXPECT_EQ(read(ImGuiCol_ButtonHovered), p.surface_hover);
    EXPECT_EQ(read(ImGuiCol_ButtonActive), p.surface_hover);
    EXPECT_EQ(read(ImGuiCol_Header), p.accent_soft);
    EXPECT_EQ(read(ImGuiCol_TextSelectedBg), p.accent_soft);
    EXPECT_EQ(read(ImGuiCol_NavHighlight), p.accent);
    EXPECT_EQ(read(ImGuiCol_ScrollbarBg), p.background);
    EXPECT_EQ(read(ImGuiCol_ScrollbarGrabHovered), p.border_hover);
    EXPECT_EQ(read(ImGuiCol_ScrollbarGrabActive), p.accent);
    EXPECT_EQ(read(ImGuiCol_CheckMark), p.text);
    EXPECT_EQ(read(ImGuiCol_Separator), p.border);
    EXPECT_EQ(read(ImGuiCol_TableRowBgAlt), p.surface_raised);
    EXPECT_EQ(read(ImGuiCol_TitleBgActive), p.surface);
    // No slot keeps Dear ImGui's own blue.
    for (int slot = 0; slot < ImGuiCol_COUNT; ++slot) {
        const ImVec4 c = ImGui::GetStyle().Colors[slot];
        // A slot with red 0.26, green 0.59, blue 0.98 and alpha 1 would fail: low red, strong
        // blue, mid-to-high green and mostly opaque.
        EXPECT_FALSE(c.x < 0.3f && c.z > 0.9f && c.y > 0.5f && c.w > 0.5f)
            << ImGui::GetStyleColorName(slot);
    }
    const ImGuiStyle& style = ImGui::GetStyle();
    EXPECT_EQ(style.FrameBorderSize, 1.0f);
    EXPECT_EQ(style.WindowBorderSize, 1.0f);
    EXPECT_EQ(style.PopupBorderSize, 1.0f);
    // Radii and spacing keep the toolkit's defaults.
    const ImGuiStyle defaults;
    EXPECT_EQ(style.FrameRounding, defaults.FrameRounding);
    EXPECT_EQ(style.WindowRounding, defaults.WindowRounding);
    EXPECT_EQ(style.ItemSpacing.x, defaults.ItemSpacing.x);
    EXPECT_EQ(style.FramePadding.y, defaults.FramePadding.y);
}

TEST(ThemeTest, WritesTheDarkStyleIntoTheContext) {
    testing::Headless ui;
    // Headless sets the dark preference, so the style inside its frames is the dark one.
    ui.frame([] { expect_style_of(DARK); });
}

TEST(ThemeTest, TheLightStyleTakesOverFromTheNextFrame) {
    testing::Headless ui;
    ui.frame([] {});
    // Changed after a frame has run, so the check is on the frame that follows.
    theme::set_preference(ui.context(), ThemePreference::Light);
    ui.frame([] { expect_style_of(LIGHT); });
    // Following the system with none reported falls back to dark.
    theme::set_preference(ui.context(), ThemePreference::System);
    // With no system theme reported, the System preference yields dark.
    ui.frame([] { expect_style_of(DARK); });
}

TEST(ThemeTest, KeepsEveryStateColourForTheKitsWidgets) {
    const Visuals v = theme::visuals_of(DARK);
    const struct {
        WidgetState state;
        Rgba fill;
        Rgba border;
        Rgba foreground;
    } cases[] = {
        {WidgetState::NonInteractive, DARK.surface, DARK.border, DARK.text_weak},
        {WidgetState::Inactive, DARK.surface_raised, DARK.border, DARK.text},
        {WidgetState::Hovered, DARK.surface_hover, DARK.border_hover, DARK.text},
        {WidgetState::Active, DARK.surface_hover, DARK.accent, DARK.text},
        {WidgetState::Open, DARK.surface_hover, DARK.border_hover, DARK.text},
    };
    for (const auto& c : cases) {
        const WidgetVisuals& w = v.widget(c.state);
        EXPECT_EQ(w.fill, c.fill);
        // In every state the weak fill equals the fill.
        EXPECT_EQ(w.weak_fill, c.fill);
        EXPECT_EQ(w.border, c.border);
        EXPECT_EQ(w.foreground, c.foreground);
    }
    EXPECT_EQ(v.text_override, DARK.text);
    EXPECT_EQ(v.hyperlink, DARK.accent);
    EXPECT_EQ(v.selection_fill, DARK.accent_soft);
    EXPECT_EQ(v.selection_stroke, DARK.accent);
    EXPECT_EQ(v.extreme_background, DARK.background);
    EXPECT_EQ(v.faint_background, DARK.surface_raised);
    EXPECT_EQ(v.window_stroke, DARK.border);
    EXPECT_EQ(v.panel_fill, DARK.surface);
}

TEST(ThemeTest, LeavesThePreferenceAsItIs) {
    testing::Headless ui;  // sets dark before applying
    theme::set_preference(ui.context(), ThemePreference::Light);
    // Applying the theme again must not reset the preference to the dark one the constructor
    // chose.
    theme::apply(ui.context());
    EXPECT_EQ(theme::preference(ui.context()), ThemePreference::Light);
}

}  // namespace
}  // namespace vokra_ui
