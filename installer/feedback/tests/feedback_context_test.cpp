/*
 * Checks that context_of turns an install State, the chosen formats and an optional last problem
 * into the Context record sent with feedback. It compares the pretty-printed JSON text exactly,
 * and checks that empty inputs give empty lists and a null problem.
 */
#include "installer/feedback/feedback_context.hpp"
#include "installer/core/constants.hpp"

#include <gtest/gtest.h>

namespace vokra_daxel::feedback {
namespace {

// Installed products come out sorted by id byte by byte, so "com.vokra.Alto" precedes
// "com.vokra.alto". Only id and version appear in the context, while the formats keep the order
// they were given in.
TEST(FeedbackContextTest, DescribesTheProgramTheFormatsAndTheInstalledProducts) {
    State state;
    state.install_id = "0123456789abcdef0123456789abcdef";
    state.installed["com.vokra.zeta"] = Installed{"2.0.0", true, {"/a"}};
    state.installed["com.vokra.Alto"] = Installed{"1.0.0-beta.1", false, {}};
    state.installed["com.vokra.alto"] = Installed{"1.1.0", false, {}};
    const std::vector<Format> formats{Format::Vst3, Format::Clap};

    const auto context =
        context_of(state, formats, std::string("the archive can't be unpacked: x"));
    EXPECT_EQ(vokra_daxel_base::pretty_json(context), R"({
  "daxel_version": ")" + std::string(program_version) + R"(",
  "platform": "macos-universal",
  "os": "macos",
  "formats": [
    "VST3",
    "CLAP"
  ],
  "installed": [
    {
      "id": "com.vokra.Alto",
      "version": "1.0.0-beta.1"
    },
    {
      "id": "com.vokra.alto",
      "version": "1.1.0"
    },
    {
      "id": "com.vokra.zeta",
      "version": "2.0.0"
    }
  ],
  "last_problem": "the archive can't be unpacked: x"
})");
}

TEST(FeedbackContextTest, NothingInstalledNoFormatsAndNoProblemStayEmpty) {
    const auto context = context_of(State{}, {}, std::nullopt);
    EXPECT_TRUE(context.formats.empty());
    EXPECT_TRUE(context.installed.empty());
    EXPECT_EQ(context.last_problem, std::nullopt);
    EXPECT_TRUE(installed_list({}).empty());
}

}  // namespace
}  // namespace vokra_daxel::feedback
