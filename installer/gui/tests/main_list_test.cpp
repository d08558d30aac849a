// The main list in the window's frame, headless: the count line, the groups, search, filters,
// sort and layout from the toolbar, the card grid's row heights, the cards' buttons and menu,
// the removal's confirmation, "Open", the problems block and the product icons.

#include "installer/gui/main_list.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "installer/gui/tests/app_fixture.hpp"
#include "tools/testkit/file_helpers.hpp"
#include "tools/testkit/wait.hpp"
#include "ui/tests/headless.hpp"

namespace vokra_daxel::gui::testing {
namespace {

namespace fs = std::filesystem;
using vokra_daxel::testing::file_text;
using vokra_daxel::testing::make_file;
using vokra_daxel::testing::TempFolder;
using vokra_daxel_index::Kind;
using vokra_ui::DARK;

// Headless tests of the main list that drive a HeadlessApp as a user would: the worker side sends
// a View carrying cards, plus Idle, Busy or Problems events, a few frames run, and each test reads
// back the drawn texts, vertex boxes and colours, the `window.app` state and the commands sent.
// Clicks land on the centre of a drawn text's box, so every check depends on what was actually
// laid out. Most tests use the 1040×640 fixture, the row-height tests use a taller one, and the
// layout tests at the end build their own windows at chosen widths.
const ImVec2 tall_display{1040, 900};

// Builds a card with `newest` always "1.0"; callers override fields afterwards. Leaving
// `installed` unset gives a card that the count line treats as not installed.
Card make(std::string id, std::string name, Kind kind, std::optional<std::string> category,
          RowState state, std::optional<std::string> installed = std::nullopt) {
    Card card;
    card.id = std::move(id);
    card.name = std::move(name);
    card.kind = kind;
    card.category = std::move(category);
    card.state = state;
    card.installed = std::move(installed);
    card.newest = "1.0";
    return card;
}

// A Plugin card in the "instrument" category, available to install unless told otherwise.
Card instrument(std::string id, std::string name, RowState state = RowState::Available,
                std::optional<std::string> installed = std::nullopt) {
    return make(std::move(id), std::move(name), Kind::Plugin, "instrument", state,
                std::move(installed));
}

// Failure-message helper: one line per drawn text with its box, coordinates truncated to whole
// points.
std::string listing(const std::vector<DrawnText>& texts) {
    std::string all;
    for (const DrawnText& text : texts)
        all += "[" + text.text + "] " + std::to_string(static_cast<int>(text.min.x)) + "," +
               std::to_string(static_cast<int>(text.min.y)) + " to " +
               std::to_string(static_cast<int>(text.max.x)) + "," +
               std::to_string(static_cast<int>(text.max.y)) + "\n";
    return all;
}

// Exact matches in draw order, so index n in `click` is the n-th matching text drawn.
std::vector<DrawnText> all_of(const std::vector<DrawnText>& texts, std::string_view wanted) {
    std::vector<DrawnText> found;
    for (const DrawnText& text : texts)
        if (text.text == wanted) found.push_back(text);
    return found;
}

// The texts of the central area, top to bottom as drawn.
std::vector<std::string> central(const std::vector<DrawnText>& texts, float bottom) {
    std::vector<std::string> found;
    for (const DrawnText& text : texts)
        if (text.min.y > 60 && text.max.y < bottom) found.push_back(text.text);
    return found;
}

// The default 1040×640 display is used by most tests; the tall subclass changes only the height.
class MainListTest : public ::testing::Test {
protected:
    explicit MainListTest(ImVec2 display = {1040, 640}) : window(false, display) {}

    // The worker sends a View of the main list with the cards and goes idle; the layout settles.
    void show(std::vector<Card> cards) {
        View view = main_list_view();
        view.cards = std::move(cards);
        window.worker->send(Event{std::move(view)});
        window.worker->send(Event{Event::Idle{}});
        // Frames must run after the events; otherwise the texts read back still show the previous
        // view.
        settle();
    }

    // Four frames leave room for the sent events to be handled and for layouts that depend on an
    // earlier frame's measurements to settle before anything is read.
    void settle() {
        for (int i = 0; i < 4; ++i) window.frame();
    }

    // Returns false when fewer than `which`+1 matching texts are drawn, so callers wrap it in
    // ASSERT_TRUE and stop instead of clicking nothing. After a click it settles, so the next read
    // sees the result.
    bool click(std::string_view text, std::size_t which = 0) {
        const auto found = all_of(window.texts(), text);
        if (found.size() <= which) return false;
        window.click(found[which].centre());
        settle();
        return true;
    }

