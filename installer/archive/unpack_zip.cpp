#include "installer/archive/unpack_zip.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/utf8.hpp"
#include "installer/archive/file_workers.hpp"
#include "installer/files/descriptor.hpp"
#include "installer/files/folder_walk.hpp"

namespace vokra_daxel {

namespace fs = std::filesystem;

namespace {

struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
    void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};
using ZipArchive = std::unique_ptr<zip_t, ArchiveCloser>;
using ZipEntry = std::unique_ptr<zip_file_t, EntryCloser>;

// The zip reader's text for a failure to read the directory or open an entry.
std::string reader_text(zip_error_t* error) {
    const std::string detail = zip_error_strerror(error);
    switch (zip_error_code_zip(error)) {
        case ZIP_ER_READ:
        case ZIP_ER_SEEK:
        case ZIP_ER_OPEN:
        case ZIP_ER_TELL:
        case ZIP_ER_MEMORY: return "i/o error";
        case ZIP_ER_NOENT:
        case ZIP_ER_DELETED: return "specified file not found in archive";
        case ZIP_ER_WRONGPASSWD: return "provided password is incorrect";
        case ZIP_ER_COMPNOTSUPP:
        case ZIP_ER_ENCRNOTSUPP:
        case ZIP_ER_MULTIDISK:
        case ZIP_ER_NOPASSWD:
        case ZIP_ER_OPNOTSUPP: return "unsupported Zip archive: " + detail;
        default: return "invalid Zip archive: " + detail;
    }
}

Error archive_error(zip_error_t* error) { return Error{Error::Archive{reader_text(error)}}; }

// A failure while reading an entry's data: the system's error, or the reader's text (such as a
// CRC-32 mismatch).
SystemError read_failure(zip_error_t* error) {
    if (zip_error_system_type(error) == ZIP_ET_SYS) {
        return SystemError::from_errno(zip_error_code_system(error));
    }
    return SystemError::from_text(zip_error_strerror(error));
}

// Marks an entry whose local header the program did not find.
constexpr std::uint64_t no_header = ~std::uint64_t{0};

// Little-endian numbers of the zip format.
std::uint64_t little(const unsigned char* bytes, int count) {
    std::uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[i];
    return value;
}

// Reads exactly `count` bytes at `offset`; false when the file is shorter or can't be read.
bool read_at(int fd, std::uint64_t offset, void* out, std::size_t count) {
    auto* bytes = static_cast<unsigned char*>(out);
    while (count > 0) {
        const ssize_t got = ::pread(fd, bytes, count, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        bytes += got;
        offset += static_cast<std::uint64_t>(got);
        count -= static_cast<std::size_t>(got);
    }
    return true;
}

// The central directory as an end record describes it.
struct Directory {
    std::uint64_t offset = 0;
    std::uint64_t count = 0;
};

// The directory that the end record at `at` describes, through the zip64 end record when the
// plain one says so.
std::optional<Directory> directory_of(int fd, std::uint64_t at) {
    unsigned char end[22];
    if (!read_at(fd, at, end, sizeof end)) return std::nullopt;
    Directory directory{little(end + 16, 4), little(end + 10, 2)};
    if (directory.offset != 0xFFFFFFFF && directory.count != 0xFFFF) return directory;
    unsigned char locator[20];
    if (at < sizeof locator || !read_at(fd, at - sizeof locator, locator, sizeof locator) ||
        std::memcmp(locator, "PK\x06\x07", 4) != 0)
        return std::nullopt;
    unsigned char end64[56];
    if (!read_at(fd, little(locator + 8, 8), end64, sizeof end64) ||
        std::memcmp(end64, "PK\x06\x06", 4) != 0)
        return std::nullopt;
    return Directory{little(end64 + 48, 8), little(end64 + 32, 8)};
}

// What the program reads from the central directory itself, beside the zip reader: the raw
// names of the entries that hold a NUL byte, by index (the zip reader turns NUL into a space in
// every name it gives out), and where each entry's local header lies.
struct DirectoryRecords {
    std::map<zip_uint64_t, std::string> names_with_nul;
    std::vector<std::uint64_t> local_headers;

    bool operator==(const DirectoryRecords&) const = default;
};

// Why the records of the directory can't be taken.
enum class DirectoryFault { Unreadable, Ambiguous };

// Where the local header of the entry whose central record is `header` (with its extra fields
// in `extra`) lies: the record's own field, or its zip64 extra field when that field is full.
std::optional<std::uint64_t> local_header_of(const unsigned char* header, std::string_view extra) {
    std::uint64_t offset = little(header + 42, 4);
    if (offset != 0xFFFFFFFF) return offset;
    // The zip64 field holds, in this order, each of these that is full in the record.
    std::size_t skipped = (little(header + 24, 4) == 0xFFFFFFFF ? 8 : 0) +
                          (little(header + 20, 4) == 0xFFFFFFFF ? 8 : 0);
    for (std::size_t at = 0; at + 4 <= extra.size();) {
        const auto* field = reinterpret_cast<const unsigned char*>(extra.data() + at);
        const std::size_t length = little(field + 2, 2);
        if (at + 4 + length > extra.size()) return std::nullopt;
        if (little(field, 2) == 0x0001) {
            if (skipped + 8 > length) return std::nullopt;
            return little(field + 4 + skipped, 8);
        }
        at += 4 + length;
    }
    return std::nullopt;
}

// The records of the directory that the end record at `end` describes, when each of its records
// matches the entry of the same index in the zip reader's (name and CRC-32); none when
// it does not, or can't be read.
std::optional<DirectoryRecords> records_at(int fd, zip_t* archive, std::uint64_t end,
                                           std::uint64_t count) {
    const auto directory = directory_of(fd, end);
    if (!directory || directory->count != count) return std::nullopt;
    DirectoryRecords found;
    found.local_headers.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, 1 << 16)));
    std::uint64_t offset = directory->offset;
    for (zip_uint64_t i = 0; i < count; ++i) {
        unsigned char header[46];
        if (!read_at(fd, offset, header, sizeof header) ||
            std::memcmp(header, "PK\x01\x02", 4) != 0)
            return std::nullopt;
        const std::uint64_t name_length = little(header + 28, 2);
        std::string raw(name_length, '\0');
        if (!read_at(fd, offset + sizeof header, raw.data(), raw.size())) return std::nullopt;
        std::string extra(little(header + 30, 2), '\0');
        if (!read_at(fd, offset + sizeof header + name_length, extra.data(), extra.size()))
            return std::nullopt;
        offset += sizeof header + name_length + extra.size() + little(header + 32, 2);
        const char* given = zip_get_name(archive, i, ZIP_FL_ENC_RAW);
        std::string spaced = raw;
        std::replace(spaced.begin(), spaced.end(), '\0', ' ');
        if (given == nullptr || spaced != given) return std::nullopt;
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive, i, ZIP_FL_UNCHANGED, &st) != 0) return std::nullopt;
        if ((st.valid & ZIP_STAT_CRC) != 0 && st.crc != little(header + 16, 4)) return std::nullopt;
        // An entry whose local header can't be found is read by the zip reader alone.
        found.local_headers.push_back(local_header_of(header, extra).value_or(no_header));
        if (raw.find('\0') != std::string::npos) found.names_with_nul.emplace(i, std::move(raw));
    }
    return found;
}

