/*
 * Tests how staged files and bundles are put in place, removed, and recovered after a crash. put
 * moves a staged item onto its target. An existing target is set aside under ".vokra-old" and that
 * copy is removed on success; across file systems the tree is first copied under ".vokra-new",
 * then the source is removed. The crash tests fork a child with fork_owned, kill it while put or
 * remove_whole is running, then call settle_aside and sweep_aside and check that one whole bundle
 * is left. Other tests cover copy_all, remove_any, remove_whole (through a ".vokra-gone" name),
 * settle_installed, swap_into_place (watched through platform::watch_files), files_below,
 * single_folder and disk_usage.
 */
#include "installer/files/placing.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "installer/platform/platform.hpp"
#include "tools/testkit/child_process.hpp"
#include "tools/testkit/file_helpers.hpp"
#include "tools/testkit/ordinary_user.hpp"

namespace vokra_daxel {
namespace {

namespace fs = std::filesystem;
using testing::exists_itself;
using testing::file_text;
using testing::make_file;
using testing::mode_of;
using testing::TempFolder;

// A writable folder on another file system than the temporary folder, when there is one.
std::optional<fs::path> other_volume() {
    // /dev/shm is tried as the second volume.
    const fs::path candidate = "/dev/shm";
    struct stat here {
    }, there{};
    if (::stat(fs::temp_directory_path().c_str(), &here) != 0) return std::nullopt;
    if (::stat(candidate.c_str(), &there) != 0 || !S_ISDIR(there.st_mode)) return std::nullopt;
    // A folder on the same device would let a rename succeed and never reach the copy path, so it
    // is refused. An unwritable folder is refused too, and either way the cross-volume tests skip.
    if (here.st_dev == there.st_dev || ::access(candidate.c_str(), W_OK) != 0) return std::nullopt;
    return candidate;
}

// A plug-in bundle with a version file and an executable.
void make_bundle(const fs::path& bundle, const std::string& version) {
    make_file(bundle / "Contents/version", version);
    make_file(bundle / "Contents/MacOS/plugin", "binary " + version);
    // The executable bit lets the copy tests check that mode 0755 is carried over.
    fs::permissions(bundle / "Contents/MacOS/plugin", fs::perms(0755));
}

// files_below gives no order of its own, so both sides are sorted before they are compared.
std::vector<fs::path> sorted(std::vector<fs::path> paths) {
    std::sort(paths.begin(), paths.end());
    return paths;
}

TEST(PutTest, ReplacesExistingFolderAndLeavesNoAsideCopy) {
    TempFolder t;
    make_bundle(t / "CLAP/Foo.clap", "1");
    // A file found only in the old bundle must disappear: the target is replaced whole, never
    // merged with the new one.
    make_file(t / "CLAP/Foo.clap/Contents/only-in-old", "x");
    make_bundle(t / "staging/Foo.clap", "2");

    // On one file system the staged bundle is moved, not copied: afterwards staging no longer
    // holds it and no ".vokra-old" copy is left.
    ASSERT_TRUE(put(t / "staging/Foo.clap", t / "CLAP/Foo.clap"));

    EXPECT_EQ(file_text(t / "CLAP/Foo.clap/Contents/version"), "2");
    EXPECT_FALSE(exists_itself(t / "CLAP/Foo.clap/Contents/only-in-old"));
    EXPECT_FALSE(exists_itself(t / "CLAP/Foo.clap.vokra-old"));
    EXPECT_FALSE(exists_itself(t / "staging/Foo.clap"));
}

TEST(PutTest, CreatesMissingParentFoldersAndRemovesLeftoverAsideCopy) {
    TempFolder t;
    make_bundle(t / "staging/Foo.vst3", "2");
    // A stale set-aside copy from an earlier run occupies the name put sets the old target aside
    // under, yet put succeeds and leaves none behind.
    make_file(t / "deep/VST3/Foo.vst3.vokra-old/stale", "from an earlier run");

    ASSERT_TRUE(put(t / "staging/Foo.vst3", t / "deep/VST3/Foo.vst3"));
    EXPECT_EQ(file_text(t / "deep/VST3/Foo.vst3/Contents/version"), "2");
    EXPECT_FALSE(exists_itself(t / "deep/VST3/Foo.vst3.vokra-old"));

    make_bundle(t / "staging/Bar.vst3", "1");
    // Three missing levels of parent folders are created on the way.
    ASSERT_TRUE(put(t / "staging/Bar.vst3", t / "new/a/b/Bar.vst3"));
    EXPECT_EQ(file_text(t / "new/a/b/Bar.vst3/Contents/version"), "1");
}

TEST(PutTest, ReportsParentThatCannotBeCreated) {
    TempFolder t;
    make_file(t / "file", "not a folder");
    make_bundle(t / "staging/Foo.clap", "1");

    // "file/CLAP" can't be created below a regular file. The error's context names that parent
    // folder, and the staged source is left where it was.
    const auto placed = put(t / "staging/Foo.clap", t / "file/CLAP/Foo.clap");
    ASSERT_FALSE(placed);
    ASSERT_TRUE(placed.error().is<Error::Io>());
    EXPECT_EQ(placed.error().as<Error::Io>().context, (t / "file/CLAP").native());
    EXPECT_TRUE(exists_itself(t / "staging/Foo.clap/Contents/version"));
}

TEST(PutTest, AcrossFileSystemsCopiesTreeThenRemovesSource) {
    const auto volume = other_volume();
    if (!volume) GTEST_SKIP() << "no second file system (tmpfs at /dev/shm) to place across";
    TempFolder staging(*volume);
    TempFolder t;
    make_bundle(staging / "Foo.vst3", "2");
    // A relative link inside the source must arrive as a link with the same target text, not as a
    // copy of the file it leads to.
    fs::create_symlink("MacOS/plugin", staging / "Foo.vst3/Contents/current");
    make_bundle(t / "VST3/Foo.vst3", "1");

    ASSERT_TRUE(put(staging / "Foo.vst3", t / "VST3/Foo.vst3"));

    EXPECT_EQ(file_text(t / "VST3/Foo.vst3/Contents/version"), "2");
    EXPECT_EQ(file_text(t / "VST3/Foo.vst3/Contents/MacOS/plugin"), "binary 2");
    // The copy keeps the executable's mode bits.
    EXPECT_EQ(mode_of(t / "VST3/Foo.vst3/Contents/MacOS/plugin"), 0755u);
    ASSERT_TRUE(fs::is_symlink(t / "VST3/Foo.vst3/Contents/current"));
    EXPECT_EQ(fs::read_symlink(t / "VST3/Foo.vst3/Contents/current"), "MacOS/plugin");
    // Once the copy is done, the source on the other volume is removed.
    EXPECT_FALSE(exists_itself(staging / "Foo.vst3"));
    EXPECT_FALSE(exists_itself(t / "VST3/Foo.vst3.vokra-old"));
}

TEST(PutTest, SingleFileWhoseRenameAndCopyFailMovesOldTargetBack) {
    TempFolder t;
    make_file(t / "Presets/Warm.preset", "old preset");

    // A missing source fails both the rename and the copy.
    const auto placed = put(t / "staging/Warm.preset", t / "Presets/Warm.preset");
    ASSERT_FALSE(placed);
    EXPECT_EQ(placed.error().text(),
              (t / "Presets/Warm.preset").native() + ": No such file or directory (os error 2)");
    // The old target was set aside before the failure and is moved back under its own name, so its
    // text is intact and no set-aside copy remains.
    EXPECT_EQ(file_text(t / "Presets/Warm.preset"), "old preset");
    EXPECT_FALSE(exists_itself(t / "Presets/Warm.preset.vokra-old"));
}

TEST(PutTest, FolderWhoseCopyFailsHalfwayGetsOldFolderBackWithoutPartialCopy) {
    const auto volume = other_volume();
    if (!volume) GTEST_SKIP() << "no second file system (tmpfs at /dev/shm) to place across";
    TempFolder staging(*volume);
    TempFolder t;
    make_bundle(t / "CLAP/Foo.clap", "1");
    make_bundle(staging / "Foo.clap", "2");
    // Copied first or last, a named pipe can't be copied: the copy fails with part of the tree
    // already written.
    ASSERT_EQ(::mkfifo((staging / "Foo.clap/Contents/pipe").c_str(), 0644), 0);

    // The copy fails once it reaches the pipe.
    const auto placed = put(staging / "Foo.clap", t / "CLAP/Foo.clap");
    ASSERT_FALSE(placed);
    ASSERT_TRUE(placed.error().is<Error::Io>());
    // The error names the target. The old folder is back whole with nothing from the partial copy,
    // and the staged source is untouched, ready for another attempt.
    EXPECT_EQ(placed.error().as<Error::Io>().context, (t / "CLAP/Foo.clap").native());
    EXPECT_EQ(file_text(t / "CLAP/Foo.clap/Contents/version"), "1");
    EXPECT_FALSE(exists_itself(t / "CLAP/Foo.clap/Contents/pipe"));
    EXPECT_FALSE(exists_itself(t / "CLAP/Foo.clap.vokra-old"));
    EXPECT_EQ(file_text(staging / "Foo.clap/Contents/version"), "2");
}

TEST(PutTest, CrashDuringCopyFromAnotherVolumeLeavesOldBundleToPutBack) {
    // What a crash in the middle of a cross-volume copy leaves: the old bundle set aside, the
    // new one half copied under its temporary name, nothing under the real name. The bundle is
    // recorded, so it is settled before the folder is swept.
    TempFolder t;
    // The crash state is built by hand: only the set-aside copy and a half-written ".vokra-new"
    // exist, and nothing stands under the real name.
    make_bundle(t / "CLAP/Foo.clap.vokra-old", "1");
    make_file(t / "CLAP/Foo.clap.vokra-new/Contents/version", "2 (half)");

    // settle_aside must run before sweep_aside. A sweep alone leaves ".vokra-new" in place and
    // removes a ".vokra-old" whose original is missing (see the sweep tests), which would lose the
    // old bundle.
    settle_aside(t / "CLAP/Foo.clap");
    sweep_aside(t / "CLAP");

    EXPECT_EQ(file_text(t / "CLAP/Foo.clap/Contents/version"), "1");
    EXPECT_FALSE(exists_itself(t / "CLAP/Foo.clap.vokra-old"));
    EXPECT_FALSE(exists_itself(t / "CLAP/Foo.clap.vokra-new"));
}

TEST(PutTest, AcrossFileSystemsLeavesNoTemporaryCopy) {
    const auto volume = other_volume();
    if (!volume) GTEST_SKIP() << "no second file system (tmpfs at /dev/shm) to place across";
    TempFolder staging(*volume);
    TempFolder t;
    make_bundle(staging / "Foo.clap", "2");
    // A stale ".vokra-new" left by a crash must not leak into the placed bundle: its "stale" file
    // must not appear in the target.
    make_file(t / "CLAP/Foo.clap.vokra-new/stale", "left by a crash");

    ASSERT_TRUE(put(staging / "Foo.clap", t / "CLAP/Foo.clap"));

    EXPECT_EQ(file_text(t / "CLAP/Foo.clap/Contents/version"), "2");
    EXPECT_FALSE(exists_itself(t / "CLAP/Foo.clap/stale"));
    EXPECT_FALSE(exists_itself(t / "CLAP/Foo.clap.vokra-new"));
}

TEST(AsidePathTest, AppendsSuffixToLastComponent) {
    // The suffix goes on the last component only, with or without parent folders.
    EXPECT_EQ(aside_path("/Library/Audio/Plug-Ins/VST3/Foo.vst3"),
              fs::path("/Library/Audio/Plug-Ins/VST3/Foo.vst3.vokra-old"));
    // A bare name with no parent gets the same suffix.
    EXPECT_EQ(aside_path("Foo.vst3"), fs::path("Foo.vst3.vokra-old"));
}

// Runs `put` in a child process that stops between its two renames, and kills it there.
TEST(PutCrashTest, KilledBetweenRenamesThenSettledGetsOldBundleBack) {
    TempFolder t;
    make_bundle(t / "Applications/Foo.app", "1");
    make_bundle(t / "staging/Foo.app", "2");
    // The pipe carries one byte from the child once it reaches the point between the renames, so
    // the parent kills it at exactly that point instead of after a guessed delay.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);

    const pid_t child = vokra_daxel_testkit::fork_owned();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        const auto placed =
            detail::put_observed(t / "staging/Foo.app", t / "Applications/Foo.app", [&] {
                const char stopped = 's';
                (void)!::write(ready[1], &stopped, 1);
                for (;;) ::pause();
            });
        ::_exit(placed ? 0 : 1);
    }
    ::close(ready[1]);
    char stopped = 0;
    // Blocks until the child is at the hook. A read of one byte shows it got there rather than
    // exiting early.
    ASSERT_EQ(::read(ready[0], &stopped, 1), 1);
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The child was killed by the signal, never exiting by itself, so the second rename never ran.
    ASSERT_TRUE(WIFSIGNALED(status));

