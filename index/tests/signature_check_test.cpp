/*
 * Tests check_signature, which takes the index bytes, a Signature holding Base64 key and signature
 * texts, and the trusted key texts. The fixture signs with the test key seed, and failure()
 * reduces a result to "accepted" or the error's text. The cases fix the order of decisions: the
 * key text is decoded, then sought among the trusted keys by its decoded bytes, then decoded as a
 * curve point, and only then is the signature text decoded and verified by strict rules. Trimming
 * of surrounding white space, Base64 faults with their offsets, and strictness vectors are covered
 * too.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "index/base64.hpp"
#include "index/verify.hpp"
#include "tools/testkit/fixtures.hpp"
#include "tools/testkit/hex.hpp"
#include "tools/testkit/sign_index.hpp"
#include "tools/testkit/vectors.hpp"

namespace vokra_daxel_index {
namespace {

using vokra_daxel_testkit::base64;
using vokra_daxel_testkit::from_hex;
using vokra_daxel_testkit::public_key;
using vokra_daxel_testkit::sign;
using vokra_daxel_testkit::test_key_seed;

constexpr std::string_view index_bytes = "{\"format\": 1, \"sequence\": 7, \"products\": []}\n";

class SignatureCheckTest : public ::testing::Test {
protected:
    vokra_daxel_testkit::Seed seed = test_key_seed();
    std::string key = public_key(seed);
    // A member, so each test can empty or replace the trusted list before calling failure().
    std::vector<std::string> trusted{key};

    // Pairs the test key text with a signature over bytes, which defaults to the fixed index
    // document.
    Signature signed_by_test_key(std::string_view bytes = index_bytes) const {
        return {key, sign(bytes, seed)};
    }

    std::string failure(const Signature& signature, std::string_view bytes = index_bytes) const {
        const auto result = check_signature(bytes, signature, trusted);
        return result ? "accepted" : result.error().text();
    }
};

const std::string mismatch = "the index does not match its signature";
const std::string untrusted = "the index is signed by a key this daxel does not trust";
const std::string unreadable = "the index's signature can't be read: ";

TEST_F(SignatureCheckTest, TheFixtureKeyPairBelongsTogether) {
    const auto fixture =
        vokra_daxel_testkit::read_file(vokra_daxel_testkit::fixture_path("index-test-key.pub"));
    ASSERT_TRUE(fixture);
    EXPECT_EQ(decode_key(*fixture), decode_key(key));
}

TEST_F(SignatureCheckTest, ASignatureByATrustedKeyOverTheExactBytesIsAccepted) {
    EXPECT_EQ(failure(signed_by_test_key()), "accepted");
    // An empty message signed by a trusted key is accepted like any other.
    EXPECT_EQ(failure(signed_by_test_key(""), ""), "accepted");
}

TEST_F(SignatureCheckTest, EveryChangedByteOfTheIndexIsAMismatch) {
    const Signature signature = signed_by_test_key();
    std::string changed(index_bytes);
    // Byte 12 is the comma after the format value; the other three changes append a byte, prepend
    // one, and drop the final newline.
    changed[12] = '2';
    EXPECT_EQ(failure(signature, changed), mismatch);
    EXPECT_EQ(failure(signature, std::string(index_bytes) + "\n"), mismatch);
    EXPECT_EQ(failure(signature, " " + std::string(index_bytes)), mismatch);
    EXPECT_EQ(failure(signature, index_bytes.substr(0, index_bytes.size() - 1)), mismatch);
}

TEST_F(SignatureCheckTest, KeyAndSignatureTextsMayHaveWhiteSpaceAroundThem) {
    Signature signature = signed_by_test_key();
    signature.key = "\n  " + signature.key + " \t\n";
    // The signature text is wrapped in non-ASCII UTF-8 white space as well as ASCII, so trimming
    // is not limited to ASCII.
    signature.signature = "\xe3\x80\x80" + signature.signature + "\r\n\xc2\xa0";
    EXPECT_EQ(failure(signature), "accepted");
}

// Truncated texts (43 key characters, 87 signature characters) fail on padding, and decoded
// lengths other than 32 and 64 fail by count. A bad character is reported by its byte value and
// offset. White space inside the text is not trimmed, data after "=" is refused, and "_" is not
// accepted.
TEST_F(SignatureCheckTest, MalformedKeysAndSignaturesCantBeRead) {
    const Signature good = signed_by_test_key();
    const std::string key_31 = base64(std::vector<std::uint8_t>(31, 9));
    const std::string signature_63 = base64(std::vector<std::uint8_t>(63, 9));
    const struct {
        Signature signature;
        std::string text;
    } cases[] = {
        {{key.substr(0, 43), good.signature}, unreadable + "Invalid padding"},
        {{key_31, good.signature}, unreadable + "31 bytes where 32 belong"},
        {{"", good.signature}, unreadable + "0 bytes where 32 belong"},
        {{" \n ", good.signature}, unreadable + "0 bytes where 32 belong"},
        {{"-" + key.substr(1), good.signature}, unreadable + "Invalid symbol 45, offset 0."},
        {{" " + key.substr(0, 20) + " " + key.substr(20), good.signature},
         unreadable + "Invalid symbol 32, offset 20."},
        {{key, good.signature.substr(0, 87)}, unreadable + "Invalid padding"},
        {{key, signature_63}, unreadable + "63 bytes where 64 belong"},
        {{key, ""}, unreadable + "0 bytes where 64 belong"},
        {{key, good.signature + "AAAA"}, unreadable + "Invalid symbol 61, offset 86."},
        {{key, good.signature.substr(0, 86) + "_="}, unreadable + "Invalid symbol 95, offset 86."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failure(c.signature), c.text)
            << c.signature.key << " / " << c.signature.signature;
}

TEST_F(SignatureCheckTest, OnlyAKeyInTheTrustedListIsTrusted) {
    // A key from another seed, absent from the trusted list.
    const vokra_daxel_testkit::Seed other_seed{7, 7, 7};
    const Signature by_other{public_key(other_seed), sign(index_bytes, other_seed)};
    EXPECT_EQ(failure(by_other), untrusted);

    trusted.clear();
    EXPECT_EQ(failure(signed_by_test_key()), untrusted);
    // The key is decoded before the list is searched, so an empty list still reports it.
    EXPECT_EQ(failure({key + "=", sign(index_bytes, seed)}),
              unreadable + "Invalid symbol 61, offset 43.");
}

TEST_F(SignatureCheckTest, TrustedKeysAreComparedByTheirBytesAndUnreadableOnesSkipped) {
    // The list holds undecodable texts, an empty one, a truncated key, a valid key of other bytes,
    // and the test key wrapped in white space; only the last matches once decoded.
    trusted = {"not a key", "", key.substr(0, 43), base64(std::vector<std::uint8_t>(32, 1)),
               " \n" + key + "\n"};
    EXPECT_EQ(failure(signed_by_test_key()), "accepted");
}

TEST_F(SignatureCheckTest, AKeyThatIsNoCurvePointCantBeRead) {
    // A text that decodes to 32 bytes but, as the test name says, is no curve point.
    const std::string no_point =
        base64(from_hex("0200000000000000000000000000000000000000000000000000000000000000"));
    const Signature signature{no_point, sign(index_bytes, seed)};
    // Untrusted comes first; once trusted, the key is refused before the signature is decoded.
    EXPECT_EQ(failure(signature), untrusted);
    trusted.push_back(no_point);
    EXPECT_EQ(failure(signature), unreadable + "signature error: Cannot decompress Edwards point");
    EXPECT_EQ(failure({no_point, "x"}),
              unreadable + "signature error: Cannot decompress Edwards point");
}

TEST_F(SignatureCheckTest, AScalarNotBelowTheGroupOrderIsRefused) {
    // S + L verifies under the plain equation, but S must be below the group order L.
    const auto decoded = decode_base64(sign(index_bytes, seed));
    ASSERT_TRUE(decoded);
    std::vector<std::uint8_t> signature = *decoded;
    const std::string order = from_hex(
        "edd3f55c1a631258d69cf7a2def9de14"
        "000000000000000000000000000000"
        "10");
    // Adds the order to S, the bytes 32 to 63, least significant byte first with a carry; a carry
    // of 0 at the end means the sum still fits in 32 bytes.
    unsigned carry = 0;
    for (std::size_t i = 0; i < 32; ++i) {
        const unsigned sum = signature[32 + i] + static_cast<std::uint8_t>(order[i]) + carry;
        signature[32 + i] = static_cast<std::uint8_t>(sum);
        carry = sum >> 8;
    }
    ASSERT_EQ(carry, 0u);
    // The enlarged scalar is refused as a mismatch, not as unreadable.
    EXPECT_EQ(failure({key, base64(signature)}), mismatch);
}

// The strictness cases by name; the vector test of verify runs these and all others.
TEST_F(SignatureCheckTest, SmallOrderPointsAndOversizedScalarsAreRefused) {
    const auto vectors = vokra_daxel_testkit::read_edge_case_vectors();
    ASSERT_EQ(vectors.size(), 12u);
    const struct {
        std::size_t vector;
        const char* what;
        bool accepted;
    } cases[] = {
        {0, "small-order key and R, S = 0", false},
        {1, "small-order key", false},
        {2, "small-order R", false},
        {3, "mixed-order key and R whose plain equation holds", true},
        {4, "mixed-order key, only the cofactored equation holds", false},
        {6, "S above the group order", false},
        {7, "S far above the group order", false},
        {8, "R not in canonical form", false},
        {10, "key not in canonical form", false},
    };
    // Each case trusts the vector's own key, so only the verification rules decide, and every
    // refusal must be a mismatch rather than a decoding fault.
    for (const auto& c : cases) {
        const auto& v = vectors[c.vector];
        trusted = {v.key};
        EXPECT_EQ(failure({v.key, v.signature}, v.message), c.accepted ? "accepted" : mismatch)
            << c.what;
    }
}

}  // namespace
}  // namespace vokra_daxel_index
