/*
 * Runs a program with its standard output and standard error on pipes, while a background thread
 * collects the output into lines and the error stream into one text. Tests then wait on those
 * lines with time limits. The reader thread and the waiting methods share the lines, the error
 * text, a piece counter, the ended flag and the wait status under one mutex. A condition variable
 * is notified on every piece read and again when the program ends. Each wait reruns a caller's
 * lookup until it succeeds, the program ends, or the limit passes.
 */
#include "installer/gui/tests/window_program.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

namespace vokra_daxel::gui::testing {

namespace kit = vokra_daxel_testkit;

namespace {

// Used only where a pipe or poll fails, which leaves the reader with no way on, so the process
// aborts after printing the errno text.
[[noreturn]] void broken(const char* what) {
    std::perror(what);
    std::abort();
}

// How many of the last lines a failure message shows.
constexpr std::size_t last_lines = 40;

// The last `count` lines of a text.
std::string tail_of(const std::string& text, std::size_t count) {
    // Walks back from the end one line feed per line. A final feed is skipped so it is not counted
    // as an empty last line: for "a\nb\nc\n" and a count of 2, start goes 5, 3, 1 and "b\nc\n" is
    // returned. With fewer lines than asked for, the whole text comes back.
    std::size_t start = text.size();
    if (start > 0 && text[start - 1] == '\n') --start;  // the last line's own line feed
    for (std::size_t lines = 0; lines < count; ++lines) {
        const std::size_t feed = start == 0 ? std::string::npos : text.rfind('\n', start - 1);
        if (feed == std::string::npos) return text;
        start = feed;
    }
    return text.substr(start + 1);
}

}  // namespace

WindowProgram::WindowProgram(const std::filesystem::path& program,
                             const std::vector<std::string>& arguments,
                             const vokra_daxel_testkit::EnvironmentMap& environment)
    : name_(program.filename().native()) {
    int out[2];
    int err[2];
    // The write ends are closed here once the child has them. The read ends then reach end-of-file
    // only after the program, and whatever holds its descriptors, closes them.
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) broken("pipe2");
    pid_ = kit::start_child(program, arguments, environment, out[1], err[1]);
    ::close(out[1]);
    ::close(err[1]);
    // The kernel tells through this descriptor when the program has ended.
    const int ended = kit::end_descriptor(pid_);
    // The thread keeps `this` until both streams close; the destructor joins it, so the object
    // must outlive the program's output.
    reader_ =
        std::thread([this, out = out[0], err = err[0], ended] { read_streams(out, err, ended); });
}

WindowProgram::~WindowProgram() {
    // A zero limit only checks for an earlier end. Otherwise the program gets SIGTERM and ten
    // seconds, then its whole group is ended.
    if (!wait_for_exit(std::chrono::milliseconds(0))) {
        ::kill(pid_, SIGTERM);
        if (!wait_for_exit(std::chrono::seconds(10))) {
            kit::end_group(pid_);
            wait_for_exit(patience);
        }
    }
    // The join can return only after both streams close, which the steps above bring about.
    reader_.join();
}

