/*
 * Writes the program's JSON files through a partial companion renamed into place, and decides when
 * a write can be skipped. write_durably writes and flushes the partial file, moves any current
 * file to the previous companion, renames the partial file into place and flushes the folder.
 * known_file and known_copies record each copy's digest and stamp. write_durably_if_changed
 * compares those records with fresh stamps and the new bytes' digest, writes only when they
 * differ, and then rebuilds them.
 */
#include "installer/files/durable_write.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "index/digest.hpp"
#include "installer/files/descriptor.hpp"
#include "installer/files/read_file.hpp"
#include "installer/platform/platform.hpp"

namespace vokra_daxel {

namespace {
// Writes and flushes the partial file; it is closed on every path and left behind on failure.
Result<void> write_partial(const std::filesystem::path& partial, std::string_view bytes) {
    // A failed creation gives -1, so valid() is false and errno still holds that failure for the
    // next line.
    Descriptor file(create_new_file(partial));
    if (!file.valid()) return std::unexpected(io_error_at_errno(partial));
    auto done = write_all(file.get(), bytes.data(), bytes.size());
    // The flush runs only after a full write; either step's error ends up in done.
    if (done) done = platform::full_flush(file.get());
    if (!done) return std::unexpected(io_error_at(partial, done.error()));
    return {};
}

using vokra_daxel_index::sha256_of;

std::optional<FileStamp> stamp_of(const std::filesystem::path& path) {
    struct stat info {};
    // Links are followed; a path that can't be looked at gives none, which equals no recorded
    // stamp.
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
    // Only an existing file is moved aside; on the first write there is no previous copy to make.
    if (::stat(path.c_str(), &info) == 0) {
        const auto previous = companion(path, "json.previous");
        if (auto renamed = platform::rename_path(path, previous); !renamed)
            return std::unexpected(io_error_at(previous, std::move(renamed).error()));
    }
    if (auto renamed = platform::rename_path(partial, path); !renamed)
        return std::unexpected(io_error_at(path, std::move(renamed).error()));
    // The new name reaches the disk before the caller goes on: a state that a command reports on
    // survives a power cut the moment it is reported.
    const std::filesystem::path parent = path.parent_path();
    // A bare name such as "state.json" has an empty parent, so the current folder is flushed.
    const std::filesystem::path folder = parent.empty() ? std::filesystem::path(".") : parent;
    if (auto flushed = platform::flush_folder(folder); !flushed)
        return std::unexpected(io_error_at(folder, std::move(flushed).error()));
    return {};
}

std::optional<KnownFile> known_file(const std::filesystem::path& path, std::string_view bytes) {
    const auto stamp = stamp_of(path);
    // The size is compared first, so a file of another length is never hashed.
    if (!stamp || stamp->size != bytes.size()) return std::nullopt;
    std::string digest = sha256_of(bytes);
    // An empty digest counts as one that can't be made.
    if (digest.empty()) return std::nullopt;
    return KnownFile{std::move(digest), *stamp};
}

KnownCopies known_copies(const std::filesystem::path& path, std::string_view bytes) {
    KnownCopies known{known_file(path, bytes), std::nullopt};
    if (!known.file) return known;
    const auto previous = companion(path, "json.previous");
    const auto stamp = stamp_of(previous);
    if (!stamp || stamp->size != bytes.size()) return known;
    const auto held = read_file(previous, bytes.size());
    // Stamped before reading: a change made meanwhile shows in the stamp at the next look.
    if (held && *held == bytes) known.previous = KnownFile{known.file->sha256, *stamp};
    return known;
}

Result<void> write_durably_if_changed(const std::filesystem::path& path, std::string_view bytes,
                                      KnownCopies& known) {
    const auto previous = companion(path, "json.previous");
    const std::string digest = sha256_of(bytes);
    const auto holds = [&](const std::optional<KnownFile>& copy, const std::filesystem::path& at) {
        return copy && !digest.empty() && copy->sha256 == digest && stamp_of(at) == copy->stamp;
    };
    // Both copies must still hold exactly these bytes unchanged; a match on only one of them still
    // writes.
    if (holds(known.file, path) && holds(known.previous, previous)) return {};
    // What the file holds now becomes the previous copy.
    std::optional<std::string> former;
    // The current file is renamed to the previous companion, so its digest carries over only when
    // it is still the file recorded.
    if (known.file && stamp_of(path) == known.file->stamp) former = known.file->sha256;
    // Cleared before writing, so a failure leaves nothing known.
    known = {};
    TRY(write_durably(path, bytes));
    known.file = known_file(path, bytes);
    // The previous companion is stamped after the rename, so the stamp matches what the next look
    // sees.
    if (const auto stamp = stamp_of(previous); former && stamp)
        known.previous = KnownFile{std::move(*former), *stamp};
    return {};
}

}  // namespace vokra_daxel
