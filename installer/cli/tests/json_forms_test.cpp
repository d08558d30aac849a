// The JSON forms of records in the command line's answers.

#include "installer/cli/json_forms.hpp"

#include <gtest/gtest.h>

#include "installer/cli/run.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vokra_daxel {
namespace {

using namespace std::string_literals;
using vokra_daxel_index::Kind;
using vokra_daxel_protocol::feedback::Posted;
using vokra_daxel_protocol::feedback::TesterThread;

// Object keys print in sorted byte order, not field order, and an empty optional prints as null.
TEST(JsonFormsTest, RecordsBecomeJsonValues) {
    const Row available{"com.vokra.a", "a",   Kind::Content,       std::nullopt,
                        false,         "1.0", RowState::Available, std::nullopt};
    EXPECT_EQ(
        row_json(available).dump(),
        R"({"disk":null,"id":"com.vokra.a","installed":null,"kept":false,"kind":"content","name":"a","newest":"1.0","state":"available"})");
    const Row kept{"com.vokra.b", "b", Kind::App, "2.0", true, std::nullopt, RowState::Kept, 42};
    EXPECT_EQ(
        row_json(kept).dump(),
        R"({"disk":42,"id":"com.vokra.b","installed":"2.0","kept":true,"kind":"app","name":"b","newest":null,"state":"kept"})");

    // Each row state prints in lower case with underscores.
    const std::pair<RowState, const char*> states[] = {
        {RowState::UpToDate, "\"up_to_date\""},
        {RowState::UpdateAvailable, "\"update_available\""},
        {RowState::Kept, "\"kept\""},
        {RowState::Available, "\"available\""},
        {RowState::Unavailable, "\"unavailable\""}};
    for (const auto& [state, text] : states) {
        Row row = available;
        row.state = state;
        EXPECT_EQ(row_json(row).at("state").dump(), text);
    }

    // A problem with no install value, and an outcome with no from version, print those members as
    // null.
    EXPECT_EQ(problem_json(Problem{"sound", "a driver", true, std::nullopt}).dump(),
              R"({"effect":"sound","install":null,"required":true,"what":"a driver"})");
    EXPECT_EQ(outcome_json(Outcome{"com.vokra.a", "a", std::nullopt, "1.0"}).dump(),
              R"({"from":null,"id":"com.vokra.a","name":"a","to":"1.0"})");
    EXPECT_EQ(formats_json({Format::Vst3}).dump(), R"(["vst3"])");
}

TEST(JsonFormsTest, InstalledValueHasTheStateFilesKeys) {
    // The path byte that is not UTF-8 comes out as U+FFFD inside the JSON text.
    const Installed product{"1.2.0", true, {"/a", "/b\xff"}};
    EXPECT_EQ(installed_json(product).dump(), R"({"kept":true,"paths":["/a","/b)"
                                              "\xEF\xBF\xBD"
                                              R"("],"version":"1.2.0"})");
}

TEST(JsonFormsTest, FeedbackMembersPrintInByteOrderOfTheirNames) {
    // Posted's first field prints as thread and its second as message, sorted by name.
    EXPECT_EQ(posted_json(Posted{7, 42}).dump(), R"({"message":42,"thread":7})");

    TesterThread thread{3,
                        "daxel",
                        1700000000,
                        true,
                        {{10, 1700000001, false, "Hello"}, {11, 1700000002, true, "Hi back"}}};
    EXPECT_EQ(thread_json(thread).dump(),
              R"({"about":"daxel","created":1700000000,"id":3,"messages":[)"
              R"({"at":1700000001,"from_vokra":false,"id":10,"text":"Hello"},)"
              R"({"at":1700000002,"from_vokra":true,"id":11,"text":"Hi back"}],"read":true})");

    // An empty about, a zero time and no messages give "" and 0 and an empty array, not nulls.
    EXPECT_EQ(thread_json(TesterThread{1, "", 0, false, {}}).dump(),
              R"({"about":"","created":0,"id":1,"messages":[],"read":false})");
}

