#pragma once
// The main screen: the products as cards or as a list, and the toolbar that narrows and orders
// them.

#include <cstdint>
#include <string>
#include <vector>

#include "installer/gui/app.hpp"
#include "installer/gui/card.hpp"

namespace vokra_daxel::gui {

// Draws the main screen from the View's cards.
void show_main_list(App& app, const Palette& palette, const std::vector<Card>& cards);

// The toolbar's row (laid out right to left): settings, layout, search, sort and filter.
void show_toolbar(bool busy, std::string& search, std::uint8_t& filter, std::uint8_t& sort,
                  std::uint8_t& layout, bool& settings_open, const Palette& palette);

// Puts the built-in product pictures into the font atlas; create_app calls it once, before the
// atlas is built and uploaded.
void add_product_icons(App& app);

}  // namespace vokra_daxel::gui
