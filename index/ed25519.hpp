#pragma once
// Strict Ed25519 signature checks over the exact bytes of a message.

#include <cstdint>
#include <span>
#include <string_view>

namespace vokra_daxel_index {

// True when the 32 bytes of a public key decompress to a curve point: some x-coordinate exists
// for the encoded y-coordinate (read modulo 2^255-19). Says nothing about the point's order.
bool decompresses(std::span<const std::uint8_t, 32> key);

// True when the signature verifies over the message with the key in the strict form: S below the
// group order, neither R nor the key of small order, and [S]B - [k]A equal to R byte for byte.
bool verify_strict(std::span<const std::uint8_t, 32> key,
                   std::span<const std::uint8_t, 64> signature, std::string_view message);

}  // namespace vokra_daxel_index