    HeadlessApp window;
};

// 900 points tall so that one grid row fits inside the band down to y 840 that `two_cards`
// searches.
class TallMainListTest : public MainListTest {
protected:
    TallMainListTest() : MainListTest(tall_display) {}
};

// Expected groups run INSTRUMENTS, EFFECTS, PLUGINS, APPS, SOUNDS. "Odd" has the capitalised
// category "Instrument", so it lands under PLUGINS with the "Plugin" meta line rather than under
// INSTRUMENTS.
TEST_F(MainListTest, CountLineGroupsInOrderAndEveryCardUnderItsHeading) {
    Card basso = instrument("com.vokra.basso", "Basso", RowState::UpToDate, "1.0");
    basso.disk = 39'600'000;
    Card sounds = make("com.vokra.basso-sounds", "Basso Sounds", Kind::Content, "sounds",
                       RowState::UpToDate, "1.0");
    sounds.disk = 1'250'000'000;
    Card odd = make("com.vokra.odd", "Odd", Kind::Plugin, "Instrument", RowState::Available);
    // Only installed cards add to the size: 39.6 MB + 1.25 GB ≈ 1.29 GB, shown as "1.3 GB", while
    // this 5 GB card shows as "needs 5.0 GB".
    odd.disk = 5'000'000'000;  // not installed: not counted
    show({sounds, odd, make("com.vokra.trim", "Trim", Kind::Tool, "effect", RowState::Available),
          basso, make("com.vokra.eq", "Tape EQ", Kind::Plugin, "effect", RowState::Available)});
    // Layout 0 is the list, where each card has a meta line to check; the grid is 1.
    window.app.layout = 0;
    settle();
    const auto texts = window.texts();
    std::vector<std::string> lines;
    // Only texts containing " · " are kept (the count line, group headings and meta lines), so
    // product names don't disturb the order.
    for (const std::string& text : central(texts, 600))
        if (text.find(" · ") != std::string::npos) lines.push_back(text);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "2 OF 5 INSTALLED · 1.3 GB", "INSTRUMENTS · 1",
                         "Instrument · v1.0 · 40 MB on disk", "EFFECTS · 1", "Effect · v1.0",
                         "PLUGINS · 1", "Plugin · v1.0 · needs 5.0 GB", "APPS · 1", "Tool · v1.0",
                         "SOUNDS · 1", "Sounds · v1.0 · 1.2 GB on disk"}))
        << listing(texts);
    const DrawnText* count = window.text("2 OF 5 INSTALLED · 1.3 GB");
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->colour, DARK.text_weak);
    EXPECT_FLOAT_EQ(count->size, 10.5f);
}

// Filter indices as the toolbar sets them: All 0, Installed 1, Not installed 2. The search and the
// filter combine, while the count line stays at the whole catalogue.
TEST_F(MainListTest, SearchAndFiltersNarrowTheCardsButTheCountLineCountsThemAll) {
    show({instrument("com.vokra.basso", "Basso", RowState::UpToDate, "1.0"),
          instrument("com.vokra.bassline", "Bassline"),
          make("com.vokra.eq", "Tape EQ", Kind::Plugin, "effect", RowState::Available)});
    ASSERT_NE(window.text("Tape EQ"), nullptr) << listing(window.texts());

    // Typed into the search field: capitals and spaces around still find both basses.
    ASSERT_TRUE(click("Search"));
    window.type("  BASS ");
    settle();
    // The field keeps the raw text, spaces and capitals included; matching ignores both.
    EXPECT_EQ(window.app.search, "  BASS ");
    EXPECT_NE(window.text("Basso"), nullptr);
    EXPECT_NE(window.text("Bassline"), nullptr);
    EXPECT_EQ(window.text("Tape EQ"), nullptr);
    EXPECT_EQ(window.text("EFFECTS · 1"), nullptr);
    // No card has a disk figure, so the count line carries no size after "INSTALLED".
    EXPECT_NE(window.text("1 OF 3 INSTALLED"), nullptr);

    ASSERT_TRUE(click("Not installed"));
    EXPECT_EQ(window.app.filter, 2);
    EXPECT_EQ(window.text("Basso"), nullptr);
    EXPECT_NE(window.text("Bassline"), nullptr);

    ASSERT_TRUE(click("Installed"));
    EXPECT_EQ(window.app.filter, 1);
    EXPECT_NE(window.text("Basso"), nullptr);
    EXPECT_EQ(window.text("Bassline"), nullptr);

    // Setting the search directly in the app state skips typing; the next frames filter by it just
    // the same.
    window.app.search = "zither";
    settle();
    const DrawnText* nothing = window.text("Nothing to show here.");
    ASSERT_NE(nothing, nullptr) << listing(window.texts());
    EXPECT_EQ(nothing->colour, DARK.text_weak);
    EXPECT_NE(window.text("1 OF 3 INSTALLED"), nullptr);

    ASSERT_TRUE(click("All"));
    EXPECT_EQ(window.app.filter, 0);
}

// With an empty catalogue the count line still reads "0 OF 0" and the empty-state text takes the
// list's place.
TEST_F(MainListTest, NoCardsAtAllShowsTheCountOfNothingAndNothingToShow) {
    show({});
    EXPECT_EQ(central(window.texts(), 600),
              (std::vector<std::string>{"0 OF 0 INSTALLED", "Nothing to show here."}));
}

