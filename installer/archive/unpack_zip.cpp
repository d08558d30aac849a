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

// Marks an entry whose local header libzip did not look for (an entry with no data) or could not
// read.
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

// The archive as libzip reads it: its reads go through here, to the archive's descriptor, and
// while the program watches, the first place libzip seeks to is noted. Opening an entry,
// libzip first seeks to the entry's local header: so the program learns where libzip itself
// takes each entry's data to lie, from the directory libzip chose, instead of searching again.
class ArchiveSource {
public:
    ArchiveSource(int fd, std::uint64_t size) : fd_(fd), size_(size) { zip_error_init(&error_); }
    ~ArchiveSource() { zip_error_fini(&error_); }
    ArchiveSource(const ArchiveSource&) = delete;
    ArchiveSource& operator=(const ArchiveSource&) = delete;

    // A libzip source over the archive; libzip owns it once it opens an archive from it.
    zip_source_t* make(zip_error_t* error) { return zip_source_function_create(command, this, error); }

    // Notes the first place sought from now on.
    void watch() {
        watching_ = true;
        sought_.reset();
    }
    // Stops noting; gives the place noted, if any.
    std::optional<std::uint64_t> sought() {
        watching_ = false;
        return sought_;
    }

private:
    static zip_int64_t command(void* state, void* data, zip_uint64_t length, zip_source_cmd_t cmd) {
        return static_cast<ArchiveSource*>(state)->answer(data, length, cmd);
    }

    zip_int64_t answer(void* data, zip_uint64_t length, zip_source_cmd_t cmd) {
        switch (cmd) {
            case ZIP_SOURCE_OPEN: position_ = 0; return 0;
            case ZIP_SOURCE_READ: {
                if (position_ >= size_) return 0;
                const std::uint64_t count = std::min<std::uint64_t>(length, size_ - position_);
                ssize_t got = 0;
                do {
                    got = ::pread(fd_, data, count, static_cast<off_t>(position_));
                } while (got < 0 && errno == EINTR);
                if (got < 0) {
                    zip_error_set(&error_, ZIP_ER_READ, errno);
                    return -1;
                }
                position_ += static_cast<std::uint64_t>(got);
                return got;
            }
            case ZIP_SOURCE_CLOSE: return 0;
            case ZIP_SOURCE_STAT: {
                auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &error_);
                if (st == nullptr) return -1;
                zip_stat_init(st);
                st->size = size_;
                st->valid |= ZIP_STAT_SIZE;
                return sizeof(zip_stat_t);
            }
            case ZIP_SOURCE_ERROR: return zip_error_to_data(&error_, data, length);
            case ZIP_SOURCE_FREE: return 0;
            case ZIP_SOURCE_SEEK: {
                const zip_int64_t to =
                    zip_source_seek_compute_offset(position_, size_, data, length, &error_);
                if (to < 0) return -1;
                position_ = static_cast<std::uint64_t>(to);
                if (watching_ && !sought_) sought_ = position_;
                return 0;
            }
            case ZIP_SOURCE_TELL: return static_cast<zip_int64_t>(position_);
            case ZIP_SOURCE_SUPPORTS:
                return zip_source_make_command_bitmap(
                    ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                    ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                    ZIP_SOURCE_SUPPORTS, -1);
            default: zip_error_set(&error_, ZIP_ER_OPNOTSUPP, 0); return -1;
        }
    }

    int fd_;
    std::uint64_t size_;
    std::uint64_t position_ = 0;
    zip_error_t error_;
    bool watching_ = false;
    std::optional<std::uint64_t> sought_;
};

// Where libzip takes each entry's local header to lie, by index: what it seeks to when it opens
// the entry (raw, so neither a password nor a decompressor is needed). None for an entry
// without data, whose header libzip never reads, and for one whose header it can't read.
std::vector<std::uint64_t> local_headers(zip_t* archive, ArchiveSource& source) {
    const auto count = static_cast<zip_uint64_t>(zip_get_num_entries(archive, 0));
    std::vector<std::uint64_t> headers;
    headers.reserve(static_cast<std::size_t>(std::min<zip_uint64_t>(count, 1 << 16)));
    for (zip_uint64_t i = 0; i < count; ++i) {
        source.watch();
        ZipEntry entry(zip_fopen_index(archive, i, ZIP_FL_ENCRYPTED));
        const std::optional<std::uint64_t> sought = source.sought();
        headers.push_back(entry && sought ? *sought : no_header);
    }
    zip_error_clear(archive);
    return headers;
}

