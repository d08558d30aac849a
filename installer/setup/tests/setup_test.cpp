/*
 * Runs the set-up operations against a home folder inside a temporary folder, through a
 * `setup::Computer` made by `running_from` that keeps the real bundle copier but swaps the
 * quarantine tool for a shell command logging its arguments. Most tests build bundles with
 * `make_bundle`, call one operation and then read back files, modes and links. One test drives the
 * real process through the HOME variable. The background clean-up tests poll with
 * `eventually_gone` because the thread they start is detached.
 */
#include "installer/setup/setup.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tools/testkit/file_helpers.hpp"
#include "tools/testkit/wait.hpp"
#include "tools/testkit/without_threads.hpp"

namespace vokra_daxel {
namespace {

namespace fs = std::filesystem;
using testing::exists_itself;
using testing::file_text;
using testing::make_file;
using testing::mode_of;
using testing::TempFolder;

// An application bundle as the program ships: an executable, a property list naming the
// version and a link inside, as frameworks have.
void make_bundle(const fs::path& bundle, const std::string& version) {
    // The property list carries the version text so each test can tell which copy stands at a path
    // by reading it.
    make_file(bundle / "Contents/Info.plist", version);
    make_file(bundle / "Contents/MacOS/vokra-daxel", "binary " + version);
    // Mode 0755 and the directory link are read back after copying, showing the copier keeps
    // permissions and links.
    fs::permissions(bundle / "Contents/MacOS/vokra-daxel", fs::perms(0755));
    fs::create_directory_symlink("MacOS", bundle / "Contents/Current");
}

// Waits up to two minutes (far beyond what a busy machine takes) for nothing to carry the name
// any more.
bool eventually_gone(const fs::path& path) {
    // Polls rather than joins, since `after_update` detaches its thread and leaves nothing to
    // join.
    return vokra_daxel_testkit::wait_until([&] { return !exists_itself(path); }).done;
}

// A user's home folder with its Applications folder, a bundle in the Downloads folder to start
// from, and a recording stand-in for the quarantine tool.
class SetupTest : public ::testing::Test {
protected:
    // Members initialise in declaration order, so `t` must stay first: every path below is built
    // from it.
    TempFolder t;
    const fs::path home = t / "home";
    // These paths mirror what setup.cpp derives from `user_home`, since results are compared
    // against them with `EXPECT_EQ`.
    const fs::path installed = home / "Applications/Vokra Daxel.app";
    const fs::path installed_exe = installed / "Contents/MacOS/vokra-daxel";
    const fs::path aside = home / "Applications/Vokra Daxel.app.vokra-old";
    const fs::path downloaded = t / "Downloads/Vokra Daxel.app";
    const fs::path quarantine_log = t / "quarantine.log";

    // This computer as it looks when the program runs from `executable`.
    setup::Computer running_from(const fs::path& executable) const {
        setup::Computer computer;
        computer.user_home = home;
        computer.running_executable = executable;
        // The real copier runs, so these tests copy actual folders.
        computer.bundle_copier = platform::bundle_copier();
        // `with_paths` appends the bundle as `$1`, while the log path fills `$0`; printf writes
        // each of `$@` on its own line, so one clearing of the installed bundle leaves exactly
        // "installed\n" in the log.
        computer.quarantine_clearer = {"sh", "-c", "printf '%s\\n' \"$@\" >> \"$0\"",
                                       quarantine_log.native()};
        return computer;
    }

