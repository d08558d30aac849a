/*
 * Tests the JSON reader mostly through Sample, a record with two required and two optional members
 * read by read_record. Each fault's text, its message plus line and column, is compared with a
 * table of expected texts. The cases cover member order and unknown members, syntax and field
 * faults, Unicode escapes, integer ranges, texts read as views, white space, maps, deep nesting
 * with the depth limit, and the quoted form of a text.
 */
#include "base/json_reader.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace vokra_daxel_base::json {
namespace {

// A small record to read: {"name": text (required), "count": u64 (required), "note": text or
// null, "tags": list of texts}.
struct Sample {
    std::string name;
    std::uint64_t count = 0;
    std::optional<std::string> note;
    std::vector<std::string> tags;
};

ReadResult<Sample> read_sample(Reader& r) {
    // The place of each field fixes the index the callback gets (0 name, 1 count, 2 note, 3 tags);
    // true marks a required field, whose absence gives "missing field". Members not listed are
    // skipped but still checked for syntax.
    static constexpr std::array<Field, 4> fields{
        {{"name", true}, {"count", true}, {"note", false}, {"tags", false}}};
    Sample s;
    // "struct Sample" is the name a wrong kind of value reports, as in "expected struct Sample".
    TRY(r.read_record("struct Sample", fields, [&](std::size_t i) -> ReadResult<void> {
        switch (i) {
            case 0: return assign(s.name, r.read_string());
            case 1: return assign(s.count, r.read_u64());
            // read_nullable gives an empty optional for null and otherwise reads a string.
            case 2: return assign(s.note, r.read_nullable([&] { return r.read_string(); }));
            default: return assign(s.tags, r.read_list([&] { return r.read_string(); }));
        }
    }));
    return s;
}

std::string sample_error(std::string_view doc) {
    auto result = read_document(doc, read_sample);
    // A fault's text is its message followed by " at line L column C"; "read" marks success.
    return result ? "read" : result.error().text();
}

std::string string_error(std::string_view doc) {
    auto result = read_document(doc, [](Reader& r) { return r.read_string(); });
    // The read value is prefixed with "read: " so values and fault texts share one table.
    return result ? "read: " + *result : result.error().text();
}

TEST(JsonReaderTest, ReadsRecordWithMembersInAnyOrder) {
    auto s = read_document(
        " {\"tags\": [\"a\", \"b\"],\r\n\t\"count\": 3, \"extra\": {\"x\": [1, {}, null]}, "
        "\"name\": \"n\\u00e9\\n\", \"note\": null}\n",
        read_sample);
    ASSERT_TRUE(s) << s.error().text();
    EXPECT_EQ(s->name, "n\xC3\xA9\n");
    EXPECT_EQ(s->count, 3u);
    EXPECT_FALSE(s->note);
    EXPECT_EQ(s->tags, (std::vector<std::string>{"a", "b"}));
}

TEST(JsonReaderTest, SyntaxFaultsGiveTheirMessageAndPosition) {
    const struct {
        std::string_view doc;
        std::string_view error;
    } cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"   \n  ", "EOF while parsing a value at line 2 column 2"},
        {"{", "EOF while parsing an object at line 1 column 1"},
        {"{\"name\"", "EOF while parsing an object at line 1 column 7"},
        {"{\"name\":", "EOF while parsing a value at line 1 column 8"},
        {"{\"name\":\"a", "EOF while parsing a string at line 1 column 10"},
        {"{\"tags\":[", "EOF while parsing a list at line 1 column 9"},
        {"{\"tags\":[\"a\",", "EOF while parsing a value at line 1 column 13"},
        {"{\"name\" \"a\"}", "expected `:` at line 1 column 9"},
        {"{\"tags\":[\"a\" \"b\"]}", "expected `,` or `]` at line 1 column 14"},
        {"{\"name\":\"a\" \"count\":1}", "expected `,` or `}` at line 1 column 13"},
        {"{\"note\":nul}", "expected ident at line 1 column 12"},
        {"{\"note\":nu", "EOF while parsing a value at line 1 column 10"},
        {"{\"name\":@}", "expected value at line 1 column 9"},
        {"{\"name\":\"\\q\"}", "invalid escape at line 1 column 11"},
        {"{\"count\":01}", "invalid number at line 1 column 11"},
        {"{\"count\":-}", "invalid number at line 1 column 11"},
        {"{\"count\":1.}", "invalid number at line 1 column 12"},
        {"{\"count\":1.", "EOF while parsing a value at line 1 column 11"},
        {"{\"count\":1e}", "invalid number at line 1 column 12"},
        {"{\"count\":1e400}", "number out of range at line 1 column 14"},
        {"{\"name\":\"\xFF\"}", "invalid unicode code point at line 1 column 11"},
        {"{\"name\":\"a\x01\"}",
         "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 11"},
        {"{\"\xFF\":1}", "invalid unicode code point at line 1 column 4"},
        {"{\"a\x01\":1}",
         "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 4"},
        {"{\"\\q\":1}", "invalid escape at line 1 column 4"},
        {"{\"na", "EOF while parsing a string at line 1 column 4"},
        {"{\"\\u006eame\":\"a\",\"name\":\"b\"}", "duplicate field `name` at line 1 column 23"},
        {"{1:2}", "key must be a string at line 1 column 2"},
        {"{,}", "key must be a string at line 1 column 2"},
        {"{\"tags\":[\"a\",]}", "trailing comma at line 1 column 14"},
        {"{\"name\":\"a\",}", "trailing comma at line 1 column 13"},
        {"{\"name\":\"a\",\"count\":1}\n{}", "trailing characters at line 2 column 1"},
        {"{\"name\":\"a\",\"count\":1},", "trailing characters at line 1 column 23"},
        // Malformed values inside skipped members still make the document unreadable.
        {"{\"x\":[1,]}", "expected value at line 1 column 9"},
        {"{\"x\":{\"a\":1,}}", "key must be a string at line 1 column 13"},
        {"{\"x\":{\"a\" 1}}", "expected `:` at line 1 column 11"},
        {"{\"x\":[1 2]}", "expected `,` or `]` at line 1 column 9"},
        {"{\"x\":{\"a\":1 \"b\":2}}", "expected `,` or `}` at line 1 column 13"},
        {"{\"x\":[[[", "EOF while parsing a list at line 1 column 8"},
        {"{\"x\":{\"a\":{", "EOF while parsing an object at line 1 column 11"},
        {"{\"x\":\"\\x\"}", "invalid escape at line 1 column 8"},
        {"{\"x\":truE}", "expected ident at line 1 column 9"},
        {"{\"x\":-a}", "invalid number at line 1 column 7"},
    };
    for (const auto& c : cases) EXPECT_EQ(sample_error(c.doc), c.error) << c.doc;
}