// The list answer written directly is, byte for byte, its value of row_json objects as a JSON
// answer prints: texts with quotes, backslashes, control characters, non-ASCII characters,
// bytes that are not UTF-8 and empty texts, every kind and state, no value and the extremes.
TEST(JsonFormsTest, RowsDocumentIsTheListValueAsPrinted) {
    // These are thirteen texts. The one with the NUL uses the s literal, so the bytes after the
    // NUL are kept.
    const std::vector<std::string> texts = {
        "",
        "plain",
        "com.vokra.synth-2",
        "quote \" backslash \\ slash /",
        "nul \0 and \x01 \x08 \t \n \x0b \x0c \r \x1f \x7f"s,
        "caf\xC3\xA9 \xE2\x86\x92 \xF0\x9F\x8E\xB9 \xE2\x80\xA8 \xC2\x85 \xEF\xBB\xBF",
        "\xFF",
        "cut \xE2\x82",
        "cut at the end \xF0\x9F\x8E",
        "overlong \xC0\xAF and \xE0\x80\xAF",
        "surrogate \xED\xA0\x80 beyond \xF4\x90\x80\x80",
        "lone \x80\xBF continuation",
        "\xC3",
    };
    const RowState states[] = {RowState::UpToDate, RowState::UpdateAvailable, RowState::Kept,
                               RowState::Available, RowState::Unavailable};
    const Kind kinds[] = {Kind::Plugin,  Kind::App,   Kind::Tool,
                          Kind::Content, Kind::Daxel, Kind::Other};
    // The maximum uint64 checks that the largest disk size prints exactly.
    const std::optional<std::uint64_t> disks[] = {std::nullopt, 0, 1, 1234567,
                                                  18446744073709551615u};

    std::vector<Row> rows;
    // This makes 39 rows, cycling texts, kinds, states, disks and the optional fields on different
    // strides. For example, row 2 uses texts 2 and 4, kind Tool, state Kept, no newest version and
    // disk 1.
    for (std::size_t i = 0; i < texts.size() * 3; ++i) {
        const std::string& text = texts[i % texts.size()];
        const std::string& other = texts[(i * 7 + 3) % texts.size()];
        rows.push_back(Row{
            .id = text,
            .name = other,
            .kind = kinds[i % std::size(kinds)],
            .installed = i % 4 == 0 ? std::nullopt : std::optional<std::string>(other),
            .kept = i % 3 == 1,
            .newest = i % 5 == 2 ? std::nullopt : std::optional<std::string>(text),
            .state = states[i % std::size(states)],
            .disk = disks[i % std::size(disks)],
        });
    }

    // The reference form is built the ordinary way: a products array placed in an Answer and
    // rendered as JSON.
    const auto as_printed = [](const std::vector<Row>& listed) {
        nlohmann::json products = nlohmann::json::array();
        for (const Row& row : listed) products.push_back(row_json(row));
        const CommandResult answer = Answer{{{"products", std::move(products)}}, ""};
        std::string printed = render(answer, true).bytes;
        // rows_document ends without the line feed that render adds, so it is dropped here before
        // comparing.
        printed.pop_back();  // the final line feed
        return printed;
    };
    // The cases compared are no rows, one row, every row alone, and all rows together.
    EXPECT_EQ(rows_document({}), as_printed({}));
    EXPECT_EQ(rows_document({rows.front()}), as_printed({rows.front()}));
    for (const Row& row : rows) EXPECT_EQ(rows_document({row}), as_printed({row})) << row.id;
    EXPECT_EQ(rows_document(rows), as_printed(rows));

    // A list of megabytes is held packed in many pieces while it is made, and comes out whole,
    // also when the answer is copied before it is printed.
    std::vector<Row> many;
    for (std::size_t i = 0; i < 12'000; ++i) {
        Row row = rows[i % rows.size()];
        // Appending the index makes the 12,000 identifiers distinct and pushes the answer over 2
        // MiB.
        row.id += std::to_string(i);
        many.push_back(std::move(row));
    }
    const std::string whole = as_printed(many);
    ASSERT_GT(whole.size(), 2u * 1024 * 1024);
    EXPECT_EQ(rows_document(many), whole);
    RowsDocument document;
    for (const Row& row : many) document.add(row);
    // The finished document goes in as printed_value with an empty value. Rendering both the
    // answer and its copy shows the printed form survives a copy.
    const CommandResult answer = Answer{.value = {}, .text = {},
                                        .printed_value = std::move(document).finish()};
    const CommandResult copy = answer;
    EXPECT_EQ(render(answer, true).bytes, whole + "\n");
    EXPECT_EQ(render(copy, true).bytes, whole + "\n");
}

// Every JSON answer escapes every control character, DEL and the C1 controls as well as those
// below U+0020, so that no answer can move a terminal: values, error texts and the listing.
TEST(JsonFormsTest, AnswersEscapeEveryControlCharacter) {
    const struct {
        std::string text;
        std::string json;
    } cases[] = {
        {"\x01", R"("\u0001")"},
        {"\x1b[2J", R"("\u001b[2J")"},
        {"\x7f", R"("\u007f")"},
        {"\xC2\x80", R"("\u0080")"},
        {"a\xC2\x85"
         "b",
         R"("a\u0085b")"},
        {"\xC2\x9B"
         "31m",
         R"("\u009b31m")"},
        {"\xC2\x9F\x7f\xC2\x9F", R"("\u009f\u007f\u009f")"},
        {"\\\x7f", R"("\\\u007f")"},
        // Not controls: as they are.
        {"\xC2\xA0 \xC2\xA9 \xC3\x85 \xE2\x80\xA8 caf\xC3\xA9",
         "\"\xC2\xA0 \xC2\xA9 \xC3\x85 \xE2\x80\xA8 caf\xC3\xA9\""},
        {"\xC2\x7f", "\"\xEF\xBF\xBD\\u007f\""},
        {"\xC2", "\"\xEF\xBF\xBD\""},
    };
    for (const auto& c : cases) {
        // Each text is checked three ways: as a pretty-printed value, inside a compact one-line
        // error, and in the directly written listing.
        const CommandResult value = Answer{{{"t", c.text}}, ""};
        EXPECT_EQ(render(value, true).bytes, "{\n  \"t\": " + c.json + "\n}\n") << c.json;

        const CommandResult failed = std::unexpected(CliError{Error{Error::NotOffered{c.text}}});
        // The error form is one compact line with no spaces, unlike the pretty-printed value
        // above.
        EXPECT_EQ(render(failed, true).bytes, "{\"error\":" + c.json + "}\n") << c.json;

        const std::string listing = rows_document({Row{.id = c.text,
                                                       .name = "n",
                                                       .kind = Kind::Content,
                                                       .installed = std::nullopt,
                                                       .kept = false,
                                                       .newest = std::nullopt,
                                                       .state = RowState::Available,
                                                       .disk = std::nullopt}});
        // The listing writes "id": with a space, like the pretty-printed value, so a find is
        // enough to locate the escaped text.
        EXPECT_NE(listing.find("\"id\": " + c.json + ","), std::string::npos)
            << c.json << " in " << listing;
    }
}

}  // namespace
}  // namespace vokra_daxel
