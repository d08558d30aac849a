// The program's own window as a person meets it: `vokra-daxel` started without a command on an
// Xvfb server of the test's own, drawing with lavapipe, every folder in a temporary folder and
// the service on loopback. The window writes its frame log (VOKRA_DAXEL_FRAME_LOG=texts): each
// frame shown, and each text it drew with its place and colour. Screenshots are kept in
// window-shots/ of the build folder.

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "installer/gui/tests/frame_log.hpp"
#include "installer/gui/tests/window_program.hpp"
#include "installer/gui/tests/xvfb.hpp"
#include "tools/sample-service/sample_service.hpp"
#include "tools/test-service/test_service.hpp"
#include "tools/testkit/sample_catalogue.hpp"
#include "tools/testkit/temp_folder.hpp"
#include "tools/testkit/wait.hpp"

namespace vokra_daxel::gui::testing {
namespace {

using namespace std::chrono_literals;
namespace kit = vokra_daxel_testkit;
using vokra_daxel::testing::TempFolder;

const std::string program = VOKRA_DAXEL_PROGRAM;

// The dark palette's colours.
const Rgb surface{0x17, 0x1A, 0x20};
const Rgb text_colour{0xF4, 0xF5, 0xF7};

std::string shot_path(const std::string& name) { return screenshot_path("program-", name); }

class ProgramWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const auto why = Xvfb::missing()) GTEST_SKIP() << *why;
        x.emplace(1280, 800);
        environment = program_environment(x->environment(), temp.path());
        environment["VOKRA_DAXEL_FRAME_LOG"] = "texts";
    }

    // Starts the program against the service and waits for its window and its first frame.
    void open(const std::string& service) {
        environment["VOKRA_DAXEL_SERVICE"] = service;
        window = open_window(*x, window_program, acted, program, {}, environment);
        ASSERT_TRUE(window);
    }

    // The sample service on the sample catalogue, in this process.
    std::string sample_service() {
        const auto written =
            kit::write_files(kit::catalogue_files(kit::build_catalogue(kit::sample_catalogue())),
                             temp / "catalogue");
        if (!written) ADD_FAILURE() << written.error();
        vokra_daxel_sample_service::SampleServiceOptions options;
        options.catalogue = temp / "catalogue";
        sample.emplace(std::move(options));
        return sample->base();
    }

    TempFolder temp;
    std::optional<Xvfb> x;
    kit::EnvironmentMap environment;
    std::optional<vokra_daxel_sample_service::SampleService> sample;
    std::optional<WindowProgram> window_program;
    std::optional<WindowId> window;
    std::optional<std::size_t> acted;
};

TEST_F(ProgramWindowTest, WindowOpensWithItsTitleClassSizeAndIconAndRestsOnceTheFirstCheckIsDone) {
    open(sample_service());
    ASSERT_TRUE(window);
    EXPECT_EQ(x->property(*window, "_NET_WM_NAME"),
              "_NET_WM_NAME(UTF8_STRING) = \"Vokra Daxel\"\n");
    EXPECT_EQ(x->window_class(*window), "\"vokra-daxel\", \"vokra-daxel\"");
    EXPECT_EQ(x->geometry(*window), (Geometry{120, 80, 1040, 640}));
    EXPECT_NE(x->size_hints(*window).find("program specified minimum size: 560 by 480"),
              std::string::npos);
    EXPECT_TRUE(x->property(*window, "_NET_WM_ICON", "32c")
                    .starts_with("_NET_WM_ICON(CARDINAL) = 256, 256, "));

    // The first check ends on the first run's formats screen, and then the window rests with
    // nothing due.
    const auto rest = window_program->wait_for_rest();
    ASSERT_TRUE(rest) << window_program->transcript();
    const auto texts = last_frame_texts(window_program->lines());
    EXPECT_NE(find_text(texts, "Which plugin formats does your music software use?"), nullptr)
        << listing(texts);
    // Left alone, it draws nothing of its own: a frame now could only answer the X server.
    std::this_thread::sleep_for(2s);
    const auto lines = window_program->lines();
    for (std::size_t i = *rest; i < lines.size(); ++i) {
        if (!lines[i].text.starts_with("frame ")) continue;
        EXPECT_TRUE(frame_caused_by(lines[i].text, "input") ||
                    frame_caused_by(lines[i].text, "follow-up") ||
                    frame_caused_by(lines[i].text, "exposed"))
            << "a frame was drawn at rest: " << lines[i].text;
    }
    x->screenshot(shot_path("formats"));
}

