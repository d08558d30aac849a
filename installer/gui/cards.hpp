#pragma once
// The two drawings of a card: the framed card of the grid (show_card) and the row of the list
// (list_row), with the card's main button, its "…" menu, its state pill and the confirmation of
// a removal, which stands in place of the buttons of one card at a time.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "installer/gui/app.hpp"
#include "installer/gui/card.hpp"

namespace vokra_daxel::gui {

using vokra_ui::Rgba;

// What a card's main button does: install (or update), open the installed app, or ask to
// remove.
enum class CardAction { Install, Open, Remove };
CardAction card_action_of(const Card& card);

// The main button of a card: "Update" or "Install" when there is something to install, "Open"
// for an installed app with a path, else "Remove" in the danger colour.
struct ActionLook {
    std::string_view label;
    Rgba label_colour;
    Rgba fill;
    CardAction action;
};
ActionLook card_action_look(const Card& card, const Palette& palette);

// The state pill: "Installed", "Update available", "Kept at {}" or "Available to install", in
// the state's colour.
struct StatePill {
    std::string label;
    Rgba colour;
};
StatePill state_pill(const Card& card, const Palette& palette);

// "needs {}" before the install, "{} on disk" once installed; none when the size is not known.
std::optional<std::string> size_label(const Card& card);

// The entries of the card's "…" menu: "Install again", and "Remove…" when the main button is
// not "Remove". Empty (and no menu button) when the product is not installed.
std::vector<std::string_view> card_menu_entries(const Card& card);

// The version row's right part: the formats joined by " · ", else the kind text.
std::string formats_text(const Card& card);

// The grid card's meta line: "Last updated: {}" and the size label joined by " · "; none when
// neither is known.
std::optional<std::string> card_meta_text(const Card& card);

// The list row's line: the kind text, "v{}", "updated {}" and the size label, those known,
// joined by " · ".
std::string list_meta_text(const Card& card);

// The grid card's content, given the card's cell width and its row's height: at least that
// high, with the buttons at the bottom. Gives back the card's natural content height.
float show_card(App& app, const Palette& palette, const Card& card, float width, float row_height);

// One row of the list layout: icon, name and line, then at the right the state pill, the main
// button and the menu (or the removal's confirmation).
void list_row(App& app, const Palette& palette, const Card& card);

// A horizontal line of the width in the border colour, taking one point of height.
void separator_line(const Palette& palette, float width);

}  // namespace vokra_daxel::gui
