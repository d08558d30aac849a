/*
 * Drives FeedbackStore against a local TestService, in a fresh temporary home folder for each
 * test. Each test sets the service's answer for "feedback" or "feedback/threads", opens a store on
 * the folder, and calls send, refresh_threads, fetch_threads, record_seen or record_all_seen. It
 * then checks the requests the service logged, the store's kept() state and the exact bytes of
 * every file in the folder. A files() snapshot taken before the calls is how "nothing written" is
 * proved, and the "earlier" record is the starting file for most tests.
 */
#include "installer/feedback/feedback_store.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include <nlohmann/json.hpp>

#include "tools/sample-service/answer_writers.hpp"
#include "tools/test-service/test_service.hpp"
#include "tools/testkit/file_replacements.hpp"
#include "tools/testkit/temp_folder.hpp"

namespace vokra_daxel::feedback {
namespace {

using namespace vokra_daxel_test_service;
using testing::file_text;
using testing::FileReplacements;
using testing::TempFolder;
using testing::write_file;
namespace records = vokra_daxel_protocol::feedback;

constexpr std::string_view install_id = "0123456789abcdef0123456789abcdef";

// Only the id and whether the maker wrote it vary between messages; the news rules depend on just
// these two.
records::Message message(std::int64_t id, bool from_vokra) {
    return records::Message{id, 1700000000, from_vokra, "words"};
}
const bool maker = true;
const bool user = false;

// Only the id and the messages vary; the product and the other fields are the same for every
// thread.
records::TesterThread thread(std::int64_t id, std::vector<records::Message> messages = {}) {
    return records::TesterThread{id, "com.vokra.tide", 1700000000, false, std::move(messages)};
}

// The service's answer body listing these threads.
std::string threads_body(const std::vector<records::TesterThread>& threads) {
    // Using the sample service's own writer keeps these bodies in the service's format.
    return vokra_daxel_sample_service::threads_body(threads);
}

// The answer to a successful post: the thread's id and the new message's id.
std::string posted_body(std::int64_t thread, std::int64_t message) {
    return R"({"thread": )" + std::to_string(thread) + R"(, "message": )" +
           std::to_string(message) + "}";
}

// The POST body checked in the send test expects exactly these values.
records::Context sample_context() {
    return records::Context{"0.1.9",
                            "macos-universal",
                            "macos",
                            {"CLAP"},
                            {records::InstalledProduct{"com.vokra.tide", "1.2.0"}},
                            std::nullopt};
}

// There is no thread id, so the message starts a new thread. The text's spaces are kept on
// purpose: the request body shows the text is sent untrimmed, unlike name and e-mail.
Outgoing new_message(std::optional<std::string> name = std::nullopt,
                     std::optional<std::string> email = std::nullopt) {
    return Outgoing{std::nullopt, "com.vokra.tide", "  It hums.  ", std::move(name),
                    std::move(email)};
}

class FeedbackStoreTest : public ::testing::Test {
protected:
    // Proxy variables are cleared so settings in the environment cannot send requests anywhere but
    // the local test service.
    FeedbackStoreTest() {
        for (const char* name :
             {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            ::unsetenv(name);
    }

    TempFolder home;
    TestService service;

    std::filesystem::path file() const { return home / "feedback.json"; }
    FeedbackStore open_store() { return FeedbackStore::open(home.path(), Http(service.base())); }
    // Writes a starting file directly, without going through a store.
    void keep(const Kept& kept) { write_file(file(), kept_json(kept)); }

    // Every file in the home folder with its bytes: what a "nothing is written" check compares.
    std::map<std::string, std::string> files() const {
        std::map<std::string, std::string> out;
        for (const auto& entry : std::filesystem::directory_iterator(home.path()))
            out[entry.path().filename().string()] = file_text(entry.path());
        return out;
    }

    // Filters the service's log by request path, such as "/feedback".
    std::vector<LoggedRequest> requests_to(std::string_view target) const {
        std::vector<LoggedRequest> out;
        for (auto& request : service.requests())
            if (request.target == target) out.push_back(request);
        return out;
    }
};

// Thread 7 is seen at 7 and thread -5 at 2, and both contact fields are set. Tests check that
// these values survive, are replaced, or stay untouched.
const Kept earlier{Contact{"Old", "old@example.com"}, {{7, 7}, {-5, 2}}};

// The folder "not/yet" does not exist. An empty threads answer ("{}") changes nothing, so no
// folder or file appears in home. Only the send, which records thread -5, creates the folders and
// writes the file.
TEST_F(FeedbackStoreTest, AFirstRunOpensEmptyAndWritesNothingUntilSomethingChanges) {
    const auto folder = home / "not" / "yet";
    service.answer("feedback/threads", Answer::json(200, "{}"));
    auto store = FeedbackStore::open(folder, Http(service.base()));
    EXPECT_EQ(store.path(), folder / "feedback.json");
    EXPECT_EQ(store.kept(), Kept{});

    const auto threads = store.refresh_threads(install_id);
    ASSERT_TRUE(threads) << threads.error().text();
    EXPECT_TRUE(threads->empty());
    EXPECT_TRUE(std::filesystem::is_empty(home.path()));

    service.answer("feedback", Answer::json(201, posted_body(-5, 1)));
    ASSERT_TRUE(store.send(install_id, new_message(), sample_context()));
    EXPECT_EQ(file_text(folder / "feedback.json"), R"({
  "contact": {
    "name": null,
    "email": null
  },
  "threads": {
    "-5": 0
  }
})");
}

// The name "  Ann  " is trimmed to "Ann" and the blank e-mail becomes null. The new thread 12 is
// recorded with seen 0, not with the posted message id 40.
TEST_F(FeedbackStoreTest, SendPostsTheTrimmedContactAndRecordsTheNewThread) {
    service.answer("feedback", Answer::json(201, posted_body(12, 40)));
    auto store = open_store();
    const auto posted = store.send(install_id, new_message("  Ann  ", "   "), sample_context());
    ASSERT_TRUE(posted) << posted.error().text();
    EXPECT_EQ(posted->thread, 12);
    EXPECT_EQ(posted->message, 40);

    const auto sent = requests_to("/feedback");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].body, R"({
  "install_id": "0123456789abcdef0123456789abcdef",
  "thread": null,
  "about": "com.vokra.tide",
  "name": "Ann",
  "email": null,
  "text": "  It hums.  ",
  "context": {
    "daxel_version": "0.1.9",
    "platform": "macos-universal",
    "os": "macos",
    "formats": [
      "CLAP"
    ],
    "installed": [
      {
        "id": "com.vokra.tide",
        "version": "1.2.0"
      }
    ],
    "last_problem": null
  }
})");
    EXPECT_EQ(file_text(file()), R"({
  "contact": {
    "name": "Ann",
    "email": null
  },
  "threads": {
    "12": 0
  }
})");
    // The memory matches the file just written.
    EXPECT_EQ(store.kept(), (Kept{Contact{"Ann", std::nullopt}, {{12, 0}}}));
}

