#pragma once
// The dialog screens of the central area and the body of the "Settings" window. show_screen
// (app.hpp) draws each dialog screen inside a card frame.

#include "installer/gui/app.hpp"

namespace vokra_daxel::gui {

// "Vokra Daxel is removed": shown for the rest of the run once everything is removed.
void show_removed(App& app, const Palette& palette);
// "Remove Vokra Daxel?": "Remove everything" or "Keep it".
void show_confirm_remove_all(App& app, const Palette& palette);
// The welcome screen of set-up steps (the worker never sends any).
void show_welcome(App& app, const Palette& palette);
// "Not connected": the index could not be read; "Try again" checks again.
void show_not_connected(App& app, const Palette& palette);
// The first run's choice of plug-in formats.
void show_formats_choice(App& app, const Palette& palette);
// The "Settings" window's body: the formats in effect and "Remove Vokra Daxel…"; ignores clicks
// while not enabled.
void show_format_settings(bool enabled, const Palette& palette, App& app);

}  // namespace vokra_daxel::gui
