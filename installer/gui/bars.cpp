// Stand-ins of the top bar, the status bar and the toast until their own drawing comes. The
// status bar already tells what the worker does (a spinner and the busy text), that it stopped,
// the last notice, and offers the feedback window.

#include "installer/gui/bars.hpp"

#include "installer/gui/main_list.hpp"
#include "installer/gui/service_host.hpp"
#include "ui/layout.hpp"
#include "ui/text.hpp"
#include "ui/widgets.hpp"

namespace vokra_daxel::gui {

using namespace vokra_ui;

void show_top_bar(const Palette& palette, bool main_screen, App& app, bool busy) {
    const ImVec2 start = ImGui::GetCursorScreenPos();
    {
        vokra_ui::Row row("brand");
        row.item();
        label(styled_text("Vokra", BRAND, palette.accent));
        row.item();
        label(styled_text("Daxel", BRAND, palette.text));
    }
    if (!main_screen) return;
    ImGui::SetCursorScreenPos(start);  // the toolbar stands on the same line, at the right
    vokra_ui::Row tools("toolbar", Direction::RightToLeft);
    tools.item();
    show_toolbar(busy, app.search, app.filter, app.sort, app.layout, app.settings_open, palette);
}

void show_status_bar(App& app, const Palette& palette, bool busy) {
    const ImVec2 start = ImGui::GetCursorScreenPos();
    {
        vokra_ui::Row row("status");
        if (busy && app.busy) {
            row.item();
            spinner();
            row.item();
            label(styled_text(app.busy->text, BODY, palette.text));
            if (const auto& progress = app.busy->progress) {
                row.item();
                label(styled_text(
                    std::to_string(progress->first + 1) + " of " + std::to_string(progress->second),
                    BODY, palette.text));
            }
        } else if (app.worker_gone) {
            row.item();
            label(styled_text("Vokra Daxel stopped working: close it and start it again.", BODY,
                              palette.danger));
        } else if (app.note) {
            row.item();
            label(styled_text(*app.note, BODY, palette.success));
        } else {
            row.item();
            label(caps_text(service_host(), palette.text_weak));
        }
    }
    ImGui::SetCursorScreenPos(start);  // the right end stands on the same line
    vokra_ui::Row right("status right", Direction::RightToLeft);
    right.item();
    if (selectable_button(styled_text("Feedback", BODY, palette.text), app.feedback_window.open))
        toggle_feedback(app.feedback_window, about_products(app.view, app.last_failure));
}

bool show_toast(App& app, const Palette& palette) {
    vokra_ui::Row row("toast");
    row.item();
    label(styled_text(app.toast ? app.toast->text : std::string(), BODY, palette.danger));
    row.item();
    return plain_button("Close");
}

}  // namespace vokra_daxel::gui
