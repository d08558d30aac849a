/*
 * Tests the UI widget helpers by drawing each one in a headless Dear ImGui context and reading
 * back the vertices and text of the draw data. WidgetFixture::draw runs one frame with the widget
 * inside a test window, feeds it a mouse position and button state, and records the last item's
 * rectangle in min_ and max_. centre() and in_widget then aim the mouse at that rectangle and look
 * for colour boxes inside it. Clicks, hovers and typing are built from successive frames, and ui_
 * keeps the context, input queue and key map across them, so the order of draw calls matters.
 */
#include "ui/widgets.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "ui/drawn_text.hpp"
#include "ui/tests/headless.hpp"
#include "ui/typography.hpp"

namespace vokra_ui {
namespace {

using testing::Box;
using testing::colour_box;
using testing::colour_box_in;

// A window with one widget; remembers where the widget was laid out.
class WidgetFixture : public ::testing::Test {
protected:
    // Runs one frame and returns its draw data. A press is one call with down true, and a release
    // is a following call with down false. Without a mouse position the pointer is parked at
    // (-100,-100), outside the window, so nothing is hovered.
    ImDrawData* draw(const std::function<void()>& widget, std::optional<ImVec2> mouse = {},
                     bool down = false) {
        auto layout = [&] {
            testing::begin_test_window();
            widget();
            // These are read before End so they describe the last item the widget drew, not the
            // window; a lambda that draws several items leaves its last one here.
            min_ = ImGui::GetItemRectMin();
            max_ = ImGui::GetItemRectMax();
            ImGui::End();
        };
        return ui_.frame_with_mouse(mouse.value_or(ImVec2(-100, -100)), down, layout);
    }
    ImVec2 centre() const { return ImVec2((min_.x + max_.x) / 2, (min_.y + max_.y) / 2); }
    // Only boxes of the colour inside the last drawn widget's rectangle count, so colours drawn
    // elsewhere in the window are ignored.
    std::optional<Box> in_widget(ImDrawData* data, Rgba colour) const {
        return colour_box_in(data, colour, min_, max_);
    }

