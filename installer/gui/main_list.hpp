#pragma once
// The main screen: the products as cards or as a list, in five groups, narrowed by the search
// and the filter and ordered by the sort; above them the problems block and the count line. And
// the toolbar that changes the list.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "installer/gui/app.hpp"
#include "installer/gui/card.hpp"
#include "installer/gui/list_rules.hpp"
#include "installer/gui/product_icons.hpp"

namespace vokra_daxel::gui {

// Draws the main screen from the View's cards.
void show_main_list(App& app, const Palette& palette, const std::vector<Card>& cards);

// The toolbar's row, standing at the right of the top bar: from the right edge leftward
// "Settings", "List" and "Cards", the search field, the sort box with its "Sort" label, and the
// filters "Not installed", "Installed" and "All". "Settings" is disabled while busy. The search
// field is 180 points wide unless the top bar gives it less room; stacked, the filters stand on
// a row of their own above the rest.
void show_toolbar(bool busy, std::string& search, std::uint8_t& filter, std::uint8_t& sort,
                  std::uint8_t& layout, bool& settings_open, const Palette& palette,
                  float search_width = 180, bool stacked = false);

// The two entries of the sort box, bound to the sort value.
void sort_options(std::uint8_t& sort, const Palette& palette);

// The card grid of one group: rows as many cards wide as fit, every card of a row as tall as
// its tallest one (a row that grows lays the frame out again before it is shown).
void card_grid(App& app, const Palette& palette, const CardRefs& cards);

// The list layout of one group: one row per card with separators between them.
void card_list(const CardRefs& cards, App& app, const Palette& palette);

// The problems block's content: the title in the colour, then each problem and its install
// command with a "Copy" button.
void show_problems(std::string_view title, vokra_ui::Rgba colour,
                   const std::vector<Problem>& problems, const Palette& palette);

// A command in the monospace style and a small "Copy" button that puts it on the clipboard.
void copy_button(const std::string& command, const Palette& palette);

}  // namespace vokra_daxel::gui