    setup::Computer running_downloaded() const {
        return running_from(downloaded / "Contents/MacOS/vokra-daxel");
    }
};

TEST_F(SetupTest, StartedFromABundleElsewhereReplacesTheOlderInstalledCopy) {
    make_bundle(installed, "0.1.8");
    // A file only the old copy has shows whether the old bundle is replaced whole or merged into.
    make_file(installed / "Contents/only-in-old", "x");
    make_bundle(downloaded, "0.1.9");

    const auto result = setup::setup_user(running_downloaded());

    ASSERT_TRUE(result) << result.error().text();
    EXPECT_EQ(*result, installed_exe);
    EXPECT_EQ(file_text(installed / "Contents/Info.plist"), "0.1.9");
    EXPECT_EQ(file_text(installed_exe), "binary 0.1.9");
    EXPECT_EQ(mode_of(installed_exe), 0755u);
    EXPECT_EQ(fs::read_symlink(installed / "Contents/Current"), "MacOS");
    EXPECT_FALSE(exists_itself(installed / "Contents/only-in-old"));
    EXPECT_FALSE(exists_itself(aside));
    EXPECT_EQ(file_text(quarantine_log), installed.native() + "\n");
    // The downloaded bundle must be unchanged: it is the source, not moved.
    EXPECT_EQ(file_text(downloaded / "Contents/Info.plist"), "0.1.9");
}

// The copy is made beside the installed bundle and takes its place only once it is on the disk,
// in one exchange, after which the folder is flushed; the former copy goes last. At every moment
// a whole program stands at the installed path.
TEST_F(SetupTest, CopyIsOnTheDiskBeforeItTakesTheInstalledOnesPlaceInOneExchange) {
    make_bundle(installed, "0.1.8");
    make_bundle(downloaded, "0.1.9");
    const auto name = [&](const fs::path& path) { return path.filename().string(); };
    std::vector<std::string> seen;
    int moments_without_a_program = 0;
    // The hook runs at each file event, so `standing` samples the installed executable at every
    // step of the swap.
    platform::watch_files([&](const platform::FileEvent& event) {
        using Kind = platform::FileEvent::Kind;
        const std::string standing = file_text(installed_exe);
        if (standing != "binary 0.1.8" && standing != "binary 0.1.9") ++moments_without_a_program;
        if (event.kind == Kind::FlushFileSystem) seen.push_back("flush");
        if (event.kind == Kind::FlushFolder) seen.push_back("flush " + name(event.path));
        if (event.kind == Kind::Exchange)
            seen.push_back("exchange " + name(event.path) + " and " + name(event.to));
        if (event.kind == Kind::Rename)
            seen.push_back("rename " + name(event.path) + " to " + name(event.to));
    });
    const auto result = setup::setup_user(running_downloaded());
    // Clears the hook before the locals it captures by reference go out of scope.
    platform::watch_files({});

    ASSERT_TRUE(result) << result.error().text();
    EXPECT_EQ(seen,
              (std::vector<std::string>{
                  "flush", "exchange Vokra Daxel.app.vokra-new and Vokra Daxel.app",
                  "flush Applications", "rename Vokra Daxel.app.vokra-new to Vokra Daxel.app.vokra-old",
                  "rename Vokra Daxel.app.vokra-old to Vokra Daxel.app.vokra-old.vokra-gone"}));
    EXPECT_EQ(moments_without_a_program, 0);
    EXPECT_EQ(file_text(installed_exe), "binary 0.1.9");
    EXPECT_FALSE(exists_itself(aside));
    EXPECT_FALSE(exists_itself(home / "Applications/Vokra Daxel.app.vokra-new"));
}

TEST_F(SetupTest, FirstSetUpMakesTheApplicationsFolderAndClearsALeftoverSetAsideCopy) {
    make_bundle(downloaded, "0.1.9");
    make_file(aside / "Contents/Info.plist", "0.1.7");
    // No installed bundle at all, so this is a first set-up; the leftover set-aside copy is still
    // removed after the swap.
    fs::remove_all(installed);

    const auto result = setup::setup_user(running_downloaded());

    ASSERT_TRUE(result) << result.error().text();
    EXPECT_EQ(*result, installed_exe);
    EXPECT_EQ(file_text(installed / "Contents/Info.plist"), "0.1.9");
    EXPECT_FALSE(exists_itself(aside));
}

TEST_F(SetupTest, FailingCopyToolPutsTheOlderCopyBackAndNamesTheInstalledBundle) {
    const struct {
        const char* what;
        platform::Command copier;
    } cases[] = {
        {"exit status 1", {"false"}},
        {"ended by a signal", {"sh", "-c", "kill -KILL $$", "copier"}},
        {"partial copy",
         {"sh", "-c", "mkdir -p \"$2/Contents\" && echo partial > \"$2/Contents/part\"; exit 3",
          "copier"}},
    };
    // `make_bundle` would fail on the existing link, so the downloaded bundle is made once and
    // reused, while `home` is rebuilt each round.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // With `sh -c`, `$0` is "copier", `$1` the source bundle and `$2` the incoming path, so
        // the partial case writes beside the installed bundle, and `remove_any` must clear it.
        fs::remove_all(home);
        make_bundle(installed, "0.1.8");
        if (!exists_itself(downloaded)) make_bundle(downloaded, "0.1.9");
        setup::Computer computer = running_downloaded();
        computer.bundle_copier = c.copier;

        const auto result = setup::setup_user(computer);

        ASSERT_FALSE(result);
        EXPECT_TRUE(result.error().is<Error::Setup>());
        // All three cases reach the `Error::Setup` branch, as neither exit status 1 and 3 nor a
        // kill by signal counts as success.
        EXPECT_EQ(result.error().text(),
                  "setting up: copying Vokra Daxel to " + installed.native() + " failed");
        EXPECT_EQ(file_text(installed / "Contents/Info.plist"), "0.1.8");
        EXPECT_FALSE(exists_itself(installed / "Contents/part"));
        EXPECT_FALSE(exists_itself(aside));
        // The quarantine tool runs only after a successful swap.
        EXPECT_FALSE(exists_itself(quarantine_log));
    }
}

TEST_F(SetupTest, CopyToolThatCanNotBeStartedIsAnErrorAboutDitto) {
    make_bundle(installed, "0.1.8");
    make_bundle(downloaded, "0.1.9");
    setup::Computer computer = running_downloaded();
    // A tool that can't start makes `run_and_wait` fail, giving the `Io` error named "ditto"
    // whatever the copier's path.
    computer.bundle_copier = {(t / "no-such-tool").native()};

    const auto result = setup::setup_user(computer);

    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text(), "ditto: No such file or directory (os error 2)");
    EXPECT_EQ(file_text(installed / "Contents/Info.plist"), "0.1.8");
    EXPECT_FALSE(exists_itself(aside));
}