    // The crash left the installed bundle only under its set-aside name.
    EXPECT_FALSE(exists_itself(t / "Applications/Foo.app"));
    EXPECT_TRUE(exists_itself(t / "Applications/Foo.app.vokra-old"));

    // Settling moves the set-aside bundle back with its mode intact. Because the second rename
    // never ran, staging still holds version 2.
    settle_aside(t / "Applications/Foo.app");
    sweep_aside(t / "Applications");
    EXPECT_EQ(file_text(t / "Applications/Foo.app/Contents/version"), "1");
    EXPECT_EQ(mode_of(t / "Applications/Foo.app/Contents/MacOS/plugin"), 0755u);
    EXPECT_FALSE(exists_itself(t / "Applications/Foo.app.vokra-old"));
    EXPECT_EQ(file_text(t / "staging/Foo.app/Contents/version"), "2");
}

// Kills `put` at many moments; once settled and swept the target always holds one whole
// bundle, and the new one is never lost from both staging and the target.
TEST(PutCrashTest, KilledAtAnyMomentThenSettledLeavesOneWholeBundle) {
    TempFolder t;
    int old_seen = 0, new_seen = 0, between_renames = 0;
    for (int round = 0; round < 200; ++round) {
        // Every round starts from a fresh old bundle and a fresh staged bundle.
        fs::remove_all(t / "CLAP");
        fs::remove_all(t / "staging");
        make_bundle(t / "CLAP/Foo.clap", "1");
        make_bundle(t / "staging/Foo.clap", "2");

        const pid_t child = vokra_daxel_testkit::fork_owned();
        ASSERT_GE(child, 0);
        // The parent kills the child after (round * 37) % 400 microseconds; round 11, for example,
        // waits 407 % 400 = 7. The kills are spread across the whole run of put.
        if (child == 0) ::_exit(put(t / "staging/Foo.clap", t / "CLAP/Foo.clap") ? 0 : 1);
        ::usleep(static_cast<useconds_t>((round * 37) % 400));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);

        // Counted before settling: a missing target means the kill fell between the two renames.
        if (!exists_itself(t / "CLAP/Foo.clap")) ++between_renames;
        settle_aside(t / "CLAP/Foo.clap");
        sweep_aside(t / "CLAP");
        const std::string version = file_text(t / "CLAP/Foo.clap/Contents/version");
        // A fatal check, because the next line reads the plugin of whichever version was found.
        ASSERT_TRUE(version == "1" || version == "2") << "round " << round << ": " << version;
        EXPECT_EQ(file_text(t / "CLAP/Foo.clap/Contents/MacOS/plugin"), "binary " + version);
        EXPECT_FALSE(exists_itself(t / "CLAP/Foo.clap.vokra-old"));
        // When the old bundle wins, the new one must still be in staging, so it is never lost from
        // both places.
        if (version == "1") {
            ++old_seen;
            EXPECT_EQ(file_text(t / "staging/Foo.clap/Contents/version"), "2") << "round " << round;
        } else {
            ++new_seen;
        }
    }
    // These counts are only recorded, to show how the kills fell; the test asserts nothing on
    // them.
    RecordProperty("old_bundle_rounds", old_seen);
    RecordProperty("new_bundle_rounds", new_seen);
    RecordProperty("killed_between_renames", between_renames);
}

