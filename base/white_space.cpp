/*
 * Trims Unicode White_Space from both ends of a UTF-8 view by decoding each character and keeping
 * the start of the first and the end of the last character that is not white space; an undecodable
 * byte counts as one such character.
 */
#include "base/white_space.hpp"

#include <cstdint>

#include "base/utf8.hpp"

namespace vokra_daxel_base {

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

std::string_view trim_white_space(std::string_view text) {
    std::size_t begin = text.size();
    std::size_t end = 0;
    for (std::size_t at = 0; at < text.size();) {
        std::uint32_t c = 0;
        const std::size_t length = utf8::decode(text, at, c);
        const bool white = length != 0 && is_white_space(c);
        const std::size_t next = at + (length == 0 ? 1 : length);
        if (!white) {
            if (begin == text.size()) begin = at;
            end = next;
        }
        at = next;
    }
    // begin left at size means no such character, as with empty text, so an empty view is
    // returned.
    if (begin == text.size()) return text.substr(text.size());
    return text.substr(begin, end - begin);
}

}  // namespace vokra_daxel_base
