// Stand-ins of the main list and the toolbar until their own drawing comes: the list names
// each product, the toolbar offers the settings.

#include "installer/gui/main_list.hpp"

#include "ui/text.hpp"
#include "ui/widgets.hpp"

namespace vokra_daxel::gui {

void show_main_list(App&, const Palette& palette, const std::vector<Card>& cards) {
    for (const Card& card : cards)
        vokra_ui::label(vokra_ui::styled_text("Vokra " + card.name, vokra_ui::BODY, palette.text));
}

void show_toolbar(bool busy, std::string&, std::uint8_t&, std::uint8_t&, std::uint8_t&,
                  bool& settings_open, const Palette& palette) {
    const vokra_ui::Disabled disabled(busy);
    if (vokra_ui::selectable_button(vokra_ui::styled_text("Settings", vokra_ui::BODY, palette.text),
                                    settings_open))
        settings_open = !settings_open;
}

void add_product_icons(App&) {}

}  // namespace vokra_daxel::gui
