#include "installer/files/durable_write.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "installer/files/descriptor.hpp"
#include "installer/platform/platform.hpp"

namespace vokra_daxel {

namespace {
// Writes and flushes the partial file; it is closed on every path and left behind on failure.
Result<void> write_partial(const std::filesystem::path& partial, std::string_view bytes) {
    Descriptor file(create_new_file(partial));
    if (!file.valid()) return std::unexpected(io_error_at_errno(partial));
    auto done = write_all(file.get(), bytes.data(), bytes.size());
    if (done) done = platform::full_flush(file.get());
    if (!done) return std::unexpected(io_error_at(partial, done.error()));
    return {};
}
}  // namespace

std::filesystem::path companion(const std::filesystem::path& path, std::string_view extension) {
    return std::filesystem::path(path).replace_extension(extension);
}

Result<void> write_durably(const std::filesystem::path& path, std::string_view bytes) {
    const auto partial = companion(path, "json.partial");
    TRY(write_partial(partial, bytes));

    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        const auto previous = companion(path, "json.previous");
        if (std::rename(path.c_str(), previous.c_str()) != 0)
            return std::unexpected(io_error_at_errno(previous));
    }
    if (std::rename(partial.c_str(), path.c_str()) != 0)
        return std::unexpected(io_error_at_errno(path));
    return {};
}

}  // namespace vokra_daxel
