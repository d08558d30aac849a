#include "installer/platform/platform.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "installer/testing/temp_folder.hpp"

namespace vokra_daxel {
namespace {

TEST(PlatformTest, FullFlushOfAnOpenFileSucceedsAndOfABadDescriptorReportsTheSystemError) {
    testing::TempFolder folder;
    const int fd = open((folder / "f").c_str(), O_WRONLY | O_CREAT, 0666);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "x", 1), 1);
    EXPECT_TRUE(platform::full_flush(fd));
    close(fd);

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

}  // namespace
}  // namespace vokra_daxel
