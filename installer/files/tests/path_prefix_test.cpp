/*
 * Tests how recorded paths are judged against the program's folders. split_below_roots sorts paths
 * into inside and outside by matching whole path components against the folders, and keeps input
 * order in both lists; with no folders, every path is outside. lies_plainly_below is stricter. The
 * path must be absolute and lie strictly below a folder spelled exactly as given, and only plain
 * names may follow. "." and ".." components, empty components, a trailing slash and NUL bytes all
 * fail it. drop_paths_not_below removes the paths that fail, returns how many it removed, and
 * works on both strings and std::filesystem::path.
 */
#include "installer/files/path_prefix.hpp"

#include <gtest/gtest.h>

namespace vokra_daxel {
namespace {

using Paths = std::vector<std::string>;
using namespace std::string_literals;

TEST(SplitBelowRootsTest, PathsAreSplitByWholeComponentsInTheirOrder) {
    // The trailing slash of "/p/vst3/" does not stop "/p/vst3//C.vst3" from matching it.
    const std::vector<std::filesystem::path> folders{"/p/clap", "/p/vst3/"};
    const PathSplit split =
        split_below_roots({"/p/presets/x", "/p/clap", "/p/clapper/B.clap", "/p/vst3//C.vst3",
                           "p/clap/relative", "/p/clap/A.clap", "/p/clap/"},
                          folders);
    // For the split, a folder itself ("/p/clap", "/p/clap/") counts as inside. "/p/clapper/B.clap"
    // is outside because "clapper" is not the component "clap", and the relative "p/clap/relative"
    // is outside too.
    EXPECT_EQ(split.inside, (Paths{"/p/clap", "/p/vst3//C.vst3", "/p/clap/A.clap", "/p/clap/"}));
    EXPECT_EQ(split.outside, (Paths{"/p/presets/x", "/p/clapper/B.clap", "p/clap/relative"}));

    const PathSplit none = split_below_roots({"/p/clap/A.clap", "/q"}, {});
    EXPECT_EQ(none.inside, Paths{});
    EXPECT_EQ(none.outside, (Paths{"/p/clap/A.clap", "/q"}));
}

// A recorded path is acted on only when it lies below one of the program's folders through plain
// names; a folder is taken as it is spelled, with ".." or a repeated "/" of its own.
TEST(LiesPlainlyBelowTest, OnlyPlainNamesBelowAFolderCount) {
    // The folders are spelled with a trailing slash, a ".." and a doubled "/", so each must be
    // matched exactly as written: "/u/apps/..." and "/u/menu/..." fail below.
    const std::vector<std::filesystem::path> folders{"/u/clap", "/u/content/", "/u/a/../apps",
                                                     "/u//menu"};
    const struct {
        std::string path;
        bool plain;
    } cases[] = {
        {"/u/clap/Synth.clap", true},
        {"/u/content/Sounds/kick.wav", true},
        {"/u/a/../apps/Loop Lab.app", true},
        {"/u//menu/looplab.desktop", true},
        {"/u/clap/.hidden..name", true},
        {"/u/clap", false},
        {"/u/clap/", false},
        {"/u/content/", false},
        {"/u/content/x/../..", false},
        {"/u/content/x/..", false},
        {"/u/content/./x", false},
        {"/u/content/x/.", false},
        {"/u/content//x", false},
        {"/u/content/x/", false},
        {"/u/clapper/Synth.clap", false},
        {"/u/clap\0/x"s, false},
        {"/u/clap/x\0"s, false},
        {"/u/apps/Loop Lab.app", false},
        {"/u/menu/looplab.desktop", false},
        {"/u/.", false},
        {"/.", false},
        {"/", false},
        {"..", false},
        {".", false},
        {"", false},
        {"u/clap/Synth.clap", false},
        {"clap/Synth.clap", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lies_plainly_below(c.path, folders), c.plain) << c.path;
    // Below the root folder any plain name counts, but "/" itself does not lie below "/".
    EXPECT_TRUE(lies_plainly_below("/anything", {"/"}));
    EXPECT_FALSE(lies_plainly_below("/", {"/"}));
    // A relative folder matches nothing, not even a relative path spelled below it.
    EXPECT_FALSE(lies_plainly_below("clap/x", {"clap"}));
    EXPECT_FALSE(lies_plainly_below("/u/clap/x", {}));

    Paths texts{"/u/clap/A.clap", "/u/clap/../..", "/u/clap/B.clap", ".."};
    // Two of the four texts fail, the climb out of the folder and the bare "..", and the texts
    // left keep their order.
    EXPECT_EQ(drop_paths_not_below(texts, folders), 2u);
    EXPECT_EQ(texts, (Paths{"/u/clap/A.clap", "/u/clap/B.clap"}));
    std::vector<std::filesystem::path> paths{"/u/content/.", "/u/content/kick.wav"};
    // The same works on filesystem paths: "/u/content/." ends in a "." component and is dropped.
    EXPECT_EQ(drop_paths_not_below(paths, folders), 1u);
    EXPECT_EQ(paths, std::vector<std::filesystem::path>{"/u/content/kick.wav"});
}

}  // namespace
}  // namespace vokra_daxel
