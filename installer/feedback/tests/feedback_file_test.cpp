/*
 * Checks the feedback.json format on its own: the exact text kept_json writes, that this text
 * reads back to the same Kept, and which documents try_read_kept accepts or rejects as a whole. It
 * also checks how read_kept falls back to the feedback.json.previous copy when the current file is
 * missing, malformed, a pipe, a device or too long. Every read happens in a fresh TempFolder, and
 * reading is checked to leave both files untouched.
 */
#include "installer/feedback/feedback_file.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "installer/files/read_file.hpp"
#include "tools/testkit/pipe_feeder.hpp"
#include "tools/testkit/temp_folder.hpp"

namespace vokra_daxel::feedback {
namespace {

using testing::file_text;
using testing::TempFolder;
using testing::write_file;

// The extremes of int64 prove that both thread keys and seen values survive writing and reading
// over the full range.
constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t highest = std::numeric_limits<std::int64_t>::max();

Kept kept_of(std::optional<std::string> name, std::optional<std::string> email,
             std::map<std::int64_t, std::int64_t> threads) {
    return Kept{Contact{std::move(name), std::move(email)}, std::move(threads)};
}

// The fresh folder never holds a previous copy, so this reads only the given text, with no
// fallback that could hide a rejection.
std::optional<Kept> read_text(const std::string& document) {
    TempFolder folder;
    write_file(folder / "feedback.json", document);
    return try_read_kept(folder / "feedback.json");
}

// Keys are ordered numerically, not as strings: -9223372036854775808, -5, 0, 3, 12. String order
// would put "12" before "3". Keys become JSON strings while values stay JSON numbers.
TEST(FeedbackFileTest, WrittenFormListsContactFirstAndThreadsInNumericOrder) {
    const Kept kept = kept_of("Ann \"A\" Lee", std::nullopt,
                              {{12, 40}, {-5, 0}, {3, -2}, {lowest, highest}, {0, 1}});
    EXPECT_EQ(kept_json(kept), R"({
  "contact": {
    "name": "Ann \"A\" Lee",
    "email": null
  },
  "threads": {
    "-9223372036854775808": 9223372036854775807,
    "-5": 0,
    "0": 1,
    "3": -2,
    "12": 40
  }
})");
    // An empty Kept still writes both contact fields as null and an empty threads object.
    EXPECT_EQ(kept_json(Kept{}), R"({
  "contact": {
    "name": null,
    "email": null
  },
  "threads": {}
})");
}

// A non-ASCII name, the lowest and highest keys, and a value of lowest all round-trip exactly.
TEST(FeedbackFileTest, WrittenFormReadsBackUnchanged) {
    const Kept kept = kept_of("Zoë", "zoe@example.com", {{lowest, 1}, {-1, 0}, {highest, lowest}});
    EXPECT_EQ(read_text(kept_json(kept)), kept);
    EXPECT_EQ(read_text(kept_json(Kept{})), Kept{});
}

// Missing members default to empty, member order is free, and unknown members are skipped even
// when nested. A repeated thread key keeps its last value ("7": 1 then "7": 5 gives 7→5), and
// whitespace around the document is allowed.
TEST(FeedbackFileTest, ReadableDocumentsAndWhatTheyGive) {
    const struct {
        std::string document;
        Kept kept;
    } cases[] = {
        {"{}", Kept{}},
        {R"({"contact": {}, "threads": {}})", Kept{}},
        {R"({"contact": {"name": null, "email": null}})", Kept{}},
        {R"({"threads": {"-5": 3, "12": 0}, "contact": {"email": "a@b.c", "name": "Ann"}})",
         kept_of("Ann", "a@b.c", {{-5, 3}, {12, 0}})},
        {R"({"written_by": {"another": ["build", 1.5, null]}, "contact": {"name": "Ann", "phone": 1}})",
         kept_of("Ann", std::nullopt, {})},
        {R"({"threads": {"7": 1, "8": 2, "7": 5}})",
         kept_of(std::nullopt, std::nullopt, {{7, 5}, {8, 2}})},
        {R"({"threads": {"-9223372036854775808": -9223372036854775808, "9223372036854775807": 9223372036854775807}})",
         kept_of(std::nullopt, std::nullopt, {{lowest, lowest}, {highest, highest}})},
        {"\n\t {\"threads\": {\"1\": 2}}  \r\n", kept_of(std::nullopt, std::nullopt, {{1, 2}})},
    };
    for (const auto& c : cases) EXPECT_EQ(read_text(c.document), c.kept) << c.document;
}