    testing::Headless ui_;
    // These hold the rectangle from the most recent draw, so centre() and in_widget use whatever
    // the last frame laid out.
    ImVec2 min_{}, max_{};
};

TEST_F(WidgetFixture, PrimaryButtonIsAccentFilledAndAtLeast120By36) {
    int clicks = 0;
    auto primary = [&] { clicks += primary_button(DARK, "Go", true); };
    // A first frame is drawn and its data dropped; the checks read the second frame, as in the
    // tests below.
    draw(primary);
    ImDrawData* rest = draw(primary);
    // The short label is narrower than the minimum, so the button is held at 120 by 36.
    EXPECT_FLOAT_EQ(max_.x - min_.x, 120);
    EXPECT_FLOAT_EQ(max_.y - min_.y, 36);
    const auto fill = in_widget(rest, DARK.accent);
    ASSERT_TRUE(fill);
    EXPECT_FLOAT_EQ(fill->width(), 120);
    EXPECT_FLOAT_EQ(fill->height(), 36);
    // The label is drawn in the background colour on top of the accent fill.
    EXPECT_TRUE(in_widget(rest, DARK.background));  // the label
    EXPECT_TRUE(in_widget(rest, DARK.border));
    // Hovered: still the accent fill, the hovered border.
    ImDrawData* hovered = draw(primary, centre());
    EXPECT_TRUE(in_widget(hovered, DARK.accent));
    EXPECT_TRUE(in_widget(hovered, DARK.border_hover));
    EXPECT_FALSE(in_widget(hovered, DARK.surface_hover));
    // Pressed and released: one click.
    draw(primary, centre(), true);
    EXPECT_EQ(clicks, 0);
    draw(primary, centre(), false);
    EXPECT_EQ(clicks, 1);
    draw(primary, centre(), false);
    EXPECT_EQ(clicks, 1);
}

TEST_F(WidgetFixture, APrimaryButtonWithALongLabelGrowsPastItsMinimum) {
    auto primary = [&] { primary_button(DARK, "Install all (12) of the products", true); };
    draw(primary);
    draw(primary);
    // The label needs more than 120 points, so the width follows it while the height stays at 36.
    EXPECT_GT(max_.x - min_.x, 120);
    EXPECT_FLOAT_EQ(max_.y - min_.y, 36);
}

TEST_F(WidgetFixture, SecondaryButtonDrawsEachStatesFillAndBorder) {
    int clicks = 0;
    auto secondary = [&] { clicks += secondary_button(DARK, "Keep it"); };
    draw(secondary);
    ImDrawData* rest = draw(secondary);
    EXPECT_FLOAT_EQ(max_.y - min_.y, 30);
    // CalcTextSize needs the fixture's context to be current when called outside a frame.
    ImGui::SetCurrentContext(ui_.context());
    const float label = ImGui::CalcTextSize("Keep it").x;  // body text, Inter 500 13
    EXPECT_GE(max_.x - min_.x, label);
    // The button is at least as wide as its label and less than 20 points wider, so its side
    // padding stays under 20 points in total.
    EXPECT_LT(max_.x - min_.x, label + 20);
    // The rest-state colours are given here as literal values rather than palette fields.
    EXPECT_TRUE(in_widget(rest, hex(0x1E222A)));
    EXPECT_TRUE(in_widget(rest, hex(0x343A45)));
    EXPECT_TRUE(in_widget(rest, hex(0xF4F5F7)));

    ImDrawData* hovered = draw(secondary, centre());
    EXPECT_TRUE(in_widget(hovered, hex(0x272C35)));
    EXPECT_TRUE(in_widget(hovered, hex(0x4A5260)));
    // The hover fill replaces the rest fill instead of being drawn over it.
    EXPECT_FALSE(in_widget(hovered, hex(0x1E222A)));

    ImDrawData* pressed = draw(secondary, centre(), true);
    EXPECT_TRUE(in_widget(pressed, hex(0x272C35)));
    // While pressed, the fill stays the hover one and the border switches colour, so the hover
    // border is gone.
    EXPECT_TRUE(in_widget(pressed, hex(0x4CC9D8)));
    EXPECT_FALSE(in_widget(pressed, hex(0x4A5260)));
    draw(secondary, centre(), false);
    EXPECT_EQ(clicks, 1);
}

TEST_F(WidgetFixture, TheLightThemeDrawsItsOwnStateColours) {
    // The preference is set on the fixture's context before any frame, so the first frame already
    // uses the light colours.
    theme::set_preference(ui_.context(), ThemePreference::Light);
    auto secondary = [&] { secondary_button(LIGHT, "Keep it"); };
    draw(secondary);
    ImDrawData* rest = draw(secondary);
    EXPECT_TRUE(in_widget(rest, LIGHT.surface_raised));
    EXPECT_TRUE(in_widget(rest, LIGHT.border));
    ImDrawData* pressed = draw(secondary, centre(), true);
    EXPECT_TRUE(in_widget(pressed, LIGHT.accent));
}

TEST_F(WidgetFixture, ADisabledRegionSwallowsTheClickAndDimsTheButton) {
    int clicks = 0;
    bool enabled = false;
    auto both = [&] { clicks += primary_button(DARK, "Continue", enabled); };
    draw(both);
    ImDrawData* dimmed = draw(both);
    EXPECT_FALSE(in_widget(dimmed, DARK.accent));
    Rgba faded = DARK.accent;
    // The disabled fill is the accent with its alpha scaled by the style's DisabledAlpha and
    // rounded to the nearest byte. With 0.6, 255 × 0.6 + 0.5 = 153.5, which is stored as 153.
    faded.a = static_cast<std::uint8_t>(255 * ImGui::GetStyle().DisabledAlpha + 0.5f);
    EXPECT_TRUE(in_widget(dimmed, faded));
    draw(both, centre(), true);
    draw(both, centre(), false);
    EXPECT_EQ(clicks, 0);

    // The Disabled guard disables what is drawn while it lives, here a secondary button that takes
    // no enabled flag.
    auto region = [&] {
        Disabled disabled(true);
        clicks += secondary_button(DARK, "Remove Vokra Daxel…");
    };
    draw(region);
    draw(region);
    draw(region, centre(), true);
    draw(region, centre(), false);
    EXPECT_EQ(clicks, 0);

    // Once enabled, the same button counts one press and release, so the earlier zeros came from
    // disabling and not from a lost click.
    enabled = true;
    draw(both);
    draw(both, centre(), true);
    draw(both, centre(), false);
    EXPECT_EQ(clicks, 1);
}

TEST_F(WidgetFixture, SelectableButtonShowsItsFrameOnlyWhenSelectedOrHovered) {
    bool selected = false;
    auto selectable = [&] { selectable_button(styled_text("Cards", BODY, DARK.text), selected); };
    draw(selectable);
    ImDrawData* plain = draw(selectable);
    // Neither frame colour is drawn while the button is unselected and not hovered.
    EXPECT_FALSE(in_widget(plain, DARK.surface_raised));
    EXPECT_FALSE(in_widget(plain, DARK.border));
    ImDrawData* hovered = draw(selectable, centre());
    EXPECT_TRUE(in_widget(hovered, DARK.surface_hover));
    EXPECT_TRUE(in_widget(hovered, DARK.border_hover));
    // With the mouse away, selecting alone brings the soft accent fill and the accent border.
    selected = true;
    ImDrawData* chosen = draw(selectable);
    EXPECT_TRUE(in_widget(chosen, DARK.accent_soft));
    EXPECT_TRUE(in_widget(chosen, DARK.accent));
}

TEST_F(WidgetFixture, CardFrameHasItsMarginOutlineAndFill) {
    ImVec2 content{};
    int given = 0;
    auto card = [&] {
        // Placing the cursor at (40,40) gives known numbers. The content starts 18 points in, at
        // (58,58). The 100 by 50 dummy makes the frame 100 + 2 × 18 = 136 wide and 50 + 36 = 86
        // tall.
        ImGui::SetCursorScreenPos(ImVec2(40, 40));
        given = card_frame(DARK.surface_raised, DARK.accent, [&] {
            content = ImGui::GetCursorScreenPos();
            ImGui::Dummy(ImVec2(100, 50));
            // card_frame hands back what its content callback returns.
            return 7;
        });
    };
    draw(card);
    ImDrawData* data = draw(card);
    EXPECT_EQ(given, 7);
    EXPECT_FLOAT_EQ(content.x, 58);
    EXPECT_FLOAT_EQ(content.y, 58);
    EXPECT_FLOAT_EQ(max_.x - min_.x, 136);
    EXPECT_FLOAT_EQ(max_.y - min_.y, 86);
    const auto fill = colour_box_in(data, DARK.surface_raised, min_, max_);
    ASSERT_TRUE(fill);
    EXPECT_NEAR(fill->width(), 136, 1.01);  // the outer half point is the anti-aliased edge
    EXPECT_NEAR(fill->height(), 86, 1.01);
    EXPECT_TRUE(colour_box_in(data, DARK.accent, min_, max_));
    // Rounded corners: nothing is drawn at the very corner.
    for (int l = 0; l < data->CmdListsCount; ++l)
        for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer)
            if (v.col == DARK.surface_raised.packed()) {
                EXPECT_FALSE(v.pos.x == 40 && v.pos.y == 40);
            }
}

TEST_F(WidgetFixture, TheContentOfAFrameSeesTheWidthLessTheMargins) {
    float inside = 0, outside = 0;
    auto card = [&] {
        outside = ImGui::GetContentRegionAvail().x;
        card_frame(DARK.surface, DARK.border, [&] { inside = ImGui::GetContentRegionAvail().x; });
    };
    draw(card);
    // The content region inside loses the 18-point margin on both sides, 36 in all.
    EXPECT_FLOAT_EQ(inside, outside - 36);
}

TEST_F(WidgetFixture, CheckBoxDrawsTheHoveredBorderAndToggles) {
    bool ticked = false;
    auto box = [&] { checkbox(styled_text("VST3", BODY, DARK.text), ticked); };
    draw(box);
    ImDrawData* rest = draw(box);
    EXPECT_TRUE(in_widget(rest, DARK.border));
    // A point five points in from the item's top left lies on the tick box itself rather than on
    // its label.
    const ImVec2 inside_box(min_.x + 5, min_.y + 5);
    ImDrawData* hovered = draw(box, inside_box);
    EXPECT_TRUE(in_widget(hovered, DARK.border_hover));
    draw(box, inside_box, true);
    draw(box, inside_box, false);
    EXPECT_TRUE(ticked);
}

TEST_F(WidgetFixture, TextFieldShowsItsHintOnTheGroundAndTakesText) {
    std::string text;
    float line = 0, padding = 0;
    auto field = [&] {
        line = ImGui::GetTextLineHeight();
        padding = ImGui::GetStyle().FramePadding.y;
        // This is a text area of 9 rows, and it shows the hint while the text is empty.
        text_area("message", text, "Write here…", 9);
    };
    draw(field);
    ImDrawData* empty = draw(field);
    EXPECT_TRUE(in_widget(empty, DARK.background));  // the ground of text fields
    EXPECT_TRUE(in_widget(empty, DARK.text_weak));   // the hint
    // The height is nine text lines plus the vertical frame padding at top and bottom. With a
    // 16-point line and 4-point padding that is 16 × 9 + 8 = 152.
    const float rows = max_.y - min_.y;
    EXPECT_NEAR(rows, line * 9 + padding * 2, 1.0);  // Dear ImGui rounds sizes to whole points
    // A press and release give the field the keyboard, so the next frame draws its focused
    // outline.
    draw(field, centre(), true);
    ImDrawData* focused = draw(field, centre(), false);
    EXPECT_TRUE(in_widget(focused, DARK.accent));  // the selection outline while focused
    ImGui::SetCurrentContext(ui_.context());
    // The typed string holds a two-byte UTF-8 character, and the whole of it must come back byte
    // for byte in the bound std::string.
    const std::string typed =
        "Hello \xD0\x96 and a long line that grows the buffer past its first capacity";
    ImGui::GetIO().AddInputCharactersUTF8(typed.c_str());
    draw(field, centre(), false);
    EXPECT_EQ(text, typed);
}

// Escape leaves a field and keeps what was typed in it, also the characters that came in the
// frame Escape was pressed in: Dear ImGui alone would put back what the field held when it was
// entered.
TEST_F(WidgetFixture, EscapeLeavesATextFieldKeepingWhatWasTyped) {
    struct Case {
        const char* what;
        bool multi_line;
    };
    // Both field kinds run through the same steps. Each pass ends by clicking off the field, so
    // the next pass starts with nothing active.
    for (const Case& c : {Case{"a one-line field", false}, Case{"a multi-line field", true}}) {
        std::string text = "It hums";
        auto field = [&] {
            if (c.multi_line) {
                text_area(c.what, text, "Write here…", 3);
            } else {
                text_field(c.what, text, "optional");
            }
        };
        draw(field);
        draw(field, centre(), true);
        draw(field, centre(), false);
        ImGui::SetCurrentContext(ui_.context());
        // The active ID after the click is the field's, and a nonzero value means it has the
        // keyboard.
        const ImGuiID field_id = ImGui::GetActiveID();
        ASSERT_NE(field_id, 0u) << c.what << " has the keyboard";
        ImGuiIO& io = ImGui::GetIO();
        io.AddInputCharactersUTF8(" at 96 kHz");
        // Characters queued before a frame reach the bound string in that frame.
        draw(field);
        EXPECT_EQ(text, "It hums at 96 kHz") << c.what;
        // The last characters and Escape in one frame.
        constexpr int escape_key = 256;
        io.KeyMap[ImGuiKey_Escape] = escape_key;
        io.AddInputCharactersUTF8(".");
        io.KeysDown[escape_key] = true;
        // The '.' and the Escape arrive in the same frame, and the next frame releases the key.
        draw(field);
        io.KeysDown[escape_key] = false;
        draw(field);
        EXPECT_EQ(text, "It hums at 96 kHz.") << c.what;
        EXPECT_EQ(ImGui::GetActiveID(), 0u) << c.what << " is left";
        // The kept text is also what the field draws after losing focus, not only what the string
        // holds.
        const auto shown = drawn_texts(draw(field));
        EXPECT_NE(find_text(shown, "It hums at 96 kHz."), nullptr) << c.what;
        // Entered again (not so soon that the click would be a double click), it goes on from
        // there.
        for (int i = 0; i < 30; ++i) draw(field);
        draw(field, centre(), true);
        draw(field, centre(), false);
        io.AddInputCharactersUTF8("!");
        draw(field);
        EXPECT_EQ(text, "It hums at 96 kHz.!") << c.what;
        // Unmapping Escape keeps this case's key setup out of the next pass.
        io.KeyMap[ImGuiKey_Escape] = -1;
        draw([] {}, ImVec2(-100, -100), true);  // a click elsewhere lets go of the field
        draw([] {}, ImVec2(-100, -100), false);
    }
}

TEST_F(WidgetFixture, ComboBoxShowsTheOpenLookWhileItsListIsOpen) {
    int sort = 0;
    auto combo = [&] {
        // The closed frame shows the name of the current choice.
        const char* shown = sort == 1 ? "Recently updated" : "Name (A–Z)";
        if (begin_combo("sort", styled_text(shown, BODY, DARK.text), 160)) {
            if (selectable_entry(styled_text("Name (A–Z)", BODY, DARK.text), sort == 0)) sort = 0;
            if (selectable_entry(styled_text("Recently updated", BODY, DARK.text), sort == 1))
                sort = 1;
            end_combo();
        }
    };
    ImVec2 frame_min{}, frame_max{};
    // The frame's rectangle is worked out from the cursor: 160 points wide, as passed to
    // begin_combo, and one frame height tall.
    auto measured = [&] {
        frame_min = ImGui::GetCursorScreenPos();
        combo();
        frame_max = ImVec2(frame_min.x + 160, frame_min.y + ImGui::GetFrameHeight());
    };
    draw(measured);
    ImDrawData* closed = draw(measured);
    EXPECT_TRUE(colour_box_in(closed, DARK.surface_raised, frame_min, frame_max));
    const ImVec2 at((frame_min.x + frame_max.x) / 2, (frame_min.y + frame_max.y) / 2);
    // A press and release on the frame's centre open the list.
    draw(measured, at, true);
    draw(measured, at, false);
    draw(measured, ImVec2(-100, -100));  // a new list is measured in its first frame
    ImDrawData* open = draw(measured, ImVec2(-100, -100));
    EXPECT_TRUE(colour_box_in(open, DARK.surface_hover, frame_min, frame_max));
    EXPECT_TRUE(colour_box_in(open, DARK.border_hover, frame_min, frame_max));
    // The entry matching sort, here the first, is drawn in the soft accent as selected.
    EXPECT_TRUE(colour_box(open, DARK.accent_soft));  // the current entry, selected
    // Choosing the second entry.
    const ImVec2 second(frame_min.x + 20, frame_max.y + 8 + ImGui::GetFrameHeight() * 1.5f +
                                              ImGui::GetStyle().ItemSpacing.y);
    // The first frame only hovers, so the press lands on an item already under the mouse.
    draw(measured, second);
    draw(measured, second, true);
    draw(measured, second, false);
    EXPECT_EQ(sort, 1);
    ImGui::SetCurrentContext(ui_.context());
    EXPECT_FALSE(
        ImGui::IsPopupOpen(ImHashStr("##ComboPopup", 0, ImHashStr("##sort", 0, ImHashStr("test"))),
                           ImGuiPopupFlags_None));  // choosing closes the list
}

TEST_F(WidgetFixture, ALabelIsShownWholeAndNamesItsButton) {
    float width = 0, short_width = 0;
    auto buttons = [&] {
        secondary_button(DARK, "C## rocks");
        width = ImGui::GetItemRectSize().x;
        secondary_button(DARK, "C");
        short_width = ImGui::GetItemRectSize().x;
    };
    draw(buttons);
    // If "##" hid the rest of the label, both buttons would show "C" and measure alike. A gap of
    // more than 20 points shows that " rocks" is drawn too.
    EXPECT_GT(width, short_width + 20);  // "##" hides nothing
}

TEST_F(WidgetFixture, PlainButtonsUseTheButtonStyleAndTheStatesForeground) {
    ImFont* used = nullptr;
    auto plain = [&] {
        plain_button("Close");
        // The font is read right after the button and is only checked to be set.
        used = ImGui::GetFont();
    };
    draw(plain);
    ImDrawData* data = draw(plain);
    EXPECT_TRUE(in_widget(data, DARK.text));
    EXPECT_TRUE(in_widget(data, DARK.surface_raised));
    EXPECT_NE(used, nullptr);
}

TEST_F(WidgetFixture, AFullWidthFrameSpansTheAvailableWidthWhateverItsContent) {
    float available = 0;
    auto bubble = [&] {
        available = ImGui::GetContentRegionAvail().x;
        FrameLook look;
        look.inner = Margins::same(10);
        look.rounding = 8;
        look.fill = DARK.surface_raised;
        look.outline = DARK.border;
        // full_width makes the frame take the whole content width, although its content is only 40
        // wide. The height is 20 plus 10 at top and bottom, which is 40.
        look.full_width = true;
        frame(look, [] { ImGui::Dummy(ImVec2(40, 20)); });
    };
    draw(bubble);
    ImDrawData* data = draw(bubble);
    EXPECT_FLOAT_EQ(max_.x - min_.x, available);
    EXPECT_FLOAT_EQ(max_.y - min_.y, 40);
    const auto fill = colour_box_in(data, DARK.surface_raised, min_, max_);
    ASSERT_TRUE(fill);
    EXPECT_NEAR(fill->width(), available, 1.01);
}

TEST_F(WidgetFixture, AWrappedButtonLabelKeepsToTheButtonsWidth) {
    const std::string words = "In general\nThe filter hums when the resonance is al…";
    float bottom = 0;
    auto entry = [&] {
        ImGui::SetCursorScreenPos(ImVec2(20, 20));
        ImGui::BeginChild("column", ImVec2(210, 200));
        ButtonLook look;
        // The button is as wide as the child's content region. It aligns its text to the left and
        // centres it vertically, wrapping within that width.
        look.min_size = ImVec2(ImGui::GetContentRegionAvail().x, 0);
        look.text_align = ImVec2(0, 0.5f);
        look.wrap = true;
        button(styled_text(words, BODY, DARK.text), look);
        bottom = ImGui::GetItemRectMax().y;
        ImGui::EndChild();
    };
    draw(entry);
    const std::vector<DrawnText> texts = drawn_texts(draw(entry));
    // The explicit newline makes one break, and the wrap splits the second line once more, which
    // gives three drawn runs.
    ASSERT_EQ(texts.size(), 3u) << "the long line wraps once";
    EXPECT_EQ(texts[0].text, "In general");
    EXPECT_TRUE(texts[1].text.starts_with("The filter")) << texts[1].text;
    // The wrap breaks at a space, and that space is not part of either drawn run.
    EXPECT_EQ(texts[1].text + " " + texts[2].text, "The filter hums when the resonance is al…");
    for (const DrawnText& text : texts) {
        // No run passes the child's right edge at 20 + 210 = 230.
        EXPECT_LE(text.max.x, 20 + 210) << text.text;
        EXPECT_LE(text.max.y, bottom) << "the button is as tall as its lines";
    }
    EXPECT_GT(texts[2].min.y, texts[1].min.y);
}

TEST_F(WidgetFixture, ACollapsingSectionIsClosedAtFirstAndOpensOnAClick) {
    bool body = false;
    ImVec2 title_min, body_at;
    auto section = [&] {
        title_min = ImGui::GetCursorScreenPos();
        // The section keeps its open state between frames, so building it the same way each frame
        // still sees the clicks of earlier frames.
        const CollapsingSection open("feedback context",
                                     styled_text("Sent with it", SMALL, DARK.text_weak));
        body = open.open();
        if (body) {
            body_at = ImGui::GetCursorScreenPos();
            label(styled_text("System: macos", SMALL, DARK.text_weak));
        }
    };
    draw(section);
    ImDrawData* closed = draw(section);
    EXPECT_FALSE(body);
    std::vector<DrawnText> texts = drawn_texts(closed);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "Sent with it");
    EXPECT_EQ(texts[0].colour, DARK.text_weak);
    // The title keeps the given style: the weak text colour at 11 points.
    EXPECT_FLOAT_EQ(texts[0].size, 11);
    // The arrow is looked for between the section's left edge and the title text's left edge, in
    // the title's colour.
    EXPECT_TRUE(
        colour_box_in(closed, DARK.text_weak, title_min, ImVec2(texts[0].min.x, texts[0].max.y)))
        << "the arrow, in the title's colour";
    const ImVec2 at = texts[0].centre();
    draw(section, at, true);
    draw(section, at, false);
    ImDrawData* opened = draw(section);
    EXPECT_TRUE(body);
    texts = drawn_texts(opened);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1].text, "System: macos");
    // The body is indented to line up with the title text's x, within one point.
    EXPECT_NEAR(texts[1].min.x, texts[0].min.x, 1.0) << "lined up with the title's text";
    EXPECT_GT(texts[1].min.y, texts[0].max.y);
    // The state is kept: it stays open, and a second click closes it.
    draw(section, at, true);
    draw(section, at, false);
    draw(section);
    EXPECT_FALSE(body);
}

