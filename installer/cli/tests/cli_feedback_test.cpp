// The feedback commands against the sample service: listing threads, sending messages, the words
// that form no message, refusals and failures, and the dates of the listing.

#include <filesystem>
#include <map>

#include "installer/cli/tests/cli_harness.hpp"
#include "installer/core/constants.hpp"
#include "tools/testkit/file_replacements.hpp"

namespace vokra_daxel::testing {
namespace {

using Words = std::vector<std::string>;
using nlohmann::json;

// Written into state.json by the fixture, so every posted message and the maker's withdraw request
// name this same computer.
const std::string install_id = "0123456789abcdef0123456789abcdef";
// The text answer of any message that lands in thread 1, whether it starts that thread or adds to
// it with --thread.
const std::string sent_to_thread_1 =
    "sent, in thread #1: Vokra's reply shows with `vokra-daxel feedback`\n";

// Words of "feedback send" followed by the given ones.
Words send_words(const Words& rest) {
    Words words{"feedback", "send"};
    words.insert(words.end(), rest.begin(), rest.end());
    return words;
}

// The service dates everything at 1970-01-01 00:00:00 UTC, and takes many messages a minute.
class FeedbackCommandTest : public CliTest {
protected:
    // The state is written before any command runs, so every run in these tests finds this install
    // id and does not make its own.
    FeedbackCommandTest() : CliTest(Words{"--clock", "0", "--limit", "100"}) {
        write_state(R"({"install_id": ")" + install_id + R"("})");
    }

    // Every message the program posted so far, as the service received it.
    std::vector<json> posts() const {
        std::vector<json> bodies;
        // Compared exactly: listing requests and maker calls share the same log but have other
        // targets.
        for (const json& request : service_log())
            if (request.at("target") == "/feedback")
                bodies.push_back(json::parse(request.at("body").get<std::string>()));
        return bodies;
    }

    // The last message posted; null when none was.
    json last_post() const {
        const auto all = posts();
        // A null value when nothing was posted, so a later call to `at` on it throws instead of
        // reading past an empty vector.
        return all.empty() ? json() : all.back();
    }

    // The maker answers a thread.
    void reply(int thread, const std::string& text) const {
        const auto [status, body] = maker("reply", json{{"thread", thread}, {"text", text}}.dump());
        // A fatal assertion here returns only from this helper; the calling test goes on running.
        ASSERT_EQ(status, 200) << body;
    }

    // Runs a command that must succeed and gives its standard output.
    std::string succeed(const Words& words) const {
        // Non-fatal checks, so a failed run still hands back its output and the caller's
        // comparison is reported as well.
        const ChildRun done = run(words);
        EXPECT_EQ(done.err, "");
        EXPECT_EQ(done.status, 0);
        return done.out;
    }

