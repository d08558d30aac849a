#pragma once
// The bars at the top and the bottom of the window, and the toast area's content.

#include "installer/gui/app.hpp"

namespace vokra_daxel::gui {

// The top bar's row: the brand words, and on the main screen the update buttons and the
// toolbar.
void show_top_bar(const Palette& palette, bool main_screen, App& app, bool busy);

// The status bar's row: the worker's work with a spinner (and progress), else the stopped text,
// the note or the last check; at its right end the feedback button and the restart offer.
void show_status_bar(App& app, const Palette& palette, bool busy);

// The toast's content (show_frame places the area): the failure text and a "Close" button;
// true when "Close" was pressed.
bool show_toast(App& app, const Palette& palette);

}  // namespace vokra_daxel::gui
