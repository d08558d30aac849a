/*
 * Checks the test kit's archive writer and reader for zip and tar.gz. Entries written by
 * make_archive must read back unchanged through read_archive. Zip output is also opened with
 * libzip to inspect what read_archive does not return, such as stored Unix modes, MS-DOS
 * attributes and encryption. The parameterised suite runs each round-trip case once per format,
 * and the plain tests cover choosing a format by name, adding parent folders, writing to disk and
 * refusing bytes that are no archive.
 */
#include "tools/testkit/archive.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <memory>
#include <string>
#include <vector>

#include "tools/testkit/fixtures.hpp"
#include "tools/testkit/temp_folder.hpp"

namespace vokra_daxel_testkit {
namespace {

using Type = ArchiveEntry::Type;

// A zip held in memory, opened with libzip (a reader other than the one read_archive uses).
class OpenZip {
public:
    // Keeps its own copy of the bytes because the buffer source is made with freep 0: libzip reads
    // bytes_ without owning it, so the copy must live as long as zip_. When opening fails, no
    // zip_t has taken the source over, so it is freed here and get() returns null, which every
    // test asserts against.
    explicit OpenZip(const std::string& bytes) : bytes_(bytes) {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* source = zip_source_buffer_create(bytes_.data(), bytes_.size(), 0, &error);
        zip_ = zip_open_from_source(source, ZIP_RDONLY, &error);
        if (zip_ == nullptr) zip_source_free(source);
    }
    // zip_discard closes without writing anything back and releases the source along with the
    // archive.
    ~OpenZip() {
        if (zip_) zip_discard(zip_);
    }
    OpenZip(const OpenZip&) = delete;
    OpenZip& operator=(const OpenZip&) = delete;

    zip_t* get() const { return zip_; }