// The central directory as an end record describes it: where it lies, how long it is, how many
// records it holds.
struct Directory {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint64_t count = 0;

    bool operator==(const Directory&) const = default;
};

// The directory that the end record at `at` describes, read as libzip reads it: through the
// zip64 end record when a zip64 locator stands right before it, else from its own fields (so a
// count of 0xFFFF is 65,535 entries). It must end before the record that describes it.
std::optional<Directory> directory_of(int fd, std::uint64_t at) {
    unsigned char end[22];
    if (!read_at(fd, at, end, sizeof end)) return std::nullopt;
    Directory directory{little(end + 16, 4), little(end + 12, 4), little(end + 10, 2)};
    std::uint64_t described_at = at;
    unsigned char locator[20];
    if (at >= sizeof locator && read_at(fd, at - sizeof locator, locator, sizeof locator) &&
        std::memcmp(locator, "PK\x06\x07", 4) == 0) {
        unsigned char end64[56];
        described_at = little(locator + 8, 8);
        if (!read_at(fd, described_at, end64, sizeof end64) ||
            std::memcmp(end64, "PK\x06\x06", 4) != 0)
            return std::nullopt;
        directory = Directory{little(end64 + 48, 8), little(end64 + 40, 8), little(end64 + 32, 8)};
    }
    if (directory.offset > described_at || directory.size > described_at - directory.offset)
        return std::nullopt;
    return directory;
}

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

// One record of a central directory: the entry's raw name (NUL bytes and all), its CRC-32 and
// where its local header lies.
struct Record {
    std::string name;
    std::uint32_t crc = 0;
    std::optional<std::uint64_t> local;
};

// What the program reads from the central directory itself, beside libzip: the raw names of
// the entries that hold a NUL byte, by index (libzip turns NUL into a space in every name it
// gives out).
using NamesWithNul = std::map<zip_uint64_t, std::string>;

// Whether the record is the entry of that index as libzip reads it: the same name (libzip shows
// a NUL byte as a space), CRC-32 and local header.
bool as_libzip_reads(zip_t* archive, zip_uint64_t index, const Record& record,
                     std::uint64_t header) {
    std::string spaced = record.name;
    std::replace(spaced.begin(), spaced.end(), '\0', ' ');
    const char* given = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
    zip_stat_t st;
    zip_stat_init(&st);
    return given != nullptr && spaced == given &&
           zip_stat_index(archive, index, ZIP_FL_UNCHANGED, &st) == 0 &&
           ((st.valid & ZIP_STAT_CRC) == 0 || st.crc == record.crc) &&
           (header == no_header || record.local == header);
}

// A directory read whole: whether its records are the entries as libzip reads them, and the raw
// names it gives that hold a NUL byte.
struct ReadDirectory {
    bool as_libzip_reads = true;
    NamesWithNul names;
};

// Reads a stretch of the archive from its start to its end, a piece at a time.
class StretchReader {
public:
    StretchReader(int fd, std::uint64_t start, std::uint64_t end)
        : fd_(fd), next_(start), end_(end) {}

    // The next `count` bytes; false when the stretch ends first or they can't be read.
    bool take(std::size_t count, std::string& out) {
        out.clear();
        if (end_ - next_ + (piece_.size() - at_) < count) return false;
        while (out.size() < count) {
            if (at_ == piece_.size()) {
                const std::size_t length =
                    static_cast<std::size_t>(std::min<std::uint64_t>(end_ - next_, 64 * 1024));
                piece_.assign(length, '\0');
                if (!read_at(fd_, next_, piece_.data(), length)) return false;
                next_ += length;
                at_ = 0;
            }
            const std::size_t part = std::min(count - out.size(), piece_.size() - at_);
            out.append(piece_, at_, part);
            at_ += part;
        }
        return true;
    }

private:
    int fd_;
    std::uint64_t next_;  // where the piece after the one held begins
    std::uint64_t end_;
    std::string piece_;
    std::size_t at_ = 0;
};

