// The top bar, the status bar and the toast in a headless context: their texts, styles and
// colours, where they stand, and what their buttons do.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "installer/gui/bars.hpp"
#include "installer/gui/service_host.hpp"
#include "installer/gui/tests/app_fixture.hpp"
#include "tools/testkit/file_helpers.hpp"
#include "tools/testkit/wait.hpp"
#include "ui/date_size.hpp"
#include "ui/tests/headless.hpp"
#include "ui/text.hpp"
#include "ui/theme.hpp"

namespace vokra_daxel::gui::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vokra_daxel::testing::TempFolder;
using vokra_ui::DARK;
using vokra_ui::Rgba;

// Every text of a frame with its top-left corner, one per line, for failure messages.
std::string listing(const std::vector<DrawnText>& texts) {
    std::string all;
    for (const DrawnText& text : texts)
        all += "[" + text.text + "] at " + std::to_string(text.min.x) + "," +
               std::to_string(text.min.y) + "\n";
    return all;
}

// Sends the view and then Idle as the worker would, and lays out three frames before anything is
// read from the last one.
void show(HeadlessApp& window, const View& view) {
    window.worker->send(Event{view});
    window.worker->send(Event{Event::Idle{}});
    for (int i = 0; i < 3; ++i) window.frame();
}

// A colour as a disabled widget draws it: its alpha replaced by the style's DisabledAlpha scaled
// to 0..255 and rounded, so 0.5 gives 128.
Rgba dimmed(Rgba colour) {
    colour.a = static_cast<std::uint8_t>(255 * ImGui::GetStyle().DisabledAlpha + 0.5f);
    return colour;
}

// Unlike the fixture's card, the name is the bare id and the id gets a fixed prefix, with the row
// state chosen by the test.
Card card(std::string id, RowState state) {
    Card made;
    made.name = id;
    made.id = "com.vokra." + std::move(id);
    made.kind = vokra_daxel_index::Kind::Plugin;
    made.state = state;
    return made;
}

// The host as the status bar shows it, in capitals; every status line expected below ends with it.
const std::string host = vokra_ui::upper_case(std::string(service_host()));

// With formats_chosen false the update buttons are absent; the same App then gets the main list
// view, and the check button appears more than 12 points right of the brand, centred on its line.
TEST(TopBarTest, BrandWordsAndOnTheMainScreenTheUpdateButtons) {
    HeadlessApp window;
    View view = main_list_view();
    view.formats_chosen = false;
    show(window, view);
    const DrawnText* vokra = window.text("Vokra");
    const DrawnText* daxel = window.text("Daxel");
    ASSERT_TRUE(vokra && daxel) << listing(window.texts());
    EXPECT_EQ(vokra->colour, DARK.accent);
    EXPECT_EQ(daxel->colour, DARK.text);
    EXPECT_FLOAT_EQ(vokra->size, 24);
    EXPECT_FLOAT_EQ(daxel->size, 24);
    EXPECT_GT(daxel->min.x, vokra->max.x);
    EXPECT_FLOAT_EQ(daxel->min.y, vokra->min.y);
    EXPECT_EQ(window.text("↻"), nullptr) << "only on the main screen";

    show(window, main_list_view());
    const DrawnText* check = window.text("↻");
    ASSERT_NE(check, nullptr) << listing(window.texts());
    EXPECT_EQ(check->colour, DARK.text);
    EXPECT_FLOAT_EQ(check->size, 16);
    EXPECT_GT(check->min.x, window.text("Daxel")->max.x + 12);
    EXPECT_NEAR(check->centre().y, window.text("Daxel")->centre().y, 2) << "centred on the line";
    // With no cards there is nothing to install, so no install button is drawn, not even one
    // counting zero.
    EXPECT_EQ(window.text("Install all (0)"), nullptr);
}