// The records read from the central directory itself, from the same directory the zip reader
// read. The reader chooses among the end records near the end of the archive by rules of its
// own; the program takes the directory of every end record that matches the reader's entries,
// and these must all be the same: an archive where two of them differ (where the reader's choice
// decides which data an entry has) fails, as does one where none matches.
std::expected<DirectoryRecords, DirectoryFault> read_directory(int fd, zip_t* archive) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::unexpected(DirectoryFault::Unreadable);
    const auto size = static_cast<std::uint64_t>(st.st_size);
    const auto count = static_cast<std::uint64_t>(zip_get_num_entries(archive, 0));
    // The end record (22 bytes) sits within the last 64 KiB and its comment; the reader looks
    // there and 20 bytes further back, for a zip64 locator.
    constexpr std::uint64_t tail_size = 22 + 65536 + 20;
    const std::uint64_t tail_start = size > tail_size ? size - tail_size : 0;
    std::string tail(size - tail_start, '\0');
    if (!read_at(fd, tail_start, tail.data(), tail.size()))
        return std::unexpected(DirectoryFault::Unreadable);
    int candidates = 0;
    std::optional<DirectoryRecords> chosen;
    for (std::size_t at = tail.size() >= 22 ? tail.size() - 22 + 1 : 0; at-- > 0;) {
        if (tail.compare(at, 4, "PK\x05\x06") != 0) continue;
        if (++candidates > 16) return std::unexpected(DirectoryFault::Unreadable);
        auto found = records_at(fd, archive, tail_start + at, count);
        if (!found) continue;
        if (chosen && *chosen != *found) return std::unexpected(DirectoryFault::Ambiguous);
        if (!chosen) chosen = std::move(found);
    }
    if (!chosen) return std::unexpected(DirectoryFault::Unreadable);
    return std::move(*chosen);
}