    // The file in the test's home folder where the feedback commands keep the contact and, for
    // each thread, the last reply seen.
    std::filesystem::path feedback_file() const { return home / "feedback.json"; }
};

TEST_F(FeedbackCommandTest, ListingWithNoThreadsSaysSoAndWritesNothing) {
    EXPECT_EQ(succeed({"feedback"}), "no feedback sent from this computer yet\n");
    EXPECT_EQ(one_json_document(run({"--json", "feedback"})),
              json::parse(R"({"threads": [], "unread": []})"));
    // With no thread to record, the listing leaves no file at all, not even an empty one.
    EXPECT_FALSE(std::filesystem::exists(feedback_file()));
}

TEST_F(FeedbackCommandTest, ANewReplyIsUnreadTheFirstTimeTheThreadsAreListedOnly) {
    // "--about basso" is stored as "com.vokra.basso", as the listing below shows.
    EXPECT_EQ(succeed(send_words({"--about", "basso", "Clicks", "at", "48", "kHz"})),
              sent_to_thread_1);
    // The reply carries a CR LF and a final LF: the JSON listing keeps them as they are, while the
    // text listing breaks lines at them.
    reply(1, "Fixed in 1.2.1.\r\nThanks!\n");

    EXPECT_EQ(one_json_document(run({"--json", "feedback"})), json::parse(R"({
        "threads": [{
            "about": "com.vokra.basso", "created": 0, "id": 1, "read": true,
            "messages": [
                {"at": 0, "from_vokra": false, "id": 1, "text": "Clicks at 48 kHz"},
                {"at": 0, "from_vokra": true, "id": 2, "text": "Fixed in 1.2.1.\r\nThanks!\n"}
            ]
        }],
        "unread": [1]
    })"));
    // The file maps thread 1 to message 2, the last reply seen, so the next listing no longer
    // counts that reply as unread.
    EXPECT_NE(file_text(feedback_file()).find(R"("1": 2)"), std::string::npos);

    // The CR LF reply shows as two indented lines, and its final line feed adds no empty line;
    // "read by Vokra" appears once the thread has a reply.
    EXPECT_EQ(succeed({"feedback"}),
              "#1 about basso, read by Vokra\n"
              "  1970-01-01 You:\n"
              "    Clicks at 48 kHz\n"
              "  1970-01-01 Vokra:\n"
              "    Fixed in 1.2.1.\n"
              "    Thanks!\n");
    EXPECT_EQ(one_json_document(run({"--json", "feedback"})).at("unread"), json::array());

    // A newer reply is news again.
    reply(1, "Also in 1.2.2.");
    // The file still records message 2, and the new reply comes after it, so thread 1 is listed as
    // unread again.
    EXPECT_EQ(one_json_document(run({"--json", "feedback"})).at("unread"), json::array({1}));
}

TEST_F(FeedbackCommandTest, ListingSavesNewThreadsAndSeenRepliesOnceForAllThreads) {
    // Four sends without --thread open threads 1 to 4; only the common prefix is checked because
    // each answer names a different thread.
    for (const char* text : {"one", "two", "three", "four"})
        EXPECT_EQ(succeed(send_words({text})).substr(0, 17), "sent, in thread #");
    // Thread 2 gets no reply, so it is new to the file but has nothing unread.
    reply(1, "First.");
    reply(3, "Third.");
    reply(4, "Fourth.");
    // Threads 2 and 3 are not known here: the listing records them, and the replies seen.
    write_file(feedback_file(), R"({
  "contact": {
    "name": "Ann",
    "email": null
  },
  "threads": {
    "1": 0,
    "4": 0
  }
})");

    // Counts renames into feedback.json, one for each time the file is saved: the listing must
    // save once for all four threads, not once per thread.
    FileReplacements saves(home);
    const json listed = one_json_document(run({"--json", "feedback"}));
    EXPECT_EQ(saves.renamed_to("feedback.json"), 1);
    // Threads 1 and 4 were recorded at 0 and now have replies, and thread 3 was unknown and has a
    // reply; thread 2 is unknown but has no reply, so it is not unread.
    EXPECT_EQ(listed.at("unread"), json::array({1, 3, 4}));

    // What saving after each thread left at the end.
    std::map<std::int64_t, std::int64_t> seen;
    // Builds the expected record from the listing itself: each thread starts at 0 and ends at the
    // id of its last reply, as messages are listed in order.
    for (const json& thread : listed.at("threads")) {
        seen[thread.at("id")] = 0;
        for (const json& message : thread.at("messages"))
            if (message.at("from_vokra") == true) seen[thread.at("id")] = message.at("id");
    }
    // All four threads must be recorded, including the two that the file lacked.
    ASSERT_EQ(seen.size(), 4u);
    // Thread 2 is recorded as known with nothing seen.
    EXPECT_EQ(seen[2], 0);
    // Rebuilds the threads object in the file's own layout: four spaces of indent, a comma before
    // each later entry, and keys in the map's ascending order.
    std::string threads;
    for (const auto& [thread, message] : seen)
        threads += (threads.empty() ? "\n    \"" : ",\n    \"") + std::to_string(thread) +
                   "\": " + std::to_string(message);
    // The contact is kept exactly as it was, in the file's two-space layout and with no line feed
    // at the end.
    EXPECT_EQ(file_text(feedback_file()), R"({
  "contact": {
    "name": "Ann",
    "email": null
  },
  "threads": {)" + threads + R"(
  }
})");