TEST(CopyAllTest, CopiesTreeWithPermissionBitsAndLinksAsLinks) {
    TempFolder t;
    make_bundle(t / "from/Foo.clap", "1");
    make_file(t / "from/Foo.clap/Contents/readonly", "r");
    fs::permissions(t / "from/Foo.clap/Contents/readonly", fs::perms(0444));
    make_file(t / "outside/secret", "not part of the bundle");
    // An absolute link to a folder outside the tree is copied as a link, so the secret file it
    // leads to is never copied.
    fs::create_directory_symlink(t / "outside", t / "from/Foo.clap/Contents/link");

    ASSERT_TRUE(copy_all(t / "from/Foo.clap", t / "to/Foo.clap"));

    EXPECT_EQ(file_text(t / "to/Foo.clap/Contents/version"), "1");
    EXPECT_EQ(mode_of(t / "to/Foo.clap/Contents/MacOS/plugin"), 0755u);
    // A read-only file keeps mode 0444 in the copy.
    EXPECT_EQ(mode_of(t / "to/Foo.clap/Contents/readonly"), 0444u);
    ASSERT_TRUE(fs::is_symlink(t / "to/Foo.clap/Contents/link"));
    EXPECT_EQ(fs::read_symlink(t / "to/Foo.clap/Contents/link"), t / "outside");
    EXPECT_TRUE(exists_itself(t / "from/Foo.clap/Contents/version"));
}