std::string too_deep(std::string_view name) {
    return vokra_daxel_base::utf8::lossy(name) + " nests deeper than " +
           std::to_string(folder_depth_limit) + " folders";
}

// The entry's name as a relative path, or nothing when it is absolute or climbs above the
// archive's root ("a/../b" stays inside, "../b" and "a/../../b" do not).
std::optional<fs::path> safe_relative_path(std::string_view name) {
    if (name.find('\0') != std::string_view::npos) return std::nullopt;
    if (name.starts_with('/')) return std::nullopt;
    std::size_t depth = 0;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        const std::string_view part = name.substr(start, end - start);
        if (part == "..") {
            if (depth == 0) return std::nullopt;
            --depth;
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
        start = end + 1;
    }
    return fs::path(std::string(name));
}

// The number of named components left once "." and ".." are worked out.
std::size_t depth_of(const fs::path& path) {
    std::size_t depth = 0;
    for (const fs::path& part : path) {
        if (part == "..")
            depth = depth > 0 ? depth - 1 : 0;
        else if (!part.empty() && part != "." && part != "/")
            ++depth;
    }
    return depth;
}

// Entries of macOS's resource forks and Finder data: "__MACOSX" folders and "._" files.
bool is_skipped(const fs::path& path) {
    for (const fs::path& part : path) {
        const std::string& text = part.native();
        if (text == "." || text == "..") continue;
        if (text == "__MACOSX" || text.starts_with("._")) return true;
    }
    return false;
}

// Whether the entry is one the program places: a file or a folder, or a link (written as a
// file). An entry made on Unix that records a device, a pipe or a socket is not.
bool is_placed_type(zip_t* archive, zip_uint64_t index) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0 ||
        system != ZIP_OPSYS_UNIX)
        return true;
    const mode_t type = static_cast<mode_t>(attributes >> 16) & S_IFMT;
    return type == 0 || type == S_IFREG || type == S_IFDIR || type == S_IFLNK;
}

bool names_folder(std::string_view name) { return name.ends_with('/') || name.ends_with('\\'); }

// The Unix mode an entry records: its upper attribute bits when made on Unix, a mode from the
// directory and read-only attributes when made on MS-DOS, none otherwise or when there are none.
std::optional<mode_t> unix_mode(zip_t* archive, zip_uint64_t index) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) {
        return std::nullopt;
    }
    if (attributes == 0) return std::nullopt;
    if (system == ZIP_OPSYS_UNIX) return static_cast<mode_t>(attributes >> 16);
    if (system == ZIP_OPSYS_DOS) {
        mode_t mode = (attributes & 0x10) != 0 ? (S_IFDIR | 0775) : (S_IFREG | 0664);
        if ((attributes & 0x01) != 0) mode &= 0555;
        return mode;
    }
    return std::nullopt;
}

// Pieces of an entry's data handed to the workers at a time, and how much may wait for them.
constexpr std::size_t piece_size = 256 * 1024;
constexpr std::size_t bytes_waiting = 8 * 1024 * 1024;
constexpr std::size_t files_open = 64;
constexpr std::size_t most_workers = 8;

