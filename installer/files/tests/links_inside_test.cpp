#include "installer/files/links_inside.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "installer/files/folder_walk.hpp"
#include "tools/testkit/file_helpers.hpp"

namespace vokra_daxel {
namespace {

namespace fs = std::filesystem;
using testing::make_file;
using testing::TempFolder;

// A tree laid out from files ("path") and links ("path -> target").
void lay_out(const fs::path& root, const std::vector<std::string>& entries) {
    fs::create_directories(root);
    for (const std::string& entry : entries) {
        const auto arrow = entry.find(" -> ");
        if (arrow == std::string::npos) {
            make_file(root / entry, "x");
            continue;
        }
        const fs::path link = root / entry.substr(0, arrow);
        fs::create_directories(link.parent_path());
        fs::create_symlink(entry.substr(arrow + 4), link);
    }
}

// The link found leading outside, relative to the tree; "" when none; the error's text.
std::string found(const fs::path& tree) {
    const auto outside = link_leading_outside(tree);
    if (!outside) return "error: " + outside.error().text();
    if (!*outside) return "";
    return outside->value().lexically_relative(tree).native();
}

// Links that lead only to what the tree holds pass, whatever way they take; the first link in
// walking order that leads out of the tree, at once or through other links, is the one named.
TEST(LinksInsideTest, LinkLeadingOutOfTheTreeIsFoundAndOthersPass) {
    const struct {
        const char* what;
        std::vector<std::string> entries;
        std::string outside;
    } cases[] = {
        {"no links", {"a/b/c", "d"}, ""},
        {"links inside",
         {"Contents/MacOS/binary", "Contents/current -> MacOS/binary", "top -> Contents",
          "Contents/MacOS/again -> ../current", "Contents/dangling -> missing/x"},
         ""},
        {"climbing back inside", {"a/b/c", "a/b/up -> ../../a/b/c"}, ""},
        {"absolute target", {"a/file", "a/abs -> /etc/passwd"}, "a/abs"},
        {"climbing out", {"a/file", "a/up -> ../../outside"}, "a/up"},
        {"through a link to the tree's folder",
         {"a/b/file", "a/b/via -> ..", "a/b/out -> via/../../x"},
         "a/b/out"},
        {"through a link inside, then out",
         {"a/x", "a/hop -> ..", "a/b/far -> ../hop/../y"},
         "a/b/far"},
        {"a loop of links", {"a/file", "a/loop -> loop"}, "a/loop"},
        {"deep below",
         {"a/b/c/d/e/f/file", "a/b/c/d/e/f/out -> ../../../../../../../x"},
         "a/b/c/d/e/f/out"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder t;
        lay_out(t / "tree", c.entries);
        EXPECT_EQ(found(t / "tree"), c.outside);
    }
}

// A folder of many entries is read as it goes: the one link among thousands of files is judged
// like any other, and a tree that is itself a link, or a file, is judged as such.
TEST(LinksInsideTest, WideFolderAndTheTreeItselfAreJudged) {
    TempFolder t;
    std::vector<std::string> entries;
    for (int i = 0; i < 5000; ++i) entries.push_back("Wide.clap/Contents/f" + std::to_string(i));
    entries.push_back("Wide.clap/Contents/out -> ../../../elsewhere");
    lay_out(t / "wide", entries);
    EXPECT_EQ(found(t / "wide"), "Wide.clap/Contents/out");
    fs::remove(t / "wide/Wide.clap/Contents/out");
    fs::create_symlink("f1", t / "wide/Wide.clap/Contents/in");
    EXPECT_EQ(found(t / "wide"), "");

    fs::create_symlink("wide", t / "link");
    const auto linked = link_leading_outside(t / "link");
    ASSERT_TRUE(linked);
    EXPECT_EQ(*linked, std::optional<fs::path>(t / "link"));
    make_file(t / "file", "x");
    EXPECT_EQ(found(t / "file"), "");
    EXPECT_EQ(found(t / "missing"), "error: No such file or directory (os error 2)");
}

// Folders nested deeper than the walk's limit are refused, as the walk refuses them.
TEST(LinksInsideTest, FoldersNestedTooDeepAreRefused) {
    TempFolder t;
    std::string at_limit;
    for (std::size_t i = 0; i < folder_depth_limit; ++i) at_limit += "d/";
    fs::create_directories(t / "ok" / at_limit);
    EXPECT_EQ(found(t / "ok"), "");
    make_file(t / "deep" / at_limit / "f", "x");
    EXPECT_EQ(found(t / "deep"),
              "error: folders nest deeper than " + std::to_string(folder_depth_limit) + " levels");
}

}  // namespace
}  // namespace vokra_daxel
