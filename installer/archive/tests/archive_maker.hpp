#pragma once
// Real tar.gz and zip archives made by the tests with libarchive's and libzip's writers.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vokra_daxel::testing {

struct TarEntry {
    enum class Kind { File, Folder, Symlink, Hardlink, CharDevice, BlockDevice, Fifo };
    std::string name{};
    Kind kind = Kind::File;
    std::string data{};  // a file's contents, or a link's target
    unsigned mode = 0644;
    std::int64_t mtime = 1700000000;
};

// The uncompressed tar (pax) bytes of the entries.
std::string tar_bytes(const std::vector<TarEntry>& entries);

// Writes bytes gzip-compressed to a file.
void write_gzip(const std::filesystem::path& path, const std::string& bytes);

// Writes a gzip-compressed tar of the entries.
void write_tar_gz(const std::filesystem::path& path, const std::vector<TarEntry>& entries);

struct ZipEntry {
    std::string name{};
    std::string data{};
    // The system that made the entry and its external attributes; libzip's default when unset.
    std::optional<std::pair<std::uint8_t, std::uint32_t>> attributes{};
    bool folder = false;     // added as a folder entry
    bool stored = false;     // kept uncompressed
    bool encrypted = false;  // AES-256 with the password "secret"
};

// Writes a zip of the entries, in the given order.
void write_zip(const std::filesystem::path& path, const std::vector<ZipEntry>& entries);

// An entry of a zip laid out byte by byte, made on Unix with mode 0644: its data as stored (raw
// deflate data for method 8) and the CRC-32 and size of its contents. With `header_of`, its
// central record points to the local header of that earlier entry, with `header_at` to that
// place of the archive, and it has no local header of its own.
struct RawZipEntry {
    std::string name{};
    std::uint16_t method = 0;
    std::string data{};
    std::uint32_t crc = 0;
    std::uint32_t size = 0;
    std::optional<std::size_t> header_of{};
    std::optional<std::uint32_t> header_at{};
};

// The bytes of a zip of the entries: local headers with their data, then the central directory
// and its end record.
std::string zip_bytes(const std::vector<RawZipEntry>& entries);

// A stored entry of the bytes.
RawZipEntry stored_entry(std::string name, std::string data);

// A deflated entry of the bytes.
RawZipEntry deflated_entry(std::string name, const std::string& data);

}  // namespace vokra_daxel::testing
