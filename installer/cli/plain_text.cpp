/*
 * Walks the text one decoded code point at a time, copying each valid non-control sequence byte
 * for byte and putting U+FFFD for each control character and for each invalid sequence.
 */
#include "installer/cli/plain_text.hpp"

#include <cstdint>

#include "base/utf8.hpp"

namespace vokra_daxel {

namespace {
constexpr std::string_view replacement = "\xEF\xBF\xBD";

bool is_control(std::uint32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }
}  // namespace

std::string plain(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::uint32_t cp = 0;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t bad = 0;
        const std::size_t n = vokra_daxel_base::utf8::decode(text, i, cp, &bad);
        // A length of zero marks an invalid sequence, and `bad` gives how many bytes to skip, so a
        // single replacement stands for all of them.
        if (n == 0) {
            out += replacement;
            i += bad;
        } else {
            out += is_control(cp) ? replacement : text.substr(i, n);
            i += n;
        }
    }
    return out;
}

}  // namespace vokra_daxel