TEST_F(WidgetFixture, AComboListShowsEightEntriesBeforeItScrolls) {
    for (const int count : {7, 8, 12}) {
        // Each count gets a fresh context, so the popup window and its scroll position start anew.
        testing::Headless ui;
        const std::vector<std::string> names = {
            "In general",       "Vokra Daxel",   "Vokra Basso",        "Vokra Looplab",
            "Vokra Sampletrim", "Vokra Tape EQ", "Vokra Basso Sounds", "Vokra Eight",
            "Vokra Nine",       "Vokra Ten",     "Vokra Eleven",       "Vokra Twelve"};
        ImVec2 frame_min{};
        auto combo = [&] {
            testing::begin_test_window();
            frame_min = ImGui::GetCursorScreenPos();
            if (begin_combo("about", styled_text("In general", BODY, DARK.text), 260)) {
                for (int i = 0; i < count; ++i)
                    selectable_entry(styled_text(names[i], BODY, DARK.text), i == 0);
                end_combo();
            }
            ImGui::End();
        };
        ui.frame(combo);
        const ImVec2 at(frame_min.x + 100, frame_min.y + 5);
        ui.frame_with_mouse(at, true, combo);
        ui.frame_with_mouse(at, false, combo);
        // As in the combo test above, the list is measured in its first open frame, so the second
        // open frame is the one read.
        ui.frame_with_mouse(ImVec2(-100, -100), false, combo);
        const std::vector<DrawnText> texts =
            drawn_texts(ui.frame_with_mouse(ImVec2(-100, -100), false, combo));
        // "##Combo_00" is the name Dear ImGui gives the first combo popup window.
        const ImGuiWindow* list = ImGui::FindWindowByName("##Combo_00");
        ASSERT_NE(list, nullptr);
        int shown_whole = 0;
        for (const DrawnText& text : texts)
            shown_whole += text.min.y >= list->Pos.y && text.max.y <= list->Pos.y + list->Size.y;
        EXPECT_EQ(shown_whole, std::min(count, 8)) << count << " entries";
    }
}

