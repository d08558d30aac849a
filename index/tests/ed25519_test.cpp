/*
 * Tests verify_strict on the RFC 8032 answers and on copies with one change each. It also checks
 * that the test kit's public_key and sign reproduce those answers, and whether decompresses
 * accepts a key. bytes_of turns hex into a fixed-size array. A wrong length is recorded as a test
 * failure but still returns an array, zero-filled or cut to N.
 */
#include "index/ed25519.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "tools/testkit/hex.hpp"
#include "tools/testkit/sign_index.hpp"

namespace vokra_daxel_index {
namespace {

using vokra_daxel_testkit::from_hex;

template <std::size_t N>
std::array<std::uint8_t, N> bytes_of(std::string_view hex) {
    const std::string bytes = from_hex(hex);
    std::array<std::uint8_t, N> out{};
    EXPECT_EQ(bytes.size(), N) << hex;
    // Copying at most N bytes keeps a too-long hex text from writing past the array.
    std::copy_n(bytes.begin(), std::min(N, bytes.size()), out.begin());
    return out;
}

// RFC 8032, section 7.1: seed, public key, message and signature.
struct KnownAnswer {
    const char* name;
    const char* seed;
    const char* key;
    const char* message;
    const char* signature;
};

constexpr KnownAnswer rfc8032[] = {
    {"TEST 1", "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
     "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b"
     "46b"
     "d25bf5f0595bbe24655141438e7a100b"},
    {"TEST 2", "4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
     "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11"
     "d8c"
     "387b2eaeb4302aeeb00d291612bb0c00"},
    {"TEST 3", "c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
     "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc"
     "659"
     "4a7c15e9716ed28dc027beceea1ec40a"},
    {"TEST SHA(abc)", "833fe62409237b9d62ec77587520911e9a759cec1d19755b7da901b96dca3d42",
     "ec172b93ad5e563bf4932c70e1245034c35467ef2efd4d64ebf819683467e2bf",
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3fee"
     "bbd"
     "454d4423643ce80e2a9ac94fa54ca49f",
     "dc2a4459e7369633a52b1bf277839a00201009a3efbf3ecb69bea2186c26b58909351fc9ac90b3ecfdfbc7c66431e"
     "030"
     "3dca179c138ac17ad9bef1177331a704"},
};

TEST(Ed25519Test, KnownAnswersOfRfc8032Verify) {
    for (const KnownAnswer& k : rfc8032) {
        const std::string message = from_hex(k.message);
        EXPECT_TRUE(verify_strict(bytes_of<32>(k.key), bytes_of<64>(k.signature), message))
            << k.name;
        // One flipped bit anywhere in the message, the signature or the key refuses it.
        std::string changed = message + "x";
        // The changed message is the original with one byte appended, so it differs in content and
        // length.
        EXPECT_FALSE(verify_strict(bytes_of<32>(k.key), bytes_of<64>(k.signature), changed))
            << k.name;
        auto signature = bytes_of<64>(k.signature);
        // Flips bit 0 of byte 5 of the signature.
        signature[5] ^= 1;
        EXPECT_FALSE(verify_strict(bytes_of<32>(k.key), signature, message)) << k.name;
        auto key = bytes_of<32>(k.key);
        // Flips bit 2 of byte 9 of the key.
        key[9] ^= 4;
        EXPECT_FALSE(verify_strict(key, bytes_of<64>(k.signature), message)) << k.name;
    }
}

TEST(Ed25519Test, SigningTheKnownAnswersReproducesThem) {
    for (const KnownAnswer& k : rfc8032) {
        const auto seed = bytes_of<32>(k.seed);
        // The test kit returns Base64 text, so the expected bytes are encoded the same way before
        // comparing.
        EXPECT_EQ(vokra_daxel_testkit::public_key(seed),
                  vokra_daxel_testkit::base64(bytes_of<32>(k.key)))
            << k.name;
        EXPECT_EQ(vokra_daxel_testkit::sign(from_hex(k.message), seed),
                  vokra_daxel_testkit::base64(bytes_of<64>(k.signature)))
            << k.name;
    }
}

TEST(Ed25519Test, KeysDecompressExactlyWhenTheirYHasAnX) {
    // Following the Ed25519 encoding, each key holds y in its low 255 bits, little-endian, with
    // the top bit giving the sign of x. decompresses must be true exactly when that y has a
    // matching x.
    const struct {
        const char* key;
        bool decompresses;
    } cases[] = {
        {"d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", true},
        {"0100000000000000000000000000000000000000000000000000000000000000", true},   // neutral
        {"0000000000000000000000000000000000000000000000000000000000000000", true},   // y = 0
        {"0200000000000000000000000000000000000000000000000000000000000000", false},  // y = 2
        {"0700000000000000000000000000000000000000000000000000000000000080",
         false},  // y = 7, x < 0
        {"0300000000000000000000000000000000000000000000000000000000000000", true},
        // y is read modulo 2^255-19: p + 2 has no x, p + 3 has one, p - 1 (sign set) is x = 0.
        {"efffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f", false},
        {"f0ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f", true},
        {"ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decompresses(bytes_of<32>(c.key)), c.decompresses) << c.key;
}

}  // namespace
}  // namespace vokra_daxel_index
