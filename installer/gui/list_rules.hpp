#pragma once
// The rules of the main list that draw nothing: which cards a search finds, the two orders, the
// filters, the five groups, the count line, and the columns and row keys of the card grid. The
// list is rebuilt every frame from the View's cards, held by reference.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "installer/gui/card.hpp"

namespace vokra_daxel::gui {

// Cards of the View, by reference, in the order they are shown.
using CardRefs = std::vector<const Card*>;

// The search field's text as the needle a search looks for: Unicode white space removed at both
// ends, then lower-cased with the full Unicode mapping.
std::string search_needle(std::string_view search);

// True when the needle is empty, else when the card's display name lower-cased contains it. The
// id and the summary are never searched.
bool matches_search(std::string_view needle, const Card& card);

// The cards that match the needle, in their order.
CardRefs search_cards(const std::vector<Card>& cards, std::string_view needle);

// By display name as UTF-8 bytes (a proper prefix first): no case folding, no locale.
bool by_name(const Card& a, const Card& b);

// Newest release first, a dated card before an undated one; equal dates (or none) by name.
bool by_recently_updated(const Card& a, const Card& b);

// The main list's sort and filter values.
inline constexpr std::uint8_t sort_by_name = 0;
inline constexpr std::uint8_t sort_recently_updated = 1;
inline constexpr std::uint8_t filter_all = 0;
inline constexpr std::uint8_t filter_installed = 1;
inline constexpr std::uint8_t filter_not_installed = 2;

// Orders the cards stably (equal cards keep their order): recently updated for sort 1, else by
// name.
void order_cards(CardRefs& cards, std::uint8_t sort);

// Keeps the cards of the filter: 1 the installed ones, 2 those not installed, any other value
// all of them.
void filter_cards(CardRefs& cards, std::uint8_t filter);

// The five groups, in the order shown: "Instruments", "Effects", "Plugins", "Apps", "Sounds".
inline constexpr std::size_t group_count = 5;
std::string_view group_name(std::size_t group);

// The group of a card: plug-ins by their exact category (instrument 0, effect 1, any other or
// none 2), apps and tools 3, everything else 4.
std::size_t group_of(const Card& card);

// The members of one group, in their order.
CardRefs group_cards(const CardRefs& cards, std::size_t group);

// The count line over every card (not only those shown): "{} of {} installed", and
// " · {size}" with the bytes on disk of the installed cards when that is above 0.
std::string count_line(const std::vector<Card>& cards);

// The columns of the card grid for an available width: as many 300-point cards with 12 points
// between them as fit, at least one, sharing the width.
struct GridColumns {
    std::size_t count = 1;
    float width = 0;  // of one card
};
GridColumns grid_columns(float available_width);

// The gap between two cards of the grid, and the least content height of a grid row.
inline constexpr float grid_gap = 12;
inline constexpr float least_row_height = 192;

// The key of one grid row: the ids of its cards in order, joined with one space.
std::string row_key(std::span<const Card* const> row);

}  // namespace vokra_daxel::gui
