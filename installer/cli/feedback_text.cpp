/*
 * Turns the feedback commands' words into message fields and thread data into the pieces of the
 * listing: --about values into identifiers, --thread values into numbers, times into UTC dates and
 * message texts into lines. Each function depends only on its argument and, for identifiers, the
 * maker's prefix.
 */
#include "installer/cli/feedback_text.hpp"

#include <charconv>
#include <cstdio>

#include "base/white_space.hpp"
#include "index/constants.hpp"
#include "installer/engine/engine.hpp"

namespace vokra_daxel {

namespace {
namespace idx = vokra_daxel_index;

constexpr std::int64_t seconds_per_day = 86'400;

// The day number rounded toward minus infinity.
std::int64_t day_of(std::int64_t seconds) {
    std::int64_t day = seconds / seconds_per_day;
    // Division truncates toward zero, so a negative remainder steps one day back: -1 second gives
    // day -1, not 0.
    if (seconds % seconds_per_day < 0) --day;
    return day;
}
}  // namespace

std::string product_id_of(std::string_view about) {
    const std::string_view text = vokra_daxel_base::trim_white_space(about);
    if (text.empty() || text == "daxel") return std::string(text);
    const std::string_view prefix = idx::maker_prefix;
    // This is the text before the prefix's first dot, or the whole prefix when it has no dot. For
    // a prefix "m.n", "m.x" is kept and "x" becomes "m.n.x".
    const std::string first_label(prefix.substr(0, prefix.find('.')));
    if (text.starts_with(first_label + ".")) return std::string(text);
    return std::string(prefix) + "." + std::string(text);
}

std::optional<std::int64_t> thread_number(std::string_view value) {
    while (value.starts_with('#')) value.remove_prefix(1);
    // from_chars takes a "-" but no "+"; a "+" must be followed by a digit, not another sign.
    if (value.starts_with('+')) {
        value.remove_prefix(1);
        if (value.empty() || value.front() < '0' || value.front() > '9') return std::nullopt;
    }
    std::int64_t number = 0;
    const char* end = value.data() + value.size();
    const auto [stop, error] = std::from_chars(value.data(), end, number);
    if (error != std::errc() || stop != end) return std::nullopt;
    return number;
}

std::string utc_date(std::int64_t seconds) {
    // Days to a civil date, counted in 400-year eras that start on 0000-03-01.
    const std::int64_t days = day_of(seconds) + 719'468;
    // Adding 719'468 puts day 0 on 0000-03-01, and 146'097 is the number of days in 400 Gregorian
    // years; the negative branch makes the era division round down. For 0 seconds: era 4,
    // day_of_era 135'080, year_of_era 369, day_of_year 306, month_from_march 10, giving
    // 1970-01-01.
    const std::int64_t era = (days >= 0 ? days : days - 146'096) / 146'097;
    const std::int64_t day_of_era = days - era * 146'097;
    const std::int64_t year_of_era =
        (day_of_era - day_of_era / 1'460 + day_of_era / 36'524 - day_of_era / 146'096) / 365;
    const std::int64_t day_of_year =
        day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const std::int64_t month_from_march = (5 * day_of_year + 2) / 153;
    const std::int64_t day = day_of_year - (153 * month_from_march + 2) / 5 + 1;
    // Months counted from March put January and February at 10 and 11, in the next calendar year,
    // hence the +1 on the year.
    const std::int64_t month = month_from_march < 10 ? month_from_march + 3 : month_from_march - 9;
    const std::int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);

    char text[72];  // room for three 64-bit numbers and two dashes
    std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld", static_cast<long long>(year),
                  static_cast<long long>(month), static_cast<long long>(day));
    return text;
}

std::string subject_of(std::string_view about) {
    if (about == "daxel") return "Vokra Daxel";
    if (about.empty()) return "in general";
    return short_name(about);
}

std::vector<std::string_view> message_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t feed = text.find('\n');
        std::string_view line = text.substr(0, feed);
        // A carriage return is dropped only before a line feed; a lone "\r" at the end of the text
        // stays. "a\r\nb\n" gives "a" and "b".
        if (feed != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (feed == std::string_view::npos) break;
        text.remove_prefix(feed + 1);
    }
    return lines;
}

}  // namespace vokra_daxel