// The directory's records, each inside it, judged against the entries libzip read; none when
// one of them can't be read (then it is no directory at all).
std::optional<ReadDirectory> read_records(int fd, const Directory& directory, zip_t* archive,
                                          const std::vector<std::uint64_t>& headers) {
    ReadDirectory read;
    read.as_libzip_reads = directory.count == headers.size();
    StretchReader in(fd, directory.offset, directory.offset + directory.size);
    std::string header, extra, comment;
    Record record;
    for (std::uint64_t i = 0; i < directory.count; ++i) {
        if (!in.take(46, header) || header.compare(0, 4, "PK\x01\x02") != 0) return std::nullopt;
        const auto* fields = reinterpret_cast<const unsigned char*>(header.data());
        record.crc = static_cast<std::uint32_t>(little(fields + 16, 4));
        if (!in.take(little(fields + 28, 2), record.name) ||
            !in.take(little(fields + 30, 2), extra) || !in.take(little(fields + 32, 2), comment))
            return std::nullopt;
        record.local = local_header_of(fields, extra);
        if (read.as_libzip_reads && !as_libzip_reads(archive, i, record, headers[i]))
            read.as_libzip_reads = false;
        if (record.name.find('\0') != std::string::npos) read.names.emplace(i, record.name);
    }
    return read;
}

// Why the directory can't be taken as it is.
enum class DirectoryFault { Unreadable, Ambiguous };