TEST_F(WidgetFixture, ProgressBarIsFilledToItsFractionWithItsTextCentred) {
    const struct {
        float fraction;
        float filled;  // points of the 220
    } cases[] = {{0.0f, 0},   {0.5f, 110}, {2.0f / 3, 220.0f * 2 / 3}, {1.0f, 220},
                 {1.5f, 220}, {-1.0f, 0},  {std::nanf(""), 0}};
    for (const auto& c : cases) {
        auto bar = [&] { progress_bar(c.fraction, 220, styled_text("2 of 3", BODY, DARK.text)); };
        draw(bar);
        ImDrawData* data = draw(bar);
        EXPECT_FLOAT_EQ(max_.x - min_.x, 220) << c.fraction;
        const auto ground = in_widget(data, DARK.background);
        ASSERT_TRUE(ground) << c.fraction;
        // (A filled shape's solid part stands half a point in from its edge.)
        EXPECT_NEAR(ground->width() + 1, 220, 0.01) << c.fraction;
        const auto fill = in_widget(data, DARK.accent_soft);
        if (c.filled == 0) {
            EXPECT_FALSE(fill) << c.fraction;
        } else {
            ASSERT_TRUE(fill) << c.fraction;
            // The fill starts at the bar's left edge, half a point in for the same reason.
            EXPECT_NEAR(fill->min.x, min_.x + 0.5f, 0.01) << c.fraction;
            EXPECT_NEAR(fill->width() + 1, c.filled, 0.5) << c.fraction;
        }
        // The text stands in the middle of the bar.
        const auto text = in_widget(data, DARK.text);
        ASSERT_TRUE(text) << c.fraction;
        // The centre of the label's box lies within 2 points of the bar's centre.
        EXPECT_NEAR((text->min.x + text->max.x) / 2, (min_.x + max_.x) / 2, 2) << c.fraction;
    }
}

