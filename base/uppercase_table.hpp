#pragma once
// The full Unicode upper-case mapping: each code point that changes, with up to three code
// points it becomes (unused places are 0). Sorted by code point.

#include <cstddef>
#include <cstdint>

namespace vokra_daxel_base {

struct UpperCase {
    std::uint32_t code_point;
    std::uint32_t mapped[3];
};

extern const UpperCase upper_case_table[];
extern const std::size_t upper_case_count;

}  // namespace vokra_daxel_base