// Of the five cards only UpdateAvailable and Available count: two updates and one available make
// three; UpToDate and Kept don't.
TEST(TopBarTest, InstallAllCountsTheCardsWithSomethingToInstall) {
    HeadlessApp window;
    View view = main_list_view();
    view.cards = {card("basso", RowState::UpdateAvailable), card("tape", RowState::UpToDate),
                  card("rooms", RowState::Available), card("keys", RowState::Kept),
                  card("pads", RowState::UpdateAvailable)};
    show(window, view);
    const DrawnText* install = window.text("Install all (3)");
    ASSERT_NE(install, nullptr) << listing(window.texts());
    EXPECT_EQ(install->colour, DARK.background);
    EXPECT_FLOAT_EQ(install->size, 14);
    EXPECT_GT(install->min.x, window.text("↻")->max.x);
    ASSERT_TRUE(window.click_text("Install all (3)"));
    std::vector<Command> sent = window.sent_commands();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<Command::InstallAll>(sent[0].value));

    // Busy: both dimmed and deaf.
    window.frame();
    // The App counts itself busy right after sending, before any Busy event arrives from the
    // worker.
    EXPECT_EQ(window.text("Install all (3)")->colour, dimmed(DARK.background));
    EXPECT_EQ(window.text("↻")->colour, dimmed(DARK.text));
    ASSERT_TRUE(window.click_text("↻"));
    ASSERT_TRUE(window.click_text("Install all (3)"));
    EXPECT_TRUE(window.sent_commands().empty());

    // Once every card is up to date the install button disappears entirely, and the Idle that show
    // sends lets the check button send Check again.
    for (Card& c : view.cards) c.state = RowState::UpToDate;
    show(window, view);
    for (const DrawnText& text : window.texts())
        EXPECT_FALSE(text.text.starts_with("Install all")) << text.text;
    ASSERT_TRUE(window.click_text("↻"));
    sent = window.sent_commands();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<Command::Check>(sent[0].value));
}

TEST(TopBarTest, ToolbarNeverLiesOverTheUpdateButtons) {
    // Wide: the toolbar at the right of the line; narrower: its search field gives way; too
    // narrow for that: the toolbar on a line of its own below, at the least width with the
    // filters above the rest. Every control stays inside the window; "All" only filters.
    struct Case {
        float width;
        bool own_line;
    };
    // 1280 and 1040 keep the toolbar on the button line; 760 and 560 push it below.
    for (const Case& c : {Case{1280, false}, Case{1040, false}, Case{760, true}, Case{560, true}}) {
        SCOPED_TRACE(c.width);
        HeadlessApp window(false, ImVec2(c.width, 640));
        View view = main_list_view();
        // Twelve available cards give the label "Install all (12)".
        for (int i = 0; i < 12; ++i)
            view.cards.push_back(card("product" + std::to_string(i), RowState::Available));
        show(window, view);
        const DrawnText* install = window.text("Install all (12)");
        const DrawnText* all = window.text("All");
        const DrawnText* settings = window.text("Settings");
        ASSERT_TRUE(install && all && settings) << listing(window.texts());
        EXPECT_LE(settings->max.x, c.width);
        EXPECT_GE(all->min.x, 0);
        // Own line: the filters start below the install button; shared line: the same centre
        // height within 2 points and a gap of over four horizontal frame paddings.
        if (c.own_line) {
            EXPECT_GT(all->min.y, install->max.y);
        } else {
            EXPECT_NEAR(all->centre().y, install->centre().y, 2);
            EXPECT_GT(all->min.x - install->max.x, 4 * ImGui::GetStyle().FramePadding.x);
        }
        // Filter 1 is set by hand so that clicking All has something to reset; the click must
        // change only App state, never send a command.
        window.app.filter = 1;
        ASSERT_TRUE(window.click_text("All"));
        EXPECT_EQ(window.app.filter, 0);
        EXPECT_TRUE(window.sent_commands().empty());
    }
}

// The tooltip is absent on the first hovered frame and appears only after the mouse has rested on
// the button for forty more frames.
TEST(TopBarTest, CheckButtonTellsWhatItDoesWhenTheMouseRestsOnIt) {
    HeadlessApp window;
    show(window, main_list_view());
    const ImVec2 at = window.text("↻")->centre();
    window.frame_with_mouse(at, false);
    EXPECT_EQ(window.text("Check for updates"), nullptr);
    for (int i = 0; i < 40; ++i) window.frame_with_mouse(at, false);
    const DrawnText* tip = window.text("Check for updates");
    ASSERT_NE(tip, nullptr) << listing(window.texts());
    EXPECT_EQ(tip->colour, DARK.text);
}

