#include "installer/files/path_prefix.hpp"

#include <gtest/gtest.h>

namespace vokra_daxel {
namespace {

using Paths = std::vector<std::string>;

TEST(SplitBelowRootsTest, PathsAreSplitByWholeComponentsInTheirOrder) {
    const std::vector<std::filesystem::path> folders{"/p/clap", "/p/vst3/"};
    const PathSplit split =
        split_below_roots({"/p/presets/x", "/p/clap", "/p/clapper/B.clap", "/p/vst3//C.vst3",
                           "p/clap/relative", "/p/clap/A.clap", "/p/clap/"},
                          folders);
    EXPECT_EQ(split.inside, (Paths{"/p/clap", "/p/vst3//C.vst3", "/p/clap/A.clap", "/p/clap/"}));
    EXPECT_EQ(split.outside, (Paths{"/p/presets/x", "/p/clapper/B.clap", "p/clap/relative"}));

    const PathSplit none = split_below_roots({"/p/clap/A.clap", "/q"}, {});
    EXPECT_EQ(none.inside, Paths{});
    EXPECT_EQ(none.outside, (Paths{"/p/clap/A.clap", "/q"}));
}

}  // namespace
}  // namespace vokra_daxel
