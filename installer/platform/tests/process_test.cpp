/*
 * Runs real child processes through the platform layer to check how it starts programs and reports
 * on them. run_and_wait gives the exit code, or no code when a signal ended the child, and hands
 * arguments over as separate words. start returns without waiting, leaves no child for this
 * process to reap and can set a working folder, while open_app hands a path to an opener command.
 * A program that cannot be launched must come back as the system's error, the same from
 * run_and_wait and from start. Children that outlive the call report by writing a file, which
 * eventually_holds polls.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>

#include "installer/platform/platform.hpp"
#include "tools/testkit/file_helpers.hpp"
#include "tools/testkit/wait.hpp"

namespace vokra_daxel {
namespace {

namespace fs = std::filesystem;
using testing::file_text;
using testing::make_file;
using testing::TempFolder;

// Waits up to two minutes (a child on a busy machine may be slow to start) for a file to hold
// exactly `text`.
bool eventually_holds(const fs::path& path, const std::string& text) {
    // wait_until repeats the check until it holds or time runs out; `done` is false on timeout,
    // which the caller turns into a failed expectation.
    return vokra_daxel_testkit::wait_until([&] { return file_text(path) == text; }).done;
}

TEST(RunAndWaitTest, ReportsTheExitCodeOrNoneWhenASignalEndedTheChild) {
    // Each command is paired with its expected code; std::nullopt marks the shell killing itself
    // with SIGKILL, which leaves no exit code.
    const struct {
        platform::Command command;
        std::optional<int> code;
    } cases[] = {
        {{"true"}, 0},
        {{"sh", "-c", "exit 7"}, 7},
        {{"sh", "-c", "kill -KILL $$"}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto exit = platform::run_and_wait(c.command);
        ASSERT_TRUE(exit) << c.command.back();
        EXPECT_EQ(exit->code, c.code) << c.command.back();
        // success() holds only for code 0, so a child ended by a signal counts as a failure.
        EXPECT_EQ(exit->success(), c.code == 0) << c.command.back();
    }
}

TEST(RunAndWaitTest, HandsArgumentsOverUnchangedWithoutAShellInBetween) {
    TempFolder t;
    // The text holds a semicolon, command substitution, backticks, a glob and quotes; if a shell
    // parsed it, `pwned` would be created or the text changed.
    const std::string tricky = "two words; $(touch pwned) `x` * \"q\" 'q'";
    // The `sh` after the script becomes $0, so $1 to $3 are the tricky text, an empty word and the
    // output path; the empty word must survive, giving `tricky|`.
    const auto exit = platform::run_and_wait({"sh", "-c", "printf '%s|%s' \"$1\" \"$2\" > \"$3\"",
                                              "sh", tricky, "", (t / "out").native()});
    ASSERT_TRUE(exit);
    EXPECT_TRUE(exit->success());
    EXPECT_EQ(file_text(t / "out"), tricky + "|");
    EXPECT_FALSE(fs::exists("pwned"));
}

TEST(RunAndWaitTest, AProgramThatCanNotBeStartedIsTheSystemError) {
    TempFolder t;
    make_file(t / "not-executable", "#!/bin/sh\n");
    ::chmod((t / "not-executable").c_str(), 0644);
    // A bare program name and an absolute path to nothing both give ENOENT's text; a file without
    // execute permission gives EACCES's.
    const struct {
        std::string program;
        std::string text;
    } cases[] = {
        {"vokra-daxel-no-such-program", "No such file or directory (os error 2)"},
        {(t / "missing").native(), "No such file or directory (os error 2)"},
        {(t / "not-executable").native(), "Permission denied (os error 13)"},
    };
    for (const auto& c : cases) {
        const auto exit = platform::run_and_wait({c.program});
        ASSERT_FALSE(exit) << c.program;
        EXPECT_EQ(exit.error().text(), c.text) << c.program;
        const auto started = platform::start({c.program});
        ASSERT_FALSE(started) << c.program;
        EXPECT_EQ(started.error().text(), c.text) << c.program;
    }
}

TEST(StartTest, ReturnsWhileTheProgramRunsAndLeavesNoChildToWaitFor) {
    TempFolder t;
    const fs::path gate = t / "gate";
    // Opening a FIFO for reading blocks until a writer opens it, which holds the child inside
    // `read` until the test writes below.
    ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);

    // The program blocks until the test opens the gate, so `start` must return before it ends.
    ASSERT_TRUE(platform::start({"sh", "-c", "read line < \"$1\"; echo \"$line\" > \"$2\"", "sh",
                                 gate.native(), (t / "out").native()}));
    int status = 0;
    errno = 0;
    // waitpid on any child with WNOHANG failing with ECHILD shows that the started program is no
    // child of this process.
    EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);

    // This open blocks until the child has opened the FIFO for reading; the line then written ends
    // the child's wait.
    const int fd = ::open(gate.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "opened\n", 7), 7);
    ::close(fd);
    EXPECT_TRUE(eventually_holds(t / "out", "opened\n"));
}

TEST(StartTest, RunsTheProgramInTheGivenWorkingFolderOrFailsWhenItIsMissing) {
    TempFolder t;
    // The folder is made canonical so the expected text has no symbolic links or relative parts
    // for `pwd` to print differently.
    const fs::path folder = fs::canonical(t.path());
    ASSERT_TRUE(platform::start({"sh", "-c", "pwd > out"}, folder));
    EXPECT_TRUE(eventually_holds(folder / "out", folder.native() + "\n"));

    const auto started = platform::start({"true"}, folder / "missing");
    ASSERT_FALSE(started);
    // A missing working folder makes start itself fail with ENOENT.
    EXPECT_EQ(started.error().code, ENOENT);
}

TEST(OpenAppTest, HandsTheAppToTheOpenerWithoutWaiting) {
    TempFolder t;
    const fs::path app = t / "Loop Lab.app";
    // open_app adds the app path after this command, so $1 is the path and $2 stays empty; the
    // marker is written next to the app.
    const platform::Command opener = {"sh", "-c", "printf '%s|%s' \"$1\" \"$2\" > \"$1.opened\"",
                                      "sh"};
    ASSERT_TRUE(platform::open_app(app, opener));
    // `path|` shows that exactly one argument, the path with its space intact, reached the opener.
    EXPECT_TRUE(eventually_holds(t / "Loop Lab.app.opened", app.native() + "|"));
#if defined(__APPLE__)
    EXPECT_EQ(platform::app_opener(), (platform::Command{"open"}));
#else
    EXPECT_EQ(platform::app_opener(), (platform::Command{"xdg-open"}));
#endif
    // An opener that does not exist fails the call with ENOENT instead of failing later out of
    // sight.
    const auto missing = platform::open_app(app, {(t / "no-opener").native()});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, ENOENT);
}

TEST(RunningExecutableTest, IsThisTestProgram) {
    const auto path = platform::running_executable();
    ASSERT_TRUE(path);
    EXPECT_TRUE(path->is_absolute());
    // platform_tests is the name this test binary is expected to be built under.
    EXPECT_EQ(path->filename(), "platform_tests");
    EXPECT_TRUE(fs::is_regular_file(*path));
}

}  // namespace
}  // namespace vokra_daxel