TEST_F(SetupTest, ApplicationsFolderThatCanNotBeMadeIsAnErrorNamingIt) {
    make_bundle(downloaded, "0.1.9");
    // A file where the Applications folder should be makes `create_directories` fail; the error
    // names that parent of the installed bundle.
    make_file(home / "Applications", "a file in the way");

    const auto result = setup::setup_user(running_downloaded());

    ASSERT_FALSE(result);
    ASSERT_TRUE(result.error().is<Error::Io>());
    EXPECT_EQ(result.error().as<Error::Io>().context, (home / "Applications").native());
}

TEST_F(SetupTest, StartedFromTheInstalledCopyCopiesNothingAndUpdatesThatCopy) {
    make_bundle(installed, "0.1.9");
    fs::create_directory_symlink(home, t / "linked-home");
    // Through the link, `bundle_around` finds a bundle whose path differs in text, but `same_file`
    // resolves both to one real path.
    const fs::path through_link =
        t / "linked-home/Applications/Vokra Daxel.app/Contents/MacOS/vokra-daxel";

    for (const fs::path& executable : {installed_exe, through_link}) {
        SCOPED_TRACE(executable.native());
        setup::Computer computer = running_from(executable);
        computer.bundle_copier = {"false"};  // copying would fail the set-up

        const auto result = setup::setup_user(computer);

        ASSERT_TRUE(result) << result.error().text();
        // The installed path is returned, not the linked one the program was started from.
        EXPECT_EQ(*result, installed_exe);
        EXPECT_TRUE(setup::is_installed_copy(computer));
        EXPECT_EQ(setup::program_to_update(computer), installed);
    }
    // Nothing was copied in either round, so the quarantine tool never ran.
    EXPECT_FALSE(exists_itself(quarantine_log));
}

// Traced by `is_bundle_name`: "My.App" fails the case-sensitive compare, ".app" has its dot first,
// "Daxel.app.zip" ends in "zip" and "Daxel.apps" in "apps"; for Outer/Inner the walk upward meets
// Inner.app first.
TEST_F(SetupTest, OnlyAFolderNamedWithTheExactExtensionAppIsABundle) {
    const struct {
        const char* executable;
        const char* bundle;  // what gets copied; none: the program runs as it is
    } cases[] = {
        {"Vokra Daxel.app/Contents/MacOS/vokra-daxel", "Vokra Daxel.app"},
        {"Outer.app/Inner.app/Contents/MacOS/vokra-daxel", "Outer.app/Inner.app"},
        {"plain/vokra-daxel", nullptr},
        {"My.App/Contents/MacOS/vokra-daxel", nullptr},
        {".app/Contents/MacOS/vokra-daxel", nullptr},
        {"Daxel.app.zip/Contents/MacOS/vokra-daxel", nullptr},
        {"Daxel.apps/Contents/MacOS/vokra-daxel", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.executable);
        fs::remove_all(t / "Downloads");
        fs::remove_all(home);
        const fs::path executable = t / "Downloads" / c.executable;
        make_file(executable, "binary");
        if (c.bundle) make_file(t / "Downloads" / c.bundle / "Contents/Info.plist", c.bundle);

        const auto result = setup::setup_user(running_from(executable));

        ASSERT_TRUE(result) << result.error().text();
        if (c.bundle) {
            EXPECT_EQ(*result, installed_exe);
            EXPECT_EQ(file_text(installed / "Contents/Info.plist"), c.bundle);
        } else {
            EXPECT_EQ(*result, executable);
            // Without a bundle `setup_user` returns before `create_directories`, so not even the
            // home folder is made.
            EXPECT_FALSE(exists_itself(home));
        }
    }
}

