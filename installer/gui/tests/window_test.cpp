// The shell's window as it runs: each test starts its own Xvfb, opens the probe (the shell
// drawing the window's stand-in before the first snapshot) with lavapipe, and checks what the
// X server sees and what was drawn. Screenshots are kept in window-shots/ of the build folder.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "installer/gui/tests/window_program.hpp"
#include "installer/gui/tests/xvfb.hpp"
#include "tools/testkit/child_process.hpp"

namespace vokra_daxel::gui::testing {
namespace {

using namespace std::chrono_literals;
using Words = std::vector<std::string>;

const std::string probe = VOKRA_DAXEL_SHELL_PROBE;
const std::string title = "^Vokra Daxel$";

// The dark palette's colours the stand-in draws with.
const Rgb surface{0x17, 0x1A, 0x20};
const Rgb text{0xF4, 0xF5, 0xF7};
const Rgb border{0x34, 0x3A, 0x45};

std::string shot_path(const std::string& name) { return screenshot_path("", name); }

// The microseconds a "frame <n> <microseconds>" line carries.
long long frame_time(const OutputLine& line) {
    return std::stoll(line.text.substr(line.text.rfind(' ') + 1));
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const auto why = Xvfb::missing()) GTEST_SKIP() << *why;
        x.emplace(screen_width, screen_height);
    }

    // Starts the probe and waits for its window and first frame.
    WindowProgram& open(const Words& arguments = {}) {
        program.emplace(probe, arguments, x->environment());
        window = x->find_window(title);
        EXPECT_TRUE(window.has_value())
            << "no window titled Vokra Daxel; " << program->error_output();
        EXPECT_TRUE(program->wait_for_line("frame 1 ").has_value());
        return *program;
    }

    int screen_width = 1280;
    int screen_height = 800;
    std::optional<Xvfb> x;
    std::optional<WindowProgram> program;
    std::optional<WindowId> window;
};

TEST_F(WindowTest, WindowOpensTitledWithItsClassSizeLimitsAndIcon) {
    open();
    ASSERT_TRUE(window);
    EXPECT_EQ(x->property(*window, "_NET_WM_NAME"),
              "_NET_WM_NAME(UTF8_STRING) = \"Vokra Daxel\"\n");
    EXPECT_EQ(x->window_class(*window), "\"vokra-daxel\", \"vokra-daxel\"");
    // 1040 × 640, centred on the 1280 × 800 screen.
    EXPECT_EQ(x->geometry(*window), (Geometry{120, 80, 1040, 640}));
    EXPECT_NE(x->size_hints(*window).find("program specified minimum size: 560 by 480"),
              std::string::npos)
        << x->size_hints(*window);
    // The icon: width, height, then one 0xAARRGGBB number per pixel, row by row.
    const std::string icon = x->property(*window, "_NET_WM_ICON", "32c");
    ASSERT_TRUE(icon.starts_with("_NET_WM_ICON(CARDINAL) = 256, 256, ")) << icon.substr(0, 80);
    std::vector<std::uint32_t> numbers;
    std::istringstream list(icon.substr(icon.find('=') + 1));
    for (std::string number; std::getline(list, number, ',');)
        numbers.push_back(std::stoul(number));
    ASSERT_EQ(numbers.size(), 2u + 256 * 256);
    EXPECT_EQ(numbers[2 + 140 * 256 + 128], 0xFF4CC9D8u);  // the accent "V" of our own icon
    EXPECT_EQ(numbers[2], 0u);                             // its transparent corner
}

class SmallScreenTest : public WindowTest, public ::testing::WithParamInterface<Geometry> {
protected:
    void SetUp() override {
        screen_width = GetParam().width;
        screen_height = GetParam().height;
        WindowTest::SetUp();
    }
};

TEST_P(SmallScreenTest, WindowIsClampedToTheScreenAndCentred) {
    open();
    ASSERT_TRUE(window);
    const int width = std::min(1040, screen_width);
    const int height = std::min(640, screen_height);
    EXPECT_EQ(x->geometry(*window),
              (Geometry{(screen_width - width) / 2, (screen_height - height) / 2, width, height}));
    const std::string minimum =
        "program specified minimum size: " + std::to_string(std::min(560, width)) + " by " +
        std::to_string(std::min(480, height));
    EXPECT_NE(x->size_hints(*window).find(minimum), std::string::npos) << x->size_hints(*window);
}

INSTANTIATE_TEST_SUITE_P(Screens, SmallScreenTest,
                         ::testing::Values(Geometry{0, 0, 1100, 700}, Geometry{0, 0, 800, 600},
                                           Geometry{0, 0, 520, 400}),
                         [](const auto& info) {
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height);
                         });

