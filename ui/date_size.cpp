/*
 * Turns Unix seconds into "day Mon year" texts and byte counts into decimal megabyte or gigabyte
 * texts. format_date floors the seconds to whole days, converts those days to a civil date and
 * prints it as YYYY-MM-DD. It then splits that text on '-' and rebuilds it with a month name. A
 * negative year adds a leading '-', which yields four pieces, so that case falls back to the
 * printed form.
 */
#include "ui/date_size.hpp"

#include <array>
#include <charconv>
#include <cstdio>
#include <string_view>
#include <vector>

namespace vokra_ui {

namespace {

struct Civil {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

// Days since 1970-01-01 to a date of the proleptic Gregorian calendar, over 400-year eras of
// 146,097 days counted from 1 March of year 0.
Civil civil_from_days(std::int64_t days) {
    // 719468 moves day 0 to 0000-03-01. Starting years in March puts the leap day at a year's end.
    // Example: day 0 becomes 719468, era 4, day_of_era 135080, year_of_era 369, day_of_year 306,
    // shifted_month 10, giving 1 Jan 1970.
    days += 719468;
    // Floor division, so negative days fall into the era before.
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t day_of_era = days - era * 146097;
    const std::int64_t year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const std::int64_t day_of_year =
        day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    // 0 is March and 11 is February; every five months from March hold 153 days.
    const std::int64_t shifted_month = (5 * day_of_year + 2) / 153;
    const auto day = static_cast<unsigned>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
    const auto month =
        static_cast<unsigned>(shifted_month < 10 ? shifted_month + 3 : shifted_month - 9);
    // January and February belong to the following year, since the era's years start in March.
    return {year_of_era + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    // C++ division truncates toward zero. Example: -1 / 86400 gives 0 with a remainder and
    // opposite signs, so -1: one second before the epoch is 31 Dec 1969.
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

std::vector<std::string_view> split(std::string_view text, char at) {
    std::vector<std::string_view> pieces;
    for (;;) {
        const auto found = text.find(at);
        // Empty pieces are kept: "-001-12-31" gives "", "001", "12", "31"; text without the
        // separator gives one piece.
        pieces.push_back(text.substr(0, found));
        if (found == std::string_view::npos) return pieces;
        text.remove_prefix(found + 1);
    }
}

unsigned read_number(std::string_view digits) {
    unsigned value = 0;
    // If the digits do not parse, value stays 0.
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return value;
}

}  // namespace

std::string format_date(std::int64_t unix_seconds) {
    const Civil date = civil_from_days(floor_div(unix_seconds, 86400));
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02u", static_cast<long long>(date.year),
                  date.month, date.day);
    const std::string written(buffer);
    const std::vector<std::string_view> pieces = split(written, '-');
    if (pieces.size() != 3) return written;
    const unsigned month = read_number(pieces[1]);
    if (month < 1 || month > 12) return written;
    static constexpr std::array<const char*, 12> months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // read_number drops the day's leading zero ("05" gives 5), while the year piece is kept as
    // printed, padding included.
    return std::to_string(read_number(pieces[2])) + " " + months[month - 1] + " " +
           std::string(pieces[0]);
}

namespace {

// A number with fixed decimals, rounded exactly and written with a point whatever the locale.
std::string fixed(double value, int decimals) {
    // Big enough for the fixed form of any double with the few decimals used here.
    char buffer[400];
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals)
            .ptr;
    return std::string(buffer, end);
}

}  // namespace

std::string format_size(std::uint64_t bytes) {
    const double megabytes = static_cast<double>(bytes) / 1'000'000.0;
    // Examples: 1,500,000,000 bytes is 1500 MB, giving "1.5 GB"; 12,345,678 gives "12 MB";
    // 2,500,000 gives "2.5 MB".
    if (megabytes >= 1000) return fixed(megabytes / 1000, 1) + " GB";
    if (megabytes >= 10) return fixed(megabytes, 0) + " MB";
    return fixed(megabytes, 1) + " MB";
}

}  // namespace vokra_ui
