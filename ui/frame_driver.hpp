#pragma once
// Runs the window's frames: a layout pass that may be discarded and laid out again before it is
// shown, and the repaints a layout asks for.
//
// The window shell calls it once per drawn frame, on the GUI thread:
//
//     // feed io (the platform back end: DisplaySize, DeltaTime, mouse, keys)
//     ImGui_ImplVulkan_NewFrame();
//     ImGui_ImplGlfw_NewFrame();
//     ImDrawData* draw_data = driver.run([&] { show_frame(app); });
//     // record and present draw_data
//     if (auto after = driver.repaint_after()) wait_events_timeout(*after); else wait_events();
//
// run() calls ImGui::NewFrame, the layout, and ImGui::Render. When the layout called
// request_discard, the pass is ended with ImGui::EndFrame (nothing of it is drawn) and the layout
// runs once more in a second pass of the same frame: the input of the frame (clicks, typed
// characters, wheel) reaches only the first pass, so a click is acted on once. A second pass
// cannot be discarded; the request then becomes a repaint.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <imgui.h>

namespace vokra_ui {

class FrameDriver {
public:
    explicit FrameDriver(ImGuiContext* context);

    // Lays out one frame (discarding at most one pass) and renders it; gives Dear ImGui's draw
    // data of the frame.
    ImDrawData* run(const std::function<void()>& layout);

    // Seconds until the last frame asked to be drawn again (0: at once); none when it asked for
    // nothing.
    std::optional<double> repaint_after() const { return repaint_after_; }

    // Whether the last frame discarded its first pass, and why.
    bool discarded() const { return discarded_; }
    const std::string& discard_reason() const { return discard_reason_; }

private:
    ImGuiContext* context_;
    std::optional<double> repaint_after_;
    bool discarded_ = false;
    std::string discard_reason_;
};

// Asks, from a layout, to discard this pass and lay the frame out again before it is shown;
// the reason says why. Refused (false) in a second pass, which asks for a repaint instead.
bool request_discard(std::string_view reason);

// Asks, from a layout, for the window to be drawn again after the seconds (0: at once).
void request_repaint(double after_seconds = 0);

// Whether this pass is the second of its frame.
bool is_second_pass();

}  // namespace vokra_ui
