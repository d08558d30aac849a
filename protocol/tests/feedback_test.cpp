/*
 * Checks that pretty_json writes feedback posts, contexts and thread queries as indented JSON with
 * a fixed key order. Each test compares either the whole text or a fragment found inside it, so
 * both the values and the layout are pinned. A shared helper gives a new-thread post that the
 * tests change field by field.
 */
#include "protocol/feedback.hpp"

#include <gtest/gtest.h>

namespace vokra_daxel_protocol::feedback {
namespace {

// Leaves thread, name, email and last_problem unset, so that every later test can fill them in one
// by one against a known base.
Post new_thread_post() {
    Post post;
    post.install_id = "0123456789abcdef0123456789abcdef";
    post.about = "com.vokra.basso";
    post.text = "The filter clicks.";
    post.context.daxel_version = "0.1.9";
    post.context.platform = "macos-universal";
    post.context.os = "macos";
    post.context.formats = {"CLAP", "VST3"};
    post.context.installed = {{"com.vokra.basso", "1.2.0"}};
    return post;
}

// The exact text fixes the key order and the two-space indent per level. Each unset optional field
// is written as null rather than left out, and each list item goes on its own line.
TEST(FeedbackRequestTest, NewThreadPostWithoutSenderIsWrittenInTwentyFourLines) {
    EXPECT_EQ(pretty_json(new_thread_post()),
              "{\n"
              "  \"install_id\": \"0123456789abcdef0123456789abcdef\",\n"
              "  \"thread\": null,\n"
              "  \"about\": \"com.vokra.basso\",\n"
              "  \"name\": null,\n"
              "  \"email\": null,\n"
              "  \"text\": \"The filter clicks.\",\n"
              "  \"context\": {\n"
              "    \"daxel_version\": \"0.1.9\",\n"
              "    \"platform\": \"macos-universal\",\n"
              "    \"os\": \"macos\",\n"
              "    \"formats\": [\n"
              "      \"CLAP\",\n"
              "      \"VST3\"\n"
              "    ],\n"
              "    \"installed\": [\n"
              "      {\n"
              "        \"id\": \"com.vokra.basso\",\n"
              "        \"version\": \"1.2.0\"\n"
              "      }\n"
              "    ],\n"
              "    \"last_problem\": null\n"
              "  }\n"
              "}");
}

TEST(FeedbackRequestTest, PostInAThreadWithSenderWritesEveryValue) {
    Post post = new_thread_post();
    // A negative thread number shows that the sign is kept when the integer is written.
    post.thread = -7;
    post.name = "Ada";
    post.email = "ada@example.com";
    post.context.last_problem = "no product called basso";
    const std::string text = pretty_json(post);
    // The leading newline and indentation in each fragment pin the depth at which the key sits,
    // not just its presence.
    EXPECT_NE(text.find("\n  \"thread\": -7,\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n  \"name\": \"Ada\",\n  \"email\": \"ada@example.com\",\n"),
              std::string::npos);
    EXPECT_NE(text.find("\n    \"last_problem\": \"no product called basso\"\n  }\n}"),
              std::string::npos);
}

// Empty vectors come out as [] with no line break inside, unlike the filled lists of the post
// above.
TEST(FeedbackRequestTest, ContextWithNoFormatsOrProductsWritesEmptyListsOnOneLine) {
    Context context{"0.1.9", "macos-universal", "macos", {}, {}, std::nullopt};
    EXPECT_EQ(pretty_json(context),
              "{\n"
              "  \"daxel_version\": \"0.1.9\",\n"
              "  \"platform\": \"macos-universal\",\n"
              "  \"os\": \"macos\",\n"
              "  \"formats\": [],\n"
              "  \"installed\": [],\n"
              "  \"last_problem\": null\n"
              "}");
}

// Only the newline and the quotes get backslash escapes; the é and the slash pass through
// unchanged.
TEST(FeedbackRequestTest, MessageTextIsEscapedOnlyWhereJsonRequires) {
    Post post = new_thread_post();
    post.text = "Line one\nsaid \"hi\" in café/bar";
    EXPECT_NE(pretty_json(post).find(R"("text": "Line one\nsaid \"hi\" in café/bar",)"),
              std::string::npos);
}

TEST(FeedbackRequestTest, ThreadsQueryHoldsOnlyTheInstallId) {
    // A query with one field still spreads over three lines.
    EXPECT_EQ(pretty_json(ThreadsQuery{"00ff"}), "{\n  \"install_id\": \"00ff\"\n}");
}

}  // namespace
}  // namespace vokra_daxel_protocol::feedback