// Deflate data without encryption is read raw and inflated by the workers; any other entry is
// decompressed (and its CRC-32 checked) by the zip reader itself. So is an entry with no data at
// all, which the zip reader gives as an empty file.
bool inflated_by_workers(const zip_stat_t& st) {
    return (st.valid & ZIP_STAT_COMP_METHOD) != 0 && (st.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 &&
           (st.valid & ZIP_STAT_CRC) != 0 && (st.valid & ZIP_STAT_COMP_SIZE) != 0 &&
           st.comp_method == ZIP_CM_DEFLATE && st.encryption_method == ZIP_EM_NONE &&
           st.comp_size > 0;
}

// Where an entry's compressed data lies, found as the zip reader finds it: after the fixed part
// of its local header at `local`, its name and its extra fields. None when that header can't be
// read.
std::optional<ArchiveRange> compressed_data(int fd, std::uint64_t local, std::uint64_t length) {
    unsigned char header[30];
    if (local == no_header || !read_at(fd, local, header, sizeof header) ||
        std::memcmp(header, "PK\x03\x04", 4) != 0)
        return std::nullopt;
    return ArchiveRange{
        .archive = fd,
        .offset = local + sizeof header + little(header + 26, 2) + little(header + 28, 2),
        .length = length};
}

// The first entry, in the order of where they lie, whose local header or data begins inside
// another entry's: entries that share their data would make a small archive unpack into a great
// many bytes. Entries whose local header can't be read, or whose data runs past the end of the
// archive (`size` bytes), are left to fail when they are read.
std::optional<zip_uint64_t> overlapping_entry(int fd, zip_t* archive,
                                              const DirectoryRecords& records, std::uint64_t size) {
    struct Span {
        std::uint64_t start;
        std::uint64_t end;
        zip_uint64_t index;
    };
    std::vector<Span> spans;
    spans.reserve(records.local_headers.size());
    for (zip_uint64_t i = 0; i < records.local_headers.size(); ++i) {
        const std::uint64_t local = records.local_headers[i];
        zip_stat_t st;
        zip_stat_init(&st);
        if (local == no_header || zip_stat_index(archive, i, 0, &st) != 0 ||
            (st.valid & ZIP_STAT_COMP_SIZE) == 0)
            continue;
        const auto data = compressed_data(fd, local, st.comp_size);
        if (!data || data->offset > size || data->length > size - data->offset) continue;
        spans.push_back({local, data->offset + data->length, i});
    }
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) {
        return a.start != b.start ? a.start < b.start : a.index < b.index;
    });
    std::uint64_t reached = 0;
    for (const Span& span : spans) {
        if (span.start < reached) return span.index;
        reached = std::max(reached, span.end);
    }
    return std::nullopt;
}

// Opens the file `out` for an entry, creating its parent folders, and hands it to the workers:
// with the place of its raw deflate data in the archive when given (the workers read and
// inflate it), else with the entry's data read here. Stops early once the workers have failed.
void hand_over(FileWorkers& workers, zip_t* archive, zip_uint64_t index, zip_file_t* entry,
               std::uint32_t crc, std::optional<ArchiveRange> range, const fs::path& out) {
    const fs::path parent = out.parent_path();
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) return workers.fail(index, io_error_at(parent, ec));

    // Emptied by the workers once no earlier entry still writes to the same file.
    Descriptor file(::open(out.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
    if (!file.valid()) return workers.fail(index, io_error_at_errno(out));
    auto job = workers.start(FileJob{.order = index,
                                     .out = out,
                                     .file = std::move(file),
                                     .mode = unix_mode(archive, index),
                                     .raw_deflate = range.has_value(),
                                     .crc = crc,
                                     .range = range});
    if (!job || range) return;
    // A piece holds no more memory than its bytes, which are what the bound on waiting pieces
    // counts: a short one is copied out of the buffer.
    FileWorkers::Piece buffer(piece_size);
    for (;;) {
        const zip_int64_t got = zip_fread(entry, buffer.data(), buffer.size());
        if (got < 0) {
            return workers.fail(index, io_error_at(out, read_failure(zip_file_get_error(entry))),
                                job.get());
        }
        if (got == 0) break;
        FileWorkers::Piece piece;
        if (static_cast<std::size_t>(got) == buffer.size()) {
            piece = std::exchange(buffer, FileWorkers::Piece(piece_size));
        } else {
            piece.assign(buffer.begin(), buffer.begin() + got);
        }
        if (!workers.add(*job, std::move(piece))) return;
    }
    workers.finish(*job);
}

}  // namespace

