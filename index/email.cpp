#include "index/email.hpp"

#include <algorithm>
#include <optional>

#include "index/unicode.hpp"

namespace vokra_daxel_index {

namespace {

constexpr std::size_t longest_address = 254;

bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

}  // namespace

bool valid_email(std::string_view text) {
    if (text.size() > longest_address) return false;
    if (std::count(text.begin(), text.end(), '@') != 1) return false;
    if (text.front() == '@' || text.back() == '@') return false;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::optional<char32_t> c = next_code_point(text, pos);
        if (!c || is_white_space(*c) || is_control(*c)) return false;
    }
    return true;
}

}  // namespace vokra_daxel_index
