/*
 * Checks read_file against real files made in a temporary folder: a regular file, or a symlink to
 * one, is read whole within its byte bound, and anything else is refused with a set message.
 * outcome turns each result into one comparable string, so a wrong value and a wrong error both
 * show in the failure text.
 */
#include "installer/files/read_file.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include "tools/testkit/file_helpers.hpp"
#include "tools/testkit/pipe_feeder.hpp"

namespace vokra_daxel {
namespace {

namespace fs = std::filesystem;
using testing::make_file;
using testing::PipeFeeder;
using testing::TempFolder;

// Prefixing "bytes: " or "error: " keeps an error text from ever equalling a byte string.
std::string outcome(const std::expected<std::string, SystemError>& read) {
    return read ? "bytes: " + *read : "error: " + read.error().text();
}

TEST(ReadFileTest, ReadsARegularFileWithinItsBound) {
    TempFolder t;
    make_file(t / "a.json", "0123456789");
    fs::create_symlink(t / "a.json", t / "link.json");
    EXPECT_EQ(outcome(read_file(t / "a.json", 10)), "bytes: 0123456789");
    EXPECT_EQ(outcome(read_file(t / "link.json", 10)), "bytes: 0123456789");
    // The file holds 10 bytes, so a bound of 9 is one short and the read fails.
    EXPECT_EQ(outcome(read_file(t / "a.json", 9)), "error: larger than 9 bytes");
    EXPECT_EQ(outcome(read_file(t / "missing.json", 10)),
              "error: No such file or directory (os error 2)");
}

TEST(ReadFileTest, AnythingButARegularFileIsRefusedUnopened) {
    TempFolder t;
    fs::create_directories(t / "folder");
    // These links point at devices, which are not regular files; the link name ending in .json
    // does not change that.
    fs::create_symlink("/dev/zero", t / "zero.json");
    fs::create_symlink("/dev/null", t / "null.json");
    for (const char* name : {"folder", "zero.json", "null.json"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(outcome(read_file(t / name, own_file_limit)), "error: not a regular file");
    }
    const PipeFeeder pipe(t / "pipe.json", "{}");
    ASSERT_TRUE(pipe.made());
    EXPECT_EQ(outcome(read_file(t / "pipe.json", own_file_limit)), "error: not a regular file");
    // was_read staying false shows that the pipe's waiting "{}" was never consumed by read_file.
    EXPECT_FALSE(pipe.was_read());
}

}  // namespace
}  // namespace vokra_daxel
