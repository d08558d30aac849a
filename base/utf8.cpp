/*
 * Decodes, encodes, checks and repairs UTF-8 held in byte strings. decode alone judges a sequence:
 * valid skips ASCII runs eight bytes at a time and hands other bytes to it, and lossy copies each
 * accepted sequence and writes U+FFFD for each rejected one, advancing by the length decode
 * reports as bad. append encodes a code point by its size alone.
 */
#include "base/utf8.hpp"

#include <cstring>

namespace vokra_daxel_base::utf8 {

// The lead byte is read unchecked, so at must be below text.size(); later bytes are checked
// against the end.
std::size_t decode(std::string_view s, std::size_t at, std::uint32_t& cp, std::size_t* bad) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[at + k]); };
    const unsigned char c = b(0);
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    std::size_t n = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    // Leads C0 and C1 are excluded because they could only encode ASCII again.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        cp = c & 0x0F;
        // A second byte of at least A0 after E0 rules out overlong forms, and at most 9F after ED
        // rules out the surrogates U+D800 to U+DFFF.
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        cp = c & 0x07;
        // After F0 the second byte must reach 90, and after F4 it must stay at or below 8F,
        // capping code points at U+10FFFF.
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        if (bad) *bad = 1;
        return 0;
    }
    for (std::size_t k = 1; k < n; ++k) {
        const unsigned char lower = k == 1 ? lo : 0x80;
        const unsigned char upper = k == 1 ? hi : 0xBF;
        // A missing or out-of-range byte at place k makes the first k bytes the invalid subpart;
        // for F0 9F 8E at the end, k is 3.
        if (at + k >= s.size() || b(k) < lower || b(k) > upper) {
            if (bad) *bad = k;
            return 0;
        }
        // For C3 A9, cp starts at 0x03 and becomes (0x03 << 6) | 0x29 = 0xE9.
        cp = (cp << 6) | (b(k) & 0x3F);
    }
    return n;
}

void append(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool valid(std::string_view text) {
    std::uint32_t cp = 0;
    for (std::size_t i = 0; i < text.size();) {
        // Runs of ASCII, the usual text, eight bytes at a time.
        std::uint64_t eight = 0;
        while (i + sizeof eight <= text.size()) {
            std::memcpy(&eight, text.data() + i, sizeof eight);
            // A set top bit in any of the eight bytes ends the run; memcpy reads them with no
            // alignment needs.
            if ((eight & 0x8080808080808080u) != 0) break;
            i += sizeof eight;
        }
        if (i == text.size()) break;
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        const std::size_t n = decode(text, i, cp);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::uint32_t cp = 0;
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t bad = 0;
        const std::size_t n = decode(bytes, i, cp, &bad);
        if (n > 0) {
            out.append(bytes.substr(i, n));
            i += n;
        } else {
            out.append("\xEF\xBF\xBD");
            // bad is at least 1 here, so the loop always advances.
            i += bad;
        }
    }
    return out;
}

}  // namespace vokra_daxel_base::utf8