TEST_F(SetupTest, WithoutAHomeFolderThereIsNoInstalledCopyAndNothingIsCopied) {
    make_bundle(downloaded, "0.1.9");
    setup::Computer computer = running_downloaded();
    // Without a home folder, `installed_app` is none, so `setup_user` returns the running
    // executable before looking for a bundle.
    computer.user_home = std::nullopt;
    computer.bundle_copier = {"false"};

    EXPECT_EQ(setup::installed_app(computer), std::nullopt);
    EXPECT_EQ(setup::installed_exe(computer), std::nullopt);
    EXPECT_TRUE(setup::is_installed_copy(computer));
    EXPECT_EQ(setup::program_to_update(computer), std::nullopt);
    // With no bundle known, `remove_setup` removes nothing and still succeeds.
    EXPECT_TRUE(setup::remove_setup(computer));
    const auto result = setup::setup_user(computer);
    ASSERT_TRUE(result) << result.error().text();
    EXPECT_EQ(*result, downloaded / "Contents/MacOS/vokra-daxel");
}

TEST_F(SetupTest, UnknownRunningExecutableIsAnErrorAboutThisProgram) {
    for (const bool with_home : {true, false}) {
        SCOPED_TRACE(with_home);
        setup::Computer computer = running_downloaded();
        // The running executable is checked before the home folder matters, so both rounds give
        // the same error.
        computer.running_executable = std::unexpected(SystemError::from_errno(ENOENT));
        if (!with_home) computer.user_home = std::nullopt;

        const auto result = setup::setup_user(computer);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().text(), "this program: No such file or directory (os error 2)");
        // An unknown executable counts as the installed copy.
        EXPECT_TRUE(setup::is_installed_copy(computer));
    }
}

TEST_F(SetupTest, ThisProgramOutsideABundleRunsAsItIsAndIsNotTheInstalledCopy) {
    const char* saved = std::getenv("HOME");
    const auto previous = saved ? std::optional<std::string>(saved) : std::nullopt;
    ::setenv("HOME", home.c_str(), 1);

    // `setup_user()` builds its computer with `Computer::this_one`, which reads the HOME just set.
    const auto result = setup::setup_user();
    const auto running = platform::running_executable();
    const auto app = setup::installed_app();
    const bool installed_copy = setup::is_installed_copy();
    const auto to_update = setup::program_to_update();

    // HOME is restored before any `ASSERT`, since a failing one returns at once and would leave it
    // changed for later tests.
    if (previous) {
        ::setenv("HOME", previous->c_str(), 1);
    } else {
        ::unsetenv("HOME");
    }
    ASSERT_TRUE(result) << result.error().text();
    ASSERT_TRUE(running);
    // The test program runs outside any bundle, so it is handed back unchanged.
    EXPECT_EQ(*result, *running);
    EXPECT_EQ(app, installed);
    EXPECT_FALSE(installed_copy);
    EXPECT_EQ(to_update, std::nullopt);
    EXPECT_FALSE(exists_itself(home));
}

TEST_F(SetupTest, RemovingTheSetUpRemovesOnlyTheInstalledBundle) {
    make_bundle(installed, "0.1.9");
    make_file(home / "Applications/Other.app/Contents/Info.plist", "other");

    EXPECT_TRUE(setup::remove_setup(running_downloaded()));
    EXPECT_FALSE(exists_itself(installed));
    EXPECT_EQ(file_text(home / "Applications/Other.app/Contents/Info.plist"), "other");
    // `remove_any` on an absent bundle still leaves `remove_setup` successful.
    EXPECT_TRUE(setup::remove_setup(running_downloaded()));  // already gone: still no failure
}

TEST_F(SetupTest, AfterUpdateRemovesTheSetAsideCopyInTheBackground) {
    make_bundle(installed, "0.1.9");
    make_bundle(aside, "0.1.8");

    setup::after_update(running_from(installed_exe));

    // The set-aside copy here is exactly the path `aside_path` gives for the installed bundle, so
    // the clean-up finds it.
    EXPECT_TRUE(eventually_gone(aside));
    EXPECT_EQ(file_text(installed / "Contents/Info.plist"), "0.1.9");
}

