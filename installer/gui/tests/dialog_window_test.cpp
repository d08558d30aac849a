// The dialog screens of the running program, driven as a person would: `vokra-daxel` without a
// command on an Xvfb server of the test's own, every folder in a temporary folder, the sample
// service on loopback. Clicks land where the frame log (VOKRA_DAXEL_FRAME_LOG=texts) says a
// text was drawn; each step is checked by the texts drawn, by pixels of a screenshot and by the
// files on disk. Screenshots are kept in window-shots/ of the build folder.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "installer/gui/tests/frame_log.hpp"
#include "installer/gui/tests/window_program.hpp"
#include "installer/gui/tests/xvfb.hpp"
#include "tools/sample-service/sample_service.hpp"
#include "tools/testkit/file_helpers.hpp"
#include "tools/testkit/sample_catalogue.hpp"

namespace vokra_daxel::gui::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
namespace kit = vokra_daxel_testkit;
using vokra_daxel::testing::TempFolder;

const std::string program = VOKRA_DAXEL_PROGRAM;

// The dark palette's colours.
const Rgb surface{0x17, 0x1A, 0x20};
const Rgb text_colour{0xF4, 0xF5, 0xF7};
const Rgb text_weak{0xA9, 0xB0, 0xBC};
const Rgb accent{0x4C, 0xC9, 0xD8};
const Rgb danger{0xFF, 0x70, 0x7A};
const Rgb background{0x10, 0x12, 0x16};

class DialogWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const auto why = Xvfb::missing()) GTEST_SKIP() << *why;
        x.emplace(1280, 800);
        environment = program_environment(x->environment(), temp.path());
        environment["VOKRA_DAXEL_FRAME_LOG"] = "texts";
        const auto written =
            kit::write_files(kit::catalogue_files(kit::build_catalogue(kit::sample_catalogue())),
                             temp / "catalogue");
        ASSERT_TRUE(written) << written.error();
    }

    // Starts the sample service, on the port when given (to bring a stopped one back).
    void start_service(int port = 0) {
        vokra_daxel_sample_service::SampleServiceOptions options;
        options.catalogue = temp / "catalogue";
        options.port = port;
        service.emplace(std::move(options));
        environment["VOKRA_DAXEL_SERVICE"] = service->base();
    }

    // Runs a command of the program against the service, as a script would.
    void command(const std::vector<std::string>& words) {
        kit::EnvironmentMap without_display = environment;
        without_display.erase("DISPLAY");
        kit::ChildOptions options;
        options.environment = without_display;
        const auto run = kit::run_child(program, words, options);
        ASSERT_EQ(run.status, 0) << run.out << run.err;
    }

    // Starts the window and waits for its first frame.
    void open() {
        window = open_window(*x, window_program, acted, program, {}, environment);
        ASSERT_TRUE(window);
        where = x->geometry(*window);
    }

    // Waits until a frame has drawn the text; the newest frame's texts then.
    std::vector<LoggedText> wait_for_text(
        const std::string& wanted, std::chrono::milliseconds limit = WindowProgram::patience) {
        return testing::wait_for_text(*window_program, wanted, limit);
    }

    // Waits until the window has taken in the last input and rests (nothing is busy, nothing
    // is due); its texts then.
    std::vector<LoggedText> at_rest() { return texts_at_rest(*window_program, acted); }

    // Clicks the middle of a text the newest frame drew.
    void click(const std::vector<LoggedText>& texts, const std::string& wanted) {
        const LoggedText* text = find_text(texts, wanted);
        ASSERT_TRUE(text) << "no \"" << wanted << "\" to click:\n" << listing(texts);
        x->click(*window, text->centre_x(), text->centre_y());
    }

    Screenshot shot(const std::string& name) {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        return x->screenshot(std::string("window-shots/dialog-") + test->name() + "-" + name +
                             ".png");
    }

    // The screen area of a drawn text, grown by `margin` pixels on each side.
    Geometry area(const LoggedText& text, int margin = 0) const {
        return {where.x + text.x - margin, where.y + text.y - margin, text.width + 2 * margin,
                text.height + 2 * margin};
    }

    // The square of the check box left of a box's label.
    Geometry box_of(const LoggedText& label) const {
        return {where.x + label.x - 26, where.y + label.y - 2, 22, label.height + 4};
    }

    TempFolder temp;
    std::optional<Xvfb> x;
    kit::EnvironmentMap environment;
    std::optional<vokra_daxel_sample_service::SampleService> service;
    std::optional<WindowProgram> window_program;
    std::optional<WindowId> window;
    Geometry where;
    // Where the window's log stood when the last input was sent.
    std::optional<std::size_t> acted;
};