TEST_F(FeedbackStoreTest, TheContactBecomesExactlyWhatWasSent) {
    const struct {
        std::optional<std::string> name;
        std::optional<std::string> email;
        Contact stored;
    } cases[] = {
        {"Ann", std::nullopt, {"Ann", std::nullopt}},
        {std::nullopt, std::nullopt, {}},
        {"   ", " \t ann@example.com\n", {std::nullopt, "ann@example.com"}},
        {"\xC2\xA0"
         "Ann Lee\xE2\x80\x83",
         "",
         {"Ann Lee", std::nullopt}},
    };
    service.answer("feedback", Answer::json(201, posted_body(7, 50)));
    for (const auto& c : cases) {
        // Rewriting the starting file for each case keeps the cases independent of each other.
        keep(earlier);
        auto store = open_store();
        ASSERT_TRUE(store.send(install_id, new_message(c.name, c.email), sample_context()));
        EXPECT_EQ(store.kept().contact, c.stored) << c.name.value_or("<none>");
        EXPECT_EQ(try_read_kept(file())->contact, c.stored);

        // The fields sent in the request match what was stored: a JSON null when a field is
        // absent.
        const auto body = nlohmann::json::parse(service.requests().back().body);
        EXPECT_EQ(body["name"], c.stored.name ? nlohmann::json(*c.stored.name) : nlohmann::json());
        EXPECT_EQ(body["email"],
                  c.stored.email ? nlohmann::json(*c.stored.email) : nlohmann::json());
    }
}

