#include "tools/testkit/without_threads.hpp"

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <system_error>
#include <thread>

namespace vokra_daxel_testkit {

namespace {

// Makes the system refuse every new thread of this process from now on: clone3 is not there (so
// the C library falls back to clone) and clone with CLONE_THREAD fails with EAGAIN. False when
// the kernel takes no such filter.
bool refuse_new_threads() {
#if defined(__x86_64__)
    constexpr std::uint32_t arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr std::uint32_t arch = AUDIT_ARCH_AARCH64;
#else
    return false;
#endif
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, arch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_clone3, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_clone, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, CLONE_THREAD, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EAGAIN),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog filter{static_cast<unsigned short>(std::size(program)), program};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

}  // namespace

std::string in_a_process_without_threads(const std::function<std::string()>& work) {
    int ends[2];
    if (::pipe(ends) != 0) return "<no pipe>";
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        return "<no fork>";
    }
    if (child == 0) {
        ::close(ends[0]);
        std::string said;
        if (!refuse_new_threads()) {
            said = "<no filter>";
        } else {
            bool refused = false;
            try {
                std::thread([] {}).join();
            } catch (const std::system_error&) {
                refused = true;
            }
            // What escapes would end the program; here it is told, and the child ends.
            try {
                said = refused ? work() : "<threads still start>";
            } catch (const std::exception& thrown) {
                said = std::string("<threw: ") + thrown.what() + ">";
            } catch (...) {
                said = "<threw>";
            }
        }
        for (std::size_t at = 0; at < said.size();) {
            const ssize_t put = ::write(ends[1], said.data() + at, said.size() - at);
            if (put <= 0) break;
            at += static_cast<std::size_t>(put);
        }
        ::_exit(0);
    }
    ::close(ends[1]);
    std::string said;
    char buffer[4096];
    for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, static_cast<std::size_t>(got));
    ::close(ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFSIGNALED(status)) said += "<ended by signal " + std::to_string(WTERMSIG(status)) + ">";
    return said;
}

}  // namespace vokra_daxel_testkit
