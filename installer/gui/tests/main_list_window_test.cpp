// The main list in the program's own window, as a person uses it: `vokra-daxel` started without
// a command on an Xvfb server of the test's own, drawing with lavapipe, against the sample
// service, every folder in a temporary folder and the plug-in formats already chosen (with the
// command line), so the window opens on the products. Input comes from xdotool; what the window
// drew is read from its frame log (VOKRA_DAXEL_FRAME_LOG=texts), from screenshots (kept in
// window-shots/ of the build folder) and from the files on disk.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "installer/gui/tests/frame_log.hpp"
#include "installer/gui/tests/window_program.hpp"
#include "installer/gui/tests/xvfb.hpp"
#include "tools/sample-service/sample_service.hpp"
#include "tools/testkit/sample_catalogue.hpp"
#include "tools/testkit/temp_folder.hpp"

namespace vokra_daxel::gui::testing {
namespace {

namespace fs = std::filesystem;
namespace kit = vokra_daxel_testkit;
using vokra_daxel::testing::TempFolder;

const std::string program = VOKRA_DAXEL_PROGRAM;

// The dark palette's colours.
const Rgb border{0x34, 0x3A, 0x45};
const Rgb surface_hover{0x27, 0x2C, 0x35};
const Rgb accent_soft{0x25, 0x4B, 0x54};
const Rgb success{0x43, 0xC5, 0x9E};
const Rgb accent{0x4C, 0xC9, 0xD8};
const Rgb violet{0xA9, 0x8A, 0xFF};

std::string shot_path(const std::string& name) { return screenshot_path("main-list-", name); }

bool has(const std::vector<LoggedText>& texts, std::string_view text) {
    return find_text(texts, text) != nullptr;
}

class MainListWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const auto why = Xvfb::missing()) GTEST_SKIP() << *why;
        x.emplace(1400, 1700);
        environment = program_environment(x->environment(), temp.path());

        const auto written =
            kit::write_files(kit::catalogue_files(kit::build_catalogue(kit::sample_catalogue())),
                             temp / "catalogue");
        ASSERT_TRUE(written) << written.error();
        vokra_daxel_sample_service::SampleServiceOptions options;
        options.catalogue = temp / "catalogue";
        sample.emplace(std::move(options));
        environment["VOKRA_DAXEL_SERVICE"] = sample->base();

        // The formats are chosen, so the first check ends on the main list.
        kit::ChildOptions command;
        command.environment = environment;
        const auto formats = kit::run_child(program, {"formats", "both"}, command);
        ASSERT_EQ(formats.status, 0) << formats.err;

        environment["VOKRA_DAXEL_FRAME_LOG"] = "texts";
        window = open_window(*x, window_program, acted, program, {}, environment);
        ASSERT_TRUE(window);
    }

    // Waits for a frame that drew the text; that frame's texts.
    std::vector<LoggedText> wait_for(std::string_view text) {
        return wait_for_text(*window_program, text);
    }

    // The texts of the window once it has taken in the last input and rests with nothing due.
    std::vector<LoggedText> at_rest() { return texts_at_rest(*window_program, acted); }

    void click(const LoggedText& text) { x->click(*window, text.centre_x(), text.centre_y()); }

    // A window-relative rectangle on the screen.
    Geometry on_screen(int left, int top, int width, int height) const {
        const Geometry where = x->geometry(*window);
        return {where.x + left, where.y + top, width, height};
    }

    TempFolder temp;
    std::optional<Xvfb> x;
    kit::EnvironmentMap environment;
    std::optional<vokra_daxel_sample_service::SampleService> sample;
    std::optional<WindowProgram> window_program;
    std::optional<WindowId> window;
    // Where the window's log stood when the last input was sent.
    std::optional<std::size_t> acted;
};