    // Listed again: nothing new, nothing written.
    EXPECT_EQ(one_json_document(run({"--json", "feedback"})).at("unread"), json::array());
    // The count is now 0, so renamed_to counts only since its previous call, and the second
    // listing saved nothing.
    EXPECT_EQ(saves.renamed_to("feedback.json"), 0);
}

TEST_F(FeedbackCommandTest, HeadingsNameWhatEachThreadIsAboutAndMessagesKeepTheirLines) {
    // "daxel" shows as "Vokra Daxel" in the heading; the CR LF and the final LF become line
    // breaks, with no empty line after them.
    succeed(send_words({"--about", "daxel", "a\r\nb\n"}));
    // With no --about, the heading reads "about in general".
    succeed(send_words({"Just", "saying", "hello"}));
    // This id shows in the heading exactly as given.
    succeed(send_words({"--about", "com.other.tool", "line\rwith a lone return"}));
    // Only thread 2 has a reply, so only its heading says "read by Vokra".
    reply(2, "Hello to you.");
    EXPECT_EQ(succeed({"feedback"}),
              "#1 about Vokra Daxel\n"
              "  1970-01-01 You:\n"
              "    a\n"
              "    b\n"
              "#2 about in general, read by Vokra\n"
              "  1970-01-01 You:\n"
              "    Just saying hello\n"
              "  1970-01-01 Vokra:\n"
              "    Hello to you.\n"
              "#3 about com.other.tool\n"
              "  1970-01-01 You:\n"
              // A lone carriage return would move the terminal's cursor: it shows as U+FFFD.
              "    line\uFFFDwith a lone return\n");
}

TEST_F(FeedbackCommandTest, SendingAnswersWithTheThreadAndTheMessage) {
    // Each send without --thread opens a new thread, and message ids keep counting across threads:
    // message 1 in thread 1, then message 2 in thread 2.
    EXPECT_EQ(one_json_document(run({"--json", "feedback", "send", "first"})),
              json::parse(R"({"sent": {"message": 1, "thread": 1}})"));
    EXPECT_EQ(one_json_document(run({"--json", "feedback", "send", "second"})),
              json::parse(R"({"sent": {"message": 2, "thread": 2}})"));
    // The first send creates the file with a null contact and records each new thread at 0,
    // nothing seen yet.
    EXPECT_EQ(file_text(feedback_file()), R"({
  "contact": {
    "name": null,
    "email": null
  },
  "threads": {
    "1": 0,
    "2": 0
  }
})");
}

TEST_F(FeedbackCommandTest, AddsToAThreadGivenWithOrWithoutHashes) {
    succeed(send_words({"first"}));
    // A bare number, one or two hashes, and a plus sign all parse to thread 1.
    for (const char* thread : {"1", "#1", "##1", "+1"}) {
        EXPECT_EQ(succeed(send_words({"--thread", thread, "more"})), sent_to_thread_1) << thread;
        EXPECT_EQ(last_post().at("thread"), 1) << thread;
    }
    // The very first message named no thread, so its body carries thread null.
    EXPECT_EQ(posts().front().at("thread"), nullptr);
}

