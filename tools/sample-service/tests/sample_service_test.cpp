/*
 * Runs the sample service in-process against the sample catalogue, with a clock the test moves,
 * and drives it through the program's Http client, the FeedbackStore and raw requests. Each test
 * builds its own SampleService from options(), so no state is shared between tests. The fixture's
 * clock is read by the service while the test advances it, which is how feedback windows, times in
 * listings and Retry-After are set. Outcomes are compared as the short texts made by send, threads
 * and fetch from service_client.
 */
#include "tools/sample-service/sample_service.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <thread>

#include "base/json_writer.hpp"
#include "installer/feedback/feedback_store.hpp"
#include "installer/service/http.hpp"
#include "protocol/read_helpers.hpp"
#include "tools/sample-service/answer_writers.hpp"
#include "tools/sample-service/tests/service_client.hpp"
#include "tools/testkit/fixtures.hpp"
#include "tools/testkit/temp_folder.hpp"

namespace vokra_daxel_sample_service {
namespace {
using namespace testing;
using vokra_daxel::Http;

// Source folder for the files the service serves; CatalogueFilesArriveByteForByte walks it to
// compare every file.
const std::filesystem::path catalogue = SAMPLE_CATALOGUE;
constexpr std::int64_t start_time = 1'700'000'000;
// Prefix of the client's error text when the service answers with an error status.
const std::string wrong = "the daxel's service answered wrongly: ";

// Clock time as the listings print it; at(5) is "1700000005".
std::string at(std::int64_t seconds) { return std::to_string(start_time + seconds); }

// The service on a free port with the sample catalogue and a clock the test moves.
class SampleServiceTest : public ::testing::Test {
protected:
    NoProxy no_proxy;
    // Atomic because the service reads it through the clock callback while the test body adds to
    // it.
    std::atomic<std::int64_t> now{start_time};

