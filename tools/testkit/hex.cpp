/*
 * Turns hexadecimal test text, in either letter case, into bytes, aborting on malformed text.
 */
#include "tools/testkit/hex.hpp"

#include <cstdio>
#include <cstdlib>

namespace vokra_daxel_testkit {

namespace {

int digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string from_hex(std::string_view hex) {
    std::string out;
    // Reads pairs until a non-digit or the last whole pair; "aB" gives the byte 0xab.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        const int high = digit_value(hex[i]);
        const int low = digit_value(hex[i + 1]);
        if (high < 0 || low < 0) break;
        out.push_back(static_cast<char>(high << 4 | low));
    }
    // A stopped read or an odd length both leave fewer bytes than half the digits. "abc" gives one
    // byte for three digits, so one check catches both cases.
    if (out.size() * 2 != hex.size()) {
        std::fprintf(stderr, "malformed hexadecimal test data: %.*s\n",
                     static_cast<int>(hex.size()), hex.data());
        std::abort();
    }
    return out;
}

}  // namespace vokra_daxel_testkit
