// The program's own window at its full and at its least size, as a new user meets it: started
// without a command as the installed copy (so its first check updates it and it offers the
// restart), on an Xvfb server of the test's own drawing with lavapipe, against a service of the
// sample catalogue whose products carry long names and whose product archives never come (so
// "Install all" stays busy on its first product). What the window drew is read from its frame
// log (VOKRA_DAXEL_FRAME_LOG=texts): every text lies inside the window and inside its card, and
// no two texts overlap. Screenshots are kept in window-shots/ of the build folder.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "installer/gui/tests/frame_log.hpp"
#include "installer/gui/tests/window_program.hpp"
#include "installer/gui/tests/xvfb.hpp"
#include "tools/test-service/test_service.hpp"
#include "tools/testkit/sample_catalogue.hpp"
#include "tools/testkit/temp_folder.hpp"

namespace vokra_daxel::gui::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace kit = vokra_daxel_testkit;
using vokra_daxel::testing::TempFolder;
using vokra_daxel_test_service::Answer;
using vokra_daxel_test_service::TestService;

const std::string program = VOKRA_DAXEL_PROGRAM;

// Generous bounds for a loaded machine drawing on the CPU.
constexpr auto patience = 60s;

// The dark palette's colours as the frame log writes them (without their opacity).
const std::string accent = "#4CC9D8";
const std::string text_weak = "#A9B0BC";

std::string shot_path(const std::string& name) { return screenshot_path("fit-", name); }

bool has(const std::vector<LoggedText>& texts, std::string_view text) {
    return find_text(texts, text) != nullptr;
}

// The sample catalogue with long product names.
kit::CataloguePlan long_named_catalogue() {
    kit::CataloguePlan plan = kit::sample_catalogue();
    for (kit::ProductPlan& product : plan.products) {
        if (product.name == "basso") product.name = "basso-grand-concert-hall-orchestral-strings";
        if (product.name == "tape-eq")
            product.name = "tapemachine-saturation-multiband-compressor-eq";
        if (product.name == "sampletrim") product.name = "sampletrim-batch-loudness-normaliser";
    }
    return plan;
}

// A text of the status bar.
bool in_status_bar(const LoggedText& t) {
    for (const char* start : {"Feedback", "Restart", "Vokra Daxel 0.2.0 is ready", "Installing ",
                              "Looking for ", "Updating ", "CHECKED ", "DAXEL.VOKRA.COM"})
        if (t.text.starts_with(start)) return true;
    return t.text.ends_with(" of 5");
}

// The texts as seen. The frame log holds every text of the central area whole, also where the
// status bar covers it (the area's clipping cuts it there on the screen): those are left out.
std::vector<LoggedText> as_seen(const std::vector<LoggedText>& texts) {
    int status_top = std::numeric_limits<int>::max();
    for (const LoggedText& t : texts)
        if (in_status_bar(t)) status_top = std::min(status_top, t.y - 8);
    std::vector<LoggedText> seen;
    for (const LoggedText& t : texts)
        if (in_status_bar(t) || t.y + t.height <= status_top) seen.push_back(t);
    return seen;
}

// The texts of the central area and the top bar.
std::vector<LoggedText> without_status_bar(const std::vector<LoggedText>& texts) {
    std::vector<LoggedText> kept;
    for (const LoggedText& t : texts)
        if (!in_status_bar(t)) kept.push_back(t);
    return kept;
}

// Every pair of texts whose boxes overlap by more than a pixel; empty when none.
std::string overlapping(const std::vector<LoggedText>& texts) {
    std::string pairs;
    for (std::size_t a = 0; a < texts.size(); ++a)
        for (std::size_t b = a + 1; b < texts.size(); ++b) {
            const LoggedText& one = texts[a];
            const LoggedText& other = texts[b];
            const int across =
                std::min(one.x + one.width, other.x + other.width) - std::max(one.x, other.x);
            const int down =
                std::min(one.y + one.height, other.y + other.height) - std::max(one.y, other.y);
            if (across > 1 && down > 1) pairs += "[" + one.text + "] and [" + other.text + "]\n";
        }
    return pairs;
}

// Texts that leave the window; empty when none.
std::string outside(const std::vector<LoggedText>& texts, int width, int height) {
    std::string found;
    for (const LoggedText& t : texts)
        if (t.x < 0 || t.y < 0 || t.x + t.width > width || t.y + t.height > height)
            found += "[" + t.text + "]\n";
    return found;
}