// By name: Alto, Mandola, Zither. By date: newest first (2000, then 1000), with the undated
// Mandola last.
TEST_F(MainListTest, SortBoxOrdersByNameOrByDateAndTheLayoutButtonsSwitch) {
    Card older = instrument("com.vokra.a", "Alto");
    older.updated = 1'000;
    Card newer = instrument("com.vokra.z", "Zither");
    newer.updated = 2'000;
    Card undated = instrument("com.vokra.m", "Mandola");
    show({newer, undated, older});
    const auto order = [&] {
        std::vector<std::string> names;
        for (const DrawnText& text : window.texts())
            if (text.text == "Alto" || text.text == "Zither" || text.text == "Mandola")
                names.push_back(text.text);
        return names;
    };
    EXPECT_EQ(order(), (std::vector<std::string>{"Alto", "Mandola", "Zither"}));

    // The sort box shows its current choice; clicking that label opens it so the other choice can
    // be picked.
    ASSERT_TRUE(click("Name (A–Z)"));
    ASSERT_TRUE(click("Recently updated")) << listing(window.texts());
    EXPECT_EQ(window.app.sort, 1);
    EXPECT_EQ(order(), (std::vector<std::string>{"Zither", "Alto", "Mandola"}));

    // Cards (1) is the starting layout.
    EXPECT_EQ(window.app.layout, 1);
    ASSERT_TRUE(click("List"));
    EXPECT_EQ(window.app.layout, 0);
    // An `updated` of 1000 seconds after the epoch falls on 1 Jan 1970, the date printed in the
    // list's meta line.
    EXPECT_NE(window.text("Instrument · v1.0 · updated 1 Jan 1970"), nullptr)
        << listing(window.texts());
    ASSERT_TRUE(click("Cards"));
    EXPECT_EQ(window.app.layout, 1);
}

// While Busy the toolbar's Settings button does not open the panel, though it can still be found
// and clicked.
TEST_F(MainListTest, SettingsIsToggledByTheToolbarAndDisabledWhileBusy) {
    show({instrument("com.vokra.basso", "Basso")});
    ASSERT_TRUE(click("Settings"));
    EXPECT_TRUE(window.app.settings_open);
    ASSERT_TRUE(click("Settings"));
    EXPECT_FALSE(window.app.settings_open);

    window.worker->send(Event{Busy{"Installing Vokra Basso…", std::nullopt}});
    settle();
    ASSERT_TRUE(click("Settings"));
    EXPECT_FALSE(window.app.settings_open);
    // The list's own controls still work while the worker is busy.
    ASSERT_TRUE(click("List"));
    EXPECT_EQ(window.app.layout, 0);
}

// The vertices in the border colour in a band of the central area.
std::optional<vokra_ui::testing::Box> outline_in(const HeadlessApp& window, float left, float right,
                                                 float top, float bottom) {
    // Searches the border colour inside the given rectangle of the last frame's draw data.
    return vokra_ui::testing::colour_box_in(window.draw_data(), DARK.border, ImVec2(left, top),
                                            ImVec2(right, bottom));
}

// The two cards of the one row under "INSTRUMENTS · 2": their "INSTALL" buttons and the outline
// each is drawn in, told apart halfway between the buttons.
struct TwoCards {
    std::vector<DrawnText> buttons;
    // Outline boxes found left and right of the midpoint between the two buttons.
    vokra_ui::testing::Box first;
    vokra_ui::testing::Box second;
};

// Uses EXPECT instead of ASSERT because gtest's ASSERT macros return void and cannot leave a
// function that returns an optional; nullopt tells the caller to stop. The search band runs from
// the heading's bottom edge down to y 840.
std::optional<TwoCards> two_cards(const HeadlessApp& window) {
    std::vector<DrawnText> buttons = all_of(window.texts(), "INSTALL");
    EXPECT_EQ(buttons.size(), 2u) << listing(window.texts());
    const auto heading = window.text("INSTRUMENTS · 2");
    EXPECT_NE(heading, nullptr);
    if (buttons.size() != 2 || heading == nullptr) return std::nullopt;
    const float middle = (buttons[0].centre().x + buttons[1].centre().x) / 2;
    const auto first = outline_in(window, 0, middle, heading->max.y, 840);
    const auto second = outline_in(window, middle, 1040, heading->max.y, 840);
    EXPECT_TRUE(first && second);
    if (!first || !second) return std::nullopt;
    return TwoCards{std::move(buttons), *first, *second};
}

// Two cards with no summary measure under `least_row_height`, so the row is drawn at that least
// height; the frame is not discarded and no repaint is asked for. Row heights are keyed by the
// row's ids joined with a space.
TEST_F(TallMainListTest, ARowOfShortCardsIsDrawnAtTheLeastHeightAndAskesForNothing) {
    show({instrument("com.vokra.a", "Alto"), instrument("com.vokra.b", "Bass")});
    const std::string key = "com.vokra.a com.vokra.b";
    ASSERT_TRUE(window.app.row_heights.contains(key));
    const float measured = window.app.row_heights[key];
    EXPECT_GT(measured, 100);
    EXPECT_LT(measured, least_row_height);
    EXPECT_FALSE(window.driver().discarded());
    EXPECT_EQ(window.repaint_after(), std::nullopt);

    const auto cards = two_cards(window);
    ASSERT_TRUE(cards);
    const auto& [buttons, first, second] = *cards;
    // 192 points of content, margins of 16 and a 1-point outline, whose anti-aliased fringe
    // reaches a point beyond the cell on each side.
    EXPECT_NEAR(first.height(), least_row_height + 34 + 2, 0.01);
    EXPECT_NEAR(second.height(), least_row_height + 34 + 2, 0.01);
    EXPECT_FLOAT_EQ(buttons[0].min.y, buttons[1].min.y) << "buttons at the bottom of each card";
    // Bottom edge of the content: the box's bottom minus the 1-point fringe and 17 (outline plus
    // margin). The 32-point button sits centred 16 above it.
    const float content_bottom = first.max.y - 1 - 17;
    EXPECT_NEAR(buttons[0].centre().y, content_bottom - 32 / 2, 1.0);
}

