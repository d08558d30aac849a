/*
 * Tests that run the signing tool as a child process against an index that SetUp writes into a
 * fresh temporary folder before each test. The first test compares the written signature with the
 * test kit's own signing of the same text, then verifies it with the fixture's public key. The
 * second covers an explicit output path, a seed file the tool rejects, and a call with no
 * arguments. Each test checks the tool's exit status: 0 on success, 1 for the rejected seed, 2
 * with no arguments.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "index/verify.hpp"
#include "tools/testkit/child_process.hpp"
#include "tools/testkit/fixtures.hpp"
#include "tools/testkit/sign_index.hpp"
#include "tools/testkit/temp_folder.hpp"

namespace {

using vokra_daxel_testkit::fixture_path;
using vokra_daxel_testkit::read_file;

// The trailing newline is part of the signed bytes: the kit signs and the verifier checks this
// exact string, so the file on disk must hold the same bytes.
const std::string index_text = R"({"format": 1, "sequence": 3, "products": []})"
                               "\n";

// Runs the signing tool with the arguments; its exit status, or -1 when a signal ended it.
int run(const std::vector<std::string>& arguments) {
    const auto ran = vokra_daxel_testkit::run_child(
        SIGN_INDEX, arguments, {.environment = vokra_daxel_testkit::this_environment()});
    return ran.status.value_or(-1);
}

class SignIndexTest : public ::testing::Test {
protected:
    vokra_daxel_testkit::TempFolder folder;
    std::filesystem::path index = folder.path() / "index.json";

    // Binary mode keeps the bytes identical to index_text on every platform, with no newline
    // translation.
    void SetUp() override { std::ofstream(index, std::ios::binary) << index_text; }
};

TEST_F(SignIndexTest, WritesASignatureTheTestKeyBuildAccepts) {
    ASSERT_EQ(run({index, fixture_path("index-test-key.seed")}), 0);
    // With no output argument the tool writes index.sig beside the index.
    const auto signature = read_file(folder.path() / "index.sig");
    ASSERT_TRUE(signature) << signature.error();
    EXPECT_EQ(*signature,
              vokra_daxel_testkit::sign_index(index_text, vokra_daxel_testkit::test_key_seed()));

    const auto trusted_key = read_file(fixture_path("index-test-key.pub"));
    ASSERT_TRUE(trusted_key);
    const std::vector<std::string> trusted{*trusted_key};
    const auto verified = vokra_daxel_index::verify(index_text, *signature, trusted, std::nullopt);
    ASSERT_TRUE(verified) << verified.error().text();
    // 3 is the "sequence" written in index_text, read back through verification.
    EXPECT_EQ(verified->sequence, 3u);
}

TEST_F(SignIndexTest, WritesToTheNamedFileAndFailsOnABadSeed) {
    const auto other = folder.path() / "other.sig";
    ASSERT_EQ(run({index, fixture_path("index-test-key.seed"), other}), 0);
    EXPECT_TRUE(std::filesystem::exists(other));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "index.sig"));

    const auto bad_seed = folder.path() / "bad.seed";
    // A seed the tool cannot use must give exit status 1, and no arguments at all must give 2.
    std::ofstream(bad_seed) << "c2hvcnQ=\n";
    EXPECT_EQ(run({index, bad_seed}), 1);
    EXPECT_EQ(run({}), 2);
}

}  // namespace
