#include "installer/gui/tests/window_program.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

extern char** environ;

namespace vokra_daxel::gui::testing {

namespace {

[[noreturn]] void broken(const char* what) {
    std::perror(what);
    std::abort();
}

}  // namespace

WindowProgram::WindowProgram(const std::filesystem::path& program,
                             const std::vector<std::string>& arguments,
                             const vokra_daxel_testkit::EnvironmentMap& environment) {
    std::vector<std::string> words = {program.native()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables;
    for (const auto& [name, value] : environment) variables.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);

    int out[2];
    int err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) broken("pipe2");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    if (spawned != 0) {
        errno = spawned;
        broken("posix_spawn");
    }
    reader_ = std::thread([this, out = out[0], err = err[0]] { read_streams(out, err); });
}

WindowProgram::~WindowProgram() {
    if (!wait_for_exit(std::chrono::milliseconds(0))) {
        ::kill(pid_, SIGTERM);
        if (!wait_for_exit(std::chrono::seconds(10))) {
            ::kill(pid_, SIGKILL);
            wait_for_exit(std::chrono::seconds(60));
        }
    }
    reader_.join();
}

void WindowProgram::read_streams(int out, int err) {
    pollfd streams[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
    std::string pending;
    while (streams[0].fd >= 0 || streams[1].fd >= 0) {
        if (::poll(streams, 2, -1) < 0) {
            if (errno == EINTR) continue;
            broken("poll");
        }
        for (int i = 0; i < 2; ++i) {
            if (streams[i].fd < 0 || streams[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t n = ::read(streams[i].fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ::close(streams[i].fd);
                streams[i].fd = -1;
                continue;
            }
            std::lock_guard lock(mutex_);
            if (i == 1) {
                error_.append(buffer, static_cast<std::size_t>(n));
                continue;
            }
            pending.append(buffer, static_cast<std::size_t>(n));
            for (auto feed = pending.find('\n'); feed != std::string::npos;
                 feed = pending.find('\n')) {
                lines_.push_back({pending.substr(0, feed)});
                pending.erase(0, feed + 1);
            }
            changed_.notify_all();
        }
    }
    std::lock_guard lock(mutex_);
    streams_closed_ = true;
    changed_.notify_all();
}

std::vector<OutputLine> WindowProgram::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

std::optional<std::size_t> WindowProgram::wait_for_line(std::string_view prefix, std::size_t from,
                                                        std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    const Clock::time_point end = Clock::now() + limit;
    for (;;) {
        for (std::size_t i = from; i < lines_.size(); ++i) {
            if (lines_[i].text.starts_with(prefix)) return i;
        }
        from = std::max(from, lines_.size());
        if (streams_closed_) return std::nullopt;
        if (changed_.wait_until(lock, end) == std::cv_status::timeout && Clock::now() >= end) {
            return std::nullopt;
        }
    }
}

std::optional<std::size_t> WindowProgram::wait_for_rest(std::size_t from, bool nothing_due,
                                                        std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    const Clock::time_point end = Clock::now() + limit;
    for (;;) {
        std::size_t start = from;
        for (std::size_t i = lines_.size(); i > from; --i) {
            if (lines_[i - 1].text.starts_with("frame ")) {
                start = i;
                break;
            }
        }
        for (std::size_t i = start; i < lines_.size(); ++i) {
            const std::string& text = lines_[i].text;
            if (nothing_due ? text == "rest" : text.starts_with("rest")) return i;
        }
        if (streams_closed_) return std::nullopt;
        if (changed_.wait_until(lock, end) == std::cv_status::timeout && Clock::now() >= end) {
            return std::nullopt;
        }
    }
}

std::optional<std::size_t> WindowProgram::wait_for_frame_for(
    std::initializer_list<std::string_view> causes, std::size_t from,
    std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    const Clock::time_point end = Clock::now() + limit;
    for (;;) {
        for (std::size_t i = from; i < lines_.size(); ++i) {
            const std::string& text = lines_[i].text;
            if (!text.starts_with("frame ")) continue;
            for (const std::string_view cause : causes)
                if (frame_caused_by(text, cause)) return i;
        }
        from = std::max(from, lines_.size());
        if (streams_closed_) return std::nullopt;
        if (changed_.wait_until(lock, end) == std::cv_status::timeout && Clock::now() >= end) {
            return std::nullopt;
        }
    }
}

std::optional<std::size_t> WindowProgram::wait_for_rest_after_input(std::size_t from) {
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
    if (status_) return status_;
    const Clock::time_point end = Clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t ended = ::waitpid(pid_, &status, WNOHANG);
        if (ended == pid_) {
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            // What the program wrote last may still be in the pipes: give the reader the time to
            // take it in (a program it started may hold them open, hence the bound).
            std::unique_lock lock(mutex_);
            changed_.wait_for(lock, std::chrono::seconds(5), [this] { return streams_closed_; });
            return status_;
        }
        if (ended < 0 && errno != EINTR) broken("waitpid");
        if (Clock::now() >= end) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::string WindowProgram::error_output() const {
    std::lock_guard lock(mutex_);
    return error_;
}

bool frame_caused_by(std::string_view line, std::string_view cause) {
    if (!line.starts_with("frame ")) return false;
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
    std::erase_if(base, [](const auto& variable) {
        const std::string& name = variable.first;
        return name.starts_with("VOKRA_DAXEL_") || name.ends_with("_proxy") ||
               name.ends_with("_PROXY");
    });
    base["HOME"] = (folder / "user").native();
    base["VOKRA_DAXEL_HOME"] = (folder / "home").native();
    for (const char* name : {"CLAP", "VST3", "PRESETS", "APPS", "CONTENT", "MENU"})
        base[std::string("VOKRA_DAXEL_") + name] = (folder / name).native();
    return base;
}

std::string screenshot_path(std::string_view prefix, std::string_view name) {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return "window-shots/" + std::string(prefix) + test->name() + "-" + std::string(name) + ".png";
}

}  // namespace vokra_daxel::gui::testing
