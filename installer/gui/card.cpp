/*
 * Turns one listing row into the Card the window draws. make_card copies the row's fields, then
 * looks up the first index product with the row's identifier for its category, summary and served
 * products. From that product it also takes the release time and build formats of the version the
 * card shows. For an app it adds the first path of the state's installed record. rows_offered
 * filters the rows before cards are made, and kind_text turns a kind and category into the card's
 * kind word.
 */
#include "installer/gui/card.hpp"

#include <algorithm>

#include "installer/core/constants.hpp"
#include "installer/engine/display_name.hpp"

namespace vokra_daxel::gui {

namespace idx = vokra_daxel_index;

// The newest version when the state is update-available or available, or when nothing is
// installed; for example installed 1.2, newest 1.3 and up to date gives 1.2. With neither set, the
// returned reference is to an empty optional.
const std::optional<std::string>& Card::version() const {
    if (state == RowState::UpdateAvailable || state == RowState::Available || !installed)
        return newest;
    return installed;
}

namespace {

// The build a card takes its formats from: the one for this computer, else the one for any.
const idx::Build* build_for_this_computer(const idx::Version& version) {
    // The outer loop sets the preference: every build is checked for program_platform before any
    // is checked for any_platform, so a build for this computer wins even when an any-platform
    // build comes first in the list.
    for (const std::string_view platform : {program_platform, any_platform}) {
        for (const idx::Build& build : version.builds)
            if (build.platform == platform) return &build;
    }
    // Null when neither platform has a build; the card then has no formats.
    return nullptr;
}

// "A", "A and B", "A and B and C".
std::string joined_with_and(const std::vector<std::string>& names) {
    std::string text;
    // The separator goes before every name but the first, so one name stands alone and an empty
    // list gives the empty text.
    for (std::size_t i = 0; i < names.size(); ++i) text += (i == 0 ? "" : " and ") + names[i];
    return text;
}

}  // namespace

Card make_card(const Row& row, const idx::Index& index, const State& state) {
    Card card{.id = row.id,
              .name = display_name(row.name),
              .kind = row.kind,
              .state = row.state,
              .installed = row.installed,
              .newest = row.newest,
              .disk = row.disk};
    // Only the first product with the identifier is used; with none, the card keeps just the row's
    // fields and, for an app, its path.
    const auto product = std::find_if(index.products.begin(), index.products.end(),
                                      [&](const idx::Product& p) { return p.id == row.id; });
    if (product != index.products.end()) {
        card.category = product->category;
        card.summary = product->summary;
        // The lookup follows version(): an up-to-date card takes the installed version's release
        // time and formats, an updatable one the newest version's.
        if (const auto& shown = card.version()) {
            const auto version =
                std::find_if(product->versions.begin(), product->versions.end(),
                             [&](const idx::Version& v) { return v.version == *shown; });
            if (version != product->versions.end()) {
                // A release time of 0 or below leaves updated empty.
                if (version->released > 0) card.updated = version->released;
                if (const idx::Build* build = build_for_this_computer(*version))
                    card.formats.assign(build->formats.begin(), build->formats.end());
            }
        }
        if (!product->serves.empty())
            card.serves_text = "Rooms for " + joined_with_and(product_names(product->serves)) + ".";
    }
    if (card.kind == idx::Kind::App) {
        // Only apps get a path, looked up by the row's identifier; a record with no paths leaves
        // app_path empty, and such a card gets no Open action.
        const auto installed = state.installed.find(row.id);
        if (installed != state.installed.end() && !installed->second.paths.empty())
            card.app_path = installed->second.paths.front();
    }
    return card;
}

std::vector<Row> rows_offered(std::vector<Row> rows) {
    // The rows arrive by value and are filtered in place; the rows that stay keep their order.
    std::erase_if(rows, [](const Row& row) { return row.state == RowState::Unavailable; });
    return rows;
}

std::string_view kind_text(idx::Kind kind, const std::optional<std::string>& category) {
    switch (kind) {
        case idx::Kind::Plugin:
            // An empty category compares unequal to both words, so a plugin without one is just
            // "Plugin".
            if (category == "instrument") return "Instrument";
            if (category == "effect") return "Effect";
            return "Plugin";
        case idx::Kind::App: return "App";
        case idx::Kind::Tool: return "Tool";
        case idx::Kind::Content: return "Sounds";
        case idx::Kind::Daxel:
        case idx::Kind::Other: return "";
    }
    // Reached only for a value outside the listed kinds.
    return "";
}

std::string_view kind_text(const Card& card) { return kind_text(card.kind, card.category); }

}  // namespace vokra_daxel::gui
