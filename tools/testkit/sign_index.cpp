/*
 * Derives an Ed25519 key pair from a 32-byte seed with libsodium, and turns keys and signatures
 * into standard Base64 and into the JSON signature file. key_pair runs again on every public_key
 * and sign call, so sign_index derives the pair twice; nothing is kept between calls.
 */
#include "tools/testkit/sign_index.hpp"

#include <sodium.h>

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "index/signature.hpp"
#include "tools/testkit/fixtures.hpp"

namespace vokra_daxel_testkit {

namespace {

struct KeyPair {
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> public_key;
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret_key;
};

KeyPair key_pair(const Seed& seed) {
    // libsodium must be initialised before any other call; a negative result means it failed, and
    // the run stops.
    if (sodium_init() < 0) std::abort();
    KeyPair pair;
    crypto_sign_seed_keypair(pair.public_key.data(), pair.secret_key.data(), seed.data());
    return pair;
}

}  // namespace

std::expected<Seed, std::string> read_seed(const std::filesystem::path& path) {
    const auto text = read_file(path);
    if (!text) return std::unexpected(text.error());
    // A seed is written like a key: 32 bytes of standard Base64.
    const auto seed = vokra_daxel_index::decode_key(*text);
    if (!seed) return std::unexpected(path.string() + ": " + seed.error());
    return *seed;
}

Seed test_key_seed() {
    const auto seed = read_seed(fixture_path("index-test-key.seed"));
    if (!seed) {
        std::fprintf(stderr, "%s\n", seed.error().c_str());
        std::abort();
    }
    return *seed;
}

std::string base64(std::span<const std::uint8_t> bytes) {
    // The encoded length counts a terminating NUL: 32 bytes give 44 characters plus one, so that
    // byte is written and then dropped.
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.pop_back();  // the terminating NUL
    return out;
}

std::string base64(std::string_view bytes) {
    return base64(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::string public_key(const Seed& seed) { return base64(key_pair(seed).public_key); }

std::string sign(std::string_view message, const Seed& seed) {
    const KeyPair pair = key_pair(seed);
    std::array<unsigned char, crypto_sign_BYTES> signature;
    // Detached: only the 64-byte signature is written, and its length output isn't wanted, hence
    // nullptr.
    crypto_sign_detached(signature.data(), nullptr,
                         reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                         pair.secret_key.data());
    return base64(signature);
}

std::string sign_index(std::string_view index_bytes, const Seed& seed) {
    return signature_file(public_key(seed), sign(index_bytes, seed));
}

std::string signature_file(std::string_view key, std::string_view signature) {
    // ordered_json keeps "key" before "signature"; the text is indented by two spaces and ends in
    // a newline.
    nlohmann::ordered_json record;
    record["key"] = key;
    record["signature"] = signature;
    return record.dump(2) + "\n";
}

}  // namespace vokra_daxel_testkit