void WindowProgram::read_streams(int out, int err, int ended) {
    pollfd streams[3] = {{out, POLLIN, 0}, {err, POLLIN, 0}, {ended, POLLIN, 0}};
    std::string pending;
    std::optional<int> status;
    // The loop runs while either output stream is open; the end descriptor alone does not keep it
    // going.
    while (streams[0].fd >= 0 || streams[1].fd >= 0) {
        if (::poll(streams, 3, -1) < 0) {
            if (errno == EINTR) continue;
            broken("poll");
        }
        if (streams[2].fd >= 0 && streams[2].revents != 0) {
            // The program has ended: what it started goes with it, and the streams they held
            // close.
            status = kit::reap(pid_);
            ::close(streams[2].fd);
            streams[2].fd = -1;
        }
        for (int i = 0; i < 2; ++i) {
            if (streams[i].fd < 0 || streams[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t n = ::read(streams[i].fd, buffer, sizeof buffer);
            // An interrupted read is retried on the next poll. A read of zero, or any other error,
            // closes that stream for good.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ::close(streams[i].fd);
                streams[i].fd = -1;
                continue;
            }
            std::lock_guard lock(mutex_);
            // Pieces of both streams are counted, so a waiter wakes on error output too, even
            // though its lookup only reads lines.
            ++pieces_;
            changed_.notify_all();
            if (i == 1) {
                error_.append(buffer, static_cast<std::size_t>(n));
                continue;
            }
            // A piece may end mid-line, so the rest waits in `pending` until its feed arrives. A
            // last piece without a feed never becomes a line.
            pending.append(buffer, static_cast<std::size_t>(n));
            for (auto feed = pending.find('\n'); feed != std::string::npos;
                 feed = pending.find('\n')) {
                lines_.push_back({pending.substr(0, feed)});
                pending.erase(0, feed + 1);
            }
        }
    }
    // Here the reap has not happened yet, so it is done now to record a status before the ended
    // flag is set.
    if (!status) {
        // The streams ended first (or there is no process descriptor): the program is waited
        // for, and its group ended while it is not reaped yet.
        if (streams[2].fd >= 0) ::close(streams[2].fd);
        status = kit::reap(pid_);
    }
    std::lock_guard lock(mutex_);
    wait_status_ = status;
    over_ = true;
    changed_.notify_all();
}

std::optional<std::size_t> WindowProgram::wait(
    const std::function<std::optional<std::size_t>()>& find, std::string_view what,
    std::chrono::milliseconds limit) const {
    const Clock::time_point end = Clock::now() + limit;
    std::unique_lock lock(mutex_);
    for (;;) {
        // Taken before the look, so that what the program wrote before it ended still counts.
        const bool over = over_;
        const std::uint64_t seen = pieces_;
        // The lookups take the mutex themselves, so it is released around the call; holding it
        // there would deadlock.
        lock.unlock();
        const std::optional<std::size_t> found = find();
        lock.lock();
        if (found) return found;
        if (over) {
            // A program's end is reported as a test failure once only. Later waits on the ended
            // program return nothing quietly.
            if (!end_reported_) {
                end_reported_ = true;
                ADD_FAILURE() << ending_locked(what);
            }
            return std::nullopt;
        }
        // A timeout returns nothing without adding a failure, leaving the caller to report what it
        // waited for.
        if (!changed_.wait_until(lock, end, [&] { return pieces_ != seen || over_; }))
            return std::nullopt;
    }
}

bool WindowProgram::wait_for(const std::function<bool()>& done, std::string_view what,
                             std::chrono::milliseconds limit) const {
    return wait(
               [&]() -> std::optional<std::size_t> {
                   // A met condition is given as index 0 only so the shared wait can tell success
                   // apart.
                   if (done()) return 0;
                   return std::nullopt;
               },
               what, limit)
        .has_value();
}

std::vector<OutputLine> WindowProgram::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

std::optional<std::size_t> WindowProgram::wait_for_line(std::string_view prefix, std::size_t from,
                                                        std::chrono::milliseconds limit) {
    return wait(
        [&]() -> std::optional<std::size_t> {
            std::lock_guard lock(mutex_);
            for (std::size_t i = from; i < lines_.size(); ++i) {
                if (lines_[i].text.starts_with(prefix)) return i;
            }
            // `from` is captured by reference and outlives each look, so every later look scans
            // only lines that arrived since.
            from = std::max(from, lines_.size());
            return std::nullopt;
        },
        "a line starting with \"" + std::string(prefix) + "\"", limit);
}

std::optional<std::size_t> WindowProgram::wait_for_rest(std::size_t from, bool nothing_due,
                                                        std::chrono::milliseconds limit) {
    return wait(
        [&]() -> std::optional<std::size_t> {
            std::lock_guard lock(mutex_);
            std::size_t start = from;
            // The search starts after the last "frame " line at or after `from`. A rest that
            // belongs to an older frame therefore does not count: with "frame 1", "rest", "frame
            // 2" it keeps waiting.
            for (std::size_t i = lines_.size(); i > from; --i) {
                if (lines_[i - 1].text.starts_with("frame ")) {
                    start = i;
                    break;
                }
            }
            for (std::size_t i = start; i < lines_.size(); ++i) {
                const std::string& text = lines_[i].text;
                // With `nothing_due` only a bare "rest" line counts; otherwise any line beginning
                // with "rest" does.
                if (nothing_due ? text == "rest" : text.starts_with("rest")) return i;
            }
            return std::nullopt;
        },
        "the window to rest", limit);
}

std::optional<std::size_t> WindowProgram::wait_for_frame_for(
    std::initializer_list<std::string_view> causes, std::size_t from,
    std::chrono::milliseconds limit) {
    std::string named;
    for (const std::string_view cause : causes)
        named += (named.empty() ? "" : " or ") + std::string(cause);
    return wait(
        [&]() -> std::optional<std::size_t> {
            std::lock_guard lock(mutex_);
            for (std::size_t i = from; i < lines_.size(); ++i) {
                const std::string& text = lines_[i].text;
                if (!text.starts_with("frame ")) continue;
                for (const std::string_view cause : causes)
                    if (frame_caused_by(text, cause)) return i;
            }
            from = std::max(from, lines_.size());
            return std::nullopt;
        },
        "a frame drawn for " + named, limit);
}

std::optional<std::size_t> WindowProgram::wait_for_rest_after_input(std::size_t from) {
    // Only frames drawn for input, a resize or an exposure count, and rest is then sought after
    // that frame's line.
    const auto frame = wait_for_frame_for({"input", "resized", "exposed"}, from);
    if (!frame) return std::nullopt;
    return wait_for_rest(*frame + 1);
}

std::string WindowProgram::transcript(std::size_t last) const {
    std::lock_guard lock(mutex_);
    std::string all;
    const std::size_t first = lines_.size() > last ? lines_.size() - last : 0;
    if (first > 0) all = "(" + std::to_string(first) + " lines before)\n";
    for (std::size_t i = first; i < lines_.size(); ++i) all += lines_[i].text + "\n";
    return all;
}

std::size_t WindowProgram::count(std::string_view prefix) const {
    std::lock_guard lock(mutex_);
    std::size_t found = 0;
    for (const OutputLine& line : lines_) found += line.text.starts_with(prefix) ? 1 : 0;
    return found;
}

std::optional<int> WindowProgram::wait_for_exit(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, limit, [this] { return over_; })) return std::nullopt;
    // Gives the exit code, or 128 plus the signal for a killed program, so SIGTERM gives 143.
    return WIFEXITED(*wait_status_) ? WEXITSTATUS(*wait_status_) : 128 + WTERMSIG(*wait_status_);
}

