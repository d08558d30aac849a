/*
 * Tests the frame driver, which can discard a frame's first pass and lay it out again. GrowingCard
 * keeps its height in window storage from the pass before and asks for a discard when its content
 * outgrows it. The tests check that the second pass is the one shown, that a click counts once
 * across both passes, that a refused second discard becomes an immediate repaint, and that the
 * soonest repaint and a single time step win.
 */
#include "ui/frame_driver.hpp"

#include <gtest/gtest.h>

#include "ui/store.hpp"
#include "ui/tests/headless.hpp"
#include "ui/widgets.hpp"

namespace vokra_ui {
namespace {

using testing::colour_box;

// A card whose height is kept from the pass before, as the card grid keeps its row heights:
// when the content outgrows it, the pass is discarded and laid out again at the new height.
struct GrowingCard {
    float content = 80;
    int clicks = 0;
    int passes = 0;
    std::vector<float> heights;
    ImVec2 button_centre{};

    void operator()() {
        ++passes;
        testing::begin_test_window();
        // The first pass finds nothing stored and takes 50; later passes take what the pass before
        // used, never below 50.
        const float height = std::max(window_float("row height", 50), 50.0f);
        heights.push_back(height);
        float used = 0;
        frame(FrameLook{Margins::same(0), 0, DARK.surface_raised, DARK.border, 1}, [&] {
            const float top = ImGui::GetCursorScreenPos().y;
            clicks += secondary_button(DARK, "Keep");
            const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
            button_centre = ImVec2((min.x + max.x) / 2, (min.y + max.y) / 2);
            // Pads the card so its content, button included, reaches `content` points below the
            // top.
            ImGui::Dummy(ImVec2(200, content - (ImGui::GetCursorScreenPos().y - top)));
            // The item spacing added after the last item is left out, so used is the content's own
            // height.
            used = ImGui::GetCursorScreenPos().y - ImGui::GetStyle().ItemSpacing.y - top;
            const float spare = height - used;
            // Fills up to the kept height; taking off the spacing keeps the filler's own spacing
            // from overshooting it.
            if (spare > 0) ImGui::Dummy(ImVec2(200, spare - ImGui::GetStyle().ItemSpacing.y));
        });
        // With content 80 and a kept height of 50 the first pass asks for a discard; the 0.5
        // tolerance keeps rounding from asking every frame.
        if (used > height + 0.5f) request_discard("a card row grows to its content");
        set_window_float("row height", used);
        ImGui::End();
    }
};

TEST(FrameDriverTest, ADiscardedPassIsLaidOutAgainAtTheLargerHeight) {
    testing::Headless ui;
    GrowingCard card;
    // This one frame runs GrowingCard twice: at 50, then at the 80 the first pass stored.
    ImDrawData* shown = ui.frame(std::ref(card));
    EXPECT_TRUE(ui.driver().discarded());
    EXPECT_EQ(ui.driver().discard_reason(), "a card row grows to its content");
    EXPECT_EQ(card.passes, 2);
    ASSERT_EQ(card.heights.size(), 2u);
    EXPECT_FLOAT_EQ(card.heights[0], 50);
    EXPECT_NEAR(card.heights[1], 80, 0.01);
    // What is shown is the second pass: the card drawn at its full height.
    const auto fill = colour_box(shown, DARK.surface_raised);
    ASSERT_TRUE(fill);
    EXPECT_NEAR(fill->height(), 80, 1.5);
    // The next frame needs no second pass.
    ui.frame(std::ref(card));
    EXPECT_FALSE(ui.driver().discarded());
    EXPECT_EQ(card.passes, 3);
}

TEST(FrameDriverTest, AClickInAFrameThatIsLaidOutTwiceCountsOnce) {
    testing::Headless ui;
    GrowingCard card;
    ui.frame(std::ref(card));
    ui.frame(std::ref(card));
    const ImVec2 at = card.button_centre;
    // Hover, press, then release at the button's centre; the release lands in the frame laid out
    // twice.
    ui.frame_with_mouse(at, false, std::ref(card));
    ui.frame_with_mouse(at, true, std::ref(card));
    card.content = 140;  // the card grows in the frame the click lands in
    const int passes = card.passes;
    ui.frame_with_mouse(at, false, std::ref(card));
    EXPECT_TRUE(ui.driver().discarded());
    EXPECT_EQ(card.passes, passes + 2);
    EXPECT_EQ(card.clicks, 1);
    ui.frame_with_mouse(at, false, std::ref(card));
    EXPECT_EQ(card.clicks, 1);
}

TEST(FrameDriverTest, ASecondPassCannotBeDiscardedAndAsksForARepaint) {
    testing::Headless ui;
    std::vector<bool> accepted;
    ui.frame([&] { accepted.push_back(request_discard("always")); });
    // The first pass's request is accepted, the second pass's refused.
    EXPECT_EQ(accepted, (std::vector<bool>{true, false}));
    ASSERT_TRUE(ui.driver().repaint_after());
    EXPECT_EQ(*ui.driver().repaint_after(), 0);
}

TEST(FrameDriverTest, KeepsTheSoonestRepaintAskedFor) {
    testing::Headless ui;
    ui.frame([] {});
    EXPECT_FALSE(ui.driver().repaint_after());
    ui.frame([] {
        request_repaint(1.0);
        request_repaint(0.25);
        request_repaint(3.0);
    });
    ASSERT_TRUE(ui.driver().repaint_after());
    // Of 1.0, 0.25 and 3.0 the smallest is kept, and the next frame without a request clears it.
    EXPECT_DOUBLE_EQ(*ui.driver().repaint_after(), 0.25);
    ui.frame([] {});
    EXPECT_FALSE(ui.driver().repaint_after());
}

TEST(FrameDriverTest, TheSecondPassTakesNoTimeOfItsOwn) {
    testing::Headless ui;
    ui.frame([] {});
    const double before = ImGui::GetTime();
    bool asked = false;
    ui.frame([&] {
        if (!asked) asked = request_discard("again");
    });
    // One frame step of 1/60 s passed, although that frame was laid out twice.
    EXPECT_NEAR(ImGui::GetTime() - before, 1.0 / 60, 1e-4);
}

}  // namespace
}  // namespace vokra_ui
