#pragma once
// The dialog screens of the central area and the body of the "Settings" window. show_screen
// (app.hpp) draws each dialog screen inside a card frame; each is at most 640 points wide, its
// title first, then its explanation, then its controls.

#include <string>

#include "installer/gui/app.hpp"

namespace vokra_daxel::gui {

// "Vokra Daxel is removed": shown for the rest of the run once everything is removed.
void show_removed(App& app, const Palette& palette);
// "Remove Vokra Daxel?": "Remove everything" sends RemoveEverything and the screen stays until
// the removal is done; "Keep it" leaves it, and closes the window when it opened to remove.
void show_confirm_remove_all(App& app, const Palette& palette);
// The welcome screen naming the View's set-up steps, with "Set up" (the worker never sends
// steps, so it is never shown).
void show_welcome(App& app, const Palette& palette);
// "Not connected": the index could not be read; "Try again" checks again.
void show_not_connected(App& app, const Palette& palette);
// The first run's choice of plug-in formats: "Continue" sends the ticked ones, and is disabled
// while none is ticked.
void show_formats_choice(App& app, const Palette& palette);
// The "Settings" window's body: the boxes show the formats in effect and a change is sent at
// once (never an empty choice); "Remove Vokra Daxel…" closes the settings for the removal's
// confirmation. Ignores clicks while not enabled.
void show_format_settings(bool enabled, const Palette& palette, App& app);

// The not-connected screen's explanation, naming the built-in service's host.
std::string not_connected_text();

}  // namespace vokra_daxel::gui
