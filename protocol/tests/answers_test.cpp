/*
 * Checks the readers of the service's answers against exact JSON bodies. A table pairs each body
 * with the reader error it should give, or with none. Further tests check the values read, the
 * defaults of omitted fields and the reason texts. Each body goes through read_answer, so the
 * tests also cover the whole-document rules: trailing text, white space and nesting depth.
 */
#include <gtest/gtest.h>

#include "protocol/feedback.hpp"
#include "protocol/read_helpers.hpp"
#include "protocol/refused.hpp"

namespace vokra_daxel_protocol {
namespace {

using feedback::Posted;
using feedback::Threads;

// The message of the reading error for body read as Record, or "" when it reads.
template <class Record>
std::string fault(std::string_view body) {
    const auto read = read_answer<Record>(body);
    // An empty string stands for success, so the case table can hold expected successes and
    // failures in one column.
    return read ? "" : read.error().message;
}

std::string nested_arrays(std::size_t depth) {
    // nested_arrays(3) gives "[[[]]]": every level opens before any closes.
    return std::string(depth, '[') + std::string(depth, ']');
}

// Unknown keys with nested values are skipped, and i64 takes its full signed range but no float,
// string or null. Duplicate keys and trailing text fail, while a final newline is allowed. The
// outer object counts as one level, so 127 nested arrays make 128 levels and read, while 128
// arrays make 129 and hit the limit.
TEST(FeedbackAnswerTest, FaultsAreReportedWithTheReadersMessages) {
    const struct {
        // A function pointer lets each case choose the record type its body is read as.
        std::string (*read)(std::string_view);
        std::string body;
        std::string message;
    } cases[] = {
        {fault<Posted>, R"({"thread": 7, "message": 42, "extra": {"x": [1, null]}})", ""},
        {fault<Posted>, R"({"message": 42})", "missing field `thread`"},
        {fault<Posted>, R"({})", "missing field `thread`"},
        {fault<Posted>, R"({"thread": 9223372036854775807, "message": -9223372036854775808})", ""},
        {fault<Posted>, R"({"thread": 9223372036854775808, "message": 1})",
         "invalid value: integer `9223372036854775808`, expected i64"},
        {fault<Posted>, R"({"thread": 1.0, "message": 1})",
         "invalid type: floating point `1.0`, expected i64"},
        {fault<Posted>, R"({"thread": "12", "message": 1})",
         "invalid type: string \"12\", expected i64"},
        {fault<Posted>, R"({"thread": null, "message": 1})", "invalid type: null, expected i64"},
        {fault<Posted>, R"({"thread": 1, "message": 2, "thread": 1})", "duplicate field `thread`"},
        {fault<Posted>, R"({"thread": 1, "message": 2} x)", "trailing characters"},
        {fault<Posted>, R"({"thread": 1, "message": 2}
)",
         ""},
        {fault<Posted>, R"("posted")", "invalid type: string \"posted\", expected struct Posted"},
        // 128 levels of nesting read, 129 do not.
        {fault<Posted>, R"({"thread": 1, "message": 2, "x": )" + nested_arrays(127) + "}", ""},
        {fault<Posted>, R"({"thread": 1, "message": 2, "x": )" + nested_arrays(128) + "}",
         "recursion limit exceeded"},

        {fault<Threads>, "{}", ""},
        {fault<Threads>, R"({"threads": null})", "invalid type: null, expected a sequence"},
        {fault<Threads>, R"({"threads": [5]})",
         "invalid type: integer `5`, expected struct TesterThread"},
        {fault<Threads>, R"({"threads": [{"id": 1, "created": 2}, {"id": 2}]})",
         "missing field `created`"},
        {fault<Threads>, R"({"threads": [{"id": 1, "created": 2, "about": null}]})",
         "invalid type: null, expected a string"},
        {fault<Threads>, R"({"threads": [{"id": 1, "created": 2, "read": null}]})",
         "invalid type: null, expected a boolean"},
        {fault<Threads>, R"({"threads": [{"id": 1, "created": 2, "read": 1}]})",
         "invalid type: integer `1`, expected a boolean"},
        {fault<Threads>, R"({"threads": [{"id": 1, "created": 2, "messages": null}]})",
         "invalid type: null, expected a sequence"},
        {fault<Threads>,
         R"({"threads": [{"id": 1, "created": 2, "messages": [{"id": 1, "at": 2, "text": "x"}]}]})",
         "missing field `from_vokra`"},
        {fault<Threads>,
         R"({"threads": [{"id": 1, "created": 2, "messages": [{"id": 1, "at": 2, "from_vokra": true, "text": 3}]}]})",
         "invalid type: integer `3`, expected a string"},
        {fault<Threads>, R"({"threads": [{"id": 1, "created": 2},]})", "trailing comma"},
        {fault<Threads>, R"([])", "invalid type: sequence, expected struct Threads"},

        {fault<Refused>, R"({"reason": "full", "message": "Full."})", ""},
        {fault<Refused>, R"({"reason": 3, "message": "x"})", "expected value"},
        {fault<Refused>, R"({"reason": null, "message": "x"})", "expected value"},
        {fault<Refused>, R"({"reason": true, "message": "x"})", "expected value"},
        {fault<Refused>, R"({"reason": "full"})", "missing field `message`"},
        {fault<Refused>, R"({"message": "x"})", "missing field `reason`"},
        {fault<Refused>, R"({"reason": "full", "message": null})",
         "invalid type: null, expected a string"},
        {fault<Refused>, "", "EOF while parsing a value"},
    };
    // The body is printed with each failure so the failing case can be told apart.
    for (const auto& c : cases) EXPECT_EQ(c.read(c.body), c.message) << c.body;
}

TEST(FeedbackAnswerTest, ThreadsReadWithTheirDefaults) {
    const auto threads = read_answer<Threads>(R"({
      "threads": [
        {"created": 1700000000, "id": 3},
        {"id": 4, "about": "com.vokra.basso", "created": 5, "read": true, "unknown": [{}],
         "messages": [{"text": "Hi \u00e9", "from_vokra": true, "at": 6, "id": -1}]}
      ]
    })");
    // Prints the reader's error text if the body fails to read, instead of a bare false.
    ASSERT_TRUE(threads) << threads.error().text();
    // The ASSERT stops the test before indexing past a shorter list.
    ASSERT_EQ(threads->threads.size(), 2u);
    const auto& first = threads->threads[0];
    EXPECT_EQ(first.id, 3);
    // The first thread omits about, so it reads as empty.
    EXPECT_EQ(first.about, "");
    EXPECT_EQ(first.created, 1700000000);
    EXPECT_FALSE(first.read);
    EXPECT_TRUE(first.messages.empty());
    const auto& second = threads->threads[1];
    EXPECT_EQ(second.about, "com.vokra.basso");
    EXPECT_TRUE(second.read);
    ASSERT_EQ(second.messages.size(), 1u);
    EXPECT_EQ(second.messages[0].id, -1);
    EXPECT_EQ(second.messages[0].at, 6);
    EXPECT_TRUE(second.messages[0].from_vokra);
    EXPECT_EQ(second.messages[0].text, "Hi é");
}

