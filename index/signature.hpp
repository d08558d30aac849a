#pragma once
// The signature record of "index.sig" and the decoding of the keys it names.

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "base/json_reader.hpp"

namespace vokra_daxel_index {

namespace json = vokra_daxel_base::json;

// The contents of "index.sig".
struct Signature {
    std::string key;        // the signer's Ed25519 public key, 32 bytes in standard Base64
    std::string signature;  // the signature over the exact bytes of "index.json", 64 bytes
};

// Reads the complete bytes of "index.sig": one JSON object with the two texts, followed by nothing
// but white space.
json::ReadResult<Signature> read_signature(std::string_view bytes);

// Decodes an Ed25519 public key written in standard Base64, white space at both ends allowed.
// Fails with the decoder's message, or "{n} bytes where 32 belong".
std::expected<std::array<std::uint8_t, 32>, std::string> decode_key(std::string_view text);

// Decodes the 64 bytes of a signature the same way.
std::expected<std::array<std::uint8_t, 64>, std::string> decode_signature(std::string_view text);

}  // namespace vokra_daxel_index