// The central directories that the end records near the end of the archive lead to, judged
// against the entries libzip read. libzip chooses among them by rules of its own; where another
// one also reads whole and holds other entries, which entries an archive has depends on the
// reader, and the archive fails. The raw names come from the directory libzip read; they are
// needed only where libzip shows a space, which may stand for a NUL byte.
std::expected<NamesWithNul, DirectoryFault> read_directory(
    int fd, std::uint64_t size, zip_t* archive, const std::vector<std::uint64_t>& headers) {
    // The end record (22 bytes) sits within the last 64 KiB and its comment; a zip64 locator
    // may stand 20 bytes before it.
    constexpr std::uint64_t tail_size = 22 + 65536 + 20;
    const std::uint64_t tail_start = size > tail_size ? size - tail_size : 0;
    std::string tail(size - tail_start, '\0');
    if (!read_at(fd, tail_start, tail.data(), tail.size()))
        return std::unexpected(DirectoryFault::Unreadable);
    std::vector<Directory> seen;
    std::optional<NamesWithNul> chosen;
    for (std::size_t at = 0; at + 22 <= tail.size(); ++at) {
        if (tail.compare(at, 4, "PK\x05\x06") != 0) continue;
        const auto directory = directory_of(fd, tail_start + at);
        if (!directory || std::ranges::find(seen, *directory) != seen.end()) continue;
        seen.push_back(*directory);
        auto read = read_records(fd, *directory, archive, headers);
        if (!read) continue;  // not a directory at all
        if (!read->as_libzip_reads || (chosen && *chosen != read->names))
            return std::unexpected(DirectoryFault::Ambiguous);
        chosen = std::move(read->names);
    }
    if (chosen) return std::move(*chosen);
    // Without the directory's own bytes, a name with a space might hide a NUL byte.
    for (zip_uint64_t i = 0; i < headers.size(); ++i) {
        const char* given = zip_get_name(archive, i, ZIP_FL_ENC_RAW);
        if (given == nullptr || std::string_view(given).find(' ') != std::string_view::npos)
            return std::unexpected(DirectoryFault::Unreadable);
    }
    return NamesWithNul{};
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

// Where an entry's compressed data lies, as libzip finds it: after the fixed part of its local
// header at `local` (30 bytes), its name and its extra fields, whose lengths libzip reads there.
// None when there is no such header or those lengths can't be read.
std::optional<ArchiveRange> compressed_data(int fd, std::uint64_t local, std::uint64_t length) {
    unsigned char lengths[4];
    if (local == no_header || !read_at(fd, local + 26, lengths, sizeof lengths))
        return std::nullopt;
    return ArchiveRange{.archive = fd,
                        .offset = local + 30 + little(lengths, 2) + little(lengths + 2, 2),
                        .length = length};
}

// Where each entry's data lies, by index, as libzip takes it; none for an entry without data
// or whose local header can't be read.
std::vector<std::optional<ArchiveRange>> data_ranges(int fd, zip_t* archive,
                                                     const std::vector<std::uint64_t>& headers) {
    std::vector<std::optional<ArchiveRange>> ranges;
    ranges.reserve(headers.size());
    for (zip_uint64_t i = 0; i < headers.size(); ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        const bool sized =
            zip_stat_index(archive, i, 0, &st) == 0 && (st.valid & ZIP_STAT_COMP_SIZE) != 0;
        ranges.push_back(sized ? compressed_data(fd, headers[i], st.comp_size) : std::nullopt);
    }
    return ranges;
}

// Whether the range lies inside an archive of `size` bytes.
bool inside(const ArchiveRange& range, std::uint64_t size) {
    return range.offset <= size && range.length <= size - range.offset;
}

// The first entry, in the order of where they lie, whose local header or data begins inside
// another entry's: entries that share their data would make a small archive unpack into a great
// many bytes. Entries without data, whose local header can't be read or whose data runs past the
// end of the archive (`size` bytes) are left to fail at their turn.
std::optional<zip_uint64_t> overlapping_entry(const std::vector<std::uint64_t>& headers,
                                              const std::vector<std::optional<ArchiveRange>>& ranges,
                                              std::uint64_t size) {
    struct Span {
        std::uint64_t start;
        std::uint64_t end;
        zip_uint64_t index;
    };
    std::vector<Span> spans;
    spans.reserve(headers.size());
    for (zip_uint64_t i = 0; i < headers.size(); ++i) {
        const auto& data = ranges[i];
        if (!data || !inside(*data, size)) continue;
        spans.push_back({headers[i], data->offset + data->length, i});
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
    struct stat file_stat {};
    if (::fstat(fd, &file_stat) != 0) return std::unexpected(Error{Error::Archive{"i/o error"}});
    const auto size = static_cast<std::uint64_t>(file_stat.st_size);
    ArchiveSource source(fd, size);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* const reading = source.make(&error);
    ZipArchive archive(reading != nullptr ? zip_open_from_source(reading, ZIP_RDONLY, &error)
                                          : nullptr);
    if (!archive) {
        if (reading != nullptr) zip_source_free(reading);
        Error failure = archive_error(&error);
        zip_error_fini(&error);
        return std::unexpected(std::move(failure));
    }
    zip_error_fini(&error);

    const std::vector<std::uint64_t> headers = local_headers(archive.get(), source);
    const auto directory = read_directory(fd, size, archive.get(), headers);
    if (!directory) {
        return std::unexpected(Error{Error::Archive{
            directory.error() == DirectoryFault::Ambiguous
                ? "invalid Zip archive: it holds more than one central directory"
                : "invalid Zip archive: the central directory's names can't be read"}});
    }

    // An entry's name as the failures give it: with its NUL bytes, which the reader turns into
    // spaces.
    const auto name_of = [&](zip_uint64_t index) -> std::optional<std::string> {
        const auto raw_name = directory->find(index);
        if (raw_name != directory->end()) return raw_name->second;
        const char* decoded = zip_get_name(archive.get(), index, 0);
        if (decoded == nullptr) return std::nullopt;
        return std::string(decoded);
    };
    const std::vector<std::optional<ArchiveRange>> ranges = data_ranges(fd, archive.get(), headers);
    if (const auto overlapping = overlapping_entry(headers, ranges, size)) {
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
        // Raw deflate data is read by the workers themselves, from where libzip takes it to lie.
        const std::optional<ArchiveRange>& data = ranges[index];
        const bool raw = inflated_by_workers(st) && data.has_value();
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
        const bool past_end = data && !inside(*data, size);
        const bool placed_file =
            !is_skipped(*path) && is_placed_type(archive.get(), index) && !names_folder(name);
        // Every entry's data lies inside the archive, also one that is not placed: one that
        // runs past the end is a damaged archive, which libzip fails to read.
        if (past_end && !placed_file) {
            return failed(index, Error{Error::Archive{vokra_daxel_base::utf8::lossy(name) +
                                                      " runs past the end of the archive"}});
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
        if (past_end) {
            return failed(index, io_error_at(out, SystemError::from_text("Premature end of file")));
        }
        hand_over(workers, archive.get(), index, entry.get(), st.crc,
                  raw ? data : std::nullopt, out);
    }
    return workers.wait();
}

}  // namespace vokra_daxel
