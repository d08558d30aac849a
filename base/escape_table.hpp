#pragma once
// The code points that the quoted form of a text writes as \u{...}: invisible characters
// (control, format, surrogate, private-use, unassigned, line and paragraph separators, spaces
// other than U+0020) and combining marks. Sorted, non-overlapping ranges.

#include <cstddef>
#include <cstdint>

namespace vokra_daxel_base::json {

struct CodePointRange {
    std::uint32_t first;
    std::uint32_t last;
};

extern const CodePointRange escaped_code_points[];
extern const std::size_t escaped_code_point_count;

}  // namespace vokra_daxel_base::json