TEST_F(MainListWindowTest, GridShowsEverySampleProductInEqualHeightRowsWithTilesAndPictures) {
    // Tall enough for every group at once.
    x->tool("xdotool", {"windowmove", "--sync", *window, "0", "0"});
    x->resize(*window, 1300, 1600);
    wait_for("Basso Sounds");
    const auto texts = at_rest();
    for (const char* name : {"Basso", "Tape EQ", "Looplab", "Sampletrim", "Basso Sounds"})
        EXPECT_TRUE(has(texts, name)) << name << "\n" << listing(texts);
    for (const char* heading :
         {"0 OF 5 INSTALLED", "INSTRUMENTS · 1", "EFFECTS · 1", "APPS · 2", "SOUNDS · 1"})
        EXPECT_TRUE(has(texts, heading)) << heading << "\n" << listing(texts);
    EXPECT_FALSE(has(texts, "PLUGINS · 1"));
    EXPECT_TRUE(has(texts, "CLAP · VST3")) << "the middle dot as a glyph";
    EXPECT_TRUE(has(texts, "Rooms for Vokra Basso.")) << listing(texts);
    const Screenshot shot = x->screenshot(shot_path("grid"));

    // The apps' row: two cards of different content as tall as each other, their buttons at the
    // same height and their outlines ending on the same line.
    const LoggedText* looplab = find_text(texts, "Looplab");
    const LoggedText* sampletrim = find_text(texts, "Sampletrim");
    ASSERT_TRUE(looplab && sampletrim);
    EXPECT_EQ(looplab->y, sampletrim->y);
    std::vector<LoggedText> installs = find_all(texts, "INSTALL");
    std::erase_if(installs, [&](const LoggedText& t) { return t.y < looplab->y; });
    ASSERT_GE(installs.size(), 2u) << listing(texts);
    EXPECT_EQ(installs[0].y, installs[1].y);
    const auto outline_below = [&](const LoggedText& button) {
        const Geometry where = x->geometry(*window);
        for (int y = button.y + button.height; y < button.y + 80; ++y)
            if (shot.count({where.x + button.centre_x(), where.y + y, 1, 1}, border, 6) == 1)
                return y;
        return -1;
    };
    EXPECT_GT(outline_below(installs[0]), 0);
    EXPECT_EQ(outline_below(installs[0]), outline_below(installs[1]));

    // Built-in pictures: Basso's wave on its teal tile, Loop Lab's violet play sign. Letter
    // tiles: "S" and "BS" in their colour on the hovered-surface fill.
    const auto icon_of = [&](const LoggedText& name) {
        // The icon stands left of "Vokra " and the name, 52 points square, centred on the row.
        const LoggedText* vokra = nullptr;
        for (const LoggedText& t : texts)
            if (t.text == "Vokra" && t.y == name.y && t.x < name.x) vokra = &t;
        return vokra == nullptr ? Geometry{} : on_screen(vokra->x - 60, vokra->y - 14, 52, 52);
    };
    const LoggedText* basso = find_text(texts, "Basso");
    ASSERT_NE(basso, nullptr);
    EXPECT_GT(shot.count(icon_of(*basso), accent_soft, 10), 52 * 52 / 3);
    EXPECT_GT(shot.count(icon_of(*basso), accent, 24), 60);
    EXPECT_GT(shot.count(icon_of(*looplab), violet, 16), 40);
    EXPECT_GT(shot.count(icon_of(*sampletrim), surface_hover, 4), 52 * 52 / 2);
    const LoggedText* tile_s = find_text(texts, "S");
    const LoggedText* tile_bs = find_text(texts, "BS");
    ASSERT_TRUE(tile_s && tile_bs) << listing(texts);
    EXPECT_EQ(tile_s->colour, "#43C59EFF");
    EXPECT_EQ(tile_bs->colour, "#43C59EFF");
}

TEST_F(MainListWindowTest, ListLayoutSearchAndGlyphs) {
    auto texts = wait_for("INSTRUMENTS · 1");
    const LoggedText* list = find_text(texts, "List");
    ASSERT_NE(list, nullptr) << listing(texts);
    click(*list);
    texts = wait_for("Instrument · v1.2.0 · updated 1 Jun 2024 · needs 40 MB");
    texts = at_rest();
    x->screenshot(shot_path("list"));
    for (const char* line : {"Effect · v2.0.1 · updated 1 Jul 2024 · needs 13 MB",
                             "App · v1.0.0 · updated 1 Mar 2024 · needs 24 MB",
                             "Tool · v0.9.2 · updated 1 May 2024 · needs 0.3 MB"})
        EXPECT_TRUE(has(texts, line)) << line << "\n" << listing(texts);
    EXPECT_EQ(find_all(texts, "AVAILABLE TO INSTALL").size(), 5u) << listing(texts);

    // Typing a search narrows the cards to the names holding it, in any case.
    const LoggedText* search = find_text(texts, "Search");
    ASSERT_NE(search, nullptr);
    click(*search);
    x->type(*window, "BASS");
    texts = wait_for("BASS");
    texts = at_rest();
    EXPECT_TRUE(has(texts, "Basso"));
    EXPECT_TRUE(has(texts, "Basso Sounds"));
    EXPECT_FALSE(has(texts, "Tape EQ"));
    EXPECT_FALSE(has(texts, "Looplab"));
    EXPECT_TRUE(has(texts, "0 OF 5 INSTALLED")) << "the count line counts every card";
    x->screenshot(shot_path("search"));

    // "→" and "…" typed into the search field are drawn as glyphs; nothing matches them.
    x->type(*window, " → …");
    texts = wait_for("BASS → …");
    EXPECT_TRUE(has(texts, "Nothing to show here.")) << listing(texts);
    at_rest();
    x->screenshot(shot_path("glyphs"));
}