TEST(CopyAllTest, OverwritesExistingFileAndReportsMissingSource) {
    TempFolder t;
    make_file(t / "from", "short");
    make_file(t / "to", "a much longer old file");
    // The longer old file is overwritten whole: no tail of its old text is left behind.
    ASSERT_TRUE(copy_all(t / "from", t / "to"));
    EXPECT_EQ(file_text(t / "to"), "short");

    const auto copied = copy_all(t / "missing", t / "to2");
    ASSERT_FALSE(copied);
    // The error carries the errno value in its code.
    EXPECT_EQ(copied.error().code, ENOENT);
}

TEST(RemoveAnyTest, RemovesWhatIsThereAndNeverWhatALinkPointsTo) {
    TempFolder t;
    make_file(t / "target/keep", "kept");
    make_file(t / "file", "x");
    make_file(t / "tree/a/b/c", "x");
    fs::create_directory_symlink(t / "target", t / "folder-link");
    fs::create_symlink(t / "nowhere", t / "dangling");

    // A missing path is removed without complaint, and a link, dangling or not, is removed itself.
    for (const char* name : {"missing", "file", "tree", "folder-link", "dangling"}) {
        remove_any(t / name);
        EXPECT_FALSE(exists_itself(t / name)) << name;
    }
    // What the folder link led to is untouched.
    EXPECT_EQ(file_text(t / "target/keep"), "kept");
}

