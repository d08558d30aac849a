#pragma once
// Small real archives for tests: zip and gzip-compressed tar made from a list of entries, and
// read back into the same list.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vokra_daxel_testkit {

// One entry of an archive. Paths are written exactly as given ("a/b.txt", no trailing "/"), so
// a test can also make entries such as "../evil" or "/etc/x".
struct ArchiveEntry {
    enum class Type { File, Folder, Link };

    Type type = Type::File;
    std::string path{};
    std::string data{};    // a file's contents, or a link's target
    unsigned mode = 0644;  // permission bits; a link always gets 0777

    // Zip only: record the entry as made on MS-DOS with these attributes (0x01 read-only,
    // 0x10 folder) instead of on Unix with `mode`.
    std::optional<std::uint32_t> dos_attributes{};
    // Zip only: encrypt the entry with traditional PKWARE encryption and this password (the
    // entry then carries the time it was made, not the fixed time of the others).
    std::optional<std::string> password{};

    bool operator==(const ArchiveEntry&) const = default;
};

// Shows an entry in test failure messages: type, path, mode, size or target.
void PrintTo(const ArchiveEntry& entry, std::ostream* out);

// A regular file, a folder and a symbolic link.
ArchiveEntry file_entry(std::string path, std::string contents, unsigned mode = 0644);
ArchiveEntry folder_entry(std::string path, unsigned mode = 0755);
ArchiveEntry link_entry(std::string path, std::string target);

// The entries with a folder entry added before each entry's first missing parent folder (mode
// 0755), as archiving tools write them; entries keep their order otherwise, and a folder entry
// given after its folder was already added is dropped.
std::vector<ArchiveEntry> with_parent_folders(std::span<const ArchiveEntry> entries);

enum class ArchiveFormat { Zip, TarGz };

// The format an archive of this file name is read as: ".tar.gz" or ".tgz" at the end (exact
// case) is a gzip-compressed tar, anything else is zip.
ArchiveFormat archive_format_of(std::string_view file_name);

// The bytes of an archive holding the entries in order. Entries carry a fixed time, so the same
// entries always give the same bytes. Aborts on entries the archive library refuses (such as two
// zip entries with one name): that is a broken test.
std::string make_archive(ArchiveFormat format, std::span<const ArchiveEntry> entries);

// Writes the archive to a file, in the format its name calls for; a message on failure.
std::expected<void, std::string> write_archive(const std::filesystem::path& path,
                                               std::span<const ArchiveEntry> entries);

// The entries of a zip or gzip-compressed tar, read with libarchive: path without a trailing
// "/", type, permission bits, a file's contents and a link's target. The zip-only fields stay
// empty. A message when the bytes are not a readable archive.
std::expected<std::vector<ArchiveEntry>, std::string> read_archive(std::string_view bytes);

}  // namespace vokra_daxel_testkit
