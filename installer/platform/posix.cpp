// What macOS and Linux share.

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "installer/platform/platform.hpp"

#if defined(__APPLE__)
#include <crt_externs.h>
#define environ (*_NSGetEnviron())
#endif

namespace vokra_daxel::platform {

namespace {

std::unexpected<SystemError> failure(int code) {
    return std::unexpected(SystemError::from_errno(code));
}

// The C view of a command: pointers into its texts, ended by a null pointer.
std::vector<char*> argument_vector(const Command& command) {
    std::vector<char*> argv;
    argv.reserve(command.size() + 1);
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// The paths to try for a program, in order: the program itself when it names a path, else the
// program in each folder of PATH (an empty entry is the working folder).
std::vector<std::string> candidates(const std::string& program) {
    if (program.find('/') != std::string::npos) return {program};
    const char* variable = std::getenv("PATH");
    const std::string_view search = variable != nullptr ? variable : "/bin:/usr/bin";
    std::vector<std::string> paths;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t end = std::min(search.find(':', begin), search.size());
        const std::string_view folder = search.substr(begin, end - begin);
        paths.push_back(folder.empty() ? program : std::string(folder) + "/" + program);
        if (end == search.size()) break;
        begin = end + 1;
    }
    return paths;
}

// Gives the child the signal state a freshly started program expects: nothing blocked and a
// broken pipe ending it, whatever this program chose for itself.
void reset_signals_in_child() {
    sigset_t none;
    sigemptyset(&none);
    (void)sigprocmask(SIG_SETMASK, &none, nullptr);
    (void)signal(SIGPIPE, SIG_DFL);
}

// Sends an errno value down the pipe to the waiting parent.
void report_in_child(int pipe_end, int code) {
    while (::write(pipe_end, &code, sizeof code) < 0 && errno == EINTR) {
    }
}

// Runs in the forked grandchild, where only async-signal-safe calls are allowed: changes the
// working folder and replaces itself with the first candidate that can be executed. Reports
// why it could not and ends when none could.
[[noreturn]] void exec_in_child(const std::vector<std::string>& paths, char* const argv[],
                                const char* working_folder, int pipe_end) {
    reset_signals_in_child();
    if (working_folder != nullptr && ::chdir(working_folder) != 0) {
        report_in_child(pipe_end, errno);
        _exit(127);
    }
    int reported = ENOENT;
    for (const std::string& path : paths) {
        ::execve(path.c_str(), argv, environ);
        if (errno == EACCES) {
            reported = EACCES;
        } else if (errno != ENOENT && errno != ENOTDIR) {
            reported = errno;
            break;
        }
    }
    report_in_child(pipe_end, reported);
    _exit(127);
}

// A pipe whose ends close when a program is executed. Where the system can, both ends are made
// so at once, before another thread can start a program that would keep the pipe open.
bool report_pipe(int ends[2]) {
#if defined(__linux__)
    return ::pipe2(ends, O_CLOEXEC) == 0;
#else
    if (::pipe(ends) != 0) return false;
    for (int i = 0; i < 2; ++i) (void)::fcntl(ends[i], F_SETFD, FD_CLOEXEC);
    return true;
#endif
}

// Waits for a child to end, going on when a signal interrupts the wait.
std::expected<int, SystemError> wait_for(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return failure(errno);
    }
    return status;
}

}  // namespace

namespace {
std::function<void(const FileEvent&)>& file_watcher() {
    static std::function<void(const FileEvent&)> watcher;
    return watcher;
}
}  // namespace

void watch_files(std::function<void(const FileEvent&)> watcher) {
    file_watcher() = std::move(watcher);
}

void detail::report(const FileEvent& event) {
    if (const auto& watcher = file_watcher()) watcher(event);
}

std::expected<void, SystemError> write_out(int fd) {
    while (::fsync(fd) != 0) {
        if (errno != EINTR) return failure(errno);
    }
    return {};
}

