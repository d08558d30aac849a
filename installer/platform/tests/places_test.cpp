#include "installer/platform/places.hpp"

#include <gtest/gtest.h>

#include <map>

namespace vokra_daxel {
namespace {

using std::filesystem::path;

// One table row: its label for failure messages, the variables that are set (a missing key is
// unset), what the user database returns, and the expected folders.
struct Case {
    const char* name;
    std::map<std::string, std::string> environment;
    std::optional<path> user_database_home;
    Places places;
};

// The lookup returns an empty string for a key present with an empty value, so such rows test a
// variable that is set but empty.
Places places_for(const Case& c) {
    const Environment environment = [&](const char* name) -> std::optional<std::string> {
        const auto found = c.environment.find(name);
        if (found == c.environment.end()) return std::nullopt;
        return found->second;
    };
    return Places::of(
        environment, [&] { return c.user_database_home; }, "/work/here");
}

// Compares the paths' bytes, so that "a//b" and "a/b" differ.
void expect_places(const Places& got, const Places& want, const char* name) {
    EXPECT_EQ(got.home.native(), want.home.native()) << name;
    EXPECT_EQ(got.clap.native(), want.clap.native()) << name;
    EXPECT_EQ(got.vst3.native(), want.vst3.native()) << name;
    EXPECT_EQ(got.presets.native(), want.presets.native()) << name;
    EXPECT_EQ(got.apps.native(), want.apps.native()) << name;
    EXPECT_EQ(got.content.native(), want.content.native()) << name;
    // A fatal assertion here keeps the menu from being dereferenced when only one side has it.
    ASSERT_EQ(got.menu.has_value(), want.menu.has_value()) << name;
    if (got.menu) {
        EXPECT_EQ(got.menu->native(), want.menu->native()) << name;
    }
}

// The expected folders for HOME /Users/ada with no other variable; presets and content share one
// folder by default.
const Places defaults_below_home{
    "/Users/ada/Library/Application Support/vokra/daxel",
    "/Users/ada/Library/Audio/Plug-Ins/CLAP/VOKRA",
    "/Users/ada/Library/Audio/Plug-Ins/VST3/VOKRA",
    "/Users/ada/Library/Application Support/vokra",
    "/Users/ada/Applications",
    "/Users/ada/Library/Application Support/vokra",
    std::nullopt,
};

TEST(PlacesTest, FoldersComeFromHomeTheUserDatabaseAndTheVariables) {
    Places only_content = defaults_below_home;
    only_content.content = "/Volumes/Sounds";
    // Relative folders are made absolute from the current folder, "/work/here": an empty one is
    // the current folder, "." steps go, ".." steps stay.
    Places empty_home = defaults_below_home;
    empty_home.home = "/work/here";
    // CLAP "c" becomes /work/here/c, the absolute "/v" stays, the empty APPS value becomes
    // /work/here itself, and "../content" keeps its ".." step; the menu's non-UTF-8 byte passes
    // through unchanged.
    Places all_set{"/work/here/h",          "/work/here/c", "/v",
                   "/work/here/p",          "/work/here",   "/work/here/../content",
                   path("/work/here/m\xff")};

    // The first row gives the user database a different home, to show that a non-empty HOME wins
    // over it.
    const Case cases[] = {
        {"HOME set", {{"HOME", "/Users/ada"}}, "/home/other", defaults_below_home},
        {"HOME empty, user database", {{"HOME", ""}}, "/Users/ada", defaults_below_home},
        {"HOME unset, user database", {}, "/Users/ada", defaults_below_home},
        {"HOME unset, no user database entry",
         {},
         std::nullopt,
         {"/work/here/.config/vokra/daxel", "/work/here/Library/Audio/Plug-Ins/CLAP/VOKRA",
          "/work/here/Library/Audio/Plug-Ins/VST3/VOKRA", "/work/here/.local/share/vokra",
          "/work/here/Applications", "/work/here/.local/share/vokra", std::nullopt}},
        {"relative HOME",
         {{"HOME", "ada"}, {"VOKRA_DAXEL_CLAP", "./plug//ins/."}},
         {},
         {"/work/here/ada/Library/Application Support/vokra/daxel", "/work/here/plug/ins",
          "/work/here/ada/Library/Audio/Plug-Ins/VST3/VOKRA",
          "/work/here/ada/Library/Application Support/vokra", "/work/here/ada/Applications",
          "/work/here/ada/Library/Application Support/vokra", std::nullopt}},
        {"empty VOKRA_DAXEL_HOME",
         {{"HOME", "/Users/ada"}, {"VOKRA_DAXEL_HOME", ""}},
         {},
         empty_home},
        {"only VOKRA_DAXEL_CONTENT",
         {{"HOME", "/Users/ada"}, {"VOKRA_DAXEL_CONTENT", "/Volumes/Sounds"}},
         {},
         only_content},
        {"every variable, relative ones made absolute",
         {{"HOME", "/Users/ada"},
          {"VOKRA_DAXEL_HOME", "h"},
          {"VOKRA_DAXEL_CLAP", "c"},
          {"VOKRA_DAXEL_VST3", "/v"},
          {"VOKRA_DAXEL_PRESETS", "p"},
          {"VOKRA_DAXEL_APPS", ""},
          {"VOKRA_DAXEL_CONTENT", "../content"},
          {"VOKRA_DAXEL_MENU", "m\xff"}},
         {},
         all_set},
    };
    for (const auto& c : cases) expect_places(places_for(c), c.places, c.name);
}

TEST(PlacesTest, UserDatabaseIsAskedOnlyWithoutHome) {
    bool asked = false;
    const Environment environment = [](const char* name) -> std::optional<std::string> {
        if (std::string_view(name) == "HOME") return "/Users/ada";
        return std::nullopt;
    };
    Places::of(
        environment,
        [&] {
            asked = true;
            return std::optional<path>();
        },
        "/work/here");
    EXPECT_FALSE(asked);
}

TEST(PlacesTest, ThisComputerReadsTheEnvironmentAnewAndCreatesNothing) {
    // The home named does not exist, so the check below shows that computing folders creates none.
    ASSERT_EQ(setenv("HOME", "/nonexistent-vokra-home", 1), 0);
    for (const char* name :
         {"VOKRA_DAXEL_HOME", "VOKRA_DAXEL_CLAP", "VOKRA_DAXEL_VST3", "VOKRA_DAXEL_PRESETS",
          "VOKRA_DAXEL_APPS", "VOKRA_DAXEL_CONTENT", "VOKRA_DAXEL_MENU"})
        ASSERT_EQ(unsetenv(name), 0);
    Places places = Places::of_this_computer();
    EXPECT_EQ(places.home, "/nonexistent-vokra-home/Library/Application Support/vokra/daxel");
    EXPECT_EQ(places.menu, std::nullopt);
    EXPECT_FALSE(std::filesystem::exists("/nonexistent-vokra-home"));

    ASSERT_EQ(setenv("VOKRA_DAXEL_MENU", "/tmp/menu", 1), 0);
    places = Places::of_this_computer();
    EXPECT_EQ(places.menu, path("/tmp/menu"));

    // A relative folder is taken from the folder the program runs in, once.
    ASSERT_EQ(setenv("VOKRA_DAXEL_CLAP", "plugins", 1), 0);
    places = Places::of_this_computer();
    ASSERT_EQ(unsetenv("VOKRA_DAXEL_CLAP"), 0);
    // Compared with the process's own current folder, since of_this_computer supplies that instead
    // of "/work/here".
    EXPECT_EQ(places.clap, std::filesystem::current_path() / "plugins");
}

TEST(PlacesTest, WithoutACurrentFolderRelativeFoldersStayAsTheyAre) {
    const Environment environment = [](const char* name) -> std::optional<std::string> {
        if (std::string_view(name) == "VOKRA_DAXEL_CLAP") return "plugins";
        return std::nullopt;
    };
    const Places places = Places::of(
        environment, [] { return std::optional<path>(); }, "");
    EXPECT_EQ(places.clap, "plugins");
    // With neither HOME nor a user database entry the home root is ".", so the default home stays
    // the relative ./.config/vokra/daxel.
    EXPECT_EQ(places.home, "./.config/vokra/daxel");
}

}  // namespace
}  // namespace vokra_daxel