TEST_F(WindowTest, FirstFrameShowsTheSurfaceAndTheStartingLineWithASpinner) {
    open();
    ASSERT_TRUE(window);
    ASSERT_TRUE(program->wait_until_quiet(500ms));
    const Geometry where = x->geometry(*window);
    const Screenshot shot = x->screenshot(shot_path("starting"));
    ASSERT_EQ(shot.width, screen_width);

    // The central area is the surface colour throughout.
    const Geometry central{where.x, where.y, where.width, where.height - 40};
    EXPECT_EQ(shot.count(central, surface), central.width * central.height);
    // The status bar: a border line above it, the spinner, then the text, on the surface.
    const int bar_top = where.y + where.height - 36;
    EXPECT_EQ(shot.at(where.x + 500, bar_top), border);
    const Geometry spinner{where.x + 14, bar_top + 8, 21, 21};
    EXPECT_GT(shot.count(spinner, text, 40), 20);
    const Geometry words{where.x + 40, bar_top + 4, 100, 28};
    EXPECT_GT(shot.count(words, text, 40), 60);
    const Geometry rest_of_bar{where.x + 160, bar_top + 2, where.width - 160, 34};
    EXPECT_EQ(shot.count(rest_of_bar, surface), rest_of_bar.width * rest_of_bar.height);
}

// The frame is cleared to the premultiplied (8, 8, 8, 180) first; on an opaque screen its colour
// shows unchanged, as the swapchain takes the values as they are (no sRGB conversion).
TEST_F(WindowTest, WhereNothingIsDrawnTheClearColourShows) {
    open({"--empty"});
    ASSERT_TRUE(window);
    ASSERT_TRUE(program->wait_until_quiet(500ms));
    const Geometry where = x->geometry(*window);
    const Screenshot shot = x->screenshot(shot_path("empty"));
    EXPECT_EQ(shot.count(where, Rgb{8, 8, 8}), where.width * where.height);
}

TEST_F(WindowTest, IdleWindowDrawsNothingAndInputDrawsAFewFrames) {
    open();
    ASSERT_TRUE(window);
    ASSERT_TRUE(program->wait_until_quiet(500ms));
    const std::size_t before = program->count("frame ");
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(program->count("frame "), before) << "frames were drawn while nothing happened";

    x->move_mouse(*window, 300, 200);
    ASSERT_TRUE(program->wait_for_line("frame ", before).has_value());
    ASSERT_TRUE(program->wait_until_quiet(500ms));
    const std::size_t after_move = program->count("frame ") - before;
    EXPECT_GE(after_move, 3u) << "the frame for the move and two follow-ups";
    EXPECT_LE(after_move, 6u);

    x->click(*window, 500, 300);
    ASSERT_TRUE(program->wait_until_quiet(500ms));
    EXPECT_GE(program->count("frame ") - before - after_move, 3u);
}