TEST_F(MainListWindowTest, InstallingPlacesTheFilesAndRemovingTakesThemOutAgain) {
    x->tool("xdotool", {"windowmove", "--sync", *window, "0", "0"});
    x->resize(*window, 1300, 1600);
    auto texts = wait_for("Basso Sounds");
    texts = at_rest();
    // The instrument's card is the first; its "Install" the first.
    std::vector<LoggedText> installs = find_all(texts, "INSTALL");
    ASSERT_FALSE(installs.empty());
    click(installs.front());

    texts = wait_for("INSTALLED");
    texts = at_rest();
    EXPECT_TRUE(fs::exists(temp / "CLAP" / "Basso.clap" / "Contents" / "MacOS" / "Basso"));
    EXPECT_TRUE(fs::exists(temp / "VST3" / "Basso.vst3" / "Contents" / "MacOS" / "Basso"));
    EXPECT_TRUE(fs::exists(temp / "CONTENT" / "basso-sounds")) << "with the sounds that serve it";
    EXPECT_TRUE(has(texts, "2 OF 5 INSTALLED · 0.0 MB")) << listing(texts);
    const LoggedText* pill = find_text(texts, "INSTALLED");
    ASSERT_NE(pill, nullptr) << listing(texts);
    EXPECT_EQ(pill->colour, "#43C59EFF");
    const Screenshot installed = x->screenshot(shot_path("installed"));
    // The pill's words and outline in the success colour.
    EXPECT_GT(
        installed.count(on_screen(pill->x - 8, pill->y - 4, pill->width + 16, pill->height + 8),
                        success, 40),
        60);

    // Its menu offers only "Install again": the main button removes it.
    const LoggedText* menu = find_text(texts, "…");
    ASSERT_NE(menu, nullptr) << listing(texts);
    click(*menu);
    texts = wait_for("Install again");
    EXPECT_FALSE(has(texts, "Remove…"));
    // A click beside it closes the menu.
    x->click(*window, 1200, 300);
    texts = wait_for_frame(*window_program, [](const auto& drawn) {
                return !has(drawn, "Install again");
            }).value_or(texts);
    const LoggedText* remove = find_text(texts, "REMOVE");
    ASSERT_NE(remove, nullptr) << listing(texts);
    EXPECT_EQ(remove->colour, "#FF707AFF");
    click(*remove);
    texts = wait_for("Remove Vokra Basso?");
    x->screenshot(shot_path("confirm"));
    click(*find_text(texts, "Remove"));
    // The sounds that served only the instrument go with it.
    texts = wait_for("0 OF 5 INSTALLED");
    texts = at_rest();
    EXPECT_FALSE(fs::exists(temp / "CLAP" / "Basso.clap"));
    EXPECT_FALSE(fs::exists(temp / "VST3" / "Basso.vst3"));
    EXPECT_FALSE(fs::exists(temp / "CONTENT" / "basso-sounds"));
    EXPECT_FALSE(has(texts, "INSTALLED")) << listing(texts);

    // The app: installed, its main button opens it, and "…", "Remove…", "Remove" take it out.
    const LoggedText* looplab = find_text(texts, "Looplab");
    const LoggedText* sampletrim = find_text(texts, "Sampletrim");
    ASSERT_TRUE(looplab && sampletrim) << listing(texts);
    installs = find_all(texts, "INSTALL");
    std::erase_if(installs, [&](const LoggedText& t) {
        return t.y < looplab->y || t.x > sampletrim->x - 20;
    });
    ASSERT_FALSE(installs.empty()) << listing(texts);
    click(installs.front());
    texts = wait_for("OPEN");
    texts = at_rest();
    EXPECT_TRUE(fs::exists(temp / "APPS" / "Loop Lab.app" / "looplab"));
    menu = find_text(texts, "…");
    ASSERT_NE(menu, nullptr) << listing(texts);
    click(*menu);
    texts = wait_for("Remove…");
    EXPECT_TRUE(has(texts, "Install again"));
    x->screenshot(shot_path("menu"));
    click(*find_text(texts, "Remove…"));
    texts = wait_for("Remove Vokra Looplab?");
    click(*find_text(texts, "Remove"));
    texts = wait_for("0 OF 5 INSTALLED");
    texts = at_rest();
    EXPECT_FALSE(fs::exists(temp / "APPS" / "Loop Lab.app"));
    EXPECT_FALSE(has(texts, "OPEN")) << listing(texts);
    x->screenshot(shot_path("removed"));
}

}  // namespace
}  // namespace vokra_daxel::gui::testing