TEST_F(DialogWindowTest, FirstRunUntickingClapAndContinuingStoresVst3AloneAndShowsTheList) {
    start_service();
    open();
    ASSERT_TRUE(window);
    wait_for_text("Which plugin formats does your music software use?");
    std::vector<LoggedText> texts = at_rest();
    const LoggedText* title =
        find_text(texts, "Which plugin formats does your music software use?");
    const LoggedText* vst3 = find_text(texts, "VST3");
    const LoggedText* clap = find_text(texts, "CLAP");
    const LoggedText* go = find_text(texts, "Continue");
    ASSERT_TRUE(title && vst3 && clap && go) << listing(texts);
    EXPECT_EQ(title->colour, "#F4F5F7FF");
    EXPECT_EQ(go->colour, "#101216FF");
    Screenshot before = shot("formats");
    EXPECT_GT(before.count(area(*title), text_colour, 40), 60) << "the title drawn as glyphs";
    EXPECT_GT(before.count(box_of(*vst3), text_colour, 40), 6) << "VST3 ticked";
    EXPECT_GT(before.count(box_of(*clap), text_colour, 40), 6) << "CLAP ticked";
    EXPECT_GT(before.count(area(*go, 8), accent), 400) << "Continue filled in the accent";
    EXPECT_GT(before.count(area(*go), background, 40), 20) << "its label";
    // The dialog's card in the surface colour behind the title.
    EXPECT_EQ(before.at(where.x + title->x - 8, where.y + title->y - 8), surface);

    click(texts, "CLAP");
    at_rest();  // the texts stay where they were
    Screenshot unticked = shot("clap-off");
    EXPECT_EQ(unticked.count(box_of(*clap), text_colour, 40), 0) << "CLAP no longer ticked";
    EXPECT_GT(unticked.count(box_of(*vst3), text_colour, 40), 6);
    EXPECT_GT(unticked.count(area(*go, 8), accent), 400) << "Continue still enabled";

    click(texts, "Continue");
    texts = wait_for_text("↻");  // the top bar's update button: the main list is shown
    texts = at_rest();
    EXPECT_FALSE(find_text(texts, "Continue")) << listing(texts);
    EXPECT_TRUE(find_text(texts, "Basso")) << listing(texts);  // the instrument's card
    const std::string state = kit::file_text(temp / "home" / "state.json");
    EXPECT_NE(state.find("\"formats\": [\n    \"vst3\"\n  ]"), std::string::npos) << state;
    const Screenshot list = shot("main-list");
    const LoggedText* check = find_text(texts, "↻");
    ASSERT_TRUE(check);
    EXPECT_GT(list.count(area(*check), text_colour, 60), 10);
}