// Under a minute, and for a last check in the future as the -30s case gives, reads just now; 60 to
// 119 seconds read a minute; then whole minutes rounded down, 3599s giving 59; from an hour on,
// the check's date. No last check leaves only the host.
TEST(StatusBarTest, LastCheckLineSaysHowLongAgoInCapitals) {
    const std::string date = vokra_ui::format_date(1'700'000'000 - 3600);
    const struct {
        std::optional<std::chrono::seconds> age;
        std::string line;
    } cases[] = {
        {std::nullopt, host},
        {0s, "CHECKED JUST NOW · " + host},
        {59s, "CHECKED JUST NOW · " + host},
        {60s, "CHECKED A MINUTE AGO · " + host},
        {119s, "CHECKED A MINUTE AGO · " + host},
        {120s, "CHECKED 2 MINUTES AGO · " + host},
        {3599s, "CHECKED 59 MINUTES AGO · " + host},
        {3600s, "CHECKED " + vokra_ui::upper_case(date) + " · " + host},
        {-30s, "CHECKED JUST NOW · " + host},  // a wall clock set back
    };
    // Pins format_date's result, so a change in the date format fails here rather than in every
    // case line.
    EXPECT_EQ(date, "14 Nov 2023");
    for (const auto& c : cases) {
        HeadlessApp window;
        View view = main_list_view();
        // The age is measured against the App's wall clock, so last_check is the fixture's
        // wall_now minus the age.
        if (c.age) view.last_check = window.wall_now - *c.age;
        show(window, view);
        const DrawnText* line = window.text(c.line);
        ASSERT_NE(line, nullptr) << c.line << "\n" << listing(window.texts());
        EXPECT_EQ(line->colour, DARK.text_weak);
        EXPECT_FLOAT_EQ(line->size, 10.5f);
        EXPECT_GT(line->min.y, 640 - 40) << "in the status bar";
        EXPECT_LT(line->min.x, 20) << "at its left";
    }
}

// The line depends on the wall clock yet asks for no repaint: it moves on only when some other
// cause draws a frame, here the test's frame after moving the clock 61 seconds.
TEST(StatusBarTest, LastCheckLineMovesOnWithTheNextFrameWithoutAskingForOne) {
    HeadlessApp window;
    View view = main_list_view();
    view.last_check = window.wall_now;
    show(window, view);
    EXPECT_NE(window.text("CHECKED JUST NOW · " + host), nullptr);
    EXPECT_EQ(window.repaint_after(), std::nullopt);
    window.wall_now += 61s;
    window.frame();
    EXPECT_NE(window.text("CHECKED A MINUTE AGO · " + host), nullptr);
}

// The Done note, sent before show's view and Idle, still shows after them, and the host line is
// absent while it does; the command from the check click ends it.
TEST(StatusBarTest, NoteReplacesTheLastCheckUntilTheNextCommand) {
    HeadlessApp window;
    window.worker->send(Event{Event::Done{"Everything is up to date."}});
    show(window, main_list_view());
    const DrawnText* note = window.text("Everything is up to date.");
    ASSERT_NE(note, nullptr) << listing(window.texts());
    EXPECT_EQ(note->colour, DARK.success);
    EXPECT_FLOAT_EQ(note->size, 13);
    EXPECT_EQ(window.text(host), nullptr);
    ASSERT_TRUE(window.click_text("↻"));
    window.worker->send(Event{Event::Idle{}});
    window.frame();
    EXPECT_EQ(window.text("Everything is up to date."), nullptr);
    EXPECT_NE(window.text(host), nullptr);
}

TEST(StatusBarTest, ProgressShowsTheProductUnderWayOfAllWithTheBarFilledToThoseDone) {
    // done counts finished products and the text names the one under way, so it reads done+1; the
    // fill is done/total of 220 points, full when done passes total and empty when total is zero.
    const struct {
        std::uint64_t done, total;
        std::string text;
        float filled;  // of 220 points
    } cases[] = {
        {0, 3, "1 of 3", 0},
        {2, 3, "3 of 3", 220.0f * 2 / 3},
        {0, 0, "1 of 0", 0},
        {5, 3, "6 of 3", 220},
    };
    for (const auto& c : cases) {
        HeadlessApp window;
        show(window, main_list_view());
        window.worker->send(Event{Busy{"Installing Vokra Basso…",
                                       std::pair<std::uint64_t, std::uint64_t>{c.done, c.total}}});
        for (int i = 0; i < 3; ++i) window.frame();
        const DrawnText* busy = window.text("Installing Vokra Basso…");
        const DrawnText* text = window.text(c.text);
        ASSERT_TRUE(busy && text) << listing(window.texts());
        EXPECT_EQ(busy->colour, DARK.text);
        EXPECT_GT(text->min.x, busy->max.x);
        EXPECT_NEAR(text->centre().y, busy->centre().y, 1);
        // The bar: 220 points of ground around the centred text, filled from its left.
        const auto ground = vokra_ui::testing::colour_box_in(
            window.draw_data(), DARK.background, ImVec2(busy->max.x, text->min.y - 8),
            ImVec2(text->max.x + 200, text->max.y + 8));
        ASSERT_TRUE(ground) << c.text;
        // (A filled shape's solid part stands half a point in from its edge.)
        EXPECT_NEAR(ground->width() + 1, 220, 0.5) << c.text;
        EXPECT_NEAR(text->centre().x, (ground->min.x + ground->max.x) / 2, 2) << c.text;
        const auto fill = vokra_ui::testing::colour_box_in(window.draw_data(), DARK.accent_soft,
                                                           ground->min, ground->max);
        // A zero fill draws no accent box at all, not a zero-width one.
        if (c.filled == 0) {
            EXPECT_FALSE(fill) << c.text << ": an empty bar";
        } else {
            ASSERT_TRUE(fill) << c.text;
            EXPECT_NEAR(fill->width() + 1, c.filled, 0.5) << c.text;
        }
    }
}

// The label is plain with no unread thread, otherwise it counts the threads with new replies in
// the accent colour, with a singular wording for one.
TEST(FeedbackButtonTest, CountsTheThreadsWithNewRepliesAndOpensTheWindow) {
    const struct {
        std::set<std::int64_t> unread;
        std::string text;
        Rgba colour;
    } cases[] = {
        {{}, "Feedback", DARK.text},
        {{12}, "Feedback · a new reply", DARK.accent},
        {{12, 30}, "Feedback · 2 new replies", DARK.accent},
    };
    for (const auto& c : cases) {
        HeadlessApp window;
        window.app.feedback_window.unread = c.unread;
        show(window, main_list_view());
        const DrawnText* button = window.text(c.text);
        ASSERT_NE(button, nullptr) << c.text << "\n" << listing(window.texts());
        EXPECT_EQ(button->colour, c.colour);
        EXPECT_FLOAT_EQ(button->size, 13);
        EXPECT_GT(button->max.x, 1040 - 40) << "at the right end";
        EXPECT_GT(button->min.y, 640 - 40);
    }

    HeadlessApp window;
    show(window, main_list_view());
    const DrawnText* button = window.text("Feedback");
    const ImVec2 at = button->centre();
    // The theme's selection fill marks the button as selected; it must appear behind the label
    // only while the feedback window is open.
    const Rgba shown_selected = vokra_ui::theme::visuals(window.context()).selection_fill;
    // A box 12 points wider and 8 taller on each side than a text, where the button's frame is
    // looked for.
    const auto around = [](const DrawnText* text) {
        return std::pair(ImVec2(text->min.x - 12, text->min.y - 8),
                         ImVec2(text->max.x + 12, text->max.y + 8));
    };
    EXPECT_FALSE(vokra_ui::testing::colour_box_in(window.draw_data(), shown_selected,
                                                  around(button).first, around(button).second));
    for (int i = 0; i < 40; ++i) window.frame_with_mouse(at, false);
    EXPECT_NE(window.text("Tell Vokra what works and what doesn't. Vokra's replies show here."),
              nullptr)
        << "its tooltip: " << listing(window.texts());
    window.click(at);
    EXPECT_TRUE(window.app.feedback_window.open);
    // The mouse moves away after the click, so the fill found cannot come from hovering.
    window.frame_with_mouse(ImVec2(500, 300), false);
    const DrawnText* open = window.text("Feedback");
    ASSERT_NE(open, nullptr);
    EXPECT_TRUE(vokra_ui::testing::colour_box_in(window.draw_data(), shown_selected,
                                                 around(open).first, around(open).second))
        << "drawn selected while the window is open";
    // A second click on the button closes the window again.
    window.click(open->centre());
    EXPECT_FALSE(window.app.feedback_window.open);
}

// Each test starts with the worker's Updated event for 0.2.0, which puts the restart offer in the
// status bar, and a temporary folder for programs to start.
class RestartTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.worker->send(Event{Event::Updated{"0.2.0"}});
        show(window, main_list_view());
    }
    const DrawnText* restart() const { return window.text("Restart"); }

    TempFolder temp;
    HeadlessApp window;
};