// The cards of the grid drawn whole enough to show their version row: the content of each runs
// from its version at the left to its formats at the right. Texts that run past the right of
// the card they start in; empty when none.
std::string out_of_cards(const std::vector<LoggedText>& texts, int& cards_seen) {
    struct Content {
        int left, right, top;
    };
    std::vector<Content> cards;
    for (const LoggedText& version : texts) {
        if (!version.colour.starts_with(accent) || !version.text.starts_with("V") ||
            version.text.find('.') == std::string::npos)
            continue;
        const LoggedText* formats = nullptr;
        for (const LoggedText& t : texts)
            if (t.colour.starts_with(text_weak) && std::abs(t.y - version.y) <= 1 &&
                t.x > version.x + version.width && (formats == nullptr || t.x < formats->x))
                formats = &t;
        if (formats != nullptr)
            cards.push_back({version.x, formats->x + formats->width, version.y});
    }
    cards_seen = static_cast<int>(cards.size());
    std::string found;
    for (const Content& card : cards)
        if (std::abs((card.right - card.left) - (cards.front().right - cards.front().left)) > 2)
            found += "a card of another width at " + std::to_string(card.left) + "\n";
    for (const LoggedText& t : texts) {
        const Content* in = nullptr;
        for (const Content& card : cards)
            if (card.top <= t.y + 1 && card.left <= t.x + 1 &&
                (in == nullptr || card.top > in->top + 1 ||
                 (std::abs(card.top - in->top) <= 1 && card.left > in->left)))
                in = &card;
        if (in != nullptr && t.x + t.width > in->right + 1)
            found += "[" + t.text + "] runs " + std::to_string(t.x + t.width - in->right) +
                     " past its card\n";
    }
    return found;
}

class WindowFitTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const auto why = Xvfb::missing()) GTEST_SKIP() << *why;
        x.emplace(1400, 1000);
        environment = program_environment(x->environment(), temp.path());

        const kit::Catalogue catalogue = kit::build_catalogue(long_named_catalogue());
        const auto written = kit::write_files(kit::catalogue_files(catalogue), temp / "catalogue");
        ASSERT_TRUE(written) << written.error();
        service.serve_folder(temp / "catalogue");
        // The products' archives never come; the program's own new version does.
        for (const auto& [path, bytes] : catalogue.archives) {
            if (path.starts_with("daxel/")) continue;
            Answer stalled;
            stalled.stall_before_head = true;
            service.answer(path, stalled);
        }
        environment["VOKRA_DAXEL_SERVICE"] = service.base();

        kit::ChildOptions command;
        command.environment = environment;
        const auto formats = kit::run_child(program, {"formats", "both"}, command);
        ASSERT_EQ(formats.status, 0) << formats.err;

        // Started as the installed copy, its first check updates it: the restart is offered.
        const fs::path installed = temp / "user" / "Applications" / "Vokra Daxel.app" / "Contents" /
                                   "MacOS" / "vokra-daxel";
        fs::create_directories(installed.parent_path());
        fs::copy_file(program, installed);

        environment["VOKRA_DAXEL_FRAME_LOG"] = "texts";
        window = open_window(*x, window_program, acted, installed, {}, environment, patience);
        ASSERT_TRUE(window);
        x->tool("xdotool", {"windowmove", "--sync", *window, "0", "0"});
    }

    // Waits for a frame that satisfies the condition; its texts.
    std::vector<LoggedText> wait_for(
        const std::string& what,
        const std::function<bool(const std::vector<LoggedText>&)>& condition) {
        return wait_for_texts(*window_program, what, condition, patience);
    }

    // Resizes the window and waits for a frame of that size with the restart offer, at rest.
    std::vector<LoggedText> at_size(int width, int height, std::string_view also) {
        x->resize(*window, width, height);
        wait_for("the window at " + std::to_string(width) + " with " + std::string(also),
                 [&](const std::vector<LoggedText>& texts) {
                     const LoggedText* feedback = find_text(texts, "Feedback");
                     return feedback != nullptr && feedback->x + feedback->width > width - 40 &&
                            feedback->x + feedback->width <= width &&
                            has(texts, "Vokra Daxel 0.2.0 is ready") && has(texts, also);
                 });
        EXPECT_TRUE(window_program->wait_for_rest().has_value());
        return last_frame_texts(window_program->lines());
    }

    // Every text inside the window and inside its card, and no two texts over each other.
    void expect_fits(const std::vector<LoggedText>& texts, int width, int height, int least_cards) {
        SCOPED_TRACE(listing(texts));
        EXPECT_EQ(outside(texts, width, height), "");
        EXPECT_EQ(overlapping(as_seen(texts)), "");
        int cards = 0;
        EXPECT_EQ(out_of_cards(without_status_bar(as_seen(texts)), cards), "");
        EXPECT_GE(cards, least_cards);
        for (const char* button : {"Feedback", "Restart", "↻"})
            EXPECT_TRUE(has(texts, button)) << button;
    }

    TempFolder temp;
    std::optional<Xvfb> x;
    kit::EnvironmentMap environment;
    TestService service;
    std::optional<WindowProgram> window_program;
    std::optional<WindowId> window;
    std::optional<std::size_t> acted;
};

