/*
 * Checks the platform layer's wrappers against the real system: flushing a file descriptor,
 * reading the user database's home folder, drawing random bytes, swapping two paths in one step
 * and flushing a folder. A failure is expected to come back as a SystemError whose text joins the
 * system's message with its error number. The exchange and folder tests install a watcher through
 * watch_files before their calls and remove it with an empty callback afterwards, so only the
 * events of those calls are recorded.
 */
#include "installer/platform/platform.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "tools/testkit/file_helpers.hpp"
#include "tools/testkit/temp_folder.hpp"

namespace vokra_daxel {
namespace {

TEST(PlatformTest, FullFlushOfAnOpenFileSucceedsAndOfABadDescriptorReportsTheSystemError) {
    testing::TempFolder folder;
    const int fd = open((folder / "f").c_str(), O_WRONLY | O_CREAT, 0666);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "x", 1), 1);
    EXPECT_TRUE(platform::full_flush(fd));
    close(fd);

    // The descriptor was closed just above, so the same number names no open file and the flush
    // must fail with EBADF's text.
    const auto flushed = platform::full_flush(fd);
    ASSERT_FALSE(flushed);
    EXPECT_EQ(flushed.error().text(), "Bad file descriptor (os error 9)");
}

// Machines where the test user has no entry give none; an entry's folder is absolute.
TEST(PlatformTest, UserDatabaseGivesNoneOrAnAbsoluteHomeFolder) {
    const auto home = platform::user_database_home();
    if (home) {
        EXPECT_TRUE(home->is_absolute()) << *home;
    }
}

TEST(PlatformTest, RandomBytesDifferFromOneDrawToTheNextAndAnEmptyDrawSucceeds) {
    std::array<std::uint8_t, 32> first{};
    std::array<std::uint8_t, 32> second{};
    ASSERT_TRUE(platform::random_bytes(first));
    ASSERT_TRUE(platform::random_bytes(second));
    // Two draws that match, or a draw still equal to its zero-initialised start, would mean the
    // buffer was not filled.
    EXPECT_NE(first, second);
    EXPECT_NE(first, (std::array<std::uint8_t, 32>{}));
    // An empty span is a valid request and must succeed rather than report an error.
    EXPECT_TRUE(platform::random_bytes({}));
}

// Two folders trade places in one step; the watcher sees the exchange. A path that is missing
// makes it fail with the system's error, and nothing moves.
TEST(PlatformTest, ExchangeSwapsTwoPathsOrFailsChangingNothing) {
    testing::TempFolder folder;
    testing::make_file(folder / "Old.app" / "version", "old");
    testing::make_file(folder / "Old.app.vokra-new" / "version", "new");
    std::vector<platform::FileEvent::Kind> seen;
    platform::watch_files([&](const platform::FileEvent& event) { seen.push_back(event.kind); });

    const auto swapped = platform::exchange_paths(folder / "Old.app.vokra-new", folder / "Old.app");
    // This call still runs under the watcher, so the single recorded event below also shows that a
    // failed exchange reports nothing.
    const auto missing = platform::exchange_paths(folder / "none", folder / "Old.app");
    // The empty callback removes the watcher before the assertions, which may return early and
    // would otherwise leave it writing into `seen` after the test's locals are gone.
    platform::watch_files({});

    ASSERT_TRUE(swapped) << swapped.error().text();
    EXPECT_EQ(testing::file_text(folder / "Old.app" / "version"), "new");
    EXPECT_EQ(testing::file_text(folder / "Old.app.vokra-new" / "version"), "old");
    EXPECT_EQ(seen, std::vector<platform::FileEvent::Kind>{platform::FileEvent::Kind::Exchange});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text(), "No such file or directory (os error 2)");
    // cannot_exchange is false for the ENOENT of a missing path and true for EINVAL.
    EXPECT_FALSE(platform::cannot_exchange(missing.error()));
    EXPECT_TRUE(platform::cannot_exchange(SystemError::from_errno(EINVAL)));
    // Checked after the failed call: the earlier swap still stands.
    EXPECT_EQ(testing::file_text(folder / "Old.app" / "version"), "new");
}

TEST(PlatformTest, FolderFlushIsSeenByTheWatcherAndAMissingFolderReportsTheSystemError) {
    testing::TempFolder folder;
    std::vector<std::filesystem::path> seen;
    platform::watch_files([&](const platform::FileEvent& event) {
        // Only FlushFolder events are kept, so other kinds the flush may report do not disturb the
        // comparison.
        if (event.kind == platform::FileEvent::Kind::FlushFolder) seen.push_back(event.path);
    });
    const auto flushed = platform::flush_folder(folder.path());
    const auto missing = platform::flush_folder(folder / "none");
    platform::watch_files({});

    EXPECT_TRUE(flushed) << flushed.error().text();
    // Exactly one path: the flush of the missing folder must report no event.
    EXPECT_EQ(seen, std::vector<std::filesystem::path>{folder.path()});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace vokra_daxel
