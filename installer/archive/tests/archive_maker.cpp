/*
 * Builds the archives the tests unpack. Tars and tar.gz files go through libarchive's writer under
 * a UTF-8 locale, and zips go through libzip. Other zips are laid out byte by byte, for shapes the
 * writers won't produce, such as entries that share a local header or have no deflate stream. Each
 * library call's result goes through check(), which throws std::runtime_error naming the entry or
 * path, so a test stops at a broken build instead of reading a half-written archive. write_tar
 * fills both the in-memory tar and the gzip-compressed file.
 */
#include "installer/archive/tests/archive_maker.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <zip.h>
#include <zlib.h>

#include <locale.h>

#include <memory>
#include <stdexcept>

namespace vokra_daxel::testing {

namespace {

void check(bool ok, const std::string& what) {
    // Throwing means no maker function needs an error path of its own, and a failing build aborts
    // the test that called it.
    if (!ok) throw std::runtime_error("making a test archive failed: " + what);
}

// Switches this thread to a UTF-8 locale while a tar is written, as on a maker's machine, so
// that names beyond ASCII are stored as UTF-8.
class Utf8Locale {
public:
    Utf8Locale() : locale_(newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0))) {
        // When C.UTF-8 can't be made, locale_ stays null and nothing is switched: names are then
        // written under the thread's existing locale, and the destructor restores nothing.
        if (locale_ != static_cast<locale_t>(0)) previous_ = uselocale(locale_);
    }
    Utf8Locale(const Utf8Locale&) = delete;
    Utf8Locale& operator=(const Utf8Locale&) = delete;
    ~Utf8Locale() {
        if (locale_ == static_cast<locale_t>(0)) return;
        uselocale(previous_);
        freelocale(locale_);
    }

private:
    locale_t locale_;
    locale_t previous_ = LC_GLOBAL_LOCALE;
};

void write_tar(struct archive* writer, const std::vector<TarEntry>& entries) {
    // Held for the whole loop, so that every entry's name is stored as UTF-8. The locale is
    // restored when write_tar returns or when a check throws.
    const Utf8Locale utf8;
    for (const TarEntry& e : entries) {
        // The unique_ptr frees the entry also when check throws further down.
        std::unique_ptr<struct archive_entry, void (*)(struct archive_entry*)> entry(
            archive_entry_new(), archive_entry_free);
        archive_entry_set_pathname(entry.get(), e.name.c_str());
        archive_entry_set_perm(entry.get(), e.mode);
        archive_entry_set_mtime(entry.get(), e.mtime, 0);
        switch (e.kind) {
            case TarEntry::Kind::File:
                archive_entry_set_filetype(entry.get(), AE_IFREG);
                // Only regular files get a size here; folders, links and devices keep size 0, so
                // their headers carry no data.
                archive_entry_set_size(entry.get(), static_cast<la_int64_t>(e.data.size()));
                break;
            case TarEntry::Kind::Folder: archive_entry_set_filetype(entry.get(), AE_IFDIR); break;
            case TarEntry::Kind::Symlink:
                archive_entry_set_filetype(entry.get(), AE_IFLNK);
                archive_entry_set_symlink(entry.get(), e.data.c_str());
                break;
            case TarEntry::Kind::Hardlink:
                // A hard link is a regular-file header of size 0 that names its target through
                // set_hardlink, so no data follows it.
                archive_entry_set_filetype(entry.get(), AE_IFREG);
                archive_entry_set_hardlink(entry.get(), e.data.c_str());
                archive_entry_set_size(entry.get(), 0);
                break;
            case TarEntry::Kind::CharDevice:
                archive_entry_set_filetype(entry.get(), AE_IFCHR);
                archive_entry_set_rdevmajor(entry.get(), 1);  // /dev/null's numbers
                archive_entry_set_rdevminor(entry.get(), 3);
                break;
            case TarEntry::Kind::BlockDevice:
                archive_entry_set_filetype(entry.get(), AE_IFBLK);
                archive_entry_set_rdevmajor(entry.get(), 7);  // a loop device's
                archive_entry_set_rdevminor(entry.get(), 0);
                break;
            case TarEntry::Kind::Fifo: archive_entry_set_filetype(entry.get(), AE_IFIFO); break;
        }
        check(archive_write_header(writer, entry.get()) == ARCHIVE_OK, e.name);
        // Only files write data: a link's `data` field holds its target name, not contents, and
        // must not be written after the header.
        if (e.kind == TarEntry::Kind::File && !e.data.empty()) {
            check(archive_write_data(writer, e.data.data(), e.data.size()) ==
                      static_cast<la_ssize_t>(e.data.size()),
                  e.name);
        }
    }
}

}  // namespace

