/*
 * Starts programs and forked work as owned children and follows them to their end. fork_owned
 * makes each child lead its own process group and carry a death signal. start_child builds argv
 * and envp before forking, so the child only redirects descriptors and calls execve. run_child,
 * run_forked and BackgroundChild read the child's pipes and then call reap, which waits without
 * reaping, kills what is left of the group, and only then collects the status. wait_for_end adds a
 * time limit, and failures to pipe, fork, poll or wait throw through broken.
 */
#include "tools/testkit/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <stdexcept>

#include "tools/testkit/wait.hpp"

// The environment as a null-ended list of "NAME=value" texts, which this_environment walks.
extern char** environ;

namespace vokra_daxel_testkit {

namespace {

using Clock = std::chrono::steady_clock;

// A failure of this process to start or follow a child: the test can't go on, but its clean-up
// (temporary folders, other children) still runs as the exception leaves it.
[[noreturn]] void broken(const char* what) {
    // Must be thrown before any other call can change errno; a failing pipe2 with EMFILE gives
    // "test kit: pipe2: Too many open files".
    throw std::runtime_error(std::string("test kit: ") + what + ": " + std::strerror(errno));
}

// A pipe whose ends close in the child when it executes its program.
void make_pipe(int ends[2]) {
    // Setting O_CLOEXEC at creation leaves no moment in which another thread's fork and exec could
    // inherit the ends. The ends a child needs reach it through dup2, which clears the flag on the
    // copy.
    if (::pipe2(ends, O_CLOEXEC) != 0) broken("pipe2");
}

// "NAME=value" texts that outlive the fork, and the pointer list execve takes.
struct ExecStrings {
    std::vector<std::string> texts;
    // These point into the strings of texts, so texts must not change once finish has run.
    std::vector<char*> pointers;

    // Call it once, after every text is in, because a later push_back into texts could move the
    // strings the pointers hold. The trailing null ends the list, as execve requires.
    void finish() {
        for (std::string& text : texts) pointers.push_back(text.data());
        pointers.push_back(nullptr);
    }
};

ExecStrings argv_of(const std::filesystem::path& program,
                    const std::vector<std::string>& arguments) {
    ExecStrings argv;
    // argv[0] is the path as given, and execve later takes the same text as the file to run.
    argv.texts.push_back(program.native());
    argv.texts.insert(argv.texts.end(), arguments.begin(), arguments.end());
    argv.finish();
    return argv;
}

// The map's order sorts envp by name. An empty map gives a child with no variables at all, not
// this process's environment.
ExecStrings envp_of(const EnvironmentMap& environment) {
    ExecStrings envp;
    for (const auto& [name, value] : environment) envp.texts.push_back(name + "=" + value);
    envp.finish();
    return envp;
}

// Reads everything from the descriptor until its end, then closes it.
std::string read_all(int fd) {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            text.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(fd);
    return text;
}

}  // namespace

int reap(pid_t child) {
    siginfo_t ended{};
    // WNOWAIT leaves the child a zombie, so its pid, which is also its group's id, stays taken
    // while end_group kills the rest of the group.
    while (::waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOWAIT) < 0) {
        if (errno != EINTR) broken("waitid");
    }
    end_group(child);
    int status = 0;
    // The child has already ended, so this only collects it.
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) broken("waitpid");
    }
    return status;
}

EnvironmentMap this_environment() {
    EnvironmentMap environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        // Only the first '=' splits the text: "A=b=c" gives the name "A" and the value "b=c".
        // Entries without '=' are skipped, and for a repeated name the later entry wins.
        const auto equals = text.find('=');
        if (equals != std::string::npos)
            environment[text.substr(0, equals)] = text.substr(equals + 1);
    }
    return environment;
}

void become_owned(pid_t parent) {
    (void)::setpgid(0, 0);
    (void)::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // A parent that ended before the signal was set would never send it.
    if (::getppid() != parent) ::_exit(127);
}

pid_t fork_owned() {
    // Read before the fork so the child can compare it with getppid, which names another process
    // once this one has ended.
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child == 0) become_owned(parent);
    // Set from both sides, so that the group is there before either goes on.
    if (child > 0) (void)::setpgid(child, child);
    return child;
}

