/*
 * Accepts a text as an e-mail address by its length, a single "@" away from both ends, and a check
 * of every decoded UTF-8 character.
 */
#include "index/email.hpp"

#include <algorithm>
#include <cstdint>

#include "base/utf8.hpp"
#include "base/white_space.hpp"

namespace vokra_daxel_index {

namespace utf8 = vokra_daxel_base::utf8;
using vokra_daxel_base::is_white_space;

namespace {

constexpr std::size_t longest_address = 254;

bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

}  // namespace

bool valid_email(std::string_view text) {
    if (text.size() > longest_address) return false;
    if (std::count(text.begin(), text.end(), '@') != 1) return false;
    // Empty text never reaches here: it has no "@" and was refused above.
    if (text.front() == '@' || text.back() == '@') return false;
    for (std::size_t at = 0; at < text.size();) {
        std::uint32_t c = 0;
        const std::size_t length = utf8::decode(text, at, c);
        // A zero length marks bytes that don't decode, so malformed UTF-8 is refused.
        if (length == 0 || is_white_space(c) || is_control(c)) return false;
        at += length;
    }
    return true;
}

}  // namespace vokra_daxel_index