TEST(SweepAsideTest, RemovesTheProgramsLeftoversDirectlyInFolderOnly) {
    TempFolder t;
    make_file(t / "Foo.clap/Contents/version", "2");
    make_file(t / "Foo.clap.vokra-old/Contents/version", "1");
    make_file(t / "Bar.preset", "new");
    make_file(t / "Bar.preset.vokra-old", "old");
    make_file(t / "Half.clap.vokra-new/Contents/version", "half copied");
    make_file(t / "Gone.clap.vokra-gone/Contents/version", "half removed");
    make_file(t / "Sub/Baz.clap.vokra-old/x", "nested, untouched");
    make_file(t / "Qux.clap/version", "kept");

    // Only names with the ".vokra-old" suffix, directly in the folder, are removed by the sweep.
    sweep_aside(t.path());
    // A folder that doesn't exist can be swept too; its result is not checked.
    sweep_aside(t / "missing-folder");

    EXPECT_EQ(file_text(t / "Foo.clap/Contents/version"), "2");
    EXPECT_EQ(file_text(t / "Bar.preset"), "new");
    for (const char* name : {"Foo.clap.vokra-old", "Bar.preset.vokra-old"})
        EXPECT_FALSE(exists_itself(t / name)) << name;
    // An aside copy in a subfolder is outside the sweep and stays.
    EXPECT_TRUE(exists_itself(t / "Sub/Baz.clap.vokra-old/x"));
    // Names with the program's other suffixes are settled only at recorded paths: here they may
    // be the user's own.
    EXPECT_EQ(file_text(t / "Half.clap.vokra-new/Contents/version"), "half copied");
    EXPECT_EQ(file_text(t / "Gone.clap.vokra-gone/Contents/version"), "half removed");
    EXPECT_EQ(file_text(t / "Qux.clap/version"), "kept");
}

// A set-aside copy whose original is missing is what a removal leaves when it could not delete
// the copy: the sweep takes it away, it never brings the removed bundle back. Only a path the
// state records is settled (below).
TEST(SweepAsideTest, RemovesAsideCopyWhoseOriginalIsMissing) {
    TempFolder t;
    make_file(t / "Foo.vst3.vokra-old/Contents/version", "1");
    // A name that is not valid UTF-8 is swept by its suffix like any other.
    make_file(t / "Odd\xFF.clap.vokra-old", "invalid UTF-8 in the name");

    sweep_aside(t.path());

    // Both set-aside copies are removed although neither original exists.
    EXPECT_TRUE(fs::is_empty(t.path()));
}

TEST(SettleAsideTest, MovesBackACopyWithoutItsOriginalAndFinishesARemoval) {
    TempFolder t;
    make_file(t / "Foo.vst3.vokra-old/Contents/version", "1");
    make_file(t / "deep/Warm.preset.vokra-old", "preset");
    make_file(t / "Odd\xFF.clap.vokra-old", "invalid UTF-8 in the name");
    // A dangling link still counts as an original standing at the name, so the set-aside copy is
    // not moved over it.
    fs::create_symlink("nowhere", t / "Taken.clap");
    make_file(t / "Taken.clap.vokra-old", "a dangling link still takes the name");
    make_file(t / "Kept.clap/version", "2");
    make_file(t / "Kept.clap.vokra-old/version", "1");
    make_file(t / "Going.clap.vokra-gone/version", "half removed");
    make_file(t / "Copied.clap/version", "1");
    make_file(t / "Copied.clap.vokra-new/version", "half copied");

    // Untouched.clap has nothing to settle.
    for (const char* path : {"Foo.vst3", "deep/Warm.preset", "Odd\xFF.clap", "Taken.clap",
                             "Kept.clap", "Going.clap", "Copied.clap", "Untouched.clap"})
        settle_aside(t / path);

    // Set-aside copies whose originals are missing are moved back, including one in a subfolder
    // and one whose name is not valid UTF-8.
    EXPECT_EQ(file_text(t / "Foo.vst3/Contents/version"), "1");
    EXPECT_EQ(file_text(t / "deep/Warm.preset"), "preset");
    EXPECT_EQ(file_text(t / "Odd\xFF.clap"), "invalid UTF-8 in the name");
    EXPECT_TRUE(fs::is_symlink(t / "Taken.clap"));
    for (const char* name :
         {"Foo.vst3.vokra-old", "deep/Warm.preset.vokra-old", "Odd\xFF.clap.vokra-old",
          "Going.clap.vokra-gone", "Going.clap", "Copied.clap.vokra-new"})
        EXPECT_FALSE(exists_itself(t / name)) << name;
    // The original Copied.clap is left as it stood.
    EXPECT_EQ(file_text(t / "Copied.clap/version"), "1");
    // A copy beside its original is left to the sweep of the folder, where there is one.
    EXPECT_EQ(file_text(t / "Taken.clap.vokra-old"), "a dangling link still takes the name");
    // Both set-aside copies that stand beside an original are left unchanged.
    EXPECT_EQ(file_text(t / "Kept.clap.vokra-old/version"), "1");
    EXPECT_EQ(file_text(t / "Kept.clap/version"), "2");
}