pid_t start_child(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                  const EnvironmentMap& environment, int out, int err) {
    // Built before the fork because allocating is not async-signal-safe; the child only reads
    // these prepared buffers.
    const ExecStrings argv = argv_of(program, arguments);
    const ExecStrings envp = envp_of(environment);
    const pid_t pid = fork_owned();
    if (pid < 0) broken("fork");
    if (pid > 0) return pid;
    // Only async-signal-safe calls from here on.
    sigset_t none;
    sigemptyset(&none);
    // The child inherits the forking thread's signal mask, and an ignored SIGPIPE survives execve.
    // Both are reset so that the program starts with default signal handling.
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGPIPE, SIG_DFL);
    const int null = ::open("/dev/null", O_RDONLY);
    // If /dev/null can't be opened, descriptor 0 stays as inherited.
    if (null >= 0) ::dup2(null, 0);
    // With -1 the stream is closed, so the program's writes to it fail.
    if (out >= 0) {
        ::dup2(out, 1);
    } else {
        ::close(1);
    }
    if (err >= 0) {
        ::dup2(err, 2);
    } else {
        ::close(2);
    }
    ::execve(argv.pointers[0], argv.pointers.data(), envp.pointers.data());
    // execve returns only on failure. _exit then ends the child without running exit handlers or
    // flushing stdio buffers copied by the fork.
    _exit(127);
}

// The work's text comes back through a pipe. The parent reads it to end of file before reaping, so
// a child writing more than the pipe holds is never stuck on a full pipe.
ForkedRun run_forked(const std::function<std::string()>& work) {
    int ends[2];
    make_pipe(ends);
    const pid_t child = fork_owned();
    if (child < 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        broken("fork");
    }
    if (child == 0) {
        ::close(ends[0]);
        std::string said;
        // What escapes would end the child with an abort; here it is told instead.
        try {
            said = work();
        } catch (const std::exception& thrown) {
            said = std::string("<threw: ") + thrown.what() + ">";
        } catch (...) {
            said = "<threw>";
        }
        // A partial write continues from where it stopped, and a failed write drops the rest of
        // the text.
        for (std::size_t at = 0; at < said.size();) {
            const ssize_t put = ::write(ends[1], said.data() + at, said.size() - at);
            if (put <= 0) break;
            at += static_cast<std::size_t>(put);
        }
        ::_exit(0);
    }
    ::close(ends[1]);
    ForkedRun run;
    // End of file arrives only once the child's write end closes at its _exit, because the parent
    // closed its own copy just above.
    run.said = read_all(ends[0]);
    const int status = reap(child);
    // At most one of status and signal is set. reap waits only for WEXITED, so a stopped child
    // never shows here.
    if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    return run;
}

std::optional<int> wait_for_end(pid_t child, std::chrono::milliseconds limit) {
    const auto ended = [&] {
        siginfo_t info{};
        // WNOHANG returns at once with si_pid left zero while the child runs, which is why info
        // starts zeroed; WNOWAIT leaves the child for reap.
        while (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) < 0) {
            if (errno != EINTR) broken("waitid");
        }
        return info.si_pid == child;
    };
    // The kernel tells through a process descriptor when the child ends. It may tell a moment
    // before the child can be waited for (while its other threads end), and it may have none:
    // from then on the child is looked at every few milliseconds.
    const Clock::time_point end = Clock::now() + limit;
    // The value is clamped at zero because a negative timeout would make poll wait without end.
    const auto left = [&] {
        return std::max(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()),
                        std::chrono::milliseconds(0));
    };
    if (const int fd = end_descriptor(child); fd >= 0) {
        pollfd readable{fd, POLLIN, 0};
        // The poll only shortens the wait and its result is ignored; wait_until below decides.
        while (::poll(&readable, 1, static_cast<int>(left().count())) < 0 && errno == EINTR) {
        }
        ::close(fd);
    }
    // A child still running when the limit passes stays unreaped and ungrouped-killed, and the
    // caller decides what to do with it.
    if (!wait_until(ended, nullptr, left())) return std::nullopt;
    return reap(child);
}

int end_descriptor(pid_t child) {
    // A process descriptor; close-on-exec, as the kernel makes every one.
    return static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
}

void end_group(pid_t leader) {
    // A negative pid addresses the whole group. Values of 0 or less are skipped, because kill(0)
    // or kill(-1) would reach this process's own group or every process it may signal.
    if (leader > 0) (void)::kill(-leader, SIGKILL);
}

std::string ending_text(std::optional<int> status, int signal) {
    if (status) return "exit status " + std::to_string(*status);
    // With status 3 this gives "exit status 3". With no status and signal 9 it gives "signal 9
    // (Killed)", using strsignal's description.
    return "signal " + std::to_string(signal) + " (" + ::strsignal(signal) + ")";
}