TEST_F(RestartTest, OfferStandsLeftOfTheFeedbackButtonWithTheNewVersion) {
    const DrawnText* ready = window.text("Vokra Daxel 0.2.0 is ready");
    const DrawnText* feedback = window.text("Feedback");
    ASSERT_TRUE(ready && restart() && feedback) << listing(window.texts());
    EXPECT_EQ(ready->colour, DARK.text_weak);
    EXPECT_EQ(restart()->colour, DARK.accent);
    EXPECT_FLOAT_EQ(restart()->size, 13);
    EXPECT_LT(ready->max.x, restart()->min.x);
    EXPECT_LT(restart()->max.x + 16, feedback->min.x);
    EXPECT_LT(window.text(host)->max.x, ready->min.x);
    EXPECT_NEAR(ready->centre().y, feedback->centre().y, 1);
    const ImVec2 at = restart()->centre();
    for (int i = 0; i < 40; ++i) window.frame_with_mouse(at, false);
    EXPECT_NE(window.text("Close Vokra Daxel and open its new version"), nullptr);
}

TEST_F(RestartTest, StartsTheInstalledCopyAndClosesTheWindow) {
    // A shell script at a macOS bundle's program path: when run it writes its argument count to a
    // file named after itself plus ".started".
    const fs::path program = temp / "Vokra Daxel.app" / "Contents" / "MacOS" / "vokra-daxel";
    vokra_daxel::testing::make_file(program, "#!/bin/sh\necho \"$#\" > \"$0.started\"\n");
    ::chmod(program.c_str(), 0755);
    // installed_exe decides which program Restart starts; here it points at the script.
    window.app.installed_exe = [&] { return std::optional<fs::path>(program); };
    ASSERT_TRUE(window.click_text("Restart"));
    // A successful start asks the window to close and raises no toast.
    EXPECT_TRUE(window.app.close_asked);
    EXPECT_FALSE(window.app.toast);
    const fs::path started = program.native() + ".started";
    // The started copy writes its file when it runs: up to two minutes on a busy machine.
    vokra_daxel_testkit::wait_until(
        [&] { return vokra_daxel::testing::file_text(started) == "0\n"; });
    EXPECT_EQ(vokra_daxel::testing::file_text(started), "0\n") << "started with no arguments";
}

