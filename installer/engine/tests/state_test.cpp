/*
 * Tests the text state_json produces and how write_state stores it. The text is JSON indented by
 * two spaces with install_id, last_sequence and installed always present, products in id order,
 * then formats and the work lists only when they hold something. write_state keeps the earlier
 * state.json text as state.json.previous, names state.json.partial when it can't write, and
 * refuses a state holding a path that isn't UTF-8 before any file changes.
 */
#include "installer/engine/state.hpp"

#include <gtest/gtest.h>

#include "tools/testkit/temp_folder.hpp"

namespace vokra_daxel {
namespace {

using testing::file_text;
using testing::TempFolder;
using testing::write_file;

// zeta is inserted first yet written after basso, and basso's second path holds quotes to check
// escaping.
State two_products() {
    State state;
    state.install_id = "0123456789abcdef0123456789abcdef";
    state.last_sequence = 42;
    state.installed["com.vokra.zeta"] = {"2.0.0", true, {"/Apps/Zeta.app"}};
    state.installed["com.vokra.basso"] = {
        "1.2.0",
        false,
        {"/Plug-Ins/CLAP/VOKRA/Basso.clap", "/Plug-Ins/VST3/VOKRA/Basso \"x\".vst3"}};
    return state;
}

TEST(StateFileTest, WrittenStateIsTheTwoSpacePrettyForm) {
    State state = two_products();
    // Formats are written in the order chosen, not sorted.
    state.formats = std::vector<Format>{Format::Clap, Format::Vst3};
    const auto text = state_json(state);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text,
              "{\n"
              "  \"install_id\": \"0123456789abcdef0123456789abcdef\",\n"
              "  \"last_sequence\": 42,\n"
              "  \"installed\": {\n"
              "    \"com.vokra.basso\": {\n"
              "      \"version\": \"1.2.0\",\n"
              "      \"kept\": false,\n"
              "      \"paths\": [\n"
              "        \"/Plug-Ins/CLAP/VOKRA/Basso.clap\",\n"
              "        \"/Plug-Ins/VST3/VOKRA/Basso \\\"x\\\".vst3\"\n"
              "      ]\n"
              "    },\n"
              "    \"com.vokra.zeta\": {\n"
              "      \"version\": \"2.0.0\",\n"
              "      \"kept\": true,\n"
              "      \"paths\": [\n"
              "        \"/Apps/Zeta.app\"\n"
              "      ]\n"
              "    }\n"
              "  },\n"
              "  \"formats\": [\n"
              "    \"clap\",\n"
              "    \"vst3\"\n"
              "  ]\n"
              "}");
}

// With no formats chosen the member is left out; with no sequence it is written as null, and an
// empty install_id as "".
TEST(StateFileTest, StateWithoutChoiceOrSequenceLeavesOutFormatsAndWritesNull) {
    State state;
    state.installed["com.vokra.empty"] = {"0.1", false, {}};
    const auto text = state_json(state);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text,
              "{\n"
              "  \"install_id\": \"\",\n"
              "  \"last_sequence\": null,\n"
              "  \"installed\": {\n"
              "    \"com.vokra.empty\": {\n"
              "      \"version\": \"0.1\",\n"
              "      \"kept\": false,\n"
              "      \"paths\": []\n"
              "    }\n"
              "  }\n"
              "}");
    EXPECT_EQ(*state_json(State{}),
              "{\n  \"install_id\": \"\",\n  \"last_sequence\": null,\n  \"installed\": {}\n}");
}

// Work under way is written after the members every state has, each list only when it holds
// something, and reads back as it was written.
TEST(StateFileTest, WorkUnderWayFollowsTheOtherMembersAndReadsBack) {
    // placing, adding, reinstalling and taking_out follow formats in that order.
    TempFolder home;
    State state;
    state.install_id = "0123456789abcdef0123456789abcdef";
    state.formats = std::vector<Format>{Format::Clap, Format::Vst3};
    state.placing = {"/Plug-Ins/CLAP/VOKRA/Basso.clap", "/Sounds/Basso"};
    state.adding = {Format::Clap};
    state.reinstalling = {"com.vokra.basso"};
    const auto text = state_json(state);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text,
              "{\n"
              "  \"install_id\": \"0123456789abcdef0123456789abcdef\",\n"
              "  \"last_sequence\": null,\n"
              "  \"installed\": {},\n"
              "  \"formats\": [\n"
              "    \"clap\",\n"
              "    \"vst3\"\n"
              "  ],\n"
              "  \"placing\": [\n"
              "    \"/Plug-Ins/CLAP/VOKRA/Basso.clap\",\n"
              "    \"/Sounds/Basso\"\n"
              "  ],\n"
              "  \"adding\": [\n"
              "    \"clap\"\n"
              "  ],\n"
              "  \"reinstalling\": [\n"
              "    \"com.vokra.basso\"\n"
              "  ]\n"
              "}");
    // placing is cleared and taking_out set, so the read must also bring back a state where a list
    // is left out.
    state.placing.clear();
    state.taking_out = {"/Presets/com.vokra.basso/factory/1.1.0"};
    ASSERT_TRUE(write_state(home.path(), state));
    EXPECT_EQ(read_state(home.path()), state);
}

// After two writes, state.json holds exactly the second state's text and state.json.previous the
// first's.
TEST(StateFileTest, WriteKeepsPreviousCopy) {
    TempFolder home;
    State first = two_products();
    State second = first;
    second.installed.erase("com.vokra.zeta");
    ASSERT_TRUE(write_state(home.path(), first));
    ASSERT_TRUE(write_state(home.path(), second));
    EXPECT_EQ(file_text(home / "state.json"), *state_json(second));
    EXPECT_EQ(file_text(home / "state.json.previous"), *state_json(first));
}

// The error names the partial file, with the system's ENOENT text, since the home folder is not
// created.
TEST(StateFileTest, WriteIntoMissingHomeFailsNamingThePartialFile) {
    TempFolder folder;
    const auto written = write_state(folder / "home", State{});
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().text(), display(folder / "home" / "state.json.partial") +
                                          ": No such file or directory (os error 2)");
}

TEST(StateFileTest, PathThatIsNotUtf8IsRefusedAndNothingIsWritten) {
    TempFolder home;
    ASSERT_TRUE(write_state(home.path(), two_products()));
    const std::string before = file_text(home / "state.json");

    State state = two_products();
    // A lone 0xE4 byte is not valid UTF-8; the error text shows it as the replacement character,
    // bytes EF BF BD.
    state.installed["com.vokra.basso"].paths.push_back("/Plug-Ins/CLAP/VOKRA/B\xe4sso.clap");
    const auto written = write_state(home.path(), state);
    ASSERT_FALSE(written);
    EXPECT_TRUE(written.error().is<Error::Io>());
    EXPECT_EQ(written.error().text(),
              "/Plug-Ins/CLAP/VOKRA/B\xEF\xBF\xBDsso.clap: path contains invalid UTF-8 characters");
    // The refusal comes before any write: state.json is unchanged, and neither a partial nor a
    // previous copy appears.
    EXPECT_EQ(file_text(home / "state.json"), before);
    EXPECT_FALSE(std::filesystem::exists(home / "state.json.partial"));
    EXPECT_FALSE(std::filesystem::exists(home / "state.json.previous"));
}

}  // namespace
}  // namespace vokra_daxel
