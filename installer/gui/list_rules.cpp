/*
 * Applies the main list's rules to the View's cards by pointer. search_cards picks matches;
 * filter_cards and order_cards change such a list in place; group_cards splits it per group;
 * grid_columns and row_key lay a group out as rows. Every CardRefs pointer refers into the View's
 * card vector and holds only while that vector is unchanged.
 */
#include "installer/gui/list_rules.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/case_mapping.hpp"
#include "base/white_space.hpp"
#include "ui/date_size.hpp"

namespace vokra_daxel::gui {

namespace idx = vokra_daxel_index;

std::string search_needle(std::string_view search) {
    return vokra_daxel_base::lower_case(vokra_daxel_base::trim_white_space(search));
}

bool matches_search(std::string_view needle, const Card& card) {
    if (needle.empty()) return true;
    // Example: the needle "pia", made from "  Pia ", matches the card "Grand Piano".
    return vokra_daxel_base::lower_case(card.name).find(needle) != std::string::npos;
}

CardRefs search_cards(const std::vector<Card>& cards, std::string_view needle) {
    CardRefs found;
    found.reserve(cards.size());
    for (const Card& card : cards)
        if (matches_search(needle, card)) found.push_back(&card);
    return found;
}

bool by_name(const Card& a, const Card& b) {
    // std::string compares its bytes as unsigned chars, so UTF-8 orders by code point.
    return a.name < b.name;
}

bool by_recently_updated(const Card& a, const Card& b) {
    if (a.updated != b.updated) {
        if (!b.updated) return true;
        if (!a.updated) return false;
        return *a.updated > *b.updated;
    }
    return by_name(a, b);
}

void order_cards(CardRefs& cards, std::uint8_t sort) {
    if (sort == sort_recently_updated) {
        std::stable_sort(cards.begin(), cards.end(),
                         [](const Card* a, const Card* b) { return by_recently_updated(*a, *b); });
    } else {
        std::stable_sort(cards.begin(), cards.end(),
                         [](const Card* a, const Card* b) { return by_name(*a, *b); });
    }
}

void filter_cards(CardRefs& cards, std::uint8_t filter) {
    if (filter == filter_installed)
        std::erase_if(cards, [](const Card* card) { return !card->installed; });
    else if (filter == filter_not_installed)
        std::erase_if(cards, [](const Card* card) { return card->installed.has_value(); });
}

std::string_view group_name(std::size_t group) {
    constexpr std::string_view names[group_count] = {"Instruments", "Effects", "Plugins", "Apps",
                                                     "Sounds"};
    // An index of 5 or more gives an empty name instead of reading past the table.
    return group < group_count ? names[group] : std::string_view();
}

std::size_t group_of(const Card& card) {
    switch (card.kind) {
        case idx::Kind::Plugin:
            // The category is compared exactly, so "Instrument" with a capital falls into group 2.
            if (card.category == "instrument") return 0;
            if (card.category == "effect") return 1;
            return 2;
        case idx::Kind::App:
        case idx::Kind::Tool: return 3;
        default: return 4;
    }
}

CardRefs group_cards(const CardRefs& cards, std::size_t group) {
    CardRefs members;
    for (const Card* card : cards)
        if (group_of(*card) == group) members.push_back(card);
    return members;
}

std::string count_line(const std::vector<Card>& cards) {
    std::size_t installed = 0;
    std::uint64_t bytes = 0;
    for (const Card& card : cards) {
        if (!card.installed) continue;
        ++installed;
        // A card installed without a disk size still counts but adds no bytes. Example: 3 of 10
        // installed, two with sizes, gives "3 of 10 installed · " followed by their summed size.
        if (card.disk) bytes += *card.disk;
    }
    std::string line =
        std::to_string(installed) + " of " + std::to_string(cards.size()) + " installed";
    if (bytes > 0) line += " · " + vokra_ui::format_size(bytes);
    return line;
}

GridColumns grid_columns(float available_width) {
    // 312 is a 300-point card plus one 12-point gap; adding one gap to the width lets n cards fit
    // with n-1 gaps. Example: width 636 gives floor(648/312) = 2 columns of (636-12)/2 = 312
    // points, and width 600 gives 1 column of 600.
    const double fitting = std::floor((static_cast<double>(available_width) + grid_gap) / 312.0);
    std::size_t count = 0;
    // Huge widths are capped before the cast, and a negative or NaN result leaves 0, which the max
    // below raises to one column.
    if (fitting >= static_cast<double>(std::numeric_limits<std::size_t>::max()))
        count = std::numeric_limits<std::size_t>::max();
    else if (fitting > 0)  // also false for not a number
        count = static_cast<std::size_t>(fitting);
    count = std::max<std::size_t>(count, 1);
    // count is at least 1 here, so count - 1 cannot wrap.
    const float gaps = grid_gap * static_cast<float>(count - 1);
    return {count, (available_width - gaps) / static_cast<float>(count)};
}

std::string row_key(std::span<const Card* const> row) {
    std::string key;
    for (std::size_t i = 0; i < row.size(); ++i) {
        // Example: the ids "a", "b", "c" give "a b c".
        if (i > 0) key += ' ';
        key += row[i]->id;
    }
    return key;
}

}  // namespace vokra_daxel::gui