// When a row's content grows past its recorded height, the frame is discarded and laid out again
// at once, so what is shown already has both cards at the taller height. When the row shrinks
// again nothing is discarded; instead one more frame is asked for and the new height settles then.
TEST_F(TallMainListTest, ARowWhoseSecondCardGrowsIsLaidOutAgainAtItsHeightInTheSameFrame) {
    Card short_card = instrument("com.vokra.a", "Alto");
    Card tall_card = instrument("com.vokra.b", "Bass");
    show({short_card, tall_card});
    const std::string key = "com.vokra.a com.vokra.b";
    ASSERT_FALSE(window.driver().discarded());

    tall_card.summary =
        "A bass synthesizer with a long description that wraps over many lines of the card: "
        "a drive stage, a resonant ladder filter, two envelopes, a sub oscillator, a glide, "
        "an arpeggiator, factory presets for sub, pluck and growl sounds, and a manual that "
        "goes on for quite a while longer than any card should need to show at once.";
    View view = main_list_view();
    view.cards = {short_card, tall_card};
    window.worker->send(Event{std::move(view)});
    // A single frame here, not `settle`, so the discard of this very frame is what gets checked.
    window.frame();

    // The discard happened inside this frame, yet `texts` below come from the second pass.
    EXPECT_TRUE(window.driver().discarded());
    EXPECT_EQ(window.driver().discard_reason(), "a card row grows to its content");
    const float grown = window.app.row_heights[key];
    EXPECT_GT(grown, least_row_height + 20);

    // What was shown is the second pass: both cards as tall as the taller one.
    const auto cards = two_cards(window);
    ASSERT_TRUE(cards);
    const auto& [buttons, first, second] = *cards;
    EXPECT_NEAR(first.height(), grown + 34 + 2, 0.01);
    EXPECT_NEAR(second.height(), grown + 34 + 2, 0.01);
    EXPECT_FLOAT_EQ(buttons[0].min.y, buttons[1].min.y);

    // The next frame draws it the same without asking for anything.
    window.frame();
    EXPECT_FALSE(window.driver().discarded());
    EXPECT_FLOAT_EQ(window.app.row_heights[key], grown);

    // The row that shrinks again settles on the next frame.
    view = main_list_view();
    view.cards = {short_card, instrument("com.vokra.b", "Bass")};
    window.worker->send(Event{std::move(view)});
    window.frame();
    EXPECT_FALSE(window.driver().discarded());
    // A repaint after 0 seconds means the next frame should follow at once.
    EXPECT_EQ(window.repaint_after(), 0.0) << "asks for the frame that settles the row";
    window.frame();
    // Only after that extra frame does the recorded height fall back below the least height, to
    // the measured short height.
    EXPECT_LT(window.app.row_heights[key], least_row_height);
}

// Cards are sorted by name, so index 0 is Alto and index 1 is Basso. The question puts "Vokra"
// before the product name. Only one card holds the confirmation at a time, "Keep" sends nothing,
// and the confirming "Remove" sends exactly one Remove command.
TEST_F(MainListTest, TheRemovalConfirmationStandsOnOneCardAtATime) {
    show({instrument("com.vokra.basso", "Basso", RowState::UpToDate, "1.0"),
          instrument("com.vokra.alto", "Alto", RowState::UpToDate, "1.0")});
    // By name: Alto's card comes first.
    ASSERT_EQ(all_of(window.texts(), "REMOVE").size(), 2u) << listing(window.texts());
    const DrawnText remove = all_of(window.texts(), "REMOVE")[0];
    EXPECT_EQ(remove.colour, DARK.danger);

    ASSERT_TRUE(click("REMOVE", 1));
    EXPECT_EQ(window.app.pending_removal, "com.vokra.basso");
    EXPECT_NE(window.text("Remove Vokra Basso?"), nullptr) << listing(window.texts());
    // Basso's REMOVE is replaced by the question, so only Alto's is still drawn.
    EXPECT_EQ(all_of(window.texts(), "REMOVE").size(), 1u) << "the confirmation replaced them";

    // The other card's "Remove" moves the confirmation there.
    ASSERT_TRUE(click("REMOVE", 0));
    EXPECT_EQ(window.app.pending_removal, "com.vokra.alto");
    EXPECT_EQ(window.text("Remove Vokra Basso?"), nullptr);
    EXPECT_NE(window.text("Remove Vokra Alto?"), nullptr);

    ASSERT_TRUE(click("Keep"));
    EXPECT_EQ(window.app.pending_removal, std::nullopt);
    EXPECT_EQ(all_of(window.texts(), "REMOVE").size(), 2u);
    EXPECT_TRUE(window.sent_commands().empty());

    ASSERT_TRUE(click("REMOVE", 1));
    ASSERT_TRUE(click("Remove"));
    const auto sent = window.sent_commands();
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_TRUE(std::holds_alternative<Command::Remove>(sent[0].value));
    EXPECT_EQ(std::get<Command::Remove>(sent[0].value).id, "com.vokra.basso");
    EXPECT_EQ(window.app.pending_removal, std::nullopt);
}