TEST(JsonReaderTest, UnicodeEscapesAreCheckedWhereTextIsKept) {
    const struct {
        std::string_view doc;
        std::string_view result;
    } cases[] = {
        {"\"\\ud83c\\udfb9\"", "read: \xF0\x9F\x8E\xB9"},
        {"\"\\u00E9\\/\\b\\f\\r\\t\"", "read: \xC3\xA9/\b\f\r\t"},
        {"\"\\uDC00\"", "lone leading surrogate in hex escape at line 1 column 7"},
        {"\"\\uD800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
        {"\"\\uD800x\"", "unexpected end of hex escape at line 1 column 8"},
        {"\"\\uD800\\n\"", "unexpected end of hex escape at line 1 column 9"},
        {"\"\\uD800", "EOF while parsing a string at line 1 column 7"},
        {"\"\\u12\"", "EOF while parsing a string at line 1 column 6"},
        {"\"\\u12x4\"", "invalid escape at line 1 column 7"},
        {"\"\\", "EOF while parsing a string at line 1 column 2"},
        {"\"\xED\xA0\x80\"", "invalid unicode code point at line 1 column 5"},
    };
    for (const auto& c : cases) EXPECT_EQ(string_error(c.doc), c.result) << c.doc;
}

TEST(JsonReaderTest, SkippedTextsAreCheckedAsReadTextsAre) {
    // Each text stands as the value of "name" (read), of "nome" (skipped), inside the list of
    // "tags" (read) and of "tagz" (skipped), and as a member name inside a skipped object: at
    // the same column every time, so each place gives the same message at the same place.
    const struct {
        std::string_view text;
        std::string_view error;  // where the text is the value of "name"; "read" when well formed
    } cases[] = {
        {"\"\xC3\xA9\\u00e9\"", "read"},
        {"\"\\ud83c\\udfb9\xF0\x9F\x8E\xB9\"", "read"},
        {"\"\xFF\"", "invalid unicode code point at line 1 column 11"},
        {"\"a\xED\xA0\x80\"", "invalid unicode code point at line 1 column 14"},
        {"\"\xC0\xAF\"", "invalid unicode code point at line 1 column 12"},
        {"\"\xF0\x9F\x8E\"", "invalid unicode code point at line 1 column 13"},
        {"\"\xC3\\u00A9\"", "invalid unicode code point at line 1 column 17"},
        {"\"\xFF\\q\"", "invalid escape at line 1 column 12"},
        {"\"\\ud800\"", "unexpected end of hex escape at line 1 column 16"},
        {"\"\\uDC00\"", "lone leading surrogate in hex escape at line 1 column 15"},
        {"\"\\uD800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 21"},
        {"\"\\uD800x\"", "unexpected end of hex escape at line 1 column 16"},
        {"\"\\uD800\\", "unexpected end of hex escape at line 1 column 17"},
        {"\"\\uD800\\u12\"", "invalid escape at line 1 column 21"},
    };
    // Each text is tried in all five places, so read and skipped texts, values and keys must fail
    // alike.
    for (const auto& c : cases) {
        const std::string text(c.text);
        const std::string places[] = {
            "{\"name\":" + text + ",\"count\":1}",
            "{\"nome\":" + text + ",\"name\":\"a\",\"count\":1}",
            "{\"tags\":[" + text + "],\"name\":\"a\",\"count\":1}",
            "{\"tagz\":[" + text + "],\"name\":\"a\",\"count\":1}",
            "{\"nom\":{" + text + ":1},\"name\":\"a\",\"count\":1}",
        };
        for (std::size_t i = 0; i < std::size(places); ++i) {
            // The list places hold the text one column further along.
            std::string want(c.error);
            // For "... column 11", rfind(' ') finds the space before 11, stoi reads 11, and the
            // list places expect column 12.
            if (want != "read" && (i == 2 || i == 3)) {
                const std::size_t column = want.rfind(' ') + 1;
                want = want.substr(0, column) + std::to_string(std::stoi(want.substr(column)) + 1);
            }
            EXPECT_EQ(sample_error(places[i]), want) << "place " << i << ": " << places[i];
        }
    }
}

TEST(JsonReaderTest, FieldFaultsNameTheField) {
    const struct {
        std::string_view doc;
        std::string_view error;
    } cases[] = {
        {"{\"count\":1}", "missing field `name` at line 1 column 11"},
        {"{}", "missing field `name` at line 1 column 2"},
        {"{\"name\":\"a\"}", "missing field `count` at line 1 column 12"},
        {"{\"name\":\"a\",\"name\":\"a\",\"count\":1}",
         "duplicate field `name` at line 1 column 18"},
        {"{\"name\":null}", "invalid type: null, expected a string at line 1 column 12"},
        {"{\"name\":true}", "invalid type: boolean `true`, expected a string at line 1 column 12"},
        {"{\"name\":false}",
         "invalid type: boolean `false`, expected a string at line 1 column 13"},
        {"{\"name\":-12}", "invalid type: integer `-12`, expected a string at line 1 column 11"},
        {"{\"name\":[1]}", "invalid type: sequence, expected a string at line 1 column 8"},
        {"{\"name\":{}}", "invalid type: map, expected a string at line 1 column 8"},
        {"{\"count\":\"5\"}", "invalid type: string \"5\", expected u64 at line 1 column 12"},
        {"{\"count\":1.5}", "invalid type: floating point `1.5`, expected u64 at line 1 column 12"},
        {"{\"count\":-1}", "invalid value: integer `-1`, expected u64 at line 1 column 11"},
        {"{\"tags\":\"a\"}", "invalid type: string \"a\", expected a sequence at line 1 column 11"},
        {"{\"tags\":null}", "invalid type: null, expected a sequence at line 1 column 12"},
        {"{\"tags\":[1]}", "invalid type: integer `1`, expected a string at line 1 column 10"},
        {"[]", "invalid type: sequence, expected struct Sample at line 1 column 0"},
        {"\"x\"", "invalid type: string \"x\", expected struct Sample at line 1 column 3"},
        {"null", "invalid type: null, expected struct Sample at line 1 column 4"},
    };
    for (const auto& c : cases) EXPECT_EQ(sample_error(c.doc), c.error) << c.doc;
}

TEST(JsonReaderTest, IntegersKeepToTheirRange) {
    // message alone, without the position that text() adds, so the empty document's fault reads
    // just "EOF while parsing a value".
    auto u32 = [](std::string_view doc) {
        auto r = read_document(doc, [](Reader& r) { return r.read_u32(); });
        return r ? std::to_string(*r) : r.error().message;
    };
    auto u64 = [](std::string_view doc) {
        auto r = read_document(doc, [](Reader& r) { return r.read_u64(); });
        return r ? std::to_string(*r) : r.error().message;
    };
    auto i64 = [](std::string_view doc) {
        auto r = read_document(doc, [](Reader& r) { return r.read_i64(); });
        return r ? std::to_string(*r) : r.error().message;
    };
    // 2^32 still parses as an integer, so u32 reports a value out of range rather than a wrong
    // type.
    EXPECT_EQ(u32("4294967295"), "4294967295");
    EXPECT_EQ(u32("4294967296"), "invalid value: integer `4294967296`, expected u32");
    EXPECT_EQ(u32("0"), "0");
    EXPECT_EQ(u64("18446744073709551615"), "18446744073709551615");
    // Above the u64 range a number is read as floating point, so the fault is a wrong type, not a
    // wrong value; -0 is floating point as well.
    EXPECT_EQ(u64("18446744073709551616"),
              "invalid type: floating point `1.8446744073709552e19`, expected u64");
    EXPECT_EQ(u64("-0"), "invalid type: floating point `-0.0`, expected u64");
    EXPECT_EQ(u64("1.0"), "invalid type: floating point `1.0`, expected u64");
    // Floating values print in their shortest form with .0 added to whole numbers below 1e16, e.g.
    // 1e3 as 1000.0 and 1e15 as 1000000000000000.0, while 1e16, 1e300 and 2.5e-7 keep an exponent.
    EXPECT_EQ(u64("1e3"), "invalid type: floating point `1000.0`, expected u64");
    EXPECT_EQ(u64("1E300"), "invalid type: floating point `1e300`, expected u64");
    EXPECT_EQ(u64("0.1"), "invalid type: floating point `0.1`, expected u64");
    EXPECT_EQ(u64("2.5e-7"), "invalid type: floating point `2.5e-7`, expected u64");
    EXPECT_EQ(u64("0.00125"), "invalid type: floating point `0.00125`, expected u64");
    EXPECT_EQ(u64("1e15"), "invalid type: floating point `1000000000000000.0`, expected u64");
    EXPECT_EQ(u64("1e16"), "invalid type: floating point `1e16`, expected u64");
    EXPECT_EQ(u64("123.456"), "invalid type: floating point `123.456`, expected u64");
    EXPECT_EQ(i64("9223372036854775807"), "9223372036854775807");
    EXPECT_EQ(i64("-9223372036854775808"), "-9223372036854775808");
    // 2^63 still fits a u64, so i64 reports a value out of range; one below -2^63 becomes floating
    // point instead.
    EXPECT_EQ(i64("9223372036854775808"),
              "invalid value: integer `9223372036854775808`, expected i64");
    EXPECT_EQ(i64("-9223372036854775809"),
              "invalid type: floating point `-9.223372036854776e18`, expected i64");
    EXPECT_EQ(i64("-0"), "invalid type: floating point `-0.0`, expected i64");
    EXPECT_EQ(i64("null"), "invalid type: null, expected i64");
    EXPECT_EQ(u64(""), "EOF while parsing a value");
}

TEST(JsonReaderTest, BooleansAndEnumerationTexts) {
    auto boolean = [](std::string_view doc) {
        auto r = read_document(doc, [](Reader& r) { return r.read_bool(); });
        return r ? (*r ? "true" : "false") : r.error().message;
    };
    EXPECT_EQ(boolean("true"), "true");
    EXPECT_EQ(boolean(" false "), "false");
    // A number is never taken as a boolean, not even 0.
    EXPECT_EQ(boolean("0"), "invalid type: integer `0`, expected a boolean");
    auto enum_text = [](std::string_view doc) {
        auto r = read_document(doc, [](Reader& r) { return r.read_enum_text(); });
        return r ? *r : r.error().message;
    };
    EXPECT_EQ(enum_text("\"Plugin\""), "Plugin");
    // read_enum_text takes only a string; every other kind of value fails with "expected value".
    for (const char* doc : {"null", "true", "3", "[]"})
        EXPECT_EQ(enum_text(doc), "expected value") << doc;
}

// Reading a text as a view gives what reading it as a string gives, value or fault, at the same
// place; only a text with an escape is copied.
TEST(JsonReaderTest, TextsReadAsViewsMatchTextsReadAsStrings) {
    for (const std::string document :
         {R"("plain")", R"( "")", R"("tab\tand \u00e9")", "\"caf\xc3\xa9\"", "\"bad \xff\"",
          "\"raw\ttab\"", R"("open)", R"(12)", R"(null)", "", R"("a\)", R"("\ud800")"}) {
        SCOPED_TRACE(document);
        Reader as_string(document);
        Reader as_view(document);
        std::deque<std::string> copies;
        const auto string = as_string.read_string();
        const auto view = as_view.read_string_view(copies);
        // Both readers see the same document, so success, value and fault text must all agree,
        // across empty, escaped, raw-tab, invalid-byte, unclosed, non-text and empty documents.
        ASSERT_EQ(string.has_value(), view.has_value());
        if (string) {
            EXPECT_EQ(*string, *view);
            EXPECT_EQ(copies.size(), document.find('\\') == std::string::npos ? 0u : 1u);
        } else {
            EXPECT_EQ(string.error().text(), view.error().text());
        }
    }
}

// Texts are scanned eight bytes at a time: whatever ends a plain text (a quote, an escape, a
// control character, the end of the document) or needs a closer look (a byte beyond ASCII,
// valid or not) is found at every place within and across those eight bytes.
TEST(JsonReaderTest, TextsReadAsViewsMatchAtEveryPlace) {
    // The pieces include escapes, control bytes, DEL, multi-byte sequences of two, three and four
    // bytes, bytes that are not valid UTF-8, a lone backslash, a quote, a space and nothing at
    // all.
    const std::string pieces[] = {"\\n",      "\\u00e9",      "\x01",
                                  "\x1f",     "\t",           "\x7f",
                                  "\xc3\xa9", "\xe2\x86\x92", "\xf0\x9f\x8e\xb9",
                                  "\xff",     "\xc3",         "\xed\xa0\x80",
                                  "\\",       "\"",           " ",
                                  ""};
    // With 0 to 18 letters before and 0 to 10 after, each piece starts at every offset in an
    // eight-byte block and also straddles block borders.
    for (std::size_t before = 0; before <= 18; ++before) {
        for (std::size_t after = 0; after <= 10; ++after) {
            for (const std::string& piece : pieces) {
                const std::string text = std::string(before, 'a') + piece + std::string(after, 'b');
                // The first document closes the text and reads a second one; the second stops
                // right after the text, so the end of input also falls at every place.
                for (const std::string& document : {"[\"" + text + "\", \"next\"]", "[\"" + text}) {
                    SCOPED_TRACE(testing::PrintToString(document));
                    // read_one turns the Reader made here into the element reader, so the list and
                    // its elements use the same r.
                    const auto read_all = [&](auto read_one) {
                        Reader r(document);
                        return r.read_list(read_one(r));
                    };
                    std::deque<std::string> copies;
                    const auto strings =
                        read_all([](Reader& r) { return [&r] { return r.read_string(); }; });
                    // Each view is copied into a string at once, so the two lists compare as
                    // values.
                    const auto views = read_all([&](Reader& r) {
                        return [&r, &copies]() -> ReadResult<std::string> {
                            TRY_ASSIGN(const std::string_view view, r.read_string_view(copies));
                            return std::string(view);
                        };
                    });
                    ASSERT_EQ(strings.has_value(), views.has_value());
                    if (strings) {
                        EXPECT_EQ(*strings, *views);
                    } else {
                        EXPECT_EQ(strings.error().text(), views.error().text());
                    }
                }
            }
        }
    }
}

// Indents of every length, spaces mixed with tabs and carriage returns, are white space; a
// fault after them is placed where it stands.
TEST(JsonReaderTest, IndentsOfEveryLengthAreSkipped) {
    for (std::size_t indent = 0; indent <= 40; ++indent) {
        for (const std::string& tail : {std::string(), std::string("\t"), std::string("\r  ")}) {
            const std::string white = "\n" + std::string(indent, ' ') + tail;
            const std::string document = "{" + white + "\"name\":" + white + "\"n\"," + white +
                                         "\"count\": 1" + white + "}" + white;
            SCOPED_TRACE(testing::PrintToString(document));
            const auto s = read_document(document, read_sample);
            ASSERT_TRUE(s) << s.error().text();
            EXPECT_EQ(s->name, "n");
            EXPECT_EQ(sample_error("{" + white + "@"),
                      "key must be a string at line 2 column " +
                          std::to_string(indent + tail.size() + 1));
        }
    }
}

TEST(JsonReaderTest, MapsHandEveryMemberToTheCaller) {
    std::vector<std::string> keys;
    Reader r("{\"b\": 1, \"a\": 2, \"b\": 3}");
    // read_map hands over each key in document order, duplicates included; the callback must read
    // the member's value itself.
    auto result = r.read_map("a map", [&](std::string key) -> ReadResult<void> {
        keys.push_back(key);
        TRY(r.read_u64());
        return {};
    });
    ASSERT_TRUE(result);
    EXPECT_EQ(keys, (std::vector<std::string>{"b", "a", "b"}));
}

TEST(JsonReaderTest, SkipsDeepNestingWithoutRecursion) {
    constexpr std::size_t depth = 1'000'000;
    std::string doc = "{\"name\":\"a\",\"deep\":";
    doc.append(depth, '[');
    doc.append(depth, ']');
    doc += ",\"count\":2}";
    // A million nested arrays in the unknown member "deep" are skipped with no depth limit given,
    // and count still reads as 2.
    auto s = read_document(doc, read_sample);
    ASSERT_TRUE(s) << s.error().text();
    EXPECT_EQ(s->count, 2u);

    // With unclosed braces the skip fails at the second brace, where a key must start, long before
    // the end of input.
    std::string unclosed = "{\"deep\":";
    unclosed.append(depth, '{');
    EXPECT_EQ(read_document(unclosed, read_sample).error().message, "key must be a string");
}

TEST(JsonReaderTest, DepthLimitCountsSkippedMembersToo) {
    auto nested = [](std::size_t levels) {
        std::string doc = "{\"name\":\"a\",\"count\":1,\"x\":";
        doc.append(levels, '[');
        doc.append(levels, ']');
        return doc + "}";
    };
    // The record itself is one level.
    EXPECT_TRUE(read_document(nested(127), read_sample, depth_limit));
    // Counting the record's own level, 128 arrays go one level past 127, so depth_limit rejects
    // the document; without a limit the same document reads.
    auto deep = read_document(nested(128), read_sample, depth_limit);
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error().message, "recursion limit exceeded");
    EXPECT_TRUE(read_document(nested(128), read_sample));
}

