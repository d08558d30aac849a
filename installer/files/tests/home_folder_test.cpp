#include "installer/files/home_folder.hpp"

#include <gtest/gtest.h>

#include "installer/testing/file_helpers.hpp"

namespace vokra_daxel::testing {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

// A home folder laid out by a test; it is expected to stay exactly when the user has files in it.
struct HomeCase {
    const char* name;
    std::vector<std::string> own;     // files of the program, below its own entries
    std::vector<std::string> others;  // files of the user
};

TEST(HomeFolderTest, OnlyTheProgramsOwnEntriesGoAndTheFolderOnlyWhenEmpty) {
    const std::vector<std::string> everything_own = {"state.json",
                                                     "state.json.partial",
                                                     "state.json.previous",
                                                     "state.json.broken",
                                                     "feedback.json",
                                                     "feedback.json.partial",
                                                     "feedback.json.previous",
                                                     "downloads/a.zip",
                                                     "staging/synth-1.0/Synth.clap/binary"};
    const HomeCase cases[] = {
        {"nothing but the program's own", everything_own, {}},
        {"nothing at all", {}, {}},
        {"the user's files beside",
         everything_own,
         {"notes.txt", "mine/song.wav", "state.json.old"}},
        {"only the user's file", {}, {"feedback.json.broken"}},
    };
    for (const HomeCase& c : cases) {
        TempFolder temp;
        const fs::path home = temp / "home";
        fs::create_directories(home);
        for (const std::string& file : c.own) make_file(home / file, "own");
        Files expected;
        for (const std::string& file : c.others) {
            make_file(home / file, "user");
            expected[file] = "user";
            for (fs::path folder = fs::path(file).parent_path(); !folder.empty();
                 folder = folder.parent_path())
                expected[folder.native()] = "<folder>";
        }

        const auto stays = remove_home(home);

        if (c.others.empty()) {
            EXPECT_EQ(stays, std::nullopt) << c.name;
            EXPECT_FALSE(exists_itself(home)) << c.name;
        } else {
            EXPECT_EQ(stays, home) << c.name;
            EXPECT_EQ(tree(home), expected) << c.name;
        }
    }
}

TEST(HomeFolderTest, LinksAmongTheProgramsEntriesGoWithoutWhatTheyPointTo) {
    TempFolder temp;
    const fs::path home = temp / "home";
    make_file(temp / "elsewhere" / "kept.wav", "user");
    fs::create_directories(home);
    fs::create_directory_symlink(temp / "elsewhere", home / "downloads");
    fs::create_symlink(temp / "elsewhere" / "kept.wav", home / "state.json");

    EXPECT_EQ(remove_home(home), std::nullopt);
    EXPECT_EQ(file_text(temp / "elsewhere" / "kept.wav"), "user");
}

TEST(HomeFolderTest, MissingFolderIsGone) {
    TempFolder temp;
    EXPECT_EQ(remove_home(temp / "never-made"), std::nullopt);
}

}  // namespace
}  // namespace vokra_daxel::testing
