#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "index/verify.hpp"
#include "tools/testkit/fixtures.hpp"
#include "tools/testkit/sign_index.hpp"
#include "tools/testkit/temp_folder.hpp"

namespace {

using vokra_daxel_testkit::fixture_path;
using vokra_daxel_testkit::read_file;

const std::string index_text = R"({"format": 1, "sequence": 3, "products": []})"
                               "\n";

int run(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string quoted_path(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

class SignIndexTest : public ::testing::Test {
protected:
    vokra_daxel_testkit::TempFolder folder;
    std::filesystem::path index = folder.path() / "index.json";

    void SetUp() override { std::ofstream(index, std::ios::binary) << index_text; }
};

TEST_F(SignIndexTest, WritesASignatureTheTestKeyBuildAccepts) {
    ASSERT_EQ(run(quoted_path(SIGN_INDEX) + " " + quoted_path(index) + " " +
                  quoted_path(fixture_path("index-test-key.seed"))),
              0);
    const auto signature = read_file(folder.path() / "index.sig");
    ASSERT_TRUE(signature) << signature.error();
    EXPECT_EQ(*signature,
              vokra_daxel_testkit::sign_index(index_text, vokra_daxel_testkit::test_key_seed()));

    const auto trusted_key = read_file(fixture_path("index-test-key.pub"));
    ASSERT_TRUE(trusted_key);
    const std::vector<std::string> trusted{*trusted_key};
    const auto verified = vokra_daxel_index::verify(index_text, *signature, trusted, std::nullopt);
    ASSERT_TRUE(verified) << verified.error().text();
    EXPECT_EQ(verified->sequence, 3u);
}

TEST_F(SignIndexTest, WritesToTheNamedFileAndFailsOnABadSeed) {
    const auto other = folder.path() / "other.sig";
    ASSERT_EQ(run(quoted_path(SIGN_INDEX) + " " + quoted_path(index) + " " +
                  quoted_path(fixture_path("index-test-key.seed")) + " " + quoted_path(other)),
              0);
    EXPECT_TRUE(std::filesystem::exists(other));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "index.sig"));

    const auto bad_seed = folder.path() / "bad.seed";
    std::ofstream(bad_seed) << "c2hvcnQ=\n";
    EXPECT_EQ(run(quoted_path(SIGN_INDEX) + " " + quoted_path(index) + " " + quoted_path(bad_seed) +
                  " 2>/dev/null"),
              1);
    EXPECT_EQ(run(quoted_path(SIGN_INDEX) + " 2>/dev/null"), 2);
}

}  // namespace