std::expected<void, SystemError> full_flush(int fd) {
    TRY(detail::flush_to_device(fd));
    detail::report({FileEvent::Kind::FlushFile, {}, {}});
    return {};
}

std::expected<void, SystemError> flush_folder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return failure(errno);
    auto flushed = detail::flush_to_device(fd);
    ::close(fd);
    TRY(flushed);
    detail::report({FileEvent::Kind::FlushFolder, folder, {}});
    return {};
}

std::expected<void, SystemError> exchange_paths(const std::filesystem::path& a,
                                                const std::filesystem::path& b) {
    TRY(detail::swap_paths(a, b));
    detail::report({FileEvent::Kind::Exchange, a, b});
    return {};
}

std::expected<void, SystemError> rename_path(const std::filesystem::path& from,
                                             const std::filesystem::path& to) {
    if (std::rename(from.c_str(), to.c_str()) != 0) return failure(errno);
    detail::report({FileEvent::Kind::Rename, from, to});
    return {};
}

bool cannot_exchange(const SystemError& error) {
    return error.code == EINVAL || error.code == ENOSYS || error.code == ENOTSUP ||
           error.code == EOPNOTSUPP;
}

std::optional<std::filesystem::path> user_database_home() {
    const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 1024);
    for (;;) {
        passwd entry{};
        passwd* found = nullptr;
        const int result = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
        if (result == ERANGE && buffer.size() < (std::size_t{1} << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (result != 0 || found == nullptr || entry.pw_dir == nullptr || *entry.pw_dir == '\0')
            return std::nullopt;
        return std::filesystem::path(entry.pw_dir);
    }
}

std::expected<Exit, SystemError> run_and_wait(const Command& command) {
    if (command.empty()) return failure(EINVAL);
    std::vector<char*> argv = argument_vector(command);

    posix_spawnattr_t attributes;
    if (const int code = posix_spawnattr_init(&attributes); code != 0) return failure(code);
    sigset_t none, pipe_signal;
    sigemptyset(&none);
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &pipe_signal);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t child = 0;
    const int started = posix_spawnp(&child, argv[0], nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (started != 0) return failure(started);

    TRY_ASSIGN(const int status, wait_for(child));
    if (WIFEXITED(status)) return Exit{WEXITSTATUS(status)};
    return Exit{std::nullopt};
}

std::expected<void, SystemError> start(const Command& command,
                                       const std::optional<std::filesystem::path>& working_folder) {
    if (command.empty()) return failure(EINVAL);
    // Everything the children need is made before forking: after fork in a program with
    // threads, a child may only make async-signal-safe calls.
    const std::vector<std::string> paths = candidates(command.front());
    std::vector<char*> argv = argument_vector(command);
    const char* folder = working_folder ? working_folder->c_str() : nullptr;

    int report[2];
    if (!report_pipe(report)) return failure(errno);

    // The middle child starts the program as its own child and ends at once, so the program is
    // handed to the system to wait for and never lingers as this program's finished child.
    const pid_t middle = ::fork();
    if (middle < 0) {
        const int code = errno;
        ::close(report[0]);
        ::close(report[1]);
        return failure(code);
    }
    if (middle == 0) {
        ::close(report[0]);
        const pid_t program = ::fork();
        if (program == 0) exec_in_child(paths, argv.data(), folder, report[1]);
        if (program < 0) report_in_child(report[1], errno);
        _exit(0);
    }
    ::close(report[1]);
    (void)wait_for(middle);

    // The pipe closes without a word when the program was executed.
    int code = 0;
    ssize_t got = 0;
    while ((got = ::read(report[0], &code, sizeof code)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    if (got == static_cast<ssize_t>(sizeof code)) return failure(code);
    return {};
}

std::expected<void, SystemError> open_app(const std::filesystem::path& app, const Command& opener) {
    Command command = opener;
    command.push_back(app.native());
    return start(command);
}

}  // namespace vokra_daxel::platform
