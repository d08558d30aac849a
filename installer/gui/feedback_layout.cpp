// Stand-in of the feedback window until its own drawing comes: the window with its title line.

#include "installer/gui/feedback_layout.hpp"

#include "ui/text.hpp"

namespace vokra_daxel::gui {

void show_feedback_window(FeedbackWindow& window, ImGuiContext*, const vokra_ui::Palette& palette,
                          const FeedbackInputs&) {
    if (!window.open) return;
    ImGui::SetNextWindowSize(ImVec2(720, 470), ImGuiCond_FirstUseEver);
    if (ImGui::Begin("Feedback", &window.open, ImGuiWindowFlags_NoSavedSettings)) {
        vokra_ui::label(
            vokra_ui::styled_text("Tell us what works, what doesn't, and what you'd like",
                                  vokra_ui::TITLE, palette.text));
    }
    ImGui::End();
}

}  // namespace vokra_daxel::gui
