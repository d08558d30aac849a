// Stand-ins of the dialog screens and the settings body until their own drawing comes: each
// names its screen.

#include "installer/gui/screens.hpp"

#include "ui/text.hpp"

namespace vokra_daxel::gui {

namespace {

void title(const Palette& palette, std::string_view text) {
    vokra_ui::label(vokra_ui::styled_text(text, vokra_ui::TITLE, palette.text));
}

}  // namespace

void show_removed(App&, const Palette& palette) { title(palette, "Vokra Daxel is removed"); }

void show_confirm_remove_all(App&, const Palette& palette) {
    title(palette, "Remove Vokra Daxel?");
}

void show_welcome(App&, const Palette& palette) { title(palette, "Set up"); }

void show_not_connected(App&, const Palette& palette) { title(palette, "Not connected"); }

void show_formats_choice(App&, const Palette& palette) {
    title(palette, "Which plugin formats does your music software use?");
}

void show_format_settings(bool, const Palette& palette, App&) {
    ImGui::Dummy(ImVec2(360, 0));  // the body is at least this wide
    vokra_ui::label(vokra_ui::styled_text("Plugin formats", vokra_ui::HEADING, palette.text));
}

}  // namespace vokra_daxel::gui