TEST_F(FeedbackCommandTest, WordsThatFormNoMessageAreUsageErrorsAndSendNothing) {
    // In order, the cases are: no text; only an option; thread values that are not whole numbers;
    // a thread that swallows the text; "##12" with no text; 9223372036854775808, one past the
    // int64 maximum; an empty thread; empty or blank-only text; a thread word after the text;
    // unknown subcommands; and a capitalised command.
    const Words cases[] = {
        {"feedback", "send"},
        {"feedback", "send", "--name", "Ann"},
        {"feedback", "send", "--thread", "12a", "hi"},
        {"feedback", "send", "--thread", "hi"},
        {"feedback", "send", "--thread", "##12"},
        {"feedback", "send", "--thread", "9223372036854775808", "hi"},
        {"feedback", "send", "--thread", "", "hi"},
        {"feedback", "send", ""},
        {"feedback", "send", "  ", "\t", "\n"},
        {"feedback", "send", "hi", "--thread", "twelve"},
        {"feedback", "list"},
        {"feedback", "hi"},
        {"Feedback"},
    };
    for (const Words& words : cases) {
        const ChildRun run = this->run(words);
        // Each failure is labelled with the case's last word.
        EXPECT_EQ(run.err, usage_line()) << words.back();
        EXPECT_EQ(run.out, "") << words.back();
        EXPECT_EQ(run.status, 1) << words.back();
    }
    // No case reached the service, and none created the file.
    EXPECT_TRUE(posts().empty());
    EXPECT_FALSE(std::filesystem::exists(feedback_file()));
}

TEST_F(FeedbackCommandTest, OptionsTakeTheirFirstCopyAndTheWordAfterIt) {
    // The first copy of an option takes the next word whatever it is; the words left over, later
    // copies included, are joined with single spaces and no trimming. For example, "  padded ", ""
    // and "text " give "  padded " + " " + "" + " " + "text ". A bare about gains "com.vokra.",
    // while "daxel" and ids already under com.vokra stay as they are; a blank about becomes "".
    const struct {
        Words rest;
        std::string about;
        std::string text;
    } cases[] = {
        {{"--about", "--thread", "5", "hi"}, "com.vokra.--thread", "5 hi"},
        {{"--email", "a@b.c", "--email", "d@e.f", "hi"}, "", "--email d@e.f hi"},
        {{"hi", "--about", "basso", "there"}, "com.vokra.basso", "hi there"},
        {{"--about", "daxel", "hi"}, "daxel", "hi"},
        {{"--about", "   ", "hi"}, "", "hi"},
        {{"--about", "com.vokra.basso", "hi"}, "com.vokra.basso", "hi"},
        {{"--about", "org.other", "hi"}, "com.vokra.org.other", "hi"},
        {{"  padded ", "", "text "}, "", "  padded   text "},
        {{"hi", "--about"}, "", "hi"},
    };
    for (const auto& c : cases) {
        succeed(send_words(c.rest));
        const json post = last_post();
        EXPECT_EQ(post.at("about"), c.about) << c.text;
        EXPECT_EQ(post.at("text"), c.text) << c.text;
        EXPECT_EQ(post.at("thread"), nullptr) << c.text;
    }
    EXPECT_EQ(posts().at(1).at("email"), "a@b.c");
}

TEST_F(FeedbackCommandTest, NameAndEmailAreRememberedUntilReplaced) {
    // The name and email of the last post, as a two-element array.
    const auto contact_sent = [this] {
        const json post = last_post();
        return json{post.at("name"), post.at("email")};
    };
    const auto contact_kept = [this] {
        return json::parse(file_text(feedback_file())).at("contact");
    };

    // "  Ann " is trimmed to "Ann" before it is sent and kept.
    succeed(send_words({"--name", "  Ann ", "--email", "ann@example.com", "one"}));
    EXPECT_EQ(contact_sent(), json({"Ann", "ann@example.com"}));
    // With no options, the kept contact is sent again.
    succeed(send_words({"two"}));
    EXPECT_EQ(contact_sent(), json({"Ann", "ann@example.com"}));
    EXPECT_EQ(contact_kept(), json::parse(R"({"name": "Ann", "email": "ann@example.com"})"));

    // A blank name clears only the name; the email stays.
    succeed(send_words({"--name", "   ", "three"}));
    EXPECT_EQ(contact_sent(), json({nullptr, "ann@example.com"}));
    EXPECT_EQ(contact_kept(), json::parse(R"({"name": null, "email": "ann@example.com"})"));

    // An empty email clears it while a new name replaces the old one, in a single send.
    succeed(send_words({"--email", "", "--name", "Bo", "four"}));
    EXPECT_EQ(contact_sent(), json({"Bo", nullptr}));
    EXPECT_EQ(contact_kept(), json::parse(R"({"name": "Bo", "email": null})"));
}

