#include "installer/files/path_list.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

// Counts the memory requests of this test program while `counting` is set.
namespace {
std::atomic<bool> counting{false};
std::atomic<int> requests{0};

void* counted_alloc(std::size_t size) {
    if (counting) ++requests;
    return std::malloc(size == 0 ? 1 : size);
}

// Kept out of line: the compiler would see free() meet what operator new gave.
[[gnu::noinline]] void release(void* block) { std::free(block); }
}  // namespace

void* operator new(std::size_t size) {
    if (void* block = counted_alloc(size)) return block;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return counted_alloc(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return counted_alloc(size);
}
void operator delete(void* block) noexcept { release(block); }
void operator delete[](void* block) noexcept { release(block); }
void operator delete(void* block, std::size_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t) noexcept { release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { release(block); }

namespace vokra_daxel {
namespace {

namespace fs = std::filesystem;

TEST(PathListTest, KeepsEachPathOnceInTheOrderFirstAdded) {
    PathList list;
    EXPECT_TRUE(list.add("/c/one"));
    EXPECT_TRUE(list.add("/c/two"));
    EXPECT_FALSE(list.add("/c/one"));
    EXPECT_TRUE(list.add("/c/one/below"));
    EXPECT_TRUE(list.add("/c/ONE"));
    EXPECT_FALSE(list.add((fs::path("/c") / "two").native()));
    EXPECT_EQ(list.paths(),
              (std::vector<std::string>{"/c/one", "/c/two", "/c/one/below", "/c/ONE"}));

    EXPECT_TRUE(list.contains("/c/two"));
    EXPECT_FALSE(list.contains("/c/three"));
    EXPECT_FALSE(list.contains("/c"));
    EXPECT_EQ(list.paths().size(), 4u);  // looking adds nothing

    EXPECT_EQ(list.take(),
              (std::vector<std::string>{"/c/one", "/c/two", "/c/one/below", "/c/ONE"}));
    EXPECT_TRUE(list.paths().empty());
    EXPECT_FALSE(list.contains("/c/one"));
    EXPECT_TRUE(list.add("/c/one"));
}

TEST(PathListTest, ManyPathsStayFoundAsTheListGrows) {
    PathList list;
    for (int i = 0; i < 20000; ++i) ASSERT_TRUE(list.add("/c/d/" + std::to_string(i)));
    for (int i = 0; i < 20000; i += 7) {
        EXPECT_TRUE(list.contains("/c/d/" + std::to_string(i)));
        EXPECT_FALSE(list.add("/c/d/" + std::to_string(i)));
    }
    EXPECT_FALSE(list.contains("/c/d/20000"));
    ASSERT_EQ(list.paths().size(), 20000u);
    EXPECT_EQ(list.paths()[12345], "/c/d/12345");
}

// Looking a path up costs no copy of it, whatever its length, and changes nothing: it works on
// a list that may not be changed.
TEST(PathListTest, LookingUpCopiesNothing) {
    PathList list;
    const std::string deep = "/Library/Audio/Sounds/Vokra/Kit/" + std::string(200, 'a') + ".wav";
    ASSERT_TRUE(list.add(deep));
    ASSERT_TRUE(list.add("/c/one"));
    const PathList& seen = list;

    counting = true;
    const bool found = seen.contains(deep);
    const bool other = seen.contains(std::string_view(deep).substr(0, 40));
    counting = false;

    EXPECT_TRUE(found);
    EXPECT_FALSE(other);
    EXPECT_EQ(requests.load(), 0);
}

}  // namespace
}  // namespace vokra_daxel
