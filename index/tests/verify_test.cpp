/*
 * Tests verify, which takes the index bytes, the signature file bytes, the trusted keys and an
 * optional last accepted sequence, and returns the read Index or an Error. The fixture signs with
 * the test key seed through sign_index, and outcome() reduces a result to "accepted" or the error
 * text. The cases fix the order: the signature file is read and checked against the exact bytes,
 * then the index is read and checked, then its sequence is compared. Large indexes, read beside
 * the signature check, are tested for the same decisions, including in a process that cannot start
 * threads and with buffers that fault once freed. Public and edge-case vectors close the file.
 */
#include "index/verify.hpp"

#include <gtest/gtest.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <optional>
#include <string>
#include <vector>

#include "tools/testkit/sign_index.hpp"
#include "tools/testkit/vectors.hpp"
#include "tools/testkit/without_threads.hpp"

namespace vokra_daxel_index {
namespace {

using vokra_daxel_testkit::public_key;
using vokra_daxel_testkit::sign;
using vokra_daxel_testkit::sign_index;
using vokra_daxel_testkit::signature_file;

// Builds an index that passes check when format is "1" and the id is lowercase; format is spliced
// in as raw text, so "2" or a malformed value can be tried.
std::string index_json(std::uint64_t sequence, const std::string& format = "1",
                       const std::string& id = "com.vokra.synth") {
    return R"({
  "format": )" +
           format + R"(,
  "sequence": )" +
           std::to_string(sequence) + R"(,
  "products": [
    {"id": ")" +
           id + R"(", "name": "Synth", "kind": "plugin",
     "versions": [{"version": "1.0", "channel": "release", "builds": [
       {"platform": "macos-universal", "file": "synth/synth-1.0.zip", "size": 1024,
        "sha256": ")" +
           std::string(64, 'b') + R"(", "commit": "c0ffee"}]}]}
  ]
}
)";
}

class VerifyTest : public ::testing::Test {
protected:
    vokra_daxel_testkit::Seed seed = vokra_daxel_testkit::test_key_seed();
    std::vector<std::string> trusted{public_key(seed)};

    // The error text of verifying the bytes, or "accepted".
    std::string outcome(const std::string& index, const std::string& signature,
                        std::optional<std::uint64_t> last_accepted = std::nullopt) const {
        const auto result = verify(index, signature, trusted, last_accepted);
        return result ? "accepted" : result.error().text();
    }

    // Signs the exact bytes with the trusted seed, so that only reading, checking and the sequence
    // are left to decide.
    std::string signed_outcome(const std::string& index,
                               std::optional<std::uint64_t> last_accepted = std::nullopt) const {
        return outcome(index, sign_index(index, seed), last_accepted);
    }
};

const std::string unreadable_signature = "the index's signature can't be read: ";

TEST_F(VerifyTest, ASignedConsistentIndexIsReturned) {
    const std::string index = index_json(42);
    const auto result = verify(index, sign_index(index, seed), trusted, 41);
    ASSERT_TRUE(result) << result.error().text();
    EXPECT_EQ(result->sequence, 42u);
    ASSERT_EQ(result->products.size(), 1u);
    EXPECT_EQ(result->products[0].versions[0].builds[0].file, "synth/synth-1.0.zip");
}

// The signature file is a JSON object that may carry unknown keys and trailing white space. A
// duplicate or missing field, a wrong type, a non-object, and trailing text are refused.
TEST_F(VerifyTest, TheSignatureFileIsReadStrictly) {
    const std::string index = index_json(1);
    const std::string key = public_key(seed);
    const std::string signature = sign(index, seed);
    EXPECT_EQ(outcome(index, R"({"note": [1, {"x": null}], "signature": ")" + signature +
                                 R"(", "key": ")" + key + "\"}\n\n"),
              "accepted");

    // Builds the text verify must report from read_signature's own error.
    const auto read_failure = [&](const std::string& bytes) {
        const auto error = read_signature(bytes);
        EXPECT_FALSE(error) << bytes;
        return error ? std::string() : unreadable_signature + error.error().text();
    };
    const std::string faulty[] = {
        R"({"key": ")" + key + R"(", "key": ")" + key + R"(", "signature": ")" + signature + "\"}",
        "",
        "not json",
        R"({"key": ")" + key + "\"}",
        R"({"key": 5, "signature": ")" + signature + "\"}",
        "[]",
        signature_file(key, signature) + ",",
    };
    for (const std::string& bytes : faulty)
        EXPECT_EQ(outcome(index, bytes), read_failure(bytes)) << bytes;

    // These messages carry a position, so only their start is compared.
    EXPECT_TRUE(outcome(index, faulty[0])
                    .starts_with(unreadable_signature + "duplicate field `key` at line "));
    EXPECT_TRUE(
        outcome(index, faulty[3]).starts_with(unreadable_signature + "missing field `signature`"));
    EXPECT_TRUE(outcome(index, faulty[5])
                    .starts_with(unreadable_signature +
                                 "invalid type: sequence, expected struct Signature"));
}