    // ZIP_FL_ENC_RAW returns each name as the stored bytes with no conversion, so a folder's
    // trailing slash and non-ASCII names show exactly as written.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (zip_int64_t i = 0; i < zip_get_num_entries(zip_, 0); ++i)
            out.emplace_back(zip_get_name(zip_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW));
        return out;
    }

private:
    std::string bytes_;
    zip_t* zip_ = nullptr;
};

// Holds a folder with the default mode and one with 0700, an empty file, an executable, non-ASCII
// names, a link and a 100 000-byte file. Parents such as Foo.vst3/Contents/MacOS are left out: the
// round trip and the zip indices below show that entries are stored as listed, with nothing
// inserted.
const std::vector<ArchiveEntry> mixed_entries{
    folder_entry("Foo.vst3"),
    folder_entry("Foo.vst3/Contents", 0700),
    file_entry("Foo.vst3/Contents/Info.plist", "<plist/>\n"),
    file_entry("Foo.vst3/Contents/MacOS/foo", "#!/bin/sh\necho foo\n", 0755),
    file_entry("empty.txt", ""),
    file_entry("Café/naïve.txt", "unicode names\n", 0600),
    link_entry("Foo.vst3/Current", "Contents"),
    file_entry("big.bin", std::string(100'000, 'x')),
};

class ArchiveFormatTest : public ::testing::TestWithParam<ArchiveFormat> {};

TEST_P(ArchiveFormatTest, EntriesReadBackAsWritten) {
    const auto read = read_archive(make_archive(GetParam(), mixed_entries));
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, mixed_entries);
}

// The output depends only on the entries, which lets the file-writing test compare what it wrote
// with a fresh make_archive.
TEST_P(ArchiveFormatTest, SameEntriesGiveSameBytes) {
    EXPECT_EQ(make_archive(GetParam(), mixed_entries), make_archive(GetParam(), mixed_entries));
}

TEST_P(ArchiveFormatTest, AnArchiveWithoutEntriesReadsAsEmpty) {
    const auto read = read_archive(make_archive(GetParam(), {}));
    ASSERT_TRUE(read) << read.error();
    EXPECT_TRUE(read->empty());
}

// Neither the writer nor the reader rewrites or rejects such names, and they keep their order, so
// tests can build archives that hold them.
TEST_P(ArchiveFormatTest, PathsThatClimbOutAreWrittenUnchanged) {
    const std::vector<ArchiveEntry> entries{file_entry("../evil", "x"), file_entry("/etc/x", "y"),
                                            file_entry("a/../../b", "z")};
    const auto read = read_archive(make_archive(GetParam(), entries));
    ASSERT_TRUE(read) << read.error();
    ASSERT_EQ(read->size(), 3u);
    EXPECT_EQ((*read)[0].path, "../evil");
    EXPECT_EQ((*read)[1].path, "/etc/x");
    EXPECT_EQ((*read)[2].path, "a/../../b");
}

INSTANTIATE_TEST_SUITE_P(BothFormats, ArchiveFormatTest,
                         ::testing::Values(ArchiveFormat::Zip, ArchiveFormat::TarGz),
                         [](const auto& info) {
                             return info.param == ArchiveFormat::Zip ? "Zip" : "TarGz";
                         });

// Only an exact, case-sensitive ending counts: a.TGZ, a.tar, a bare tgz with no dot and a name
// ending in .zip all give Zip.
TEST(ArchiveTest, FormatIsChosenByTheExactEndOfTheName) {
    const struct {
        const char* name;
        ArchiveFormat format;
    } cases[] = {
        {"a.tar.gz", ArchiveFormat::TarGz},   {"a.tgz", ArchiveFormat::TarGz},
        {"a.zip", ArchiveFormat::Zip},        {"a.TGZ", ArchiveFormat::Zip},
        {"a.tar", ArchiveFormat::Zip},        {"tgz", ArchiveFormat::Zip},
        {"a.tar.gz.zip", ArchiveFormat::Zip},
    };
    for (const auto& c : cases) EXPECT_EQ(archive_format_of(c.name), c.format) << c.name;
}

// The indices follow mixed_entries: 0 is Foo.vst3 with the default 0755, 1 its Contents with 0700,
// 3 the executable and 6 the link, stored as 0777. With a Unix system byte, the mode is in the
// upper 16 bits of the external attributes, and starting the byte at 0xff shows the call really
// set it.
TEST(ArchiveTest, ZipRecordsUnixModesAndFolderNamesWithASlash) {
    const OpenZip zip(make_archive(ArchiveFormat::Zip, mixed_entries));
    ASSERT_NE(zip.get(), nullptr);
    EXPECT_EQ(zip.names()[0], "Foo.vst3/");
    const struct {
        zip_uint64_t index;
        std::uint32_t mode;
    } expected[] = {
        {0, S_IFDIR | 0755}, {1, S_IFDIR | 0700}, {3, S_IFREG | 0755}, {6, S_IFLNK | 0777}};
    for (const auto& e : expected) {
        zip_uint8_t system = 0xff;
        zip_uint32_t attributes = 0;
        ASSERT_EQ(zip_file_get_external_attributes(zip.get(), e.index, 0, &system, &attributes), 0);
        EXPECT_EQ(system, ZIP_OPSYS_UNIX) << e.index;
        EXPECT_EQ(attributes >> 16, e.mode) << e.index;
    }
}

TEST(ArchiveTest, ZipEntryCanBeRecordedAsMadeOnMsDos) {
    ArchiveEntry entry = file_entry("readonly.txt", "r");
    // Setting dos_attributes records the entry as made on MS-DOS, with the attributes word equal
    // to exactly that value and nothing in its upper half.
    entry.dos_attributes = 0x01;
    const OpenZip zip(make_archive(ArchiveFormat::Zip, std::vector{entry}));
    ASSERT_NE(zip.get(), nullptr);
    zip_uint8_t system = 0xff;
    zip_uint32_t attributes = 0;
    ASSERT_EQ(zip_file_get_external_attributes(zip.get(), 0, 0, &system, &attributes), 0);
    EXPECT_EQ(system, ZIP_OPSYS_DOS);
    EXPECT_EQ(attributes, 0x01u);
}

TEST(ArchiveTest, EncryptedZipEntryOpensOnlyWithItsPassword) {
    ArchiveEntry entry = file_entry("secret.txt", "hidden contents");
    entry.password = "sesame";
    const std::string bytes = make_archive(ArchiveFormat::Zip, std::vector{entry});
    const OpenZip zip(bytes);
    ASSERT_NE(zip.get(), nullptr);

    // Without the password the open must fail. With it, 15 bytes come out, the length of "hidden
    // contents", and the zeroed buffer keeps the string terminated.
    EXPECT_EQ(zip_fopen_index(zip.get(), 0, 0), nullptr);
    zip_file_t* file = zip_fopen_index_encrypted(zip.get(), 0, 0, "sesame");
    ASSERT_NE(file, nullptr) << zip_strerror(zip.get());
    char buffer[64] = {};
    EXPECT_EQ(zip_fread(file, buffer, sizeof buffer), 15);
    EXPECT_EQ(std::string(buffer), "hidden contents");
    zip_fclose(file);

    // read_archive takes no password, so an archive with an encrypted entry does not read at all.
    EXPECT_FALSE(read_archive(bytes));
}

// a/b/one brings a/ and a/b/ in front of it, a/two needs nothing new, and the later explicit a/b
// is not repeated. The explicit c keeps its 0700 mode at index 4.
TEST(ArchiveTest, ParentFoldersAreAddedOnceBeforeTheirFirstEntry) {
    const std::vector<ArchiveEntry> entries{file_entry("a/b/one", "1"), file_entry("a/two", "2"),
                                            folder_entry("a/b"), folder_entry("c", 0700),
                                            file_entry("top", "t")};
    std::vector<std::string> paths;
    for (const ArchiveEntry& entry : with_parent_folders(entries))
        paths.push_back(entry.path + (entry.type == Type::Folder ? "/" : ""));
    EXPECT_EQ(paths, (std::vector<std::string>{"a/", "a/b/", "a/b/one", "a/two", "c/", "top"}));
    EXPECT_EQ(with_parent_folders(entries)[4].mode, 0700u);
}

TEST(ArchiveTest, WriteArchivePicksTheFormatByFileName) {
    const TempFolder folder;
    const std::vector<ArchiveEntry> entries{file_entry("x.txt", "x\n")};
    for (const char* name : {"a.zip", "b.tgz", "c.tar.gz"}) {
        const auto path = folder.path() / name;
        ASSERT_TRUE(write_archive(path, entries));
        const auto bytes = read_file(path);
        ASSERT_TRUE(bytes) << bytes.error();
        EXPECT_EQ(*bytes, make_archive(archive_format_of(name), entries)) << name;
        EXPECT_EQ(bytes->starts_with("PK"), archive_format_of(name) == ArchiveFormat::Zip) << name;
    }
    // write_archive creates no missing folders, so a parent that is not there makes it fail.
    EXPECT_FALSE(write_archive(folder.path() / "missing" / "a.zip", entries));
}

TEST(ArchiveTest, ReadingBytesThatAreNoArchiveFails) {
    EXPECT_FALSE(read_archive("this is not an archive at all, just some text"));
    const std::string zip = make_archive(ArchiveFormat::Zip, mixed_entries);
    // A zip cut in half must fail as a whole rather than yield the entries before the cut.
    EXPECT_FALSE(read_archive(zip.substr(0, zip.size() / 2)));
}

}  // namespace
}  // namespace vokra_daxel_testkit
