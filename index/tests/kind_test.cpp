/*
 * Checks the text to_json gives for each Kind, and that a kind read as unknown is written back as
 * "other" rather than in the spelling it was read with.
 */
#include <gtest/gtest.h>

#include <string>

#include "index/index.hpp"

namespace vokra_daxel_index {
namespace {

TEST(KindTest, EachKindHasTheTextTheIndexUses) {
    EXPECT_EQ(to_json(Kind::Plugin), "plugin");
    EXPECT_EQ(to_json(Kind::App), "app");
    EXPECT_EQ(to_json(Kind::Tool), "tool");
    EXPECT_EQ(to_json(Kind::Content), "content");
    EXPECT_EQ(to_json(Kind::Daxel), "daxel");
    EXPECT_EQ(to_json(Kind::Other), "other");
}

// "Plugin" differs from "plugin" only in case, so it reads as Kind::Other and its original
// spelling is not kept.
TEST(KindTest, AnUnlistedKindIsWrittenAsOtherNotAsRead) {
    const auto index = read_index(R"({"format": 1, "sequence": 1, "products": [
        {"id": "com.vokra.x", "name": "X", "kind": "Plugin", "versions": []}]})");
    ASSERT_TRUE(index) << index.error().text();
    EXPECT_EQ(to_json(index->products[0].kind), "other");
}

}  // namespace
}  // namespace vokra_daxel_index
