#include "installer/files/folder_walk.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "installer/files/placing.hpp"
#include "tools/testkit/file_helpers.hpp"

namespace vokra_daxel {
namespace {

namespace fs = std::filesystem;
using testing::make_file;
using testing::TempFolder;

// Makes `depth` nested folders "d" below root, each step relative to the last, so that no path
// grows long; a file "f" of `size` bytes lies in the deepest. Gives the deepest folder's path.
fs::path nest(const fs::path& root, std::size_t depth, std::size_t size) {
    fs::path deepest = root;
    int at = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (std::size_t i = 0; i < depth; ++i) {
        EXPECT_EQ(::mkdirat(at, "d", 0755), 0);
        const int next = ::openat(at, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(at);
        at = next;
        deepest /= "d";
    }
    const int file = ::openat(at, "f", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    EXPECT_EQ(::ftruncate(file, static_cast<off_t>(size)), 0);
    ::close(file);
    ::close(at);
    return deepest;
}

std::size_t open_descriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

TEST(FolderWalkTest, GivesEachFolderBeforeWhatItHoldsWithOneFolderOpen) {
    TempFolder t;
    make_file(t / "top/a/one", "1");
    make_file(t / "top/b", "22");
    fs::create_symlink("a", t / "top/link");
    nest(t / "top/a", 100, 3);

    const std::size_t before = open_descriptors();
    std::size_t most_open = 0;
    std::size_t deepest = 0;
    std::size_t files = 0;
    FolderWalk walk(t / "top");
    for (;;) {
        const auto entry = walk.next();
        ASSERT_TRUE(entry) << entry.error().text();
        if (!*entry) break;
        most_open = std::max(most_open, open_descriptors());
        deepest = std::max(deepest, (*entry)->depth);
        if (!(*entry)->is_folder()) ++files;
        if ((*entry)->path == t / "top/link") {
            EXPECT_TRUE((*entry)->is_link());
        }
    }
    EXPECT_EQ(files, 4u);  // one, b, link and the deepest f
    EXPECT_EQ(deepest, 102u);
    EXPECT_LE(most_open, before + 1);
}

TEST(FolderWalkTest, ListingAndMeasuringStopAtTheDepthLimit) {
    TempFolder t;
    make_file(t / "top/shallow", "12345");
    nest(t / "top", 300, 1000);

    std::vector<fs::path> files;
    const auto listed = files_below(t / "top", files);
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error().text(), "folders nest deeper than 128 levels");
    // Measuring counts what lies within the limit and never fails.
    EXPECT_EQ(disk_usage(t / "top"), 5u);

    TempFolder fits;
    nest(fits.path(), 127, 7);
    files.clear();
    ASSERT_TRUE(files_below(fits.path(), files));
    EXPECT_EQ(files.size(), 1u);
    EXPECT_EQ(disk_usage(fits.path()), 7u);
}

}  // namespace
}  // namespace vokra_daxel
