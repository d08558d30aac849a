/*
 * Builds a Dear ImGui context that needs no window or GPU, for tests. The constructor makes it
 * current, turns off ini and log files, sets the display size and a 1/60 s step, then applies the
 * dark theme and typography and builds the font atlas. `frame` makes the context current again and
 * hands the layout to the driver, which returns that frame's draw data. `frame_with_mouse` first
 * writes the pointer and left button into io. The colour-box helpers scan draw data for vertices
 * of one packed colour and grow a box over them.
 */
#include "ui/tests/headless.hpp"

#include <algorithm>

#include "ui/atlas.hpp"
#include "ui/theme.hpp"
#include "ui/typography.hpp"

namespace vokra_ui::testing {

// `context_` is declared before `driver_`, so the context exists when the driver is constructed
// with it.
Headless::Headless(ImVec2 display) : context_(ImGui::CreateContext()), driver_(context_) {
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.DisplaySize = display;
    io.DeltaTime = 1.0f / 60.0f;
    // The preference is set before `theme::apply`, so the style written is the dark one.
    theme::set_preference(context_, ThemePreference::Dark);
    theme::apply(context_);
    typography::apply(context_);
    build_font_atlas(context_);
}

Headless::~Headless() { ImGui::DestroyContext(context_); }

ImDrawData* Headless::frame(const std::function<void()>& layout) {
    // Dear ImGui calls act on the current context, and another Headless or a bare context may have
    // been made current since.
    ImGui::SetCurrentContext(context_);
    ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
    return driver_.run(layout);
}

ImDrawData* Headless::frame_with_mouse(ImVec2 at, bool down, const std::function<void()>& layout) {
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = at;
    io.MouseDown[0] = down;
    return frame(layout);
}

void begin_test_window() {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin(
        "test", nullptr,
        ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove);
}

std::optional<Box> colour_box(const ImDrawData* draw_data, Rgba colour) {
    return colour_box_in(draw_data, colour, ImVec2(-1e9f, -1e9f), ImVec2(1e9f, 1e9f));
}

std::optional<Box> colour_box_in(const ImDrawData* draw_data, Rgba colour, ImVec2 min, ImVec2 max) {
    std::optional<Box> box;
    if (draw_data == nullptr) return box;
    const ImU32 wanted = colour.packed();
    for (int l = 0; l < draw_data->CmdListsCount; ++l)
        for (const ImDrawVert& v : draw_data->CmdLists[l]->VtxBuffer) {
            if (v.col != wanted) continue;
            // The bounds are widened by one point, so a line drawn exactly on the rectangle's edge
            // still counts.
            if (v.pos.x < min.x - 1 || v.pos.y < min.y - 1 || v.pos.x > max.x + 1 ||
                v.pos.y > max.y + 1)
                continue;
            if (!box) box = Box{v.pos, v.pos};
            box->min = ImVec2(std::min(box->min.x, v.pos.x), std::min(box->min.y, v.pos.y));
            box->max = ImVec2(std::max(box->max.x, v.pos.x), std::max(box->max.y, v.pos.y));
        }
    return box;
}

}  // namespace vokra_ui::testing
