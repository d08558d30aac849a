#include "base/case_mapping.hpp"

#include <gtest/gtest.h>

namespace vokra_daxel_base {
namespace {

TEST(LowerCaseTest, EveryScriptIsLowerCasedWithTheFullMapping) {
    struct Case {
        std::string_view text;
        std::string_view lowered;
    };
    const Case cases[] = {
        {"", ""},
        {"Basso TAPE eq 12", "basso tape eq 12"},
        {"ÄÖÜ Éclair", "äöü éclair"},
        {"ΣΟΦΊΑ", "σοφία"},  // no final-sigma rule
        {"Привет", "привет"},
        {"İstanbul", "i\u0307stanbul"},  // one character becomes two
        {"ß and ẞ", "ß and ß"},
        {"\xff"
         "AB\xc3",
         "\xff"
         "ab\xc3"},  // bytes that are not UTF-8 stay
    };
    for (const Case& c : cases) EXPECT_EQ(lower_case(c.text), c.lowered) << c.text;
}

}  // namespace
}  // namespace vokra_daxel_base
