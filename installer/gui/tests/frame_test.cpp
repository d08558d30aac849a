// The window's frame in a headless ImGui context: what it takes in from the workers, which
// screen it draws, the toast's life, and what send_command and the feedback refresh send.

#include <gtest/gtest.h>

#include <functional>

#include "installer/gui/tests/app_fixture.hpp"
#include "ui/tests/headless.hpp"

#include <imgui_internal.h>

namespace vokra_daxel::gui::testing {
namespace {

using namespace std::chrono_literals;
using vokra_ui::DARK;

// Each text goes in brackets on its own line, so failure messages show leading and trailing
// spaces.
std::string listing(const std::vector<DrawnText>& texts) {
    std::string all;
    for (const DrawnText& text : texts) all += "[" + text.text + "]\n";
    return all;
}

TEST(FrameTest, BeforeTheFirstViewTheCentreIsEmptyAndTheStatusBarSaysStartingWithASpinner) {
    HeadlessApp window;
    for (int i = 0; i < 30; ++i) window.frame();  // the spinner turns as time goes on
    const DrawnText* starting = window.text("Starting…");
    ASSERT_NE(starting, nullptr) << listing(window.texts());
    EXPECT_EQ(starting->colour, DARK.text);
    // 640 - 40 marks the top of the 40-high status bar at the bottom of the 640-high window.
    EXPECT_GT(starting->min.y, 640 - 40) << "in the status bar at the bottom";
    // The spinner: an arc in the text colour just left of the text, which asks to be drawn again.
    const auto spinner = vokra_ui::testing::colour_box_in(
        window.draw_data(), DARK.text, ImVec2(0, starting->min.y - 6),
        ImVec2(starting->min.x - 2, starting->max.y + 6));
    ASSERT_TRUE(spinner.has_value());
    EXPECT_GT(spinner->width(), 3);
    // The spinner asks for the next frame with a delay of zero; compare 1.0 while a toast shows
    // and nullopt at rest.
    EXPECT_EQ(window.repaint_after(), 0.0);
    // Only the brand words and the status bar: nothing in the central area.
    for (const DrawnText& text : window.texts()) {
        // Above y 80 are the brand words; below 600 is the status bar.
        EXPECT_TRUE(text.max.y < 80 || text.min.y > 640 - 40) << text.text;
    }
}

// The main list's View with two products.
View products_view() {
    View view = main_list_view();
    // Two cards, so the count line of the main-list case below reads "0 OF 2 INSTALLED".
    view.cards = {card("com.vokra.basso", "Basso"), card("com.vokra.vokra-tape-eq", "Tape EQ")};
    return view;
}

// The texts drawn between the bars.
std::vector<std::string> central_texts(const std::vector<DrawnText>& texts) {
    std::vector<std::string> central;
    for (const DrawnText& text : texts)
        if (text.min.y > 60 && text.max.y < 640 - 40) central.push_back(text.text);
    return central;
}

TEST(FrameTest, SeveralEventsWaitingAreAllTakenInOneFrameInOrder) {
    HeadlessApp window;
    const View view = products_view();
    // Seven events are queued before one frame takes them all. The last Failed wins the toast and
    // last_failure, and the Busy stays because no Idle follows it.
    window.worker->send(Event{Event::Problems{{Problem{"Basso", "a driver", true, std::nullopt}}}});
    window.worker->send(Event{Event::Failed{"the first failure"}});
    window.worker->send(
        Event{Busy{"Installing Vokra Basso…", std::pair<std::uint64_t, std::uint64_t>{0, 2}}});
    window.worker->send(Event{view});
    window.worker->send(Event{Event::Failed{"the second failure"}});
    window.worker->send(Event{Event::Done{"2 products installed."}});
    window.worker->send(Event{Event::Updated{"0.2.0"}});
    window.frame();

    const App& app = window.app;
    EXPECT_EQ(app.busy,
              (Busy{"Installing Vokra Basso…", std::pair<std::uint64_t, std::uint64_t>{0, 2}}));
    EXPECT_EQ(app.view, view);
    ASSERT_EQ(app.problems.size(), 1u);
    EXPECT_EQ(app.problems[0].what, "a driver");
    ASSERT_TRUE(app.toast);
    EXPECT_EQ(app.toast->text, "the second failure");
    // The toast's start is the frame's clock, and its twelve-second life is measured from there.
    EXPECT_EQ(app.toast->since, window.now);
    EXPECT_EQ(app.last_failure, "the second failure");
    EXPECT_EQ(app.note, "2 products installed.");
    EXPECT_EQ(app.ready_version, "0.2.0");
    EXPECT_NE(window.text("Installing Vokra Basso…"), nullptr) << listing(window.texts());
    // The progress pair {0, 2} is expected to read "1 of 2".
    EXPECT_NE(window.text("1 of 2"), nullptr) << listing(window.texts());
    EXPECT_NE(window.text("the second failure"), nullptr) << "the toast";
}

TEST(FrameTest, ViewThenIdleLeavesNothingBusyAndTheNewViewShown) {
    HeadlessApp window;
    window.worker->send(Event{products_view()});
    window.worker->send(Event{Event::Idle{}});
    window.frame();
    // Idle after the View clears busy, so the centre is drawn undimmed.
    EXPECT_FALSE(window.app.busy);
    EXPECT_EQ(window.app.view, products_view());
    EXPECT_EQ(window.text("Starting…"), nullptr);
    const DrawnText* basso = window.text("Basso");
    ASSERT_NE(basso, nullptr) << listing(window.texts());
    EXPECT_EQ(basso->colour, DARK.text) << "not dimmed: nothing is busy";
    // Once the layout has settled (new content may take a frame or two), nothing asks for
    // another frame.
    for (int i = 0; i < 3; ++i) window.frame();
    // nullopt means no frame is asked for at all.
    EXPECT_EQ(window.repaint_after(), std::nullopt) << "at rest nothing asks for a frame";
}

TEST(FrameTest, TheCentralAreaIsDimmedWhileTheWorkerIsBusy) {
    HeadlessApp window;
    window.worker->send(Event{products_view()});
    // Without an Idle the start's busy state stays, and that dims the centre.
    window.frame();  // still "Starting…"
    const DrawnText* basso = window.text("Basso");
    ASSERT_NE(basso, nullptr);
    // Dimming only lowers the alpha; the colour itself stays DARK.text.
    EXPECT_LT(basso->colour.a, 255);
    EXPECT_EQ((vokra_ui::Rgba{basso->colour.r, basso->colour.g, basso->colour.b, 255}), DARK.text);
}

TEST(FrameTest, WhenTheWorkerIsGoneTheStatusBarSaysItStoppedForTheRestOfTheRun) {
    HeadlessApp window;
    window.worker->send(Event{Event::Failed{"the home folder can't be made"}});
    // The worker ends after queueing a failure, and the next frame still takes that failure in.
    window.end_worker();
    window.frame();
    EXPECT_TRUE(window.app.worker_gone);
    EXPECT_FALSE(window.app.busy);
    EXPECT_EQ(window.app.last_failure, "the home folder can't be made");
    const DrawnText* stopped =
        window.text("Vokra Daxel stopped working: close it and start it again.");
    ASSERT_NE(stopped, nullptr) << listing(window.texts());
    EXPECT_EQ(stopped->colour, DARK.danger);
    EXPECT_EQ(window.text("Starting…"), nullptr);

    // A button still hands its command over: it can't be sent, and nothing turns busy.
    send_command(window.app, Command{Command::Check{}});
    // With the worker gone the command goes nowhere, so busy stays off and the stopped message
    // stays.
    EXPECT_TRUE(window.app.worker_gone);
    EXPECT_FALSE(window.app.busy);
    window.frame();
    EXPECT_NE(window.text("Vokra Daxel stopped working: close it and start it again."), nullptr);
}

TEST(FrameTest, TheToastLivesTwelveSecondsAskingForAFrameEachSecond) {
    HeadlessApp window;
    window.worker->send(Event{Event::Idle{}});
    window.worker->send(Event{Event::Failed{"the state can't be written"}});
    for (int i = 0; i < 3; ++i) window.frame();  // the layout settles
    const DrawnText* toast = window.text("the state can't be written");
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->colour, DARK.danger);
    // Anchored at the bottom right, 16 in from the right and 48 up from the bottom.
    EXPECT_LT(toast->max.x, 1040 - 16);
    EXPECT_LT(toast->max.y, 640 - 48);
    // The 60 bounds how far above the bottom margin the toast may start.
    EXPECT_GT(toast->min.y, 640 - 48 - 60);
    // While the toast shows, the window asks for a frame every second.
    EXPECT_EQ(window.repaint_after(), 1.0);