TEST_F(ProgramWindowTest, BeforeTheFirstViewTheCentreIsTheSurfaceAndTheStatusBarSpins) {
    // A service that never answers: the first check stays busy and no View comes.
    vokra_daxel_test_service::TestService stalled;
    vokra_daxel_test_service::Answer never;
    never.stall_before_head = true;
    stalled.answer("index.json", never);
    open(stalled.base());
    ASSERT_TRUE(window);

    // The spinner turns: frames keep coming while the first check waits.
    ASSERT_TRUE(window_program->wait_for_line("frame 12 ")) << window_program->transcript();
    const Geometry where = x->geometry(*window);
    const auto texts = last_frame_texts(window_program->lines());
    const LoggedText* busy = find_text(texts, "Looking for updates…");
    ASSERT_NE(busy, nullptr) << listing(texts);
    EXPECT_EQ(busy->colour, "#F4F5F7FF");
    EXPECT_GT(busy->y, 640 - 40) << "in the status bar";
    for (const LoggedText& text : texts)
        EXPECT_TRUE(text.y < 60 || text.y > 640 - 40) << "in the central area: " << text.text;

    // What the screen shows: the central area in the surface colour throughout, the busy text
    // and a spinner left of it in the text colour. The spinner's arc grows and shrinks as it
    // turns, down to a dot for a moment: the screen is looked at until it shows the arc.
    const Geometry spinner{where.x, where.y + busy->y - 4, busy->x - 2, busy->height + 8};
    Screenshot shot;
    const auto spun = kit::wait_until(
        [&] {
            shot = x->screenshot(shot_path("starting"));
            return shot.count(spinner, text_colour, 60) > 8;
        },
        &*window_program);
    EXPECT_TRUE(spun) << "no screenshot showed the spinner's arc: " << spun.why;
    const Geometry central{where.x, where.y + 70, where.width, where.height - 70 - 45};
    EXPECT_EQ(shot.count(central, surface), central.width * central.height);
    const Geometry words{where.x + busy->x, where.y + busy->y, busy->width, busy->height};
    EXPECT_GT(shot.count(words, text_colour, 60), 40);
}

TEST_F(ProgramWindowTest, WithoutAVulkanDriverTheFailureLineSaysSoAndTheStatusIsOne) {
    environment["VK_ICD_FILENAMES"] = "/nonexistent/vulkan-driver.json";
    environment["VOKRA_DAXEL_SERVICE"] = "http://127.0.0.1:9/";
    WindowProgram failing(program, {}, environment);
    EXPECT_EQ(failing.wait_for_exit(), 1);
    EXPECT_EQ(failing.error_output(),
              "vokra-daxel: the window can't open (no Vulkan driver is installed); the commands "
              "still work: vokra-daxel --help\n");
    EXPECT_EQ(failing.count("frame "), 0u);
}

TEST(ProgramWindowStartTest, WithoutADisplayTheFailureLineSaysSoAndTheStatusIsOne) {
    TempFolder temp;
    auto environment = vokra_daxel_testkit::this_environment();
    environment.erase("DISPLAY");
    environment.erase("WAYLAND_DISPLAY");
    environment["HOME"] = (temp / "user").native();
    environment["VOKRA_DAXEL_HOME"] = (temp / "home").native();
    environment["VOKRA_DAXEL_SERVICE"] = "http://127.0.0.1:9/";
    vokra_daxel_testkit::ChildOptions options;
    options.environment = environment;
    const auto run = vokra_daxel_testkit::run_child(program, {}, options);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "vokra-daxel: the window can't open (no display: DISPLAY and WAYLAND_DISPLAY are "
              "unset); the commands still work: vokra-daxel --help\n");
}

}  // namespace
}  // namespace vokra_daxel::gui::testing
