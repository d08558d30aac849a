#pragma once
// Signing an index the way the maker's service does, with a key made from a 32-byte seed.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace vokra_daxel_testkit {

using Seed = std::array<std::uint8_t, 32>;

// Reads a seed file: the standard Base64 of 32 bytes, white space around it allowed.
std::expected<Seed, std::string> read_seed(const std::filesystem::path& path);

// The test key's seed from tests/fixtures/index-test-key.seed; aborts the test run when missing.
Seed test_key_seed();

// Standard Base64 with padding.
std::string base64(std::span<const std::uint8_t> bytes);
std::string base64(std::string_view bytes);

// The Ed25519 public key of the seed, in standard Base64 (44 characters).
std::string public_key(const Seed& seed);

// The Ed25519 signature of the message with the seed's key, in standard Base64 (88 characters).
std::string sign(std::string_view message, const Seed& seed);

// The text of "index.sig" for the index bytes: {"key": ..., "signature": ...}.
std::string sign_index(std::string_view index_bytes, const Seed& seed);

// A signature file holding the given texts as they are (for malformed keys and signatures).
std::string signature_file(std::string_view key, std::string_view signature);

}  // namespace vokra_daxel_testkit
