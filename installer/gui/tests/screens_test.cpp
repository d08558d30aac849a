// The dialog screens and the settings body in a headless context: what they draw, in which
// styles and colours, and what their buttons and boxes send.

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <optional>
#include <string>
#include <vector>

#include "installer/gui/screens.hpp"
#include "installer/gui/tests/app_fixture.hpp"
#include "ui/tests/headless.hpp"

namespace vokra_daxel::gui::testing {
namespace {

using vokra_ui::DARK;
using vokra_ui::Rgba;

// Joins every drawn text, each in brackets on its own line, so that a failed assertion shows what
// the frame drew instead of the text it looked for.
std::string listing(const std::vector<DrawnText>& texts) {
    std::string all;
    for (const DrawnText& text : texts) all += "[" + text.text + "]\n";
    return all;
}

// Lets the window take in the View, go idle and settle its layout.
void show(HeadlessApp& window, const View& view) {
    // The View goes first and the Idle after it; without the Idle the app stays busy and every
    // screen is dimmed, as BusyScreenTest relies on.
    window.worker->send(Event{view});
    window.worker->send(Event{Event::Idle{}});
    for (int i = 0; i < 3; ++i) window.frame();
}

// With formats_chosen false, the main list's View brings up the formats screen instead of the
// list.
View formats_view() {
    View view = main_list_view();
    view.formats_chosen = false;
    return view;
}

// Also clearing index_loaded gives the "Not connected" screen; WelcomeTest adds setup steps to the
// same View to get the welcome screen instead.
View not_connected_view() {
    View view = main_list_view();
    view.index_loaded = false;
    view.formats_chosen = false;
    return view;
}

// The texts drawn between the bars, joined by spaces (a wrapped text comes back whole).
std::string central_words(const HeadlessApp& window) {
    // Keeps texts lying wholly below y 60 and above 600, which leaves out the top bar and the
    // bottom 40 points of a 640-high display; a text from y 70 to 86 counts, one from 610 to 626
    // does not.
    std::string words;
    for (const DrawnText& text : window.texts())
        if (text.min.y > 60 && text.max.y < 640 - 40)
            words += (words.empty() ? "" : " ") + text.text;
    return words;
}

// A colour as drawn inside a disabled region.
Rgba dimmed(Rgba colour) {
    // Rounds 255 times the style's disabled alpha to the nearest byte: a DisabledAlpha of 0.5
    // gives 127.5 + 0.5 = 128.
    colour.a = static_cast<std::uint8_t>(255 * ImGui::GetStyle().DisabledAlpha + 0.5f);
    return colour;
}

// Whether the check box of the label shows its mark (in the colour) in the last frame.
bool ticked(const HeadlessApp& window, std::string_view box, Rgba mark = DARK.text) {
    // A missing label records a failure but returns false, so the test goes on and reports its
    // other checks too.
    const DrawnText* label = window.text(box);
    if (label == nullptr) {
        ADD_FAILURE() << "no box " << box;
        return false;
    }
    // The mark is looked for in a strip left of the label, from 28 to 3 points before its left
    // edge and 3 points above and below its line.
    return vokra_ui::testing::colour_box_in(window.draw_data(), mark,
                                            ImVec2(label->min.x - 28, label->min.y - 3),
                                            ImVec2(label->min.x - 3, label->max.y + 3))
        .has_value();
}

// Yields nullopt unless exactly one command was sent and it is SetFormats, so no command, or an
// extra one, makes the comparison with the expected formats fail.
std::optional<std::vector<Format>> formats_sent(HeadlessApp& window) {
    const std::vector<Command> sent = window.sent_commands();
    if (sent.size() != 1 || !std::holds_alternative<Command::SetFormats>(sent[0].value))
        return std::nullopt;
    return std::get<Command::SetFormats>(sent[0].value).formats;
}

TEST(DialogScreenTest, TitleInTitleStyleThenTheExplanationWrappedAtMost640PointsWide) {
    // A wide display, where the content reaches its 640-point limit, and a narrow one, where the
    // card must shrink to fit.
    for (const float display_width : {1040.0f, 560.0f}) {
        HeadlessApp window(false, ImVec2(display_width, 640));
        show(window, formats_view());
        const DrawnText* title = window.text("Which plugin formats does your music software use?");
        ASSERT_NE(title, nullptr) << listing(window.texts());
        EXPECT_EQ(title->colour, DARK.text);
        EXPECT_FLOAT_EQ(title->size, 16);
        std::vector<const DrawnText*> explanation;
        for (const DrawnText& text : window.texts())
            if (text.colour == DARK.text_weak && text.min.y > title->max.y && text.max.y < 640 - 40)
                explanation.push_back(&text);
        // At least two lines of weak text show that the explanation wrapped instead of running off
        // as one line.
        ASSERT_GE(explanation.size(), 2u) << "wrapped: " << listing(window.texts());
        EXPECT_TRUE(explanation[0]->text.starts_with("VST3 works in nearly every DAW"));
        // The card frame: 18 points around content at most 640 wide, inside the window.
        const auto outline = vokra_ui::testing::colour_box_in(
            window.draw_data(), DARK.border, ImVec2(0, 60), ImVec2(display_width, 600));
        ASSERT_TRUE(outline);
        // (A one-point line's vertices stand half a point out on either side, plus its fringe.)
        EXPECT_NEAR(outline->min.x + 1, title->min.x - 18, 0.5);
        if (display_width > 700) {
            // On the wide display the outline's width less the 2 points of line and fringe is 640
            // + 2 × 18 = 676; the narrow one only has to stay inside the display.
            EXPECT_NEAR(outline->width() - 2, 640 + 36, 0.5);
        } else {
            EXPECT_LE(outline->max.x, display_width);
        }
        for (const DrawnText* line : explanation) {
            EXPECT_FLOAT_EQ(line->size, 13);
            // Each explanation line ends within 640 points of the title's left edge and inside the
            // card's right padding, with 1 point allowed for the outline.
            EXPECT_LE(line->max.x, title->min.x + 640);
            EXPECT_LE(line->max.x, outline->max.x - 18 + 1);
        }
        // Title, explanation, the boxes and the button, 10 points apart.
        const DrawnText* vst3 = window.text("VST3");
        const DrawnText* clap = window.text("CLAP");
        const DrawnText* go = window.text("Continue");
        ASSERT_TRUE(vst3 && clap && go);
        EXPECT_LT(explanation.back()->max.y, vst3->min.y);
        EXPECT_LT(vst3->max.y, clap->min.y);
        EXPECT_LT(clap->max.y, go->min.y);
        // The gap between title and explanation is 10 points, give or take 4.
        EXPECT_NEAR(explanation[0]->min.y - title->max.y, 10, 4);
    }
}

TEST(FormatsScreenTest, ContinueSendsTheTickedFormatsInOrderAndIsDisabledWithNone) {
    HeadlessApp window;
    show(window, formats_view());
    EXPECT_TRUE(ticked(window, "VST3"));
    EXPECT_TRUE(ticked(window, "CLAP"));
    ASSERT_NE(window.text("Continue"), nullptr);
    // The label of an enabled button is drawn in the background colour; disabled, it takes the
    // dimmed alpha.
    EXPECT_EQ(window.text("Continue")->colour, DARK.background) << "enabled";

    ASSERT_TRUE(window.click_text("VST3"));
    ASSERT_TRUE(window.click_text("CLAP"));
    // A click changes the app's fields at once, but the boxes and the button only change when the
    // next frame is drawn.
    EXPECT_FALSE(window.app.vst3_ticked);
    EXPECT_FALSE(window.app.clap_ticked);
    window.frame();
    EXPECT_FALSE(ticked(window, "VST3"));
    EXPECT_FALSE(ticked(window, "CLAP"));
    EXPECT_EQ(window.text("Continue")->colour, dimmed(DARK.background)) << "disabled";
    // A click on the disabled Continue sends nothing and does not make the app busy.
    ASSERT_TRUE(window.click_text("Continue"));
    EXPECT_TRUE(window.sent_commands().empty()) << "no empty choice";
    EXPECT_FALSE(window.app.busy);

    ASSERT_TRUE(window.click_text("CLAP"));
    window.frame();
    EXPECT_TRUE(ticked(window, "CLAP"));
    EXPECT_EQ(window.text("Continue")->colour, DARK.background);
    ASSERT_TRUE(window.click_text("Continue"));
    // Only the box still ticked is sent.
    EXPECT_EQ(formats_sent(window), std::vector<Format>{Format::Clap});

    // The screen stays, dimmed, until a View with the choice arrives.
    window.frame();
    ASSERT_NE(window.text("Continue"), nullptr);
    EXPECT_EQ(window.text("Continue")->colour, dimmed(DARK.background));
    // A View with formats chosen replaces the formats screen with the list, so Continue is gone.
    show(window, main_list_view());
    EXPECT_EQ(window.text("Continue"), nullptr);
}

TEST(FormatsScreenTest, BothBoxesSendClapThenVst3) {
    HeadlessApp window;
    show(window, formats_view());
    ASSERT_TRUE(window.click_text("Continue"));
    // With both boxes ticked the order is CLAP then VST3, although VST3 is drawn above CLAP.
    EXPECT_EQ(formats_sent(window), (std::vector<Format>{Format::Clap, Format::Vst3}));
}

class SettingsTest : public ::testing::Test {
protected:
    // The main list with the formats in effect and the settings open.
    void open_with(std::vector<Format> formats) {
        View view = main_list_view();
        view.formats = std::move(formats);
        // Set before the View is shown, so that the settings are open from the first frame that
        // draws the list.
        window.app.settings_open = true;
        show(window, view);
        ASSERT_NE(window.text("Plugin formats"), nullptr) << listing(window.texts());
    }