// Checked in both layouts: a card with an update offers UPDATE as its button, and the "…" menu
// holds "Install again" and "Remove…". Choosing "Remove…" closes the menu and opens the same
// confirmation as the REMOVE button.
TEST_F(MainListTest, TheMenuOffersInstallAgainAndRemoveWhereTheButtonDoesNot) {
    Card update = instrument("com.vokra.basso", "Basso", RowState::UpdateAvailable, "0.9");
    show({update});
    for (const std::uint8_t layout : {std::uint8_t{1}, std::uint8_t{0}}) {
        window.app.layout = layout;
        settle();
        EXPECT_NE(window.text("UPDATE"), nullptr) << listing(window.texts());
        const DrawnText* pill = window.text("UPDATE AVAILABLE");
        ASSERT_NE(pill, nullptr);
        EXPECT_EQ(pill->colour, DARK.warning);
        ASSERT_TRUE(click("…")) << listing(window.texts());
        EXPECT_NE(window.text("Install again"), nullptr) << listing(window.texts());
        ASSERT_TRUE(click("Remove…"));
        EXPECT_EQ(window.app.pending_removal, "com.vokra.basso");
        EXPECT_EQ(window.text("Install again"), nullptr) << "the menu closed";
        EXPECT_NE(window.text("Remove Vokra Basso?"), nullptr);
        // Clears the pending removal so the next layout's pass starts from the same state.
        ASSERT_TRUE(click("Keep"));
    }
    ASSERT_TRUE(click("…"));
    ASSERT_TRUE(click("Install again"));
    const auto sent = window.sent_commands();
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_TRUE(std::holds_alternative<Command::Install>(sent[0].value));
    EXPECT_EQ(std::get<Command::Install>(sent[0].value).id, "com.vokra.basso");

    // A product that is not installed has no menu.
    show({instrument("com.vokra.basso", "Basso")});
    // A card that is not installed draws no "…" button at all.
    EXPECT_EQ(window.text("…"), nullptr);
    ASSERT_TRUE(click("INSTALL"));
    ASSERT_EQ(window.sent_commands().size(), 1u);
}

// An executable that writes its working folder and arguments to a file.
void stand_in(const fs::path& path, const fs::path& record) {
    // The record goes to a ".partial" file first and is then renamed, so `eventually` can only see
    // a finished record, never a half-written one.
    make_file(path, "#!/bin/sh\n{ pwd; printf '%s\\n' \"$@\"; } > '" + record.native() +
                        ".partial' && mv '" + record.native() + ".partial' '" + record.native() +
                        "'\n");
    ::chmod(path.c_str(), 0755);
}

// Waits up to two minutes (a child on a busy machine may be slow to start) for a file to
// appear; its text.
std::optional<std::string> eventually(const fs::path& path) {
    // Gives up with nullopt once the wait runs out.
    if (!vokra_daxel_testkit::wait_until([&] { return fs::exists(path); })) return std::nullopt;
    return file_text(path);
}

// When the app folder holds the program named after the id's tail ("loop-lab"), that program is
// started from inside the app folder. Once the program is gone, the configured opener is run
// instead and given the app's path.
TEST_F(MainListTest, OpenStartsTheAppsProgramOrHandsTheAppToTheOpener) {
    TempFolder t;
    const fs::path apps = fs::canonical(t.path()) / "apps";
    const fs::path app = apps / "Loop Lab.app";
    stand_in(app / "loop-lab", t / "started");
    stand_in(t / "opener", t / "opened");
    window.app.app_opener = {(t / "opener").native()};
    Card loop_lab =
        make("com.vokra.loop-lab", "Loop Lab", Kind::App, std::nullopt, RowState::UpToDate, "1.0");
    loop_lab.app_path = app.native();
    show({loop_lab});
    ASSERT_TRUE(click("OPEN")) << listing(window.texts());
    // The first line is the working folder; printf with no arguments still prints its format once,
    // giving the empty second line.
    EXPECT_EQ(eventually(t / "started"), app.native() + "\n\n") << "no arguments";
    EXPECT_FALSE(fs::exists(t / "opened"));
    EXPECT_EQ(window.app.toast, std::nullopt);

    fs::remove(app / "loop-lab");
    ASSERT_TRUE(click("OPEN"));
    // The opener runs in the test's own working folder, with the app path as its only argument.
    EXPECT_EQ(eventually(t / "opened"), fs::current_path().native() + "\n" + app.native() + "\n");
}

// The id's tail "../../outside", joined onto "apps/Loop Lab.app", would point at root/outside. The
// test expects only the opener to run, given the app folder, and no record from the outside
// program.
TEST_F(MainListTest, OpenWithANameThatClimbsOutOfTheAppOnlyHandsTheAppToTheOpener) {
    TempFolder t;
    const fs::path root = fs::canonical(t.path());
    const fs::path app = root / "apps" / "Loop Lab.app";
    fs::create_directories(app);
    // What a hostile index name would reach: a program beside the Applications folder.
    stand_in(root / "outside", root / "escaped");
    stand_in(root / "opener", root / "opened");
    window.app.app_opener = {(root / "opener").native()};
    Card hostile = make("com.vokra.../../outside", "Loop Lab", Kind::App, std::nullopt,
                        RowState::UpToDate, "1.0");
    hostile.app_path = app.native();
    show({hostile});
    ASSERT_TRUE(click("OPEN")) << listing(window.texts());
    const auto opened = eventually(root / "opened");
    ASSERT_TRUE(opened);
    EXPECT_TRUE(opened->ends_with("\n" + app.native() + "\n")) << *opened;
    EXPECT_FALSE(fs::exists(root / "escaped"));
}

