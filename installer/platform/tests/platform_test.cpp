#include "installer/platform/platform.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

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
    EXPECT_NE(first, second);
    EXPECT_NE(first, (std::array<std::uint8_t, 32>{}));
    EXPECT_TRUE(platform::random_bytes({}));
}

}  // namespace
}  // namespace vokra_daxel