// A single fault anywhere rejects the whole document rather than yielding part of it. Repeated
// "contact", "threads" or "name" members are refused, unlike the repeated thread keys accepted
// above. Values must be integers within int64, so 1.0 and 9223372036854775808 fail. Keys must be
// plain decimal integers within int64, with no "+", spaces, fraction or empty text. Trailing text,
// truncation and 200 levels of nesting inside a skipped member also fail.
TEST(FeedbackFileTest, AnyFaultMakesTheWholeFileUnreadable) {
    const std::string cases[] = {
        "",
        "not json",
        "[]",
        "null",
        R"({"threads": {}} x)",
        R"({"threads": {}}{})",
        R"({"contact": {}, "contact": {}})",
        R"({"threads": {}, "threads": {}})",
        R"({"contact": {"name": "a", "name": "b"}})",
        R"({"contact": null})",
        R"({"contact": []})",
        R"({"threads": null})",
        R"({"threads": []})",
        R"({"contact": {"name": 5}})",
        R"({"contact": {"email": true}})",
        R"({"threads": {"7": "3"}})",
        R"({"threads": {"7": null}})",
        R"({"threads": {"7": 1.0}})",
        R"({"threads": {"7": 9223372036854775808}})",
        R"({"threads": {"abc": 0}})",
        R"({"threads": {"": 0}})",
        R"({"threads": {"1.5": 0}})",
        R"({"threads": {"+5": 0}})",
        R"({"threads": {" 5": 0}})",
        R"({"threads": {"5 ": 0}})",
        R"({"threads": {"-": 0}})",
        R"({"threads": {"9223372036854775808": 0}})",
        R"({"threads": {"-9223372036854775809": 0}})",
        R"({"threads": {"1": 0)",
        R"({"skipped": )" + std::string(200, '[') + std::string(200, ']') + "}",
    };
    for (const auto& document : cases) EXPECT_EQ(read_text(document), std::nullopt) << document;
}

// Each case gives the current file, the previous copy and the name expected from read_kept. A
// readable current file wins even over a garbage previous copy. Otherwise the previous copy is
// used, and nothing is read when both fail.
TEST(FeedbackFileTest, OnlyReadKeptFallsBackToThePreviousCopy) {
    const std::string current = kept_json(kept_of("Now", std::nullopt, {{1, 0}}));
    const std::string former = kept_json(kept_of("Before", std::nullopt, {{2, 0}}));
    const std::optional<std::string> missing;
    const struct {
        std::optional<std::string> file;
        std::optional<std::string> previous;
        std::optional<std::string> read_name;
    } cases[] = {
        {current, former, "Now"},    {R"({"threads": {}} trailing)", former, "Before"},
        {missing, former, "Before"}, {"", former, "Before"},
        {"{", "}", std::nullopt},    {missing, missing, std::nullopt},
        {current, "garbage", "Now"},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        const auto file = folder / "feedback.json";
        if (c.file) write_file(file, *c.file);
        if (c.previous) write_file(folder / "feedback.json.previous", *c.previous);
        const auto kept = read_kept(file);
        // The ASSERT stops the case before *kept would be used on an empty optional.
        ASSERT_EQ(kept.has_value(), c.read_name.has_value()) << c.file.value_or("<missing>");
        if (kept) {
            EXPECT_EQ(kept->contact.name, c.read_name);
        }
        // try_read_kept looks only at the current file, so it succeeds just in the cases whose
        // name comes from it ("Now").
        EXPECT_EQ(try_read_kept(file).has_value(), c.read_name == "Now");
        // Reading moves nothing aside and changes nothing.
        EXPECT_EQ(file_text(file), c.file.value_or("<missing>"));
        EXPECT_EQ(file_text(folder / "feedback.json.previous"), c.previous.value_or("<missing>"));
        EXPECT_FALSE(std::filesystem::exists(folder / "feedback.json.broken"));
    }
}

// Each kind of current file is rejected and the previous copy's "Before" is read instead. The
// overlong case is valid JSON followed by own_file_limit spaces, and trailing whitespace is
// otherwise accepted, so only its size can reject it.
TEST(FeedbackFileTest, PipesDevicesAndOverlongFilesReadAsUnreadable) {
    const std::string former = kept_json(kept_of("Before", std::nullopt, {}));
    for (const char* what : {"pipe", "link to /dev/zero", "overlong file"}) {
        SCOPED_TRACE(what);
        TempFolder folder;
        const auto file = folder / "feedback.json";
        std::optional<testing::PipeFeeder> pipe;
        if (what == std::string("pipe")) {
            pipe.emplace(file, kept_json(kept_of("Piped", std::nullopt, {})));
        } else if (what == std::string("link to /dev/zero")) {
            std::filesystem::create_symlink("/dev/zero", file);
        } else {
            write_file(file, kept_json(kept_of("Long", std::nullopt, {})) +
                                 std::string(own_file_limit, ' '));
        }
        write_file(folder / "feedback.json.previous", former);
        const auto kept = read_kept(file);
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->contact.name, "Before");
        if (pipe) {
            // The pipe was never read, so the reader turns it away before consuming its contents.
            EXPECT_FALSE(pipe->was_read());
        }
    }
}

}  // namespace
}  // namespace vokra_daxel::feedback
