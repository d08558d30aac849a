// The main list's rules: search, the two orders, the filters, the groups, the count line and the
// grid's columns.

#include "installer/gui/list_rules.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vokra_daxel::gui {
namespace {

using vokra_daxel_index::Kind;

// A card shown as available, of the given kind and optional category; everything else is left at
// its default.
Card card(std::string id, std::string name, Kind kind = Kind::Plugin,
          std::optional<std::string> category = std::nullopt) {
    Card made;
    made.id = std::move(id);
    made.name = std::move(name);
    made.kind = kind;
    made.category = std::move(category);
    made.state = RowState::Available;
    return made;
}

// The ids of the referenced cards, in the order given, for comparing orders.
std::vector<std::string> ids(const CardRefs& cards) {
    std::vector<std::string> out;
    for (const Card* c : cards) out.push_back(c->id);
    return out;
}

TEST(SearchTest, FindsTheDisplayNameInAnyMixOfCasesAndNothingElse) {
    Card summary_only = card("com.vokra.tape", "Tape EQ");
    summary_only.summary = "A warm bass";
    const struct {
        const char* search;
        const char* name;
        bool found;
    } cases[] = {
        {"", "Anything", true},
        {"   ", "Anything", true},
        {"  BASS\t", "Basso Sounds", true},
        {"so s", "Basso Sounds", true},
        {"basso  sounds", "Basso Sounds", false},
        {"é", "École", true},
        {"É", "école", true},
        {"ß", "Straße", true},
        {"SS", "Straße", false},  // the name is lower-cased, which keeps ß
        {"ΣΑ", "σαλάτα", true},
        {"\u3000eq\u00a0", "Tape EQ", true},  // Unicode white space around it
        {"tape-eq", "Tape EQ", false},
    };
    // The cases show the needle trimmed of white space, Unicode spaces included, and folded in
    // case, while spaces inside it must match exactly: "so s" finds "Basso Sounds" but "basso
    // sounds" does not.
    for (const auto& c : cases) {
        const Card shown = card("id", c.name);
        // The raw search goes through search_needle first; matches_search takes the prepared
        // needle.
        EXPECT_EQ(matches_search(search_needle(c.search), shown), c.found)
            << c.search << " in " << c.name;
    }
    // The id and the summary are never searched.
    EXPECT_FALSE(matches_search(search_needle("com.vokra"), summary_only));
    EXPECT_FALSE(matches_search(search_needle("bass"), summary_only));
}

TEST(SearchTest, KeepsTheOrderOfTheCardsFound) {
    const std::vector<Card> cards = {card("1", "Basso"), card("2", "Tape EQ"),
                                     card("3", "Basso Sounds"), card("4", "Loop Lab")};
    // BASSO finds both names that contain "basso", in the cards' own order.
    EXPECT_EQ(ids(search_cards(cards, search_needle("BASSO"))),
              (std::vector<std::string>{"1", "3"}));
    // An empty needle, given without search_needle, keeps every card.
    EXPECT_EQ(ids(search_cards(cards, "")), (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_TRUE(search_cards(cards, "zzz").empty());
}

TEST(OrderTest, ByNameComparesBytesWithCapitalsFirstAndKeepsTiesInTheirOrder) {
    const std::vector<Card> cards = {card("a", "basso"), card("b", "Zeta"),  card("c", "Basso"),
                                     card("d", "Bass"),  card("e", "Basso"), card("f", "Éclair"),
                                     card("g", "")};
    CardRefs shown = search_cards(cards, "");
    // order_cards sorts the references in place; the Basso tie shows that it keeps equal cards in
    // their order.
    order_cards(shown, sort_by_name);
    // "" first, a proper prefix before the longer name, capitals before lower case, and "É"
    // (0xC3 0x89) after every ASCII letter; the two "Basso" keep their order.
    EXPECT_EQ(ids(shown), (std::vector<std::string>{"g", "d", "c", "e", "b", "a", "f"}));
}

TEST(OrderTest, RecentlyUpdatedPutsNewestFirstAndUndatedLastEachTieByName) {
    std::vector<Card> cards = {card("undated b", "B"), card("old", "Old"), card("new z", "Z"),
                               card("undated a", "A"), card("new a", "A"), card("new a2", "A")};
    cards[1].updated = 100;
    cards[2].updated = 500;
    cards[4].updated = 500;
    cards[5].updated = 500;
    CardRefs shown = search_cards(cards, "");
    // Traced: the three dated 500 come first, the two named A before Z and in their given order,
    // then old at 100, then the undated by name.
    order_cards(shown, sort_recently_updated);
    EXPECT_EQ(ids(shown), (std::vector<std::string>{"new a", "new a2", "new z", "old", "undated a",
                                                    "undated b"}));
    EXPECT_TRUE(by_recently_updated(cards[1], cards[0])) << "dated before undated";
    EXPECT_FALSE(by_recently_updated(cards[0], cards[1]));
    // The comparison is strict: equal dates and names give false both ways.
    EXPECT_FALSE(by_recently_updated(cards[4], cards[5])) << "equal cards are not ordered";
}

TEST(FilterTest, KeepsTheInstalledTheNotInstalledOrAll) {
    std::vector<Card> cards = {card("a", "A"), card("b", "B"), card("c", "C")};
    cards[1].installed = "1.0";
    const struct {
        std::uint8_t filter;
        std::vector<std::string> kept;
    } cases[] = {
        {filter_all, {"a", "b", "c"}},
        {filter_installed, {"b"}},
        {filter_not_installed, {"a", "c"}},
        {7, {"a", "b", "c"}},
    };
    // An unknown filter value such as 7 keeps every card, like filter_all.
    for (const auto& c : cases) {
        CardRefs shown = search_cards(cards, "");
        filter_cards(shown, c.filter);
        EXPECT_EQ(ids(shown), c.kept) << int{c.filter};
    }
}

TEST(GroupTest, KindAndExactCategoryPickTheGroup) {
    const struct {
        Kind kind;
        std::optional<std::string> category;
        std::size_t group;
    } cases[] = {
        {Kind::Plugin, "instrument", 0},  {Kind::Plugin, "effect", 1},
        {Kind::Plugin, "Instrument", 2},  {Kind::Plugin, "effects", 2},
        {Kind::Plugin, std::nullopt, 2},  {Kind::App, "instrument", 3},
        {Kind::Tool, std::nullopt, 3},    {Kind::Content, "instrument", 4},
        {Kind::Content, std::nullopt, 4},
    };
    // The category must match exactly, so "Instrument" and "effects" fall to Plugins; for apps,
    // tools and content the category is ignored.
    for (const auto& c : cases)
        EXPECT_EQ(group_of(card("x", "X", c.kind, c.category)), c.group)
            << c.category.value_or("none");

    const std::vector<std::string_view> names = {"Instruments", "Effects", "Plugins", "Apps",
                                                 "Sounds"};
    // The groups are numbered from 0 in the order Instruments, Effects, Plugins, Apps, Sounds.
    for (std::size_t g = 0; g < group_count; ++g) EXPECT_EQ(group_name(g), names[g]);

    const std::vector<Card> cards = {
        card("s1", "S", Kind::Content), card("i1", "I", Kind::Plugin, "instrument"),
        card("p1", "P", Kind::Plugin, "Instrument"), card("i2", "I", Kind::Plugin, "instrument")};
    const CardRefs all = search_cards(cards, "");
    // Each group keeps the cards' given order and skips the rest; a group with no cards is empty.
    EXPECT_EQ(ids(group_cards(all, 0)), (std::vector<std::string>{"i1", "i2"}));
    EXPECT_EQ(ids(group_cards(all, 2)), (std::vector<std::string>{"p1"}));
    EXPECT_TRUE(group_cards(all, 1).empty());
}

TEST(CountLineTest, CountsEveryCardAndTheBytesOfTheInstalledOnes) {
    const auto installed = [](std::optional<std::uint64_t> disk) {
        Card c = card("x", "X");
        c.installed = "1";
        c.disk = disk;
        return c;
    };
    Card not_installed = card("y", "Y");
    // A size on a card that isn't installed never counts.
    not_installed.disk = 5'000'000'000;
    const struct {
        const char* name;
        std::vector<Card> cards;
        std::string line;
    } cases[] = {
        {"no cards", {}, "0 of 0 installed"},
        {"nothing installed", {not_installed, card("z", "Z")}, "0 of 2 installed"},
        {"sizes unknown", {installed(std::nullopt), not_installed}, "1 of 2 installed"},
        {"zero bytes", {installed(0)}, "1 of 1 installed"},
        {"sizes summed",
         {installed(1'000'000'000), installed(260'000'000), installed(std::nullopt), not_installed},
         "3 of 4 installed · 1.3 GB"},
    };
    // Traced for the last case: 1,000,000,000 + 260,000,000 = 1,260,000,000 bytes reads "1.3 GB",
    // so sizes are in decimal gigabytes to one place. Unknown sizes are skipped, and a zero total
    // shows no size at all.
    for (const auto& c : cases) EXPECT_EQ(count_line(c.cards), c.line) << c.name;
}

TEST(GridColumnsTest, AsManyColumnsAsFitAtLeastOneSharingTheWidth) {
    const struct {
        float available;
        std::size_t count;
        float width;
    } cases[] = {
        {624, 2, 306}, {612, 2, 300}, {611, 1, 611},        {300, 1, 300},  {0, 1, 0},
        {-50, 1, -50}, {936, 3, 304}, {1010, 3, 328.6666f}, {1248, 4, 303}, {311.9f, 1, 311.9f},
    };
    // The cases fit columns at least 300 wide with 12 between them: 624 gives (624 - 12) / 2 =
    // 306, 612 still fits two of 300, 611 does not, and 1010 gives (1010 - 24) / 3 ≈ 328.67.
    // Widths below one column keep one column of the available width, even zero or negative.
    for (const auto& c : cases) {
        const GridColumns columns = grid_columns(c.available);
        EXPECT_EQ(columns.count, c.count) << c.available;
        EXPECT_NEAR(columns.width, c.width, 0.01) << c.available;
    }
    // NaN also gives one column.
    EXPECT_EQ(grid_columns(std::numeric_limits<float>::quiet_NaN()).count, 1u);
}

TEST(RowKeyTest, JoinsTheIdsOfARowWithOneSpace) {
    const std::vector<Card> cards = {card("com.vokra.basso", "B"), card("", "E"),
                                     card("com.vokra.tape", "T")};
    const CardRefs all = search_cards(cards, "");
    // The empty id still takes its place, which leaves two spaces between its neighbours.
    EXPECT_EQ(row_key(all), "com.vokra.basso  com.vokra.tape");
    EXPECT_EQ(row_key(std::span(all).subspan(0, 1)), "com.vokra.basso");
    // No cards give an empty key.
    EXPECT_EQ(row_key({}), "");
}

}  // namespace
}  // namespace vokra_daxel::gui
