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

#include "installer/gui/tests/frame_log.hpp"
#include "installer/gui/tests/window_program.hpp"
#include "installer/gui/tests/xvfb.hpp"
#include "tools/testkit/child_process.hpp"

namespace vokra_daxel::gui::testing {
namespace {

using namespace std::chrono_literals;
using Words = std::vector<std::string>;

const std::string probe = VOKRA_DAXEL_SHELL_PROBE;

// The dark palette's colours the stand-in draws with.
const Rgb surface{0x17, 0x1A, 0x20};
const Rgb text{0xF4, 0xF5, 0xF7};
const Rgb border{0x34, 0x3A, 0x45};

std::string shot_path(const std::string& name) { return screenshot_path("", name); }

// A "frame <number> <µs since start> <causes>" line of the probe.
struct LoggedFrame {
    std::size_t line = 0;  // its index among the program's lines
    std::uint64_t number = 0;
    long long micros = 0;  // when its layout began
    std::string causes;

    bool caused_by(std::string_view cause) const {
        std::istringstream list(causes);
        for (std::string one; std::getline(list, one, '+');)
            if (one == cause) return true;
        return false;
    }
};

// The frames logged among lines [from, to).
std::vector<LoggedFrame> frames_of(const std::vector<OutputLine>& lines, std::size_t from = 0,
                                   std::size_t to = std::string::npos) {
    std::vector<LoggedFrame> frames;
    for (std::size_t i = from; i < std::min(to, lines.size()); ++i) {
        if (!lines[i].text.starts_with("frame ")) continue;
        std::istringstream line(lines[i].text);
        std::string word;
        LoggedFrame frame;
        frame.line = i;
        line >> word >> frame.number >> frame.micros >> frame.causes;
        frames.push_back(frame);
    }
    return frames;
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const auto why = Xvfb::missing()) GTEST_SKIP() << *why;
        x.emplace(screen_width, screen_height);
    }

    // Starts the probe and waits for its window and first frame.
    WindowProgram& open(const Words& arguments = {}) {
        window = open_window(*x, program, acted, probe, arguments, x->environment());
        return *program;
    }

    // Waits for the window to rest after line `from` and every frame so far; the rest's line.
    std::size_t rest_after(std::size_t from) {
        const auto rest = program->wait_for_rest(from);
        EXPECT_TRUE(rest.has_value()) << "the window never came to rest; it logged:\n"
                                      << program->transcript();
        return rest.value_or(program->lines().size());
    }

    // Waits for a frame drawn for the cause at or after line `from`.
    std::optional<LoggedFrame> wait_for_frame_for(std::string_view cause, std::size_t from) {
        const auto line = program->wait_for_frame_for({cause}, from);
        if (!line) {
            ADD_FAILURE() << "no frame drawn for " << cause << "; the window logged:\n"
                          << program->transcript();
            return std::nullopt;
        }
        return frames_of(program->lines(), *line, *line + 1).at(0);
    }

    int screen_width = 1280;
    int screen_height = 800;
    std::optional<Xvfb> x;
    std::optional<WindowProgram> program;
    std::optional<WindowId> window;
    std::optional<std::size_t> acted;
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
    rest_after(0);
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
    rest_after(0);
    const Geometry where = x->geometry(*window);
    const Screenshot shot = x->screenshot(shot_path("empty"));
    EXPECT_EQ(shot.count(where, Rgb{8, 8, 8}), where.width * where.height);
}

TEST_F(WindowTest, IdleWindowDrawsNothingAndInputDrawsAFewFrames) {
    open();
    ASSERT_TRUE(window);
    // A first move brings in every event of the window's start (they come before it), so that
    // afterwards only what the test does can draw.
    const std::size_t started = rest_after(0);
    x->move_mouse(*window, 300, 200);
    const auto moved = wait_for_frame_for("input", started);
    ASSERT_TRUE(moved);
    const std::size_t after_move = rest_after(moved->line);
    const auto lines = program->lines();
    const auto move_frames = frames_of(lines, moved->line, after_move);
    EXPECT_GE(move_frames.size(), 3u) << "the frame for the move and two follow-ups\n"
                                      << program->transcript();
    EXPECT_LE(move_frames.size(), 6u) << program->transcript();

    // Nothing happens for a while: the window draws nothing until the click.
    std::this_thread::sleep_for(2s);
    x->click(*window, 500, 300);
    const auto clicked = wait_for_frame_for("input", after_move);
    ASSERT_TRUE(clicked);
    EXPECT_EQ(frames_of(program->lines(), after_move, clicked->line).size(), 0u)
        << "frames were drawn while nothing happened\n"
        << program->transcript();
    const std::size_t after_click = rest_after(clicked->line);
    EXPECT_GE(frames_of(program->lines(), after_move, after_click).size(), 3u)
        << program->transcript();
}

