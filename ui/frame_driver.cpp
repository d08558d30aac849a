/*
 * Drives one frame through flags in the context's kit data. run marks the frame as in progress,
 * clears the previous requests and calls the layout. When the layout asked for a discard, run ends
 * that pass unrendered and lays out again with second_pass set. request_discard and
 * request_repaint, called from inside the layout, write into the same kit data, which run reads
 * after Render.
 */
#include "ui/frame_driver.hpp"

#include <algorithm>

#include <imgui_internal.h>

#include "ui/kit_data.hpp"

namespace vokra_ui {

namespace {

// The second pass of a frame takes no time of its own.
constexpr float second_pass_time = 1e-6f;

}  // namespace

FrameDriver::FrameDriver(ImGuiContext* context) : context_(context) {}

ImDrawData* FrameDriver::run(const std::function<void()>& layout) {
    // The caller's context is put back afterwards, but only if one was current.
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(context_);
    KitData& kit = kit_data(context_);
    kit.in_frame = true;
    kit.second_pass = false;
    kit.discard_requested = false;
    kit.discard_reason.clear();
    kit.repaint_after.reset();
    discarded_ = false;
    discard_reason_.clear();

    ImGui::NewFrame();
    layout();
    if (kit.discard_requested) {
        discarded_ = true;
        discard_reason_ = kit.discard_reason;
        ImGui::EndFrame();
        kit.second_pass = true;
        const float delta = context_->IO.DeltaTime;
        // The second pass advances time by almost nothing, so timers and animations do not move
        // twice in one frame. The fed value is put back for the caller.
        context_->IO.DeltaTime = second_pass_time;
        ImGui::NewFrame();
        context_->IO.DeltaTime = delta;
        layout();
    }
    ImGui::Render();
    kit.in_frame = false;
    kit.second_pass = false;
    // Copied out so repaint_after() holds this frame's request after the next run clears the kit's
    // value.
    repaint_after_ = kit.repaint_after;
    ImDrawData* draw_data = ImGui::GetDrawData();
    if (previous != nullptr) ImGui::SetCurrentContext(previous);
    return draw_data;
}

bool request_discard(std::string_view reason) {
    KitData& kit = kit_data(ImGui::GetCurrentContext());
    // Outside a frame, or in a second pass, there is no pass to discard, so an immediate repaint
    // is asked for instead.
    if (kit.second_pass || !kit.in_frame) {
        request_repaint(0);
        return false;
    }
    // The first reason of a pass is kept.
    if (!kit.discard_requested) kit.discard_reason = reason;
    kit.discard_requested = true;
    return true;
}

void request_repaint(double after_seconds) {
    KitData& kit = kit_data(ImGui::GetCurrentContext());
    after_seconds = std::max(0.0, after_seconds);
    // The smallest request wins: asking for 0.5 and then 0.2 leaves 0.2. Negative values count as
    // 0.
    kit.repaint_after =
        kit.repaint_after ? std::min(*kit.repaint_after, after_seconds) : after_seconds;
}

bool is_second_pass() { return kit_data(ImGui::GetCurrentContext()).second_pass; }

}  // namespace vokra_ui