// Posting message 51 to known thread 7 leaves its seen value at 7. It is not reset to 0 and not
// set to 51. The e-mail becomes null because the contact is replaced by the one sent, which
// carried no e-mail.
TEST_F(FeedbackStoreTest, AMessageAddedToAKnownThreadKeepsItsSeenValue) {
    keep(earlier);
    service.answer("feedback", Answer::json(201, posted_body(7, 51)));
    auto store = open_store();
    Outgoing reply = new_message("Old");
    reply.thread = 7;
    ASSERT_TRUE(store.send(install_id, reply, sample_context()));

    EXPECT_EQ(nlohmann::json::parse(service.requests().back().body)["thread"], 7);
    EXPECT_EQ(file_text(file()), R"({
  "contact": {
    "name": "Old",
    "email": null
  },
  "threads": {
    "-5": 2,
    "7": 7
  }
})");
    // The save kept the file as it was before as feedback.json.previous.
    EXPECT_EQ(file_text(home / "feedback.json.previous"), kept_json(earlier));
}

// A 4xx answer with a JSON reason and message is a refusal, and its text is the service's message,
// as with 429 and 403. A 500 is a wrong answer even when its body is a valid post, and so is a 201
// with an empty body. A 404 with an HTML body is a wrong answer, not a refusal.
TEST_F(FeedbackStoreTest, AFailedSendChangesNothing) {
    const struct {
        Answer answer;
        std::string text;
    } cases[] = {
        {Answer::json(429, R"({"reason": "too_many", "message": "Slow down, please."})"),
         "Slow down, please."},
        {Answer::json(403, R"({"reason": "withdrawn", "message": "This test has ended."})"),
         "This test has ended."},
        {Answer::json(500, posted_body(7, 1)),
         "the daxel's service answered wrongly: " + service.base() +
             "feedback: 500 Internal Server Error"},
        {Answer::json(201, ""),
         "the daxel's service answered wrongly: json: EOF while parsing a value at line 1 column "
         "0"},
        {Answer::json(404, "<html></html>"),
         "the daxel's service answered wrongly: 404 Not Found: json: expected value at line 1 "
         "column 1"},
    };
    keep(earlier);
    const auto before = files();
    for (const auto& c : cases) {
        service.answer("feedback", c.answer);
        auto store = open_store();
        const auto posted =
            store.send(install_id, new_message("New", "new@example.com"), sample_context());
        ASSERT_FALSE(posted);
        EXPECT_EQ(posted.error().text(), c.text);
        // For 404 with "<html></html>", the status part holds but the body does not start with
        // '{', so the error is not Refused.
        EXPECT_EQ(posted.error().is<Error::Refused>(),
                  c.answer.status / 100 == 4 && c.answer.body[0] == '{');
        EXPECT_EQ(store.kept(), earlier);
        EXPECT_EQ(files(), before);
    }
}

// Http points at a local port where the test expects no service. Both the post and the thread
// fetch fail as Unreachable, and neither memory nor the folder changes.
TEST_F(FeedbackStoreTest, AnUnreachableServiceChangesNothing) {
    keep(earlier);
    const auto before = files();
    auto store = FeedbackStore::open(home.path(), Http("http://127.0.0.1:1/"));
    const auto posted = store.send(install_id, new_message("New"), sample_context());
    ASSERT_FALSE(posted);
    EXPECT_TRUE(posted.error().is<Error::Unreachable>()) << posted.error().text();
    const auto threads = store.refresh_threads(install_id);
    ASSERT_FALSE(threads);
    EXPECT_TRUE(threads.error().is<Error::Unreachable>()) << threads.error().text();
    EXPECT_EQ(store.kept(), earlier);
    EXPECT_EQ(files(), before);
}

// A directory named feedback.json.partial makes the save fail, and the error names that path. The
// service had already accepted the post, a single request. Memory holds the new contact and thread
// 9 at 0 beside earlier's threads, while the file on disk still holds earlier.
TEST_F(FeedbackStoreTest, AFileThatCantBeWrittenFailsTheSendButTheChangeStaysInMemory) {
    keep(earlier);
    std::filesystem::create_directory(home / "feedback.json.partial");
    service.answer("feedback", Answer::json(201, posted_body(9, 60)));
    auto store = open_store();
    const auto posted = store.send(install_id, new_message("New"), sample_context());
    ASSERT_FALSE(posted);
    EXPECT_EQ(posted.error().text(),
              display(home / "feedback.json.partial") + ": Is a directory (os error 21)");
    EXPECT_EQ(requests_to("/feedback").size(), 1u);
    EXPECT_EQ(store.kept(), (Kept{Contact{"New", std::nullopt}, {{-5, 2}, {7, 7}, {9, 0}}}));
    EXPECT_EQ(file_text(file()), kept_json(earlier));
}

