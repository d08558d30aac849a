/*
 * Checks drawn_texts, which reads back the texts a headless frame drew. Each test lays out labels
 * in a test window and compares each drawn text's string, colour, size and place with what the
 * layout reported. listing() renders the result for failure messages.
 */
#include "ui/drawn_text.hpp"

#include <gtest/gtest.h>

#include "ui/layout.hpp"
#include "ui/tests/headless.hpp"
#include "ui/text.hpp"
#include "ui/widgets.hpp"

namespace vokra_ui {
namespace {

// What a frame drew, as "text" lines a person can read in a failure message.
std::string listing(const std::vector<DrawnText>& texts) {
    std::string all;
    // The brackets make leading and trailing spaces visible in a failure message.
    for (const DrawnText& text : texts) all += "[" + text.text + "]\n";
    return all;
}

TEST(DrawnTextTest, TextsComeBackWithTheirSpacesPlaceColourAndSize) {
    testing::Headless ui;
    ImVec2 status_at, title_at, starting_size;
    const std::vector<DrawnText> texts = drawn_texts(ui.frame([&] {
        testing::begin_test_window();
        // Taken before the label, so the drawn text's left edge must lie within 1.5 points of it.
        title_at = ImGui::GetCursorScreenPos();
        label(styled_text("Which plugin formats does your music software use?", TITLE, DARK.text));
        label(caps_text("checked 2 minutes ago · daxel.vokra.com", DARK.text_weak));
        status_at = ImGui::GetCursorScreenPos();
        starting_size = text_size(styled_text("Starting…", BODY, DARK.text));
        label(styled_text("Starting…", BODY, DARK.text));
        ImGui::End();
    }));
    ASSERT_EQ(texts.size(), 3u) << listing(texts);
    EXPECT_EQ(texts[0].text, "Which plugin formats does your music software use?");
    EXPECT_EQ(texts[0].colour, DARK.text);
    EXPECT_NEAR(texts[0].size, TITLE.size, 0.01);
    EXPECT_NEAR(texts[0].min.x, title_at.x, 1.5);
    // caps_text upper-cases the whole text, the middle dot kept, and it comes back as one text.
    EXPECT_EQ(texts[1].text, "CHECKED 2 MINUTES AGO · DAXEL.VOKRA.COM");
    EXPECT_EQ(texts[1].colour, DARK.text_weak);
    EXPECT_NEAR(texts[1].size, caps_size, 0.01);

    const DrawnText* starting = find_text(texts, "Starting…");
    ASSERT_NE(starting, nullptr);
    EXPECT_NEAR(starting->min.x, status_at.x, 1.5);
    EXPECT_NEAR(starting->min.y, status_at.y, 3);
    EXPECT_NEAR(starting->max.x - starting->min.x, starting_size.x, 1.5);
    // The drawn text begins with "Starting" yet this lookup finds nothing, so find_text does not
    // match on a prefix.
    EXPECT_EQ(find_text(texts, "Starting"), nullptr);
}

TEST(DrawnTextTest, TextsSideBySideStaySeparateAndADisabledOneIsDimmed) {
    testing::Headless ui;
    const std::vector<DrawnText> texts = drawn_texts(ui.frame([&] {
        testing::begin_test_window();
        {
            Row row("brand");
            row.item();
            label(styled_text("Vokra", BRAND, DARK.accent));
            row.item();
            label(styled_text("Daxel", BRAND, DARK.text));
            row.item();
            label(styled_text("Sounds", BRAND, DARK.text));
        }
        {
            const Disabled disabled(true);
            label(styled_text("Install", BODY, DARK.text));
        }
        ImGui::End();
    }));
    // Three row items and one label give four texts: items side by side are not merged into one.
    ASSERT_EQ(texts.size(), 4u) << listing(texts);
    EXPECT_EQ(texts[0].text, "Vokra");
    EXPECT_EQ(texts[0].colour, DARK.accent);
    EXPECT_EQ(texts[1].text, "Daxel");
    EXPECT_EQ(texts[2].text, "Sounds");  // the row's spacing is wider than a space
    EXPECT_GT(texts[2].min.x, texts[1].max.x);
    EXPECT_EQ(texts[3].text, "Install");
    // The label under Disabled comes back with its alpha lowered below opaque.
    EXPECT_LT(texts[3].colour.a, 255);
}

// A null draw data pointer gives an empty list instead of failing.
TEST(DrawnTextTest, NoDrawDataGivesNoTexts) { EXPECT_TRUE(drawn_texts(nullptr).empty()); }

}  // namespace
}  // namespace vokra_ui
