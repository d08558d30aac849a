#include "installer/files/durable_write.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace vokra_daxel