TEST(FeedbackAnswerTest, PostedReadsBothNumbers) {
    // The keys are in the reverse of the declared order, so reading matches fields by name, not by
    // position.
    const auto posted = read_answer<Posted>(R"({"message": 42, "thread": 7})");
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->thread, 7);
    EXPECT_EQ(posted->message, 42);
}

// Every known text maps to its reason. Different case, an unlisted word and an empty string all
// read as Other rather than failing.
TEST(RefusedTest, ReasonTextsAreComparedExactlyAndUnknownOnesReadAsOther) {
    const struct {
        const char* text;
        Reason reason;
    } cases[] = {
        {"unknown", Reason::Unknown},
        {"withdrawn", Reason::Withdrawn},
        {"expired", Reason::Expired},
        {"full", Reason::Full},
        {"bad_request", Reason::BadRequest},
        {"too_many", Reason::TooMany},
        {"other", Reason::Other},
        {"Full", Reason::Other},
        {"banned", Reason::Other},
        {"", Reason::Other},
    };
    for (const auto& c : cases) {
        const auto refused =
            read_answer<Refused>(std::string(R"({"message": "No.", "reason": ")") + c.text + "\"}");
        ASSERT_TRUE(refused) << c.text;
        EXPECT_EQ(refused->reason, c.reason) << c.text;
        EXPECT_EQ(refused->message, "No.");
    }
}

}  // namespace
}  // namespace vokra_daxel_protocol