TEST(JsonReaderTest, QuotedFormEscapesWhatCannotBeSeen) {
    const struct {
        std::string_view text;
        std::string_view shown;
    } cases[] = {
        {"plain 'text'", "\"plain 'text'\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {std::string_view("\t\r\n\0", 4), "\"\\t\\r\\n\\0\""},
        {"\x01\x7F", "\"\\u{1}\\u{7f}\""},
        {"caf\xC3\xA9 \xF0\x9F\x8E\xB9", "\"caf\xC3\xA9 \xF0\x9F\x8E\xB9\""},
        {"soft\xC2\xADhyphen", "\"soft\\u{ad}hyphen\""},  // Cf
        {"no\xC2\xA0"
         "break",
         "\"no\\u{a0}break\""},                           // Zs
        {"e\xCC\x81", "\"e\\u{301}\""},                   // combining mark
        {"line\xE2\x80\xA8sep", "\"line\\u{2028}sep\""},  // Zl
        {"\xEE\x80\x80", "\"\\u{e000}\""},                // Co
        {"\xF0\x9F\xAF\xBF", "\"\\u{1fbff}\""},           // unassigned
        {"zw\xE2\x80\x8Bj", "\"zw\\u{200b}j\""},          // Cf
    };
    for (const auto& c : cases) EXPECT_EQ(quoted(c.text), c.shown);
}

}  // namespace
}  // namespace vokra_daxel_base::json
