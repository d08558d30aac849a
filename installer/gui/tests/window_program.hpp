#pragma once
// A windowed program started in the background for a test: its standard output is read line by
// line as it comes, so that a test can wait for a line, for the window to rest or for a frame
// drawn for a cause, and check the order of what the program logged.
//
// The program is an owned child (tools/testkit/child_process.hpp): it ends with the test however
// the test ends. Every wait for it ends as soon as it has ended, and the test fails then, once,
// with how it ended and the last lines it wrote; whatever it started is ended with it.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tools/testkit/child_process.hpp"
#include "tools/testkit/wait.hpp"

namespace vokra_daxel::gui::testing {

using Clock = std::chrono::steady_clock;

struct OutputLine {
    std::string text;
};

class WindowProgram : public vokra_daxel_testkit::Watched {
public:
    // How long a test waits for what it expects from the program: far longer than it takes
    // even on a busy machine, so that only a fault runs into it.
    static constexpr std::chrono::milliseconds patience = vokra_daxel_testkit::patience;

    WindowProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                  const vokra_daxel_testkit::EnvironmentMap& environment);
    // Ends the program (SIGTERM, then SIGKILL) when it still runs.
    ~WindowProgram() override;
    WindowProgram(const WindowProgram&) = delete;
    WindowProgram& operator=(const WindowProgram&) = delete;

    pid_t pid() const { return pid_; }

    // The lines so far, from the first.
    std::vector<OutputLine> lines() const;
    // The first line at or after `from` (an index into lines()) that starts with the prefix,
    // waiting for it at most `limit`; its index.
    std::optional<std::size_t> wait_for_line(std::string_view prefix, std::size_t from = 0,
                                             std::chrono::milliseconds limit = patience);
    // Waits at most `limit` for the window to rest (a "rest" line: it waits with no frame owed)
    // at or after line `from` and after every frame logged so far; with `nothing_due` only for
    // a rest with no delayed repaint pending ("rest" alone). The index of that line.
    std::optional<std::size_t> wait_for_rest(std::size_t from = 0, bool nothing_due = true,
                                             std::chrono::milliseconds limit = patience);
    // Waits at most `limit` for a frame at or after line `from` drawn for one of the causes;
    // its line's index.
    std::optional<std::size_t> wait_for_frame_for(std::initializer_list<std::string_view> causes,
                                                  std::size_t from = 0,
                                                  std::chrono::milliseconds limit = patience);
    // Waits for the window to take in an input sent after line `from` (a frame drawn for input,
    // a resize or an exposure) and then to rest with nothing due; the rest's line.
    std::optional<std::size_t> wait_for_rest_after_input(std::size_t from);
    // The number of lines starting with the prefix.
    std::size_t count(std::string_view prefix) const;
    // The last `last` lines so far, one per line, for failure messages.
    std::string transcript(std::size_t last = 300) const;

    // Waits at most `limit` for `done` (which may look at lines()) to hold, looking again each
    // time the program writes; `what` names the awaited thing in the failure message when the
    // program ends first.
    bool wait_for(const std::function<bool()>& done, std::string_view what,
                  std::chrono::milliseconds limit = patience) const;

    // Waits at most `limit` for the program to end and for the last of its output: its exit
    // status, 128 + the signal that ended it, or none while it still runs.
    std::optional<int> wait_for_exit(std::chrono::milliseconds limit = patience);
    // Everything it wrote to standard error so far.
    std::string error_output() const;

    // How it ended and the last lines it wrote (standard output, then standard error), once it
    // has ended and all its output is in.
    std::optional<std::string> ended() const override;

private:
    void read_streams(int out, int err, int ended);
    // The one wait: `find` is looked at again after each piece of output, until it finds,
    // the program has ended (the test fails then, once) or the limit has passed.
    std::optional<std::size_t> wait(const std::function<std::optional<std::size_t>()>& find,
                                    std::string_view what, std::chrono::milliseconds limit) const;
    // How it ended, with what the test waited for then (when given) and its last lines.
    std::string ending_locked(std::string_view waited_for = "") const;

    std::string name_;
    pid_t pid_ = -1;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::uint64_t pieces_ = 0;  // pieces of output read so far
    std::vector<OutputLine> lines_;
    std::string error_;
    std::optional<int> wait_status_;
    bool over_ = false;  // ended, and its streams closed
    mutable bool end_reported_ = false;
    std::thread reader_;
};

// Whether a "frame …" line gives the cause among its causes (its last word, the causes joined
// by "+", as the window's frame log and the shell's probe write them).
bool frame_caused_by(std::string_view line, std::string_view cause);

// The program's environment on top of `base` (the display's): none of the caller's own
// settings or proxies, the user's home folder and every folder of the program inside `folder`
// (named "home", "user", "CLAP", "VST3", "PRESETS", "APPS", "CONTENT" and "MENU").
vokra_daxel_testkit::EnvironmentMap program_environment(vokra_daxel_testkit::EnvironmentMap base,
                                                        const std::filesystem::path& folder);

// Where a screenshot of the running test goes: "window-shots/<prefix><test>-<name>.png".
std::string screenshot_path(std::string_view prefix, std::string_view name);

}  // namespace vokra_daxel::gui::testing
