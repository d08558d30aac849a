/*
 * Exercises read_index and read_checked_index against one template document, kIndex, which each
 * test edits through `with` to introduce a single change. The tests cover the values and defaults
 * of every field, how texts are held (as views into the index's own bytes, or as copies when
 * escaped), and the exact messages for refused documents. They also check that checking products
 * while reading decides exactly as reading first and calling check() afterwards. error_of reduces
 * a result to "read" or the error's message, so that whole tables of cases can be compared in one
 * loop.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "index/index.hpp"

namespace vokra_daxel_index {
namespace {

// A full index with one product of every optional shape; pieces are replaced per test.
const std::string kIndex = R"({
  "format": 1,
  "sequence": 42,
  "products": [
    {
      "id": "com.vokra.basso",
      "name": "Basso",
      "kind": "plugin",
      "category": "instrument",
      "summary": "A bass.",
      "serves": [],
      "versions": [
        {
          "version": "1.2.0",
          "channel": "release",
          "released": 1700000000,
          "builds": [
            {
              "platform": "macos-universal",
              "file": "basso/basso-1.2.0.zip",
              "size": 1024,
              "sha256": "ab",
              "commit": "c0ffee",
              "formats": ["clap", "vst3"],
              "installed": 4096,
              "parts": [
                {"format": "clap", "file": "basso/clap.zip", "size": 10, "sha256": "cd"},
                {"format": null, "file": "basso/common.zip", "size": 11, "sha256": "ef", "installed": 7}
              ]
            }
          ]
        }
      ]
    },
    {"id": "com.vokra.sounds", "name": "Sounds", "kind": "content", "folder": null,
     "versions": [{"version": "1", "channel": "beta", "builds": []}]}
  ]
}
)";

// Replaces the first occurrence of `from` in a copy of doc; the EXPECT names the `from` text when
// it is not found.
std::string with(std::string doc, const std::string& from, const std::string& to) {
    const auto at = doc.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return doc.replace(at, from.size(), to);
}

// Uses message rather than text(), so the compared strings carry no position; text() adds "at line
// L column C", as ErrorTextCarriesThePosition shows.
std::string error_of(const std::string& doc) {
    auto index = read_index(doc);
    return index ? "read" : index.error().message;
}

// The records hold no copies of their texts: each views the bytes of "index.json", which the
// index owns; only a text written with an escape is unescaped into a copy of its own.
TEST(IndexReaderTest, TextsViewTheIndexBytesAndOnlyEscapedTextsAreCopied) {
    // The edit gives the second product's name an escaped character and an escaped tab, so exactly
    // one text in the document needs unescaping.
    auto index = read_index(with(kIndex, R"("Sounds")", R"("Sounds \u00e9\t")"));
    ASSERT_TRUE(index) << index.error().text();
    const std::string& bytes = index->texts->bytes;
    // A view passes only when its whole range lies within the owned bytes, so a view into any
    // other buffer, a copy included, fails.
    const auto inside = [&](std::string_view text) {
        return text.data() >= bytes.data() &&
               text.data() + text.size() <= bytes.data() + bytes.size();
    };
    const Product& basso = index->products.at(0);
    const Build& build = basso.versions.at(0).builds.at(0);
    // The texts come from several depths, including an element of formats and an optional part
    // format; none of them is escaped in kIndex.
    for (const std::string_view text :
         {std::string_view(basso.id), std::string_view(basso.name),
          std::string_view(*basso.summary), std::string_view(build.file),
          std::string_view(build.sha256), build.formats.at(1),
          std::string_view(*build.parts[0].format)})
        EXPECT_TRUE(inside(text)) << text;
    EXPECT_EQ(index->products.at(1).name, "Sounds \u00e9\t");
    EXPECT_FALSE(inside(index->products.at(1).name));
    // The one escaped name is the only text that produced a copy.
    EXPECT_EQ(index->texts->copies.size(), 1u);
}

// A copy of the index, or a record copied out of one, stays readable when the index it came
// from is gone: copies share the bytes.
TEST(IndexReaderTest, CopiesOfTheIndexKeepItsTextsAlive) {
    // The Index is moved out of the read result, and second is copied from it; reset destroys the
    // original, so parts[1].file is reached only through second's shared text storage.
    std::optional<Index> first = std::move(read_index(kIndex).value());
    const Index second = *first;
    first.reset();
    EXPECT_EQ(second.products.at(0).versions.at(0).builds.at(0).parts.at(1).file,
              "basso/common.zip");
}

// Absent keys read as defaults: basso has no folder key, and sounds has no category, released,
// serves or summary. A part without installed reads 0, and an explicit null folder or part format
// reads as unset.
TEST(IndexReaderTest, ReadsEveryFieldAndDefault) {
    auto index = read_index(kIndex);
    ASSERT_TRUE(index) << index.error().text();
    EXPECT_EQ(index->format, 1u);
    EXPECT_EQ(index->sequence, 42u);
    ASSERT_EQ(index->products.size(), 2u);
    const Product& basso = index->products[0];
    EXPECT_EQ(basso.id, "com.vokra.basso");
    EXPECT_EQ(basso.kind, Kind::Plugin);
    EXPECT_EQ(basso.category, "instrument");
    EXPECT_EQ(basso.summary, "A bass.");
    EXPECT_FALSE(basso.folder);
    const Version& v = basso.versions.at(0);
    EXPECT_EQ(v.channel, Channel::Release);
    EXPECT_EQ(v.released, 1700000000);
    const Build& b = v.builds.at(0);
    EXPECT_EQ(b.formats, (std::vector<std::string_view>{"clap", "vst3"}));
    EXPECT_EQ(b.installed, 4096u);
    ASSERT_EQ(b.parts.size(), 2u);
    EXPECT_EQ(b.parts[0].format, "clap");
    // parts[0] has no "installed" key, so it takes the default 0, while parts[1] gives 7.
    EXPECT_EQ(b.parts[0].installed, 0u);
    EXPECT_FALSE(b.parts[1].format);
    EXPECT_EQ(b.parts[1].installed, 7u);

    const Product& sounds = index->products[1];
    EXPECT_EQ(sounds.kind, Kind::Content);
    // Sounds writes "folder": null, which reads the same as basso's absent folder.
    EXPECT_FALSE(sounds.folder);
    EXPECT_TRUE(sounds.serves.empty());
    EXPECT_FALSE(sounds.category);
    EXPECT_EQ(sounds.versions.at(0).released, 0);
    EXPECT_EQ(sounds.versions.at(0).channel, Channel::Beta);
}

// Kind and channel texts match case-sensitively: "Plugin" is not "plugin", and an unknown value
// still reads as Other rather than failing.
TEST(IndexReaderTest, UnknownKindsAndChannelsReadAsOther) {
    auto index =
        read_index(with(with(kIndex, "\"plugin\"", "\"Plugin\""), "\"beta\"", "\"nightly\""));
    ASSERT_TRUE(index) << index.error().text();
    EXPECT_EQ(index->products[0].kind, Kind::Other);
    EXPECT_EQ(index->products[1].versions[0].channel, Channel::Other);
    // Each of these listed kind texts reads without error in place of "plugin".
    for (const char* kind : {"\"daxel\"", "\"app\"", "\"tool\""})
        EXPECT_TRUE(read_index(with(kIndex, "\"plugin\"", kind)));
}

TEST(IndexReaderTest, EmptyProductListReads) {
    // Keys may come in any order, and read_index alone does not judge the format value: 7 is
    // stored as read.
    auto index = read_index(R"({"products": [], "sequence": 0, "format": 7})");
    ASSERT_TRUE(index);
    EXPECT_TRUE(index->products.empty());
    EXPECT_EQ(index->format, 7u);
}

// Each document breaks one reading rule, and the exact message without position is expected. null
// is refused where a list or number is required, but allowed for optional texts. A number must be
// an integer within the field's type: 1.0, -0 and 1e3 read as floating point, and a value beyond
// u64 is read as a float. Duplicate keys, trailing content and malformed JSON in unknown fields
// are all refused.
TEST(IndexReaderTest, RefusesWhatTheRulesRefuse) {
    const struct {
        std::string doc;
        std::string error;
    } cases[] = {
        {with(kIndex, "\"folder\": null", "\"folder\": null, \"serves\": null"),
         "invalid type: null, expected a sequence"},
        {with(kIndex, "\"released\": 1700000000", "\"released\": null"),
         "invalid type: null, expected i64"},
        {with(kIndex, "\"kind\": \"plugin\"", "\"kind\": null"), "expected value"},
        {with(kIndex, "\"kind\": \"plugin\"", "\"kind\": 3"), "expected value"},
        {with(kIndex, "\"channel\": \"release\"", "\"channel\": [\"release\"]"), "expected value"},
        {with(kIndex, "\"id\": \"com.vokra.basso\",",
              "\"id\": \"com.vokra.basso\", \"id\": \"com.vokra.basso\","),
         "duplicate field `id`"},
        {with(kIndex, "\"sequence\": 42,", ""), "missing field `sequence`"},
        {with(with(kIndex, "\"sequence\": 42,", ""), "\"format\": 1,", ""),
         "missing field `format`"},
        {with(kIndex, "\"size\": 1024", "\"size\": -1"),
         "invalid value: integer `-1`, expected u64"},
        {with(kIndex, "\"size\": 1024", "\"size\": 1.0"),
         "invalid type: floating point `1.0`, expected u64"},
        {with(kIndex, "\"size\": 1024", "\"size\": 1.5"),
         "invalid type: floating point `1.5`, expected u64"},
        {with(kIndex, "\"size\": 1024", "\"size\": \"1024\""),
         "invalid type: string \"1024\", expected u64"},
        {with(kIndex, "\"sequence\": 42", "\"sequence\": 18446744073709551616"),
         "invalid type: floating point `1.8446744073709552e19`, expected u64"},
        {with(kIndex, "\"format\": 1", "\"format\": 4294967296"),
         "invalid value: integer `4294967296`, expected u32"},
        {with(kIndex, "\"format\": 1", "\"format\": -0"),
         "invalid type: floating point `-0.0`, expected u32"},
        {with(kIndex, "\"format\": 1", "\"format\": 1e3"),
         "invalid type: floating point `1000.0`, expected u32"},
        {with(kIndex, "\"released\": 1700000000", "\"released\": 9223372036854775808"),
         "invalid value: integer `9223372036854775808`, expected i64"},
        {with(kIndex, "\"builds\": []", "\"builds\": {}"),
         "invalid type: map, expected a sequence"},
        {with(kIndex, "{\"format\": \"clap\", \"file\": \"basso/clap.zip\"",
              "[{\"format\": \"clap\", \"file\": \"basso/clap.zip\""),
         "invalid type: sequence, expected struct Part"},
        {with(kIndex, "\"summary\": \"A bass.\"", "\"summary\": 5"),
         "invalid type: integer `5`, expected a string"},
        {"[]", "invalid type: sequence, expected struct Index"},
        {"{\"format\":1,\"sequence\":1,\"products\":[\"x\"]}",
         "invalid type: string \"x\", expected struct Product"},
        {kIndex + "{}", "trailing characters"},
        {kIndex + ",", "trailing characters"},
        {with(kIndex, "\"serves\": []", "\"serves\": [], \"later\": [1, {\"a\": [}]"),
         "expected value"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of(c.doc), c.error) << c.doc;
}

// Boundary values are accepted: u64 max sequence, u32 max format and i64 min released. So are an
// unknown key holding any well-formed JSON value, a null summary, and trailing white space after
// the document.
TEST(IndexReaderTest, AcceptsWhatTheRulesAllow) {
    const std::string cases[] = {
        with(kIndex, "\"sequence\": 42", "\"sequence\": 18446744073709551615"),
        with(kIndex, "\"format\": 1", "\"format\": 4294967295"),
        with(kIndex, "\"released\": 1700000000", "\"released\": -9223372036854775808"),
        with(kIndex, "\"serves\": []",
             "\"serves\": [], \"later\": {\"a\": [1, 2.5e9, null, true, \"\\u00e9\"]}"),
        with(kIndex, "\"summary\": \"A bass.\"", "\"summary\": null"),
        kIndex + " \t\r\n",
    };
    for (const auto& doc : cases) EXPECT_EQ(error_of(doc), "read") << doc;
}

// Checking each product as it is read decides exactly as reading the whole index and then
// checking it: a reading fault anywhere before any broken rule, the format before the products,
// and the first product that breaks a rule.
TEST(IndexReaderTest, CheckingWhileReadingDecidesAsCheckingAfterwards) {
    // Builds a product that passes check: a lowercase id, one build and a 64-character sha256.
    // extra is spliced in before the closing brace to add fields.
    const auto product = [](const std::string& id, const std::string& extra = "") {
        return R"({"id": ")" + id + R"(", "name": "n", "kind": "plugin", "versions": [)" +
               R"({"version": "1.0", "channel": "release", "builds": [{"platform": "any", )" +
               R"("file": "a/b.zip", "size": 1, "sha256": ")" + std::string(64, 'a') +
               R"(", "commit": "c"}]}])" + extra + "}";
    };
    // The format is spliced in as raw text, and tail is inserted after the products array, which
    // lets a case add a second "products" key.
    const auto index = [](const std::string& products, const std::string& format = "1",
                          const std::string& tail = "") {
        return R"({"format": )" + format + R"(, "sequence": 3, "products": [)" + products + "]" +
               tail + "}";
    };
    const std::string synth = product("com.vokra.synth");
    const std::string bass = product("com.vokra.bass");
    // The uppercase letter breaks the product-id rule that check enforces; bad_summary instead
    // carries an escaped newline in its summary.
    const std::string bad_id = product("com.vokra.Bad");
    const std::string bad_summary = product("com.vokra.pad", R"(, "summary": "a\nb")");
    // Order decides which fault is reported: the two bad products appear in both orders, and
    // format 2 is paired with a bad product whether format comes before or after the products.
    // Further cases cover a duplicate id, written once plainly and once with an escape, and a
    // reading fault after a broken rule. They also cover trailing text, a second products key, a
    // trailing newline, and format written as 1.0.
    const std::string cases[] = {
        index(synth + ", " + bass),
        index(""),
        index(synth + ", " + bad_id + ", " + bad_summary),
        index(synth + ", " + bad_summary + ", " + bad_id),
        index(bad_id, "2"),
        R"({"products": [)" + bad_id + R"(], "sequence": 3, "format": 2})",
        R"({"products": [)" + bad_id + R"(], "sequence": 3, "format": 1})",
        index(synth + ", " + synth),
        index(synth + ", " + product("com.vokra.syn\\u0074h")),
        index(bad_id + ", " + with(bass, "\"size\": 1", "\"size\": -1")),
        index(bad_id + ", " + bass) + " x",
        index(bad_id, "1", R"(, "products": [])"),
        index(bad_id, "1", ", \"products\": [" + synth + "]"),
        index(bad_id) + "\n",
        index(synth, "1.0"),
    };
    // The expected outcome is built the slow way: a reading fault wrapped as Unreadable, else the
    // first check failure, else "accepted". read_checked_index must produce the same text.
    for (const std::string& doc : cases) {
        std::string afterwards = "accepted";
        if (auto read = read_index(doc); !read) {
            // read's error text already includes the position, and wrapping it in Unreadable gives
            // the "the index can't be read: " sentence that the combined reader reports.
            afterwards = Error{Error::Unreadable{read.error().text()}}.text();
        } else if (auto checked = read->check(); !checked) {
            afterwards = checked.error().text();
        }
        const auto together = read_checked_index(doc);
        EXPECT_EQ(together ? "accepted" : together.error().text(), afterwards) << doc;
        if (together) {
            // On success the combined reader keeps every product that plain reading finds.
            EXPECT_EQ(together->products.size(), read_index(doc)->products.size());
        }
    }
}

TEST(IndexReaderTest, ErrorTextCarriesThePosition) {
    auto index = read_index("{\n  \"format\": 1,\n  \"sequence\": x\n}");
    ASSERT_FALSE(index);
    EXPECT_EQ(index.error().text(), "expected value at line 3 column 15");
}

}  // namespace
}  // namespace vokra_daxel_index
