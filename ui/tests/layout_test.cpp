/*
 * Tests the layout helpers: panels, rows, fixed-width regions, anchored windows and bounded scroll
 * areas. It also tests the per-window store and icons packed into the font texture, each on a
 * fresh Headless context. Most tests run the same layout lambda two or more times, because the
 * driver discards a frame in which sizes were first measured and lays it out again. Values are
 * therefore read after the last run. Geometry is captured inside the layout from item and window
 * rects, then compared with figures built from the style's spacing and padding.
 */
#include "ui/layout.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "ui/atlas.hpp"
#include "ui/store.hpp"
#include "ui/tests/headless.hpp"
#include "ui/typography.hpp"
#include "ui/widgets.hpp"

namespace vokra_ui {
namespace {

struct Rect {
    ImVec2 min, max;
};

// Only meaningful straight after the item it should describe, since Dear ImGui keeps the rect of
// the last submitted item only.
Rect last_item() { return {ImGui::GetItemRectMin(), ImGui::GetItemRectMax()}; }

// Screen rect of the window being built, from its position and size; call it inside that window's
// scope.
Rect window_rect() {
    const ImVec2 pos = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
    return {pos, ImVec2(pos.x + size.x, pos.y + size.y)};
}

TEST(PanelTest, BarsTakeTheirContentsHeightAndTheCentralAreaTheRest) {
    testing::Headless ui({800, 600});
    Rect top_item{}, bottom_item{}, central{};
    auto layout = [&] {
        {
            // Each panel lives in its own block, so it is closed before the next one is opened.
            Panel top("bar", PanelSide::Top);
            ImGui::Dummy(ImVec2(10, 10));
            ImGui::Dummy(ImVec2(10, 40));
            // Taken after the 40-high dummy, so its bottom is the bottom of the bar's content.
            top_item = last_item();
        }
        {
            Panel bottom("status", PanelSide::Bottom);
            ImGui::Dummy(ImVec2(10, 20));
            bottom_item = last_item();
        }
        // Declared after both bars, so it is given what space they leave.
        Panel centre("central", PanelSide::Central);
        central = window_rect();
    };
    ui.frame(layout);  // the first frame measures and lays out again
    EXPECT_TRUE(ui.driver().discarded());
    ImDrawData* data = ui.frame(layout);
    EXPECT_FALSE(ui.driver().discarded());
    const float spacing = ImGui::GetStyle().ItemSpacing.y;
    // With an ItemSpacing.y of 4, the bar is 2 + 10 + 4 + 40 + 2 = 58 high and its last item ends
    // at 56.
    const float top_height = 2 + 10 + spacing + 40 + 2;  // padding, content, padding
    EXPECT_FLOAT_EQ(top_item.max.y, top_height - 2);
    EXPECT_FLOAT_EQ(central.min.y, top_height);
    // The bottom bar holds a 20-high item with 2 of padding each side, so it is 24 high. The
    // item's top sits at 578 and the central area ends at 576.
    EXPECT_FLOAT_EQ(bottom_item.min.y, 600 - 2 - 20);
    EXPECT_FLOAT_EQ(central.max.y, 600 - 24);
    EXPECT_FLOAT_EQ(central.min.x, 0);
    EXPECT_FLOAT_EQ(central.max.x, 800);
    // Panels are filled with the surface and separated by a line in the border colour.
    EXPECT_TRUE(testing::colour_box(data, DARK.surface));
    // `colour_box_in` grows the band by one point, so this looks for the border line along the top
    // bar's lower edge.
    EXPECT_TRUE(testing::colour_box_in(data, DARK.border, ImVec2(0, top_height - 2),
                                       ImVec2(800, top_height)));
    EXPECT_TRUE(testing::colour_box_in(data, DARK.border, ImVec2(0, 576), ImVec2(800, 578)));
    // Between the bars, clear of both edges, no border colour is drawn, so the central area has no
    // border of its own.
    EXPECT_FALSE(
        testing::colour_box_in(data, DARK.border, ImVec2(0, top_height + 4), ImVec2(800, 570)));
}

TEST(RowTest, RightToLeftPutsTheFirstItemAtTheRightEdgeAndCentresVertically) {
    testing::Headless ui({800, 600});
    std::vector<Rect> items;
    float right = 0, top = 0;
    auto layout = [&] {
        items.clear();
        testing::begin_test_window();
        // The right edge of the window's content region on screen, where a right-to-left row puts
        // its first item.
        right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
        top = ImGui::GetCursorScreenPos().y;
        {
            Row row("toolbar", Direction::RightToLeft);
            row.item();
            ImGui::Dummy(ImVec2(60, 20));
            items.push_back(last_item());
            row.space(12);
            row.item();
            ImGui::Dummy(ImVec2(30, 40));
            items.push_back(last_item());
            row.item();
            ImGui::Dummy(ImVec2(50, 10));
            items.push_back(last_item());
        }
        ImGui::Dummy(ImVec2(5, 5));
        items.push_back(last_item());
        ImGui::End();
    };
    ui.frame(layout);
    EXPECT_TRUE(ui.driver().discarded());  // the widths are learnt in the first pass
    ui.frame(layout);
    EXPECT_FALSE(ui.driver().discarded());
    ASSERT_EQ(items.size(), 4u);
    const float gap = ImGui::GetStyle().ItemSpacing.x;
    EXPECT_FLOAT_EQ(items[0].max.x, right);
    // The second item ends left of the first by the first item's 60 width, the gap and the extra
    // 12 from `row.space`.
    EXPECT_FLOAT_EQ(items[1].max.x, right - 60 - gap - 12);
    EXPECT_FLOAT_EQ(items[2].max.x, items[1].min.x - gap);
    // The row is as tall as its tallest item; the others are centred on it.
    EXPECT_FLOAT_EQ(items[1].min.y, top);
    // The tallest item is 40 high, so the 20-high item sits (40 - 20) / 2 = 10 lower and the
    // 10-high one (40 - 10) / 2 = 15 lower.
    EXPECT_FLOAT_EQ(items[0].min.y, top + 10);
    EXPECT_FLOAT_EQ(items[2].min.y, top + 15);
    // What follows the row starts below it.
    EXPECT_FLOAT_EQ(items[3].min.y, top + 40 + ImGui::GetStyle().ItemSpacing.y);
}

TEST(RowTest, LeftToRightCentresItemsOfDifferentHeights) {
    testing::Headless ui;
    std::vector<Rect> items;
    auto simple = [&] {
        items.clear();
        testing::begin_test_window();
        {
            // With 0 as the third argument, the test expects the second label to start exactly
            // where the first ends.
            Row row("brand", Direction::LeftToRight, 0);
            row.item();
            label(styled_text("Vokra", BRAND, DARK.accent));
            items.push_back(last_item());
            row.item();
            label(styled_text("Daxel", BODY, DARK.text));
            items.push_back(last_item());
        }
        ImGui::End();
    };
    ui.frame(simple);
    ui.frame(simple);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_FLOAT_EQ(items[1].min.x, items[0].max.x);
    const float centre0 = (items[0].min.y + items[0].max.y) / 2;
    const float centre1 = (items[1].min.y + items[1].max.y) / 2;
    // The two labels use different sizes, so their centres are compared to within one point rather
    // than exactly.
    EXPECT_NEAR(centre0, centre1, 1.0);
}

TEST(RowTest, TextsInARowKeepToOneLineWhileOthersWrap) {
    testing::Headless ui({300, 400});
    const std::string long_text =
        "Vokra Daxel can't reach the service. Check that this computer is online, then try again.";
    float in_row = 0, alone = 0, line = 0;
    auto layout = [&] {
        testing::begin_test_window();
        // Read inside the window, so it is the line height of the font in use for these labels.
        line = ImGui::GetTextLineHeight();
        {
            Row row("toast");
            row.item();
            label(styled_text(long_text, BODY, DARK.danger));
            // Inside the row the label stays one line high, though the 300-wide display is far
            // narrower than the text.
            in_row = ImGui::GetItemRectSize().y;
        }
        label(styled_text(long_text, BODY, DARK.text));
        alone = ImGui::GetItemRectSize().y;
        ImGui::End();
    };
    ui.frame(layout);
    ui.frame(layout);
    EXPECT_FLOAT_EQ(in_row, line);
    // The same text outside the row wraps to more than two lines.
    EXPECT_GT(alone, 2 * line);
}

TEST(WidthTest, ARegionIsExactlyItsWidthAndItsTextsWrapThere) {
    testing::Headless ui({800, 400});
    const std::string long_text(200, 'x');
    Rect region{}, text{}, after{};
    float available = 0;
    auto layout = [&] {
        testing::begin_test_window();
        {
            const Width width(300);
            // Inside the Width scope the content region is expected to be exactly 300 wide.
            available = ImGui::GetContentRegionAvail().x;
            // A 200-character word that cannot break, followed by short words.
            label(styled_text(std::string("a ") + long_text + " b c d e f g h i j k l m n o p",
                              BODY, DARK.text));
            // Many short words that must wrap at the region's width.
            label(
                styled_text("a b c d e f g h i j k l m n o p q r s t u v w x y z a b c d e f g "
                            "h i j k l m n o p q r s t u v w x y z",
                            BODY, DARK.text));
            text = last_item();
        }
        // Read after the Width scope has closed, so the last item is the whole region.
        region = last_item();
        label(styled_text("short", BODY, DARK.text));
        after = last_item();
        ImGui::End();
    };
    ui.frame(layout);
    ui.frame(layout);
    EXPECT_FLOAT_EQ(available, 300);
    EXPECT_FLOAT_EQ(region.max.x - region.min.x, 300);
    EXPECT_LE(text.max.x, region.min.x + 300);
    EXPECT_GT(text.max.y - text.min.y, ImGui::GetTextLineHeight() * 1.5f) << "wrapped";
    EXPECT_FLOAT_EQ(after.min.x, region.min.x);
    // Half a point of slack allows for rounding of the region's bottom edge.
    EXPECT_GT(after.min.y, region.max.y - 0.5f);

    // A narrow content still counts as the whole width.
    auto narrow = [&] {
        testing::begin_test_window();
        {
            const Width width(300);
            ImGui::Dummy(ImVec2(10, 10));
        }
        region = last_item();
        ImGui::End();
    };
    ui.frame(narrow);
    // The region counts as 300 wide though its content is only 10 wide, and its height is the
    // content's 10.
    EXPECT_FLOAT_EQ(region.max.x - region.min.x, 300);
    EXPECT_FLOAT_EQ(region.max.y - region.min.y, 10);
}

TEST(AnchoredWindowTest, StaysAtItsCornerWithTheOffset) {
    testing::Headless ui({1040, 640});
    Rect settings{}, toast{};
    auto layout = [&] {
        {
            // Anchored to the top-right corner: its right edge 16 in from the display's right
            // edge, its top 64 down.
            AnchoredWindow window("Settings", Corner::RightTop, ImVec2(-16, 64));
            ImGui::Dummy(ImVec2(300, 100));
            settings = window_rect();
        }
        // Anchored to the bottom-right corner, 16 in and 48 up, sizing itself to its content with
        // no title bar or border decoration.
        AnchoredWindow window("##toast", Corner::RightBottom, ImVec2(-16, -48), nullptr,
                              ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoDecoration);
        ImGui::Dummy(ImVec2(420, 30));
        toast = window_rect();
    };
    // Three frames, so sizes learnt in earlier passes have reached the positions before they are
    // read.
    for (int i = 0; i < 3; ++i) ui.frame(layout);
    EXPECT_FLOAT_EQ(settings.max.x, 1040 - 16);
    EXPECT_FLOAT_EQ(settings.min.y, 64);
    EXPECT_FLOAT_EQ(toast.max.x, 1040 - 16);
    EXPECT_FLOAT_EQ(toast.max.y, 640 - 48);
    // A new display size moves them along.
    ImGui::SetCurrentContext(ui.context());
    ImGui::GetIO().DisplaySize = ImVec2(800, 500);
    ui.frame(layout);
    // A single frame after the resize already places both windows from the new display size.
    EXPECT_FLOAT_EQ(settings.max.x, 800 - 16);
    EXPECT_FLOAT_EQ(toast.max.y, 500 - 48);
}

// A thread view: a bounded scroll area of messages that sticks to its bottom.
struct Messages {
    // Number of 16-high rows the area holds.
    int count = 3;
    // Passed to ScrollArea as the most it may grow to.
    float max_height = 100;
    // When false, the area is skipped for that frame while the test window is still begun and
    // ended.
    bool shown = true;
    // Written only in frames where the area is shown, so they keep their last values while it is
    // hidden.
    float height = 0, scroll = 0, scroll_max = 0;
    // A scroll request taken once and then cleared, so later frames leave the position to the
    // area.
    std::optional<float> scroll_to;

