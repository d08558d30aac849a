/*
 * Checks that display_name turns identifiers and hyphenated names into spaced, capitalised words,
 * and that product_names puts the maker's name in front of each. The table shows the rules:
 * leading "com.vokra." and "vokra-" pieces are dropped, even when repeated. Other hyphens become
 * spaces. All-lowercase short pieces such as "eq" or "pr1" are upper-cased, while mixed-case ones
 * like "Fx" stay as they are.
 */
#include "installer/engine/display_name.hpp"

#include <gtest/gtest.h>

namespace vokra_daxel {
namespace {

TEST(DisplayNameTest, TurnsNamesAndIdentifiersIntoWords) {
    const struct {
        const char* name;
        const char* shown;
    } cases[] = {
        {"com.vokra.vokra-tape-eq", "Tape EQ"},
        {"tape-eq", "Tape EQ"},
        {"vokra-tape-eq", "Tape EQ"},
        {"vokra-vokra-tape", "Tape"},
        {"com.vokra.com.vokra.tape", "Tape"},
        {"tape-vokra-eq", "Tape Vokra EQ"},
        {"n-fx-eq-eg-ir-pr1", "N FX EQ EG IR PR1"},
        {"Fx-EQ-Eq-pR1", "Fx EQ Eq PR1"},
        {"basso", "Basso"},
        {"bassoContinuo", "BassoContinuo"},
        {"tape--eq", "Tape  EQ"},
        {"-tape-", " Tape "},
        {"", ""},
        {"\xC3\x9F"
         "ig",
         "SSig"},                                    // ß upper-cases to two letters
        {"\xC3\xA9t\xC3\xA9", "\xC3\x89t\xC3\xA9"},  // only the first letter changes
        {"com.vokra.", ""},
        {"org.other.tape", "Org.other.tape"},
    };
    // Streaming the input name labels any failing case, since every case shares one test.
    for (const auto& c : cases) EXPECT_EQ(display_name(c.name), c.shown) << c.name;
}

TEST(DisplayNameTest, ProductNamesCarryTheMakersName) {
    const std::vector<std::string_view> ids{"com.vokra.basso", "com.vokra.vokra-tape-eq"};
    // Each identifier becomes "Vokra " plus its display name, in the order given.
    EXPECT_EQ(product_names(ids), (std::vector<std::string>{"Vokra Basso", "Vokra Tape EQ"}));
    // No identifiers give an empty list, not an error.
    EXPECT_TRUE(product_names({}).empty());
}

}  // namespace
}  // namespace vokra_daxel