    // FeedbackRules is built in the tests from a message count, a window in seconds and an
    // optional automatic reply; {3, 60, std::nullopt} lets 3 messages per installation through in
    // 60 seconds.
    SampleServiceOptions options(FeedbackRules rules = {}) {
        SampleServiceOptions options;
        options.catalogue = catalogue;
        options.rules = std::move(rules);
        // The callback captures this, so the service must not outlive the fixture; each test keeps
        // it local.
        options.clock = [this] { return now.load(); };
        return options;
    }
};

TEST_F(SampleServiceTest, CatalogueFilesArriveByteForByte) {
    SampleService service(options());
    Http http(service.base());
    int files = 0;
    // Every regular file under the catalogue, at any depth, must come back unchanged under its
    // relative path with '/' separators.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(catalogue)) {
        if (!entry.is_regular_file()) continue;
        const auto bytes = vokra_daxel_testkit::read_file(entry.path());
        ASSERT_TRUE(bytes) << bytes.error();
        const std::string path = entry.path().lexically_relative(catalogue).generic_string();
        EXPECT_TRUE(fetch(http, path) == "body: " + *bytes) << path;
        ++files;
    }
    // Guards against the walk finding nothing, which would make the loop pass without checking
    // anything.
    EXPECT_GE(files, 10);
    // A file that is not in the catalogue reaches the client as a 404 wrong answer.
    EXPECT_EQ(fetch(http, "basso/basso-9.9.9.zip"),
              wrong + service.base() + "basso/basso-9.9.9.zip: 404 Not Found");
}

// Thread and message identifiers are counted across all installations. That is why install_b's
// first thread is #2 and its message is 3.
TEST_F(SampleServiceTest, SentMessagesComeBackInTheSendersOwnThreads) {
    SampleService service(options());
    Http http(service.base());
    EXPECT_EQ(send(http, post_of(install_a, std::nullopt, "com.vokra.basso", "It hums.")),
              "posted 1 1");
    // The reply to thread 1 is stamped 5 seconds later. The thread keeps the time of its first
    // message as its created value.
    now += 5;
    EXPECT_EQ(
        send(http, post_of(install_a, 1, "com.vokra.basso", "Still hums.\nTwice \"loud\", é.")),
        "posted 1 2");
    EXPECT_EQ(send(http, post_of(install_b, std::nullopt, "daxel", "Hello")), "posted 2 3");
    // No thread given with an empty about opens a new thread #3. The listing prints it as "about
    // created" with two spaces.
    EXPECT_EQ(send(http, post_of(install_a, std::nullopt, "", "In general")), "posted 3 4");

    EXPECT_EQ(threads(http, install_a), "#1 about com.vokra.basso created " + at(0) + " unread\n" +
                                            "  1 at " + at(0) + " user: It hums.\n" + "  2 at " +
                                            at(5) + " user: Still hums.\nTwice \"loud\", é.\n" +
                                            "#3 about  created " + at(5) + " unread\n" + "  4 at " +
                                            at(5) + " user: In general\n");
    EXPECT_EQ(threads(http, install_b),
              "#2 about daxel created " + at(5) + " unread\n  3 at " + at(5) + " user: Hello\n");
    // An installation with no threads gets an empty list, not an error.
    EXPECT_EQ(threads(http, "00000000000000000000000000000000"), "");
}

TEST_F(SampleServiceTest, MessagesToAnUnknownOrAnotherInstallationsThreadAreRefused) {
    SampleService service(options());
    Http http(service.base());
    EXPECT_EQ(send(http, post_of(install_a, 99, "", "Hello?")),
              "refused unknown: There is no thread #99.");
    EXPECT_EQ(send(http, post_of(install_a, std::nullopt, "", "Hello")), "posted 1 1");
    // Another installation's thread is refused as unknown, in the same words as a thread that does
    // not exist.
    EXPECT_EQ(send(http, post_of(install_b, 1, "", "Me too")),
              "refused unknown: There is no thread #1.");
    EXPECT_EQ(threads(http, install_b), "");
    EXPECT_EQ(threads(http, install_a),
              "#1 about  created " + at(0) + " unread\n  1 at " + at(0) + " user: Hello\n");
    // The same refusal arrives as HTTP 404.
    EXPECT_EQ(raw_request(service.base(), "POST", "feedback",
                          vokra_daxel_base::pretty_json(post_of(install_a, 99, "", "x")))
                  .status,
              404);
}

TEST_F(SampleServiceTest, TheMakersReplyShowsUpAndMarksTheThreadReadUntilTheNextMessage) {
    SampleService service(options());
    Http http(service.base());
    ASSERT_EQ(send(http, post_of(install_a, std::nullopt, "com.vokra.basso", "It hums.")),
              "posted 1 1");
    now += 60;
    // A maker reply answers with the same posted body as a user message: thread 1, new message 2.
    const RawAnswer replied = raw_request(service.base(), "POST", "maker/reply",
                                          R"({"thread": 1, "text": "Fixed in 1.2.1.\nThanks!"})");
    EXPECT_EQ(replied.status, 200);
    EXPECT_EQ(replied.body, posted_body({1, 2}));
    const std::string first_part = "#1 about com.vokra.basso created " + at(0);
    const std::string messages = "  1 at " + at(0) + " user: It hums.\n  2 at " + at(60) +
                                 " vokra: Fixed in 1.2.1.\nThanks!\n";
    // A reply from vokra marks the thread read.
    EXPECT_EQ(threads(http, install_a), first_part + " read\n" + messages);

    // The user's next message makes the thread unread again.
    EXPECT_EQ(send(http, post_of(install_a, 1, "com.vokra.basso", "It works.")), "posted 1 3");
    EXPECT_EQ(threads(http, install_a),
              first_part + " unread\n" + messages + "  3 at " + at(60) + " user: It works.\n");
    // service.reply posts a maker reply directly, without HTTP, and gives the new message
    // identifier, here 4.
    const auto again = service.reply(1, "Good to hear.");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->message, 4);
    EXPECT_TRUE(threads(http, install_a).starts_with(first_part + " read\n"));

    const RawAnswer unknown =
        raw_request(service.base(), "POST", "maker/reply", R"({"thread": 7, "text": "Hi"})");
    // A reply to a missing thread answers 404 with reason Unknown.
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(unknown.body,
              refused_body({vokra_daxel_protocol::Reason::Unknown, "There is no thread #7."}));
}