TEST_F(WindowTest, RepaintRequestsFromAnotherThreadWakeTheWindow) {
    // Six requests a quarter of a second apart, the first 250 ms after the window started;
    // nothing else happens meanwhile, so each request draws one frame.
    open({"--worker-repaints", "6", "--worker-every-ms", "250"});
    ASSERT_TRUE(window);
    std::this_thread::sleep_for(2s);
    ASSERT_TRUE(program->wait_until_quiet(500ms));
    const auto lines = program->lines();
    const long long first = frame_time(lines.at(0));
    std::vector<long long> requested;
    for (const OutputLine& line : lines) {
        if (frame_time(line) - first >= 200'000) requested.push_back(frame_time(line) - first);
    }
    ASSERT_GE(requested.size(), 5u);
    EXPECT_LE(requested.size(), 7u);
    // Spread over the requests' time (1.25 s), not drawn in one burst; a loaded machine may
    // draw the first one late.
    EXPECT_GE(requested.back() - requested.front(), 600'000);
}

TEST_F(WindowTest, DelayedRepaintIsDrawnWhenItFallsDueAndNotBefore) {
    open({"--repaint-after-ms", "1500"});
    ASSERT_TRUE(window);
    std::this_thread::sleep_for(3s);
    const auto lines = program->lines();
    ASSERT_GE(lines.size(), 2u);
    const long long first = frame_time(lines[0]);
    int early = 0;
    int due = 0;
    for (const OutputLine& line : lines) {
        const long long after = frame_time(line) - first;
        if (after > 400'000 && after < 1'450'000) ++early;
        if (after >= 1'450'000) ++due;
    }
    EXPECT_EQ(early, 0) << "the window woke before the delayed repaint was due";
    EXPECT_EQ(due, 1);
}

TEST_F(WindowTest, ResizeRebuildsTheSwapchainAndDrawsAtOnce) {
    open();
    ASSERT_TRUE(window);
    ASSERT_TRUE(program->wait_until_quiet(500ms));
    const std::size_t before = program->count("frame ");
    x->resize(*window, 700, 520);
    ASSERT_TRUE(program->wait_for_line("frame ", before).has_value());
    ASSERT_TRUE(program->wait_until_quiet(500ms));
    const Geometry where = x->geometry(*window);
    EXPECT_EQ(where.width, 700);
    EXPECT_EQ(where.height, 520);
    const Screenshot shot = x->screenshot(shot_path("resized"));
    const Geometry central{where.x, where.y, where.width, where.height - 40};
    EXPECT_EQ(shot.count(central, surface), central.width * central.height);
    const int bar_top = where.y + where.height - 36;
    EXPECT_EQ(shot.at(where.x + where.width - 5, bar_top), border);
    EXPECT_GT(shot.count(Geometry{where.x + 40, bar_top + 4, 100, 28}, text, 40), 60);
}

TEST_F(WindowTest, EscapeClosesTheWindowWhileAWorkerKeepsRequestingRepaints) {
    open({"--linger-worker"});
    ASSERT_TRUE(window);
    x->key(*window, "Escape");
    EXPECT_TRUE(program->wait_for_line("closed").has_value());
    // The worker went on asking for repaints after the shell had shut GLFW down.
    EXPECT_TRUE(program->wait_for_line("ended").has_value());
    EXPECT_EQ(program->wait_for_exit(), 0) << program->error_output();
    EXPECT_EQ(program->error_output(), "");
}

// ImGui 1.86 reads each key's state once per frame. A key pressed and released while a frame is
// being drawn reaches the shell in one batch; it must still show as pressed in the next frame.
TEST_F(WindowTest, KeyTappedWhileAFrameIsDrawnIsStillSeen) {
    open({"--slow-frames-ms", "400", "--report-keys"});
    ASSERT_TRUE(window);
    x->key(*window, "shift");  // gives the window the keyboard
    ASSERT_TRUE(program->wait_until_quiet(1500ms));
    const std::size_t before = program->lines().size();
    x->move_mouse(*window, 200, 200);  // starts a slow frame
    x->key(*window, "a");
    x->key(*window, "b");
    ASSERT_TRUE(program->wait_until_quiet(1500ms));
    std::vector<std::string> keys;
    const auto lines = program->lines();
    for (std::size_t i = before; i < lines.size(); ++i) {
        if (lines[i].text.starts_with("key ")) keys.push_back(lines[i].text);
    }
    EXPECT_EQ(keys, (Words{"key 65", "key 66"})) << [&] {
        std::string all;
        for (const OutputLine& line : program->lines()) all += line.text + "\n";
        return all;
    }();
}

TEST_F(WindowTest, FailedSetupClosesTheWindowWithItsReason) {
    WindowProgram failing(probe, {"--fail-setup", "the worker can't start"}, x->environment());
    EXPECT_EQ(failing.wait_for_exit(), 1);
    EXPECT_EQ(failing.error_output(), "vokra-daxel-shell-probe: the worker can't start\n");
    EXPECT_EQ(failing.count("frame "), 0u);
}

TEST_F(WindowTest, WithoutAVulkanDriverTheReasonSaysSo) {
    auto environment = x->environment();
    environment["VK_ICD_FILENAMES"] = "/nonexistent/vulkan-driver.json";
    WindowProgram failing(probe, {}, environment);
    EXPECT_EQ(failing.wait_for_exit(), 1);
    EXPECT_EQ(failing.error_output(), "vokra-daxel-shell-probe: no Vulkan driver is installed\n");
}

TEST(WindowStartTest, WithoutADisplayTheReasonSaysSoAndTheStatusIsOne) {
    auto environment = vokra_daxel_testkit::this_environment();
    environment.erase("DISPLAY");
    environment.erase("WAYLAND_DISPLAY");
    vokra_daxel_testkit::ChildOptions options;
    options.environment = environment;
    const auto run = vokra_daxel_testkit::run_child(probe, {}, options);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "vokra-daxel-shell-probe: no display: DISPLAY and WAYLAND_DISPLAY are unset\n");
}

}  // namespace
}  // namespace vokra_daxel::gui::testing