TEST_F(WidgetFixture, TooltipShowsOnceTheMouseHasRestedOnTheItem) {
    bool enabled = true;
    auto with_tip = [&] {
        // Disabled(false) disables nothing, so the same lambda serves both the enabled and the
        // disabled runs.
        const Disabled disabled(!enabled);
        secondary_button(DARK, "↻");
        tooltip(styled_text("Check for updates", BODY, DARK.text));
        // The button stays the last item.
        min_ = ImGui::GetItemRectMin();
        max_ = ImGui::GetItemRectMax();
    };
    auto tip_shown = [](ImDrawData* data) {
        for (const DrawnText& text : drawn_texts(data))
            if (text.text == "Check for updates") return true;
        return false;
    };
    draw(with_tip);
    const ImVec2 button_min = min_, button_max = max_;
    EXPECT_FALSE(tip_shown(draw(with_tip, centre())));
    // While the mouse rests before the delay, the driver asks for a repaint no later than
    // tooltip_delay, so even an idle window gets the frame that shows the tip.
    EXPECT_EQ(ui_.driver().repaint_after().has_value(), true) << "asks for the frame that shows it";
    EXPECT_LE(*ui_.driver().repaint_after(), tooltip_delay);
    int frames = 0;
    while (!tip_shown(draw(with_tip, centre())) && frames < 100) ++frames;
    // At 60 frames a second, a 0.5 s delay would take about 30 frames; three frames either way are
    // allowed.
    EXPECT_NEAR(frames, tooltip_delay * 60, 3) << "frames are 1/60 s apart";
    // tooltip leaves the button as the last item, so min_ and max_ still describe it.
    EXPECT_FLOAT_EQ(min_.x, button_min.x);
    EXPECT_FLOAT_EQ(max_.y, button_max.y);
    EXPECT_FALSE(tip_shown(draw(with_tip, ImVec2(700, 500)))) << "the mouse left";

    enabled = false;
    // A disabled button never shows its tooltip, even after a full second of resting on it.
    for (int i = 0; i < 60; ++i) EXPECT_FALSE(tip_shown(draw(with_tip, centre())));
}