// Three ways to fail: no installed copy, a file without execute permission, and a path that does
// not exist; each gives a toast with the reason and leaves the window open.
TEST_F(RestartTest, FailureShowsWhyInTheToastAndKeepsTheOffer) {
    vokra_daxel::testing::make_file(temp / "not-executable", "#!/bin/sh\n");
    ::chmod((temp / "not-executable").c_str(), 0644);
    const struct {
        std::optional<fs::path> executable;
        std::string toast;
    } cases[] = {
        {std::nullopt, "Vokra Daxel can't start again: Vokra Daxel isn't set up"},
        {temp / "not-executable", "Vokra Daxel can't start again: Permission denied (os error 13)"},
        {temp / "missing", "Vokra Daxel can't start again: No such file or directory (os error 2)"},
    };
    for (const auto& c : cases) {
        // The lambda captures c by reference and is replaced on every pass, so it returns the
        // current case's path.
        window.app.installed_exe = [&] { return c.executable; };
        ASSERT_TRUE(window.click_text("Restart")) << listing(window.texts());
        EXPECT_FALSE(window.app.close_asked) << c.toast;
        ASSERT_TRUE(window.app.toast) << c.toast;
        EXPECT_EQ(window.app.toast->text, c.toast);
        // The toast is stamped with the App's steady clock at the moment of the click.
        EXPECT_EQ(window.app.toast->since, window.now);
        EXPECT_FALSE(window.app.last_failure) << "only the toast";
        for (int i = 0; i < 3; ++i) window.frame();
        const DrawnText* toast = window.text(c.toast);
        ASSERT_NE(toast, nullptr) << listing(window.texts());
        EXPECT_EQ(toast->colour, DARK.danger);
        EXPECT_NE(restart(), nullptr) << "the offer stays";
        EXPECT_TRUE(window.sent_commands().empty());
    }
}