// The opener does not exist, so starting it fails. The OS error becomes a toast, drawn on screen,
// while `last_failure` stays unset.
TEST_F(MainListTest, AnAppThatCanNotBeOpenedSaysSoInTheToast) {
    TempFolder t;
    window.app.app_opener = {(t / "no-such-opener").native()};
    Card app =
        make("com.vokra.loop-lab", "Loop Lab", Kind::App, std::nullopt, RowState::UpToDate, "1.0");
    app.app_path = (t / "Loop Lab.app").native();
    show({app});
    ASSERT_TRUE(click("OPEN"));
    ASSERT_TRUE(window.app.toast);
    EXPECT_EQ(window.app.toast->text,
              "Vokra Loop Lab can't be opened: No such file or directory (os error 2)");
    EXPECT_EQ(window.app.last_failure, std::nullopt);
    EXPECT_NE(window.text("Vokra Loop Lab can't be opened: No such file or directory (os error 2)"),
              nullptr);
}

// Global because the clipboard callback is a capture-less lambda, which converts to the plain
// function pointer ImGui stores and so cannot capture a local.
std::string clipboard;

TEST_F(MainListTest, TheProblemsBlockListsWhatIsMissingAndCopiesItsCommand) {
    // Makes the window's context current, so GetIO below configures the IO this window reads.
    ImGui::SetCurrentContext(window.context());
    ImGuiIO& io = ImGui::GetIO();
    io.SetClipboardTextFn = [](void*, const char* text) { clipboard = text; };
    clipboard.clear();
    // A Problem holds a product name, what is missing, a flag and an optional command. Here Tape
    // EQ's flag is true and Basso carries a command to copy.
    window.worker->send(
        Event{Event::Problems{{Problem{"Basso", "a bass driver", false, "brew install bass"},
                               Problem{"Tape EQ", "a tape", true, std::nullopt}}}});
    show({instrument("com.vokra.basso", "Basso")});
    const DrawnText* title = window.text("Something is missing on this computer");
    ASSERT_NE(title, nullptr) << listing(window.texts());
    EXPECT_EQ(title->colour, DARK.warning);
    EXPECT_FLOAT_EQ(title->size, 14);
    const DrawnText* missing = window.text("Basso: a bass driver is missing.");
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->colour, DARK.text);
    ASSERT_NE(window.text("Tape EQ: a tape is missing."), nullptr);
    const DrawnText* command = window.text("brew install bass");
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->colour, DARK.text_weak);
    // The warning-coloured outline has to enclose the block from its title down to the command.
    const auto outline = vokra_ui::testing::colour_box(window.draw_data(), DARK.warning);
    ASSERT_TRUE(outline);
    EXPECT_LT(outline->min.y, title->min.y);
    EXPECT_GT(outline->max.y, command->max.y);
    const DrawnText* count = window.text("0 OF 1 INSTALLED");
    ASSERT_NE(count, nullptr);
    // The count line follows the block with more than 12 points of room.
    EXPECT_GT(count->min.y, outline->max.y + 12);

    ASSERT_TRUE(click("Copy")) << listing(window.texts());
    EXPECT_EQ(clipboard, "brew install bass");

    // Only problems that are not required: the softer title in the weak colour.
    window.worker->send(
        Event{Event::Problems{{Problem{"Basso", "a driver", false, std::nullopt}}}});
    settle();
    const DrawnText* soft = window.text("A few things will work less well on this computer");
    ASSERT_NE(soft, nullptr);
    EXPECT_EQ(soft->colour, DARK.text_weak);
}

// The cache maps each id to an optional picture: Basso has a built-in one, while "Basso Sounds"
// maps to empty and gets a tile with the initials "BS", coloured by `tile_colour` from the id. The
// letters are 0.38 of the tile's side: 52 in the grid, 34 in the list.
TEST_F(MainListTest, BuiltInPicturesComeFromTheAtlasOthersGetLetterTiles) {
    show({instrument("com.vokra.basso", "Basso"),
          make("com.vokra.basso-sounds", "Basso Sounds", Kind::Content, std::nullopt,
               RowState::Available)});
    ASSERT_TRUE(window.app.icon_cache.contains("com.vokra.basso"));
    const auto picture = window.app.icon_cache.at("com.vokra.basso");
    ASSERT_TRUE(picture);
    ASSERT_TRUE(window.app.icon_cache.contains("com.vokra.basso-sounds"));
    EXPECT_FALSE(window.app.icon_cache.at("com.vokra.basso-sounds"));

    const vokra_ui::IconUv uv = vokra_ui::icon_uv(window.context(), *picture);
    // Finds a quad whose vertex i has the picture's top-left uv and vertex i+2 its bottom-right uv
    // (opposite corners), and returns the painted width from their x positions.
    const auto painted_at = [&]() -> std::optional<float> {
        for (int l = 0; l < window.draw_data()->CmdListsCount; ++l) {
            const auto& vertices = window.draw_data()->CmdLists[l]->VtxBuffer;
            for (int i = 0; i + 2 < vertices.Size; ++i)
                if (vertices[i].uv.x == uv.min.x && vertices[i].uv.y == uv.min.y &&
                    vertices[i + 2].uv.x == uv.max.x && vertices[i + 2].uv.y == uv.max.y)
                    return vertices[i + 2].pos.x - vertices[i].pos.x;
        }
        return std::nullopt;
    };
    EXPECT_EQ(painted_at(), 52.0f);
    const DrawnText* letters = window.text("BS");
    ASSERT_NE(letters, nullptr) << listing(window.texts());
    EXPECT_EQ(letters->colour, tile_colour(DARK, "com.vokra.basso-sounds"));
    EXPECT_NEAR(letters->size, 52 * 0.38, 0.05);

    // The list paints the same picture, smaller.
    window.app.layout = 0;
    settle();
    EXPECT_EQ(painted_at(), 34.0f);
    const DrawnText* small_letters = window.text("BS");
    ASSERT_NE(small_letters, nullptr);
    EXPECT_NEAR(small_letters->size, 34 * 0.38, 0.05);
    // Switching layouts adds no entries, so the cache holds four.
    EXPECT_EQ(window.app.icon_cache.size(), 4u) << "the built-in three and the one tile";
}