// The home folder would sit under a plain file, so it cannot be created. The send fails with an Io
// error naming the folder.
TEST_F(FeedbackStoreTest, AHomeFolderThatCantBeMadeFailsTheSaveWithItsPath) {
    write_file(home / "plain-file", "");
    const auto folder = home / "plain-file" / "home";
    service.answer("feedback", Answer::json(201, posted_body(9, 60)));
    auto store = FeedbackStore::open(folder, Http(service.base()));
    const auto posted = store.send(install_id, new_message(), sample_context());
    ASSERT_FALSE(posted);
    EXPECT_TRUE(posted.error().is<Error::Io>());
    EXPECT_EQ(posted.error().text(), display(folder) + ": Not a directory (os error 20)");
}

// The threads come back in the answer's order: 12, -7, 7, 3. The new threads -7, 3 and 12 are
// recorded at 0, and -7 stays at 0 even though it has a maker message, since refresh marks nothing
// as seen. Thread 7 keeps 7. The request body carries only the install id.
TEST_F(FeedbackStoreTest, RefreshRecordsNewThreadsAndGivesThemInTheServicesOrder) {
    keep(earlier);
    service.answer("feedback/threads",
                   Answer::json(200, threads_body({thread(12), thread(-7, {message(3, maker)}),
                                                   thread(7), thread(3)})));
    auto store = open_store();
    const auto threads = store.refresh_threads(install_id);
    ASSERT_TRUE(threads) << threads.error().text();
    std::vector<std::int64_t> ids;
    for (const auto& t : *threads) ids.push_back(t.id);
    EXPECT_EQ(ids, (std::vector<std::int64_t>{12, -7, 7, 3}));
    ASSERT_EQ((*threads)[1].messages.size(), 1u);

    const auto asked = requests_to("/feedback/threads");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].body, "{\n  \"install_id\": \"0123456789abcdef0123456789abcdef\"\n}");
    EXPECT_EQ(file_text(file()), R"({
  "contact": {
    "name": "Old",
    "email": "old@example.com"
  },
  "threads": {
    "-7": 0,
    "-5": 2,
    "3": 0,
    "7": 7,
    "12": 0
  }
})");
}

// Known threads, even with a newer maker message, and an empty answer both leave memory and every
// file unchanged.
TEST_F(FeedbackStoreTest, RefreshBringingOnlyKnownThreadsWritesNothing) {
    keep(earlier);
    const auto before = files();
    for (const std::string& body :
         {threads_body({thread(7, {message(9, maker)}), thread(-5)}), std::string("{}")}) {
        service.answer("feedback/threads", Answer::json(200, body));
        auto store = open_store();
        ASSERT_TRUE(store.refresh_threads(install_id));
        EXPECT_EQ(store.kept(), earlier);
        EXPECT_EQ(files(), before);
    }
}

// A 410 with a reason gives the service's message as the text. A 503 is a wrong answer even with a
// JSON body. A 200 whose thread lacks the `created` field fails to parse.
TEST_F(FeedbackStoreTest, AFailedRefreshChangesNothing) {
    keep(earlier);
    const auto before = files();
    const struct {
        Answer answer;
        std::string text;
    } cases[] = {
        {Answer::json(410, R"({"reason": "expired", "message": "The beta is over."})"),
         "The beta is over."},
        {Answer::json(503, "{}"), "the daxel's service answered wrongly: " + service.base() +
                                      "feedback/threads: 503 Service Unavailable"},
        {Answer::json(200, R"({"threads": [{"id": 99}]})"),
         "the daxel's service answered wrongly: json: missing field `created` at line 1 column 23"},
    };
    for (const auto& c : cases) {
        service.answer("feedback/threads", c.answer);
        auto store = open_store();
        const auto threads = store.refresh_threads(install_id);
        ASSERT_FALSE(threads);
        EXPECT_EQ(threads.error().text(), c.text);
        EXPECT_EQ(store.kept(), earlier);
        EXPECT_EQ(files(), before);
    }
}

