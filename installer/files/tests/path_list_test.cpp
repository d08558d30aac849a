/*
 * Tests PathList, a list of path texts that keeps each text once, in the order it was first added.
 * add returns whether the text was new, contains looks a text up without changing the list, and
 * take hands back every text and leaves the list empty. Texts match only when they are equal byte
 * for byte, so case, a longer path below, and a mere prefix all count as different. A second test
 * checks that lookups stay right as the list grows to 20000 entries. A third counts memory
 * requests to show that a lookup on a const list allocates nothing.
 */
#include "installer/files/path_list.hpp"

#include <gtest/gtest.h>

#include <string>

#include "tools/testkit/counted_memory.hpp"

namespace vokra_daxel {
namespace {

namespace fs = std::filesystem;

TEST(PathListTest, KeepsEachPathOnceInTheOrderFirstAdded) {
    PathList list;
    EXPECT_TRUE(list.add("/c/one"));
    EXPECT_TRUE(list.add("/c/two"));
    EXPECT_FALSE(list.add("/c/one"));
    EXPECT_TRUE(list.add("/c/one/below"));
    // Only the case differs, yet this counts as new: texts match only when they are equal.
    EXPECT_TRUE(list.add("/c/ONE"));
    // Joining "/c" and "two" gives the same text as "/c/two", so this is a duplicate.
    EXPECT_FALSE(list.add((fs::path("/c") / "two").native()));
    EXPECT_EQ(list.paths(),
              (std::vector<std::string>{"/c/one", "/c/two", "/c/one/below", "/c/ONE"}));

    EXPECT_TRUE(list.contains("/c/two"));
    EXPECT_FALSE(list.contains("/c/three"));
    // "/c" is a prefix of stored paths but was never added itself, so it is not found.
    EXPECT_FALSE(list.contains("/c"));
    EXPECT_EQ(list.paths().size(), 4u);  // looking adds nothing

    EXPECT_EQ(list.take(),
              (std::vector<std::string>{"/c/one", "/c/two", "/c/one/below", "/c/ONE"}));
    EXPECT_TRUE(list.paths().empty());
    EXPECT_FALSE(list.contains("/c/one"));
    // take emptied the list, so a text added before counts as new again.
    EXPECT_TRUE(list.add("/c/one"));
}

TEST(PathListTest, ManyPathsStayFoundAsTheListGrows) {
    PathList list;
    for (int i = 0; i < 20000; ++i) ASSERT_TRUE(list.add("/c/d/" + std::to_string(i)));
    for (int i = 0; i < 20000; i += 7) {
        EXPECT_TRUE(list.contains("/c/d/" + std::to_string(i)));
        // A second add of a text already present is refused at any size of the list.
        EXPECT_FALSE(list.add("/c/d/" + std::to_string(i)));
    }
    EXPECT_FALSE(list.contains("/c/d/20000"));
    ASSERT_EQ(list.paths().size(), 20000u);
    // Entries keep the order they were added in, so index 12345 holds the text made from 12345.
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

    // The counter is read just before and just after the two lookups, so any allocation either of
    // them makes shows up in made.
    const std::uint64_t before = vokra_daxel_testkit::memory_requests();
    const bool found = seen.contains(deep);
    // The first 40 characters of a stored path are passed as a view, so no string is built to ask
    // for a text that is not stored.
    const bool other = seen.contains(std::string_view(deep).substr(0, 40));
    const std::uint64_t made = vokra_daxel_testkit::memory_requests() - before;

    EXPECT_TRUE(found);
    EXPECT_FALSE(other);
    EXPECT_EQ(made, 0u);
}

}  // namespace
}  // namespace vokra_daxel