// A press on the item puts its tooltip away, also while the mouse stays resting on it afterwards
// (it would cover what the press opened); once the mouse has left and rests on it again, the
// tooltip comes back.
TEST_F(WidgetFixture, TooltipIsPutAwayByAPressUntilTheMouseHasLeftTheItem) {
    auto with_tip = [&] {
        secondary_button(DARK, "Feedback");
        tooltip(styled_text("Tell Vokra", BODY, DARK.text));
    };
    auto tip_shown = [](ImDrawData* data) {
        for (const DrawnText& text : drawn_texts(data))
            if (text.text == "Tell Vokra") return true;
        return false;
    };
    const auto rest = [&](int frames) {
        bool shown = false;
        for (int i = 0; i < frames; ++i) shown = tip_shown(draw(with_tip, centre()));
        return shown;
    };
    draw(with_tip);
    // Resting for 60 frames, one second, is enough to show the tip.
    EXPECT_TRUE(rest(60)) << "shown before the press";

    draw(with_tip, centre(), true);
    EXPECT_FALSE(tip_shown(draw(with_tip, centre(), true))) << "while pressed";
    // After the press the tip stays hidden through two seconds of resting, and no repaint is
    // requested for it.
    EXPECT_FALSE(rest(120)) << "after the press, the mouse resting on the item";
    EXPECT_FALSE(ui_.driver().repaint_after().has_value()) << "no frame asked for a tooltip";

    // One frame with the mouse away from the item is enough for the tooltip to show again on the
    // next rest.
    draw(with_tip, ImVec2(700, 500));
    EXPECT_TRUE(rest(60)) << "the mouse left and came back";
}

