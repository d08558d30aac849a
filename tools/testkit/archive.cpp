/*
 * Builds zip archives with libzip and gzip-compressed tar archives with libarchive from a list of
 * entries, entirely in memory, and reads either kind back with libarchive into the same entry
 * list. make_archive picks a writer by format, and write_archive picks the format from the file
 * name and saves the bytes. Every entry except an encrypted zip entry gets the fixed entry_time,
 * the gzip header carries no time and the tar output is not padded, so equal entries give equal
 * bytes. Failures while writing abort through broken_archive, while failures in reading return a
 * message; the tar writer and the reader switch the thread to UTF-8 names while they run.
 */
#include "tools/testkit/archive.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>
#include <sys/stat.h>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <ostream>
#include <set>

namespace vokra_daxel_testkit {

namespace {

// 2024-01-01 00:00:00 UTC: every entry carries it, so archives do not change between runs.
constexpr std::time_t entry_time = 1704067200;

// A write failure is treated as a broken test: the message goes to stderr and the process aborts,
// so callers of the writers never get an error value to check.
[[noreturn]] void broken_archive(const std::string& message) {
    std::fprintf(stderr, "can't make the test archive: %s\n", message.c_str());
    std::abort();
}

// Gives the full Unix mode with its file type bits, which both the zip external attributes and the
// tar headers need. Only the low 12 permission bits of entry.mode are kept, and a link ignores its
// mode and always gets 0777. Example: a file with mode 0644 gives S_IFREG | 0644, and a folder
// given 040755 keeps only 0755 before S_IFDIR is added.
std::uint32_t unix_mode(const ArchiveEntry& entry) {
    switch (entry.type) {
        case ArchiveEntry::Type::Folder: return S_IFDIR | (entry.mode & 07777);
        case ArchiveEntry::Type::Link: return S_IFLNK | 0777;
        case ArchiveEntry::Type::File: break;
    }
    return S_IFREG | (entry.mode & 07777);
}

// --- zip, written with libzip for control over each entry's attributes and encryption ---

struct ZipDiscard {
    // zip_discard frees the archive without writing it, so it only cleans up an archive that was
    // never closed successfully.
    void operator()(zip_t* zip) const { zip_discard(zip); }
};

std::string zip_message(zip_t* zip) { return zip_strerror(zip); }

// Adds one entry, then sets its attributes. The source views entry.data without copying (last
// argument 0), so the entry's bytes must outlive the archive until zip_close writes them;
// make_zip's caller holds them in the span. When zip_file_add fails, the source was not taken over
// and is freed here.
void add_zip_entry(zip_t* zip, const ArchiveEntry& entry) {
    zip_int64_t index = -1;
    if (entry.type == ArchiveEntry::Type::Folder) {
        index = zip_dir_add(zip, entry.path.c_str(), ZIP_FL_ENC_GUESS);
    } else {
        zip_source_t* source = zip_source_buffer(zip, entry.data.data(), entry.data.size(), 0);
        if (source == nullptr) broken_archive(zip_message(zip));
        index = zip_file_add(zip, entry.path.c_str(), source, ZIP_FL_ENC_GUESS);
        if (index < 0) zip_source_free(source);
    }
    if (index < 0) broken_archive(entry.path + ": " + zip_message(zip));
    const auto at = static_cast<zip_uint64_t>(index);

    // libzip 1.7 makes the password check byte of an encrypted entry from the time the entry
    // was made, so a changed time would make every password wrong.
    bool ok = entry.password || zip_file_set_mtime(zip, at, entry_time, 0) == 0;
    // Given DOS attributes are written as they are, with the MS-DOS host. Otherwise the Unix mode
    // goes in the high 16 bits and the DOS folder bit in the low bits. Example: a folder of mode
    // 0755 gives (S_IFDIR | 0755) << 16 | 0x10.
    if (entry.dos_attributes) {
        ok = ok && zip_file_set_external_attributes(zip, at, 0, ZIP_OPSYS_DOS,
                                                    *entry.dos_attributes) == 0;
    } else {
        const std::uint32_t dos_folder = entry.type == ArchiveEntry::Type::Folder ? 0x10 : 0;
        ok = ok && zip_file_set_external_attributes(zip, at, 0, ZIP_OPSYS_UNIX,
                                                    unix_mode(entry) << 16 | dos_folder) == 0;
    }
    // A link's target is its data, and that data is stored without compression.
    if (entry.type == ArchiveEntry::Type::Link)
        ok = ok && zip_set_file_compression(zip, at, ZIP_CM_STORE, 0) == 0;
    if (entry.password)
        ok = ok &&
             zip_file_set_encryption(zip, at, ZIP_EM_TRAD_PKWARE, entry.password->c_str()) == 0;
    // Every attribute call is chained through ok, so the first failure skips the rest and the
    // message names the entry.
    if (!ok) broken_archive(entry.path + ": " + zip_message(zip));
}

// Reads the whole buffer source from its start. It is called after zip_close, when the source
// holds the finished archive.
std::string read_source(zip_source_t* source) {
    if (zip_source_open(source) < 0) broken_archive(zip_error_strerror(zip_source_error(source)));
    std::string out;
    char buffer[16384];
    for (;;) {
        const zip_int64_t count = zip_source_read(source, buffer, sizeof buffer);
        if (count < 0) broken_archive(zip_error_strerror(zip_source_error(source)));
        if (count == 0) break;
        out.append(buffer, static_cast<std::size_t>(count));
    }
    zip_source_close(source);
    return out;
}

// Writes to an in-memory source instead of a file. The source gets an extra reference first,
// because closing the archive releases the archive's own reference, and without the extra one the
// written bytes would be gone before read_source.
std::string make_zip(std::span<const ArchiveEntry> entries) {
    // libzip writes nothing at all for an archive without entries; the empty zip is its end
    // record alone.
    if (entries.empty()) return std::string("PK\x05\x06", 4) + std::string(18, '\0');

    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (buffer == nullptr) broken_archive(zip_error_strerror(&error));
    zip_source_keep(buffer);  // the archive below releases its reference on close
    // This holder drops the extra reference once the bytes have been read out.
    const std::unique_ptr<zip_source_t, decltype(&zip_source_free)> keep(buffer, &zip_source_free);

    std::unique_ptr<zip_t, ZipDiscard> zip(zip_open_from_source(buffer, ZIP_TRUNCATE, &error));
    if (!zip) broken_archive(zip_error_strerror(&error));
    for (const ArchiveEntry& entry : entries) add_zip_entry(zip.get(), entry);
    // On success zip_close writes the archive into the source and frees the zip, which is why the
    // pointer is then released rather than discarded.
    if (zip_close(zip.get()) < 0) broken_archive(zip_message(zip.get()));
    zip.release();  // closed
    return read_source(buffer);
}

// --- gzip-compressed tar, written with libarchive ---

// Makes libarchive take names as UTF-8 on this thread while it lives, whatever the process's
// locale (under the C locale it fails on, or even crashes over, a non-ASCII name).
class Utf8Names {
public:
    // newlocale fails where no C.UTF-8 locale exists. The thread's locale is then left as it is,
    // and the destructor restores nothing.
    Utf8Names() : utf8_(newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr)) {
        if (utf8_) previous_ = uselocale(utf8_);
    }
    ~Utf8Names() {
        if (!utf8_) return;
        // uselocale affects only this thread, so restoring the previous locale before freeing the
        // UTF-8 one leaves the thread as it was.
        uselocale(previous_);
        freelocale(utf8_);
    }
    Utf8Names(const Utf8Names&) = delete;
    Utf8Names& operator=(const Utf8Names&) = delete;

private:
    locale_t utf8_;
    locale_t previous_ = nullptr;
};

struct ArchiveFree {
    void operator()(archive* a) const { archive_write_free(a); }
};

struct EntryFree {
    void operator()(archive_entry* e) const { archive_entry_free(e); }
};

// libarchive's message, which it may not have.
std::string message_of(archive* a) {
    const char* text = archive_error_string(a);
    return text ? text : "unknown libarchive error";
}

// A warning (such as a name that the C locale can't show) leaves the entry intact.
bool good(int status) { return status == ARCHIVE_OK || status == ARCHIVE_WARN; }

// Write callback for archive_write_open. It appends each block that libarchive hands over to the
// string passed as client data and reports the whole length as written, so a write never fails.
la_ssize_t append_to_string(archive*, void* out, const void* bytes, std::size_t length) {
    static_cast<std::string*>(out)->append(static_cast<const char*>(bytes), length);
    return static_cast<la_ssize_t>(length);
}

// Sets up the writer before any entry: the pax restricted format, gzip with its timestamp option
// unset so the header carries no time, and one byte per last block so the output is not padded to
// a full block. The output string is the client data of every write.
std::string make_tar_gz(std::span<const ArchiveEntry> entries) {
    std::string out;
    const Utf8Names utf8_names;
    const std::unique_ptr<archive, ArchiveFree> tar(archive_write_new());
    archive* a = tar.get();
    if (archive_write_set_format_pax_restricted(a) != ARCHIVE_OK ||
        archive_write_add_filter_gzip(a) != ARCHIVE_OK ||
        archive_write_set_filter_option(a, "gzip", "timestamp", nullptr) != ARCHIVE_OK ||
        archive_write_set_bytes_in_last_block(a, 1) != ARCHIVE_OK ||
        archive_write_open(a, &out, nullptr, append_to_string, nullptr) != ARCHIVE_OK)
        broken_archive(message_of(a));

    // Each entry gets a fresh header. Only files carry a size and data. Folders and links write a
    // header alone, with a link's target inside the header. An empty file makes no data call.
    for (const ArchiveEntry& entry : entries) {
        const std::unique_ptr<archive_entry, EntryFree> header(archive_entry_new());
        archive_entry* e = header.get();
        archive_entry_set_pathname_utf8(e, entry.path.c_str());
        archive_entry_set_mode(e, unix_mode(entry));
        archive_entry_set_mtime(e, entry_time, 0);
        if (entry.type == ArchiveEntry::Type::Link)
            archive_entry_set_symlink_utf8(e, entry.data.c_str());
        if (entry.type == ArchiveEntry::Type::File)
            archive_entry_set_size(e, static_cast<la_int64_t>(entry.data.size()));
        if (!good(archive_write_header(a, e))) broken_archive(entry.path + ": " + message_of(a));
        if (entry.type == ArchiveEntry::Type::File && !entry.data.empty() &&
            archive_write_data(a, entry.data.data(), entry.data.size()) < 0)
            broken_archive(entry.path + ": " + message_of(a));
    }
    // Closing flushes the gzip stream and the tar end blocks into out; until then out is
    // incomplete.
    if (archive_write_close(a) != ARCHIVE_OK) broken_archive(message_of(a));
    return out;
}

struct ReadFree {
    void operator()(archive* a) const { archive_read_free(a); }
};

}  // namespace