// At an installed path the set-aside copy goes back, also over a copy that stands there, and
// a removal cut short (of the path or of its set-aside copy) is finished.
TEST(SettleInstalledTest, PutsTheSetAsideCopyBackAlsoOverANewOneAndFinishesRemovals) {
    TempFolder t;
    make_file(t / "Both.clap/version", "new");
    // Unlike settle_aside, settle_installed puts the set-aside copy back even over a new one at
    // the path.
    make_file(t / "Both.clap.vokra-old/version", "old");
    make_file(t / "Missing.clap.vokra-old/version", "old");
    make_file(t / "Placed.clap/version", "new");
    // A cut-short removal of a set-aside copy: it is finished, and Placed.clap, having no
    // ".vokra-old", keeps its new version.
    make_file(t / "Placed.clap.vokra-old.vokra-gone/version", "half removed");
    make_file(t / "Going.clap.vokra-gone/version", "half removed");

    for (const char* name : {"Both.clap", "Missing.clap", "Placed.clap", "Going.clap"})
        settle_installed(t / name);

    // The old version replaced the new one.
    EXPECT_EQ(file_text(t / "Both.clap/version"), "old");
    EXPECT_EQ(file_text(t / "Missing.clap/version"), "old");
    EXPECT_EQ(file_text(t / "Placed.clap/version"), "new");
    for (const char* name :
         {"Both.clap.vokra-old", "Both.clap.vokra-gone", "Missing.clap.vokra-old",
          "Placed.clap.vokra-old.vokra-gone", "Going.clap.vokra-gone", "Going.clap"})
        EXPECT_FALSE(exists_itself(t / name)) << name;
}

TEST(RemoveWholeTest, RemovesThroughItsGoneNameAndNeverWhatALinkPointsTo) {
    TempFolder t;
    make_bundle(t / "Foo.clap", "1");
    // A stale ".vokra-gone" from a crash is cleared as well.
    make_file(t / "Foo.clap.vokra-gone/stale", "left by a crash");
    make_file(t / "elsewhere/kept", "kept");
    fs::create_directory_symlink(t / "elsewhere", t / "Link.clap");

    remove_whole(t / "Foo.clap");
    // The link is removed itself; what it leads to is kept.
    remove_whole(t / "Link.clap");
    // A missing path is passed along with the others.
    remove_whole(t / "Missing.clap");

    // Afterwards only the link's target folder and its file remain.
    EXPECT_EQ(testing::tree(t.path()), (std::map<std::string, std::string>{
                                           {"elsewhere", "<folder>"}, {"elsewhere/kept", "kept"}}));
}

// A bundle that holds folders without write permission (as some are shipped) is removed whole:
// its owner opens them up first. What its owner can't open up stays under the gone name, and
// the removal says so instead of passing for done.
TEST(RemoveWholeTest, ReadOnlyFoldersAreOpenedUpOrTheRemovalFails) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, unsigned>> modes;  // folder of the bundle, its mode
        // When set, the case runs only as root.
        bool another_users = false;  // "Contents/Locked" belongs to another user
    };
    const Case cases[] = {
        {"a read-only folder inside", {{"Contents/Resources", 0555}}},
        {"a read-only bundle", {{"Contents/Resources", 0555}, {"Contents", 0555}, {"", 0555}}},
        {"a folder that can't even be listed", {{"Contents/Resources", 0}}},
        {"another user's read-only folder", {{"Contents/Locked", 0555}}, true},
    };
    for (const Case& c : cases) {
        // Only root can give a folder away, so the other-user case is skipped unless the test runs
        // as root. to_root lists the folder this case wants owned by another user.
        if (c.another_users && ::geteuid() != 0) continue;  // only root can give a folder away
        TempFolder t;
        const fs::path bundle = t / "Synth.clap";
        make_file(bundle / "Contents/Resources/sound.wav", "sound");
        make_file(bundle / "Contents/Locked/kept", "kept");
        make_file(bundle / "Contents/MacOS/plugin", "binary");
        std::vector<fs::path> to_root;
        if (c.another_users) to_root.push_back(bundle / "Contents/Locked");
        // Modes are set before switching to the ordinary user; "" is the bundle itself, and mode 0
        // leaves a folder that can't even be listed.
        for (const auto& [folder, mode] : c.modes)
            fs::permissions(bundle / folder, fs::perms(mode));

        const std::string answer = testing::as_ordinary_user(
            t.path(),
            [&] {
                // The removal and the listing of what stays both run as the ordinary user, and
                // their text is compared afterwards.
                const auto removed = remove_whole(bundle);
                std::string text = removed ? "removed" : removed.error().text();
                std::error_code ec;
                for (const auto& entry : fs::directory_iterator(t.path(), ec))
                    text += ", " + entry.path().filename().native() + " stays";
                return text;
            },
            to_root);

        const std::string gone = (t / "Synth.clap.vokra-gone").native();
        // Only the other user's folder can't be opened up. The removal then fails with EACCES on
        // the gone name and reports it, and that name stays; in every other case nothing stays.
        EXPECT_EQ(answer,
                  c.another_users
                      ? gone + ": Permission denied (os error 13), Synth.clap.vokra-gone stays"
                      : "removed")
            << c.name;
    }
}