    HeadlessApp window;
};

TEST_F(SettingsTest, BodyHasItsHeadingExplanationBoxesAndRemoveButton) {
    open_with({Format::Clap, Format::Vst3});
    const DrawnText* heading = window.text("Plugin formats");
    EXPECT_EQ(heading->colour, DARK.text);
    // The settings heading is smaller than a dialog title (14 against 16), and its explanation
    // smaller than a dialog's (11 against 13).
    EXPECT_FLOAT_EQ(heading->size, 14);
    const DrawnText* explanation = nullptr;
    for (const DrawnText& text : window.texts())
        if (text.text.starts_with("VST3 works in nearly every DAW")) explanation = &text;
    ASSERT_NE(explanation, nullptr) << listing(window.texts());
    EXPECT_EQ(explanation->colour, DARK.text_weak);
    EXPECT_FLOAT_EQ(explanation->size, 11);
    // Looked up by name in the current ImGui context, to measure the settings window's width.
    ImGuiWindow* settings = ImGui::FindWindowByName("Settings");
    ASSERT_NE(settings, nullptr);
    EXPECT_GE(settings->Size.x, 360);
    EXPECT_LT(settings->Size.x, 360 + 40) << "the explanation wraps at 360 points";
    const DrawnText* vst3 = window.text("VST3");
    const DrawnText* clap = window.text("CLAP");
    const DrawnText* remove = window.text("Remove Vokra Daxel…");
    ASSERT_TRUE(vst3 && clap && remove);
    EXPECT_LT(vst3->max.y, clap->min.y);
    EXPECT_LT(clap->max.y, remove->min.y);
    EXPECT_EQ(remove->colour, DARK.text);
}

TEST_F(SettingsTest, BoxesFollowTheFormatsInEffectAndAChangeIsSentAtOnce) {
    open_with({Format::Clap, Format::Vst3});
    EXPECT_TRUE(ticked(window, "VST3"));
    EXPECT_TRUE(ticked(window, "CLAP"));
    ASSERT_TRUE(window.click_text("VST3"));
    // Unlike the formats screen there is no Continue: unticking a box sends the remaining formats
    // straight away.
    EXPECT_EQ(formats_sent(window), std::vector<Format>{Format::Clap});
    // Until the worker's View comes, the boxes show both, dimmed.
    window.frame();
    EXPECT_TRUE(ticked(window, "VST3", dimmed(DARK.text)));
    EXPECT_TRUE(ticked(window, "CLAP", dimmed(DARK.text)));

    // The worker's View with only CLAP in effect is what unticks VST3 on screen.
    View view = main_list_view();
    view.formats = {Format::Clap};
    show(window, view);
    EXPECT_FALSE(ticked(window, "VST3"));
    EXPECT_TRUE(ticked(window, "CLAP"));
    ASSERT_TRUE(window.click_text("VST3"));
    // Ticking VST3 again sends both, CLAP first.
    EXPECT_EQ(formats_sent(window), (std::vector<Format>{Format::Clap, Format::Vst3}));
}

TEST_F(SettingsTest, TheLastFormatInEffectCannotBeUnticked) {
    open_with({Format::Vst3});
    EXPECT_TRUE(ticked(window, "VST3"));
    EXPECT_FALSE(ticked(window, "CLAP"));
    // Unticking the only format in effect sends nothing and does not make the app busy; the next
    // frame draws the box ticked again.
    ASSERT_TRUE(window.click_text("VST3"));
    EXPECT_TRUE(window.sent_commands().empty());
    EXPECT_FALSE(window.app.busy);
    window.frame();
    EXPECT_TRUE(ticked(window, "VST3")) << "shown ticked again";
    EXPECT_FALSE(ticked(window, "CLAP"));
}

TEST_F(SettingsTest, RemoveLeadsToTheConfirmationAndKeepItBackToTheList) {
    open_with({Format::Clap, Format::Vst3});
    // Remove sends nothing; it only closes the settings and opens the confirmation in the app's
    // own state.
    ASSERT_TRUE(window.click_text("Remove Vokra Daxel…"));
    EXPECT_FALSE(window.app.settings_open);
    EXPECT_TRUE(window.app.confirm_remove_all);
    EXPECT_TRUE(window.sent_commands().empty());
    window.frame();
    EXPECT_EQ(window.text("Plugin formats"), nullptr);
    EXPECT_NE(window.text("Remove Vokra Daxel?"), nullptr) << listing(window.texts());
    EXPECT_FALSE(is_main_screen(window.app));

    // Reached from the settings, Keep it goes back to the main list instead of closing the window.
    ASSERT_TRUE(window.click_text("Keep it"));
    EXPECT_FALSE(window.app.confirm_remove_all);
    EXPECT_FALSE(window.app.close_asked) << "the window stays";
    EXPECT_TRUE(window.sent_commands().empty());
    window.frame();
    EXPECT_TRUE(is_main_screen(window.app));
    EXPECT_EQ(window.text("Remove Vokra Daxel?"), nullptr);
}

TEST(ConfirmRemoveAllTest, OpenedToRemoveEverythingKeepItClosesTheWindow) {
    // The app is created to remove everything, so the confirmation shows before any View has come
    // from the worker.
    HeadlessApp window(true);
    window.frame();
    window.frame();
    // From the first frame, before any View (dimmed while the worker starts).
    EXPECT_EQ(central_words(window),
              "Remove Vokra Daxel? " +
                  std::string("This takes out every Vokra plugin, Vokra Player "
                              "and the sounds Vokra Daxel installed, and then "
                              "the daxel itself. Your own presets and projects "
                              "stay.") +
                  " Remove everything Keep it");
    // A View with the index not loaded would give the "Not connected" screen; the confirmation
    // still wins over it.
    View view = main_list_view();
    view.index_loaded = false;
    show(window, view);
    EXPECT_NE(window.text("Remove Vokra Daxel?"), nullptr) << "whatever the View says";
    ASSERT_TRUE(window.click_text("Keep it"));
    EXPECT_TRUE(window.app.close_asked);
    EXPECT_FALSE(window.app.confirm_remove_all);
    EXPECT_TRUE(window.sent_commands().empty());
}

TEST(ConfirmRemoveAllTest, RemoveEverythingIsADangerButtonThatSendsAndTheScreenStays) {
    HeadlessApp window(true);
    show(window, main_list_view());
    const DrawnText* remove = window.text("Remove everything");
    ASSERT_NE(remove, nullptr) << listing(window.texts());
    EXPECT_EQ(remove->colour, DARK.background);
    EXPECT_FLOAT_EQ(remove->size, 14);
    // The danger fill is looked for up to 30 points beside the label and 20 points above and below
    // it.
    const auto fill = vokra_ui::testing::colour_box_in(
        window.draw_data(), DARK.danger, ImVec2(remove->min.x - 30, remove->min.y - 20),
        ImVec2(remove->max.x + 30, remove->max.y + 20));
    ASSERT_TRUE(fill);
    // The fill is at least 36 points tall, a full button and not just the text's background.
    EXPECT_GE(fill->height(), 36);
    EXPECT_LT(fill->min.x, remove->min.x);
    EXPECT_GT(fill->max.x, remove->max.x);
    const DrawnText* keep = window.text("Keep it");
    ASSERT_NE(keep, nullptr);
    EXPECT_GT(keep->min.x, fill->max.x) << "on the same row, right of it";
    EXPECT_NEAR(keep->centre().y, remove->centre().y, 1);

    ASSERT_TRUE(window.click_text("Remove everything"));
    const std::vector<Command> sent = window.sent_commands();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<Command::RemoveEverything>(sent[0].value));
    // Sending the removal keeps the confirmation open and the window not asked to close, so the
    // outcome can still be shown.
    EXPECT_TRUE(window.app.confirm_remove_all);
    EXPECT_FALSE(window.app.close_asked);
    window.frame();
    ASSERT_NE(window.text("Remove Vokra Daxel?"), nullptr);
    EXPECT_EQ(window.text("Remove everything")->colour, dimmed(DARK.background));