std::string tar_bytes(const std::vector<TarEntry>& entries) {
    // A fixed 1 MiB buffer: the tar must fit in it, or libarchive fails a write and check throws.
    std::string bytes(1 << 20, '\0');
    size_t used = 0;
    struct archive* writer = archive_write_new();
    archive_write_set_format_pax_restricted(writer);
    // With one byte per last block, the output is not padded to a full block, so `used` ends right
    // after the tar's closing blocks. Offsets into the bytes then follow the 512-byte layout, for
    // example a 200000-byte file's data filling 200192 bytes.
    archive_write_set_bytes_in_last_block(writer, 1);
    check(archive_write_open_memory(writer, bytes.data(), bytes.size(), &used) == ARCHIVE_OK,
          "open");
    write_tar(writer, entries);
    check(archive_write_close(writer) == ARCHIVE_OK, "close");
    archive_write_free(writer);
    // `used` counts what libarchive wrote into the buffer; the rest of the 1 MiB is cut off.
    bytes.resize(used);
    return bytes;
}

void write_gzip(const std::filesystem::path& path, const std::string& bytes) {
    // Writes a single gzip member; joining two such files, as one test does, gives a stream of two
    // members.
    gzFile out = gzopen(path.c_str(), "wb");
    check(out != nullptr, path.native());
    check(gzwrite(out, bytes.data(), static_cast<unsigned>(bytes.size())) ==
              static_cast<int>(bytes.size()),
          path.native());
    check(gzclose(out) == Z_OK, path.native());
}

void write_tar_gz(const std::filesystem::path& path, const std::vector<TarEntry>& entries) {
    struct archive* writer = archive_write_new();
    // Here libarchive compresses while it writes straight to the file, so there is no 1 MiB bound
    // as in tar_bytes.
    archive_write_add_filter_gzip(writer);
    archive_write_set_format_pax_restricted(writer);
    check(archive_write_open_filename(writer, path.c_str()) == ARCHIVE_OK, path.native());
    write_tar(writer, entries);
    check(archive_write_close(writer) == ARCHIVE_OK, path.native());
    archive_write_free(writer);
}