TEST_F(VerifyTest, NothingOfTheIndexIsReadBeforeTheSignatureHolds) {
    // Not JSON at all, yet each signature fault is reported ahead of any reading fault.
    const std::string garbage = "{\"format\": ";
    const vokra_daxel_testkit::Seed other{1, 2, 3};
    EXPECT_TRUE(outcome(garbage, "{}").starts_with(unreadable_signature + "missing field `key`"));
    EXPECT_EQ(outcome(garbage, sign_index(garbage, other)),
              "the index is signed by a key this daxel does not trust");
    // Signed by the trusted key, but over other bytes.
    EXPECT_EQ(outcome(garbage, sign_index(index_json(1), seed)),
              "the index does not match its signature");
}

TEST_F(VerifyTest, ASignedIndexThatCantBeReadIsUnreadable) {
    const std::string not_json = "{\"format\": 1,}";
    const auto error = read_index(not_json);
    ASSERT_FALSE(error);
    EXPECT_EQ(signed_outcome(not_json), "the index can't be read: " + error.error().text());
    // A whole index followed by "x" fails with the same reading fault that read_index alone gives.
    EXPECT_EQ(signed_outcome(index_json(1) + "x"),
              "the index can't be read: " + read_index(index_json(1) + "x").error().text());
}

TEST_F(VerifyTest, TheCheckRunsBeforeTheSequenceIsCompared) {
    // Sequence 1 is below 7, yet the format fault is reported, so check runs before the sequence
    // comparison.
    EXPECT_EQ(signed_outcome(index_json(1, "2")), "the index's format is 2; this daxel reads 1");
    EXPECT_EQ(signed_outcome(index_json(1, "2"), 7), "the index's format is 2; this daxel reads 1");
    EXPECT_EQ(signed_outcome(index_json(1, "1", "com.vokra.Synth"), 7),
              "the index is invalid: product id \"com.vokra.Synth\"");
}

// An equal sequence is accepted and only a strictly lower one is refused; nullopt and 0 both
// accept sequence 0, and the comparison holds at the u64 maximum.
TEST_F(VerifyTest, AnIndexOlderThanTheLastAcceptedIsRefused) {
    EXPECT_EQ(signed_outcome(index_json(7), 7), "accepted");
    EXPECT_EQ(signed_outcome(index_json(8), 7), "accepted");
    EXPECT_EQ(signed_outcome(index_json(6), 7),
              "the index is older (6) than the last one accepted (7)");
    EXPECT_EQ(signed_outcome(index_json(0), std::nullopt), "accepted");
    EXPECT_EQ(signed_outcome(index_json(0), 0), "accepted");
    EXPECT_EQ(signed_outcome(index_json(18446744073709551614u), 18446744073709551615u),
              "the index is older (18446744073709551614) than the last one accepted "
              "(18446744073709551615)");
}

TEST_F(VerifyTest, AnEmptyTrustedListTrustsNoKey) {
    trusted.clear();
    EXPECT_EQ(signed_outcome(index_json(1)),
              "the index is signed by a key this daxel does not trust");
}

TEST_F(VerifyTest, AnUndecodableFirstTrustedKeyIsSkipped) {
    trusted.insert(trusted.begin(), "not Base64!");
    // An undecodable entry is passed over, and the next trusted key still matches.
    EXPECT_EQ(signed_outcome(index_json(1)), "accepted");
}

// A large index is read and checked beside the signature's check; whatever its size, the
// signature still decides first and the index read is the one the signature covers.
TEST_F(VerifyTest, IndexesOfEverySizeAreDecidedTheSameWay) {
    const vokra_daxel_testkit::Seed other{1, 2, 3};
    for (const std::size_t padding :
         {std::size_t{0}, std::size_t{300} << 10, std::size_t{2} << 20, std::size_t{40} << 20}) {
        // The padding is part of the signed bytes, so its whole size goes through the signature
        // check.
        const std::string index = index_json(9) + std::string(padding, ' ');
        const auto result = verify(index, sign_index(index, seed), trusted, 8);
        ASSERT_TRUE(result) << padding << ": " << result.error().text();
        EXPECT_EQ(result->sequence, 9u) << padding;
        ASSERT_EQ(result->products.size(), 1u) << padding;
        EXPECT_EQ(result->products[0].versions[0].builds[0].file, "synth/synth-1.0.zip");

        // A document that fails after the signature fails first by the signature's faults.
        const auto signature_first = [&](const std::string& document) {
            EXPECT_EQ(outcome(document, sign_index(document, other)),
                      "the index is signed by a key this daxel does not trust")
                << padding;
            // The trusted key's signature over the unpadded-or-padded index, not over document,
            // must fail as a mismatch.
            EXPECT_EQ(outcome(document, sign_index(index, seed)),
                      "the index does not match its signature")
                << padding;
        };
        const std::string unreadable = index + "x";
        signature_first(unreadable);
        EXPECT_TRUE(signed_outcome(unreadable).starts_with("the index can't be read: ")) << padding;
        EXPECT_EQ(signed_outcome(index, 10),
                  "the index is older (9) than the last one accepted (10)")
            << padding;

        // The consistency check is decided after the signature, and before the sequence.
        const std::string inconsistent = index_json(9, "2") + std::string(padding, ' ');
        signature_first(inconsistent);
        EXPECT_EQ(signed_outcome(inconsistent, 10), "the index's format is 2; this daxel reads 1")
            << padding;
    }
}

