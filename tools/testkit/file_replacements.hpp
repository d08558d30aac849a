#pragma once
// Counts how often a file in a folder was replaced by a rename (as the durable writer saves),
// seen through the kernel's notifications of the folder (inotify), whichever process renamed.

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vokra_daxel::testing {

class FileReplacements {
public:
    // Starts watching the folder for files renamed into it.
    explicit FileReplacements(const std::filesystem::path& folder)
        : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ < 0 || ::inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO) < 0)
            throw std::runtime_error("can't watch " + folder.string() + ": " +
                                     std::strerror(errno));
    }
    FileReplacements(const FileReplacements&) = delete;
    FileReplacements& operator=(const FileReplacements&) = delete;
    ~FileReplacements() { ::close(fd_); }

    // How many times a file was renamed to `name` in the folder since the last call (or since
    // watching began). The renames of a finished process have all been reported by then.
    int renamed_to(std::string_view name) {
        int count = 0;
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            const ssize_t got = ::read(fd_, buffer, sizeof buffer);
            if (got <= 0) break;
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && std::string_view(event->name) == name) ++count;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return count;
    }

private:
    int fd_;
};

}  // namespace vokra_daxel::testing