// Kills `remove_whole` of a big bundle at many moments: the bundle's name holds the whole
// bundle or nothing, and settling finishes the removal.
TEST(RemoveWholeTest, KilledAtAnyMomentLeavesTheBundleWholeOrGone) {
    TempFolder t;
    int whole = 0, gone = 0;
    for (int round = 0; round < 60; ++round) {
        fs::remove_all(t / "CLAP");
        // Every round rebuilds a 200-file bundle, big enough that a kill can land midway through
        // the removal.
        for (int i = 0; i < 200; ++i)
            make_file(t / "CLAP/Foo.clap/Contents" / std::to_string(i), "x");

        const pid_t child = vokra_daxel_testkit::fork_owned();
        ASSERT_GE(child, 0);
        // The child removes the bundle. The parent kills it after (round * 53) % 1500
        // microseconds; round 30, for example, waits 1590 % 1500 = 90.
        if (child == 0) {
            remove_whole(t / "CLAP/Foo.clap");
            ::_exit(0);
        }
        ::usleep(static_cast<useconds_t>((round * 53) % 1500));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);

        // Any bundle still under its own name holds all 200 files; no partly deleted bundle ever
        // shows under the name.
        if (exists_itself(t / "CLAP/Foo.clap")) {
            ++whole;
            EXPECT_EQ(std::distance(fs::directory_iterator(t / "CLAP/Foo.clap/Contents"),
                                    fs::directory_iterator()),
                      200)
                << "round " << round;
        } else {
            ++gone;
        }
        // Settling finishes any removal cut short, so no ".vokra-gone" copy remains.
        settle_aside(t / "CLAP/Foo.clap");
        EXPECT_FALSE(exists_itself(t / "CLAP/Foo.clap.vokra-gone")) << "round " << round;
    }
    RecordProperty("whole_rounds", whole);
    RecordProperty("gone_rounds", gone);
}

// A new copy made beside a bundle takes its place once it is on the disk: in one exchange where
// the file system has one, else in two renames (the former copy set aside first); the folder is
// flushed after. Any other failure of the exchange changes nothing and names the bundle. The
// former copy is left under its set-aside name; without one, the new copy is renamed into place.
TEST(SwapIntoPlaceTest, ExchangesOrRenamesTwiceWhereTheFileSystemCantExchange) {
    using Kind = platform::FileEvent::Kind;
    // Builds an exchange that always fails with the given errno value and touches nothing on disk.
    const auto refusing = [](int code) -> detail::Exchange {
        return [code](const fs::path&, const fs::path&) {
            return std::expected<void, SystemError>(
                std::unexpected(SystemError::from_errno(code)));
        };
    };
    const struct {
        const char* name;
        bool former;
        detail::Exchange exchange;
        // File events in the order they were seen, named by the labels below.
        std::vector<std::string> events;
        std::string error;  // empty when the new copy takes the place
    } cases[] = {
        {"exchanged", true, platform::exchange_paths,
         {"flush", "exchange new and app", "flush folder", "rename new to old"}, ""},
        {"the file system can't exchange", true, refusing(EINVAL),
         {"flush", "rename app to old", "rename new to app", "flush folder"}, ""},
        {"no exchange in this system", true, refusing(ENOSYS),
         {"flush", "rename app to old", "rename new to app", "flush folder"}, ""},
        {"the exchange fails", true, refusing(EIO), {"flush"}, "Input/output error (os error 5)"},
        {"nothing to replace", false, refusing(EIO), {"flush", "rename new to app", "flush folder"},
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder t;
        const fs::path app = t / "Applications/Foo.app";
        if (c.former) make_bundle(app, "1");
        make_bundle(incoming_path(app), "2");
        // Where a former copy gets set aside, this older copy gives way to it. With nothing to
        // replace, it is gone as well, as the check below shows.
        make_bundle(aside_path(app), "0");  // an older set-aside copy
        // Maps the paths the events carry to short labels, so the expected events read plainly.
        const auto name = [&](const fs::path& path) {
            return path == app ? "app" : path == aside_path(app) ? "old"
                                     : path == incoming_path(app) ? "new"
                                                                  : path.filename().string();
        };
        std::vector<std::string> events;
        // Records flushes, exchanges, and renames within the app's folder. Renames to
        // ".vokra-gone" are left out, so the removal of the older copy doesn't show.
        platform::watch_files([&](const platform::FileEvent& event) {
            if (event.kind == Kind::FlushFileSystem) events.push_back("flush");
            if (event.kind == Kind::FlushFolder) events.push_back("flush folder");
            if (event.kind == Kind::Exchange)
                events.push_back("exchange " + name(event.path) + " and " + name(event.to));
            if (event.kind == Kind::Rename && event.path.parent_path() == app.parent_path() &&
                event.to.extension() != ".vokra-gone")
                events.push_back("rename " + name(event.path) + " to " + name(event.to));
        });
        const auto placed = detail::swap_into_place(app, c.exchange);
        // An empty callback stops the watching before the checks run.
        platform::watch_files({});

        // For example, EINVAL and ENOSYS fall back to two renames, while EIO stops after the first
        // flush.
        EXPECT_EQ(events, c.events);
        if (c.error.empty()) {
            ASSERT_TRUE(placed) << placed.error().text();
            EXPECT_EQ(file_text(app / "Contents/version"), "2");
            // file_text gives "<missing>" when the file is absent.
            EXPECT_EQ(file_text(aside_path(app) / "Contents/version"), c.former ? "1" : "<missing>");
            EXPECT_FALSE(exists_itself(incoming_path(app)));
        } else {
            ASSERT_FALSE(placed);
            // The error text is prefixed with the app's path.
            EXPECT_EQ(placed.error().text(), app.native() + ": " + c.error);
            // After a failed exchange both copies stay as they were.
            EXPECT_EQ(file_text(app / "Contents/version"), "1");
            EXPECT_EQ(file_text(incoming_path(app) / "Contents/version"), "2");
        }
    }
}

TEST(FilesBelowTest, AppendsFilesAtAnyDepthAndNoFolders) {
    TempFolder t;
    make_file(t / "F/a/b.txt", "b");
    make_file(t / "F/c.txt", "c");
    fs::create_directories(t / "F/empty");
    // files_below appends to the list, so the entry already there is kept.
    std::vector<fs::path> list{"already/there"};

    ASSERT_TRUE(files_below(t / "F", list));
    // Files at every depth are listed; the empty folder and the folders themselves are not.
    EXPECT_EQ(sorted(list), sorted({"already/there", t / "F/a/b.txt", t / "F/c.txt"}));
}

TEST(FilesBelowTest, ListsALinkItselfAndNeverWhatItLeadsTo) {
    TempFolder t;
    make_file(t / "outside/secret.txt", "user's own file");
    make_file(t / "F/Foo.clap/Contents/version", "1");
    fs::create_directory_symlink(t / "outside", t / "F/Foo.clap/Contents/link");
    std::vector<fs::path> list;

    ASSERT_TRUE(files_below(t / "F", list));
    // The link is listed as an entry itself, and the file it leads to is not.
    EXPECT_EQ(sorted(list),
              sorted({t / "F/Foo.clap/Contents/link", t / "F/Foo.clap/Contents/version"}));
}

TEST(FilesBelowTest, ReportsFolderThatCannotBeListed) {
    TempFolder t;
    std::vector<fs::path> list;
    const auto listed = files_below(t / "missing", list);
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error().code, ENOENT);
    // On failure the list gets nothing added.
    EXPECT_TRUE(list.empty());
}

