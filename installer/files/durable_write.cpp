#include "installer/files/durable_write.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "index/digest.hpp"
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

using vokra_daxel_index::sha256_of;

std::optional<FileStamp> stamp_of(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return FileStamp{
        .device = static_cast<std::uint64_t>(info.st_dev),
        .inode = static_cast<std::uint64_t>(info.st_ino),
        .size = static_cast<std::uint64_t>(info.st_size),
        .modified_seconds = static_cast<std::int64_t>(info.st_mtim.tv_sec),
        .modified_nanoseconds = static_cast<std::int64_t>(info.st_mtim.tv_nsec),
        .changed_seconds = static_cast<std::int64_t>(info.st_ctim.tv_sec),
        .changed_nanoseconds = static_cast<std::int64_t>(info.st_ctim.tv_nsec),
    };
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

std::optional<KnownFile> known_file(const std::filesystem::path& path, std::string_view bytes) {
    const auto stamp = stamp_of(path);
    if (!stamp || stamp->size != bytes.size()) return std::nullopt;
    std::string digest = sha256_of(bytes);
    if (digest.empty()) return std::nullopt;
    return KnownFile{std::move(digest), *stamp};
}

Result<void> write_durably_if_changed(const std::filesystem::path& path, std::string_view bytes,
                                      std::optional<KnownFile>& known) {
    if (known && stamp_of(path) == known->stamp && sha256_of(bytes) == known->sha256) return {};
    known.reset();
    TRY(write_durably(path, bytes));
    known = known_file(path, bytes);
    return {};
}

}  // namespace vokra_daxel
