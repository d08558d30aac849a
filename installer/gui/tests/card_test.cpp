// The cards the worker makes from the listing rows, the index and the state.

#include "installer/gui/card.hpp"

#include <gtest/gtest.h>

namespace vokra_daxel::gui {
namespace {

namespace idx = vokra_daxel_index;
using idx::Kind;

// Texts of these records are literals, which outlive the index.
idx::Build build(std::string_view platform, std::vector<std::string_view> formats) {
    // Only platform and formats are set on the build; every other field keeps its default.
    idx::Build built;
    built.platform = platform;
    built.formats = std::move(formats);
    return built;
}

// Every version is on the Release channel. A released value of 0 is what the cases below expect to
// come back as no date on the card, as with synth 2.0.
idx::Version version(std::string_view text, std::int64_t released, std::vector<idx::Build> builds) {
    idx::Version made;
    made.version = text;
    made.channel = idx::Channel::Release;
    made.released = released;
    made.builds = std::move(builds);
    return made;
}

// An instrument in two versions: 1.0 dated, for this computer with both formats; 2.0 undated,
// only for any platform, with CLAP alone. Sounds that serve it and an effect; an app; a tool
// whose one version has a build for another computer only.
idx::Index index_of_cards() {
    idx::Index index;
    idx::Product synth;
    synth.id = "com.vokra.synth";
    synth.name = "synth";
    synth.kind = Kind::Plugin;
    synth.category = "instrument";
    synth.summary = "A warm synth.";
    // Version 1.0 lists the windows build before the macos-universal one, yet the cases expect
    // clap and vst3 from 1.0. The formats therefore come from the macOS build, not from the first
    // build listed.
    synth.versions = {
        version("1.0", 1'700'000'000,
                {build("windows", {"vst3"}), build("macos-universal", {"clap", "vst3"})}),
        version("2.0", 0, {build("any", {"clap"})})};
    idx::Product rooms;
    rooms.id = "com.vokra.synth-rooms";
    rooms.name = "synth-rooms";
    rooms.kind = Kind::Content;
    // The tape EQ id is not a product in this index, yet the expected serves text still names it.
    // Building that text does not need the served product to be in the index.
    rooms.serves = {"com.vokra.synth", "com.vokra.vokra-tape-eq"};
    rooms.versions = {version("1.0", 5, {build("any", {})})};
    idx::Product player;
    player.id = "com.vokra.player";
    player.name = "player";
    player.kind = Kind::App;
    // The player's one build is macos-universal, and its record in State supplies the app path the
    // card shows.
    player.versions = {version("3.1", 7, {build("macos-universal", {})})};
    idx::Product trim;
    trim.id = "com.vokra.trim";
    trim.name = "trim";
    trim.kind = Kind::Tool;
    trim.category = "effect";
    // Trim's only build is for windows, and the last case expects no formats from it, so a windows
    // build does not count here.
    trim.versions = {version("0.9", 9, {build("windows", {"clap"})})};
    index.products = {synth, rooms, player, trim};
    return index;
}

// Kept is derived from the state, true only for RowState::Kept, so the two can't disagree; disk
// defaults to unknown.
Row row(std::string id, std::string name, Kind kind, RowState state,
        std::optional<std::string> installed, std::optional<std::string> newest,
        std::optional<std::uint64_t> disk = std::nullopt) {
    return Row{.id = std::move(id),
               .name = std::move(name),
               .kind = kind,
               .installed = std::move(installed),
               .kept = state == RowState::Kept,
               .newest = std::move(newest),
               .state = state,
               .disk = disk};
}

// Update-available and available rows take the newest version, while up-to-date and kept rows take
// the installed one. The date and formats follow from whichever version is chosen.
TEST(CardTest, EveryRowStateTakesItsVersionsDateAndFormats) {
    const idx::Index index = index_of_cards();
    State state;
    // State holds no record for synth or trim, so these cases read the installed version from the
    // row alone.
    state.installed["com.vokra.player"] = Installed{"3.1", false, {"/apps/Player.app", "/x"}};
    struct Case {
        const char* name;
        Row row;
        std::optional<std::string> version;
        std::optional<std::int64_t> updated;
        std::vector<std::string> formats;
    };
    // The case for installed 0.5 shows that a version missing from the index still shows its text,
    // with no date and no formats. The trim case shows that a dated version with no usable build
    // keeps its date and loses its formats.
    const Case cases[] = {
        {"update available: the newest version, undated, from the any build",
         row("com.vokra.synth", "synth", Kind::Plugin, RowState::UpdateAvailable, "1.0", "2.0"),
         "2.0",
         std::nullopt,
         {"clap"}},
        {"up to date: the installed version from this computer's build",
         row("com.vokra.synth", "synth", Kind::Plugin, RowState::UpToDate, "1.0", "1.0"),
         "1.0",
         1'700'000'000,
         {"clap", "vst3"}},
        {"kept: the installed version though a newer one is offered",
         row("com.vokra.synth", "synth", Kind::Plugin, RowState::Kept, "1.0", "2.0"),
         "1.0",
         1'700'000'000,
         {"clap", "vst3"}},
        {"available: the newest version",
         row("com.vokra.synth", "synth", Kind::Plugin, RowState::Available, std::nullopt, "2.0"),
         "2.0",
         std::nullopt,
         {"clap"}},
        {"an installed version the index no longer lists",
         row("com.vokra.synth", "synth", Kind::Plugin, RowState::Kept, "0.5", "2.0"),
         "0.5",
         std::nullopt,
         {}},
        {"a version without a build for this computer or any",
         row("com.vokra.trim", "trim", Kind::Tool, RowState::Available, std::nullopt, "0.9"),
         "0.9",
         9,
         {}},
    };
    // Besides the chosen version, the card copies state, installed and newest straight from the
    // row, whatever the index says.
    for (const Case& c : cases) {
        const Card card = make_card(c.row, index, state);
        EXPECT_EQ(card.version(), c.version) << c.name;
        EXPECT_EQ(card.updated, c.updated) << c.name;
        EXPECT_EQ(card.formats, c.formats) << c.name;
        EXPECT_EQ(card.state, c.row.state) << c.name;
        EXPECT_EQ(card.installed, c.row.installed) << c.name;
        EXPECT_EQ(card.newest, c.row.newest) << c.name;
    }
}

TEST(CardTest, CardJoinsTheRowWithTheIndexProductAndTheInstalledRecord) {
    const idx::Index index = index_of_cards();
    State state;
    state.installed["com.vokra.player"] = Installed{"3.1", false, {"/apps/Player.app", "/x"}};

    // The row and the index both spell the name "synth", but the card shows "Synth". The disk size
    // of 4096 comes only from the row.
    const Card synth = make_card(
        row("com.vokra.synth", "synth", Kind::Plugin, RowState::UpToDate, "1.0", "1.0", 4096),
        index, state);
    // A plugin serves nothing and has no app path, so both stay empty. Category and summary come
    // from the index product.
    EXPECT_EQ(synth, (Card{.id = "com.vokra.synth",
                           .name = "Synth",
                           .kind = Kind::Plugin,
                           .state = RowState::UpToDate,
                           .installed = "1.0",
                           .newest = "1.0",
                           .disk = 4096,
                           .updated = 1'700'000'000,
                           .formats = {"clap", "vst3"},
                           .category = "instrument",
                           .summary = "A warm synth.",
                           .serves_text = std::nullopt,
                           .app_path = std::nullopt}));

    const Card rooms = make_card(row("com.vokra.synth-rooms", "synth-rooms", Kind::Content,
                                     RowState::Available, std::nullopt, "1.0"),
                                 index, state);
    // The name "synth-rooms" is shown as "Synth Rooms", with the hyphen turned into a space and
    // each word capitalised.
    EXPECT_EQ(rooms.name, "Synth Rooms");
    // The date 5 comes from the single rooms version, since the row's newest is 1.0.
    EXPECT_EQ(rooms.serves_text, "Rooms for Vokra Synth and Vokra Tape EQ.");
    EXPECT_EQ(rooms.updated, 5);

    const Card player =
        make_card(row("com.vokra.player", "player", Kind::App, RowState::UpToDate, "3.1", "3.1"),
                  index, state);
    // Of the record's two paths, the app path is the first, "/apps/Player.app"; "/x" is ignored.
    EXPECT_EQ(player.app_path, "/apps/Player.app");
    // Once the record has no paths, the card has no app path at all and falls back on nothing.
    state.installed["com.vokra.player"].paths.clear();
    EXPECT_EQ(
        make_card(row("com.vokra.player", "player", Kind::App, RowState::UpToDate, "3.1", "3.1"),
                  index, state)
            .app_path,
        std::nullopt);

    // A product the index no longer holds: only what the row says.
    const Card gone = make_card(
        row("com.vokra.retired", "vokra-old-eq", Kind::Plugin, RowState::UpToDate, "1.0", "1.0"),
        index, state);
    // A product missing from the index keeps only what the row gives. Its name "vokra-old-eq" is
    // shown as "Old EQ", and every field that comes from the index stays empty.
    EXPECT_EQ(gone.name, "Old EQ");
    EXPECT_EQ(gone.category, std::nullopt);
    EXPECT_EQ(gone.summary, std::nullopt);
    EXPECT_EQ(gone.updated, std::nullopt);
    EXPECT_TRUE(gone.formats.empty());
}

// Only Unavailable rows are dropped. The others keep their input order, whatever their kind.
TEST(CardTest, OnlyRowsOfferedForThisComputerBecomeCardsInTheirOrder) {
    const std::vector<Row> rows = {
        row("a", "a", Kind::Plugin, RowState::Available, std::nullopt, "1"),
        row("b", "b", Kind::Plugin, RowState::Unavailable, std::nullopt, std::nullopt),
        row("c", "c", Kind::App, RowState::Kept, "1", "2"),
        row("d", "d", Kind::Tool, RowState::UpToDate, "1", "1"),
        row("e", "e", Kind::Content, RowState::UpdateAvailable, "1", "2"),
    };
    std::vector<std::string> ids;
    for (const Row& offered : rows_offered(rows)) ids.push_back(offered.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"a", "c", "d", "e"}));
}

