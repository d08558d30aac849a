#pragma once
// One product as the window shows it: the listing row joined with what the index and the state
// say about the product. The background worker makes the cards; the window only draws them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "index/index.hpp"
#include "installer/engine/row.hpp"
#include "installer/engine/state.hpp"

namespace vokra_daxel::gui {

struct Card {
    std::string id{};
    std::string name{};  // the display name
    vokra_daxel_index::Kind kind = vokra_daxel_index::Kind::Other;
    RowState state = RowState::Unavailable;
    std::optional<std::string> installed{};  // the installed version
    std::optional<std::string> newest{};     // the newest version offered
    // Bytes on disk when installed, bytes the install will take when not.
    std::optional<std::uint64_t> disk{};
    // The release time of the card's version, Unix seconds; only when above 0.
    std::optional<std::int64_t> updated{};
    // The formats of the card's version's build for this computer, as the index writes them.
    std::vector<std::string> formats{};
    std::optional<std::string> category{};
    std::optional<std::string> summary{};
    // "Rooms for {}." over the products a content product serves.
    std::optional<std::string> serves_text{};
    // For an installed app: the first path its installed record holds.
    std::optional<std::string> app_path{};

    // The version the card shows: the newest when there is something to install or no installed
    // version, else the installed one.
    const std::optional<std::string>& version() const;

    friend bool operator==(const Card&, const Card&) = default;
};

// The card of a listing row, with the index product of the same identifier (the first one) and
// the state's installed record.
Card make_card(const Row& row, const vokra_daxel_index::Index& index, const State& state);

// The rows that become cards, in their order: every row whose product is offered for this
// computer (state other than unavailable).
std::vector<Row> rows_offered(std::vector<Row> rows);

// What kind of product a card shows: "Instrument", "Effect", "Plugin", "App", "Tool", "Sounds",
// or the empty text for the program itself and unknown kinds. Categories compare exactly.
std::string_view kind_text(vokra_daxel_index::Kind kind,
                           const std::optional<std::string>& category);
std::string_view kind_text(const Card& card);

}  // namespace vokra_daxel::gui