    // The life includes its last instant; one millisecond more ends it at the next frame.
    window.now += toast_life;  // 12.000 s: still shown
    window.frame();
    EXPECT_NE(window.text("the state can't be written"), nullptr);
    EXPECT_EQ(window.repaint_after(), 1.0);

    window.now += std::chrono::milliseconds(1);
    window.frame();
    EXPECT_EQ(window.text("the state can't be written"), nullptr);
    EXPECT_FALSE(window.app.toast);
    // With the toast gone, nothing asks for a frame.
    EXPECT_EQ(window.repaint_after(), std::nullopt);
    EXPECT_EQ(window.app.last_failure, "the state can't be written") << "kept for the feedback";
}

TEST(FrameTest, AToastFromAClockThatReadsEarlierIsShownAndItsCloseButtonEndsIt) {
    HeadlessApp window;
    window.worker->send(Event{Event::Idle{}});
    window.worker->send(Event{Event::Failed{"no"}});
    window.frame();
    // The clock moves back 30 s, so the time since the toast started is negative; the toast must
    // still show and not end.
    window.now -= std::chrono::seconds(30);
    window.frame();
    ASSERT_NE(window.text("no"), nullptr);
    // Clicking Close resets the toast at once, before the next frame is drawn.
    ASSERT_TRUE(window.click_text("Close"));
    EXPECT_FALSE(window.app.toast);
    window.frame();
    EXPECT_EQ(window.text("no"), nullptr);
}

TEST(FrameTest, SendCommandClearsTheToastTheNoteAndAPendingRemovalAndShowsWorking) {
    HeadlessApp window;
    window.worker->send(Event{products_view()});
    window.worker->send(Event{Event::Failed{"no"}});
    window.worker->send(Event{Event::Done{"Everything is up to date."}});
    window.worker->send(Event{Event::Idle{}});
    window.frame();
    // Set after the frame so the removal is pending when the command is sent.
    window.app.pending_removal = "com.vokra.basso";

    send_command(window.app, Command{Command::Install{"com.vokra.basso"}});
    EXPECT_FALSE(window.app.toast);
    EXPECT_FALSE(window.app.note);
    EXPECT_FALSE(window.app.pending_removal);
    // busy reads "Working…" without progress until the worker sends its own Busy.
    EXPECT_EQ(window.app.busy, (Busy{"Working…", std::nullopt}));
    // last_failure outlives the cleared toast.
    EXPECT_EQ(window.app.last_failure, "no");
    const std::vector<Command> sent = window.sent_commands();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(std::get<Command::Install>(sent[0].value).id, "com.vokra.basso");
    window.frame();
    EXPECT_NE(window.text("Working…"), nullptr);

    // The worker's own Busy replaces it.
    window.worker->send(Event{Busy{"Installing Vokra Basso…", std::nullopt}});
    window.frame();
    EXPECT_EQ(window.text("Working…"), nullptr);
    EXPECT_NE(window.text("Installing Vokra Basso…"), nullptr);
}

TEST(FrameTest, TheFeedbackThreadsAreAskedForOnceWhenTheInstallIdIsFirstKnown) {
    HeadlessApp window;
    window.frame();
    View view = products_view();
    // An empty install id asks for no refresh.
    view.install_id.clear();
    window.worker->send(Event{view});
    window.frame();
    EXPECT_TRUE(window.sent_requests().empty());

    window.worker->send(Event{products_view()});
    window.frame();
    // Two frames run before counting, yet only one Refresh is expected across them.
    window.frame();
    std::vector<FeedbackRequest> sent = window.sent_requests();
    ASSERT_EQ(sent.size(), 1u);
    // The Refresh carries the install id that the View brought.
    EXPECT_EQ(std::get<FeedbackRequest::Refresh>(sent[0].value).install_id,
              products_view().install_id);
    // The flag stays set, so the later View with a different id below sends nothing.
    EXPECT_TRUE(window.app.feedback_window.refresh_sent);

    view.install_id = "fedcba9876543210fedcba9876543210";
    window.worker->send(Event{view});
    window.frame();
    EXPECT_TRUE(window.sent_requests().empty());
}

TEST(FrameTest, OnceEverythingIsRemovedTheFeedbackWorkerIsToldOnce) {
    HeadlessApp window;
    View view = products_view();
    view.removed = true;
    window.worker->send(Event{view});
    window.worker->send(Event{Event::Idle{}});
    window.frame();
    window.frame();
    std::vector<FeedbackRequest> sent = window.sent_requests();
    // Refresh comes before Removed; the View carries products_view's install id.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<FeedbackRequest::Refresh>(sent[0].value));
    EXPECT_TRUE(std::holds_alternative<FeedbackRequest::Removed>(sent[1].value));
    EXPECT_NE(window.text("Vokra Daxel is removed"), nullptr);
}

TEST(FrameTest, TheScreenIsChosenInItsOrder) {
    struct Case {
        const char* name;
        std::function<void(View&)> change;
        bool confirm_remove_all;
        std::vector<std::string> shown;
        bool main_screen;
    };
    const auto no_change = [](View&) {};
    // The cases run from the screen that wins first. Removed wins even over the confirmation asked
    // for at start, and that confirmation wins over the main list. Set-up steps beat a missing
    // index, which beats unchosen formats.
    const Case cases[] = {
        {"before the first View", [](View& v) { v = View{}; }, false, {}, false},
        {"asked to remove everything at start",
         [](View& v) { v = View{}; },
         true,
         {"Remove Vokra Daxel?"},
         false},
        {"removed, whatever else",
         [](View& v) {
             v.removed = true;
             v.index_loaded = false;
         },
         true,
         {"Vokra Daxel is removed"},
         false},
        {"set-up steps",
         [](View& v) {
             v.setup_steps = {"copy"};
             v.index_loaded = false;
         },
         false,
         {"Set up"},
         false},
        {"no index",
         [](View& v) {
             v.index_loaded = false;
             v.formats_chosen = false;
         },
         false,
         {"Not connected"},
         false},
        {"no formats chosen",
         [](View& v) { v.formats_chosen = false; },
         false,
         {"Which plugin formats does your music software use?"},
         false},
        {"the main list",
         no_change,
         false,
         {"0 OF 2 INSTALLED", "PLUGINS · 2", "PLUGIN", "Vokra", "Basso", "Plugin",
          "AVAILABLE TO INSTALL", "INSTALL", "PLUGIN", "Vokra", "Tape EQ", "Plugin",
          "AVAILABLE TO INSTALL", "INSTALL"},
         true},
        {"the main list waiting for the removal's confirmation",
         no_change,
         true,
         {"Remove Vokra Daxel?"},
         false},
    };
    for (const Case& c : cases) {
        HeadlessApp window(c.confirm_remove_all);
        View view = products_view();
        c.change(view);
        // A View that isn't started is not sent, so the app stays as it was before its first View.
        if (view.started) window.worker->send(Event{view});
        window.worker->send(Event{Event::Idle{}});
        // One frame after the events must be enough to pick the screen.
        window.frame();
        // An empty centre, or the screen's first texts (a dialog's title).
        const std::vector<std::string> central = central_texts(window.texts());
        if (c.shown.empty()) {
            // An empty expectation requires the whole centre to be empty.
            EXPECT_EQ(central, c.shown) << c.name;
        } else {
            // Only the first texts are compared, because a dialog's title leads the centre.
            ASSERT_GE(central.size(), c.shown.size()) << c.name;
            EXPECT_EQ(std::vector<std::string>(central.begin(), central.begin() + c.shown.size()),
                      c.shown)
                << c.name;
        }
        EXPECT_EQ(is_main_screen(window.app), c.main_screen) << c.name;
        // close_on_keep follows the start's request to remove everything, whatever screen is
        // shown.
        EXPECT_EQ(window.app.close_on_keep, c.confirm_remove_all) << c.name;
    }
}

TEST(FrameTest, ADialogScreenStandsInACardFrame) {
    HeadlessApp window;
    View view = products_view();
    view.index_loaded = false;
    window.worker->send(Event{view});
    window.worker->send(Event{Event::Idle{}});
    window.frame();
    const DrawnText* title = window.text("Not connected");
    ASSERT_NE(title, nullptr);
    const auto outline = vokra_ui::testing::colour_box_in(window.draw_data(), DARK.border,
                                                          ImVec2(0, 60), ImVec2(1040, 600));
    // The border-coloured box searched for between the bars must enclose the title on its left,
    // top and bottom.
    ASSERT_TRUE(outline);
    EXPECT_LT(outline->min.x, title->min.x);
    EXPECT_LT(outline->min.y, title->min.y);
    EXPECT_GT(outline->max.y, title->max.y);
}

TEST(FrameTest, TheSettingsWindowIsAnchoredTopRightAndShownOnlyOverTheMainList) {
    HeadlessApp window;
    window.worker->send(Event{products_view()});
    window.worker->send(Event{Event::Idle{}});
    window.app.settings_open = true;
    window.frame();
    window.frame();  // a window takes its size from the frame before
    ASSERT_NE(window.text("Plugin formats"), nullptr) << listing(window.texts());
    ImGuiWindow* settings = ImGui::FindWindowByName("Settings");
    ASSERT_NE(settings, nullptr);
    // Its right edge sits 16 in from the right of the 1040-wide window, and its top sits at 64.
    EXPECT_FLOAT_EQ(settings->Pos.x + settings->Size.x, 1040 - 16);
    EXPECT_FLOAT_EQ(settings->Pos.y, 64);

    View view = products_view();
    view.formats_chosen = false;
    window.worker->send(Event{view});
    // Unchosen formats leave the main list, so the settings window is hidden while settings_open
    // stays set, and it comes back with the main list.
    window.frame();
    EXPECT_EQ(window.text("Plugin formats"), nullptr);
    EXPECT_TRUE(window.app.settings_open);
    window.worker->send(Event{products_view()});
    window.frame();
    EXPECT_NE(window.text("Plugin formats"), nullptr);

    // Its close button closes it.
    const ImGuiStyle& style = ImGui::GetStyle();
    const float size = ImGui::GetFontSize();
    // Aims at the title bar's close button, whose centre lies half a font size in from the frame
    // padding at the right and top; settings still points at the window found earlier.
    window.click(ImVec2(settings->Pos.x + settings->Size.x - style.FramePadding.x - size / 2,
                        settings->Pos.y + style.FramePadding.y + size / 2));
    EXPECT_FALSE(window.app.settings_open);
}

}  // namespace
}  // namespace vokra_daxel::gui::testing