TEST(SingleFolderTest, FindsTheOneWrappingFolder) {
    const struct {
        std::vector<std::string> files;
        std::vector<std::string> folders;
        // When no single wrapping folder is found, the answer is the folder itself.
        std::string answer;  // relative to the folder; "" is the folder itself
    } cases[] = {
        {{}, {"Foo.app"}, "Foo.app"},
        {{"Foo.app/Contents/x"}, {}, "Foo.app"},
        {{"readme.txt"}, {"Foo.app"}, ""},
        {{"only-file"}, {}, ""},
        {{}, {}, ""},
        {{".DS_Store"}, {"Foo.app"}, ""},
        {{}, {"Foo.app", "Bar.app"}, ""},
    };
    for (const auto& c : cases) {
        TempFolder t;
        fs::create_directories(t / "F");
        for (const auto& file : c.files) make_file(t / "F" / file, "x");
        for (const auto& folder : c.folders) fs::create_directories(t / "F" / folder);
        const fs::path expected = c.answer.empty() ? t / "F" : t / "F" / c.answer;
        // One folder alone, even one found only through a deeper file, is the answer. Any file
        // beside it, including ".DS_Store", two folders, or nothing at all gives the folder
        // itself.
        EXPECT_EQ(single_folder(t / "F"), expected) << ::testing::PrintToString(c.files);
    }
    TempFolder t;
    // A missing folder is returned as it was given.
    EXPECT_EQ(single_folder(t / "missing"), t / "missing");
}

TEST(DiskUsageTest, SumsFileLengths) {
    TempFolder t;
    make_file(t / "F/ten", std::string(10, 'x'));
    make_file(t / "F/sub/twenty", std::string(20, 'y'));
    // The link's text "sub/twenty" is 10 characters long.
    fs::create_symlink("sub/twenty", t / "link");  // ten bytes of target text

    // A missing path counts as zero.
    EXPECT_EQ(disk_usage(t / "missing"), 0u);
    EXPECT_EQ(disk_usage(t / "F/ten"), 10u);
    // The sum is 10 + 20 = 30.
    EXPECT_EQ(disk_usage(t / "F"), 30u);
    // A link counts its own text length, 10, not the 20 bytes of the file it leads to.
    EXPECT_EQ(disk_usage(t / "link"), 10u);
}

}  // namespace
}  // namespace vokra_daxel