ArchiveEntry file_entry(std::string path, std::string contents, unsigned mode) {
    return {.type = ArchiveEntry::Type::File,
            .path = std::move(path),
            .data = std::move(contents),
            .mode = mode};
}

ArchiveEntry folder_entry(std::string path, unsigned mode) {
    return {.type = ArchiveEntry::Type::Folder, .path = std::move(path), .mode = mode};
}

// The mode is fixed at 0777, matching the 0777 that unix_mode always writes for a link.
ArchiveEntry link_entry(std::string path, std::string target) {
    return {.type = ArchiveEntry::Type::Link,
            .path = std::move(path),
            .data = std::move(target),
            .mode = 0777};
}

// Walks each path's slashes from left to right and adds a folder entry for each prefix not yet
// seen, before the entry itself. Example: a file "a/b/c.txt" followed by folder "a" yields folder
// "a", folder "a/b" and the file, and the later "a" is dropped. For "/etc/x" the empty prefix
// before the first slash is skipped, so only "/etc" is added.
std::vector<ArchiveEntry> with_parent_folders(std::span<const ArchiveEntry> entries) {
    std::vector<ArchiveEntry> out;
    std::set<std::string> folders;
    for (const ArchiveEntry& entry : entries) {
        for (std::size_t slash = entry.path.find('/'); slash != std::string::npos;
             slash = entry.path.find('/', slash + 1)) {
            std::string parent = entry.path.substr(0, slash);
            if (!parent.empty() && folders.insert(parent).second)
                out.push_back(folder_entry(std::move(parent)));
        }
        // A given folder whose path is already in the set is dropped. A folder given before its
        // children is recorded here, so its children add no duplicate and it keeps its own mode.
        if (entry.type == ArchiveEntry::Type::Folder && !folders.insert(entry.path).second)
            continue;
        out.push_back(entry);
    }
    return out;
}