std::optional<std::string> WindowProgram::ended() const {
    std::lock_guard lock(mutex_);
    if (!over_) return std::nullopt;
    return ending_locked();
}

// Must be called with the mutex held and only after the end, since it reads the wait status
// unchecked.
std::string WindowProgram::ending_locked(std::string_view waited_for) const {
    std::string text = name_ + " ended with " + kit::ending_text(*wait_status_);
    if (!waited_for.empty()) text += " while the test waited for " + std::string(waited_for);
    const std::size_t first = lines_.size() > last_lines ? lines_.size() - last_lines : 0;
    text += "; its last lines of output:\n";
    for (std::size_t i = first; i < lines_.size(); ++i) text += lines_[i].text + "\n";
    if (error_.empty()) return text + "and nothing on its standard error";
    return text + "and of its standard error:\n" + tail_of(error_, last_lines);
}

std::string WindowProgram::error_output() const {
    std::lock_guard lock(mutex_);
    return error_;
}

bool frame_caused_by(std::string_view line, std::string_view cause) {
    if (!line.starts_with("frame ")) return false;
    // The causes are the line's last space-separated word, joined by '+'. In "frame 7
    // input+resized", the cause "resized" matches the second part.
    std::string_view causes = line.substr(line.rfind(' ') + 1);
    for (;;) {
        const std::size_t plus = causes.find('+');
        if (causes.substr(0, plus) == cause) return true;
        if (plus == std::string_view::npos) return false;
        causes.remove_prefix(plus + 1);
    }
}

vokra_daxel_testkit::EnvironmentMap program_environment(vokra_daxel_testkit::EnvironmentMap base,
                                                        const std::filesystem::path& folder) {
    // Inherited settings of the program and proxy variables are dropped, so the program sees only
    // the home, the service and the folders the test sets.
    std::erase_if(base, [](const auto& variable) {
        const std::string& name = variable.first;
        return name.starts_with("VOKRA_DAXEL_") || name.ends_with("_proxy") ||
               name.ends_with("_PROXY");
    });
    base["HOME"] = (folder / "user").native();
    base["VOKRA_DAXEL_HOME"] = (folder / "home").native();
    // Each install target gets its own folder under the test's folder, named after its variable.
    for (const char* name : {"CLAP", "VST3", "PRESETS", "APPS", "CONTENT", "MENU"})
        base[std::string("VOKRA_DAXEL_") + name] = (folder / name).native();
    return base;
}

std::string screenshot_path(std::string_view prefix, std::string_view name) {
    // Needs a running test: outside one there is no current test info to name the file.
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return "window-shots/" + std::string(prefix) + test->name() + "-" + std::string(name) + ".png";
}

}  // namespace vokra_daxel::gui::testing
