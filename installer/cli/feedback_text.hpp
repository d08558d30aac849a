#pragma once
// The pieces of the feedback commands that turn words into a message and threads into lines.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vokra_daxel {

// The --about value as a product identifier: trimmed; empty stays empty, "daxel" stays "daxel",
// a text opening with the first label of the maker's prefix and a dot is a whole identifier,
// anything else gains the maker's prefix and a dot.
std::string product_id_of(std::string_view about);

// The --thread value as a thread number: leading "#" characters removed, then an optional sign
// and decimal digits only, within the signed 64-bit range; none otherwise.
std::optional<std::int64_t> thread_number(std::string_view value);

// The calendar day in UTC (proleptic Gregorian) of a time in seconds since 1970-01-01, as
// "YYYY-MM-DD"; the year has at least four digits, earlier times give earlier days.
std::string utc_date(std::int64_t seconds);

// What a thread is about as its heading says it: "Vokra Daxel", "in general" or the product's
// identifier without the maker's prefix.
std::string subject_of(std::string_view about);

// The lines of a message: split at line feeds, a carriage return before a line feed dropped
// with it, no line after a final line feed, none for an empty text.
std::vector<std::string_view> message_lines(std::string_view text);

}  // namespace vokra_daxel
