/*
 * Tests the Format type: parse reads the user's free text into a sorted list of formats without
 * repeats, or nothing, and the JSON texts, the shown names and the order agree with one another in
 * both directions.
 */
#include "installer/engine/format.hpp"

#include <gtest/gtest.h>

namespace vokra_daxel {
namespace {

// The cases show the rules parse follows. Commas, plus signs and spaces separate words, and empty
// words are skipped. Case doesn't matter, "vst" means VST3, and "both" or "all" means every
// format. Any unknown word, tab or other separator, or text with no word at all, gives nothing.
TEST(FormatTest, ParseReadsTheUsersWordsIntoASortedChoice) {
    using List = std::vector<Format>;
    const struct {
        std::string text;
        std::optional<List> formats;
    } cases[] = {
        {"VST, clap", List{Format::Clap, Format::Vst3}},
        {"clap+vst3+clap", List{Format::Clap, Format::Vst3}},
        {"Both", List{Format::Clap, Format::Vst3}},
        {"ALL", List{Format::Clap, Format::Vst3}},
        {"vst", List{Format::Vst3}},
        {"vst3 clap", List{Format::Clap, Format::Vst3}},
        {",,clap,,", List{Format::Clap}},
        {"vst3 both", List{Format::Clap, Format::Vst3}},
        {" , + ", std::nullopt},
        {"", std::nullopt},
        {"clap;vst3", std::nullopt},
        {"clap vst2", std::nullopt},
        {"clap\tvst3", std::nullopt},
        {"cläp", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(Format::parse(c.text), c.formats) << c.text;
}

TEST(FormatTest, JsonTextsAndShownNamesFollowTheTable) {
    EXPECT_EQ(Format(Format::Clap).json_text(), "clap");
    EXPECT_EQ(Format(Format::Vst3).json_text(), "vst3");
    EXPECT_EQ(Format(Format::Clap).shown_name(), "CLAP");
    EXPECT_EQ(Format(Format::Vst3).shown_name(), "VST3");
    // Unlike parse, from_json_text wants the exact lower-case text, so "CLAP" and "vst" give
    // nothing.
    EXPECT_EQ(Format::from_json_text("clap"), Format::Clap);
    EXPECT_EQ(Format::from_json_text("vst3"), Format::Vst3);
    EXPECT_EQ(Format::from_json_text("CLAP"), std::nullopt);
    EXPECT_EQ(Format::from_json_text("vst"), std::nullopt);
    // This order is why parsed and stored choices come out as {Clap, Vst3}.
    EXPECT_LT(Format(Format::Clap), Format(Format::Vst3));
}

}  // namespace
}  // namespace vokra_daxel
