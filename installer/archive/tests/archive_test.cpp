/*
 * Tests unpack() end to end, on zips from libzip's writer, zips laid out byte by byte, zips made
 * by external tools, and tar.gz files from libarchive. Many tests build an archive, change chosen
 * fields at known offsets of the zip or gzip layout, and compare unpack's failure text and the
 * tree it wrote with what libzip's own reader says about the same bytes. This ties the unpacker's
 * failures to that reader's. The helpers find an entry in zip bytes (place_of), patch
 * little-endian fields, solve for a chosen CRC-32, and list folders as sorted paths so that whole
 * layouts compare at once.
 */
#include "installer/archive/unpack.hpp"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <fstream>
#include <functional>
#include <system_error>
#include <thread>

#include "installer/archive/tests/archive_maker.hpp"
#include "tools/testkit/child_process.hpp"
#include "tools/testkit/file_helpers.hpp"
#include "tools/testkit/without_threads.hpp"

namespace vokra_daxel {
namespace {

namespace fs = std::filesystem;
using testing::exists_itself;
using testing::file_text;
using testing::make_file;
using testing::mode_of;
using testing::TarEntry;
using testing::TempFolder;
using testing::write_tar_gz;
using testing::write_file;
using testing::write_zip;
using testing::ZipEntry;
using Kind = TarEntry::Kind;

// Everything below a folder, relative, sorted; folders end in "/", links in " -> target".
std::vector<std::string> tree(const fs::path& folder) {
    std::vector<std::string> found;
    // The default options don't follow links to folders, so a link is listed once with its target,
    // not with what lies behind it.
    for (auto it = fs::recursive_directory_iterator(folder);
         it != fs::recursive_directory_iterator(); ++it) {
        std::string name = it->path().lexically_relative(folder).native();
        // is_symlink comes first because is_directory follows the link: a link to a folder would
        // otherwise end in "/".
        if (it->is_symlink())
            name += " -> " + fs::read_symlink(it->path()).native();
        else if (it->is_directory())
            name += "/";
        found.push_back(name);
    }
    // Sorted so that assertions don't depend on the order the file system lists entries in.
    std::sort(found.begin(), found.end());
    return found;
}

std::string archive_text(const Result<void>& result) {
    // Reduces a result to the archive failure's detail, so tests compare only the reader's words.
    // Any other kind of error is shown whole in angle brackets, so a mismatch shows what came
    // instead.
    if (result) return "<success>";
    if (!result.error().is<Error::Archive>())
        return "<not an archive error: " + result.error().text() + ">";
    return result.error().as<Error::Archive>().detail;
}

mode_t current_umask() {
    // umask can be read only by setting it: it is set to 0 here and put back on the next line.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// Flips one byte of the first place where `marker` occurs in a file.
void damage(const fs::path& path, const std::string& marker) {
    std::string bytes = file_text(path);
    const auto at = bytes.find(marker);
    ASSERT_NE(at, std::string::npos);
    // XOR with 0x20 flips an ASCII letter's case, so the marker's first byte changes by one bit
    // and the data no longer matches its CRC-32.
    bytes[at] = static_cast<char>(bytes[at] ^ 0x20);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A zip entry made on Unix keeps its mode in the upper 16 bits of its external attributes:
// unix_mode(0100755) is 0x81ED0000.
constexpr std::uint32_t unix_mode(std::uint32_t mode) { return mode << 16; }

// ---- zip ----

TEST(UnpackZipTest, MacStyleArchiveWritesFolderAndFileButNoFinderData) {
    TempFolder t;
    write_zip(t / "Foo.zip",
              {
                  {.name = "Foo.vst3/", .folder = true},
                  {.name = "Foo.vst3/Contents/Info.plist", .data = "<plist/>"},
                  {.name = "__MACOSX/Foo.vst3/._Info.plist", .data = "resource fork"},
                  {.name = "Foo.vst3/._Icon", .data = "finder data"},
              });
    ASSERT_TRUE(unpack(t / "Foo.zip", t / "out"));
    // Contents/ is listed though no entry names it, because a file's parent folders are created
    // for it.
    EXPECT_EQ(tree(t / "out"), (std::vector<std::string>{"Foo.vst3/", "Foo.vst3/Contents/",
                                                         "Foo.vst3/Contents/Info.plist"}));
    EXPECT_EQ(file_text(t / "out/Foo.vst3/Contents/Info.plist"), "<plist/>");
}

TEST(UnpackZipTest, NameLeavingTheArchiveFailsTheUnpacking) {
    TempFolder t;
    // An absolute name is refused even when it points into the test's own folder, right beside the
    // output.
    const std::string absolute = (t / "outside/x").native();
    for (const std::string& name : {std::string("../evil"), absolute, std::string("/etc/x"),
                                    std::string("a/../../b"), std::string("./../c")}) {
        SCOPED_TRACE(name);
        fs::remove_all(t / "out");
        write_zip(t / "bad.zip",
                  {{.name = "first.txt", .data = "kept"}, {.name = name, .data = "evil"}});
        const auto unpacked = unpack(t / "bad.zip", t / "out");
        // The unpacking fails as a whole at the bad name, yet first.txt, ahead of it in the
        // archive's order, stays written.
        ASSERT_FALSE(unpacked);
        EXPECT_EQ(unpacked.error().text(),
                  "the archive can't be unpacked: " + name + " points outside the archive");
        EXPECT_EQ(tree(t / "out"), std::vector<std::string>{"first.txt"});
        EXPECT_FALSE(exists_itself(t / "evil"));
        EXPECT_FALSE(exists_itself(t / "outside"));
    }
}

TEST(UnpackZipTest, NameClimbingBackInsideIsAccepted) {
    TempFolder t;
    write_zip(t / "ok.zip", {{.name = "a/../b", .data = "inside"}});
    // a/../b resolves to b inside the destination; only names that climb above the top are
    // refused.
    ASSERT_TRUE(unpack(t / "ok.zip", t / "out"));
    EXPECT_EQ(file_text(t / "out/b"), "inside");
}

TEST(UnpackZipTest, FileModesFollowTheMakingSystem) {
    // Without usable attributes the file gets the default creation mode, 0666 less the umask: with
    // a umask of 022, that is 0644.
    const mode_t fresh = 0666 & ~current_umask();
    const struct {
        const char* what;
        std::uint8_t system;
        std::uint32_t attributes;
        unsigned mode;
    } cases[] = {
        {"unix executable", ZIP_OPSYS_UNIX, unix_mode(0100755), 0755},
        {"unix private", ZIP_OPSYS_UNIX, unix_mode(0100600), 0600},
        {"ms-dos read-only", ZIP_OPSYS_DOS, 0x01 | 0x20, 0444},
        {"ms-dos plain", ZIP_OPSYS_DOS, 0x20, 0664},
        {"ms-dos folder bit, read-only", ZIP_OPSYS_DOS, 0x10 | 0x01, 0555},
        {"no attributes", ZIP_OPSYS_UNIX, 0, fresh},
        {"other system", ZIP_OPSYS_OS_2, unix_mode(0100700), fresh},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder t;
        write_zip(t / "modes.zip", {{.name = "bin/tool",
                                     .data = "#!/bin/sh\n",
                                     .attributes = {{c.system, c.attributes}}}});
        ASSERT_TRUE(unpack(t / "modes.zip", t / "out"));
        EXPECT_EQ(mode_of(t / "out/bin/tool"), c.mode);
        EXPECT_EQ(file_text(t / "out/bin/tool"), "#!/bin/sh\n");
    }
}

TEST(UnpackZipTest, OnlyPermissionBitsAndOnlyFilesAndFoldersArePlaced) {
    TempFolder t;
    write_zip(
        t / "special.zip",
        {
            {.name = "bin/tool",
             .data = "tool",
             .attributes = {{ZIP_OPSYS_UNIX, unix_mode(0106755)}}},
            {.name = "bin/sticky",
             .data = "s",
             .attributes = {{ZIP_OPSYS_UNIX, unix_mode(0101777)}}},
            {.name = "dev/null", .data = "", .attributes = {{ZIP_OPSYS_UNIX, unix_mode(0020666)}}},
            {.name = "dev/disk", .data = "", .attributes = {{ZIP_OPSYS_UNIX, unix_mode(0060666)}}},
            {.name = "pipe", .data = "", .attributes = {{ZIP_OPSYS_UNIX, unix_mode(0010644)}}},
            {.name = "socket", .data = "", .attributes = {{ZIP_OPSYS_UNIX, unix_mode(0140644)}}},
        });
    ASSERT_TRUE(unpack(t / "special.zip", t / "out"));
    // Devices, the fifo and the socket are not created, and dev/ is absent because nothing placed
    // lies in it.
    EXPECT_EQ(tree(t / "out"), (std::vector<std::string>{"bin/", "bin/sticky", "bin/tool"}));
    EXPECT_EQ(mode_of(t / "out/bin/tool"), 0755u);  // set-user-id and set-group-id dropped
    // The sticky bit (01000) is dropped, leaving 0777.
    EXPECT_EQ(mode_of(t / "out/bin/sticky"), 0777u);
}

TEST(UnpackZipTest, NameHoldingNulIsRefused) {
    TempFolder t;
    // The writer takes no NUL in a name: the marker is turned into one in the finished bytes,
    // in the entry's local header and in the central directory alike.
    write_zip(t / "nul.zip",
              {{.name = "first.txt", .data = "kept"}, {.name = "evil#.txt", .data = "evil"}});
    std::string bytes = file_text(t / "nul.zip");
    // Each hit's fifth byte, the '#', becomes NUL. Searching again from the same place then finds
    // the next hit, since the changed one no longer matches.
    for (std::size_t at = bytes.find("evil#"); at != std::string::npos;
         at = bytes.find("evil#", at))
        bytes[at + 4] = '\0';
    std::ofstream(t / "nul.zip", std::ios::binary | std::ios::trunc) << bytes;

    const auto unpacked = unpack(t / "nul.zip", t / "out");
    // The expected text is built with its length, 36, because a plain literal would end at the
    // NUL.
    EXPECT_EQ(archive_text(unpacked), std::string("evil\0.txt points outside the archive", 36));
    EXPECT_EQ(tree(t / "out"), std::vector<std::string>{"first.txt"});
}

TEST(UnpackZipTest, LinkEntryIsWrittenAsRegularFileHoldingItsTarget) {
    TempFolder t;
    write_zip(t / "link.zip", {{.name = "Foo.app/current",
                                .data = "/etc/passwd",
                                .attributes = {{ZIP_OPSYS_UNIX, unix_mode(0120777)}}}});
    ASSERT_TRUE(unpack(t / "link.zip", t / "out"));
    EXPECT_FALSE(fs::is_symlink(t / "out/Foo.app/current"));
    // The target's bytes become the file's contents; no link is made, whatever the Unix mode says.
    EXPECT_EQ(file_text(t / "out/Foo.app/current"), "/etc/passwd");
}

TEST(UnpackZipTest, NameEndingInBackslashIsAFolder) {
    TempFolder t;
    write_zip(t / "win.zip", {{.name = "Docs\\", .data = ""}});
    ASSERT_TRUE(unpack(t / "win.zip", t / "out"));
    // A backslash is an ordinary character on Unix, so the folder's name keeps it.
    EXPECT_TRUE(fs::is_directory(t / "out/Docs\\"));
}

TEST(UnpackZipTest, CrcMismatchFailsNamingTheFile) {
    TempFolder t;
    write_zip(t / "crc.zip", {{.name = "payload.txt",
                               .data = "The quick brown fox jumps over the lazy dog",
                               .stored = true}});
    // The entry is stored, so "quick" appears in the archive as it is, and flipping its case
    // breaks only the CRC-32 check.
    damage(t / "crc.zip", "quick");
    const auto unpacked = unpack(t / "crc.zip", t / "out");
    ASSERT_FALSE(unpacked);
    ASSERT_TRUE(unpacked.error().is<Error::Io>()) << unpacked.error().text();
    // A bad CRC is an I/O error that names the destination file, not an archive error.
    EXPECT_EQ(unpacked.error().text(), (t / "out/payload.txt").native() + ": CRC error");
}

// Text that deflates well and differs along its length, `size` bytes of it.
std::string varied_text(std::size_t size, unsigned seed) {
    // Line numbers step by 7919, so every line differs while the words repeat, which lets deflate
    // shrink the text. resize cuts the last line so that exactly `size` bytes remain.
    std::string text;
    text.reserve(size + 64);
    for (unsigned line = 0; text.size() < size; ++line)
        text += "line " + std::to_string(line * 7919u + seed) + " of the payload, seed " +
                std::to_string(seed) + "\n";
    text.resize(size);
    return text;
}

// Where a zip entry's headers and data lie in the archive's bytes.
struct ZipEntryPlace {
    std::size_t local = 0;    // its local header
    std::size_t central = 0;  // its central directory record
    std::size_t data = 0;     // its compressed data
    std::uint32_t compressed = 0;
};

std::uint32_t little32(const std::string& bytes, std::size_t at) {
    // Reads four bytes little-endian, from the highest down: bytes 01 02 03 04 give 0x04030201.
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

void put_little32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i) & 0xff);
}

// Finds the deflated entry `name` in zip bytes written without data descriptors.
ZipEntryPlace place_of(const std::string& bytes, const std::string& name) {
    ZipEntryPlace place;
    // A local header's name starts 30 bytes in and a central record's 46 bytes in; `named`
    // compares there.
    const auto named = [&](std::size_t header, std::size_t name_at) {
        return bytes.compare(header + name_at, name.size(), name) == 0;
    };
    for (auto at = bytes.find("PK\x03\x04"); at != std::string::npos;
         at = bytes.find("PK\x03\x04", at + 4)) {
        if (!named(at, 30)) continue;
        place.local = at;
        // The name length lies at 26 and the extra length at 28. Only the low byte of the name
        // length is read, so names must stay under 256 bytes.
        const auto name_length = static_cast<unsigned char>(bytes[at + 26]);
        const auto extra_length = static_cast<unsigned char>(bytes[at + 28]) |
                                  static_cast<unsigned char>(bytes[at + 29]) << 8;
        // The data starts after the 30-byte header, the name and the extra field.
        place.data = at + 30 + name_length + extra_length;
        // The compressed size lies at 18 of the local header; it is exact only in archives written
        // without data descriptors.
        place.compressed = little32(bytes, at + 18);
        // The method's low byte lies at 8, and method 8 is deflate.
        EXPECT_EQ(bytes[at + 8], 8) << name << " is not deflated";
        break;
    }
    for (auto at = bytes.find("PK\x01\x02"); at != std::string::npos;
         at = bytes.find("PK\x01\x02", at + 4)) {
        // If several central records carry the name, the last one wins.
        if (named(at, 46)) place.central = at;
    }
    // A found entry's data and central record never lie at offset 0, so 0 means the name was not
    // found.
    EXPECT_NE(place.data, 0u) << name;
    EXPECT_NE(place.central, 0u) << name;
    return place;
}

// What libzip itself reads for an entry: its contents and the text of its failure ("" when it
// reads the entry whole; "<not opened>" when it can't open the archive).
struct LibzipRead {
    std::string contents;
    std::string error;
};
LibzipRead libzip_read(const fs::path& archive_path, const std::string& name) {
    int code = 0;
    zip_t* archive = zip_open(archive_path.c_str(), ZIP_RDONLY, &code);
    if (archive == nullptr) return {"", "<not opened>"};
    LibzipRead read;
    zip_file_t* entry = zip_fopen(archive, name.c_str(), 0);
    if (entry == nullptr) {
        read.error = zip_strerror(archive);
    } else {
        // Reads in 64 KiB pieces until zip_fread returns 0 at the end or a negative count on
        // failure. A failure to read takes its text from the file, a failure to open from the
        // archive.
        std::vector<char> buffer(64 * 1024);
        zip_int64_t got = 0;
        while ((got = zip_fread(entry, buffer.data(), buffer.size())) > 0)
            read.contents.append(buffer.data(), static_cast<std::size_t>(got));
        if (got < 0) read.error = zip_file_strerror(entry);
        zip_fclose(entry);
    }
    // zip_discard closes the archive without writing anything back.
    zip_discard(archive);
    return read;
}

// The text libzip itself gives reading an entry it decompresses, or "" when it reads it whole.
std::string libzip_read_text(const fs::path& archive_path, const std::string& name) {
    return libzip_read(archive_path, name).error;
}

// A damaged deflated entry between two good ones fails naming its file with the text libzip
// gives for the same damage; the entry before it is written whole. Data said to run past the end
// of the archive fails too, where libzip's own decompressing reader stops at the stream's end.
TEST(UnpackZipTest, DamagedDeflatedEntryFailsAsTheZipReaderWould) {
    struct Case {
        const char* name;
        void (*damage)(std::string& bytes, const ZipEntryPlace& place);
        const char* text;
        // When false, the expected text is fixed in the case, because libzip's reader takes the
        // same bytes differently.
        bool as_libzip = true;  // the text is libzip's own for the same damage
    };
    const Case cases[] = {
        {"corrupt deflate data",
         [](std::string& bytes, const ZipEntryPlace& place) {
             // Setting both bits of the first block header's BTYPE field makes its type 3, the
             // reserved one.
             bytes[place.data] = static_cast<char>(bytes[place.data] | 0x06);  // block type 3
         },
         "Zlib error: data error"},
        {"corrupt data further on",
         [](std::string& bytes, const ZipEntryPlace& place) {
             // 64 bytes of 0xFF from the middle of the stream. The resulting text is whatever
             // libzip says, so the case fixes no text of its own.
             for (std::size_t i = place.compressed / 2; i < place.compressed / 2 + 64; ++i)
                 bytes[place.data + i] = static_cast<char>(0xff);
         },
         nullptr},
        {"wrong CRC",
         [](std::string& bytes, const ZipEntryPlace& place) {
             // The CRC-32 lies at 14 in the local header and at 16 in the central record; both are
             // changed, so the headers agree with each other.
             put_little32(bytes, place.local + 14, little32(bytes, place.local + 14) ^ 1);
             put_little32(bytes, place.central + 16, little32(bytes, place.central + 16) ^ 1);
         },
         "CRC error"},
        {"entry cut short",
         [](std::string& bytes, const ZipEntryPlace& place) {
             // Compressed size at 18 (local) and 20 (central), halved in both, so the reader stops
             // halfway and the inflated bytes fail the CRC-32 check.
             put_little32(bytes, place.local + 18, place.compressed / 2);
             put_little32(bytes, place.central + 20, place.compressed / 2);
         },
         "CRC error"},
        {"entry running past the end of the archive",
         [](std::string& bytes, const ZipEntryPlace& place) {
             // 0x7ffffff0 bytes runs far past the archive's end. libzip stops at the end of the
             // deflate stream and reads the entry, so the unpacker's own text is fixed here.
             put_little32(bytes, place.local + 18, 0x7ffffff0);
             put_little32(bytes, place.central + 20, 0x7ffffff0);
         },
         "Premature end of file", false},
    };
    const std::string first = varied_text(300 * 1024, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder t;
        write_zip(t / "made.zip", {{.name = "first.txt", .data = first},
                                   {.name = "payload.txt", .data = varied_text(700 * 1024, 2)},
                                   {.name = "last.txt", .data = varied_text(1000, 3)}});
        std::string bytes = file_text(t / "made.zip");
        c.damage(bytes, place_of(bytes, "payload.txt"));
        make_file(t / "damaged.zip", bytes);
        const std::string expected =
            c.as_libzip ? libzip_read_text(t / "damaged.zip", "payload.txt") : c.text;
        if (c.text != nullptr) {
            EXPECT_EQ(expected, c.text);
        }
        // An empty text would mean libzip read the damaged entry whole, and the case would test
        // nothing.
        ASSERT_NE(expected, "");

        const auto unpacked = unpack(t / "damaged.zip", t / "out");
        ASSERT_FALSE(unpacked);
        ASSERT_TRUE(unpacked.error().is<Error::Io>()) << unpacked.error().text();
        EXPECT_EQ(unpacked.error().text(), (t / "out/payload.txt").native() + ": " + expected);
        // first.txt comes before the damaged entry in order and is complete.
        EXPECT_EQ(file_text(t / "out/first.txt"), first);
    }
}

void put_little(std::string& bytes, std::size_t at, std::uint64_t value, int count) {
    // Writes the low `count` bytes of value at `at`, lowest first, over bytes already there.
    for (int i = 0; i < count; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i) & 0xff);
}

std::string little_bytes(std::uint64_t value, int count) {
    std::string bytes(static_cast<std::size_t>(count), '\0');
    put_little(bytes, 0, value, count);
    return bytes;
}

// In archives beyond 4 GiB the central directory gives an entry's sizes and the place of its
// local header in a zip64 extra field. Made here by moving them into such a field: the entry is
// found there and comes out whole, between entries that keep the plain fields; and once its
// compressed size is made to run past the end, it fails as data read from that place does.
TEST(UnpackZipTest, EntryPlacedThroughItsZip64FieldIsFoundThere) {
    for (const bool sizes_too : {false, true}) {
        for (const bool past_end : {false, true}) {
            SCOPED_TRACE(std::string(sizes_too ? "sizes and place" : "place") + " in the field" +
                         (past_end ? ", data past the end" : ""));
            TempFolder t;
            const std::string first = varied_text(300 * 1024, 1);
            const std::string payload = varied_text(700 * 1024, 2);
            write_zip(t / "made.zip", {{.name = "first.txt", .data = first},
                                       {.name = "payload.txt", .data = payload},
                                       {.name = "last.txt", .data = varied_text(1000, 3)}});
            std::string bytes = file_text(t / "made.zip");
            const ZipEntryPlace place = place_of(bytes, "payload.txt");
            const std::size_t central = place.central;
            if (past_end) {
                put_little32(bytes, place.local + 18, 0x7ffffff0);
                put_little32(bytes, central + 20, 0x7ffffff0);
            }
            // The name length lies at 28 and the extra length at 30 of a central record; & 0xffff
            // keeps the 16-bit field out of the 32-bit read.
            const std::size_t name_length = little32(bytes, central + 28) & 0xffff;
            const std::size_t extra_length = little32(bytes, central + 30) & 0xffff;
            std::string field;
            // A zip64 field holds, in this fixed order, the size, the compressed size and the
            // local header offset, each in 8 bytes, and only those whose plain field is
            // 0xFFFFFFFF.
            if (sizes_too) {
                field += little_bytes(little32(bytes, central + 24), 8);  // uncompressed
                // Read after the past_end change, so in that case the field carries the grown
                // size.
                field += little_bytes(little32(bytes, central + 20), 8);  // compressed
                put_little32(bytes, central + 24, 0xFFFFFFFF);
                put_little32(bytes, central + 20, 0xFFFFFFFF);
            }
            // The local header offset at 42 moves into the field too.
            field += little_bytes(little32(bytes, central + 42), 8);
            put_little32(bytes, central + 42, 0xFFFFFFFF);
            // Header id 0x0001, then the data length: 24 bytes of data and 28 in all with the
            // sizes, 8 and 12 without them.
            field = little_bytes(0x0001, 2) + little_bytes(field.size(), 2) + field;
            put_little(bytes, central + 30, extra_length + field.size(), 2);
            // The field goes after the record's existing extra fields, at the place the grown
            // extra length now covers.
            bytes.insert(central + 46 + name_length + extra_length, field);
            const std::size_t end = bytes.rfind("PK\x05\x06");
            // The field lies inside the directory, so only the directory's size, at 12 of the end
            // record, grows; its offset at 16 stays.
            put_little32(bytes, end + 12, little32(bytes, end + 12) + field.size());
            make_file(t / "zip64.zip", bytes);
            // libzip's own reader takes the field and stops at the end of the deflate stream.
            ASSERT_EQ(libzip_read_text(t / "zip64.zip", "payload.txt"), "");

            const auto unpacked = unpack(t / "zip64.zip", t / "out");
            EXPECT_EQ(file_text(t / "out/first.txt"), first);
            if (past_end) {
                ASSERT_FALSE(unpacked);
                EXPECT_EQ(unpacked.error().text(),
                          (t / "out/payload.txt").native() + ": Premature end of file");
            } else {
                ASSERT_TRUE(unpacked) << unpacked.error().text();
                EXPECT_EQ(file_text(t / "out/payload.txt"), payload);
                EXPECT_EQ(file_text(t / "out/last.txt").size(), 1000u);
            }
        }
    }
}

// The bytes `data` and four more, chosen so that the CRC-32 of the whole is `crc`.
std::string with_crc(std::string data, std::uint32_t crc) {
    const auto crc_of = [&](std::uint32_t tail) {
        // CRC-32 of data followed by the four bytes of `tail`, lowest first.
        std::string whole = data + little_bytes(tail, 4);
        return static_cast<std::uint32_t>(
            ::crc32(0, reinterpret_cast<const Bytef*>(whole.data()), whole.size()));
    };
    // The CRC-32 of the four bytes' 32 bits is affine: solve for them over GF(2).
    const std::uint32_t base = crc_of(0);
    std::uint32_t columns[32];
    // columns[bit] is how setting that one bit of the tail changes the CRC; the CRC of any tail is
    // base XOR the columns of its set bits.
    for (int bit = 0; bit < 32; ++bit) columns[bit] = crc_of(std::uint32_t{1} << bit) ^ base;
    std::uint32_t want = crc ^ base;
    std::uint32_t solution = 0;
    std::uint32_t picked[32];  // which bits of the tail make up each reduced column
    for (int bit = 0; bit < 32; ++bit) picked[bit] = std::uint32_t{1} << bit;
    // Gauss–Jordan elimination over the CRC's bits: for each row, a column with that bit becomes
    // the pivot and is cleared out of every other column, and `picked` tracks which tail bits each
    // column now combines.
    for (int row = 0, col = 0; row < 32 && col < 32; ++row) {
        int pivot = col;
        while (pivot < 32 && (columns[pivot] >> row & 1) == 0) ++pivot;
        // When no column left has this row's bit, the row is skipped and `col` stays.
        if (pivot == 32) continue;
        std::swap(columns[pivot], columns[col]);
        std::swap(picked[pivot], picked[col]);
        for (int other = 0; other < 32; ++other) {
            if (other != col && (columns[other] >> row & 1) != 0) {
                columns[other] ^= columns[col];
                picked[other] ^= picked[col];
            }
        }
        // When `want` has this row's bit, the pivot column is folded in, so `want` ends at 0 and
        // `solution` holds the tail bits that give `crc`.
        if ((want >> row & 1) != 0) {
            want ^= columns[col];
            solution ^= picked[col];
        }
        ++col;
    }
    data += little_bytes(solution, 4);
    return data;
}

// What libzip itself reads for an entry, or "<...>" when it fails.
std::string libzip_contents(const fs::path& archive_path, const std::string& name) {
    LibzipRead read = libzip_read(archive_path, name);
    if (read.error.empty()) return std::move(read.contents);
    // Failures come back in angle brackets, so they can't be mistaken for contents.
    return read.error.starts_with('<') ? read.error : "<" + read.error + ">";
}

// An archive with a second directory after the first, each with its end record: the second
// names the same entry, with the same CRC-32, but at other data (whose local header libzip finds
// inconsistent, so libzip reads the first). Where two directories differ the archive fails: the
// data placed is never other than what libzip reads.
TEST(UnpackZipTest, ArchiveWithTwoDifferentDirectoriesFails) {
    TempFolder t;
    const std::string real = varied_text(5000, 1);
    write_zip(t / "real.zip", {{.name = "payload.txt", .data = real}});
    const std::string first = file_text(t / "real.zip");
    const std::uint32_t crc = static_cast<std::uint32_t>(
        ::crc32(0, reinterpret_cast<const Bytef*>(real.data()), real.size()));
    // 4000 bytes of 'E' with a tail chosen to give real's CRC-32, so a CRC-32 check can't tell
    // which data was read.
    const std::string other = with_crc(std::string(4000, 'E'), crc);
    write_zip(t / "other.zip", {{.name = "payload.txt", .data = other}});
    const std::string second = file_text(t / "other.zip");

    const ZipEntryPlace real_place = place_of(first, "payload.txt");
    const ZipEntryPlace other_place = place_of(second, "payload.txt");
    const std::size_t end = first.rfind("PK\x05\x06");
    std::string bytes = first;
    // `local` is where the second local header starts, just after the first archive's end record.
    const std::size_t local = bytes.size();
    // The other archive's local header and data, up to the end of its compressed data.
    std::string header = second.substr(0, other_place.data + other_place.compressed);
    // A local header keeps its time at 10 and its date at 12, so bit 16 is the date's lowest bit;
    // the header then disagrees with the central record, and libzip reads the first data instead.
    put_little32(header, 10, little32(header, 10) ^ 0x10000);  // another date
    bytes += header + std::string(real_place.compressed, '\0');
    // The central record, copied from the first directory up to its end record, is pointed at the
    // new local header through its offset at 42.
    std::string record = first.substr(real_place.central, end - real_place.central);
    put_little32(record, 42, static_cast<std::uint32_t>(local));
    const std::size_t directory = bytes.size();
    bytes += record;
    std::string end_record = first.substr(end);
    // The new end record's directory offset, at 16, points to the second directory.
    put_little32(end_record, 16, static_cast<std::uint32_t>(directory));
    bytes += end_record;
    make_file(t / "two.zip", bytes);
    ASSERT_EQ(libzip_contents(t / "two.zip", "payload.txt"), real);

    const auto unpacked = unpack(t / "two.zip", t / "out");
    EXPECT_EQ(archive_text(unpacked),
              "invalid Zip archive: it holds more than one central directory");
    EXPECT_FALSE(exists_itself(t / "out/payload.txt"));

    // Two end records that lead to the same directory are one directory.
    std::string twice = first + first.substr(end);
    // The appended end record is unchanged, so both end records lead to the same directory at the
    // same offset.
    make_file(t / "twice.zip", twice);
    ASSERT_EQ(libzip_contents(t / "twice.zip", "payload.txt"), real);
    ASSERT_TRUE(unpack(t / "twice.zip", t / "twice"))
        << unpack(t / "twice.zip", t / "twice").error().text();
    EXPECT_EQ(file_text(t / "twice/payload.txt"), real);
}

// A deflated entry of no bytes whose data is empty too (no deflate stream at all) is an empty
// file, as libzip reads it; so is one with the empty stream's two bytes.
TEST(UnpackZipTest, DeflatedEntryWithoutDataIsAnEmptyFile) {
    TempFolder t;
    // libzip reads no data there, whatever CRC-32 and size the entry claims.
    testing::RawZipEntry bare{.name = "bare.txt", .method = 8};
    // It claims 5 bytes with CRC 0x1234 and still gives an empty file.
    testing::RawZipEntry claiming{.name = "claiming.txt", .method = 8, .crc = 0x1234, .size = 5};
    make_file(t / "empty.zip",
              testing::zip_bytes({testing::deflated_entry("before.txt", "before"), bare, claiming,
                                  testing::deflated_entry("empty.txt", ""),
                                  testing::deflated_entry("after.txt", "after")}));
    ASSERT_EQ(libzip_contents(t / "empty.zip", "bare.txt"), "");
    ASSERT_EQ(libzip_contents(t / "empty.zip", "claiming.txt"), "");
    const auto unpacked = unpack(t / "empty.zip", t / "out");
    ASSERT_TRUE(unpacked) << unpacked.error().text();
    EXPECT_EQ(testing::tree(t / "out"),
              (std::map<std::string, std::string>{{"after.txt", "after"},
                                                  {"bare.txt", ""},
                                                  {"before.txt", "before"},
                                                  {"claiming.txt", ""},
                                                  {"empty.txt", ""}}));
}

// Entries whose data overlap (names sharing one deflate stream, or a stored entry that holds
// the next one's header and data) make a small archive unpack into a great many bytes: such an
// archive is refused before anything is written, naming the entry that overlaps another.
TEST(UnpackZipTest, EntriesWhoseDataOverlapAreRefusedBeforeAnythingIsWritten) {
    const std::string zeros(1024 * 1024, '\0');
    // 1 MiB of zeros deflates to a small stream, so sixteen names on one stream would unpack to 16
    // MiB from a small archive.
    const testing::RawZipEntry first = testing::deflated_entry("Foo.clap/zeros-0", zeros);
    std::vector<testing::RawZipEntry> shared = {testing::stored_entry("Foo.clap/readme", "hi"),
                                                first};
    for (int i = 1; i < 16; ++i) {
        testing::RawZipEntry again = first;
        again.name = "Foo.clap/zeros-" + std::to_string(i);
        // Index 1 in `shared` is `first`, after the readme, so each copy's central record points
        // to first's local header.
        again.header_of = 1;
        shared.push_back(again);
    }
    // The inner entry's local header and data, quoted whole as the outer entry's stored data:
    // the inner entry's central record points into the outer one's data.
    const std::string inner =
        testing::zip_bytes({testing::deflated_entry("Foo.clap/inner", zeros)});
    testing::RawZipEntry outer =
        testing::stored_entry("Foo.clap/outer", inner.substr(0, inner.find("PK\x01\x02")));
    testing::RawZipEntry quoted = testing::deflated_entry("Foo.clap/inner", zeros);
    // outer's data starts after its 30-byte header and its name, so quoted's central record points
    // to the inner header held there.
    quoted.header_at = static_cast<std::uint32_t>(30 + outer.name.size());
    const struct Case {
        const char* what;
        std::string bytes;
        std::string entry;
    } cases[] = {
        {"names sharing one deflate stream", testing::zip_bytes(shared), "Foo.clap/zeros-1"},
        {"a stored entry quoting the next", testing::zip_bytes({outer, quoted}), "Foo.clap/inner"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder t;
        make_file(t / "overlap.zip", c.bytes);
        const auto unpacked = unpack(t / "overlap.zip", t / "out");
        // The entry named is the later of the two that share data: zeros-1 rather than zeros-0,
        // and inner rather than outer.
        EXPECT_EQ(archive_text(unpacked), c.entry + " overlaps another entry");
        // The check runs before writing, so not even readme, first in order, is written.
        EXPECT_EQ(tree(t / "out"), std::vector<std::string>{});
        // libzip itself reads every entry whole.
        EXPECT_EQ(libzip_contents(t / "overlap.zip", c.entry), zeros);
    }
}

// Many deflated and stored entries, empty, small and larger than one piece, come out byte for
// byte.
TEST(UnpackZipTest, ManyEntriesInflatedTogetherComeOutWhole) {
    TempFolder t;
    std::vector<ZipEntry> entries;
    for (unsigned i = 0; i < 40; ++i) {
        // Every fifth entry is 1300 KiB; of the others, every third is empty and the rest are 100
        // bytes plus a step: i = 5 gives 1300 KiB, i = 6 gives 0, and i = 7 gives 7079.
        const std::size_t size = i % 5 == 0 ? 1300 * 1024 : (i % 3 == 0 ? 0 : 100 + i * 997);
        entries.push_back(
            {.name = "Foo.vst3/Contents/" + std::to_string(i % 10) + "/file" + std::to_string(i),
             .data = varied_text(size, i),
             .stored = i % 7 == 3});
    }
    write_zip(t / "many.zip", entries);
    ASSERT_TRUE(unpack(t / "many.zip", t / "out"));
    for (const ZipEntry& e : entries) EXPECT_EQ(file_text(t / "out" / e.name), e.data) << e.name;
}

TEST(UnpackZipTest, EncryptedEntryFailsAtOpen) {
    TempFolder t;
    write_zip(t / "secret.zip", {{.name = "open.txt", .data = "plain"},
                                 {.name = "locked.txt", .data = "hidden", .encrypted = true}});
    const auto unpacked = unpack(t / "secret.zip", t / "out");
    // An encrypted entry fails as an archive failure with libzip's text, while open.txt, ahead of
    // it in order, stays written.
    EXPECT_EQ(archive_text(unpacked), "unsupported Zip archive: No password provided");
    EXPECT_EQ(tree(t / "out"), std::vector<std::string>{"open.txt"});
}

TEST(UnpackZipTest, DirectoryThatCannotBeReadFailsWithReaderText) {
    TempFolder t;
    make_file(t / "junk.zip", std::string(4096, 'j'));
    write_zip(t / "good.zip", {{.name = "x", .data = "x"}});
    // good.TGZ holds zip bytes and tar.TGZ a real tar.gz; both go to the zip reader.
    make_file(t / "good.TGZ", file_text(t / "good.zip"));
    write_tar_gz(t / "tar.TGZ", {{.name = "x", .data = "x"}});

    EXPECT_EQ(archive_text(unpack(t / "junk.zip", t / "out")),
              "invalid Zip archive: Not a zip archive");
    // Only the exact lower-case endings name a gzip-compressed tar.
    EXPECT_TRUE(unpack(t / "good.TGZ", t / "out"));
    // The real tar.gz under an upper-case ending is read as a zip and fails as not being one.
    EXPECT_EQ(archive_text(unpack(t / "tar.TGZ", t / "out")),
              "invalid Zip archive: Not a zip archive");
}

// ---- when the system starts no threads ----

using vokra_daxel_testkit::in_a_process_without_threads;

std::string result_text(const Result<void>& result) {
    // Whole error texts, so I/O failures that name a path compare as they are.
    return result ? "<success>" : result.error().text();
}

// Where the system starts no thread (a process limit, an address-space limit), unpacking works
// on the calling thread alone and gives the same files and the same failures.
TEST(UnpackTest, SystemThatStartsNoThreadIsUnpackedOnTheCallingThread) {
    TempFolder t;
    std::vector<ZipEntry> entries;
    for (unsigned i = 0; i < 12; ++i) {
        // Every fourth entry is 700 KiB; of the others, every third is empty and the rest small.
        // Entries 2, 7 and the like are stored.
        const std::size_t size = i % 4 == 0 ? 700 * 1024 : (i % 3 == 0 ? 0 : 100 + i * 997);
        entries.push_back({.name = "Foo.vst3/Contents/file" + std::to_string(i),
                           .data = varied_text(size, i),
                           .stored = i % 5 == 2});
    }
    write_zip(t / "many.zip", entries);
    std::vector<TarEntry> tar_entries;
    for (const ZipEntry& e : entries) tar_entries.push_back({.name = e.name, .data = e.data});
    write_tar_gz(t / "many.tar.gz", tar_entries);
    write_zip(t / "made.zip", {{.name = "first.txt", .data = varied_text(300 * 1024, 1)},
                               {.name = "payload.txt", .data = varied_text(700 * 1024, 2)},
                               {.name = "last.txt", .data = "last"}});
    std::string damaged = file_text(t / "made.zip");
    const ZipEntryPlace place = place_of(damaged, "payload.txt");
    // The CRC-32 is flipped at 14 (local) and 16 (central) alike, so the failure is the CRC
    // check's.
    put_little32(damaged, place.local + 14, little32(damaged, place.local + 14) ^ 1);
    put_little32(damaged, place.central + 16, little32(damaged, place.central + 16) ^ 1);
    make_file(t / "damaged.zip", damaged);

    // The three results are joined into one text, which the helper returns; "<no filter>" makes
    // the test skip.
    const std::string said = in_a_process_without_threads([&] {
        return result_text(unpack(t / "many.zip", t / "zip")) + "\n" +
               result_text(unpack(t / "many.tar.gz", t / "tar")) + "\n" +
               result_text(unpack(t / "damaged.zip", t / "damaged")) + "\n";
    });
    if (said == "<no filter>") GTEST_SKIP() << "the kernel takes no system-call filter";
    EXPECT_EQ(said,
              "<success>\n<success>\n" + (t / "damaged/payload.txt").native() + ": CRC error\n");
    for (const ZipEntry& e : entries) {
        EXPECT_EQ(file_text(t / "zip" / e.name), e.data) << e.name;
        EXPECT_EQ(file_text(t / "tar" / e.name), e.data) << e.name;
    }
    EXPECT_EQ(file_text(t / "damaged/first.txt"), varied_text(300 * 1024, 1));
    // last.txt comes after the failure in order and is never written.
    EXPECT_FALSE(exists_itself(t / "damaged/last.txt"));
}

// Every entry's data lies inside the archive, also an entry that is not placed (macOS's Finder
// data, a folder entry that carries data, a device): one whose stored data is said to run past
// the end is a damaged archive, which libzip fails to read, and it is refused at its turn.
TEST(UnpackZipTest, EntryNotPlacedWhoseDataRunsPastTheEndIsRefused) {
    const struct {
        const char* what;
        ZipEntry entry;
    } cases[] = {
        {"Finder data",
         {.name = "__MACOSX/Foo.vst3/._Info.plist", .data = "resource fork", .stored = true}},
        {"a folder entry with data", {.name = "Foo.vst3/Resources/", .data = "data", .stored = true}},
        {"a device",
         {.name = "dev/null",
          .data = "data",
          .attributes = {{ZIP_OPSYS_UNIX, unix_mode(0020666)}},
          .stored = true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder t;
        write_zip(t / "made.zip", {{.name = "Foo.vst3/Contents/Info.plist", .data = "<plist/>"},
                                   c.entry,
                                   {.name = "last.txt", .data = "last"}});
        // Its sizes, in its local header and its central record, grown past the end.
        std::string bytes = file_text(t / "made.zip");
        for (const char* signature : {"PK\x03\x04", "PK\x01\x02"}) {
            // Sizes lie at 18 in a local header and at 20 in a central record; names start at 30
            // and 46.
            const std::size_t sizes = std::string_view(signature) == "PK\x03\x04" ? 18 : 20;
            const std::size_t name_at = std::string_view(signature) == "PK\x03\x04" ? 30 : 46;
            for (auto at = bytes.find(signature); at != std::string::npos;
                 at = bytes.find(signature, at + 4)) {
                if (bytes.compare(at + name_at, c.entry.name.size(), c.entry.name) != 0) continue;
                // The compressed size and the size both become 1 MiB, far beyond the few hundred
                // bytes of the archive.
                put_little32(bytes, at + sizes, 0x100000);
                put_little32(bytes, at + sizes + 4, 0x100000);
            }
        }
        make_file(t / "past.zip", bytes);
        // libzip fails to read the grown entry, which confirms that the archive counts as damaged.
        ASSERT_EQ(libzip_read_text(t / "past.zip", c.entry.name), "Premature end of file");

        const auto unpacked = unpack(t / "past.zip", t / "out");

        EXPECT_EQ(archive_text(unpacked), c.entry.name + " runs past the end of the archive");
        EXPECT_EQ(file_text(t / "out/Foo.vst3/Contents/Info.plist"), "<plist/>");
        // The entry fails the unpacking at its turn, though it would not be placed, so last.txt,
        // after it, is not written.
        EXPECT_FALSE(exists_itself(t / "out/last.txt"));
    }
}

// ---- archives made by the tools people use ----

// Runs a tool in a folder; the test fails when it does not end well.
void run_tool(const fs::path& folder, const std::vector<std::string>& words) {
    // "-C folder" goes to env, which runs the tool in that folder.
    std::vector<std::string> all{"-C", folder.native()};
    all.insert(all.end(), words.begin(), words.end());
    const auto run = vokra_daxel_testkit::run_child("/usr/bin/env", all,
                                                    {.environment = vokra_daxel_testkit::this_environment()});
    // Fails through ASSERT, which ends only this function; callers check HasFatalFailure.
    ASSERT_EQ(run.status, 0) << words.at(0) << ": " << run.err;
}

// Files with the given names, empty, in the folder.
void make_empty_files(const fs::path& folder, int count, int first = 0) {
    fs::create_directories(folder);
    // Names count up from `first`: make_empty_files(f, 3) makes 0, 1 and 2.
    for (int i = first; i < first + count; ++i) write_file(folder / std::to_string(i), "");
}

// A plug-in bundle, a read-me and, where the case asks, more: what each tool archives.
void make_bundle(const fs::path& folder) {
    make_file(folder / "Foo.vst3/Contents/Info.plist", "<plist/>");
    make_file(folder / "Foo.vst3/Contents/MacOS/Foo", varied_text(300 * 1024, 7));
    make_file(folder / "Foo.vst3/Contents/Resources/empty", "");
    make_file(folder / "readme.txt", "read me");
}

// The first path whose entry differs between two trees, with what each holds there; "" when
// they are the same.
std::string first_difference(const std::map<std::string, std::string>& got,
                             const std::map<std::string, std::string>& wanted) {
    for (auto g = got.begin(), w = wanted.begin(); g != got.end() || w != wanted.end();) {
        // Walks both sorted maps together like a merge: the smaller key at the front is present on
        // one side only.
        if (w == wanted.end() || (g != got.end() && g->first < w->first))
            return g->first + " is there, not wanted";
        if (g == got.end() || w->first < g->first) return w->first + " is missing";
        if (g->second != w->second) return g->first + " holds other bytes";
        ++g;
        ++w;
    }
    return "";
}

// Archives as the tools people and build scripts use write them, each of a folder that is
// unpacked byte for byte: Info-ZIP's zip (a folder of presets that are zips themselves, stored,
// so that many end-record signatures lie near the end; exactly 65,535 entries, whose count
// 0xFFFF is no zip64 marker; zip64 records; data descriptors; written to a pipe; a comment that
// holds the end-record signature), Python's zipfile (65,536 entries, which need zip64), bsdtar,
// 7-Zip and libzip's ziptool.
TEST(UnpackZipTest, ArchivesMadeByRealToolsComeOutByteForByte) {
    const auto zip_all = [](std::vector<std::string> options) {
        return [options](const fs::path& folder, const fs::path& archive) {
            // -q silences zip and -r takes the folder's tree; the options come before the archive
            // and ".".
            std::vector<std::string> words{"zip", "-q", "-r"};
            words.insert(words.end(), options.begin(), options.end());
            words.insert(words.end(), {archive.native(), "."});
            run_tool(folder, words);
        };
    };
    const auto python = [](const char* script) {
        return [script](const fs::path& folder, const fs::path& archive) {
            run_tool(folder, {"/usr/bin/python3", "-c", script, archive.native()});
        };
    };
    const auto shell = [](const char* script) {
        return [script](const fs::path& folder, const fs::path& archive) {
            // With sh -c, the word after the script becomes $0, so the archive is $1.
            run_tool(folder, {"/bin/sh", "-c", script, "sh", archive.native()});
        };
    };
    const struct Case {
        const char* what;
        std::function<void(const fs::path&)> fill;
        std::function<void(const fs::path&, const fs::path&)> make;
    } cases[] = {
        {"Info-ZIP", make_bundle, zip_all({})},
        {"Info-ZIP, 20 presets stored as zips",
         [](const fs::path& folder) {
             make_bundle(folder);
             fs::create_directories(folder / "Presets");
             for (int i = 1; i <= 20; ++i) {
                 const fs::path preset = folder / ("preset-" + std::to_string(i) + ".txt");
                 write_file(preset, "preset " + std::to_string(i));
                 // zip -m moves the preset file into a zip of its own under Presets.
                 run_tool(folder, {"zip", "-q", "-m",
                                   "Presets/preset-" + std::to_string(i) + ".zip",
                                   preset.filename().native()});
             }
         },
         zip_all({"-n", ".zip"})},
        {"Info-ZIP, 65,535 entries",
         [](const fs::path& folder) { make_empty_files(folder / "many", 65'535); },
         zip_all({"-D"})},
        {"Info-ZIP, zip64", make_bundle, zip_all({"-fz"})},
        {"Info-ZIP, data descriptors", make_bundle, zip_all({"-fd"})},
        {"Info-ZIP, to a pipe", make_bundle, shell("zip -q -r - . | cat > \"$1\"")},
        {"Info-ZIP, a comment holding the end record's signature", make_bundle,
         shell("zip -q -r \"$1\" . && printf 'PK\\005\\006 and the rest of a note' | zip -q -z \"$1\"")},
        {"Python zipfile", make_bundle,
         python("import os, sys, zipfile\n"
                "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                "    for top, folders, files in os.walk('.'):\n"
                "        for name in files:\n"
                "            z.write(os.path.join(top, name))\n")},
        {"Python zipfile, 65,536 entries",
         [](const fs::path& folder) { make_empty_files(folder / "many", 65'536); },
         python("import sys, zipfile\n"
                "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                "    for i in range(65536):\n"
                "        z.writestr('many/%d' % i, '')\n")},
        {"bsdtar", make_bundle,
         [](const fs::path& folder, const fs::path& archive) {
             // bsdtar with --format zip writes a zip, not a tar.
             run_tool(folder, {"bsdtar", "--format", "zip", "-cf", archive.native(), "."});
         }},
        {"7-Zip", make_bundle,
         [](const fs::path& folder, const fs::path& archive) {
             run_tool(folder, {"7zz", "a", "-tzip", "-bso0", "-bsp0", archive.native(), "."});
         }},
        {"libzip's ziptool", make_bundle,
         [](const fs::path& folder, const fs::path& archive) {
             std::vector<std::string> words{"ziptool", "-n", archive.native()};
             for (const char* file : {"Foo.vst3/Contents/Info.plist", "Foo.vst3/Contents/MacOS/Foo",
                                      "Foo.vst3/Contents/Resources/empty", "readme.txt"})
                 words.insert(words.end(), {"add_file", file, file, "0", "0"});
             run_tool(folder, words);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder t;
        c.fill(t / "made");
        c.make(t / "made", t / "made.zip");
        // A failed run_tool or tool step only leaves its lambda, so the test stops here rather
        // than unpacking a missing archive.
        if (::testing::Test::HasFatalFailure()) return;

        const auto unpacked = unpack(t / "made.zip", t / "out");

        EXPECT_TRUE(unpacked) << unpacked.error().text();
        if (unpacked) {
            // Compares paths and bytes of the whole tree against the folder the tool archived.
            EXPECT_EQ(first_difference(testing::tree(t / "out"), testing::tree(t / "made")), "");
        }
    }
}

// ---- choosing the kind, opening, overwriting ----

TEST(UnpackTest, TgzHoldingZipDataFailsWithDecompressorText) {
    TempFolder t;
    write_zip(t / "Foo.tgz", {{.name = "Foo.vst3/Contents/Info.plist", .data = "<plist/>"}});
    write_zip(t / "Foo.tar.gz", {{.name = "Foo.vst3/Contents/Info.plist", .data = "<plist/>"}});
    // Both endings choose the gzip reader, which fails at the first bytes with zlib's words.
    EXPECT_EQ(archive_text(unpack(t / "Foo.tgz", t / "out")), "incorrect header check");
    EXPECT_EQ(archive_text(unpack(t / "Foo.tar.gz", t / "out")), "incorrect header check");
    // The destination exists, created before the archive was read, but nothing is written into it.
    EXPECT_EQ(tree(t / "out"), std::vector<std::string>{});
}

TEST(UnpackTest, DestinationThatCannotBeCreatedFailsBeforeArchiveIsOpened) {
    TempFolder t;
    make_file(t / "file", "in the way");
    // "file" is a regular file, so file/out can't be created, and the error names that
    // destination.
    const auto unpacked = unpack(t / "missing.zip", t / "file/out");
    ASSERT_FALSE(unpacked);
    ASSERT_TRUE(unpacked.error().is<Error::Io>());
    EXPECT_EQ(unpacked.error().as<Error::Io>().context, (t / "file/out").native());
}

TEST(UnpackTest, MissingArchiveFailsNamingIt) {
    TempFolder t;
    for (const char* name : {"missing.zip", "missing.tar.gz"}) {
        const auto unpacked = unpack(t / name, t / "out");
        ASSERT_FALSE(unpacked);
        // os error 2 is ENOENT, the error number for a missing file.
        EXPECT_EQ(unpacked.error().text(),
                  (t / name).native() + ": No such file or directory (os error 2)");
        // The destination is created before the archive is opened, so it exists though the archive
        // is missing.
        EXPECT_TRUE(fs::is_directory(t / "out"));
    }
}

TEST(UnpackTest, UnpackingAgainOverwritesTheFirstRun) {
    TempFolder t;
    write_zip(t / "one.zip", {{.name = "Foo/readme", .data = "a long first version"}});
    write_zip(t / "two.zip", {{.name = "Foo/readme", .data = "second"}});
    write_tar_gz(t / "one.tar.gz", {{.name = "Foo/readme", .data = "a long first version"}});
    write_tar_gz(t / "two.tar.gz", {{.name = "Foo/readme", .data = "second"}});
    for (const char* kind : {".zip", ".tar.gz"}) {
        SCOPED_TRACE(kind);
        const fs::path out = t / (std::string("out") + kind);
        ASSERT_TRUE(unpack(t / (std::string("one") + kind), out));
        ASSERT_TRUE(unpack(t / (std::string("two") + kind), out));
        // The shorter second version replaces the longer first one whole, with no tail of it left.
        EXPECT_EQ(file_text(out / "Foo/readme"), "second");
        ASSERT_TRUE(unpack(t / (std::string("two") + kind), out));
        EXPECT_EQ(file_text(out / "Foo/readme"), "second");
    }
}

// ---- gzip-compressed tar ----

TEST(UnpackTarTest, WritesFilesFoldersAndLinksWithPermissionsAndTimes) {
    TempFolder t;
    write_tar_gz(
        t / "Foo.tar.gz",
        {
            {.name = "Foo.clap/", .kind = Kind::Folder, .mode = 0755},
            {.name = "Foo.clap/Contents/MacOS/plugin",
             .data = "binary",
             .mode = 04755,
             .mtime = 1600000000},
            {.name = "Foo.clap/Contents/readme", .data = "read me", .mode = 0640},
            {.name = "Foo.clap/Contents/current", .kind = Kind::Symlink, .data = "MacOS/plugin"},
            {.name = "Foo.clap/Contents/again",
             .kind = Kind::Hardlink,
             .data = "Foo.clap/Contents/readme"},
            {.name = "./Foo.clap/./Contents/dotted", .data = "dots dropped"},
            {.name = "/Foo.clap/rooted", .data = "root dropped"},
            {.name = "Foo.clap/Résumé ♪.txt", .data = "utf-8 name"},
        });
    ASSERT_TRUE(unpack(t / "Foo.tar.gz", t / "out"));

    EXPECT_EQ(tree(t / "out"),
              (std::vector<std::string>{
                  "Foo.clap/", "Foo.clap/Contents/", "Foo.clap/Contents/MacOS/",
                  "Foo.clap/Contents/MacOS/plugin", "Foo.clap/Contents/again",
                  "Foo.clap/Contents/current -> MacOS/plugin", "Foo.clap/Contents/dotted",
                  "Foo.clap/Contents/readme", "Foo.clap/Résumé ♪.txt", "Foo.clap/rooted"}));
    EXPECT_EQ(mode_of(t / "out/Foo.clap/Contents/MacOS/plugin"), 0755u);  // set-user-id dropped
    EXPECT_EQ(mode_of(t / "out/Foo.clap/Contents/readme"), 0640u);
    EXPECT_EQ(fs::last_write_time(t / "out/Foo.clap/Contents/MacOS/plugin").time_since_epoch(),
              fs::last_write_time(t / "out/Foo.clap/Contents/MacOS/plugin").time_since_epoch());
    struct stat st {};
    ASSERT_EQ(::stat((t / "out/Foo.clap/Contents/MacOS/plugin").c_str(), &st), 0);
    // The entry's mtime is kept exactly, in seconds.
    EXPECT_EQ(st.st_mtime, 1600000000);
    EXPECT_EQ(file_text(t / "out/Foo.clap/Contents/again"), "read me");
    // Read through the link, the file gives the plugin's bytes, which shows that the link's target
    // resolves.
    EXPECT_EQ(file_text(t / "out/Foo.clap/Contents/current"), "binary");
    EXPECT_EQ(file_text(t / "out/Foo.clap/Résumé ♪.txt"), "utf-8 name");
}

TEST(UnpackTarTest, OnlyFilesFoldersAndLinksArePlacedWithPermissionBitsOnly) {
    TempFolder t;
    write_tar_gz(t / "special.tar.gz",
                 {
                     {.name = "shared/", .kind = Kind::Folder, .mode = 01777},
                     {.name = "bin/", .kind = Kind::Folder, .mode = 02755},
                     {.name = "bin/tool", .data = "tool", .mode = 06755},
                     {.name = "dev/null", .kind = Kind::CharDevice, .mode = 0666},
                     {.name = "dev/loop", .kind = Kind::BlockDevice, .mode = 0660},
                     {.name = "pipe", .kind = Kind::Fifo, .mode = 0644},
                     {.name = "ok", .data = "fine"},
                 });
    ASSERT_TRUE(unpack(t / "special.tar.gz", t / "out"));
    EXPECT_EQ(tree(t / "out"), (std::vector<std::string>{"bin/", "bin/tool", "ok", "shared/"}));
    EXPECT_EQ(mode_of(t / "out/shared"), 0777u);  // no sticky bit
    EXPECT_EQ(mode_of(t / "out/bin"), 0755u);     // no set-group-id
    EXPECT_EQ(mode_of(t / "out/bin/tool"), 0755u);
}

TEST(UnpackTest, EntriesNestedTooDeepAreRefused) {
    const auto nested = [](std::size_t depth) {
        // nested(n) has n parts: n - 1 folders named d and the file f.
        std::string path;
        for (std::size_t i = 1; i < depth; ++i) path += "d/";
        return path + "f";
    };
    for (const char* name : {"deep.zip", "deep.tar.gz"}) {
        SCOPED_TRACE(name);
        TempFolder t;
        const bool zip = std::string_view(name).ends_with(".zip");
        const auto write = [&](const std::string& path) {
            if (zip)
                write_zip(t / name, {{.name = path, .data = "x"}});
            else
                write_tar_gz(t / name, {{.name = path, .data = "x"}});
        };
        write(nested(128));
        // nested(128), 127 folders and a file, unpacks.
        EXPECT_TRUE(unpack(t / name, t / "fits"));
        EXPECT_EQ(file_text(t / "fits" / nested(128)), "x");

        write(nested(129));
        EXPECT_EQ(archive_text(unpack(t / name, t / "out")),
                  nested(129) + " nests deeper than 128 folders");
        EXPECT_FALSE(exists_itself(t / "out/d"));
    }
}

TEST(UnpackTarTest, EntriesWithDotDotAreSkipped) {
    TempFolder t;
    write_tar_gz(t / "dots.tar.gz", {
                                        {.name = "../evil", .data = "evil"},
                                        {.name = "a/../../evil2", .data = "evil"},
                                        {.name = "a/../b", .data = "skipped too"},
                                        {.name = "ok", .data = "fine"},
                                    });
    // Unpacked into deep/out, so that a climb of one or two levels would land in deep or in t,
    // which are checked below.
    ASSERT_TRUE(unpack(t / "dots.tar.gz", t / "deep/out"));
    // Tar names holding ".." are skipped, even a/../b, which stays inside; a zip accepts that
    // name.
    EXPECT_EQ(tree(t / "deep/out"), std::vector<std::string>{"ok"});
    EXPECT_FALSE(exists_itself(t / "deep/evil"));
    EXPECT_FALSE(exists_itself(t / "evil2"));
}

TEST(UnpackTarTest, EntryWrittenThroughALinkIsRefused) {
    TempFolder t;
    fs::create_directories(t / "outside");
    // Writing through any link is refused, also through one that stays inside.
    for (const std::string& target :
         {std::string("../outside"), (t / "outside").native(), std::string("inside")}) {
        SCOPED_TRACE(target);
        fs::remove_all(t / "out");
        write_tar_gz(t / "escape.tar.gz",
                     {
                         {.name = "inside/", .kind = Kind::Folder, .mode = 0755},
                         {.name = "escape", .kind = Kind::Symlink, .data = target},
                         {.name = "escape/planted", .data = "evil"},
                     });
        const auto unpacked = unpack(t / "escape.tar.gz", t / "out");
        // The text names the resolved path of the destination, so the expected text uses
        // canonical.
        const fs::path out = fs::canonical(t / "out");
        EXPECT_EQ(archive_text(unpacked),
                  "failed to unpack `escape/planted` into `" + (t / "out").native() +
                      "`: Cannot extract through symlink " + (out / "escape/planted").native());
        EXPECT_FALSE(exists_itself(t / "outside/planted"));
        EXPECT_FALSE(exists_itself(t / "out/inside/planted"));
    }
}

TEST(UnpackTarTest, LinkLeadingOutsideIsRefused) {
    const struct {
        std::vector<TarEntry> entries;
        std::string refused;  // the entry named in the failure; empty when all are fine
    } cases[] = {
        {{{.name = "Foo.clap/lib", .kind = Kind::Symlink, .data = "/usr/lib"}}, "Foo.clap/lib"},
        {{{.name = "Foo.clap/Contents/up", .kind = Kind::Symlink, .data = "../../../x"}},
         "Foo.clap/Contents/up"},
        // Each link alone stays inside; followed one after the other they climb out.
        {{{.name = "a/up", .kind = Kind::Symlink, .data = ".."},
          {.name = "x", .kind = Kind::Symlink, .data = "a/up/.."}},
         "x"},
        // A hard link to a link moves the link's relative target to where it climbs out.
        {{{.name = "a/b/l", .kind = Kind::Symlink, .data = "../x"},
          {.name = "l2", .kind = Kind::Hardlink, .data = "a/b/l"}},
         "l2"},
        {{{.name = "loop1", .kind = Kind::Symlink, .data = "loop2"},
          {.name = "loop2", .kind = Kind::Symlink, .data = "loop1"}},
         "loop1"},
        {{{.name = "Foo.clap/Contents/Frameworks/X.framework/Versions/A/X", .data = "lib"},
          {.name = "Foo.clap/Contents/Frameworks/X.framework/Versions/Current",
           .kind = Kind::Symlink,
           .data = "A"},
          {.name = "Foo.clap/Contents/Frameworks/X.framework/X",
           .kind = Kind::Symlink,
           .data = "Versions/Current/X"},
          {.name = "Foo.clap/Contents/back",
           .kind = Kind::Symlink,
           .data = "../Contents/./Frameworks"},
          {.name = "dangling", .kind = Kind::Symlink, .data = "not/there/../yet"}},
         ""},
    };
    for (const auto& c : cases) {
        // Each case is traced by its last entry's name.
        SCOPED_TRACE(c.entries.back().name);
        TempFolder t;
        write_tar_gz(t / "links.tar.gz", c.entries);
        const auto unpacked = unpack(t / "links.tar.gz", t / "out");
        if (c.refused.empty()) {
            EXPECT_TRUE(unpacked) << unpacked.error().text();
            // The framework's link chain, X through Versions/Current/X to A/X, resolves inside the
            // destination.
            EXPECT_EQ(file_text(t / "out/Foo.clap/Contents/Frameworks/X.framework/X"), "lib");
        } else {
            EXPECT_EQ(archive_text(unpacked), c.refused + " points outside the archive");
        }
    }
}

TEST(UnpackTarTest, DestinationReachedThroughALinkIsFine) {
    TempFolder t;
    fs::create_directories(t / "real");
    fs::create_directory_symlink(t / "real", t / "via");
    write_tar_gz(t / "Foo.tar.gz", {{.name = "Foo.clap/Contents/x", .data = "x"}});
    // Links above the destination are followed; only links the archive itself makes are refused.
    ASSERT_TRUE(unpack(t / "Foo.tar.gz", t / "via/staging"));
    EXPECT_EQ(file_text(t / "real/staging/Foo.clap/Contents/x"), "x");
}

TEST(UnpackTarTest, BrokenDataFailsWithTheReadersText) {
    TempFolder t;
    const std::vector<TarEntry> entries = {
        {.name = "Foo.clap/Contents/x", .data = std::string(200000, 'x')},
        {.name = "Foo.clap/Contents/y", .data = "y"}};
    write_tar_gz(t / "good.tar.gz", entries);
    const std::string good = file_text(t / "good.tar.gz");

    // Half the gzip stream, cut in the middle of the deflate data.
    make_file(t / "cut.tar.gz", good.substr(0, good.size() / 2));
    std::string trailer = good;
    trailer[trailer.size() - 6] = static_cast<char>(trailer[trailer.size() - 6] ^ 1);  // the CRC-32
    make_file(t / "trailer.tar.gz", trailer);
    std::string first = testing::tar_bytes(entries);
    first[150] = 'Z';  // in the first header's checksum
    testing::write_gzip(t / "first.tar.gz", first);
    std::string second = testing::tar_bytes(entries);
    // 512 bytes for the first header and 200192 for its data rounded up to 512 bytes; 150 lies in
    // the checksum field, bytes 148 to 155.
    second[512 + 200192 + 150] = 'Z';  // in the second header's checksum
    testing::write_gzip(t / "second.tar.gz", second);
    // A plain tar under a .tar.gz name fails at the gzip header.
    make_file(t / "plain.tar.gz", testing::tar_bytes(entries));
    make_file(t / "empty.tgz", "");
    // The first deflate block's type set to the reserved 3 (the header has no name: 10 bytes).
    ASSERT_EQ(good[3], 0);
    std::string block = good;
    block[10] = static_cast<char>(block[10] | 0x06);
    make_file(t / "block.tar.gz", block);
    // Without the last four bytes, the trailer's size is missing.
    make_file(t / "no-trailer.tar.gz", good.substr(0, good.size() - 4));
    // Only the 10-byte gzip header, with no deflate data after it.
    make_file(t / "header-only.tar.gz", good.substr(0, 10));

    EXPECT_EQ(archive_text(unpack(t / "cut.tar.gz", t / "out")), "unexpected end of file");
    EXPECT_EQ(archive_text(unpack(t / "trailer.tar.gz", t / "out")), "incorrect data check");
    EXPECT_EQ(archive_text(unpack(t / "first.tar.gz", t / "out")), "Unrecognized archive format");
    EXPECT_EQ(archive_text(unpack(t / "second.tar.gz", t / "out")), "Damaged tar archive");
    EXPECT_EQ(archive_text(unpack(t / "plain.tar.gz", t / "out")), "incorrect header check");
    EXPECT_EQ(archive_text(unpack(t / "empty.tgz", t / "out")), "unexpected end of file");
    EXPECT_EQ(archive_text(unpack(t / "block.tar.gz", t / "out")), "invalid block type");
    EXPECT_EQ(archive_text(unpack(t / "no-trailer.tar.gz", t / "out")), "unexpected end of file");
    EXPECT_EQ(archive_text(unpack(t / "header-only.tar.gz", t / "out")), "unexpected end of file");
}

// libarchive is loaded when a tar.gz is first unpacked. A library that can't be loaded, or that
// lacks one of the functions the program calls, fails the unpacking with the loader's own words
// before anything is read; a zip needs no libarchive. Each case unpacks in a process of its own,
// which loads the library once.
TEST(UnpackTarTest, LibraryThatCantBeLoadedFailsWithTheLoadersWords) {
    TempFolder t;
    write_tar_gz(t / "Foo.tar.gz", {{.name = "Foo.clap/Contents/x", .data = "x"}});
    write_zip(t / "Foo.zip", {{.name = "Foo.clap/Contents/x", .data = "x"}});
    const std::string missing = (t / "libarchive-missing.so").native();
    const std::string stand_in = VOKRA_DAXEL_STAND_IN_LIBARCHIVE;
    const struct {
        const char* what;
        std::string file;
        std::string said;
    } cases[] = {
        {"no library", missing,
         missing + ": cannot open shared object file: No such file or directory"},
        {"a function missing", stand_in,
         stand_in + ": undefined symbol: archive_read_support_format_tar"},
    };
    const auto unpack_with = [&](const std::string& library, const char* archive) {
        // Runs a helper program in a child process with a library path, an archive and a
        // destination; its output, its errors and any ending by a signal are compared as one text.
        const auto run = vokra_daxel_testkit::run_child(
            VOKRA_DAXEL_UNPACK_WITH_LIBRARY,
            {library, (t / archive).native(), (t / "out" / archive).native()}, {});
        return run.out + run.err + (run.signal != 0 ? "<ended by a signal>" : "");
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(unpack_with(c.file, "Foo.tar.gz"), "the archive can't be unpacked: " + c.said + "\n");
        EXPECT_FALSE(exists_itself(t / "out/Foo.tar.gz/Foo.clap"));
        // A zip is unpacked with either library path, since zips need no libarchive.
        EXPECT_EQ(unpack_with(c.file, "Foo.zip"), "unpacked\n");
        EXPECT_EQ(file_text(t / "out/Foo.zip/Foo.clap/Contents/x"), "x");
    }
}

TEST(UnpackTarTest, ConcatenatedGzipMembersAreOneStream) {
    TempFolder t;
    const std::string tar =
        testing::tar_bytes({{.name = "a", .data = "first"}, {.name = "b", .data = "second"}});
    // Split at 1024: a's header and its one data block go in the first member, b in the second.
    testing::write_gzip(t / "one.gz", tar.substr(0, 1024));
    testing::write_gzip(t / "two.gz", tar.substr(1024));
    make_file(t / "joined.tar.gz", file_text(t / "one.gz") + file_text(t / "two.gz"));
    ASSERT_TRUE(unpack(t / "joined.tar.gz", t / "out"));
    // b, wholly in the second member, comes out whole.
    EXPECT_EQ(file_text(t / "out/b"), "second");
}

}  // namespace
}  // namespace vokra_daxel
