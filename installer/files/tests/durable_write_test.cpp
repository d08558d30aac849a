#include "installer/files/durable_write.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "installer/testing/temp_folder.hpp"

namespace vokra_daxel {
namespace {

using testing::file_text;
using testing::TempFolder;
using testing::write_file;

TEST(DurableWriteTest, CompanionsReplaceTheExtension) {
    EXPECT_EQ(companion("/h/state.json", "json.previous"), "/h/state.json.previous");
    EXPECT_EQ(companion("/h/feedback.json", "json.partial"), "/h/feedback.json.partial");
    EXPECT_EQ(companion("state", "json.broken"), "state.json.broken");
}

TEST(DurableWriteTest, WriteReplacesTheFileAndLeavesNoPartialFile) {
    TempFolder folder;
    const auto file = folder / "state.json";
    ASSERT_TRUE(write_durably(file, "first"));
    EXPECT_EQ(file_text(file), "first");
    EXPECT_FALSE(std::filesystem::exists(folder / "state.json.partial"));
    EXPECT_FALSE(std::filesystem::exists(folder / "state.json.previous"));
}

TEST(DurableWriteTest, WriteKeepsThePreviousContent) {
    TempFolder folder;
    const auto file = folder / "state.json";
    write_file(folder / "state.json.previous", "older");
    ASSERT_TRUE(write_durably(file, "first"));
    ASSERT_TRUE(write_durably(file, "second"));
    EXPECT_EQ(file_text(file), "second");
    EXPECT_EQ(file_text(folder / "state.json.previous"), "first");
}

TEST(DurableWriteTest, NewFileGetsReadAndWriteForEveryoneBeforeTheMask) {
    TempFolder folder;
    const mode_t mask = umask(0);
    const auto written = write_durably(folder / "state.json", "{}");
    umask(mask);
    ASSERT_TRUE(written);
    struct stat info {};
    ASSERT_EQ(stat((folder / "state.json").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0666u);
}

TEST(DurableWriteTest, MissingFolderFailsNamingThePartialFile) {
    TempFolder folder;
    const auto written = write_durably(folder / "missing" / "state.json", "{}");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().text(), display(folder / "missing" / "state.json.partial") +
                                          ": No such file or directory (os error 2)");
}

TEST(DurableWriteTest, FailedMoveToPreviousLeavesTheFileAndThePartialFile) {
    TempFolder folder;
    const auto file = folder / "state.json";
    write_file(file, "current");
    std::filesystem::create_directory(folder / "state.json.previous");
    write_file(folder / "state.json.previous" / "keep", "x");

    const auto written = write_durably(file, "new");
    ASSERT_FALSE(written);
    ASSERT_TRUE(written.error().is<Error::Io>());
    EXPECT_EQ(written.error().as<Error::Io>().context, display(folder / "state.json.previous"));
    EXPECT_EQ(file_text(file), "current");
    EXPECT_EQ(file_text(folder / "state.json.partial"), "new");
}

// A partial file planted as a link to another file, or left behind, is replaced by a new file:
// the link's target keeps its content.
TEST(DurableWriteTest, PartialFilePlantedAsALinkLeavesItsTargetAlone) {
    TempFolder folder;
    write_file(folder / "precious", "the user's file");
    std::filesystem::create_symlink(folder / "precious", folder / "state.json.partial");

    ASSERT_TRUE(write_durably(folder / "state.json", "new"));

    EXPECT_EQ(file_text(folder / "precious"), "the user's file");
    EXPECT_EQ(file_text(folder / "state.json"), "new");
    EXPECT_FALSE(std::filesystem::is_symlink(folder / "state.json"));
    EXPECT_FALSE(std::filesystem::exists(folder / "state.json.partial"));
}

// The identity of a file: every write renames a new file into place.
ino_t inode_of(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// A write of the bytes the file is known to hold is left out while the file stays as it was
// written; other bytes are written durably, keeping the previous copy.
TEST(DurableWriteTest, KnownBytesOfAnUnchangedFileAreNotWrittenAgain) {
    TempFolder folder;
    const auto file = folder / "state.json";
    std::optional<KnownFile> known;
    ASSERT_TRUE(write_durably_if_changed(file, "first", known));
    ASSERT_TRUE(known);
    EXPECT_EQ(known->sha256, "a7937b64b8caa58f03721bb6bacf5c78cb235febe0e70b1b84cd99541461a08e");
    const ino_t first = inode_of(file);

    ASSERT_TRUE(write_durably_if_changed(file, "first", known));
    EXPECT_EQ(inode_of(file), first);
    EXPECT_FALSE(std::filesystem::exists(folder / "state.json.previous"));

    ASSERT_TRUE(write_durably_if_changed(file, "second", known));
    EXPECT_NE(inode_of(file), first);
    EXPECT_EQ(file_text(file), "second");
    EXPECT_EQ(file_text(folder / "state.json.previous"), "first");
    EXPECT_EQ(known->sha256, known_file(file, "second")->sha256);
}

// Whatever happened to the file since it was known, the same bytes are written again.
TEST(DurableWriteTest, KnownBytesAreWrittenAgainWhenTheFileChanged) {
    const struct {
        const char* name;
        std::function<void(const std::filesystem::path&)> change;
    } cases[] = {
        {"removed", [](const auto& file) { std::filesystem::remove(file); }},
        {"rewritten in place",
         [](const auto& file) {
             write_file(file, "xxxxx");
             const timespec times[2] = {{1, 0}, {1, 0}};
             ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
         }},
        {"replaced by a copy",
         [](const auto& file) {
             write_file(file.native() + ".copy", "first");
             std::filesystem::rename(file.native() + ".copy", file);
         }},
        {"touched",
         [](const auto& file) {
             const timespec times[2] = {{1, 0}, {1, 0}};
             ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
         }},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        const auto file = folder / "state.json";
        std::optional<KnownFile> known;
        ASSERT_TRUE(write_durably_if_changed(file, "first", known)) << c.name;
        c.change(file);
        const ino_t changed = inode_of(file);

        ASSERT_TRUE(write_durably_if_changed(file, "first", known)) << c.name;
        EXPECT_NE(inode_of(file), changed) << c.name;
        EXPECT_EQ(file_text(file), "first") << c.name;
        ASSERT_TRUE(known) << c.name;

        // Written again, the file is known again.
        const ino_t rewritten = inode_of(file);
        ASSERT_TRUE(write_durably_if_changed(file, "first", known)) << c.name;
        EXPECT_EQ(inode_of(file), rewritten) << c.name;
    }
}

TEST(DurableWriteTest, KnownFileIsTheOneJustReadOrNone) {
    TempFolder folder;
    const auto file = folder / "state.json";
    write_file(file, "read");
    std::optional<KnownFile> known = known_file(file, "read");
    ASSERT_TRUE(known);
    ASSERT_TRUE(write_durably_if_changed(file, "read", known));
    EXPECT_FALSE(std::filesystem::exists(folder / "state.json.previous"));

    // Bytes of another size than the file's, or a missing file, are not known.
    EXPECT_FALSE(known_file(file, "other bytes"));
    EXPECT_FALSE(known_file(folder / "missing.json", ""));
}

// After a failed write nothing is known: the next write goes to disk even with the same bytes.
TEST(DurableWriteTest, FailedWriteForgetsWhatTheFileHeld) {
    TempFolder folder;
    const auto file = folder / "state.json";
    std::optional<KnownFile> known;
    ASSERT_TRUE(write_durably_if_changed(file, "first", known));
    std::filesystem::create_directory(folder / "state.json.partial");

    EXPECT_FALSE(write_durably_if_changed(file, "second", known));
    EXPECT_FALSE(known);

    std::filesystem::remove(folder / "state.json.partial");
    const ino_t before = inode_of(file);
    ASSERT_TRUE(write_durably_if_changed(file, "first", known));
    EXPECT_NE(inode_of(file), before);
    EXPECT_EQ(file_text(folder / "state.json.previous"), "first");
}

}  // namespace
}  // namespace vokra_daxel