    // A failed removal offers it again; a done one ends on the removed screen.
    window.worker->send(Event{Event::Failed{"the state can't be written"}});
    show(window, main_list_view());
    EXPECT_EQ(window.text("Remove everything")->colour, DARK.background);
    ASSERT_TRUE(window.click_text("Close"));  // the toast
    // A View with removed set replaces the confirmation with the removed screen.
    View removed = main_list_view();
    removed.removed = true;
    show(window, removed);
    EXPECT_EQ(central_words(window),
              "Vokra Daxel is removed The plugins, Vokra Player and the sounds it installed are "
              "gone. You can close this window.");
}

TEST(NotConnectedTest, NamesTheBuiltInHostAndTryAgainChecks) {
    HeadlessApp window;
    show(window, not_connected_view());
    // The message names the host that Vokra Daxel tries to reach, and central_words shows it under
    // the "Not connected" heading.
    EXPECT_EQ(not_connected_text(),
              "Vokra Daxel can't reach daxel.vokra.com. Check that this computer is online, then "
              "try again.");
    EXPECT_EQ(central_words(window), "Not connected " + not_connected_text() + " Try again");
    ASSERT_TRUE(window.click_text("Try again"));
    const std::vector<Command> sent = window.sent_commands();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<Command::Check>(sent[0].value));
}