// While busy, clicking Restart must not even ask for the installed program; asked stays false only
// if installed_exe was never called.
TEST_F(RestartTest, WhileBusyRestartIsDimmedAndDoesNothing) {
    window.worker->send(Event{Busy{"Looking for updates…", std::nullopt}});
    for (int i = 0; i < 3; ++i) window.frame();
    ASSERT_NE(restart(), nullptr);
    EXPECT_EQ(restart()->colour, dimmed(DARK.accent));
    bool asked = false;
    window.app.installed_exe = [&] {
        asked = true;
        return std::optional<fs::path>();
    };
    ASSERT_TRUE(window.click_text("Restart"));
    EXPECT_FALSE(asked);
    EXPECT_FALSE(window.app.toast);
}

// Two widths: a short failure checks the toast's frame (16 in from the right, 48 up from the
// bottom, at least 448 wide, text 14 in), then a long one checks that every piece of it is drawn
// and wrapped inside.
TEST(ToastTest, RaisedFrameWithTheTextAndCloseAndALongTextWrapsInsideTheWindow) {
    const std::string long_text =
        "the state can't be written: /home/someone/a rather long folder name/.vokra-daxel/"
        "state.json.partial: No space left on device (os error 28)";
    for (const float width : {1040.0f, 560.0f}) {
        HeadlessApp window(false, ImVec2(width, 640));
        // Failed events put their text in the toast; "no" is short enough to stay on one line.
        window.worker->send(Event{Event::Failed{"no"}});
        show(window, main_list_view());
        const DrawnText* text = window.text("no");
        const DrawnText* close = window.text("Close");
        ASSERT_TRUE(text && close) << listing(window.texts());
        EXPECT_EQ(text->colour, DARK.danger);
        EXPECT_NEAR(text->centre().y, close->centre().y, 1);
        // Both boxes are searched only from y 400 down, the lower part of the window where the
        // toast stands.
        const auto fill = vokra_ui::testing::colour_box_in(window.draw_data(), DARK.surface_raised,
                                                           ImVec2(0, 400), ImVec2(width, 640));
        const auto outline = vokra_ui::testing::colour_box_in(window.draw_data(), DARK.border_hover,
                                                              ImVec2(0, 400), ImVec2(width, 640));
        ASSERT_TRUE(fill && outline);
        EXPECT_NEAR(outline->max.x, width - 16, 1);
        EXPECT_NEAR(outline->max.y, 640 - 48, 1);
        EXPECT_GE(outline->width(), 420 + 28);
        EXPECT_NEAR(text->min.x, outline->min.x + 14, 1);

        window.worker->send(Event{Event::Failed{long_text}});
        for (int i = 0; i < 3; ++i) window.frame();
        // Collects each danger-coloured line of the wrapped toast and the rightmost edge any of
        // them reaches.
        std::string shown;
        float right = 0;
        for (const DrawnText& t : window.texts()) {
            if (t.colour != DARK.danger) continue;
            shown += (shown.empty() ? "" : " ") + t.text;
            right = std::max(right, t.max.x);
        }
        // All of it, maybe on several lines (broken at spaces or after punctuation).
        std::string whole = long_text;
        // Spaces are removed on both sides because a break at a space drops it while joining the
        // lines adds one.
        std::erase(shown, ' ');
        std::erase(whole, ' ');
        EXPECT_EQ(shown, whole);
        EXPECT_LT(right, width - 16);
        ASSERT_NE(window.text("Close"), nullptr);
        EXPECT_LT(window.text("Close")->max.x, width - 16);
    }
}

// At the least width with every right-hand item present, a long success note must stay left of the
// offer's text.
TEST(StatusBarTest, ALongStatusTextStopsShortOfTheRightEnd) {
    HeadlessApp window(false, ImVec2(560, 480));
    window.app.feedback_window.unread = {1, 2};
    window.worker->send(Event{Event::Updated{"0.2.0"}});
    window.worker->send(
        Event{Event::Done{"A notice long enough to run under the buttons at the "
                          "right end of a narrow window"}});
    show(window, main_list_view());
    const DrawnText* ready = window.text("Vokra Daxel 0.2.0 is ready");
    ASSERT_NE(ready, nullptr) << listing(window.texts());
    for (const DrawnText& t : window.texts())
        if (t.colour == DARK.success) {
            EXPECT_LT(t.max.x, ready->min.x) << t.text;
        }
}

