#include "tools/testkit/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace vokra_daxel_testkit {

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void broken(const char* what) {
    std::perror(what);
    std::abort();
}

// A pipe whose ends close in the child when it executes its program.
void make_pipe(int ends[2]) {
    if (::pipe2(ends, O_CLOEXEC) != 0) broken("pipe2");
}

// "NAME=value" texts that outlive the fork, and the pointer list execve takes.
struct ExecStrings {
    std::vector<std::string> texts;
    std::vector<char*> pointers;

    void finish() {
        for (std::string& text : texts) pointers.push_back(text.data());
        pointers.push_back(nullptr);
    }
};

ExecStrings argv_of(const std::filesystem::path& program,
                    const std::vector<std::string>& arguments) {
    ExecStrings argv;
    argv.texts.push_back(program.native());
    argv.texts.insert(argv.texts.end(), arguments.begin(), arguments.end());
    argv.finish();
    return argv;
}

ExecStrings envp_of(const EnvironmentMap& environment) {
    ExecStrings envp;
    for (const auto& [name, value] : environment) envp.texts.push_back(name + "=" + value);
    envp.finish();
    return envp;
}

// Forks a child whose standard output and error are `out` and `err` (-1: closed) and which
// executes the program; only async-signal-safe calls after the fork.
pid_t start(const ExecStrings& argv, const ExecStrings& envp, int out, int err) {
    const pid_t pid = ::fork();
    if (pid < 0) broken("fork");
    if (pid > 0) return pid;
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGPIPE, SIG_DFL);
    const int null = ::open("/dev/null", O_RDONLY);
    if (null >= 0) ::dup2(null, 0);
    if (out >= 0) {
        ::dup2(out, 1);
    } else {
        ::close(1);
    }
    if (err >= 0) ::dup2(err, 2);
    ::execve(argv.pointers[0], argv.pointers.data(), envp.pointers.data());
    _exit(127);
}

}  // namespace

EnvironmentMap this_environment() {
    EnvironmentMap environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const auto equals = text.find('=');
        if (equals != std::string::npos)
            environment[text.substr(0, equals)] = text.substr(equals + 1);
    }
    return environment;
}

ChildRun run_child(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                   const ChildOptions& options) {
    const ExecStrings argv = argv_of(program, arguments);
    const ExecStrings envp = envp_of(options.environment);
    int out[2], err[2];
    make_pipe(out);
    make_pipe(err);
    if (options.close_output) ::close(out[0]);  // the child's writes find no reader
    const pid_t pid = start(argv, envp, out[1], err[1]);
    ::close(out[1]);
    ::close(err[1]);

    ChildRun run;
    const Clock::time_point end = Clock::now() + options.limit;
    pollfd streams[2] = {{options.close_output ? -1 : out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    bool killed = false;
    while (streams[0].fd >= 0 || streams[1].fd >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        if (left.count() <= 0 && !killed) {
            ::kill(pid, SIGKILL);
            killed = true;
        }
        const int ready = ::poll(streams, 2, killed ? 1000 : static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR) broken("poll");
        for (int i = 0; i < 2; ++i) {
            if (streams[i].fd < 0 || streams[i].revents == 0) continue;
            char buffer[65536];
            const ssize_t n = ::read(streams[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(streams[i].fd);
                streams[i].fd = -1;
            }
        }
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) broken("waitpid");
    if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    return run;
}

BackgroundChild::BackgroundChild(const std::filesystem::path& program,
                                 const std::vector<std::string>& arguments,
                                 const EnvironmentMap& environment) {
    const ExecStrings argv = argv_of(program, arguments);
    const ExecStrings envp = envp_of(environment);
    int out[2];
    make_pipe(out);
    pid_ = start(argv, envp, out[1], 2);
    ::close(out[1]);
    out_ = out[0];
}

BackgroundChild::~BackgroundChild() {
    ::close(out_);
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
}

int BackgroundChild::finish(int signal, std::chrono::seconds limit) {
    if (pid_ <= 0) return -1;
    if (signal != 0) ::kill(pid_, signal);
    const Clock::time_point end = Clock::now() + limit;
    int status = 0;
    pid_t ended = 0;
    while ((ended = ::waitpid(pid_, &status, WNOHANG)) == 0 && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (ended != pid_) {
        ::kill(pid_, SIGKILL);
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        return -1;
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::optional<std::string> BackgroundChild::read_line(std::chrono::seconds limit) {
    const Clock::time_point end = Clock::now() + limit;
    for (;;) {
        if (const auto feed = pending_.find('\n'); feed != std::string::npos) {
            std::string line = pending_.substr(0, feed);
            pending_.erase(0, feed + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd stream{out_, POLLIN, 0};
        const int ready = ::poll(&stream, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return std::nullopt;
        char buffer[4096];
        const ssize_t n = ::read(out_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        pending_.append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace vokra_daxel_testkit