TEST_F(WindowFitTest, LongNamesRestartOfferAndProgressFitAtTheFullAndTheLeastSize) {
    // The full size at rest: the long names wrapped inside their cards.
    auto texts = at_size(1040, 640, "INSTRUMENTS · 1");
    x->screenshot(shot_path("1040-rest"));
    expect_fits(texts, 1040, 640, 2);

    // A tooltip appears while the mouse rests on the check button, with no other input.
    const LoggedText* check = find_text(texts, "↻");
    ASSERT_NE(check, nullptr) << listing(texts);
    x->move_mouse(*window, check->centre_x(), check->centre_y());
    texts =
        wait_for("the tooltip", [](const auto& drawn) { return has(drawn, "Check for updates"); });
    x->screenshot(shot_path("1040-tooltip"));
    x->move_mouse(*window, 700, 20);
    wait_for("no tooltip", [](const auto& drawn) { return !has(drawn, "Check for updates"); });

    // The least size at rest: one card a row; the list's rows keep their labels and buttons.
    texts = at_size(560, 480, "INSTRUMENTS · 1");
    x->screenshot(shot_path("560-rest"));
    expect_fits(texts, 560, 480, 1);
    const LoggedText* list = find_text(texts, "List");
    ASSERT_NE(list, nullptr) << listing(texts);
    x->click(*window, list->centre_x(), list->centre_y());
    texts = wait_for("the list", [](const auto& drawn) {
        return has(drawn, "AVAILABLE TO INSTALL") && !has(drawn, "CLAP · VST3");
    });
    EXPECT_TRUE(window_program->wait_for_rest().has_value());
    texts = last_frame_texts(window_program->lines());
    x->screenshot(shot_path("560-list"));
    {
        SCOPED_TRACE(listing(texts));
        EXPECT_EQ(outside(texts, 560, 480), "");
        EXPECT_EQ(overlapping(as_seen(texts)), "");
        EXPECT_EQ(find_all(texts, "INSTALL").size(),
                  find_all(texts, "AVAILABLE TO INSTALL").size());
    }
    const LoggedText* cards = find_text(texts, "Cards");
    ASSERT_NE(cards, nullptr);
    x->click(*window, cards->centre_x(), cards->centre_y());
    wait_for("the grid", [](const auto& drawn) { return has(drawn, "CLAP · VST3"); });

    // Settings opens below the toolbar's second line, and its toggle there closes it again.
    texts = at_size(560, 480, "INSTRUMENTS · 1");
    const std::vector<LoggedText> toggles = find_all(texts, "Settings");
    ASSERT_EQ(toggles.size(), 1u) << listing(texts);
    const LoggedText toggle = toggles.front();
    x->click(*window, toggle.centre_x(), toggle.centre_y());
    texts = wait_for("Settings", [](const auto& drawn) { return has(drawn, "Plugin formats"); });
    x->screenshot(shot_path("560-settings"));
    {
        SCOPED_TRACE(listing(texts));
        int toolbar_bottom = 0;
        for (const char* control : {"All", "Search", "List", "Cards", "SORT"}) {
            const LoggedText* found = find_text(texts, control);
            ASSERT_NE(found, nullptr) << control;
            toolbar_bottom = std::max(toolbar_bottom, found->y + found->height);
        }
        const std::vector<LoggedText> both = find_all(texts, "Settings");
        ASSERT_EQ(both.size(), 2u);
        EXPECT_GT(std::max(both[0].y, both[1].y), toolbar_bottom);
    }
    x->click(*window, toggle.centre_x(), toggle.centre_y());
    wait_for("Settings closed", [](const auto& drawn) { return !has(drawn, "Plugin formats"); });

    // Busy with the first of five products: the progress bar with "1 of 5" whole beside the
    // restart offer, the busy text giving way.
    texts = at_size(560, 480, "Install all (5)");
    const LoggedText* install_all = find_text(texts, "Install all (5)");
    ASSERT_NE(install_all, nullptr);
    x->click(*window, install_all->centre_x(), install_all->centre_y());
    texts = wait_for("the progress", [](const auto& drawn) { return has(drawn, "1 of 5"); });
    x->screenshot(shot_path("560-busy"));
    {
        SCOPED_TRACE(listing(texts));
        EXPECT_EQ(outside(texts, 560, 480), "");
        EXPECT_EQ(overlapping(as_seen(texts)), "");
        EXPECT_TRUE(has(texts, "Vokra Daxel 0.2.0 is ready"));
        EXPECT_TRUE(has(texts, "Restart"));
    }
    x->resize(*window, 1040, 640);
    texts = wait_for("the progress at 1040", [](const auto& drawn) {
        const LoggedText* feedback = find_text(drawn, "Feedback");
        return has(drawn, "1 of 5") && feedback != nullptr && feedback->x + feedback->width > 1000;
    });
    x->screenshot(shot_path("1040-busy"));
    SCOPED_TRACE(listing(texts));
    EXPECT_EQ(outside(texts, 1040, 640), "");
    EXPECT_EQ(overlapping(as_seen(texts)), "");
    int seen = 0;
    EXPECT_EQ(out_of_cards(without_status_bar(as_seen(texts)), seen), "");
    EXPECT_GE(seen, 2);
}

}  // namespace
}  // namespace vokra_daxel::gui::testing
