// Streams a large generated body through Http::fetch and reports the client's peak memory.
// The service runs in a child process so that the figure is the client's alone.
//
//   vokra-daxel-fetch-memory [size in MiB, default 1024]

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "installer/service/http.hpp"
#include "tools/test-service/test_service.hpp"

namespace {
using namespace vokra_daxel_test_service;

// Serves the generated body until the parent closes its end of the pipe.
[[noreturn]] void serve(std::uint64_t size, int report, int hold) {
    {
        // The service lives in this inner scope so that its destructor runs when the loop ends,
        // before std::_Exit, which ends the process without running any further cleanup.
        TestService service;
        service.answer("big.tar.gz", Answer::generated(size));
        const int port = service.port();
        // The port crosses the pipe as the raw bytes of an int. If the write is short, the child
        // exits with status 1, and the parent's read at the other end then gets fewer bytes and
        // fails.
        if (::write(report, &port, sizeof port) != sizeof port) std::_Exit(1);
        char byte;
        // Blocks until read returns 0 or fails. End of file comes only once every write end of
        // hold is closed: the child closed its copy before calling serve, and the parent closes
        // its copy after the fetch.
        while (::read(hold, &byte, 1) > 0) {
        }
    }
    std::_Exit(0);
}

// Covers only this process, not the forked child. On Linux, ru_maxrss is the peak resident set in
// KiB, and it never goes down.
long peak_kib() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}
}  // namespace

int main(int argc, char** argv) {
    // Text that is not a number gives 0, which means an empty body is fetched.
    const std::uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
    // For example, the default of 1024 MiB gives 1,073,741,824 bytes.
    const std::uint64_t size = mib * 1024 * 1024;
    int report[2], hold[2];
    if (::pipe(report) != 0 || ::pipe(hold) != 0) return 1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(report[0]);
        ::close(hold[1]);
        serve(size, report[1], hold[0]);
    }
    ::close(report[1]);
    ::close(hold[0]);
    int port = 0;
    // Waits here until the child's service has started and has sent its port.
    if (::read(report[0], &port, sizeof port) != sizeof port) return 1;

    // The peak before the fetch, so that the report shows what the fetch added.
    const long before = peak_kib();
    const auto start = std::chrono::steady_clock::now();
    std::uint64_t total = 0;
    bool same = true;
    {
        vokra_daxel::Http http("http://127.0.0.1:" + std::to_string(port));
        auto body = http.fetch("big.tar.gz");
        if (!body) {
            std::fprintf(stderr, "%s\n", body.error().text().c_str());
            return 1;
        }
        // One 64 KiB buffer is reused for every read, so the client's own buffering does not grow
        // with the body.
        std::vector<char> buffer(64 * 1024);
        while (true) {
            auto count = (*body)->read(buffer);
            if (!count) {
                std::fprintf(stderr, "read error: %s\n", count.error().text.c_str());
                return 1;
            }
            if (*count == 0) break;
            // Only the first and last byte of each chunk are compared with generated_byte, at
            // their offsets in the whole body. The variable total holds the offset of the chunk's
            // first byte.
            same = same && buffer[0] == generated_byte(total) &&
                   buffer[*count - 1] == generated_byte(total + *count - 1);
            total += *count;
        }
    }
    // The time covers connecting, fetching and reading, and it is taken before the child is
    // released.
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ::close(hold[1]);
    ::waitpid(child, nullptr, 0);

    std::printf("fetched %llu bytes (%s) in %.2f s, %.0f MiB/s\n",
                static_cast<unsigned long long>(total),
                total == size && same ? "complete" : "WRONG", seconds,
                static_cast<double>(total) / (1024.0 * 1024.0) / seconds);
    std::printf("client peak memory: %.1f MiB (%.1f MiB before the fetch)\n", peak_kib() / 1024.0,
                before / 1024.0);
    std::printf("peak_rss_kib %ld\n", peak_kib());
    // The exit status is 0 only when every byte arrived and every sampled byte matched.
    return total == size && same ? 0 : 1;
}
