#pragma once
// The one writer of the program's JSON files: a crash or power loss at any moment leaves either
// the old or the new content readable.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "installer/core/error.hpp"

namespace vokra_daxel {

// The path with its extension replaced, as a JSON file's companions are named:
// "state.json" with "json.previous" gives "state.json.previous".
std::filesystem::path companion(const std::filesystem::path& path, std::string_view extension);

// Replaces the file at path with bytes: writes them to the "json.partial" companion, flushes it
// to the storage device, moves the current file (when there is one) to the "json.previous"
// companion, renames the partial file into place and flushes the folder, so that the new content
// is on the disk when it returns. The folder must exist; a failed folder flush is Error::Io
// naming the folder (the new content is in place then).
Result<void> write_durably(const std::filesystem::path& path, std::string_view bytes);

// Which file a path named when it was looked at, and when that file last changed: two looks with
// equal stamps saw the same, unchanged file (a file renamed into place is another file).
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modified_seconds = 0;
    std::int64_t modified_nanoseconds = 0;
    std::int64_t changed_seconds = 0;
    std::int64_t changed_nanoseconds = 0;

    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// A JSON file as the program last read or wrote it: the SHA-256 of its bytes (64 lower-case
// hexadecimal digits) and the file's stamp then.
struct KnownFile {
    std::string sha256;
    FileStamp stamp;
};

// The file at the path (links followed) as holding the bytes just read from or written to it;
// none when it can't be looked at, its size is not theirs or their digest can't be made.
std::optional<KnownFile> known_file(const std::filesystem::path& path, std::string_view bytes);

// What a JSON file and its "json.previous" companion hold as the program last read or wrote
// them; none for a copy whose content is not known.
struct KnownCopies {
    std::optional<KnownFile> file;
    std::optional<KnownFile> previous;
};

// The file at the path as holding the bytes just read from it, and its previous copy as holding
// them too when it does (it is read only when its size is theirs).
KnownCopies known_copies(const std::filesystem::path& path, std::string_view bytes);

// write_durably, left out when `known` says that the path and its previous copy both still name
// the unchanged files it describes and that both hold these very bytes: writing them again would
// change nothing. A file that holds them while its previous copy does not is written, so that
// both copies hold them as two writes would leave them. Afterwards `known` describes what both
// copies hold, as far as is known (nothing after a failure).
Result<void> write_durably_if_changed(const std::filesystem::path& path, std::string_view bytes,
                                      KnownCopies& known);

}  // namespace vokra_daxel
