/*
 * Tests the typography layer: its per-context frame hook and pass counter, and its text-style
 * tables with and without weights. It checks the switch to weighted fonts from the second pass,
 * the sizes and families baked into the atlas, and the monospace font. It also checks the embedded
 * font files, glyph coverage of the window's texts, and the box drawn for characters no font
 * holds. Fonts are looked up per context through `typography::font`, by family and size or by text
 * style, and most checks compare the font pointers returned.
 */
#include "ui/typography.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "base/utf8.hpp"
#include "ui/atlas.hpp"
#include "ui/drawn_text.hpp"
#include "ui/embedded.hpp"
#include "ui/tests/headless.hpp"
#include "ui/text.hpp"
#include "ui/theme.hpp"
#include "ui/widgets.hpp"
#include "ui/window_texts.hpp"

namespace vokra_ui {
namespace {

using typography::font;

// Counts NewFramePre hooks owned by the typography hash, so a second registration would show up as
// 2.
int typography_hooks(ImGuiContext* context) {
    int count = 0;
    for (const ImGuiContextHook& hook : context->Hooks)
        if (hook.Type == ImGuiContextHookType_NewFramePre &&
            hook.Owner == ImHashStr("vokra-ui-typography"))
            ++count;
    return count;
}

TEST(TypographyTest, RegistersTheHookOncePerContext) {
    testing::Headless ui;
    EXPECT_TRUE(typography::hook_registered(ui.context()));
    EXPECT_EQ(typography_hooks(ui.context()), 1);
    // Applying typography and rebuilding the atlas again must not register the hook a second time.
    typography::apply(ui.context());
    build_font_atlas(ui.context());
    EXPECT_EQ(typography_hooks(ui.context()), 1);
    ui.frame([] {});
    ui.frame([] {});
    // Two frames give a count of 2, one per pass.
    EXPECT_EQ(typography::pass_count(ui.context()), 2u);  // one hook: one count per pass
}

TEST(TypographyTest, TheContextValuesReadAsAbsentUntilWritten) {
    // A bare context made without Headless, so no typography has been applied to it.
    ImGuiContext* context = ImGui::CreateContext();
    EXPECT_FALSE(typography::hook_registered(context));
    EXPECT_EQ(typography::pass_count(context), 0u);
    typography::increment_pass_count(context, 41);
    EXPECT_EQ(typography::pass_count(context), 42u);
    // The counter stops at 4294967295, the largest 32-bit unsigned value. Both this call and the
    // next land there instead of wrapping.
    typography::increment_pass_count(context, 4294967294u);
    EXPECT_EQ(typography::pass_count(context), 4294967295u);
    typography::increment_pass_count(context, 4294967295u);  // saturates
    EXPECT_EQ(typography::pass_count(context), 4294967295u);
    ImGui::DestroyContext(context);
}

TEST(TypographyTest, TheTablesWithAndWithoutWeights) {
    const struct {
        TextStyle style;
        const char* name;
        TextStyleEntry off;
        TextStyleEntry on;
    } cases[] = {
        {TextStyle::Small, "small", {11, Family::Proportional}, {11, Family::Inter500}},
        {TextStyle::Body, "body", {13, Family::Proportional}, {13, Family::Inter500}},
        {TextStyle::Monospace, "monospace", {12, Family::Monospace}, {12, Family::Monospace}},
        {TextStyle::Button, "button", {13, Family::Proportional}, {13, Family::Inter500}},
        {TextStyle::Heading, "heading", {16, Family::Proportional}, {16, Family::Inter600}},
        {TextStyle::Value, "vokra-value", {12, Family::Monospace}, {12, Family::Monospace}},
        {TextStyle::Label, "vokra-label", {12, Family::Proportional}, {12, Family::Inter600}},
        {TextStyle::Caption, "vokra-caption", {11, Family::Proportional}, {11, Family::Inter500}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text_style_name(c.style), c.name);
        // Without weights the text styles use the plain proportional family, while with weights
        // they use the Inter families. Monospace entries are the same in both tables.
        EXPECT_EQ(typography::text_styles(false)[c.style], c.off) << c.name;
        EXPECT_EQ(typography::text_styles(true)[c.style], c.on) << c.name;
    }
}

TEST(TypographyTest, WeightsSwitchOnAtTheStartOfTheSecondPassInBothStyles) {
    testing::Headless ui;
    ImGuiContext* context = ui.context();
    const TextStyles off = typography::text_styles(false);
    const TextStyles on = typography::text_styles(true);
    // Before any frame, both themes still hold the unweighted table.
    for (Theme t : {Theme::Dark, Theme::Light})
        EXPECT_EQ(theme::style(context, t).text_styles, off);

    ImFont* first_button = nullptr;
    ImFont* first_heading = nullptr;
    // In the first pass the button and heading styles, and the default font, still resolve to the
    // proportional family.
    ui.frame([&] {
        first_button = font(context, TextStyle::Button);
        first_heading = font(context, TextStyle::Heading);
        EXPECT_EQ(ImGui::GetFont(),
                  font(context, Family::Proportional, 13));  // plain widgets: body
    });
    EXPECT_EQ(first_button, font(context, Family::Proportional, 13));
    EXPECT_EQ(first_heading, font(context, Family::Proportional, 16));
    for (Theme t : {Theme::Dark, Theme::Light})
        EXPECT_EQ(theme::style(context, t).text_styles, off);

    // From the second pass the styled fonts and the default font are the weighted ones, while the
    // monospace value style is unchanged.
    ui.frame([&] {
        EXPECT_EQ(font(context, TextStyle::Button), font(context, Family::Inter500, 13));
        EXPECT_EQ(font(context, TextStyle::Heading), font(context, Family::Inter600, 16));
        EXPECT_EQ(font(context, TextStyle::Value), font(context, Family::Monospace, 12));
        EXPECT_EQ(ImGui::GetFont(), font(context, Family::Inter500, 13));
    });
    for (Theme t : {Theme::Dark, Theme::Light}) EXPECT_EQ(theme::style(context, t).text_styles, on);
    ui.frame([] {});
    // Three frames, three passes, and the weighted tables stay in place.
    EXPECT_EQ(typography::pass_count(context), 3u);
    for (Theme t : {Theme::Dark, Theme::Light}) EXPECT_EQ(theme::style(context, t).text_styles, on);
}

TEST(TypographyTest, ADiscardedPassCountsAsAPass) {
    testing::Headless ui;
    bool asked = false;
    ui.frame([&] {
        // Asking for a discard makes the driver run the layout again, so this single frame counts
        // two passes.
        if (!asked) asked = request_discard("test");
    });
    EXPECT_EQ(typography::pass_count(ui.context()), 2u);
    ui.frame([&] {
        // Because two passes have run, the next frame already uses the weighted body font.
        EXPECT_EQ(font(ui.context(), TextStyle::Body), font(ui.context(), Family::Inter500, 13));
    });
}

// The monospace family is Dear ImGui's own font as the toolkit gives it (nothing merged into it),
// baked at the 12 points of its text style and drawn at that size.
TEST(TypographyTest, TheMonospaceFamilyIsTheToolkitsOwnFontAtTheSizeOfItsStyle) {
    testing::Headless ui;
    ImGuiContext* context = ui.context();
    ImFont* mono = font(context, Family::Monospace, 12);
    ASSERT_NE(mono, nullptr);
    EXPECT_EQ(font(context, TextStyle::Monospace), mono);
    // A single config entry means a single font source, with no other font merged into it.
    EXPECT_EQ(mono->ConfigDataCount, 1) << "no other font merged into it";
    EXPECT_FLOAT_EQ(mono->FontSize, 12);
    EXPECT_EQ(typography::em_size(context, mono), 12);
    EXPECT_EQ(typography::family_members(Family::Monospace).size(), 1u);

    // The same glyphs as the toolkit's default font at 12 pixels, and none of Inter's: only the
    // kit's box for characters no font holds (U+FFFD) is added.
    ImFontAtlas reference;
    ImFontConfig config;
    config.SizePixels = 12;
    ImFont* toolkit = reference.AddFontDefault(&config);
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    // Building the reference texture creates its glyphs, which the loops below compare with.
    reference.GetTexDataAsAlpha8(&pixels, &width, &height);
    // Every reference glyph must be present with the same advance, width and top.
    for (const ImFontGlyph& theirs : toolkit->Glyphs) {
        const ImFontGlyph* ours = mono->FindGlyphNoFallback(static_cast<ImWchar>(theirs.Codepoint));
        ASSERT_NE(ours, nullptr) << theirs.Codepoint;
        EXPECT_FLOAT_EQ(ours->AdvanceX, theirs.AdvanceX) << theirs.Codepoint;
        EXPECT_FLOAT_EQ(ours->X1 - ours->X0, theirs.X1 - theirs.X0) << theirs.Codepoint;
        EXPECT_FLOAT_EQ(ours->Y0, theirs.Y0) << theirs.Codepoint;
    }
    // Only U+FFFD may be in the monospace font without being in the reference.
    for (const ImFontGlyph& ours : mono->Glyphs) {
        if (toolkit->FindGlyphNoFallback(static_cast<ImWchar>(ours.Codepoint)) == nullptr) {
            EXPECT_EQ(ours.Codepoint, 0xFFFDu) << "not the toolkit's: " << ours.Codepoint;
        }
    }
    EXPECT_EQ(mono->FindGlyphNoFallback(0x2026), nullptr) << "Inter's \"…\" is not merged in";

    // A text in the monospace style is drawn at 12 points, by that font, unscaled.
    const std::string command = "sudo apt install libvulkan1";
    ImDrawData* drawn = ui.frame([&] {
        testing::begin_test_window();
        {
            const FontScope scope(TextStyle::Monospace);
            EXPECT_EQ(ImGui::GetFont(), mono);
            EXPECT_FLOAT_EQ(ImGui::GetFontSize(), 12);
            ImGui::TextUnformatted(command.c_str());
        }
        ImGui::End();
    });
    const std::vector<DrawnText> texts = drawn_texts(drawn);
    const DrawnText* shown = find_text(texts, command);
    ASSERT_NE(shown, nullptr);
    // The drawn text is 12 high, and as wide as the font measures it at 12, so it is not scaled.
    EXPECT_FLOAT_EQ(shown->max.y - shown->min.y, 12);
    EXPECT_FLOAT_EQ(shown->max.x - shown->min.x,
                    mono->CalcTextSizeA(12, FLT_MAX, 0, command.c_str()).x);
}

TEST(TypographyTest, BakesEveryFamilyAndSizeTheWindowUses) {
    testing::Headless ui;
    ImGuiContext* context = ui.context();
    for (bool weights : {false, true})
        for (const TextStyleEntry& entry : typography::text_styles(weights).entries) {
            ImFont* f = font(context, entry.family, entry.size);
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(typography::em_size(context, f), entry.size);
        }
    for (const TextLook& look : {TITLE, HEADING, BODY, SMALL, BRAND}) {
        ImFont* f = font(context, typography::family_for_weight(look.weight), look.size);
        EXPECT_EQ(typography::em_size(context, f), look.size);
    }
    EXPECT_EQ(typography::em_size(context, font(context, caps_family, caps_size)), caps_size);
    // Families hold different fonts; a size not baked gives the nearest one.
    EXPECT_NE(font(context, Family::Inter500, 13), font(context, Family::Inter600, 14));
    // Inter600 is baked at sizes including 16 and 24, and 19.76 lies 3.76 from 16 but 4.24 from
    // 24, so 16 is returned.
    EXPECT_EQ(font(context, Family::Inter600, 19.76f), font(context, Family::Inter600, 16));
    // The proportional family's first member is inter-400, so both lookups give the same font.
    EXPECT_EQ(font(context, Family::Inter400, 13), font(context, Family::Proportional, 13));
}

TEST(TypographyTest, SizesArePointsOfEm) {
    // Inter's ascender and descender span 1.21 em: Dear ImGui gets the line height.
    EXPECT_NEAR(typography::line_height_for_em(embedded::inter_500, 13), 13 * 3408.0f / 2816.0f,
                1e-3f);
    // With no font data, the line height is the em size itself.
    EXPECT_EQ(typography::line_height_for_em({}, 13), 13);
    testing::Headless ui;
    // The font's FontSize holds the line height, so 16 em gives about 19.36.
    EXPECT_NEAR(font(ui.context(), Family::Inter600, 16)->FontSize, 16 * 3408.0f / 2816.0f, 1e-3f);
}

TEST(TypographyTest, TheFontFilesAreCompleteTrueTypeFonts) {
    for (auto file : {embedded::inter_400, embedded::inter_500, embedded::inter_600}) {
        // The file must be longer than the 12-byte sfnt header for the version bytes to be read.
        ASSERT_GT(file.size(), 12u);
        EXPECT_EQ(file[0], 0x00);  // sfnt version 1.0
        EXPECT_EQ(file[1], 0x01);
        EXPECT_EQ(file[2], 0x00);
        EXPECT_EQ(file[3], 0x00);
    }
    EXPECT_EQ(typography::family_members(Family::Proportional).front(), "inter-400");
    EXPECT_EQ(typography::family_members(Family::Inter500).size(), 1u);
    EXPECT_EQ(typography::family_members(Family::Monospace).front(), "proggy-clean");
}

// Every character of the window's texts, as written and upper-cased, is in the fonts the window
// draws them in.
TEST(GlyphTest, EveryCharacterOfTheWindowsTextsIsInTheAtlas) {
    testing::Headless ui;
    ImGuiContext* context = ui.context();
    std::vector<ImFont*> fonts;
    // The fonts the window draws text in: each look's family and size, the caps font, and the
    // 13-point proportional font.
    for (const TextLook& look : {TITLE, HEADING, BODY, SMALL, BRAND})
        fonts.push_back(font(context, typography::family_for_weight(look.weight), look.size));
    fonts.push_back(font(context, caps_family, caps_size));
    fonts.push_back(font(context, Family::Proportional, 13));
    int checked = 0;
    // Each text is checked as written and upper-cased, since caps text may add letters the
    // original lacks.
    for (std::string_view text : window_texts())
        for (const std::string& variant : {std::string(text), upper_case(text)})
            for (std::size_t at = 0; at < variant.size();) {
                std::uint32_t cp = 0;
                const std::size_t n = vokra_daxel_base::utf8::decode(variant, at, cp);
                // A zero-length decode means malformed UTF-8, and the loop would not advance, so
                // the test stops here.
                ASSERT_GT(n, 0u) << text;
                at += n;
                for (ImFont* f : fonts) {
                    const ImFontGlyph* glyph = f->FindGlyphNoFallback(static_cast<ImWchar>(cp));
                    ASSERT_NE(glyph, nullptr)
                        << "U+" << std::hex << cp << " in " << f->GetDebugName();
                    // A space has no pixels, so only other characters must be visible.
                    if (cp != ' ') {
                        EXPECT_TRUE(glyph->Visible) << "U+" << std::hex << cp;
                    }
                }
                ++checked;
            }
    // More than 3000 characters checked, so an empty or cut-short text list cannot pass.
    EXPECT_GT(checked, 3000);
    for (ImFont* f : fonts) {
        // These code points must be present in every font whether or not the texts use them.
        for (ImWchar c : {0x2026, 0x2192, 0x21BB, 0x2013, 0x00B7, 0x0416, 0x03A9, 0x1EA0})
            EXPECT_NE(f->FindGlyphNoFallback(c), nullptr)
                << std::hex << c << " in " << f->GetDebugName();
    }
}

TEST(GlyphTest, ACharacterOutsideTheRangesDrawsAsAVisibleBox) {
    testing::Headless ui;
    ImFont* f = font(ui.context(), Family::Inter500, 13);
    EXPECT_EQ(f->FindGlyphNoFallback(0x4E2D), nullptr);  // 中
    // FindGlyph falls back to the U+FFFD box, which must be visible.
    const ImFontGlyph* shown = f->FindGlyph(0x4E2D);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->Codepoint, 0xFFFD);
    EXPECT_TRUE(shown->Visible);
    // As tall as a capital letter, standing on the baseline.
    const ImFontGlyph* capital = f->FindGlyph('H');
    EXPECT_NEAR(shown->Y1 - shown->Y0, capital->Y1 - capital->Y0, 2.0f);
    EXPECT_NEAR(shown->Y1, capital->Y1, 1.5f);
    EXPECT_GT(shown->AdvanceX, (shown->X1 - shown->X0));
    // Its pixels in the atlas: an opaque outline around a clear middle.
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    atlas.GetTexDataAsRGBA32(&pixels, &width, &height);
    // Adding 0.5 rounds the UV corners to the nearest texel.
    const int x0 = static_cast<int>(shown->U0 * static_cast<float>(width) + 0.5f);
    const int y0 = static_cast<int>(shown->V0 * static_cast<float>(height) + 0.5f);
    const int x1 = static_cast<int>(shown->U1 * static_cast<float>(width) + 0.5f);
    const int y1 = static_cast<int>(shown->V1 * static_cast<float>(height) + 0.5f);
    auto alpha = [&](int x, int y) { return pixels[(y * width + x) * 4 + 3]; };
    // Opaque at two opposite corners and clear at the centre: an outline around a clear middle.
    EXPECT_EQ(alpha(x0, y0), 255);
    EXPECT_EQ(alpha(x1 - 1, y1 - 1), 255);
    EXPECT_EQ(alpha((x0 + x1) / 2, (y0 + y1) / 2), 0);
    // Text holding it is drawn with that glyph, not left out.
    EXPECT_GT(f->CalcTextSizeA(f->FontSize, FLT_MAX, 0, "\xE4\xB8\xAD").x, 0);
    EXPECT_GT(f->CalcTextSizeA(f->FontSize, FLT_MAX, 0, "\xF0\x9F\x8E\xB9").x,
              0);  // beyond 16 bits
}

}  // namespace
}  // namespace vokra_ui
