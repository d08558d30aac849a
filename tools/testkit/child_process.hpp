#pragma once
// Running a program as a child process the way a user or a script would, for black-box tests
// and the demo: with a chosen environment, capturing its standard streams and exit status.
//
// Every child started here is owned by the process that started it: it ends when that process
// ends, however it ends (a death signal, set in the child before it runs anything, also when the
// test process is killed or crashes), and it leads a process group of its own, which is ended
// whole once the child is done, so that nothing it started is left behind either. The death
// signal follows the thread that started the child: start children from the test's own thread,
// or from a thread that outlives them.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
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
// Throws std::runtime_error when it can't be started at all: that is a broken test (whose
// clean-up still runs).
ChildRun run_child(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                   const ChildOptions& options);

// Starts the program with the arguments (no shell) and the environment as an owned child (see
// above), its standard input /dev/null and its standard output and error the descriptors `out`
// and `err` (-1: closed). Descriptors of this process not marked close-on-exec are inherited.
// Its process id, which is also its process group's. Throws std::runtime_error when it can't
// fork.
pid_t start_child(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                  const EnvironmentMap& environment, int out, int err);

// fork(), with the child owned (see above) from its first step; -1 when the system can't fork.
// After the fork the child of a process with threads may make only async-signal-safe calls
// until it executes a program or ends with _exit.
pid_t fork_owned();

// The first steps of an owned child, async-signal-safe: a process group of its own and the death
// signal (it ends at once when `parent`, the process that forked it, has ended already). Done
// again in a child after it changed its user, since that clears the death signal.
void become_owned(pid_t parent);

// What a piece of work run in a forked child gave back.
struct ForkedRun {
    std::string said;           // the text the work returned, or "<threw: …>" for what it threw
    std::optional<int> status;  // the child's exit status; none when a signal ended it
    int signal = 0;             // the signal that ended it, or 0
};

// Runs `work` in an owned forked child and waits for it to end. The other threads of this process
// are not in the child: the work must need nothing they hold. Throws std::runtime_error when it
// can't fork.
ForkedRun run_forked(const std::function<std::string()>& work);

// The wait status of the child once it has ended, waiting for that at most `limit`; none while
// it still runs. What is left of its process group is ended before the child is reaped.
std::optional<int> wait_for_end(pid_t child, std::chrono::milliseconds limit);

// Waits for the child to end, however long it takes, ends what is left of its process group
// while the child is not reaped yet (so that the group's number can't be another one's), then
// reaps it; its wait status. Throws std::runtime_error when the child can't be waited for.
int reap(pid_t child);

// A descriptor (close-on-exec) that becomes readable once the child has ended, before it is
// reaped; -1 where the system gives none.
int end_descriptor(pid_t child);

// Ends with SIGKILL whatever is left of the process group that the child `leader` leads.
void end_group(pid_t leader);

// How a child ended, for messages: "exit status 3", or "signal 11 (Segmentation fault)".
std::string ending_text(std::optional<int> status, int signal);
// The same from a wait status as waitpid gives it.
std::string ending_text(int wait_status);

// A program left running in the background, its standard output read line by line; ended with
// SIGTERM (then waited for, and killed with its process group when it does not end) when the
// object goes.
class BackgroundChild {
public:
    BackgroundChild(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                    const EnvironmentMap& environment = this_environment());
    ~BackgroundChild();
    BackgroundChild(const BackgroundChild&) = delete;
    BackgroundChild& operator=(const BackgroundChild&) = delete;

    pid_t pid() const { return pid_; }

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
