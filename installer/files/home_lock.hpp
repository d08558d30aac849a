#pragma once
// One process at a time works in the program's home folder: the engine holds an exclusive lock
// on a file there for as long as it is open, and a second process fails at once.

#include <filesystem>
#include <functional>
#include <string_view>

#include "installer/core/error.hpp"

namespace vokra_daxel {

// The lock file in the home folder; one of the program's own files there.
inline constexpr std::string_view lock_file_name = "daxel.lock";

class HomeLock;

namespace detail {
// `HomeLock::take` calling `after_open` each time it has opened the lock file, before locking
// it. Only tests use this, to let another process act at that moment.
Result<HomeLock> take_observed(const std::filesystem::path& home,
                               const std::function<void()>& after_open);
}  // namespace detail

// The exclusive lock on a home folder, released when the value goes (or the process ends).
class HomeLock {
public:
    HomeLock() = default;
    HomeLock(HomeLock&& other) noexcept;
    HomeLock& operator=(HomeLock&& other) noexcept;
    HomeLock(const HomeLock&) = delete;
    HomeLock& operator=(const HomeLock&) = delete;
    ~HomeLock();

    // Takes the lock on the existing home folder without waiting: Error::Io "{home}: another
    // Vokra Daxel is working in this folder" when another process holds it, or the lock file's
    // own error when it can't be opened or locked; "{file}: not a regular file" when something
    // else (a link, a folder, a named pipe, a socket, a device) carries its name. The file is
    // opened for reading only, so a lock file the user may read but not write serves too. A
    // lock taken on a file that is no longer the one at the path (its holder removed it as it
    // let go) guards nothing, so the lock is taken again on the file that is there.
    static Result<HomeLock> take(const std::filesystem::path& home);

    // Removes the lock file while still holding it, then lets the lock go. A process that opened
    // the file before finds, once it has the lock, that the file is gone and takes the lock
    // anew, so the holder must do no more work in the folder. Never fails.
    void remove();

    bool held() const { return fd_ >= 0; }

private:
    friend Result<HomeLock> detail::take_observed(const std::filesystem::path& home,
                                                  const std::function<void()>& after_open);
    HomeLock(int fd, std::filesystem::path file) : fd_(fd), file_(std::move(file)) {}
    int fd_ = -1;
    std::filesystem::path file_;
};

}  // namespace vokra_daxel
