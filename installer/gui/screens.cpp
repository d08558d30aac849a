/*
 * Draws the installer's dialog screens and the formats part of the settings with ImGui through the
 * vokra_ui helpers. Each show_ function draws from the App's current state and reacts to a pressed
 * button. It either sends a Command through send_command or changes App flags such as
 * confirm_remove_all, settings_open or close_asked. The dialog screens share one layout helper.
 * The formats screen and the settings share the explanation text and the CLAP-then-VST3 order of
 * the chosen formats.
 */
#include "installer/gui/screens.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "installer/gui/service_host.hpp"
#include "ui/layout.hpp"
#include "ui/text.hpp"
#include "ui/widgets.hpp"

namespace vokra_daxel::gui {

namespace {

using namespace vokra_ui;

// How wide a dialog's content may be, and the space between its items.
constexpr float dialog_width = 640;
constexpr float dialog_spacing = 10;

// The explanation shared by the formats screen and the settings.
constexpr std::string_view formats_explanation =
    "VST3 works in nearly every DAW, Ableton Live and Cubase among them. CLAP works in Bitwig "
    "Studio, Reaper, FL Studio, Studio One and more. If you aren't sure, keep both.";

// Sets a vertical space between items until the scope ends.
class ItemSpacing {
public:
    // Pushes on construction and pops in the destructor, so each push is matched when the scope
    // ends. Copying is deleted because a copy would pop twice.
    explicit ItemSpacing(float vertical) {
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing,
                            ImVec2(ImGui::GetStyle().ItemSpacing.x, vertical));
    }
    ~ItemSpacing() { ImGui::PopStyleVar(); }
    ItemSpacing(const ItemSpacing&) = delete;
    ItemSpacing& operator=(const ItemSpacing&) = delete;
};

// The layout every dialog screen shares: as wide as the available width but at most 640
// points, 10 points between items, the title and the explanation, then the controls.
template <typename Controls>
void dialog(const Palette& palette, std::string_view title, std::string_view explanation,
            Controls&& controls) {
    // Caps the content width: with 900 points available it is 640, and with 500 it stays 500.
    const Width width(std::min(ImGui::GetContentRegionAvail().x, dialog_width));
    const ItemSpacing spacing(dialog_spacing);
    label(styled_text(title, TITLE, palette.text));
    label(styled_text(explanation, BODY, palette.text_weak));
    controls();
}

// The formats in format order: CLAP when ticked, then VST3 when ticked.
std::vector<Format> formats_ticked(bool clap, bool vst3) {
    // The order comes from the code, not the caller: ticking both gives {Clap, Vst3}, and ticking
    // neither gives an empty list.
    std::vector<Format> chosen;
    if (clap) chosen.push_back(Format::Clap);
    if (vst3) chosen.push_back(Format::Vst3);
    return chosen;
}

bool holds(const std::vector<Format>& formats, Format format) {
    return std::find(formats.begin(), formats.end(), format) != formats.end();
}

}  // namespace

std::string not_connected_text() {
    return "Vokra Daxel can't reach " + std::string(service_host()) +
           ". Check that this computer is online, then try again.";
}

void show_removed(App&, const Palette& palette) {
    dialog(palette, "Vokra Daxel is removed",
           "The plugins, Vokra Player and the sounds it installed are gone. You can close this "
           "window.",
           [] {});
}

void show_confirm_remove_all(App& app, const Palette& palette) {
    dialog(palette, "Remove Vokra Daxel?",
           "This takes out every Vokra plugin, Vokra Player and the sounds Vokra Daxel "
           "installed, and then the daxel itself. Your own presets and projects stay.",
           [&] {
               // Presses are only recorded inside the row's scope and acted on after it closes, so
               // the row is finished before any command is sent or flag changed.
               bool remove = false;
               bool keep = false;
               {
                   vokra_ui::Row row("remove everything");
                   row.item();
                   ButtonLook danger;
                   danger.fill = palette.danger;
                   danger.min_size = {0, 36};
                   remove = button(styled_text("Remove everything", HEADING, palette.background),
                                   danger);
                   row.item();
                   keep = secondary_button(palette, "Keep it");
               }
               if (remove) send_command(app, Command{Command::RemoveEverything{}});
               if (keep) {
                   app.confirm_remove_all = false;
                   // Keeping hides the confirmation; when close_on_keep is set it also asks the
                   // window to close.
                   if (app.close_on_keep) app.close_asked = true;
               }
           });
}

void show_welcome(App& app, const Palette& palette) {
    std::string steps;
    // Joins the steps with " and ": {"get the plugins", "get the sounds"} becomes "get the plugins
    // and get the sounds". With no steps the explanation is empty.
    for (const std::string& step : app.view.setup_steps)
        steps += (steps.empty() ? "" : " and ") + step;
    dialog(palette, "Set up", steps, [&] {
        if (primary_button(palette, "Set up", true)) send_command(app, Command{Command::SetUp{}});
    });
}

void show_not_connected(App& app, const Palette& palette) {
    dialog(palette, "Not connected", not_connected_text(), [&] {
        if (primary_button(palette, "Try again", true))
            send_command(app, Command{Command::Check{}});
    });
}

void show_formats_choice(App& app, const Palette& palette) {
    dialog(palette, "Which plugin formats does your music software use?", formats_explanation, [&] {
        checkbox(styled_text("VST3", BODY, palette.text), app.vst3_ticked);
        checkbox(styled_text("CLAP", BODY, palette.text), app.clap_ticked);
        // Arguments go clap first to match the parameters. When neither box is ticked the button's
        // last argument is false.
        std::vector<Format> chosen = formats_ticked(app.clap_ticked, app.vst3_ticked);
        if (primary_button(palette, "Continue", !chosen.empty()))
            send_command(app, Command{Command::SetFormats{std::move(chosen)}});
    });
}

void show_format_settings(bool enabled, const Palette& palette, App& app) {
    const Disabled disabled(!enabled);
    const ItemSpacing spacing(8);
    const Width width(360);
    label(styled_text("Plugin formats", HEADING, palette.text));
    label(styled_text(formats_explanation, SMALL, palette.text_weak));
    // The boxes show the formats in effect each frame; a change is sent, never an empty one.
    const std::vector<Format>& in_effect = app.view.formats;
    // The boxes are rebuilt from app.view.formats every frame, so a click only changes these
    // locals until app.view.formats itself changes.
    bool vst3 = holds(in_effect, Format::Vst3);
    bool clap = holds(in_effect, Format::Clap);
    bool changed = checkbox(styled_text("VST3", BODY, palette.text), vst3);
    changed |= checkbox(styled_text("CLAP", BODY, palette.text), clap);
    // Unticking the last format sends nothing, and the next frame ticks it again from app.view.
    // With {Clap, Vst3} in effect, unticking VST3 sends {Clap}.
    if (changed && (vst3 || clap))
        send_command(app, Command{Command::SetFormats{formats_ticked(clap, vst3)}});
    ImGui::Separator();
    if (secondary_button(palette, "Remove Vokra Daxel…")) {
        // Closes the settings and opens the removal confirmation instead.
        app.settings_open = false;
        app.confirm_remove_all = true;
    }
}

}  // namespace vokra_daxel::gui
