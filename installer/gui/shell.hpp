#pragma once
// The window's shell: a GLFW window drawn by Dear ImGui through Vulkan, redrawn only when
// something happened (input, a repaint request, a delayed repaint falling due, a resize).
//
// run_shell makes the window, the ImGui context (nothing persisted) and the renderer, calls the
// setup callback once (fonts and icons go into the atlas there; workers get the repaint handle),
// uploads the font atlas, shows the window and then calls the frame callback for every frame it
// draws. The frame callback lays the frame out itself, from ImGui::NewFrame to ImGui::Render;
// the shell draws ImGui::GetDrawData() afterwards (nothing when Render was not called).

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "installer/gui/repaint.hpp"
#include "installer/gui/window_icon.hpp"

struct GLFWwindow;

namespace vokra_daxel::gui {

// Why the shell draws a frame; more than one may hold.
struct FrameCauses {
    bool first = false;      // the window's first frame
    bool input = false;      // the user moved, clicked, scrolled, typed, or focus changed
    bool follow_up = false;  // one of the frames owed after an input
    bool requested = false;  // Repaint::request
    bool fell_due = false;   // a delayed repaint whose moment had come
    bool exposed = false;    // the window system lost the window's content
    bool resized = false;    // the framebuffer changed size
    bool redrawn = false;    // the previous frame could not be shown and is drawn again

    // The causes that hold, joined by "+" ("requested+fell-due"), or "none".
    std::string text() const;
};

// How the window looks when it opens.
struct ShellOptions {
    std::string title = "Vokra Daxel";
    // The application id: the X11 class and instance name.
    std::string app_id = "vokra-daxel";
    // Inner size; clamped to the monitor's work area, then centred on it.
    int width = 1040;
    int height = 640;
    int min_width = 560;
    int min_height = 480;
    // A PNG; when it does not decode, the window has no icon and nothing is reported.
    std::span<const std::uint8_t> icon_png = window_icon_png();
    // The colour behind everything drawn, premultiplied, as fractions.
    std::array<float, 4> clear = {8 / 255.0F, 8 / 255.0F, 8 / 255.0F, 180 / 255.0F};
    // Frames drawn after the one that answers an input event: the toolkit reads the mouse by
    // polling, so a click or a hover shows fully only a frame or two later.
    int follow_up_frames = 2;
    // Told after each frame is shown: its number and the time from its layout's start to its
    // presentation. Runs on the main thread while ImGui's draw data of the frame is still there.
    std::function<void(std::uint64_t number, std::chrono::nanoseconds took,
                       const FrameCauses& causes)>
        drawn;
    // Told on the main thread each time the window goes to wait for something to happen with
    // no frame owed: the moment the nearest delayed repaint falls due, if one is pending.
    std::function<void(std::optional<Repaint::Clock::time_point> due)> resting;
};

// What the frame callback may ask of the shell while it draws.
class ShellFrame {
public:
    ShellFrame(GLFWwindow* window, const Repaint& repaint, std::uint64_t number,
               const FrameCauses& causes)
        : window_(window), repaint_(repaint), number_(number), causes_(causes) {}

    // Closes the window once this frame is drawn; run_shell then returns.
    void close();
    // Draws another frame no later than `delay` from now.
    void repaint_after(Repaint::Clock::duration delay) { repaint_.request_after(delay); }
    // The window's repaint handle, to hand to a thread.
    const Repaint& repaint() const { return repaint_; }
    // Counts the frames drawn, from 1.
    std::uint64_t number() const { return number_; }
    // Why this frame is drawn.
    const FrameCauses& causes() const { return causes_; }

private:
    GLFWwindow* window_;
    const Repaint& repaint_;
    std::uint64_t number_;
    FrameCauses causes_;
};

// Runs once the window and the ImGui context exist, before the font atlas is uploaded. A failure
// (a readable reason) closes the window again and becomes run_shell's failure.
using ShellSetup = std::function<std::expected<void, std::string>(const Repaint& repaint)>;
// Lays out one frame: ImGui::NewFrame … ImGui::Render (it may discard a pass with EndFrame and
// lay the frame out again).
using ShellDraw = std::function<void(ShellFrame& frame)>;

// Opens the window and runs it until it is closed (by the user or by ShellFrame::close). When
// the window or its renderer can't be made, or the renderer fails while running, gives a reason
// a person understands ("no display: …", "no Vulkan driver is installed", …). Runs on the main
// thread; one shell at a time.
std::expected<void, std::string> run_shell(const ShellOptions& options, const ShellSetup& setup,
                                           const ShellDraw& draw);

}  // namespace vokra_daxel::gui