// Where the system starts no thread beside the reading of a large index, the signature is
// checked on the calling thread: the same decisions, in the same order.
TEST_F(VerifyTest, SystemThatStartsNoThreadChecksOnTheCallingThread) {
    const vokra_daxel_testkit::Seed other{1, 2, 3};
    const std::string index = index_json(9) + std::string(std::size_t{300} << 10, ' ');
    const std::string unreadable = index + "x";
    // The lambda runs in a process that cannot start threads and returns its outcomes as one text;
    // "<no filter>" is returned when the kernel refuses the system-call filter.
    const std::string said = vokra_daxel_testkit::in_a_process_without_threads([&] {
        const auto result = verify(index, sign_index(index, seed), trusted, 8);
        return (result ? "accepted " + std::to_string(result->sequence) : result.error().text()) +
               "\n" + outcome(unreadable, sign_index(unreadable, other)) + "\n" +
               outcome(unreadable, sign_index(index, seed)) + "\n" + signed_outcome(index, 10) +
               "\n";
    });
    if (said == "<no filter>") GTEST_SKIP() << "the kernel takes no system-call filter";
    EXPECT_EQ(said,
              "accepted 9\n"
              "the index is signed by a key this daxel does not trust\n"
              "the index does not match its signature\n"
              "the index is older (9) than the last one accepted (10)\n");
}

// An index read beside the signature's check may fail at its first byte, long before the
// check is done: the bytes being checked stay there until it is. (Large blocks are taken from
// the system and given back when freed, so that reading freed bytes faults at once.)
TEST_F(VerifyTest, AnIndexThatFailsAtOnceLeavesTheCheckItsBytes) {
#if defined(__GLIBC__)
    // Lowering the mmap threshold to 128 KiB gives each padded string its own mapping, returned to
    // the system when freed.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
    const vokra_daxel_testkit::Seed other{1, 2, 3};
    for (const std::size_t padding : {std::size_t{300} << 10, std::size_t{8} << 20}) {
        // The fault is at the first byte, so reading ends while the signature check of the whole
        // padded text is still running.
        const std::string unreadable = "x" + std::string(padding, ' ');
        EXPECT_EQ(signed_outcome(unreadable),
                  "the index can't be read: expected value at line 1 column 1")
            << padding;
        EXPECT_EQ(outcome(unreadable, sign_index(unreadable, other)),
                  "the index is signed by a key this daxel does not trust")
            << padding;
        EXPECT_EQ(outcome(unreadable, sign_index(index_json(1), seed)),
                  "the index does not match its signature")
            << padding;

        // This document reads fully but breaks the product-id rule, so it fails later than the
        // unreadable one.
        const std::string invalid =
            index_json(1, "1", "com.vokra.Synth") + std::string(padding, ' ');
        EXPECT_EQ(signed_outcome(invalid), "the index is invalid: product id \"com.vokra.Synth\"")
            << padding;
        EXPECT_EQ(outcome(invalid, sign_index(index_json(1), seed)),
                  "the index does not match its signature")
            << padding;
    }
}

TEST(VerifyVectorTest, EveryPublicVectorGivesTheResultTheStrictRulesDemand) {
    // 151 public vectors plus 12 edge-case vectors make 163.
    auto vectors = vokra_daxel_testkit::read_wycheproof_vectors();
    ASSERT_EQ(vectors.size(), 151u);
    for (auto& v : vokra_daxel_testkit::read_edge_case_vectors()) vectors.push_back(std::move(v));
    ASSERT_EQ(vectors.size(), 163u);
    for (const auto& v : vectors) {
        const std::vector<std::string> trusted{v.key};
        const auto result =
            verify(v.message, signature_file(v.key, v.signature), trusted, std::nullopt);
        ASSERT_FALSE(result) << v.name;  // no message is an index document
        const Error& e = result.error();
        if (v.valid) {
            // Accepted: verification went on to read the message as an index.
            EXPECT_TRUE(e.is<Error::Unreadable>()) << v.name << ": " << e.text();
            continue;
        }
        // A valid vector must get past the signature and fail only on reading. An invalid one
        // fails as Mismatch, or as SignatureUnreadable when its signature does not decode to 64
        // bytes.
        const bool wrong_length =
            e.is<Error::SignatureUnreadable>() && e.text().ends_with(" bytes where 64 belong");
        EXPECT_TRUE(e.is<Error::Mismatch>() || wrong_length) << v.name << ": " << e.text();
    }
}

}  // namespace
}  // namespace vokra_daxel_index