TEST_F(SampleServiceTest, AnAutomaticReplyAnswersEveryNewMessageAtOnce) {
    SampleService service(options({10, 60, "Thanks! We read every message."}));
    Http http(service.base());
    EXPECT_EQ(send(http, post_of(install_a, std::nullopt, "daxel", "Hello")), "posted 1 1");
    // The automatic reply took identifier 2, so the user's second message is 3 and its reply 4.
    // All carry time at(0) because the clock never moves.
    EXPECT_EQ(send(http, post_of(install_a, 1, "daxel", "Again")), "posted 1 3");
    EXPECT_EQ(threads(http, install_a), "#1 about daxel created " + at(0) + " read\n" + "  1 at " +
                                            at(0) + " user: Hello\n" + "  2 at " + at(0) +
                                            " vokra: Thanks! We read every message.\n" + "  3 at " +
                                            at(0) + " user: Again\n" + "  4 at " + at(0) +
                                            " vokra: Thanks! We read every message.\n");
}

TEST_F(SampleServiceTest, TooManyMessagesInAShortTimeAreRefusedUntilTheWindowMovesOn) {
    // At most 3 messages per installation within 60 seconds.
    SampleService service(options({3, 60, std::nullopt}));
    Http http(service.base());
    // Messages go out at times 0, 10 and 20, and the clock ends at 30.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(send(http, post_of(install_a, std::nullopt, "", "message " + std::to_string(i))),
                  "posted " + std::to_string(i + 1) + " " + std::to_string(i + 1));
        now += 10;
    }
    const std::string too_many =
        "refused too_many: You have sent many messages in a short time. Please wait a minute and "
        "send this one again.";
    // The fourth message at time 30 falls in the same window as the first three and is refused.
    EXPECT_EQ(send(http, post_of(install_a, 1, "", "one more")), too_many);
    const RawAnswer raw =
        raw_request(service.base(), "POST", "feedback",
                    vokra_daxel_base::pretty_json(post_of(install_a, 1, "", "x")));
    EXPECT_EQ(raw.status, 429);
    // Retry-After counts the seconds until the oldest counted message leaves the window: sent at
    // 0, window 60, now 30, so 60 - 30 = 30.
    EXPECT_EQ(raw.retry_after, "30");
    // Refused messages are not kept and do not count; queries and other installations go on.
    EXPECT_EQ(threads(http, install_a).find("one more"), std::string::npos);
    // The limit is kept per installation: install_b's message is taken, with thread 4 and message
    // 4.
    EXPECT_EQ(send(http, post_of(install_b, std::nullopt, "", "other")), "posted 4 4");

    // At time 60 the message sent at 0 no longer counts, which leaves those sent at 10 and 20. The
    // new one makes three again, so the following message is refused.
    now += 30;  // the first message is now a minute old
    EXPECT_EQ(send(http, post_of(install_a, 1, "", "one more")), "posted 1 5");
    EXPECT_EQ(send(http, post_of(install_a, 1, "", "and another")), too_many);
}

TEST_F(SampleServiceTest, AWithdrawnInstallationIsRefusedWith403) {
    auto withdrawn = options();
    // install_b is withdrawn from the start, through options.
    withdrawn.withdrawn = {std::string(install_b)};
    SampleService service(withdrawn);
    Http http(service.base());
    const std::string sentence = "Feedback from this computer has been switched off by Vokra.";
    EXPECT_EQ(send(http, post_of(install_b, std::nullopt, "", "Hello")),
              "refused withdrawn: " + sentence);
    // Listing a withdrawn installation's threads is refused too, and the client reports it as a
    // refusal.
    EXPECT_EQ(threads(http, install_b), "Refused: " + sentence);
    EXPECT_EQ(send(http, post_of(install_a, std::nullopt, "", "Hello")), "posted 1 1");

    // maker/withdraw adds an installation to the withdrawn ones while the service runs. Its
    // earlier threads then can't be listed.
    const RawAnswer withdraw = raw_request(service.base(), "POST", "maker/withdraw",
                                           "{\"install_id\": \"" + std::string(install_a) + "\"}");
    EXPECT_EQ(withdraw.status, 200);
    EXPECT_EQ(threads(http, install_a), "Refused: " + sentence);
    const RawAnswer raw = raw_request(service.base(), "POST", "feedback/threads",
                                      "{\"install_id\": \"" + std::string(install_a) + "\"}");
    // The withdrawn refusal is HTTP 403 with a JSON body, unlike a fault page.
    EXPECT_EQ(raw.status, 403);
    EXPECT_EQ(raw.content_type, "application/json");
}