TEST_F(WidgetFixture, TooltipAppearsWhileTheMouseRestsInAWindowDrawnOnlyWhenAsked) {
    // As the window runs: a frame for the mouse move and two follow-up frames, then a frame only
    // when the last one asked for it, that many seconds later.
    auto with_tip = [&] {
        testing::begin_test_window();
        secondary_button(DARK, "↻");
        min_ = ImGui::GetItemRectMin();
        max_ = ImGui::GetItemRectMax();
        tooltip(styled_text("Check for updates", BODY, DARK.text));
        ImGui::End();
    };
    auto tip_shown = [](ImDrawData* data) {
        for (const DrawnText& text : drawn_texts(data))
            if (text.text == "Check for updates") return true;
        return false;
    };
    // A first frame with the button alone gives its centre for the mouse.
    draw([] { secondary_button(DARK, "↻"); });
    const ImVec2 at = centre();
    ImGuiIO& io = ImGui::GetIO();
    ImDrawData* data = nullptr;
    // Three frames with the mouse at rest stand for the move frame and its two follow-ups.
    for (int i = 0; i < 3; ++i) data = ui_.frame_with_mouse(at, false, with_tip);
    std::vector<double> waits;
    // The loop stops once the tip shows, when no repaint is asked for, or after 20 waits.
    while (!tip_shown(data) && ui_.driver().repaint_after() && waits.size() < 20) {
        // Each later frame runs only when asked, after the requested wait but at least a 60th of a
        // second. DeltaTime is set to that wait so that Dear ImGui's timers advance as they would
        // in real time.
        const double after = std::max(*ui_.driver().repaint_after(), 1.0 / 60);
        waits.push_back(after);
        io.DeltaTime = static_cast<float>(after);
        data = ui_.driver().run(with_tip);
    }
    std::string asked;
    for (const double wait : waits) asked += std::to_string(wait) + " s ";
    EXPECT_TRUE(tip_shown(data)) << "frames drawn when asked, after: " << asked;
    // The tip must appear within three requested frames, so the waits the driver asks for cover
    // the delay in a few steps.
    EXPECT_LE(waits.size(), 3u) << asked;
}

}  // namespace
}  // namespace vokra_ui