// The fetch succeeded but the save failed, so the caller gets the Io error and no threads. Thread
// 4 is still recorded at 0 in memory.
TEST_F(FeedbackStoreTest, ARefreshWhoseSaveFailsGivesTheErrorAndNoThreads) {
    std::filesystem::create_directory(home / "feedback.json.partial");
    service.answer("feedback/threads", Answer::json(200, threads_body({thread(4)})));
    auto store = open_store();
    const auto threads = store.refresh_threads(install_id);
    ASSERT_FALSE(threads);
    EXPECT_TRUE(threads.error().is<Error::Io>()) << threads.error().text();
    EXPECT_EQ(store.kept().threads, (std::map<std::int64_t, std::int64_t>{{4, 0}}));
}

// The file records thread 1 at 0, thread 2 at 12 and thread 3 at -10. A thread has news only when
// some maker message id exceeds its seen value. User messages never count, and message order does
// not matter: with 13 then 11, the 13 is news. The address is never contacted here.
TEST(FeedbackNewsTest, OnlyAMakerMessageNewerThanTheSeenOneIsNews) {
    TempFolder home;
    write_file(home / "feedback.json", kept_json(Kept{{}, {{1, 0}, {2, 12}, {3, -10}}}));
    const auto store = FeedbackStore::open(home.path(), Http("http://127.0.0.1:1/"));
    const struct {
        records::TesterThread thread;
        bool news;
    } cases[] = {
        {thread(1), false},
        {thread(1, {message(5, user), message(6, user)}), false},
        {thread(1, {message(12, maker)}), true},
        {thread(1, {message(0, maker)}), false},
        {thread(2, {message(12, maker)}), false},
        {thread(2, {message(11, maker), message(30, user)}), false},
        {thread(2, {message(13, maker), message(11, maker)}), true},
        {thread(3, {message(-9, maker)}), true},
        {thread(3, {message(-11, maker)}), false},
        {thread(4, {message(1, maker)}), true},  // not recorded: seen counts as 0
        {thread(4, {message(-3, maker)}), false},
        {thread(4, {message(0, maker)}), false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(store.has_unseen_replies(cases[i].thread), cases[i].news) << "case " << i;
}

// Messages 12 and 8 are from the maker and 20 is from the user. The newest maker message is 12,
// whatever the order, so 4 is recorded at 12. The user's 20 is ignored.
TEST_F(FeedbackStoreTest, RecordSeenRecordsTheNewestMakerMessageAndEndsTheNews) {
    keep(Kept{{}, {{4, 0}}});
    auto store = open_store();
    const auto t = thread(4, {message(12, maker), message(20, user), message(8, maker)});
    EXPECT_TRUE(store.has_unseen_replies(t));
    ASSERT_TRUE(store.record_seen(t));
    EXPECT_FALSE(store.has_unseen_replies(t));
    EXPECT_EQ(file_text(file()), R"({
  "contact": {
    "name": null,
    "email": null
  },
  "threads": {
    "4": 12
  }
})");

    // A thread not recorded yet gains its entry.
    ASSERT_TRUE(store.record_seen(thread(-2, {message(5, maker)})));
    EXPECT_EQ(store.kept().threads, (std::map<std::int64_t, std::int64_t>{{-2, 5}, {4, 12}}));
    // The second save left the file equal to memory, with both threads in it.
    EXPECT_EQ(try_read_kept(file()), store.kept());
}

// None of these threads has news. Maker 6 is below the recorded 7, and maker 7 equals it. Some
// threads have no messages or only user messages. Unrecorded thread 30's maker -4 is not above 0,
// so not even an entry is added.
TEST_F(FeedbackStoreTest, RecordSeenWritesNothingWithoutANewerMakerMessage) {
    keep(earlier);  // thread 7 seen at 7, thread -5 at 2
    const auto before = files();
    auto store = open_store();
    for (const auto& t :
         {thread(7, {message(6, maker), message(9, user)}), thread(7, {message(7, maker)}),
          thread(7), thread(-5, {message(1, user)}), thread(30, {message(-4, maker)})}) {
        ASSERT_TRUE(store.record_seen(t));
        EXPECT_EQ(store.kept(), earlier);
        EXPECT_EQ(files(), before);
    }
}

// The expected state is built first by refresh_threads and then record_seen on each thread.
// record_all_seen must then leave the same memory and bytes from a single save. Expected values:
// -5 stays 2, 7 becomes 9, 30 is 0, 31 takes the largest maker id 44, and 32 is 0.
TEST_F(FeedbackStoreTest, RecordAllSeenLeavesWhatEachThreadsRecordDoesInOneSave) {
    const std::vector<records::TesterThread> threads{
        thread(7, {message(9, maker), message(12, user)}),  // news: 9 > 7
        thread(-5, {message(1, maker)}),                    // seen at 2 already
        thread(30, {message(-4, maker)}),                   // new, a reply of -4 is no news
        thread(31, {message(40, maker), message(44, maker), message(41, maker)}),  // new, 44
        thread(32, {message(50, user)}),                                           // new, no reply
    };
    service.answer("feedback/threads", Answer::json(200, threads_body(threads)));

    // Thread by thread, as recording one thread at a time leaves it.
    keep(earlier);
    auto one_by_one = open_store();
    ASSERT_TRUE(one_by_one.refresh_threads(install_id));
    for (const auto& t : threads) ASSERT_TRUE(one_by_one.record_seen(t));
    const std::string expected = file_text(file());
    EXPECT_EQ(one_by_one.kept().threads,
              (std::map<std::int64_t, std::int64_t>{{-5, 2}, {7, 9}, {30, 0}, {31, 44}, {32, 0}}));

    keep(earlier);
    auto store = open_store();
    // Counts renames onto feedback.json in home, which is how a completed save shows up.
    FileReplacements saves(home.path());
    const auto fetched = store.fetch_threads(install_id);
    ASSERT_TRUE(fetched) << fetched.error().text();
    ASSERT_EQ(fetched->size(), threads.size());
    for (std::size_t i = 0; i < threads.size(); ++i) EXPECT_EQ((*fetched)[i].id, threads[i].id);
    // Fetching leaves memory unchanged and performs no save.
    EXPECT_EQ(store.kept(), earlier);  // fetching records nothing
    EXPECT_EQ(saves.renamed_to("feedback.json"), 0);
    ASSERT_TRUE(store.record_all_seen(*fetched));
    EXPECT_EQ(saves.renamed_to("feedback.json"), 1);
    EXPECT_EQ(store.kept(), one_by_one.kept());
    EXPECT_EQ(file_text(file()), expected);

    // Nothing newer: nothing written.
    const auto before = files();
    // Repeating with the same threads finds nothing new or newer, so no rename happens and the
    // folder stays byte-identical.
    ASSERT_TRUE(store.record_all_seen(threads));
    EXPECT_EQ(saves.renamed_to("feedback.json"), 0);
    EXPECT_EQ(files(), before);
}

// Thread 3 is new, so a save is needed. The save fails because the folder cannot be made under a
// plain file.
TEST_F(FeedbackStoreTest, RecordAllSeenWhoseSaveFailsGivesTheError) {
    write_file(home / "plain-file", "");
    const auto folder = home / "plain-file" / "home";
    auto store = FeedbackStore::open(folder, Http(service.base()));
    const auto saved = store.record_all_seen({thread(3)});
    ASSERT_FALSE(saved);
    EXPECT_TRUE(saved.error().is<Error::Io>());
    EXPECT_EQ(saved.error().text(), display(folder) + ": Not a directory (os error 20)");
}

// The current file is unreadable because of its trailing "\n}", so open uses the previous copy. No
// file is moved, renamed or rewritten.
TEST_F(FeedbackStoreTest, OpenFallsBackToThePreviousCopyAndNeverRenames) {
    write_file(file(), kept_json(earlier) + "\n}");
    write_file(home / "feedback.json.previous",
               kept_json(Kept{Contact{"Before", std::nullopt}, {{1, 1}}}));
    auto before = files();
    EXPECT_EQ(open_store().kept(), (Kept{Contact{"Before", std::nullopt}, {{1, 1}}}));
    EXPECT_EQ(files(), before);

    // Now the previous copy is unreadable too ("threads" is an array), so open starts from an
    // empty Kept and still changes nothing.
    write_file(home / "feedback.json.previous", "{\"threads\": []}");
    before = files();
    EXPECT_EQ(open_store().kept(), Kept{});
    EXPECT_EQ(files(), before);
}

}  // namespace
}  // namespace vokra_daxel::feedback
