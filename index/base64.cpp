/*
 * Decodes strict standard Base64 into bytes and rejects any text that has more than one valid
 * spelling. A table built at compile time maps each byte either to its six-bit value or to
 * not_a_symbol. decode_base64 decodes every four-character group before the last one in a plain
 * loop, then hands the final one to four characters to decode_last_group. That function checks
 * where the padding sits, how long the group is, and that the unused low bits are zero. Faults
 * come back as text through std::expected, naming the byte's value and its offset.
 */
#include "index/base64.hpp"

#include <array>

namespace vokra_daxel_index {

namespace {

constexpr char pad = '=';
// No six-bit value exceeds 63, so 0xFF can mark bytes outside the alphabet.
constexpr std::uint8_t not_a_symbol = 0xFF;

constexpr std::array<std::uint8_t, 256> make_symbol_values() {
    std::array<std::uint8_t, 256> values{};
    values.fill(not_a_symbol);
    constexpr std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i)
        values[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
    return values;
}

constexpr std::array<std::uint8_t, 256> symbol_values = make_symbol_values();

// The cast to unsigned char makes bytes above 0x7F index entries 128 to 255 instead of negative
// positions.
std::uint8_t value_of(char c) { return symbol_values[static_cast<unsigned char>(c)]; }

std::string invalid_symbol(char c, std::size_t offset) {
    return "Invalid symbol " + std::to_string(static_cast<unsigned char>(c)) + ", offset " +
           std::to_string(offset) + ".";
}

std::string invalid_last_symbol(char c, std::size_t offset) {
    return "Invalid last symbol " + std::to_string(static_cast<unsigned char>(c)) + ", offset " +
           std::to_string(offset) + ".";
}

// Decodes the final group of one to four characters, which may carry the padding.
std::expected<void, std::string> decode_last_group(std::string_view text, std::size_t start,
                                                   std::vector<std::uint8_t>& out) {
    // Zeroed, so the missing symbols of a padded group add only zero bits to the value built
    // below.
    std::array<std::uint32_t, 4> values{};
    std::size_t symbols = 0;
    std::size_t pads = 0;
    std::size_t first_pad = 0;
    char last_symbol = 0;
    for (std::size_t i = start; i < text.size(); ++i) {
        const char c = text[i];
        if (c == pad) {
            // Padding may only follow at least two symbols of the group.
            if (i - start < 2) return std::unexpected(invalid_symbol(c, i));
            if (pads == 0) first_pad = i;
            ++pads;
            continue;
        }
        // A symbol after padding makes the first "=" the fault.
        if (pads > 0) return std::unexpected(invalid_symbol(pad, first_pad));
        last_symbol = c;
        if (value_of(c) == not_a_symbol) return std::unexpected(invalid_symbol(c, i));
        values[symbols++] = value_of(c);
    }
    // A single symbol gives only six bits, which is less than one byte.
    if (symbols < 2)
        return std::unexpected("Invalid input length: " + std::to_string(start + symbols));
    // Unpadded text fails here: "QQ" counts 2 and "QQ=" counts 3, so only "QQ==" is accepted.
    if ((symbols + pads) % 4 != 0) return std::unexpected(std::string("Invalid padding"));

    // Two symbols give one byte, three give two bytes, and four give three bytes.
    const std::size_t bytes = symbols * 6 / 8;
    // Packs the 24 bits at the top of 32, with the first symbol in bits 31 to 26. Absent symbols
    // add zero.
    const std::uint32_t bits = values[0] << 26 | values[1] << 20 | values[2] << 14 | values[3] << 8;
    // The mask covers every bit below the bytes that are kept. For example, "QQ==" keeps one byte,
    // 0x41, with zero bits below it. "QR==" sets a bit under the mask and is rejected.
    const std::uint32_t unused = ~std::uint32_t{0} >> (bytes * 8);
    if ((bits & unused) != 0)
        return std::unexpected(invalid_last_symbol(last_symbol, start + symbols - 1));
    for (std::size_t i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(bits >> (24 - 8 * i)));
    return {};
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> decode_base64(std::string_view text) {
    std::vector<std::uint8_t> out;
    // Empty text decodes to no bytes.
    if (text.empty()) return out;
    const std::size_t remainder = text.size() % 4;
    // A single character after the last full group is reported at once when it is no symbol.
    if (remainder == 1) {
        const char last = text.back();
        // A trailing symbol or "=" goes on to decode_last_group instead, which reports the length
        // fault or the misplaced "=".
        if (last != pad && value_of(last) == not_a_symbol)
            return std::unexpected(invalid_symbol(last, text.size() - 1));
    }
    // Every group but the last holds four symbols; the last group may carry the padding.
    const std::size_t last_group = text.size() - (remainder == 0 ? 4 : remainder);
    out.reserve(text.size() / 4 * 3);
    // For padded text the size is a multiple of four, so this loop stops before the final four
    // characters. For 12 characters it decodes positions 0 to 7.
    for (std::size_t i = 0; i < last_group; i += 4) {
        std::uint32_t bits = 0;
        for (std::size_t j = i; j < i + 4; ++j) {
            const std::uint8_t value = value_of(text[j]);
            if (value == not_a_symbol) return std::unexpected(invalid_symbol(text[j], j));
            // Each symbol shifts in six bits, so after four symbols bits holds 24, split into
            // three bytes.
            bits = bits << 6 | value;
        }
        out.push_back(static_cast<std::uint8_t>(bits >> 16));
        out.push_back(static_cast<std::uint8_t>(bits >> 8));
        out.push_back(static_cast<std::uint8_t>(bits));
    }
    const auto last = decode_last_group(text, last_group, out);
    // On a fault, the bytes decoded so far are dropped together with out.
    if (!last) return std::unexpected(last.error());
    return out;
}

}  // namespace vokra_daxel_index