// types follows the order of ArchiveEntry::Type, so the enum value indexes it directly. The mode
// is shown in octal, padded to four digits, such as 0644.
void PrintTo(const ArchiveEntry& entry, std::ostream* out) {
    static constexpr const char* types[] = {"file", "folder", "link"};
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", entry.mode);
    *out << types[static_cast<int>(entry.type)] << " \"" << entry.path << "\" " << mode;
    if (entry.type == ArchiveEntry::Type::Link) *out << " -> \"" << entry.data << "\"";
    if (entry.type == ArchiveEntry::Type::File) *out << ", " << entry.data.size() << " bytes";
    if (entry.dos_attributes) *out << ", MS-DOS attributes " << *entry.dos_attributes;
    if (entry.password) *out << ", encrypted";
}

// The match is case-sensitive, so "x.TGZ" counts as a zip.
ArchiveFormat archive_format_of(std::string_view file_name) {
    return file_name.ends_with(".tar.gz") || file_name.ends_with(".tgz") ? ArchiveFormat::TarGz
                                                                         : ArchiveFormat::Zip;
}

std::string make_archive(ArchiveFormat format, std::span<const ArchiveEntry> entries) {
    return format == ArchiveFormat::Zip ? make_zip(entries) : make_tar_gz(entries);
}