TEST_F(FeedbackCommandTest, MessagesCarryThisComputersContextAndLeaveTheIndexAlone) {
    // The state has one format and two installed products, one of them kept, listed in an order
    // that is not sorted.
    write_state(R"({"install_id": ")" + install_id + R"(", "formats": ["vst3"], "installed": {
        "com.vokra.basso": {"version": "1.1.0", "kept": false, "paths": []},
        "com.other.tool": {"version": "3", "kept": true, "paths": []}}})");
    succeed(send_words({"hi"}));
    // The context sends installed products sorted by id with only their versions, the formats in
    // upper case, and this build's version and platform; whether a product is kept is not sent.
    EXPECT_EQ(last_post(), json::parse(R"({
        "install_id": ")" + install_id +
                                       R"(", "thread": null, "about": "", "name": null,
        "email": null, "text": "hi",
        "context": {"daxel_version": ")" +
                                       std::string(program_version) +
                                       R"(", "platform": "macos-universal", "os": "macos",
                    "formats": ["VST3"], "last_problem": null,
                    "installed": [{"id": "com.other.tool", "version": "3"},
                                  {"id": "com.vokra.basso", "version": "1.1.0"}]}
    })"));
    succeed({"feedback"});
    // Neither sending nor listing requested any target outside /feedback and the maker's, so no
    // index was fetched.
    for (const json& request : service_log()) {
        const auto target = request.at("target").get<std::string>();
        EXPECT_TRUE(target.starts_with("/feedback") || target.starts_with("/maker/")) << target;
    }
}

TEST_F(FeedbackCommandTest, ARefusalShowsTheServicesSentenceAlone) {
    succeed(send_words({"first"}));
    const std::string kept = file_text(feedback_file());

    // For an unknown thread, the service's sentence is the whole error line after "vokra-daxel: ".
    const ChildRun unknown = run(send_words({"--thread", "99", "hi"}));
    EXPECT_EQ(unknown.err, "vokra-daxel: There is no thread #99.\n");
    EXPECT_EQ(unknown.out, "");
    EXPECT_EQ(unknown.status, 1);

    // The maker withdraws this install id, and from then on both sending and listing are refused.
    ASSERT_EQ(maker("withdraw", json{{"install_id", install_id}}.dump()).first, 200);
    const std::string withdrawn = "Feedback from this computer has been switched off by Vokra.";
    // Each refused command is checked as text on standard error, and with --json as a compact
    // object on standard output.
    for (const Words& words : {send_words({"hi"}), Words{"feedback"}}) {
        const ChildRun text = run(words);
        EXPECT_EQ(text.err, "vokra-daxel: " + withdrawn + "\n");
        EXPECT_EQ(text.out, "");
        EXPECT_EQ(text.status, 1);
        Words with_json = words;
        with_json.insert(with_json.begin(), "--json");
        const ChildRun as_json = run(with_json);
        // A compact dump and a line feed: the bytes a JSON error answer has for this ASCII
        // sentence.
        EXPECT_EQ(as_json.out, (json{{"error", withdrawn}}).dump() + "\n");
        EXPECT_EQ(as_json.err, "");
        EXPECT_EQ(as_json.status, 1);
    }
    // Refusals leave feedback.json byte for byte as the first send wrote it.
    EXPECT_EQ(file_text(feedback_file()), kept);
}

