/*
 * Checks which texts count as versions, what parsing keeps of them, that worked chains increase
 * when compared in both directions, and that differently written texts can compare equal.
 */
#include "index/version.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vokra_daxel_index {
namespace {

TEST(VersionTest, TellsVersionsFromOtherTexts) {
    // Anything non-empty after the first dash is accepted as a pre-release, a core number may
    // carry one leading plus sign or leading zeros, and 18446744073709551615 is the largest number
    // a core piece holds.
    for (const char* text : {"1", "1.2", "1.2.3.4", "01.2", "1.0-rc", "1.0-rc.1", "1.0-beta-2",
                             "1.0-.", "+1.0", "1.+0", "18446744073709551615", "1--"}) {
        EXPECT_TRUE(parse_version(text)) << text;
        EXPECT_TRUE(is_version(text)) << text;
    }
    // Each is rejected for an empty core piece, a dash that ends the text, a character outside
    // digits in the core, or 18446744073709551616, which no longer fits in 64 bits.
    for (const char* text : {"", "V1.0", "1.0.", ".1", "1..0", "1.0-", "-1", "1.0 ", "1.0+build",
                             "1.x", "+", "1.+", "1.-0", "18446744073709551616", "-",
                             "1.2.3.4.5.6.7.8.9.10.11.12.13.14.15.16.17.18.19.x"}) {
        EXPECT_FALSE(parse_version(text)) << text;
        EXPECT_FALSE(is_version(text)) << text;
    }
}

TEST(VersionTest, ParsesCoreAndKeepsPreReleaseWhole) {
    const auto v = parse_version("007.2-beta-2.x");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->core, (std::vector<std::uint64_t>{7, 2}));
    EXPECT_EQ(v->pre_release, "beta-2.x");
    // With no dash the pre-release is none, not an empty text.
    EXPECT_FALSE(parse_version("3")->pre_release);
}

TEST(VersionTest, WorkedOrderingsIncrease) {
    // Texts that are no version, such as "1.0-", "V2.0" or "", compare by bytes, and a pre-release
    // identifier too large for a number compares as text, after every numeric one.
    const std::vector<std::vector<std::string>> chains = {
        {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
         "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0"},
        {"0.9", "0.10", "1.0-rc", "1.0", "1.0.1", "1.1", "2"},
        {"1.0-2", "1.0-10", "1.0-a"},
        {"1.0-rc", "1.0-rc.0"},
        {"1.0", "1.0-"},
        {"1.0.1", "1.0.x"},
        {"10.0", "V2.0"},
        {"", "0"},
        {"1.0-rc", "1.0-rc-2"},
        {"1.0-.", "1.0"},
        {"1.0-99999999999999999999", "1.0-a"},
        {"1.0-18446744073709551615", "1.0-18446744073709551616"},
        {"18446744073709551616", "2"},  // not a version: bytes decide
    };
    for (const auto& chain : chains) {
        for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
            EXPECT_TRUE(compare_versions(chain[i], chain[i + 1]) < 0)
                << chain[i] << " < " << chain[i + 1];
            EXPECT_TRUE(compare_versions(chain[i + 1], chain[i]) > 0)
                << chain[i + 1] << " > " << chain[i];
        }
    }
}

TEST(VersionTest, EqualVersionsNeedNotBeEqualTexts) {
    const std::pair<const char*, const char*> equal[] = {
        {"1.0", "1.0.0"}, {"1", "01.0"},   {"1.0-rc.1", "1.0-rc.01"},
        {"+1.0", "1.0"},  {"1.+0", "1.0"}, {"1.0-.", "1.0-."},
        {"x", "x"},       {"", ""},
    };
    for (const auto& [a, b] : equal) EXPECT_TRUE(compare_versions(a, b) == 0) << a << " = " << b;
    EXPECT_TRUE(compare_versions("1.0-.", "1.0-..") < 0);  // fewer empty identifiers is less
    EXPECT_TRUE(compare_versions("1.0-..", "1.1-..") < 0);
    EXPECT_TRUE(compare_versions("1.0-a..", "1.0-a..") == 0);
}

}  // namespace
}  // namespace vokra_daxel_index