// Stream errors are checked once, after close, which covers a failed open, write or flush; a
// failed write may leave a partial file. Making the bytes raises no error here, since make_archive
// aborts instead.
std::expected<void, std::string> write_archive(const std::filesystem::path& path,
                                               std::span<const ArchiveEntry> entries) {
    const std::string bytes = make_archive(archive_format_of(path.filename().string()), entries);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) return std::unexpected("can't write " + path.string());
    return {};
}

// Accepts gzip-filtered or plain tar and zip, and the empty format lets zero bytes read as an
// archive with no entries. The UTF-8 locale is held for the whole read, so non-ASCII names come
// back as they were written.
std::expected<std::vector<ArchiveEntry>, std::string> read_archive(std::string_view bytes) {
    const Utf8Names utf8_names;
    const std::unique_ptr<archive, ReadFree> reader(archive_read_new());
    archive* a = reader.get();
    archive_read_support_filter_gzip(a);
    archive_read_support_format_tar(a);
    archive_read_support_format_zip(a);
    archive_read_support_format_empty(a);
    if (archive_read_open_memory(a, bytes.data(), bytes.size()) != ARCHIVE_OK)
        return std::unexpected(message_of(a));

    std::vector<ArchiveEntry> entries;
    archive_entry* e = nullptr;
    for (;;) {
        const int status = archive_read_next_header(a, &e);
        if (status == ARCHIVE_EOF) break;
        // A warning still yields the header, so only worse statuses end the read with libarchive's
        // message.
        if (!good(status)) return std::unexpected(message_of(a));

        ArchiveEntry entry;
        const char* path = archive_entry_pathname_utf8(e);
        entry.path = path ? path : "";
        // A folder path read back can end in a slash; dropping it gives the form in which
        // ArchiveEntry paths are written.
        if (entry.path.ends_with('/')) entry.path.pop_back();
        // Only the permission bits are kept, the same range that unix_mode writes from, so an
        // entry read back can compare equal to a planned one.
        entry.mode = archive_entry_perm(e);
        switch (archive_entry_filetype(e)) {
            case AE_IFDIR: entry.type = ArchiveEntry::Type::Folder; break;
            case AE_IFLNK: {
                entry.type = ArchiveEntry::Type::Link;
                const char* target = archive_entry_symlink_utf8(e);
                entry.data = target ? target : "";
                break;
            }
            // Anything that is neither a folder nor a link, regular files included, stays a File
            // and gets all of its data.
            default: {
                char buffer[16384];
                for (;;) {
                    const la_ssize_t count = archive_read_data(a, buffer, sizeof buffer);
                    if (count < 0) return std::unexpected(message_of(a));
                    if (count == 0) break;
                    entry.data.append(buffer, static_cast<std::size_t>(count));
                }
            }
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

}  // namespace vokra_daxel_testkit