// Every pair of texts whose boxes overlap by more than a hair, one a line; empty when none.
std::string overlapping(const std::vector<DrawnText>& texts) {
    std::string pairs;
    for (std::size_t a = 0; a < texts.size(); ++a)
        for (std::size_t b = a + 1; b < texts.size(); ++b) {
            const DrawnText& one = texts[a];
            const DrawnText& other = texts[b];
            // Both the horizontal and the vertical overlap must exceed half a point; boxes that
            // only touch do not count.
            if (std::min(one.max.x, other.max.x) - std::max(one.min.x, other.min.x) > 0.5f &&
                std::min(one.max.y, other.max.y) - std::max(one.min.y, other.min.y) > 0.5f)
                pairs += "[" + one.text + "] and [" + other.text + "]\n";
        }
    return pairs;
}

// Instruments with long names and every detail line, each with its own version "1.0.<n>".
std::vector<Card> long_named_cards() {
    const char* names[] = {"Grand Concert Hall Orchestral Strings Deluxe Collection", "Basso",
                           "Tapemachine-Saturation-Multiband-Compressor-Edition", "Keys"};
    std::vector<Card> cards;
    for (int n = 0; n < 4; ++n) {
        Card card = instrument("com.vokra.product" + std::to_string(n), names[n]);
        card.newest = "1.0." + std::to_string(n);
        // A fixed date, size, formats and summary fill every detail line. The distinct versions
        // let each card be found by its "V1.0.n" text.
        card.updated = 1'717'200'000;
        card.disk = 40'000'000;
        card.formats = {"CLAP", "VST3"};
        card.summary = "A summary long enough to wrap in a narrow card of the grid.";
        cards.push_back(std::move(card));
    }
    return cards;
}

// A separate test with its own 2400-point-tall window, so every row is drawn on screen. Each
// card's content box runs from its version text to the nearest "CLAP · VST3" on the same line to
// the right. Every other text must end inside the card it starts in, and no two texts may overlap.
TEST(CardFitTest, ALongNameWrapsInsideItsCardAndNoCardWidensPastItsColumn) {
    // Three cards and one on a row of its own at 1040 points, one column at the least width.
    for (const float width : {1040.0f, 560.0f}) {
        SCOPED_TRACE(width);
        HeadlessApp window(false, ImVec2(width, 2400));
        View view = main_list_view();
        view.cards = long_named_cards();
        window.worker->send(Event{std::move(view)});
        window.worker->send(Event{Event::Idle{}});
        for (int i = 0; i < 4; ++i) window.frame();
        const std::vector<DrawnText>& texts = window.texts();

        // A card's content runs from its version at the left to its formats at the right.
        struct Content {
            float left, right, top;
        };
        std::vector<Content> cards;
        for (int n = 0; n < 4; ++n) {
            // The card draws its version in capitals with a leading "V".
            const DrawnText* version = window.text("V1.0." + std::to_string(n));
            ASSERT_NE(version, nullptr) << listing(texts);
            const DrawnText* formats = nullptr;
            for (const DrawnText& t : texts)
                if (t.text == "CLAP · VST3" && std::fabs(t.min.y - version->min.y) < 1 &&
                    t.min.x > version->max.x && (formats == nullptr || t.min.x < formats->min.x))
                    formats = &t;
            ASSERT_NE(formats, nullptr) << listing(texts);
            cards.push_back({version->min.x, formats->max.x, version->min.y});
            // (Texts stand on whole points: a card's may move by one.)
            EXPECT_NEAR(formats->max.x - version->min.x, cards.front().right - cards.front().left,
                        1.5f)
                << "every card as wide as the others";
            // No card's content may reach past the window's right edge.
            EXPECT_LE(formats->max.x, width);
        }
        for (const DrawnText& t : texts) {
            // The card the text starts in: the last one above it whose content starts left of it.
            const Content* in = nullptr;
            for (const Content& card : cards)
                if (card.top <= t.min.y + 0.5f && card.left <= t.min.x + 0.5f &&
                    (in == nullptr || card.top > in->top + 0.5f ||
                     (std::fabs(card.top - in->top) <= 0.5f && card.left > in->left)))
                    in = &card;
            // Texts above the first card, such as the toolbar's, belong to no card; the last 60
            // points hold the status bar.
            if (in == nullptr || t.min.y > 2400 - 60) continue;  // the status bar
            EXPECT_LE(t.max.x, in->right + 0.5f) << "[" << t.text << "] runs out of its card";
        }
        // The brand text is still drawn at both widths.
        EXPECT_NE(window.text("Vokra"), nullptr);
        EXPECT_EQ(overlapping(texts), "");
    }
}