std::string ending_text(int wait_status) {
    // When an exit status is given, the signal argument 0 goes unused.
    if (WIFEXITED(wait_status)) return ending_text(WEXITSTATUS(wait_status), 0);
    return ending_text(std::nullopt, WTERMSIG(wait_status));
}

ChildRun run_child(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                   const ChildOptions& options) {
    int out[2], err[2];
    make_pipe(out);
    make_pipe(err);
    // Closing the read end before the start leaves the child's writes with no reader, and
    // start_child restored the default SIGPIPE.
    if (options.close_output) ::close(out[0]);  // the child's writes find no reader
    // Both write ends are closed just after the start, leaving the child's copies as the only
    // writers. Each pipe then reports end of file once the child and whatever inherited it are
    // gone.
    const pid_t pid = start_child(program, arguments, options.environment, out[1], err[1]);
    ::close(out[1]);
    ::close(err[1]);

    ChildRun run;
    const Clock::time_point end = Clock::now() + options.limit;
    // poll skips an entry with a negative descriptor.
    pollfd streams[2] = {{options.close_output ? -1 : out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    bool killed = false;
    // The loop ends at end of file on both streams, not at the child's exit, so a grandchild
    // holding them keeps the run going until the limit.
    while (streams[0].fd >= 0 || streams[1].fd >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        // With a 120-second limit, the group is killed once after 120 seconds. From then on poll
        // waits up to a second at a time until the pipes close.
        if (left.count() <= 0 && !killed) {
            // The child and whatever it started that still holds its streams.
            end_group(pid);
            killed = true;
        }
        const int ready = ::poll(streams, 2, killed ? 1000 : static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR) broken("poll");
        for (int i = 0; i < 2; ++i) {
            if (streams[i].fd < 0 || streams[i].revents == 0) continue;
            char buffer[65536];
            // One read per ready stream per turn keeps both pipes draining, so a child filling its
            // error pipe is not stalled while output is read.
            const ssize_t n = ::read(streams[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(streams[i].fd);
                streams[i].fd = -1;
            }
        }
    }
    // The child may outlive closing its streams; reap waits for it with no limit.
    const int status = reap(pid);
    if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    return run;
}

BackgroundChild::BackgroundChild(const std::filesystem::path& program,
                                 const std::vector<std::string>& arguments,
                                 const EnvironmentMap& environment) {
    int out[2];
    make_pipe(out);
    // Standard error stays this process's own descriptor 2, and only standard output is piped.
    pid_ = start_child(program, arguments, environment, out[1], 2);
    ::close(out[1]);
    out_ = out[0];
}

BackgroundChild::~BackgroundChild() {
    ::close(out_);
    // out_ is closed first, so a program still writing gets SIGPIPE or EPIPE instead of blocking
    // on a full pipe while it is asked to end.
    if (pid_ > 0) finish(SIGTERM);
}

int BackgroundChild::finish(int signal, std::chrono::seconds limit) {
    // finish sets pid_ to -1, so a second call, and the destructor after one, do nothing.
    if (pid_ <= 0) return -1;
    if (signal != 0) ::kill(pid_, signal);
    std::optional<int> status = wait_for_end(pid_, limit);
    const bool ended = status.has_value();
    if (!ended) {
        // When the limit passes, the whole group is killed and reap collects the child, but the
        // caller still gets -1.
        end_group(pid_);
        status = reap(pid_);
    }
    pid_ = -1;
    if (!ended) return -1;
    // A child ended by SIGTERM (15) gives 128 + 15 = 143.
    return WIFEXITED(*status) ? WEXITSTATUS(*status) : 128 + WTERMSIG(*status);
}

std::optional<std::string> BackgroundChild::read_line(std::chrono::seconds limit) {
    const Clock::time_point end = Clock::now() + limit;
    for (;;) {
        // Lines already buffered come back without polling, so several lines from one read are
        // returned by later calls. Text after the last line feed stays in pending_.
        if (const auto feed = pending_.find('\n'); feed != std::string::npos) {
            std::string line = pending_.substr(0, feed);
            pending_.erase(0, feed + 1);
            return line;
        }
        // The limit covers the whole call, across every read it takes.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd stream{out_, POLLIN, 0};
        const int ready = ::poll(&stream, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        // A result of 0 means the limit passed with nothing to read.
        if (ready <= 0) return std::nullopt;
        char buffer[4096];
        const ssize_t n = ::read(out_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        pending_.append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace vokra_daxel_testkit
