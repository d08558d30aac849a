#pragma once
// Strict standard Base64 (alphabet A-Z a-z 0-9 + /, "=" padding required) with the decoder's own
// fault messages.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace vokra_daxel_index {

// Decodes the text as it is (no trimming). Faults: "Invalid symbol {byte}, offset {offset}." for a
// byte outside the alphabet or a misplaced "="; "Invalid input length: {n}" when the last group
// holds one symbol; "Invalid padding" when symbols and "=" of the last group are not four;
// "Invalid last symbol {byte}, offset {offset}." when the unused low bits are not zero.
std::expected<std::vector<std::uint8_t>, std::string> decode_base64(std::string_view text);

}  // namespace vokra_daxel_index
