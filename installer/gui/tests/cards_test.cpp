// What a card shows and does, decided without drawing: the main button, the state pill, the
// size, the menu, the detail lines, and what "Open" starts for an installed app.

#include "installer/gui/cards.hpp"

#include <gtest/gtest.h>

#include "installer/gui/open_app.hpp"
#include "tools/testkit/file_helpers.hpp"

namespace vokra_daxel::gui {
namespace {

namespace fs = std::filesystem;
using vokra_daxel::testing::make_file;
using vokra_daxel::testing::TempFolder;
using vokra_daxel_index::Kind;
using vokra_ui::DARK;

// Every card has the same id and name and a newest version of "2.0". Only kind, state, installed
// version and app path vary.
Card card(Kind kind, RowState state, std::optional<std::string> installed,
          std::optional<std::string> app_path = std::nullopt) {
    Card made;
    made.id = "com.vokra.synth";
    made.name = "Synth";
    made.kind = kind;
    made.state = state;
    made.installed = std::move(installed);
    made.newest = "2.0";
    made.app_path = std::move(app_path);
    return made;
}

// Update, Install and Open draw their label in the background colour on a text-coloured fill.
// Remove draws in the danger colour on the raised surface.
TEST(CardLooksTest, EachStateHasItsButtonPillAndMenu) {
    struct Case {
        const char* name;
        Card card;
        std::string_view action;
        Rgba label_colour;
        Rgba fill;
        std::string pill;
        Rgba pill_colour;
        std::vector<std::string_view> menu;
    };
    // The cases show "Install again" only when a version is installed. "Remove…" joins it only
    // when the main button is not Remove.
    const std::vector<std::string_view> both = {"Install again", "Remove…"};
    const std::vector<std::string_view> again = {"Install again"};
    // Open shows only for an up-to-date app with a path. An update wins over Open, and a tool with
    // a path still gets Remove. A kept card with no version reads "Kept at " with nothing after it
    // and has an empty menu.
    const Case cases[] = {
        {"an update", card(Kind::Plugin, RowState::UpdateAvailable, "1.0"), "Update",
         DARK.background, DARK.text, "Update available", DARK.warning, both},
        {"up to date", card(Kind::Plugin, RowState::UpToDate, "2.0"), "Remove", DARK.danger,
         DARK.surface_raised, "Installed", DARK.success, again},
        {"kept", card(Kind::Plugin, RowState::Kept, "1.0"), "Remove", DARK.danger,
         DARK.surface_raised, "Kept at 1.0", DARK.text_weak, again},
        {"kept without a version",
         card(Kind::Plugin, RowState::Kept, std::nullopt),
         "Remove",
         DARK.danger,
         DARK.surface_raised,
         "Kept at ",
         DARK.text_weak,
         {}},
        {"not installed",
         card(Kind::Plugin, RowState::Available, std::nullopt),
         "Install",
         DARK.background,
         DARK.text,
         "Available to install",
         DARK.accent,
         {}},
        {"an installed app", card(Kind::App, RowState::UpToDate, "2.0", "/apps/Synth.app"), "Open",
         DARK.background, DARK.text, "Installed", DARK.success, both},
        {"an installed app without a path", card(Kind::App, RowState::UpToDate, "2.0"), "Remove",
         DARK.danger, DARK.surface_raised, "Installed", DARK.success, again},
        {"an app with an update", card(Kind::App, RowState::UpdateAvailable, "1.0", "/a/S.app"),
         "Update", DARK.background, DARK.text, "Update available", DARK.warning, both},
        {"a tool with a path", card(Kind::Tool, RowState::UpToDate, "2.0", "/bin/synth"), "Remove",
         DARK.danger, DARK.surface_raised, "Installed", DARK.success, again},
    };
    for (const Case& c : cases) {
        const ActionLook look = card_action_look(c.card, DARK);
        EXPECT_EQ(look.label, c.action) << c.name;
        EXPECT_EQ(look.label_colour, c.label_colour) << c.name;
        EXPECT_EQ(look.fill, c.fill) << c.name;
        const StatePill pill = state_pill(c.card, DARK);
        EXPECT_EQ(pill.label, c.pill) << c.name;
        EXPECT_EQ(pill.colour, c.pill_colour) << c.name;
        EXPECT_EQ(card_menu_entries(c.card), c.menu) << c.name;
    }
}

TEST(CardLooksTest, SizeLabelSaysWhatAnInstallNeedsOrWhatIsOnDisk) {
    const struct {
        std::optional<std::string> installed;
        std::optional<std::uint64_t> disk;
        std::optional<std::string> label;
    } cases[] = {
        {std::nullopt, std::nullopt, std::nullopt}, {"1.0", std::nullopt, std::nullopt},
        {std::nullopt, 39'600'000, "needs 40 MB"},  {"1.0", 39'600'000, "40 MB on disk"},
        {"1.0", 1'250'000'000, "1.2 GB on disk"},   {std::nullopt, 0, "needs 0.0 MB"},
    };
    for (const auto& c : cases) {
        Card made = card(Kind::Plugin, RowState::Available, c.installed);
        made.disk = c.disk;
        EXPECT_EQ(size_label(made), c.label);
    }
}

// Formats are joined with " · ". The grid meta line holds date and size, and the list line starts
// with kind and version.
TEST(CardLooksTest, DetailLinesJoinWhatIsKnown) {
    Card full = card(Kind::Plugin, RowState::UpToDate, "1.2.0");
    full.newest = "1.2.0";
    full.category = "instrument";
    full.formats = {"clap", "vst3"};
    full.updated = 1'717'200'000;  // 1 Jun 2024
    full.disk = 39'600'000;
    EXPECT_EQ(formats_text(full), "clap · vst3");
    EXPECT_EQ(card_meta_text(full), "Last updated: 1 Jun 2024 · 40 MB on disk");
    EXPECT_EQ(list_meta_text(full), "Instrument · v1.2.0 · updated 1 Jun 2024 · 40 MB on disk");

    // Neither date nor size: no meta line in the grid; the list row still names the kind.
    Card bare = card(Kind::Content, RowState::Available, std::nullopt);
    // With neither installed nor newest, the list line has no version part. The bare card has no
    // date or size either, so the grid meta line is empty.
    bare.newest.reset();
    EXPECT_EQ(formats_text(bare), "Sounds");
    EXPECT_EQ(card_meta_text(bare), std::nullopt);
    EXPECT_EQ(list_meta_text(bare), "Sounds");

    Card plugin = card(Kind::Plugin, RowState::Available, std::nullopt);
    plugin.category = "Instrument";
    // With no formats, formats_text falls back on the kind text. The capitalised category is not
    // exact, so it shows "Plugin", and the list version comes from newest.
    EXPECT_EQ(formats_text(plugin), "Plugin");
    EXPECT_EQ(list_meta_text(plugin), "Plugin · v2.0");
}

TEST(OpenAppTest, TheAppsOwnProgramWhenItIsThereElseTheOpenerWithTheApp) {
    TempFolder t;
    const fs::path app = t / "apps" / "Player.app";
    fs::create_directories(app);
    make_file(app / "player", "#!/bin/sh\n");
    fs::create_directories(app / "folder");
    // The link points at the real program and is accepted. The dangling link and the folder are
    // not.
    fs::create_symlink("player", app / "linked");
    fs::create_symlink("missing", app / "dangling");
    make_file(t / "apps" / "outside", "#!/bin/sh\n");
    make_file(t / "outside", "#!/bin/sh\n");
    const platform::Command opener = {"stand-in-opener", "--flag"};
    // When the opener is used, the command is the opener's own arguments followed by the app path,
    // with an empty second member.
    const AppLaunch with_opener{{"stand-in-opener", "--flag", app.native()}, std::nullopt};
    // A doubled prefix and a bare name still find "player". An empty name, dots, slashes, absolute
    // paths and an embedded NUL all fall back to the opener, even where they would name a real
    // file.
    const struct {
        std::string id;
        AppLaunch launch;
    } cases[] = {
        {"com.vokra.player", {{(app / "player").native()}, app}},
        {"com.vokra.com.vokra.player", {{(app / "player").native()}, app}},
        {"player", {{(app / "player").native()}, app}},
        {"com.vokra.linked", {{(app / "linked").native()}, app}},
        {"com.vokra.dangling", with_opener},
        {"com.vokra.folder", with_opener},
        {"com.vokra.absent", with_opener},
        // Names from the index that are not one plain path component never reach outside the
        // app: the opener gets the app itself.
        {"com.vokra.", with_opener},
        {"com.vokra..", with_opener},
        {"com.vokra...", with_opener},
        {"com.vokra.../outside", with_opener},
        {"com.vokra.../../outside", with_opener},
        {"com.vokra." + (t / "outside").native(), with_opener},
        {"com.vokra.folder/../player", with_opener},
        {std::string("com.vokra.player\0x", 18), with_opener},
    };
    // Each id is resolved against the same app folder and the same opener.
    for (const auto& c : cases) EXPECT_EQ(app_launch(c.id, app, opener), c.launch) << c.id;
}

}  // namespace
}  // namespace vokra_daxel::gui