    void operator()() {
        testing::begin_test_window();
        if (shown) {
            // The tests below expect an area built with true as the third argument to keep to its
            // end as the content grows.
            ScrollArea area("feedback thread 7", max_height, true);
            if (scroll_to) ImGui::SetScrollY(*scroll_to);
            scroll_to.reset();
            for (int i = 0; i < count; ++i) ImGui::Dummy(ImVec2(100, 16));
            // Read inside the area's scope, so these are the area's own window's height and
            // scroll.
            height = ImGui::GetWindowHeight();
            scroll = ImGui::GetScrollY();
            scroll_max = ImGui::GetScrollMaxY();
        }
        ImGui::End();
    }
};

TEST(AnchoredWindowTest, AWindowTakingItsContentsSizeIsShownAtItInTheFrameItChanges) {
    testing::Headless ui({1040, 640});
    float content = 50;
    Rect shown{};
    auto layout = [&] {
        const AnchoredWindow toast("toast", Corner::RightBottom, ImVec2(-16, -48), nullptr,
                                   ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_AlwaysAutoResize);
        ImGui::Dummy(ImVec2(200, content));
        shown = window_rect();
    };
    ui.frame(layout);
    ui.frame(layout);
    EXPECT_FALSE(ui.driver().discarded());
    const float padding = ImGui::GetStyle().WindowPadding.y;
    // The window fits its 50 of content plus padding above and below.
    EXPECT_FLOAT_EQ(shown.max.y - shown.min.y, 50 + 2 * padding);
    EXPECT_FLOAT_EQ(shown.max.y, 640 - 48);

    content = 120;
    // The content grows to 120, so the driver discards this frame and lays it out again. The rect
    // read below already shows the new size.
    ui.frame(layout);
    EXPECT_TRUE(ui.driver().discarded());
    EXPECT_EQ(ui.driver().discard_reason(), "an anchored window takes the size of its content");
    EXPECT_FLOAT_EQ(shown.max.y - shown.min.y, 120 + 2 * padding);
    EXPECT_FLOAT_EQ(shown.max.y, 640 - 48);
    // The next frame is kept and the driver asks for no further repaint.
    ui.frame(layout);
    EXPECT_FALSE(ui.driver().discarded());
    EXPECT_EQ(ui.driver().repaint_after(), std::nullopt) << "settled";
}

TEST(ScrollAreaTest, IsAsTallAsItsContentUpToTheMaximum) {
    testing::Headless ui;
    Messages messages;
    ui.frame(std::ref(messages));
    ui.frame(std::ref(messages));
    const float spacing = ImGui::GetStyle().ItemSpacing.y;
    // Three 16-high rows with two spacings between them, still under the 100 maximum.
    EXPECT_FLOAT_EQ(messages.height, 3 * 16 + 2 * spacing);
    messages.count = 30;
    ui.frame(std::ref(messages));
    // Thirty rows need far more than 100, so the area stops at its maximum.
    EXPECT_FLOAT_EQ(messages.height, 100);
}

TEST(ScrollAreaTest, AnAreaThatGrewWithItsContentShowsNoScrollBarItDoesNotNeed) {
    testing::Headless ui;
    Messages messages;
    messages.count = 2;
    bool scroll_bar = true;
    const auto layout = std::ref(messages);
    // Three frames, so the two-row area has settled before it grows.
    for (int i = 0; i < 3; ++i) ui.frame(layout);
    // The content grows (still under the maximum): once the frames it asks for are drawn, as
    // the window draws them, it shows no scroll bar, though the area was shorter before.
    messages.count = 4;
    ui.frame(layout);
    // Keeps drawing while the driver asks for a repaint, as a window would, up to five more
    // frames.
    for (int i = 0; i < 5 && ui.driver().repaint_after(); ++i) ui.frame(layout);
    EXPECT_EQ(ui.driver().repaint_after(), std::nullopt) << "it comes to rest";
    ImGui::SetCurrentContext(ui.context());
    // The scroll area is a child window, so its window is picked out as the one with a parent.
    for (const ImGuiWindow* window : ImGui::GetCurrentContext()->Windows)
        if (window->ParentWindow != nullptr) scroll_bar = window->ScrollbarY;
    const float spacing = ImGui::GetStyle().ItemSpacing.y;
    EXPECT_FLOAT_EQ(messages.height, 4 * 16 + 3 * spacing);
    EXPECT_FALSE(scroll_bar);
}

TEST(ScrollAreaTest, StaysAtTheBottomAsTheContentGrows) {
    testing::Headless ui;
    Messages messages;
    messages.count = 20;
    ui.frame(std::ref(messages));
    ui.frame(std::ref(messages));
    // Twenty rows of 16 overflow the 100 maximum, so there is room to scroll.
    EXPECT_GT(messages.scroll_max, 0);
    EXPECT_FLOAT_EQ(messages.scroll, messages.scroll_max);  // starts at its end
    messages.count = 25;
    ui.frame(std::ref(messages));  // the frame the content grows in already shows the end
    EXPECT_FLOAT_EQ(messages.height, 100);
    EXPECT_FLOAT_EQ(messages.scroll, messages.scroll_max);
    const float grown_max = messages.scroll_max;
    // Scrolled away from the end, it stays where the reader put it.
    messages.scroll_to = 10;
    ui.frame(std::ref(messages));
    ui.frame(std::ref(messages));
    messages.count = 30;
    ui.frame(std::ref(messages));
    ui.frame(std::ref(messages));
    // With the reader away from the end, growth leaves the position at 10 while the scroll range
    // grows.
    EXPECT_FLOAT_EQ(messages.scroll, 10);
    EXPECT_GT(messages.scroll_max, grown_max);
}

// Lays the messages out in as many frames as the area takes to show a change.
void settle(testing::Headless& ui, Messages& messages) {
    // Two frames: one in which a change is measured, and one in which it is shown.
    ui.frame(std::ref(messages));
    ui.frame(std::ref(messages));
}

// Whether the area was at its end is decided before it changes size: lower (a line appears
// under it, the window shrinks), it is still at its end; taller, too.
TEST(ScrollAreaTest, StaysAtTheBottomWhenItGrowsLowerOrTaller) {
    testing::Headless ui;
    Messages messages;
    messages.count = 20;
    settle(ui, messages);
    ASSERT_FLOAT_EQ(messages.scroll, messages.scroll_max);
    // Shorter, taller and shorter again; 20 rows need 320, more than any of these, so each time
    // the area fills to its maximum.
    for (const float max_height : {60.0f, 140.0f, 40.0f}) {
        messages.max_height = max_height;
        settle(ui, messages);
        EXPECT_FLOAT_EQ(messages.height, max_height);
        EXPECT_GT(messages.scroll_max, 0) << max_height;
        EXPECT_FLOAT_EQ(messages.scroll, messages.scroll_max) << max_height;
    }
    // Scrolled away from the end, it stays where the reader put it as it changes size.
    messages.scroll_to = 10;
    settle(ui, messages);
    messages.max_height = 60;
    // Shrinking the area while it is scrolled away from the end leaves the reader's position as it
    // was.
    settle(ui, messages);
    EXPECT_FLOAT_EQ(messages.scroll, 10);
}

// An area shown again after a time out of sight opens at its end, wherever it was left.
TEST(ScrollAreaTest, AnAreaShownAgainOpensAtItsEnd) {
    testing::Headless ui;
    Messages messages;
    messages.count = 20;
    // One frame first, so the area exists before it is scrolled away from its end.
    ui.frame(std::ref(messages));
    messages.scroll_to = 10;
    settle(ui, messages);
    ASSERT_FLOAT_EQ(messages.scroll, 10);
    messages.shown = false;
    // One frame with the area not drawn.
    ui.frame(std::ref(messages));
    messages.shown = true;
    messages.count = 22;
    // Shown again with two more rows, it is expected at its new end and not back at 10.
    settle(ui, messages);
    EXPECT_GT(messages.scroll_max, 0);
    EXPECT_FLOAT_EQ(messages.scroll, messages.scroll_max);
}

TEST(StoreTest, KeepsValuesPerWindowAndPerContext) {
    testing::Headless ui;
    float kept = -1;
    ui.frame([] {
        ImGui::Begin("one");
        // The same key is stored in two windows with different values, so a shared slot would read
        // back 192.
        set_window_float("row a b", 250);
        set_window_bool("open", true);
        ImGui::End();
        ImGui::Begin("two");
        set_window_float("row a b", 192);
        ImGui::End();
    });
    ui.frame([&] {
        ImGui::Begin("one");
        kept = window_float("row a b", 0);
        EXPECT_TRUE(window_bool("open"));
        // A key never written reads back the default that is passed.
        EXPECT_EQ(window_int("absent", 5), 5);
        ImGui::End();
    });
    EXPECT_FLOAT_EQ(kept, 250);
    // The context's store is reached through the context pointer, outside any frame.
    context_store(ui.context()).SetInt(store_id("vokra-test"), 3);
    EXPECT_EQ(context_store(ui.context()).GetInt(store_id("vokra-test"), 0), 3);
    // Store keys are Dear ImGui string hashes of their names.
    EXPECT_EQ(store_id("vokra-ui-typography-pass"), ImHashStr("vokra-ui-typography-pass"));
}

TEST(AtlasTest, PicturesLiveInTheFontTextureAndAreDrawnWithInsetUvs) {
    testing::Headless ui;
    ImGuiContext* context = ui.context();
    // A 4 by 4 RGBA picture with every pixel opaque red.
    std::vector<std::uint8_t> red(4 * 4 * 4);
    for (std::size_t i = 0; i < red.size(); i += 4) {
        red[i] = 255;
        red[i + 3] = 255;
    }
    const IconId icon = add_icon(context, 4, 4, red);
    // Before the atlas is rebuilt the icon has no place in it, so its UVs are zero.
    EXPECT_EQ(icon_uv(context, icon).max.x, 0);  // not in the atlas yet
    build_font_atlas(context);
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    const IconUv uv = icon_uv(context, icon);
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    atlas.GetTexDataAsRGBA32(&pixels, &width, &height);
    // Integer texel coordinates of the icon's top-left UV.
    const int x = static_cast<int>(uv.min.x * static_cast<float>(width));
    const int y = static_cast<int>(uv.min.y * static_cast<float>(height));
    // The UV sits half a texel inside the picture, so sampling does not bleed into neighbouring
    // atlas pixels.
    EXPECT_FLOAT_EQ(uv.min.x * static_cast<float>(width),
                    static_cast<float>(x) + 0.5f);  // half a texel in
    // Half a texel in from each side leaves 4 - 0.5 - 0.5 = 3 texels between the UV corners.
    EXPECT_FLOAT_EQ((uv.max.x - uv.min.x) * static_cast<float>(width), 3);
    // The texel under the top-left UV holds the red picture: full red, no green, opaque.
    EXPECT_EQ(pixels[(y * width + x) * 4 + 0], 255);
    EXPECT_EQ(pixels[(y * width + x) * 4 + 1], 0);
    EXPECT_EQ(pixels[(y * width + x) * 4 + 3], 255);
    // Drawn with the font texture: no draw command of its own.
    ImDrawData* data = ui.frame([&] {
        testing::begin_test_window();
        // Drawn from (10, 10) to (62, 62), so a vertex at (10, 10) should carry the icon's
        // top-left UV.
        draw_icon(ImGui::GetWindowDrawList(), icon, ImVec2(10, 10), ImVec2(62, 62));
        ImGui::End();
    });
    bool found = false;
    for (int l = 0; l < data->CmdListsCount; ++l) {
        for (const ImDrawCmd& cmd : data->CmdLists[l]->CmdBuffer)
            EXPECT_EQ(cmd.TextureId, atlas.TexID);
        for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer)
            if (v.pos.x == 10 && v.pos.y == 10) {
                found = true;
                EXPECT_FLOAT_EQ(v.uv.x, uv.min.x);
                EXPECT_FLOAT_EQ(v.uv.y, uv.min.y);
            }
    }
    EXPECT_TRUE(found);
    // Fonts made again keep the picture.
    typography::apply(context);
    build_font_atlas(context);
    EXPECT_GT(icon_uv(context, icon).max.x, 0);
}

}  // namespace
}  // namespace vokra_ui