TEST_F(SampleServiceTest, ErrorPagesReachTheClientAsWrongAnswersUntilMended) {
    auto faulty = options();
    // A fault maps a path to the status it answers with; here the feedback path starts broken with
    // 502.
    faulty.faults = {{"feedback", 502}};
    SampleService service(faulty);
    Http http(service.base());
    // Sets or clears a fault through maker/fault and returns the status of that request. status is
    // spliced into the JSON as written, so "null" is sent as a JSON null.
    const auto fault = [&](const std::string& path, const std::string& status) {
        return raw_request(service.base(), "POST", "maker/fault",
                           "{\"path\": \"" + path + "\", \"status\": " + status + "}")
            .status;
    };
    EXPECT_EQ(send(http, post_of(install_a, std::nullopt, "", "Hello")),
              wrong + service.base() + "feedback: 502 Bad Gateway");
    ASSERT_EQ(fault("feedback/threads", "403"), 200);
    ASSERT_EQ(fault("index.json", "503"), 200);
    // The faulted listing is reported as an error, not a refusal: the client read the 403 page as
    // JSON and failed.
    EXPECT_TRUE(threads(http, install_a).starts_with("Error: " + wrong + "403 Forbidden: json: "))
        << threads(http, install_a);
    EXPECT_EQ(fetch(http, "index.json"),
              wrong + service.base() + "index.json: 503 Service Unavailable");
    const RawAnswer page = raw_request(service.base(), "POST", "feedback", "{}");
    EXPECT_EQ(page.status, 502);
    // Fault answers are HTML pages; the client only reads them as wrong answers.
    EXPECT_EQ(page.content_type, "text/html");
    EXPECT_TRUE(page.body.starts_with("<!DOCTYPE html>"));

    for (const char* path : {"feedback", "feedback/threads", "index.json"})
        EXPECT_EQ(fault(path, "null"), 200);
    // The message refused by the fault was not stored, so thread and message numbering still
    // starts at 1.
    EXPECT_EQ(send(http, post_of(install_a, std::nullopt, "", "Hello")), "posted 1 1");
    EXPECT_EQ(threads(http, install_a),
              "#1 about  created " + at(0) + " unread\n  1 at " + at(0) + " user: Hello\n");
    EXPECT_TRUE(fetch(http, "index.json").starts_with("body: {"));

    // The maker's own endpoints can't be broken, and a fault needs a status that is one.
    EXPECT_EQ(fault("maker/fault", "502"), 400);
    EXPECT_EQ(fault("", "502"), 400);
    EXPECT_EQ(fault("feedback", "99"), 400);
    EXPECT_EQ(fault("feedback", "600"), 400);
    EXPECT_EQ(fault("feedback", "4294967798"), 400);
    // The rejected fault requests changed nothing: thread 1 still takes messages.
    EXPECT_EQ(send(http, post_of(install_a, 1, "", "Still here")), "posted 1 2");
}

