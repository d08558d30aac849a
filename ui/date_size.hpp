#pragma once
// The date and size texts of the window.

#include <cstdint>
#include <string>

namespace vokra_ui {

// The UTC date of Unix seconds as "1 Jan 1970" (the year padded to four digits: "1 Jan 0999");
// a year below zero gives the plain form "-001-12-31".
std::string format_date(std::int64_t unix_seconds);

// A byte count in decimal megabytes: "0.0 MB", "9.9 MB", "10 MB", "999 MB", "1.0 GB".
std::string format_size(std::uint64_t bytes);

}  // namespace vokra_ui