TEST(StatusBarTest, AtTheLeastWidthTheTextsGiveWayAndTheProgressAndButtonsStayWhole) {
    // 560 points with the restart offer and two new replies: busy with progress, at rest, and
    // with a long note. The spinner, the progress bar with "1 of 5" and every button are whole
    // inside the window; the text of the left part gives way, and no two texts overlap.
    struct Case {
        std::optional<Busy> busy;
        std::optional<std::string> note;
    };
    // A long busy text with progress 0 of 5, a state with neither busy text nor note, and a long
    // note.
    const Case cases[] = {
        {Busy{"Installing Vokra Grand Concert Hall Orchestral Strings Deluxe Collection…",
              std::pair<std::uint64_t, std::uint64_t>{0, 5}},
         std::nullopt},
        {std::nullopt, std::nullopt},
        {std::nullopt,
         "A notice long enough to run under the buttons at the right end of a "
         "narrow window"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.busy ? c.busy->text : c.note.value_or("at rest"));
        HeadlessApp window(false, ImVec2(560, 480));
        window.app.feedback_window.unread = {1, 2};
        window.worker->send(Event{Event::Updated{"0.2.0"}});
        View view = main_list_view();
        view.last_check = window.wall_now;
        window.worker->send(Event{view});
        window.worker->send(Event{Event::Idle{}});
        // The note is sent after Idle and the busy event last, so each case ends in the state it
        // names.
        if (c.note) window.worker->send(Event{Event::Done{*c.note}});
        if (c.busy) window.worker->send(Event{*c.busy});
        for (int i = 0; i < 4; ++i) window.frame();
        std::vector<DrawnText> bar;
        // Texts starting in the lowest 80 points count as the status bar's.
        for (const DrawnText& t : window.texts())
            if (t.min.y > 480 - 80) bar.push_back(t);
        for (const char* whole :
             {"Feedback · 2 new replies", "Restart", "Vokra Daxel 0.2.0 is ready"})
            EXPECT_NE(vokra_ui::find_text(bar, whole), nullptr) << whole << "\n" << listing(bar);
        for (const DrawnText& t : bar) {
            EXPECT_GE(t.min.x, 0) << t.text;
            EXPECT_LE(t.max.x, 560) << t.text;
        }
        // Two texts overlap when their boxes share more than half a point both across and down;
        // touching edges don't count.
        for (std::size_t a = 0; a < bar.size(); ++a)
            for (std::size_t b = a + 1; b < bar.size(); ++b)
                EXPECT_FALSE(
                    std::min(bar[a].max.x, bar[b].max.x) - std::max(bar[a].min.x, bar[b].min.x) >
                        0.5f &&
                    std::min(bar[a].max.y, bar[b].max.y) - std::max(bar[a].min.y, bar[b].min.y) >
                        0.5f)
                    << bar[a].text << " over " << bar[b].text;
        // The left part's text: whole or cut with "…", never cut off unseen.
        const DrawnText* left = nullptr;
        // The leftmost text of the bar is taken as the left part's text.
        for (const DrawnText& t : bar)
            if (left == nullptr || t.min.x < left->min.x) left = &t;
        ASSERT_NE(left, nullptr);
        // At rest the left part shows the last-check line, which reads just now because last_check
        // equals the wall clock.
        const std::string full = c.busy   ? c.busy->text
                                 : c.note ? *c.note
                                          : "CHECKED JUST NOW · " + host;
        if (left->text != full) {
            ASSERT_TRUE(left->text.ends_with("…")) << left->text;
            // A cut text keeps a prefix of the full one; the ellipsis takes three bytes in UTF-8,
            // which is why three are dropped before comparing.
            EXPECT_TRUE(full.starts_with(left->text.substr(0, left->text.size() - 3)))
                << left->text;
        }
        if (c.busy) {
            const DrawnText* progress = vokra_ui::find_text(bar, "1 of 5");
            ASSERT_NE(progress, nullptr) << listing(bar);
            // The progress ground is searched 120 points either side of "1 of 5" and must be the
            // full 220 wide and lie inside the 560-point window.
            const auto ground = vokra_ui::testing::colour_box_in(
                window.draw_data(), DARK.background, ImVec2(progress->min.x - 120, progress->min.y),
                ImVec2(progress->max.x + 120, progress->max.y));
            ASSERT_TRUE(ground);
            EXPECT_NEAR(ground->width() + 1, 220, 1) << "the progress bar whole";
            EXPECT_GE(ground->min.x, 0);
            EXPECT_LE(ground->max.x, 560);
        }
    }
}

}  // namespace
}  // namespace vokra_daxel::gui::testing
