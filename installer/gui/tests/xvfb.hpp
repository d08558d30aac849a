#pragma once
// Testing the running window for real: an X server of the test's own (Xvfb) on which programs
// draw with software Vulkan (lavapipe), and the X tools that find a window, read its
// properties, move the mouse, click, type and take screenshots.
//
// Use:
//   if (const auto why = Xvfb::missing()) GTEST_SKIP() << *why;
//   Xvfb x(1280, 800);                                  // a screen of that size
//   WindowProgram program(path, {"--flag"}, x.environment());
//   const auto window = x.find_window("^Vokra Daxel$", program);  // waits until it is mapped
//   const Geometry where = x.geometry(*window);           // absolute position and size
//   x.click(*window, 100, 60);                            // window-relative points
//   x.type(*window, "basso");
//   const Screenshot shot = x.screenshot(folder / "shot.png");
//   EXPECT_EQ(shot.at(where.x + 10, where.y + 10), Rgb{0x17, 0x1A, 0x20});
//
// Every test gets its own server on a free display number (Xvfb -displayfd), so tests run in
// parallel. There is no window manager: windows keep the size and place they ask for, and size
// limits are only hints. The server is an owned child (tools/testkit/child_process.hpp): it ends
// with the test however the test ends.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tools/testkit/child_process.hpp"
#include "tools/testkit/wait.hpp"

namespace vokra_daxel::gui::testing {

using vokra_daxel_testkit::ChildRun;
using vokra_daxel_testkit::EnvironmentMap;

// An X window's id as the X tools print it (decimal).
using WindowId = std::string;

// Where a window is on the screen, in pixels.
struct Geometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const Geometry&) const = default;
};

struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    bool operator==(const Rgb&) const = default;
};
// Shows a colour as #RRGGBB in test messages.
void PrintTo(const Rgb& colour, std::ostream* out);
// Shows a geometry as WxH+X+Y in test messages.
void PrintTo(const Geometry& geometry, std::ostream* out);

// A screenshot of the whole screen, kept as a PNG file for people to look at.
struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // three bytes per pixel, row by row

    Rgb at(int x, int y) const;
    // How many pixels of the rectangle are within `tolerance` (per channel) of the colour.
    int count(const Geometry& area, Rgb colour, int tolerance = 0) const;
};

// The Vulkan driver file of lavapipe, Mesa's software renderer.
inline constexpr const char* lavapipe_icd = "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json";

class Xvfb {
public:
    // Why the running window can't be tested on this machine (Xvfb, an X tool or lavapipe is not
    // installed; scripts/setup installs them all), or none.
    static std::optional<std::string> missing();

    // Starts an X server with one screen of this size (24-bit colour) and waits until it is ready;
    // aborts when it can't start: that is a broken test.
    Xvfb(int width = 1280, int height = 800);
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    // ":N"
    const std::string& display() const { return display_; }
    // This process's environment made to draw on this server only: DISPLAY set, WAYLAND_DISPLAY
    // removed, Vulkan limited to lavapipe.
    EnvironmentMap environment() const;

    // Runs an X tool (xdotool, xprop, xwininfo, import) against this server and waits for it.
    ChildRun tool(const std::string& name, const std::vector<std::string>& arguments) const;

    // The first mapped window whose title matches the regular expression, waiting for it to
    // appear at most `limit`; with the program that opens it, only while the program runs (the
    // test fails with how it ended when it ends first).
    std::optional<WindowId> find_window(
        const std::string& title,
        std::chrono::milliseconds limit = vokra_daxel_testkit::patience) const;
    std::optional<WindowId> find_window(
        const std::string& title, const vokra_daxel_testkit::Watched& program,
        std::chrono::milliseconds limit = vokra_daxel_testkit::patience) const;
    // The window's class as WM_CLASS holds it: "instance", "class".
    std::string window_class(const WindowId& window) const;
    // One property as xprop prints it ("NAME(TYPE) = value"), whole, read with `format` when
    // given (for example "32c" for a list of numbers).
    std::string property(const WindowId& window, const std::string& name,
                         const std::string& format = "") const;
    // The size hints as xprop prints WM_NORMAL_HINTS.
    std::string size_hints(const WindowId& window) const;
    Geometry geometry(const WindowId& window) const;

    // Input at window-relative points; each returns once the X server has it.
    void move_mouse(const WindowId& window, int x, int y) const;
    void click(const WindowId& window, int x, int y, int button = 1) const;
    // Gives the window the keyboard, then types the text or presses the keys ("Escape", "ctrl+a").
    // Each character is held for `delay`. A character that has no key on the server's keyboard
    // is first given one of the free keys, for the server's life: the window reads the keyboard
    // map only once it gets to a key, so a key lent for the moment of the press (as xdotool does)
    // could be taken back before then.
    void type(const WindowId& window, const std::string& text,
              std::chrono::milliseconds delay = std::chrono::milliseconds(30)) const;
    void key(const WindowId& window, const std::string& keys) const;
    void resize(const WindowId& window, int width, int height) const;

    // Takes a screenshot of the whole screen into the PNG file and reads it back.
    Screenshot screenshot(const std::filesystem::path& file) const;

    // Told just before each input above is sent (not for a move to where the pointer is), so
    // that a test can note where the window's log stood.
    std::function<void()> before_input;

private:
    void note_input() const {
        if (before_input) before_input();
    }

    // Gives each character of the text that has no key on the keyboard a free key of its own.
    void give_keys(const std::string& text) const;
    std::optional<WindowId> find(const std::string& title,
                                 const vokra_daxel_testkit::Watched* program,
                                 std::chrono::milliseconds limit) const;
    // Runs an X tool and fails the test when it fails.
    std::string must(const std::string& name, const std::vector<std::string>& arguments) const;

    pid_t pid_ = -1;
    std::string display_;
};

}  // namespace vokra_daxel::gui::testing