void write_zip(const std::filesystem::path& path, const std::vector<ZipEntry>& entries) {
    int code = 0;
    // ZIP_TRUNCATE replaces any archive already at the path. libzip writes nothing to disk until
    // zip_close.
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    check(archive != nullptr, path.native());
    for (const ZipEntry& e : entries) {
        zip_int64_t index = -1;
        if (e.folder) {
            index = zip_dir_add(archive, e.name.c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            // With freep 0 the source borrows e.data. libzip reads the data at zip_close, so
            // `entries` must still be alive then.
            zip_source_t* source = zip_source_buffer(archive, e.data.data(), e.data.size(), 0);
            check(source != nullptr, e.name);
            index = zip_file_add(archive, e.name.c_str(), source, ZIP_FL_ENC_UTF_8);
            // A failed add leaves the source with its caller, so it is freed here; a successful
            // add hands it to the archive.
            if (index < 0) zip_source_free(source);
        }
        check(index >= 0, e.name + ": " + zip_strerror(archive));
        const auto i = static_cast<zip_uint64_t>(index);
        if (e.attributes) {
            check(zip_file_set_external_attributes(archive, i, 0, e.attributes->first,
                                                   e.attributes->second) == 0,
                  e.name);
        }
        // Compression and encryption are set per index after the entry is added, and libzip
        // applies them at zip_close.
        if (e.stored) check(zip_set_file_compression(archive, i, ZIP_CM_STORE, 0) == 0, e.name);
        if (e.encrypted)
            check(zip_file_set_encryption(archive, i, ZIP_EM_AES_256, "secret") == 0, e.name);
    }
    if (zip_close(archive) != 0) {
        // The text is copied before zip_discard frees the archive that owns it.
        const std::string why = zip_strerror(archive);
        zip_discard(archive);
        check(false, path.native() + ": " + why);
    }
}

namespace {

void put(std::string& bytes, std::uint64_t value, int count) {
    // Appends the low `count` bytes of value, lowest first: put(s, 0x0201, 2) appends 0x01, then
    // 0x02.
    for (int i = 0; i < count; ++i) bytes += static_cast<char>(value >> (8 * i) & 0xff);
}

std::uint32_t crc_of(const std::string& data) {
    // zlib's CRC-32 started from 0, the value zip headers hold.
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

}  // namespace

// Each entry's local header offset is kept in `headers` so that its central record can point at
// it. An entry with header_of or header_at writes no local header and borrows an offset, which
// lets several names share one data stream or point into another entry's data.
std::string zip_bytes(const std::vector<RawZipEntry>& entries) {
    std::string bytes;
    std::vector<std::uint32_t> headers;
    // The fields a local header and a central record share, from "version needed" on.
    const auto common = [](std::string& out, const RawZipEntry& e) {
        put(out, 20, 2);             // version needed
        put(out, 0, 2);              // flags
        put(out, e.method, 2);       // method
        put(out, 0, 2);              // time
        put(out, 0x21, 2);           // date: 1980-01-01
        put(out, e.crc, 4);          // CRC-32
        put(out, e.data.size(), 4);  // compressed size
        put(out, e.size, 4);         // size
        put(out, e.name.size(), 2);  // name length
        put(out, 0, 2);              // extra length
    };
    for (const RawZipEntry& e : entries) {
        if (e.header_of || e.header_at) {
            // at() throws when header_of names an entry not yet laid out, so header_of must point
            // to an earlier entry.
            headers.push_back(e.header_at ? *e.header_at : headers.at(*e.header_of));
            continue;
        }
        headers.push_back(static_cast<std::uint32_t>(bytes.size()));
        bytes += "PK\x03\x04";
        common(bytes, e);
        bytes += e.name + e.data;
    }
    // `directory` is where the central directory starts; the end record stores it as the
    // directory's offset.
    const std::size_t directory = bytes.size();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const RawZipEntry& e = entries[i];
        bytes += "PK\x01\x02";
        // High byte 3 marks the entry as made on Unix, so the external attributes below are read
        // as a Unix mode: 0100644 shifted into the upper 16 bits is a regular file with mode 0644.
        put(bytes, 3 << 8 | 20, 2);  // made on Unix
        common(bytes, e);
        put(bytes, 0, 2);  // comment length
        put(bytes, 0, 2);  // disk
        put(bytes, 0, 2);  // internal attributes
        put(bytes, std::uint32_t{0100644} << 16, 4);
        // headers[i] lines up with entries[i], because every entry pushed exactly one offset in
        // the first loop.
        put(bytes, headers[i], 4);
        bytes += e.name;
    }
    const std::size_t end = bytes.size();
    bytes += "PK\x05\x06";
    put(bytes, 0, 4);  // disks
    // The entries on this disk and the entries in total are the same count, since there is one
    // disk; put keeps only the low 16 bits, so counts above 65,535 wrap.
    put(bytes, entries.size(), 2);
    put(bytes, entries.size(), 2);
    // end - directory is the directory's length in bytes.
    put(bytes, end - directory, 4);
    put(bytes, directory, 4);
    put(bytes, 0, 2);  // comment length
    return bytes;
}

RawZipEntry stored_entry(std::string name, std::string data) {
    // Stored data is the contents themselves, so the compressed size and the size agree.
    const std::uint32_t crc = crc_of(data);
    const auto size = static_cast<std::uint32_t>(data.size());
    return {
        .name = std::move(name), .method = 0, .data = std::move(data), .crc = crc, .size = size};
}

RawZipEntry deflated_entry(std::string name, const std::string& data) {
    z_stream stream{};
    // Window bits of -15 give raw deflate, with no zlib header or trailer, as zip method 8 holds
    // it.
    check(deflateInit2(&stream, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK, name);
    // deflateBound plus slack lets one Z_FINISH call finish; an output too small would end at Z_OK
    // and fail the check.
    std::string out(deflateBound(&stream, data.size()) + 16, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    check(deflate(&stream, Z_FINISH) == Z_STREAM_END, name);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    // The CRC-32 and size are those of the uncompressed input, while `data` holds the compressed
    // stream.
    return {.name = std::move(name),
            .method = 8,
            .data = std::move(out),
            .crc = crc_of(data),
            .size = static_cast<std::uint32_t>(data.size())};
}

}  // namespace vokra_daxel::testing
