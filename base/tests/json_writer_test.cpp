/*
 * Checks JsonWriter against nlohmann's two-space dump, then pins down which characters it escapes,
 * how it replaces invalid UTF-8, how it writes an empty root array and how it writes an absent
 * optional.
 */
#include "base/json_writer.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace vokra_daxel_base {
namespace {

// The same value, once through JsonWriter and once through nlohmann's two-space dump.
TEST(JsonWriterTest, MatchesTheCommonTwoSpaceForm) {
    std::string text;
    JsonWriter out(text);
    out.begin_object();
    out.key("name");
    out.string("Basso \"Deluxe\"\n\t\\ é / \x01\x1f\x7f\b\f\r");
    out.key("empty object");
    out.begin_object();
    out.end_object();
    out.key("empty list");
    out.begin_array();
    out.end_array();
    out.key("nested");
    out.begin_array();
    // The minimum is written as an expression because 9223372036854775808 does not fit a signed
    // 64-bit literal.
    out.integer(-9223372036854775807 - 1);
    out.unsigned_integer(18446744073709551615u);
    out.boolean(true);
    out.boolean(false);
    out.null();
    out.begin_object();
    out.key("a");
    out.begin_array();
    out.begin_array();
    out.end_array();
    out.end_array();
    out.end_object();
    out.end_array();
    out.end_object();

    // ordered_json keeps keys in insertion order, so its dump lists them in the order the writer
    // wrote them.
    nlohmann::ordered_json value;
    value["name"] = "Basso \"Deluxe\"\n\t\\ é / \x01\x1f\x7f\b\f\r";
    value["empty object"] = nlohmann::ordered_json::object();
    value["empty list"] = nlohmann::ordered_json::array();
    value["nested"] = nlohmann::ordered_json::array(
        {std::numeric_limits<std::int64_t>::min(),
         std::numeric_limits<std::uint64_t>::max(),
         true,
         false,
         nullptr,
         {{"a", nlohmann::ordered_json::array({nlohmann::ordered_json::array()})}}});
    EXPECT_EQ(text, value.dump(2));
}

TEST(JsonWriterTest, EscapesOnlyWhatJsonRequires) {
    const struct {
        std::string text;
        std::string json;
    } cases[] = {
        {"line\nfeed", R"("line\nfeed")"},
        {"say \"hi\"", R"("say \"hi\"")"},
        {"back\\slash", R"("back\\slash")"},
        {"café", "\"café\""},
        {"a/b", "\"a/b\""},
        {std::string("nul\0end", 7), R"("nul\u0000end")"},
        {"\x1b[0m", R"("\u001b[0m")"},
        {"\b\f\r\t", R"("\b\f\r\t")"},
        {"\x7f", "\"\x7f\""},
    };
    for (const auto& c : cases) EXPECT_EQ(json_string(c.text), c.json) << c.text;
}

TEST(JsonWriterTest, WritesInvalidUtf8AsReplacementCharacters) {
    // 0xff never starts a sequence and 0xc3 is cut off by the end, so each becomes one U+FFFD,
    // written as EF BF BD.
    EXPECT_EQ(json_string("a\xff"
                          "b\xc3"),
              "\"a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD\"");
}

TEST(JsonWriterTest, WritesScalarsAtTheRootWithoutLineFeeds) {
    std::string text;
    JsonWriter out(text);
    out.begin_array();
    out.end_array();
    // An empty array at the root is written with no line feed between its brackets.
    EXPECT_EQ(text, "[]");
}

TEST(JsonWriterTest, WritesAnAbsentOptionalValueAsNull) {
    std::string text;
    JsonWriter out(text);
    out.begin_array();
    out.nullable(std::optional<std::string>("a"));
    out.nullable(std::optional<std::string>());
    out.nullable(std::optional<std::int64_t>(-5));
    out.nullable(std::optional<std::uint64_t>(18446744073709551615u));
    out.nullable(std::optional<std::uint64_t>());
    out.end_array();
    // Each array value stands on its own line with a two-space indent, and an absent optional of
    // each of the three types is written as null.
    EXPECT_EQ(text, "[\n  \"a\",\n  null,\n  -5,\n  18446744073709551615,\n  null\n]");
}

}  // namespace
}  // namespace vokra_daxel_base