TEST_F(SampleServiceTest, UnreadableOrEmptyRequestsAreRefusedAsBadRequests) {
    SampleService service(options());
    // A well-formed message to thread 12 in pretty JSON; each case changes one part of it.
    const std::string post = vokra_daxel_base::pretty_json(post_of(install_a, 12, "", "Hi"));
    const auto replaced = [&](std::string_view from, std::string_view to) {
        std::string body = post;
        // Replaces the first occurrence only. from must occur in post, because find returning npos
        // would make replace throw.
        body.replace(body.find(from), from.size(), to);
        return body;
    };
    const std::string unreadable = "The service could not read this request: ";
    const struct {
        std::string_view path;
        std::string body;
        std::string message;  // a final "…" matches a prefix
    } cases[] = {
        {"feedback", "", unreadable + "EOF while parsing a value at line 1 column 0."},
        {"feedback", "{\"install_id\": \"" + std::string(install_a) + "\"}",
         unreadable + "missing field `about` at line 1 column 50."},
        {"feedback", replaced("\"thread\": 12", "\"thread\": \"12\""),
         unreadable + "invalid type: string \"12\", expected i64 at line 3 column 16."},
        {"feedback", replaced("\"formats\": [", "\"formats\": [1, "),
         unreadable + "invalid type: …"},
        {"feedback", post + " ok", unreadable + "trailing characters at …"},
        {"feedback", replaced(std::string(install_a), "ABC"),
         "The installation's identifier is not 32 lowercase hexadecimal digits."},
        {"feedback", replaced("\"text\": \"Hi\"", "\"text\": \" \\n \""), "The message is empty."},
        {"feedback/threads", "[]",
         unreadable + "invalid type: sequence, expected struct ThreadsQuery …"},
        {"feedback/threads", R"({"install_id": "0123"})",
         "The installation's identifier is not 32 lowercase hexadecimal digits."},
        {"maker/reply", R"({"thread": 1})", unreadable + "missing field `text` …"},
        {"maker/withdraw", R"({"id": "x"})", unreadable + "missing field `install_id` …"},
    };
    for (const auto& c : cases) {
        const RawAnswer answer = raw_request(service.base(), "POST", std::string(c.path), c.body);
        EXPECT_EQ(answer.status, 400) << c.path << " " << c.body;
        const auto refused =
            vokra_daxel_protocol::read_answer<vokra_daxel_protocol::Refused>(answer.body);
        ASSERT_TRUE(refused) << answer.body;
        EXPECT_EQ(refused->reason, vokra_daxel_protocol::Reason::BadRequest);
        std::string expected = c.message;
        // The ellipsis is a multi-byte character, so its byte length in the source is removed, not
        // one char.
        if (expected.ends_with("…")) {
            expected.resize(expected.size() - std::string_view("…").size());
            EXPECT_TRUE(refused->message.starts_with(expected)) << refused->message;
        } else {
            EXPECT_EQ(refused->message, expected);
        }
    }
    // Each path accepts one method: feedback only POST, maker/log only GET.
    EXPECT_EQ(raw_request(service.base(), "GET", "feedback").status, 405);
    EXPECT_EQ(raw_request(service.base(), "POST", "maker/log").status, 405);
}

TEST_F(SampleServiceTest, TheFeedbackStoreSeesTheMakersReplyAsNewsOnce) {
    // A limit of two messages a minute. The clock never moves, so the third user message below is
    // refused.
    SampleService service(options({2, 60, std::nullopt}));
    vokra_daxel_testkit::TempFolder home;
    auto store = vokra_daxel::feedback::FeedbackStore::open(home.path(), Http(service.base()));
    const auto context = post_of(install_a, std::nullopt, "", "").context;
    // The store trims the name before sending: the last request in the service's log carries
    // "Ann".
    const auto sent =
        store.send(install_a, {std::nullopt, "daxel", "Hello", "  Ann  ", std::nullopt}, context);
    ASSERT_TRUE(sent) << sent.error().text();
    EXPECT_EQ(sent->thread, 1);
    EXPECT_NE(service.requests().back().body.find("\"name\": \"Ann\""), std::string::npos);

    auto listed = store.refresh_threads(install_a);
    ASSERT_TRUE(listed) << listed.error().text();
    ASSERT_EQ(listed->size(), 1u);
    // Before any maker reply there is nothing unseen.
    EXPECT_FALSE(store.has_unseen_replies(listed->front()));

    // A reply from the maker makes the thread read and counts as unseen news until record_seen.
    ASSERT_TRUE(service.reply(1, "Hello Ann."));
    listed = store.refresh_threads(install_a);
    ASSERT_TRUE(listed) << listed.error().text();
    EXPECT_TRUE(listed->front().read);
    EXPECT_TRUE(store.has_unseen_replies(listed->front()));
    ASSERT_TRUE(store.record_seen(listed->front()));
    // After record_seen the same reply no longer counts as news, so it shows up only once.
    EXPECT_FALSE(store.has_unseen_replies(listed->front()));

    ASSERT_TRUE(store.send(install_a, {1, "daxel", "Thanks", std::nullopt, std::nullopt}, context));
    // The maker's reply did not count toward the limit: "Hello" and "Thanks" are the two allowed,
    // and this third message is refused.
    const auto refused =
        store.send(install_a, {1, "daxel", "One more", std::nullopt, std::nullopt}, context);
    ASSERT_FALSE(refused);
    // The 429 answer reaches the store's caller as an Error::Refused carrying the service's
    // sentence.
    EXPECT_TRUE(refused.error().is<vokra_daxel::Error::Refused>());
    EXPECT_EQ(refused.error().text(),
              "You have sent many messages in a short time. Please wait a minute and send this one "
              "again.");
}