TEST_F(WindowTest, RepaintRequestsFromAnotherThreadWakeTheWindow) {
    // Six requests from a thread, each made once the window rests (waits with nothing owed):
    // each one wakes the window for a frame of its own.
    open({"--worker-repaints", "6", "--worker-every-ms", "50"});
    ASSERT_TRUE(window);
    const auto last = program->wait_for_line("request 6");
    ASSERT_TRUE(last) << program->transcript();
    ASSERT_TRUE(wait_for_frame_for("requested", *last));
    rest_after(*last);
    const auto lines = program->lines();
    std::vector<std::size_t> requests;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].text.starts_with("request ")) requests.push_back(i);
    ASSERT_EQ(requests.size(), 6u) << program->transcript();
    for (std::size_t r = 0; r < requests.size(); ++r) {
        SCOPED_TRACE("request " + std::to_string(r + 1));
        // The window rested since the request before, and drew for this one before the next.
        const std::size_t previous = r > 0 ? requests[r - 1] : 0;
        EXPECT_TRUE(
            std::any_of(lines.begin() + static_cast<std::ptrdiff_t>(previous),
                        lines.begin() + static_cast<std::ptrdiff_t>(requests[r]),
                        [](const OutputLine& line) { return line.text.starts_with("rest"); }))
            << program->transcript();
        const std::size_t next = r + 1 < requests.size() ? requests[r + 1] : lines.size();
        const auto answered = frames_of(lines, requests[r], next);
        EXPECT_TRUE(std::ranges::any_of(answered, [](const LoggedFrame& frame) {
            return frame.caused_by("requested");
        })) << program->transcript();
    }
    std::size_t requested = 0;
    for (const LoggedFrame& frame : frames_of(lines)) {
        EXPECT_NE(frame.causes, "none") << program->transcript();
        requested += frame.caused_by("requested") ? 1 : 0;
    }
    EXPECT_EQ(requested, 6u) << program->transcript();
}

TEST_F(WindowTest, DelayedRepaintIsDrawnWhenItFallsDueAndNotBefore) {
    // The first frame asks for a repaint 1.5 s later; the window logs when that is due each
    // time it rests, and draws for it only once that moment has come.
    open({"--repaint-after-ms", "1500"});
    ASSERT_TRUE(window);
    const auto due_frame = wait_for_frame_for("fell-due", 0);
    ASSERT_TRUE(due_frame);
    rest_after(due_frame->line);
    const auto lines = program->lines();
    const auto frames = frames_of(lines);
    ASSERT_FALSE(frames.empty());
    const long long first = frames.front().micros;

    std::optional<long long> due;
    for (std::size_t i = 0; i < due_frame->line; ++i) {
        const std::string& text = lines[i].text;
        if (!text.starts_with("rest due ")) continue;
        const long long moment = std::stoll(text.substr(9));
        EXPECT_TRUE(!due || *due == moment) << "one delayed repaint, one moment\n"
                                            << program->transcript();
        due = moment;
    }
    ASSERT_TRUE(due) << "the window never rested with the repaint pending\n"
                     << program->transcript();
    EXPECT_GE(*due - first, 1'500'000) << "due no sooner than asked";
    EXPECT_GE(due_frame->micros, *due) << "the window woke before the delayed repaint was due\n"
                                       << program->transcript();
    // Every other frame had a cause of its own: the start, or what the X server told it.
    for (const LoggedFrame& frame : frames) {
        if (frame.line == due_frame->line) continue;
        EXPECT_FALSE(frame.caused_by("fell-due")) << program->transcript();
        EXPECT_FALSE(frame.caused_by("requested")) << program->transcript();
        EXPECT_NE(frame.causes, "none") << program->transcript();
    }
}

TEST_F(WindowTest, ResizeRebuildsTheSwapchainAndDrawsAtOnce) {
    open();
    ASSERT_TRUE(window);
    const std::size_t before = rest_after(0);
    x->resize(*window, 700, 520);
    const auto resized = wait_for_frame_for("resized", before);
    ASSERT_TRUE(resized);
    rest_after(resized->line);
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
    const std::size_t started = rest_after(0);
    x->key(*window, "shift");  // gives the window the keyboard
    const auto shifted = wait_for_frame_for("input", started);
    ASSERT_TRUE(shifted);
    const std::size_t before = rest_after(shifted->line);
    x->move_mouse(*window, 200, 200);  // starts a slow frame
    x->key(*window, "a");
    x->key(*window, "b");
    // Both keys are seen, or the test ends on the wait with what the window logged.
    const auto last_key = program->wait_for_line("key 66", before);
    EXPECT_TRUE(last_key) << program->transcript();
    rest_after(last_key.value_or(before));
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
