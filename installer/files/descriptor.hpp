#pragma once
// An owned file descriptor, the write-everything loop the file code shares and the creation of
// temporary files.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <utility>

#include "installer/core/error.hpp"

namespace vokra_daxel {

// Owns a file descriptor and closes it when it goes out of scope (-1 holds none).
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    // Moving hands the descriptor over; the one moved from holds none.
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept;
    ~Descriptor();

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes now and reports the close's own failure, which can be a write's late error.
    std::expected<void, SystemError> close();

private:
    int fd_;
};

// Writes all bytes, going on after short writes and interruptions; "failed to write whole buffer"
// when the system accepts none. A closed pipe is this error, not a signal, once SIGPIPE is ignored.
std::expected<void, SystemError> write_all(int fd, const void* data, std::size_t size);

// Opens a temporary file for writing as a new file (permissions 0o666 before the mask): a
// leftover of that name is removed first, and the file is then created exclusively, so that a
// link planted under its name is never followed. Gives the descriptor (-1 with errno set on
// failure).
int create_new_file(const std::filesystem::path& path);

}  // namespace vokra_daxel