// For plugins, the category counts only when it is exactly "instrument" or "effect". A capitalised
// "Instrument" falls back to "Plugin". App and tool ignore the category, content always reads
// "Sounds", and Daxel and Other give empty text.
TEST(CardTest, KindTextFollowsTheKindAndAnExactCategory) {
    struct Case {
        Kind kind;
        std::optional<std::string> category;
        std::string_view text;
    };
    const Case cases[] = {
        {Kind::Plugin, "instrument", "Instrument"},
        {Kind::Plugin, "effect", "Effect"},
        {Kind::Plugin, "Instrument", "Plugin"},
        {Kind::Plugin, std::nullopt, "Plugin"},
        {Kind::App, "effect", "App"},
        {Kind::Tool, std::nullopt, "Tool"},
        {Kind::Content, "instrument", "Sounds"},
        {Kind::Daxel, std::nullopt, ""},
        {Kind::Other, "effect", ""},
    };
    // The overload taking a card must agree with the one taking a kind and a category.
    for (const Case& c : cases) {
        EXPECT_EQ(kind_text(c.kind, c.category), c.text) << c.category.value_or("none");
        Card card;
        card.kind = c.kind;
        card.category = c.category;
        EXPECT_EQ(kind_text(card), c.text);
    }
}

}  // namespace
}  // namespace vokra_daxel::gui