Result<void> unpack_zip(int fd, const fs::path& destination, UnpackThreads threads) {
    // The reader takes over the descriptor it is given, so it gets its own copy.
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0) return std::unexpected(Error{Error::Archive{"i/o error"}});
    int code = 0;
    ZipArchive archive(zip_fdopen(own, 0, &code));
    if (!archive) {
        ::close(own);
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        Error failure = archive_error(&error);
        zip_error_fini(&error);
        return std::unexpected(std::move(failure));
    }

    const auto directory = read_directory(fd, archive.get());
    if (!directory) {
        return std::unexpected(Error{Error::Archive{
            directory.error() == DirectoryFault::Ambiguous
                ? "invalid Zip archive: it holds more than one central directory"
                : "invalid Zip archive: the central directory's names can't be read"}});
    }

    // An entry's name as the failures give it: with its NUL bytes, which the reader turns into
    // spaces.
    const auto name_of = [&](zip_uint64_t index) -> std::optional<std::string> {
        const auto raw_name = directory->names_with_nul.find(index);
        if (raw_name != directory->names_with_nul.end()) return raw_name->second;
        const char* decoded = zip_get_name(archive.get(), index, 0);
        if (decoded == nullptr) return std::nullopt;
        return std::string(decoded);
    };
    struct stat file_stat {};
    if (::fstat(fd, &file_stat) != 0) return std::unexpected(Error{Error::Archive{"i/o error"}});
    const auto size = static_cast<std::uint64_t>(file_stat.st_size);
    if (const auto overlapping = overlapping_entry(fd, archive.get(), *directory, size)) {
        const auto name = name_of(*overlapping);
        if (!name) return std::unexpected(archive_error(zip_get_error(archive.get())));
        return std::unexpected(Error{
            Error::Archive{vokra_daxel_base::utf8::lossy(*name) + " overlaps another entry"}});
    }

    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    FileWorkers workers(threads == UnpackThreads::CallingOnly
                            ? 0
                            : std::min<std::size_t>(
                                  std::max(1u, std::thread::hardware_concurrency()), most_workers),
                        bytes_waiting, files_open);
    // Every failure goes to the workers, which give the first in the archive's order once the
    // files before it are written.
    const auto failed = [&](zip_uint64_t index, Error error) {
        workers.fail(index, std::move(error));
        return workers.wait();
    };
    for (zip_int64_t i = 0; i < count && !workers.failed(); ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive.get(), index, 0, &st) != 0)
            return failed(index, archive_error(zip_get_error(archive.get())));
        // Raw data is read by the workers themselves, from where its local header says it lies;
        // an entry whose header can't be found that way is left to the zip reader.
        std::optional<ArchiveRange> range;
        if (inflated_by_workers(st))
            range = compressed_data(fd, directory->local_headers[index], st.comp_size);
        const bool raw = range.has_value();
        ZipEntry entry(zip_fopen_index(archive.get(), index, raw ? ZIP_FL_COMPRESSED : 0));
        if (!entry) return failed(index, archive_error(zip_get_error(archive.get())));
        const auto given_name = name_of(index);
        if (!given_name) return failed(index, archive_error(zip_get_error(archive.get())));
        const std::string_view name = *given_name;

        const std::optional<fs::path> path = safe_relative_path(name);
        if (!path) {
            return failed(index, Error{Error::Archive{vokra_daxel_base::utf8::lossy(name) +
                                                      " points outside the archive"}});
        }
        if (is_skipped(*path)) continue;
        if (!is_placed_type(archive.get(), index)) continue;
        if (depth_of(*path) > folder_depth_limit)
            return failed(index, Error{Error::Archive{too_deep(name)}});

        const fs::path out = destination / *path;
        if (names_folder(name)) {
            std::error_code ec;
            fs::create_directories(out, ec);
            if (ec) return failed(index, io_error_at(out, ec));
            continue;
        }
        // Data said to run past the end of the archive fails as a read there would.
        if (range && (range->offset > size || range->length > size - range->offset)) {
            return failed(index, io_error_at(out, SystemError::from_text("Premature end of file")));
        }
        hand_over(workers, archive.get(), index, entry.get(), st.crc, range, out);
    }
    return workers.wait();
}

}  // namespace vokra_daxel
