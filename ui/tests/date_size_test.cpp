#include "ui/date_size.hpp"

#include <gtest/gtest.h>

namespace vokra_ui {
namespace {

TEST(FormatDateTest, WritesDayMonthAndPaddedYear) {
    const struct {
        std::int64_t seconds;
        const char* text;
    } cases[] = {
        {0, "1 Jan 1970"},
        {86'399, "1 Jan 1970"},
        {86'400, "2 Jan 1970"},
        {-1, "31 Dec 1969"},
        {-86'400, "31 Dec 1969"},
        {-86'401, "30 Dec 1969"},
        {951'782'400, "29 Feb 2000"},  // 2000-02-29 00:00
        {951'868'799, "29 Feb 2000"},  // 2000-02-29 23:59:59
        {951'868'800, "1 Mar 2000"},
        {-30'641'760'000, "1 Jan 0999"},  // a year below 1000 keeps its zeros
        {-62'167'219'200, "1 Jan 0000"},
        {253'402'300'799, "31 Dec 9999"},
        {253'402'300'800, "1 Jan 10000"},
        {4'102'444'800, "1 Jan 2100"},  // 2100 is no leap year
        {4'107'456'000, "28 Feb 2100"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_date(c.seconds), c.text) << c.seconds;
}

TEST(FormatDateTest, NegativeYearsKeepThePlainForm) {
    EXPECT_EQ(format_date(-62'167'219'201), "-001-12-31");
    // The extremes of the type give a date instead of overflowing.
    EXPECT_FALSE(format_date(INT64_MIN).empty());
    EXPECT_FALSE(format_date(INT64_MAX).empty());
}

TEST(FormatSizeTest, WritesDecimalMegabytesAndGigabytes) {
    const struct {
        std::uint64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0.0 MB"},
        {1'234'567, "1.2 MB"},
        {9'990'000, "10.0 MB"},  // below 10 MB the one-decimal form, even when it rounds to 10.0
        {10'000'000, "10 MB"},
        {999'400'000, "999 MB"},
        {999'999'999, "1000 MB"},
        {1'000'000'000, "1.0 GB"},
        {18'446'744'073'709'551'615ull, "18446744073.7 GB"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_size(c.bytes), c.text) << c.bytes;
}

}  // namespace
}  // namespace vokra_ui