TEST_F(SetupTest, AfterUpdateLeavesTheSetAsideCopyWhenNotRunningAsTheInstalledCopy) {
    make_bundle(installed, "0.1.9");
    make_bundle(aside, "0.1.8");
    make_bundle(downloaded, "0.1.9");

    // A clean-up, had one started, would be followed to its end before the copy is looked at.
    std::optional<std::thread> clean_up = setup::detail::start_after_update(running_downloaded());
    // Joining first makes a wrongly started clean-up finish before the copy is read, so the check
    // can't pass by racing it.
    if (clean_up) clean_up->join();
    EXPECT_FALSE(clean_up) << "a clean-up was started";
    EXPECT_EQ(file_text(aside / "Contents/Info.plist"), "0.1.8");
}

// Where the system starts no thread, the start goes on and the set-aside copy stays for the
// next start, which removes it.
TEST_F(SetupTest, AfterUpdateWithoutAThreadLeavesTheSetAsideCopyForTheNextStart) {
    make_bundle(installed, "0.1.9");
    make_bundle(aside, "0.1.8");

    // The helper returns the lambda's text, or "<no filter>" when the kernel refuses the filter;
    // there `std::thread` throws, `start_after_update` gives none and `after_update` returns
    // normally.
    const std::string said = vokra_daxel_testkit::in_a_process_without_threads([&] {
        setup::after_update(running_from(installed_exe));
        return std::string("started");
    });
    if (said == "<no filter>") GTEST_SKIP() << "the kernel takes no system-call filter";
    EXPECT_EQ(said, "started");
    EXPECT_EQ(file_text(aside / "Contents/Info.plist"), "0.1.8");

    // Back in this process a thread can start, so the next start removes the leftover.
    setup::after_update(running_from(installed_exe));
    EXPECT_TRUE(eventually_gone(aside));
    EXPECT_EQ(file_text(installed / "Contents/Info.plist"), "0.1.9");
}

TEST(RemoveOldCopyTest, GivesUpOnAPathItCanNotRemove) {
    // A link in /proc can't be unlinked by anyone; removing it must not follow it into the
    // working folder it points to, which is an empty temporary one here.
    TempFolder t;
    const fs::path before = fs::current_path();
    // `/proc/self/cwd` now points at `t`; `metadata_readable` follows the link and keeps finding
    // it, so all three rounds run and then give up.
    fs::current_path(t.path());
    make_file(t / "kept", "x");

    detail::remove_old_copy("/proc/self/cwd", 3, std::chrono::milliseconds(1));

    // Restored before the check so later tests run in the former working folder.
    fs::current_path(before);
    EXPECT_EQ(file_text(t / "kept"), "x");
}

TEST(SetupMachineTest, MakesBothPluginFoldersOrNamesTheOneThatCanNotBeMade) {
    TempFolder t;
    Places places;
    places.clap = t / "Plug-Ins/CLAP/VOKRA";
    places.vst3 = t / "Plug-Ins/VST3/VOKRA";

    // `create_directories` succeeds on folders already present, so the second run gives the same
    // lines.
    for (int run = 0; run < 2; ++run) {  // the second run finds both folders present
        const auto lines = setup::setup_machine(places);
        ASSERT_TRUE(lines) << lines.error().text();
        EXPECT_EQ(*lines, (std::vector<std::string>{places.clap.native() + " made writable",
                                                    places.vst3.native() + " made writable"}));
        EXPECT_TRUE(fs::is_directory(places.clap));
        EXPECT_TRUE(fs::is_directory(places.vst3));
    }

    make_file(t / "blocked", "a file in the way");
    // Each field in turn points under a file, so the error must name the one that failed.
    for (fs::path Places::*field : {&Places::clap, &Places::vst3}) {
        Places blocked = places;
        blocked.*field = t / "blocked/VOKRA";
        const auto lines = setup::setup_machine(blocked);
        ASSERT_FALSE(lines);
        ASSERT_TRUE(lines.error().is<Error::Io>());
        EXPECT_EQ(lines.error().as<Error::Io>().context, (t / "blocked/VOKRA").native());
    }
}

TEST(SameFileTest, ComparesRealPathsAndIsFalseWhenEitherIsMissing) {
    TempFolder t;
    make_file(t / "folder/file", "x");
    make_file(t / "other", "y");
    fs::create_symlink(t / "folder/file", t / "link");
    const struct {
        fs::path a;
        fs::path b;
        bool same;
    } cases[] = {
        {t / "folder/file", t / "folder/file", true},
        {t / "folder/file", t / "link", true},
        {t / "folder/../folder/./file", t / "folder/file", true},
        {t / "folder/file", t / "other", false},
        {t / "folder/file", t / "missing", false},
        {t / "missing", t / "missing", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(same_file(c.a, c.b), c.same) << c.a << " " << c.b;
    }
}

}  // namespace
}  // namespace vokra_daxel
