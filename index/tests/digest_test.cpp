/*
 * Tests hex_lower, sha256_file, the incremental Sha256 and sha256_of against OpenSSL's one-shot
 * SHA256. sha256_file takes a descriptor and closes it, and every file test checks that it is
 * closed both on success and on failure. Sizes and piece lengths lie on either side of 65536-byte
 * multiples. Read errors are produced with a directory and with a memory mapping read through
 * /proc/self/mem.
 */
#include "index/digest.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/testkit/temp_folder.hpp"

namespace vokra_daxel_index {
namespace {

std::string one_shot_sha256(const std::vector<std::uint8_t>& bytes) {
    std::uint8_t digest[SHA256_DIGEST_LENGTH];
    SHA256(bytes.data(), bytes.size(), digest);
    std::string hex;
    hex_lower(digest, hex);
    return hex;
}

// F_GETFD fails with EBADF only for a descriptor that is not open, and any other failure is
// counted as open.
bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

TEST(HexLowerTest, WritesTwoLowerCaseDigitsPerByte) {
    std::string out;
    // An empty span appends nothing.
    hex_lower({}, out);
    EXPECT_EQ(out, "");
    const std::uint8_t bytes[] = {0, 15, 16, 255, 0xab};
    hex_lower(bytes, out);
    EXPECT_EQ(out, "000f10ffab");
}

// hex_lower appends, not replaces. The 16 bytes, 13 of them zero, give 32 digits after the prefix.
TEST(HexLowerTest, AppendsToWhatIsThere) {
    std::string out = "id-";
    const std::uint8_t bytes[16] = {1, 2, 3};
    hex_lower(bytes, out);
    EXPECT_EQ(out, "id-01020300000000000000000000000000");
}

class Sha256FileTest : public ::testing::Test {
protected:
    vokra_daxel_testkit::TempFolder folder;

    int open_file_with(const std::vector<std::uint8_t>& bytes) {
        const std::filesystem::path path = folder.path() / "archive";
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before it is opened for reading.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    }
};

TEST_F(Sha256FileTest, DigestEqualsHashingTheBytesInOnePiece) {
    // The sizes are empty, one byte, one below, at and one above 65536, and three such blocks plus
    // five.
    for (std::size_t size : {0u, 1u, 65535u, 65536u, 65537u, 3 * 65536u + 5}) {
        std::vector<std::uint8_t> bytes(size);
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
        const int fd = open_file_with(bytes);
        ASSERT_GE(fd, 0);
        const auto digest = sha256_file(fd);
        ASSERT_TRUE(digest) << size;
        EXPECT_EQ(*digest, one_shot_sha256(bytes)) << size;
        EXPECT_FALSE(is_open(fd));
    }
}

TEST_F(Sha256FileTest, EmptyFileGivesTheDigestOfNoBytes) {
    const auto digest = sha256_file(open_file_with({}));
    ASSERT_TRUE(digest);
    EXPECT_EQ(*digest, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST_F(Sha256FileTest, AFailedFirstReadReturnsItsErrorAndClosesTheFile) {
    // read on a directory descriptor fails with EISDIR on the first read.
    const int fd = ::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const auto digest = sha256_file(fd);
    ASSERT_FALSE(digest);
    EXPECT_EQ(digest.error(), std::error_code(EISDIR, std::system_category()));
    EXPECT_FALSE(is_open(fd));
}

TEST_F(Sha256FileTest, AReadErrorInTheMiddleReturnsThatErrorAndClosesTheFile) {
    // A shared mapping of a 64 KiB file that is 128 KiB long: through /proc/self/mem the first
    // 64 KiB read fine and the pages past the file's end fail with an I/O error.
    const int backing = open_file_with(std::vector<std::uint8_t>(65536, 'x'));
    ASSERT_GE(backing, 0);
    void* area = ::mmap(nullptr, 2 * 65536, PROT_READ, MAP_SHARED, backing, 0);
    ::close(backing);
    ASSERT_NE(area, MAP_FAILED);
    const int fd = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        ::munmap(area, 2 * 65536);
        GTEST_SKIP() << "no /proc/self/mem here";
    }
    // Seeking to the mapping's address makes reads from fd return the mapped memory.
    ASSERT_EQ(::lseek(fd, static_cast<off_t>(reinterpret_cast<std::uintptr_t>(area)), SEEK_SET),
              static_cast<off_t>(reinterpret_cast<std::uintptr_t>(area)));

    const auto digest = sha256_file(fd);
    ::munmap(area, 2 * 65536);
    ASSERT_FALSE(digest);
    EXPECT_EQ(digest.error(), std::error_code(EIO, std::system_category()));
    EXPECT_FALSE(is_open(fd));
}

TEST(Sha256Test, PiecesOfAnySizeGiveTheDigestOfTheWhole) {
    std::vector<std::uint8_t> bytes(3 * 65536 + 5);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 13 + i / 509);
    for (std::size_t piece : {1u, 7u, 65536u, 1000000u}) {
        Sha256 digest;
        for (std::size_t at = 0; at < bytes.size(); at += piece) {
            // The last piece is shorter. For example, with piece 7 and 196613 bytes, the last read
            // starts at 196609 and takes 4 bytes. A piece of 1000000 covers the whole input in one
            // update.
            const std::size_t count = std::min(piece, bytes.size() - at);
            ASSERT_TRUE(digest.update(std::span(bytes.data() + at, count)));
        }
        EXPECT_EQ(digest.finish(), one_shot_sha256(bytes)) << piece;
    }
    // finish with no update gives the same digest as the empty file above.
    EXPECT_EQ(Sha256().finish(),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(
        sha256_of(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())),
        one_shot_sha256(bytes));
    EXPECT_EQ(sha256_of("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace vokra_daxel_index
