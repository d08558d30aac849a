// How the feedback commands read their words and write threads: the --about and --thread
// values, calendar dates and the lines of a message.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "installer/cli/feedback_text.hpp"

namespace vokra_daxel::testing {
namespace {

// Days come from floor division, so -1 second is still 1969-12-31. Year zero exists before 0001,
// earlier years print as a minus sign with three digits, and years past 9999 grow wider. Both
// int64 extremes give a date rather than overflowing. The 2000 and 2100 cases check both century
// leap rules.
TEST(FeedbackTextTest, DatesAreUtcCalendarDaysRoundedTowardEarlierTimes) {
    const struct {
        std::int64_t seconds;
        const char* date;
    } cases[] = {
        {0, "1970-01-01"},
        {-1, "1969-12-31"},
        {86'399, "1970-01-01"},
        {86'400, "1970-01-02"},
        {-86'400, "1969-12-31"},
        {-86'401, "1969-12-30"},
        {951'782'400, "2000-02-29"},
        {951'868'799, "2000-02-29"},
        {4'107'542'400, "2100-03-01"},
        {-62'135'596'800, "0001-01-01"},
        {-62'135'596'801, "0000-12-31"},
        {-62'167'219'200, "0000-01-01"},
        {-62'167'219'201, "-001-12-31"},
        {253'402'300'799, "9999-12-31"},
        {253'402'300'800, "10000-01-01"},
        {std::numeric_limits<std::int64_t>::max(), "292277026596-12-04"},
        {std::numeric_limits<std::int64_t>::min(), "-292277022657-01-27"},
    };
    for (const auto& c : cases) EXPECT_EQ(utc_date(c.seconds), c.date) << c.seconds;
}

// Any number of leading hashes may come first, then at most one sign, then ASCII digits only,
// leading zeros allowed. The value must fit int64 exactly. White space is not trimmed, and other
// scripts' digits, dots and hex are refused.
TEST(FeedbackTextTest, ThreadNumbersTakeLeadingHashesAndASignedDecimal) {
    const struct {
        const char* value;
        std::optional<std::int64_t> number;
    } cases[] = {
        {"12", 12},
        {"#12", 12},
        {"##12", 12},
        {"+12", 12},
        {"-5", -5},
        {"#-5", -5},
        {"007", 7},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"12a", std::nullopt},
        {"hi", std::nullopt},
        {"", std::nullopt},
        {"#", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"+-5", std::nullopt},
        {"-+5", std::nullopt},
        {"++5", std::nullopt},
        {" 12", std::nullopt},
        {"12 ", std::nullopt},
        {"1#2", std::nullopt},
        {"1.0", std::nullopt},
        {"0x1f", std::nullopt},
        {"١٢", std::nullopt},  // digits of another script
    };
    for (const auto& c : cases) EXPECT_EQ(thread_number(c.value), c.number) << c.value;
}

// White space is trimmed, Unicode spaces included. Exactly daxel, compared case-sensitively, stays
// as it is, and so does anything starting with com. (even com. alone). Every other non-empty value
// gets the com.vokra. prefix, even one that looks like an option. Empty stays empty.
TEST(FeedbackTextTest, AboutValuesBecomeProductIdentifiers) {
    const struct {
        const char* about;
        const char* id;
    } cases[] = {
        {"basso", "com.vokra.basso"},
        {"  basso\t", "com.vokra.basso"},
        {"com.vokra.basso", "com.vokra.basso"},
        {"com.other.tool", "com.other.tool"},
        {"com.", "com."},
        {"com", "com.vokra.com"},
        {"vokra.basso", "com.vokra.vokra.basso"},
        {"daxel", "daxel"},
        {" daxel ", "daxel"},
        {"Daxel", "com.vokra.Daxel"},
        {"", ""},
        {"   ", ""},
        {"\u3000", ""},  // an ideographic space is white space too
        {"--thread", "com.vokra.--thread"},
    };
    for (const auto& c : cases) EXPECT_EQ(product_id_of(c.about), c.id) << c.about;
}

// Only the com.vokra. prefix is removed, a doubled one as well; com.vokra without its dot and
// other vendors' identifiers are shown whole.
TEST(FeedbackTextTest, SubjectsNameTheProgramGeneralOrTheShortProduct) {
    EXPECT_EQ(subject_of("daxel"), "Vokra Daxel");
    EXPECT_EQ(subject_of(""), "in general");
    EXPECT_EQ(subject_of("com.vokra.basso"), "basso");
    EXPECT_EQ(subject_of("com.vokra.com.vokra.basso"), "basso");
    EXPECT_EQ(subject_of("com.vokra"), "com.vokra");
    EXPECT_EQ(subject_of("org.other.tool"), "org.other.tool");
    EXPECT_EQ(subject_of("Daxel"), "Daxel");
}

// Text is split at each line feed, and a carriage return goes only when it sits directly before
// one. A final line feed adds no empty last line, so "a\r\r\n" keeps one carriage return.
TEST(FeedbackTextTest, MessagesSplitAtLineFeedsWithTheirCarriageReturns) {
    using Lines = std::vector<std::string_view>;
    const struct {
        const char* text;
        Lines lines;
    } cases[] = {
        {"", {}},
        {"one", {"one"}},
        {"a\r\nb\n", {"a", "b"}},
        {"\n", {""}},
        {"\r\n", {""}},
        {"\n\n", {"", ""}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\rb", {"a\rb"}},
        {"a\r", {"a\r"}},
        {"a\r\r\n", {"a\r"}},
        {"\tindented \n", {"\tindented "}},
    };
    for (const auto& c : cases) EXPECT_EQ(message_lines(c.text), c.lines) << c.text;
}

}  // namespace
}  // namespace vokra_daxel::testing