TEST(WelcomeTest, NamesTheStepsAndSetUpSendsSetUp) {
    HeadlessApp window;
    View view = not_connected_view();
    view.setup_steps = {"copy Vokra Daxel", "make the plugin folders"};
    show(window, view);
    // The steps are joined with "and" into the sentence, and "Set up" is both the title and the
    // button's label.
    EXPECT_EQ(central_words(window), "Set up copy Vokra Daxel and make the plugin folders Set up");
    const DrawnText* button = nullptr;
    // The button comes after the title, so the loop keeps the second "Set up" and the click lands
    // on the button, not on the title.
    for (const DrawnText& text : window.texts())
        if (text.text == "Set up") button = &text;  // the last one
    ASSERT_NE(button, nullptr);
    window.click(button->centre());
    const std::vector<Command> sent = window.sent_commands();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<Command::SetUp>(sent[0].value));
}

// While the worker is busy every screen and the settings are dimmed and ignore clicks.
TEST(BusyScreenTest, IgnoresEveryClick) {
    // Each case is a screen, whether the app starts on the confirmation, whether the settings are
    // open, and the labels to click on it.
    const struct {
        const char* name;
        View view;
        bool remove_at_start;
        bool settings;
        std::vector<const char*> clicks;
    } cases[] = {
        {"formats", formats_view(), false, false, {"VST3", "CLAP", "Continue"}},
        {"not connected", not_connected_view(), false, false, {"Try again"}},
        {"confirmation", main_list_view(), true, false, {"Remove everything", "Keep it"}},
        {"settings", main_list_view(), false, true, {"VST3", "CLAP", "Remove Vokra Daxel…"}},
    };
    for (const auto& c : cases) {
        HeadlessApp window(c.remove_at_start);
        window.app.settings_open = c.settings;
        window.worker->send(Event{c.view});  // no Idle: still "Starting…"
        for (int i = 0; i < 3; ++i) window.frame();
        ASSERT_TRUE(window.app.busy) << c.name;
        for (const char* text : c.clicks) {
            ASSERT_NE(window.text(text), nullptr) << c.name << ": " << text;
            // Only the alpha is compared, because button labels and box labels are drawn in
            // different colours but share the dimmed alpha.
            EXPECT_EQ(window.text(text)->colour.a, dimmed(DARK.text).a) << c.name << ": " << text;
            ASSERT_TRUE(window.click_text(text)) << c.name;
        }
        EXPECT_TRUE(window.sent_commands().empty()) << c.name;
        // The boxes stay ticked as they started, so the clicks on VST3 and CLAP changed nothing.
        EXPECT_TRUE(window.app.vst3_ticked && window.app.clap_ticked) << c.name;
        EXPECT_EQ(window.app.confirm_remove_all, c.remove_at_start) << c.name;
        EXPECT_EQ(window.app.settings_open, c.settings) << c.name;
        EXPECT_FALSE(window.app.close_asked) << c.name;
    }
}

}  // namespace
}  // namespace vokra_daxel::gui::testing
