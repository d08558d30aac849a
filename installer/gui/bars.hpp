#pragma once
// The bars at the top and the bottom of the window, and the toast area's content.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "installer/gui/app.hpp"
#include "ui/layout.hpp"

namespace vokra_daxel::gui {

// The top bar's line: the brand words, and on the main screen the update buttons and, in the
// rest of the line from its right edge, the toolbar; both centred vertically.
void show_top_bar(const Palette& palette, bool main_screen, App& app, bool busy);

// "↻" (Check) and, when any card has something to install, "Install all ({})" (InstallAll), as
// items of the row; dimmed and ignoring clicks while not enabled.
void show_update_buttons(bool enabled, const Palette& palette, App& app, vokra_ui::Row& row);

// The status bar's line: the worker's work with a spinner (and progress), else the stopped
// text, the note or the last check; at its right end the feedback button and the restart offer.
void show_status_bar(App& app, const Palette& palette, bool busy);

// The button that opens and closes the feedback window; its text counts the threads with
// unseen replies.
void feedback_button(App& app, const Palette& palette);

// After a self-update, as items of the right-to-left row: "Restart" (disabled while busy) and
// "Vokra Daxel {} is ready". "Restart" starts the installed copy and closes the window, or puts
// why it can't in the toast. False when there is no new version to offer.
bool show_restart_offer(App& app, const Palette& palette, bool busy, vokra_ui::Row& row);

// The toast's content (show_frame places the area): the failure text (wrapped when the window is
// too narrow for it) and a "Close" button in a raised frame; true when "Close" was pressed.
bool show_toast(App& app, const Palette& palette);

// Starts the executable as a new process with no arguments, not waiting for it: "Vokra Daxel
// isn't set up" without one, else the system's reason when it can't be started.
std::expected<void, std::string> start_program(
    const std::optional<std::filesystem::path>& executable);

}  // namespace vokra_daxel::gui