TEST_F(DialogWindowTest, WithTheServiceStoppedNotConnectedThenTryAgainReachesTheList) {
    start_service();
    command({"formats", "both"});
    const int port = service->port();
    service.reset();  // stopped

    open();
    ASSERT_TRUE(window);
    wait_for_text("Not connected");
    std::vector<LoggedText> texts = at_rest();
    const LoggedText* title = find_text(texts, "Not connected");
    const LoggedText* again = find_text(texts, "Try again");
    ASSERT_TRUE(title && again) << listing(texts);
    std::string explanation;
    for (const LoggedText& text : texts)
        if (text.colour == "#A9B0BCFF" && text.y > title->y && text.y < again->y)
            explanation += (explanation.empty() ? "" : " ") + text.text;
    EXPECT_EQ(explanation,
              "Vokra Daxel can't reach daxel.vokra.com. Check that this computer is online, then "
              "try again.");
    // The status bar says which service could not be reached.
    EXPECT_TRUE(find_text(texts, "daxel.vokra.com can't be reached: check the internet connection"))
        << listing(texts);
    const Screenshot offline = shot("not-connected");
    EXPECT_GT(offline.count(area(*title), text_colour, 40), 40);
    EXPECT_GT(offline.count(area(*again, 8), accent), 400);

    start_service(port);
    click(texts, "Try again");
    texts = wait_for_text("↻");
    texts = at_rest();
    EXPECT_FALSE(find_text(texts, "Not connected"));
    EXPECT_TRUE(find_text(texts, "Basso")) << listing(texts);  // the instrument's card
    const LoggedText* checked = find_text(texts, "CHECKED JUST NOW · DAXEL.VOKRA.COM");
    ASSERT_TRUE(checked) << listing(texts);
    EXPECT_EQ(checked->colour, "#A9B0BCFF");
    const Screenshot online = shot("list");
    EXPECT_GT(online.count(area(*checked), text_weak, 40), 20);
}

TEST_F(DialogWindowTest, RemovingEverythingFromTheSettingsEndsOnRemovedWithTheFilesGone) {
    start_service();
    command({"formats", "both"});
    command({"install", "basso"});
    ASSERT_FALSE(fs::is_empty(temp / "CLAP"));
    ASSERT_TRUE(fs::exists(temp / "home" / "state.json"));
    fs::create_directories(temp / "VST3" / "Someone Else");  // not the program's: it stays

    open();
    ASSERT_TRUE(window);
    wait_for_text("↻");
    std::vector<LoggedText> texts = at_rest();
    click(texts, "Settings");
    texts = wait_for_text("Remove Vokra Daxel…");
    texts = at_rest();
    const Screenshot settings = shot("settings");
    const LoggedText* heading = find_text(texts, "Plugin formats");
    ASSERT_TRUE(heading) << listing(texts);
    EXPECT_GT(settings.count(area(*heading), text_colour, 40), 30);
    EXPECT_GT(settings.count(box_of(*find_text(texts, "VST3")), text_colour, 40), 6);
    EXPECT_GT(settings.count(box_of(*find_text(texts, "CLAP")), text_colour, 40), 6);

    click(texts, "Remove Vokra Daxel…");
    texts = wait_for_text("Remove Vokra Daxel?");
    texts = at_rest();
    EXPECT_FALSE(find_text(texts, "Plugin formats")) << "the settings closed";
    const LoggedText* remove = find_text(texts, "Remove everything");
    ASSERT_TRUE(remove) << listing(texts);
    const Screenshot confirm = shot("confirm");
    EXPECT_GT(confirm.count(area(*remove, 8), danger), 400) << "a button filled in danger red";
    EXPECT_GT(confirm.count(area(*remove), background, 40), 20) << "its label";

    click(texts, "Remove everything");
    texts = wait_for_text("Vokra Daxel is removed");
    texts = at_rest();
    EXPECT_FALSE(find_text(texts, "Remove everything"));
    const LoggedText* title = find_text(texts, "Vokra Daxel is removed");
    ASSERT_TRUE(title);
    const Screenshot removed = shot("removed");
    EXPECT_GT(removed.count(area(*title), text_colour, 40), 40);

    EXPECT_FALSE(fs::exists(temp / "home")) << "the program's own files are gone";
    EXPECT_FALSE(fs::exists(temp / "CLAP")) << "the emptied plug-in folder went too";
    EXPECT_EQ(vokra_daxel::testing::tree(temp / "VST3").size(), 1u)
        << "only the folder that isn't the program's";
}

}  // namespace
}  // namespace vokra_daxel::gui::testing