// List layout at 560 points: three cards not installed show INSTALL and the "AVAILABLE TO INSTALL"
// pill, while card 1 is installed and shows REMOVE and "INSTALLED". Names and meta lines must wrap
// so they stop 8 points before the leftmost pill.
TEST(CardFitTest, AListRowAtTheLeastWidthWrapsItsNameAndKeepsItsLabelAndButtonWhole) {
    HeadlessApp window(false, ImVec2(560, 1200));
    View view = main_list_view();
    view.cards = long_named_cards();
    view.cards[1].installed = "1.0.1";
    view.cards[1].state = RowState::UpToDate;
    window.worker->send(Event{std::move(view)});
    window.worker->send(Event{Event::Idle{}});
    window.app.layout = 0;
    for (int i = 0; i < 4; ++i) window.frame();
    const std::vector<DrawnText>& texts = window.texts();
    const std::vector<DrawnText> installs = all_of(texts, "INSTALL");
    const std::vector<DrawnText> pills = all_of(texts, "AVAILABLE TO INSTALL");
    EXPECT_EQ(installs.size(), 3u) << listing(texts);
    EXPECT_EQ(pills.size(), 3u) << listing(texts);
    EXPECT_NE(window.text("REMOVE"), nullptr) << listing(texts);
    EXPECT_NE(window.text("INSTALLED"), nullptr) << listing(texts);
    for (const DrawnText& button : installs) EXPECT_LE(button.max.x, 560);
    // The name and the meta line stop short of the row's state label.
    float labels_left = 560;
    for (const DrawnText& pill : pills) labels_left = std::min(labels_left, pill.min.x);
    const DrawnText* heading = window.text("INSTRUMENTS · 4");
    ASSERT_NE(heading, nullptr) << listing(texts);
    for (const DrawnText& t : texts)
        if (t.min.y > heading->max.y && t.max.y < 1200 - 40 && t.min.x < labels_left - 8) {
            EXPECT_LT(t.max.x, labels_left - 8) << "[" << t.text << "] runs under the label";
        }
    EXPECT_EQ(overlapping(texts), "") << listing(texts);

    // The confirmation of a removal wraps its question beside the name.
    window.app.pending_removal = "com.vokra.product0";
    for (int i = 0; i < 4; ++i) window.frame();
    const DrawnText* keep = window.text("Keep");
    ASSERT_NE(keep, nullptr) << listing(window.texts());
    EXPECT_LE(keep->max.x, 560);
    EXPECT_EQ(overlapping(window.texts()), "") << listing(window.texts());
}

// `settings_open` is set before the first frame. Two "Settings" texts are then drawn, the toolbar
// toggle and the panel's title, told apart by height: the upper one is the toggle. The panel must
// start more than 8 points below the lowest toolbar control.
TEST(SettingsPlaceTest, SettingsOpensBelowTheWholeTopBar) {
    // At 1040 the toolbar shares the brand's line; at 560 it takes a line of its own.
    for (const float width : {1040.0f, 560.0f}) {
        SCOPED_TRACE(width);
        HeadlessApp window(false, ImVec2(width, 640));
        View view = main_list_view();
        view.cards = long_named_cards();
        window.worker->send(Event{std::move(view)});
        window.worker->send(Event{Event::Idle{}});
        window.app.settings_open = true;
        for (int i = 0; i < 4; ++i) window.frame();
        const std::vector<DrawnText>& texts = window.texts();
        const std::vector<DrawnText> settings = all_of(texts, "Settings");
        const DrawnText* heading = window.text("Plugin formats");
        ASSERT_EQ(settings.size(), 2u) << listing(texts);
        ASSERT_NE(heading, nullptr) << listing(texts);
        float bar_bottom = 0;
        // "Install all (4)" counts the four cards that are not installed.
        for (const char* control : {"All", "Installed", "Not installed", "SORT", "Search", "Cards",
                                    "List", "Install all (4)"}) {
            const DrawnText* found = window.text(control);
            ASSERT_NE(found, nullptr) << control << "\n" << listing(texts);
            bar_bottom = std::max(bar_bottom, found->max.y);
        }
        const DrawnText& toggle = settings[0].min.y < settings[1].min.y ? settings[0] : settings[1];
        const DrawnText& title = settings[0].min.y < settings[1].min.y ? settings[1] : settings[0];
        bar_bottom = std::max(bar_bottom, toggle.max.y);
        EXPECT_GT(title.min.y, bar_bottom + 8) << listing(texts);
        if (width == 1040.0f) {
            // At 1040 the bar is a single line, so the panel's title starts within 20 points of y
            // 64.
            EXPECT_LT(title.min.y, 64 + 20) << "64 points down";
        }
        // The toolbar's own toggle closes it again.
        window.click(toggle.centre());
        EXPECT_FALSE(window.app.settings_open);
    }
}

}  // namespace
}  // namespace vokra_daxel::gui::testing
