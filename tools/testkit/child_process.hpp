#pragma once
// Running a program as a child process the way a user or a script would, for black-box tests
// and the demo: with a chosen environment, capturing its standard streams and exit status.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vokra_daxel_testkit {

// The environment of a child, by variable name.
using EnvironmentMap = std::map<std::string, std::string>;

// The environment of this process.
EnvironmentMap this_environment();

// How a finished child went.
struct ChildRun {
    std::string out;            // everything written to standard output
    std::string err;            // everything written to standard error
    std::optional<int> status;  // the exit status; none when a signal ended it
    int signal = 0;             // the signal that ended it, or 0
};

struct ChildOptions {
    EnvironmentMap environment;
    // The child's standard output is closed before it starts (a reader that went away).
    bool close_output = false;
    // Killed (SIGKILL) after this long; the run then reports that signal.
    std::chrono::seconds limit{120};
};

// Runs the program with the arguments (each passed unchanged, no shell) and waits for it.
// Aborts when it can't be started at all: that is a broken test.
ChildRun run_child(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                   const ChildOptions& options);

// A program left running in the background, its standard output read line by line; ended with
// SIGTERM (then waited for) when the object goes.
class BackgroundChild {
public:
    BackgroundChild(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                    const EnvironmentMap& environment = this_environment());
    ~BackgroundChild();
    BackgroundChild(const BackgroundChild&) = delete;
    BackgroundChild& operator=(const BackgroundChild&) = delete;

    // The next line of its standard output without its line feed; none when the output ends or
    // no line comes within the time limit.
    std::optional<std::string> read_line(std::chrono::seconds limit = std::chrono::seconds(90));

    // Sends the signal (none when 0) and waits at most `limit` for the program to end: its exit
    // status, 128 + the signal that ended it, or -1 when it was still running (it is killed).
    int finish(int signal = 0, std::chrono::seconds limit = std::chrono::seconds(60));

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string pending_;
};

}  // namespace vokra_daxel_testkit