TEST_F(SampleServiceTest, TheLogShowsEveryRequestWithItsBody) {
    SampleService service(options());
    Http http(service.base());
    const auto post = post_of(install_a, std::nullopt, "com.vokra.basso", "It \"hums\".");
    ASSERT_EQ(send(http, post), "posted 1 1");
    ASSERT_TRUE(fetch(http, "index.sig").starts_with("body: "));
    const RawAnswer log = raw_request(service.base(), "GET", "maker/log");
    EXPECT_EQ(log.status, 200);
    // The log is a pretty JSON array in request order. Each entry holds method, target and body,
    // the body being the request text stored as a JSON string.
    const std::string expected_start =
        "[\n  {\n    \"method\": \"POST\",\n    \"target\": \"/feedback\",\n"
        "    \"body\": " +
        vokra_daxel_base::json_string(vokra_daxel_base::pretty_json(post)) +
        "\n  },\n  {\n    \"method\": \"GET\",\n    \"target\": \"/index.sig\",\n";
    EXPECT_TRUE(log.body.starts_with(expected_start)) << log.body;
}

TEST_F(SampleServiceTest, MessagesSentAtTheSameTimeAreAllKeptWithDistinctIdentifiers) {
    // The limit is high enough that none of the 200 messages is refused.
    SampleService service(options({1000, 60, std::nullopt}));
    constexpr int senders = 8;
    constexpr int each = 25;
    // 31 zeros and one digit give each sender a distinct identifier of 32 hex digits.
    const auto install_id = [](int sender) {
        return std::string(31, '0') + std::to_string(sender);
    };
    std::vector<std::thread> threads_of_senders;
    for (int sender = 0; sender < senders; ++sender) {
        threads_of_senders.emplace_back([&, sender] {
            Http http(service.base());
            // The answers are not checked here. The listings afterwards show whether every message
            // was kept.
            for (int i = 0; i < each; ++i)
                http.post_feedback(
                    post_of(install_id(sender), std::nullopt, "", "message " + std::to_string(i)));
        });
    }
    for (auto& thread : threads_of_senders) thread.join();

    Http http(service.base());
    std::set<std::int64_t> thread_ids;
    std::set<std::int64_t> message_ids;
    for (int sender = 0; sender < senders; ++sender) {
        const auto list = http.feedback_threads(install_id(sender));
        ASSERT_TRUE(list) << list.error().text();
        // Each message opens a new thread, so every installation has exactly 25.
        EXPECT_EQ(list->size(), std::size_t{each});
        for (const auto& thread : *list) {
            thread_ids.insert(thread.id);
            for (const auto& message : thread.messages) message_ids.insert(message.id);
        }
    }
    EXPECT_EQ(thread_ids.size(), std::size_t{senders * each});
    EXPECT_EQ(message_ids.size(), std::size_t{senders * each});
    // With 200 distinct identifiers and the highest being 200, message identifiers run 1 to 200
    // without gaps or repeats.
    EXPECT_EQ(*message_ids.rbegin(), senders * each);
}

}  // namespace
}  // namespace vokra_daxel_sample_service
