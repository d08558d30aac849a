#pragma once
// A Dear ImGui context with the kit applied and its font atlas built, but no window and no GPU:
// frames are laid out and rendered to draw data, and the mouse is fed through io.

#include <functional>
#include <optional>

#include <imgui.h>

#include "ui/frame_driver.hpp"
#include "ui/palette.hpp"

namespace vokra_ui::testing {

class Headless {
public:
    explicit Headless(ImVec2 display = {800, 600});
    ~Headless();
    Headless(const Headless&) = delete;
    Headless& operator=(const Headless&) = delete;

    // Lays out and renders one frame (1/60 s after the one before).
    ImDrawData* frame(const std::function<void()>& layout);
    // The same, with the mouse at a point (and its left button held or not).
    ImDrawData* frame_with_mouse(ImVec2 at, bool down, const std::function<void()>& layout);

    ImGuiContext* context() const { return context_; }
    FrameDriver& driver() { return driver_; }

private:
    ImGuiContext* context_;
    FrameDriver driver_;
};

// Begins a plain window filling the display, for widgets under test; end it with ImGui::End().
void begin_test_window();

// The bounding box of the vertices drawn in exactly this colour; none when there are none.
struct Box {
    ImVec2 min;
    ImVec2 max;
    float width() const { return max.x - min.x; }
    float height() const { return max.y - min.y; }
};
std::optional<Box> colour_box(const ImDrawData* draw_data, Rgba colour);
// The same, counting only vertices inside the rectangle grown by one point.
std::optional<Box> colour_box_in(const ImDrawData* draw_data, Rgba colour, ImVec2 min, ImVec2 max);

}  // namespace vokra_ui::testing
