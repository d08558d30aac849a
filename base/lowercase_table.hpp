#pragma once
// The full Unicode lower-case mapping: each code point that changes, with up to two code points
// it becomes (an unused place is 0). Sorted by code point.

#include <cstddef>
#include <cstdint>

namespace vokra_daxel_base {

struct LowerCase {
    std::uint32_t code_point;
    std::uint32_t mapped[2];
};

extern const LowerCase lower_case_table[];
extern const std::size_t lower_case_count;

}  // namespace vokra_daxel_base