TEST_F(FeedbackCommandTest, AServiceThatAnswersWronglyFailsAndLeavesTheFileAlone) {
    succeed(send_words({"--name", "Ann", "first"}));
    const std::string kept = file_text(feedback_file());
    // Both the posting path and the listing path answer 502 from now on.
    for (const char* path : {"feedback", "feedback/threads"})
        ASSERT_EQ(maker("fault", json{{"path", path}, {"status", 502}}.dump()).first, 200);

    // Even the new name Bo must not reach the file when the service fails.
    for (const Words& words : {send_words({"--name", "Bo", "hi"}), Words{"feedback"}}) {
        const ChildRun failed = run(words);
        EXPECT_TRUE(failed.err.starts_with("vokra-daxel: the daxel's service answered wrongly: "))
            << failed.err;
        EXPECT_EQ(failed.out, "");
        EXPECT_EQ(failed.status, 1);
    }
    EXPECT_EQ(file_text(feedback_file()), kept);

    // With no --service given, the environment variable picks the address, here a closed one, so
    // the service can't be reached.
    environment["VOKRA_DAXEL_SERVICE"] = closed_address();
    const ChildRun unreachable = run({"feedback"});
    EXPECT_TRUE(unreachable.err.starts_with("vokra-daxel: the daxel's service can't be reached: "))
        << unreachable.err;
    EXPECT_EQ(unreachable.status, 1);
}

TEST_F(FeedbackCommandTest, AFileThatCannotBeWrittenFailsTheCommandAfterTheServiceAnswered) {
    // A folder in the way of the file's partial copy: every save fails.
    std::filesystem::create_directories(home / "feedback.json.partial" / "in-the-way");

    // The message is posted before the file is saved, so the service holds it even though the
    // command fails.
    const ChildRun send = run(send_words({"hi"}));
    EXPECT_TRUE(send.err.starts_with("vokra-daxel: ")) << send.err;
    EXPECT_NE(send.err.find("feedback.json"), std::string::npos) << send.err;
    EXPECT_EQ(send.out, "");
    EXPECT_EQ(send.status, 1);
    EXPECT_EQ(posts().size(), 1u);  // the message reached the service all the same

    reply(1, "Thanks.");
    // Listing a new reply also saves the file, so it fails the same way and prints nothing on
    // standard output.
    const ChildRun listing = run({"feedback"});
    EXPECT_NE(listing.err.find("feedback.json"), std::string::npos) << listing.err;
    EXPECT_EQ(listing.out, "");
    EXPECT_EQ(listing.status, 1);
}

// The service dates everything one second before 1970.
class FeedbackBeforeEpochTest : public CliTest {
protected:
    // "--clock -1" dates everything one second before the epoch, and "--auto-reply" has the
    // service answer each message with "Got it.", so no reply call is needed.
    FeedbackBeforeEpochTest() : CliTest(Words{"--clock", "-1", "--auto-reply", "Got it."}) {}
};

TEST_F(FeedbackBeforeEpochTest, DatesBeforeNineteenSeventyShowTheDayBefore) {
    EXPECT_EQ(run({"feedback", "send", "--about", "daxel", "hi"}).out, sent_to_thread_1);
    const ChildRun listing = run({"feedback"});
    // A time of -1 seconds falls on 1969-12-31: the date rounds down to the day, not toward zero.
    EXPECT_EQ(listing.out,
              "#1 about Vokra Daxel, read by Vokra\n"
              "  1969-12-31 You:\n"
              "    hi\n"
              "  1969-12-31 Vokra:\n"
              "    Got it.\n");
    EXPECT_EQ(listing.status, 0);
    const json listed = one_json_document(run({"--json", "feedback"}));
    // The JSON keeps the raw second count, -1, without turning it into a date.
    EXPECT_EQ(listed.at("threads").at(0).at("created"), -1);
    EXPECT_EQ(listed.at("threads").at(0).at("messages").at(1).at("at"), -1);
}

}  // namespace
}  // namespace vokra_daxel::testing
