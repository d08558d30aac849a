/*
 * Tests remove_home, which clears a home folder of the program's own entries and keeps everything
 * that belongs to the user. The OwnTemporaries names tell which entries in "downloads" and
 * "staging" the program made; without them only ".partial" files there count as its own. Each case
 * compares what stays on disk, through tree, with the HomeKept result: the home path when the
 * folder stays, none when it is gone, and the folders kept for holding something. Links go without
 * what they point to, and the folder the process runs in is never removed.
 */
#include "installer/files/home_folder.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include "tools/testkit/file_helpers.hpp"

namespace vokra_daxel::testing {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;
using Paths = std::vector<fs::path>;

// What the program made in "downloads" and "staging" by the names its index gives.
const OwnTemporaries own_names{{"a.zip"}, {"synth-1.0", "vokra-daxel-0.2.0"}};

// A home folder laid out by a test; it is expected to stay exactly when the user has files in it.
struct HomeCase {
    const char* name;
    std::vector<std::string> own;     // files of the program, below its own entries
    std::vector<std::string> others;  // files of the user
    Paths folders_kept;               // relative to the home folder
};

// Each case lays out a fresh home folder, runs remove_home and compares what stays with the user's
// files alone.
TEST(HomeFolderTest, OnlyTheProgramsOwnEntriesGoAndEachFolderOnlyWhenEmpty) {
    // Every kind of name the program may leave: its JSON files with their companions, its lock,
    // and in "downloads" and "staging" the names own_names gives plus a ".partial" download.
    const std::vector<std::string> everything_own = {"state.json",
                                                     "state.json.partial",
                                                     "state.json.previous",
                                                     "state.json.broken",
                                                     "feedback.json",
                                                     "feedback.json.partial",
                                                     "feedback.json.previous",
                                                     "daxel.lock",
                                                     "downloads/a.zip",
                                                     "downloads/b.tar.gz.partial",
                                                     "staging/synth-1.0/Synth.clap/binary",
                                                     "staging/vokra-daxel-0.2.0/x"};
    // "state.json.old" and "feedback.json.broken" are not among the program's names, so they count
    // as the user's and keep the home folder.
    const HomeCase cases[] = {
        {"nothing but the program's own", everything_own, {}, {}},
        {"nothing at all", {}, {}, {}},
        {"the user's files beside",
         everything_own,
         {"notes.txt", "mine/song.wav", "state.json.old"},
         {}},
        {"only the user's file", {}, {"feedback.json.broken"}, {}},
        // The home folder is the user's own folder, whose "downloads" and "staging" hold the
        // user's files: only the program's files there go.
        {"the user's downloads and staging folders",
         everything_own,
         {"downloads/holiday.zip", "downloads/b.zip", "staging/mix-1.0/take.wav",
          "staging/notes.txt"},
         {"downloads", "staging"}},
        {"the user's downloads folder alone", {}, {"downloads/synth-1.0"}, {"downloads"}},
    };
    for (const HomeCase& c : cases) {
        TempFolder temp;
        const fs::path home = temp / "home";
        fs::create_directories(home);
        for (const std::string& file : c.own) make_file(home / file, "own");
        Files expected;
        // Expected holds each user file and every folder above it, which tree reports as
        // "<folder>".
        for (const std::string& file : c.others) {
            make_file(home / file, "user");
            expected[file] = "user";
            for (fs::path folder = fs::path(file).parent_path(); !folder.empty();
                 folder = folder.parent_path())
                expected[folder.native()] = "<folder>";
        }

        const HomeKept kept = remove_home(home, own_names);

        Paths folders_kept;
        for (const fs::path& folder : c.folders_kept) folders_kept.push_back(home / folder);
        // kept.folders lists, in order, the folders left standing for holding the user's files;
        // the home folder is reported apart.
        EXPECT_EQ(kept.folders, folders_kept) << c.name;
        if (c.others.empty()) {
            EXPECT_EQ(kept.home, std::nullopt) << c.name;
            // exists_itself is checked so that the home folder counts as gone even if a link stood
            // in its place.
            EXPECT_FALSE(exists_itself(home)) << c.name;
        } else {
            EXPECT_EQ(kept.home, home) << c.name;
            EXPECT_EQ(tree(home), expected) << c.name;
        }
    }
}

TEST(HomeFolderTest, WithoutNamesOnlyThePartialFilesAreThePrograms) {
    TempFolder temp;
    const fs::path home = temp / "home";
    make_file(home / "downloads" / "a.zip.partial", "own");
    make_file(home / "downloads" / "a.zip", "unknown");
    make_file(home / "staging" / "synth-1.0" / "x", "unknown");
    // A folder with a ".partial" name is not a partial file and stays.
    fs::create_directories(home / "downloads" / "folder.partial");

    // Without names, "a.zip" and "synth-1.0" are not known as the program's and stay.
    const HomeKept kept = remove_home(home);

    EXPECT_EQ(kept.folders, (Paths{home / "downloads", home / "staging"}));
    EXPECT_EQ(kept.home, home);
    EXPECT_EQ(tree(home), (Files{{"downloads", "<folder>"},
                                 {"downloads/a.zip", "unknown"},
                                 {"downloads/folder.partial", "<folder>"},
                                 {"staging", "<folder>"},
                                 {"staging/synth-1.0", "<folder>"},
                                 {"staging/synth-1.0/x", "unknown"}}));
}

TEST(HomeFolderTest, LinksAmongTheProgramsEntriesGoWithoutWhatTheyPointTo) {
    TempFolder temp;
    const fs::path home = temp / "home";
    make_file(temp / "elsewhere" / "kept.wav", "user");
    make_file(temp / "elsewhere" / "a.zip", "user");
    fs::create_directories(home / "staging");
    // "downloads" is a link to a folder holding a file named as the program's download; removing
    // the link must not reach that file.
    fs::create_directory_symlink(temp / "elsewhere", home / "downloads");
    fs::create_symlink(temp / "elsewhere" / "kept.wav", home / "state.json");
    fs::create_directory_symlink(temp / "elsewhere", home / "staging" / "synth-1.0");

    const HomeKept kept = remove_home(home, own_names);

    EXPECT_EQ(kept.home, home);
    EXPECT_EQ(kept.folders, Paths{home / "staging"});
    EXPECT_EQ(file_text(temp / "elsewhere" / "kept.wav"), "user");
    EXPECT_EQ(file_text(temp / "elsewhere" / "a.zip"), "user");
}

TEST(HomeFolderTest, MissingFolderIsGone) {
    TempFolder temp;
    // A home that was never made counts as gone: no home and no kept folders.
    const HomeKept kept = remove_home(temp / "never-made");
    EXPECT_EQ(kept.home, std::nullopt);
    EXPECT_TRUE(kept.folders.empty());
}

// The folder the program runs in stays even when empty; only what it holds is mentioned.
TEST(HomeFolderTest, CurrentFolderIsNeverRemoved) {
    TempFolder temp;
    make_file(temp / "state.json", "own");
    const fs::path before = fs::current_path();
    // The process runs inside the home folder during the removal and is moved back before the
    // checks.
    fs::current_path(temp.path());
    const HomeKept kept = remove_home(temp.path());
    fs::current_path(before);

    // kept.home is none although the folder stays, since it holds nothing of the user's.
    EXPECT_EQ(kept.home, std::nullopt);
    EXPECT_TRUE(fs::is_directory(temp.path()));
    EXPECT_TRUE(fs::is_empty(temp.path()));
}

}  // namespace
}  // namespace vokra_daxel::testing
