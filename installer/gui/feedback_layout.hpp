#pragma once
// The feedback window's drawing: a floating window with the threads on the left and the compose
// form or one thread on the right.

#include <imgui.h>

#include "installer/gui/feedback_window.hpp"
#include "ui/palette.hpp"

namespace vokra_daxel::gui {

// Draws the window while it is open; its close button closes it.
void show_feedback_window(FeedbackWindow& window, ImGuiContext* context,
                          const vokra_ui::Palette& palette, const FeedbackInputs& inputs);

}  // namespace vokra_daxel::gui
