// The pause shim preloaded into a probe that renames and flushes in a known order: it counts
// every such call in its log, stops the probe right before the chosen one and lets it go on.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tools/testkit/child_process.hpp"
#include "tools/testkit/temp_folder.hpp"

namespace {

namespace fs = std::filesystem;
using vokra_daxel_testkit::file_text;
using vokra_daxel_testkit::TempFolder;

// The probe's calls in order, as the log names them.
const std::vector<std::string> probe_calls = {"rename",    "fsync",     "renameat",
                                              "fdatasync", "renameat2", "syncfs",
                                              "renameat2", "msync",     "sync_file_range"};

// A folder on a file system in memory where there is one, so that the probe's flushes cost the
// machine's disk nothing.
fs::path quick_folder() {
    std::error_code ec;
    return fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
}

// Each log line split at its tabs.
std::vector<std::vector<std::string>> log_lines(const fs::path& log) {
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(file_text(log));
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::istringstream split(line);
        for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
        lines.push_back(std::move(fields));
    }
    return lines;
}

std::vector<std::string> calls_in(const fs::path& log) {
    std::vector<std::string> calls;
    for (const auto& fields : log_lines(log)) calls.push_back(fields.size() > 1 ? fields[1] : "");
    return calls;
}

// The probe started in its own folder with the shim preloaded; killed and waited for when the
// test ends while it still runs.
class Probe {
public:
    Probe(const TempFolder& folder, std::optional<int> pause_at, const std::string& preload)
        : log_(folder / "calls.log"), out_(folder / "out.txt") {
        fs::create_directories(folder / "work");
        vokra_daxel_testkit::EnvironmentMap environment = vokra_daxel_testkit::this_environment();
        environment["LD_PRELOAD"] = preload;
        environment["VOKRA_DAXEL_PAUSE_LOG"] = log_.native();
        environment.erase("VOKRA_DAXEL_PAUSE_AT");
        if (pause_at) environment["VOKRA_DAXEL_PAUSE_AT"] = std::to_string(*pause_at);
        std::vector<std::string> texts;
        for (const auto& [name, value] : environment) texts.push_back(name + "=" + value);
        std::vector<char*> env;
        for (std::string& text : texts) env.push_back(text.data());
        env.push_back(nullptr);
        std::string program = PAUSE_PROBE;
        std::string work = (folder / "work").native();
        char* argv[] = {program.data(), work.data(), nullptr};

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int started =
            posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, env.data());
        posix_spawn_file_actions_destroy(&actions);
        if (started != 0) {
            ADD_FAILURE() << "the probe can't be started: " << started;
            pid_ = -1;
        }
    }
    ~Probe() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        int status = 0;
        (void)::waitpid(pid_, &status, 0);
    }
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

    // Waits until the probe stops or ends: true when it stopped.
    bool stopped_or_ended() {
        int status = 0;
        if (::waitpid(pid_, &status, WUNTRACED) != pid_) return false;
        if (WIFSTOPPED(status)) return true;
        exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        pid_ = -1;
        return false;
    }
    void go_on() const { ::kill(pid_, SIGCONT); }

    int exit_code() const { return exit_code_; }
    const fs::path& log() const { return log_; }
    std::string out() const { return file_text(out_); }

private:
    fs::path log_;
    fs::path out_;
    pid_t pid_ = -1;
    int exit_code_ = -1;
};

TEST(PauseShimTest, CountsEveryRenameAndFlushAndRunsOnWithoutAChosenCall) {
    TempFolder folder(quick_folder());
    Probe probe(folder, std::nullopt, PAUSE_SHIM);
    EXPECT_FALSE(probe.stopped_or_ended());
    EXPECT_EQ(probe.exit_code(), 0) << probe.out();
    EXPECT_EQ(calls_in(probe.log()), probe_calls);
    const auto lines = log_lines(probe.log());
    ASSERT_EQ(lines.size(), probe_calls.size());
    EXPECT_EQ(lines[0], (std::vector<std::string>{"1", "rename", "a", "b"}));
    // A flush names the open file by its path, as it is at the time of the call.
    EXPECT_EQ(lines[1], (std::vector<std::string>{"2", "fsync", (folder / "work" / "b").native()}));
    EXPECT_EQ(lines[6], (std::vector<std::string>{"7", "renameat2", "d", "e"}));
    // The programs it starts run without the shim.
    EXPECT_EQ(probe.out(), "LD_PRELOAD unset\n");
}

TEST(PauseShimTest, LeavesTheOtherPreloadedLibrariesToTheProgramsItStarts) {
    TempFolder folder(quick_folder());
    Probe probe(folder, std::nullopt, std::string(PAUSE_SHIM) + ":libm.so.6");
    EXPECT_FALSE(probe.stopped_or_ended());
    EXPECT_EQ(probe.exit_code(), 0);
    EXPECT_EQ(probe.out(), "LD_PRELOAD=libm.so.6\n");
}

TEST(PauseShimTest, StopsRightBeforeTheChosenCallAndGoesOnWhenContinued) {
    for (int k = 1; k <= static_cast<int>(probe_calls.size()); ++k) {
        SCOPED_TRACE("pause before call " + std::to_string(k));
        TempFolder folder(quick_folder());
        Probe probe(folder, k, PAUSE_SHIM);
        ASSERT_TRUE(probe.stopped_or_ended());
        const std::vector<std::string> calls = calls_in(probe.log());
        ASSERT_EQ(calls.size(), static_cast<std::size_t>(k));
        EXPECT_EQ(calls.back(), probe_calls[k - 1]);
        // The call itself is not made yet: a rename's source still carries its name.
        const auto line = log_lines(probe.log()).back();
        if (calls.back().starts_with("rename")) {
            EXPECT_TRUE(fs::exists(folder / "work" / line[2])) << line[2];
            EXPECT_FALSE(fs::exists(folder / "work" / line[3])) << line[3];
        }
        probe.go_on();
        EXPECT_FALSE(probe.stopped_or_ended());
        EXPECT_EQ(probe.exit_code(), 0) << probe.out();
        EXPECT_EQ(calls_in(probe.log()), probe_calls);
    }
}

TEST(PauseShimTest, ACallPastTheLastOneLetsTheProgramRunToItsEnd) {
    TempFolder folder(quick_folder());
    Probe probe(folder, static_cast<int>(probe_calls.size()) + 1, PAUSE_SHIM);
    EXPECT_FALSE(probe.stopped_or_ended());
    EXPECT_EQ(probe.exit_code(), 0);
    EXPECT_EQ(calls_in(probe.log()).size(), probe_calls.size());
}

}  // namespace
