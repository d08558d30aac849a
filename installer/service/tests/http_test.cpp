/*
 * Tests the service client against loopback services the tests control: a scripted service whose
 * per-path answers set status, framing, encoding, pace and stalls, a raw service that sends fixed
 * bytes and logs what it receives, and a proxy that logs request lines. Helpers turn each fetch,
 * feedback post or threads query into one outcome string, so case tables can check status
 * handling, error texts and body limits with one comparison per case. The fixture gives each test
 * a fresh service and a client on its base address, with every proxy variable cleared. Other tests
 * build their own clients with short time bounds or the fixture authority for TLS.
 */
#include "installer/service/http.hpp"
#include "installer/core/constants.hpp"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/time.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "base/json_writer.hpp"
#include "installer/service/status_text.hpp"
#include "tools/test-service/raw_service.hpp"
#include "tools/test-service/socket.hpp"
#include "tools/test-service/stand_in_proxy.hpp"
#include "tools/test-service/test_service.hpp"
#include "tools/testkit/fixtures.hpp"
#include "tools/testkit/temp_folder.hpp"

namespace vokra_daxel {
namespace {
using namespace vokra_daxel_test_service;
using namespace std::chrono_literals;

// Each Unreachable or AnsweredWrongly error text starts with one of these prefixes, so tests can
// tell the two cases apart by text as well as by case.
constexpr std::string_view unreachable = "the daxel's service can't be reached: ";
constexpr std::string_view answered_wrongly = "the daxel's service answered wrongly: ";

// Both spellings of each variable are listed because the proxy tests below show the client honours
// the lower-case and the upper-case http_proxy alike.
const char* const proxy_variables[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                       "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};

// Sets environment variables for one test and clears every proxy variable before and after,
// so that a proxy set on the machine never reaches the loopback services.
class ScopedEnvironment {
public:
    // Clearing on construction keeps a proxy set in the shell away from the loopback services;
    // clearing on destruction keeps one test's setting from reaching the next test in the same
    // process.
    ScopedEnvironment() { clear(); }
    ~ScopedEnvironment() { clear(); }
    // The final 1 makes setenv overwrite any earlier value of the same name.
    void set(const char* name, const std::string& value) { ::setenv(name, value.c_str(), 1); }

private:
    // Static because it touches only the process environment, not the object.
    static void clear() {
        for (const char* name : proxy_variables) ::unsetenv(name);
    }
};

// Resolves a name under the test fixtures folder to a plain string, the form the TLS options and
// HttpTestSettings::ca_file take.
std::string fixture(std::string_view name) {
    return vokra_daxel_testkit::fixture_path(name).string();
}

// Options for a service that speaks TLS with the fixture certificate and key; a client only
// accepts it when given the fixture authority (see trusting_test_authority).
ServiceOptions https_options() {
    return ServiceOptions{0, TlsFiles{fixture("tls/server.pem"), fixture("tls/server-key.pem")}};
}

// Aggregate order gives ca_file the fixture authority and stall_limit 60 s; every other bound
// keeps its default: 60 s slow window, 100 bytes a second, 300 s for a head, 600 s for a document.
HttpTestSettings trusting_test_authority() { return HttpTestSettings{fixture("tls/ca.pem"), 60s}; }

// Fills from offset 0, giving the same bytes that Answer::generated and generated_byte produce,
// which lets tests compare a generated answer against this string.
std::string generated(std::uint64_t size) {
    std::string bytes(size, '\0');
    fill_generated(0, bytes.data(), bytes.size());
    return bytes;
}

namespace records = vokra_daxel_protocol::feedback;

// An error as its case and its text.
std::string describe(const Error& error) {
    // Any case other than the three named falls to "other", so an unexpected error still shows
    // plainly in a failed expectation.
    const char* name = error.is<Error::Unreachable>()       ? "Unreachable"
                       : error.is<Error::AnsweredWrongly>() ? "AnsweredWrongly"
                       : error.is<Error::Refused>()         ? "Refused"
                                                            : "other";
    return std::string(name) + ": " + error.text();
}

// Field order matches the JSON at the request test: install id, no thread, the product it is
// about, no name, no email, the text, then the context; the text holds a newline and quotes so
// that request test sees them escaped.
records::Post sample_post() {
    return records::Post{
        "0123456789abcdef0123456789abcdef",
        std::nullopt,
        "com.vokra.tide",
        std::nullopt,
        std::nullopt,
        "It hums.\nTwice \"loud\".",
        records::Context{"0.1.9",
                         "macos-universal",
                         "macos",
                         {"CLAP", "VST3"},
                         {records::InstalledProduct{"com.vokra.tide", "1.2.0"}},
                         std::nullopt},
    };
}

// What a fetch came to, as one text: "body: <bytes>", "read error: <text>" or the error.
std::string fetch_outcome(Http& http, std::string_view path) {
    auto body = http.fetch(path);
    if (!body) return describe(body.error());
    // The limit of 1 << 30, that is 1,073,741,824 bytes, lies far above any body these tests
    // serve, so a read error here comes from a damaged or stalled body, not from the limit.
    auto bytes = read_all(**body, std::size_t{1} << 30);
    if (!bytes) return "read error: " + bytes.error().text;
    return "body: " + *bytes;
}

// What a post came to: "posted <thread> <message>", "refused <reason>: <message>" or the error.
std::string post_outcome(Http& http) {
    auto answer = http.post_feedback(sample_post());
    if (!answer) return describe(answer.error());
    // A 4xx refusal is an answer, not an error, so the variant must be inspected even when the
    // call succeeded.
    if (const auto* posted = std::get_if<records::Posted>(&*answer))
        return "posted " + std::to_string(posted->thread) + " " + std::to_string(posted->message);
    // std::get can't throw here: the variant has only two alternatives and Posted was ruled out
    // just above.
    const auto& refused = std::get<vokra_daxel_protocol::Refused>(*answer);
    return "refused " + std::string(vokra_daxel_protocol::reason_text(refused.reason)) + ": " +
           refused.message;
}

// What a threads query came to: "threads" and the thread ids, or the error.
std::string threads_outcome(Http& http) {
    // The same install id as sample_post, so both feedback calls name one installation.
    auto threads = http.feedback_threads("0123456789abcdef0123456789abcdef");
    if (!threads) return describe(threads.error());
    std::string out = "threads";
    // Ids appear in the order the service listed them; an empty list leaves just "threads".
    for (const auto& thread : *threads) out += " " + std::to_string(thread.id);
    return out;
}

// Members are built in declaration order: the environment is cleared before the service starts,
// and the client is built last because it reads service.base(); they are destroyed in reverse.
class HttpTest : public ::testing::Test {
protected:
    ScopedEnvironment environment;
    TestService service;
    Http http{service.base()};

    // Because the base always ends in "/", address("index.json") gives the full address that error
    // texts quote.
    std::string address(std::string_view path) const { return service.base() + std::string(path); }
};

// Only a missing final slash is added: one slash or two stay as given, and an empty address
// becomes just "/".
TEST(HttpBaseTest, BaseAddressEndsInExactlyTheSlashesItWasGiven) {
    const struct {
        std::string_view given;
        std::string_view base;
    } cases[] = {
        {"https://daxel.vokra.com", "https://daxel.vokra.com/"},
        {"https://daxel.vokra.com/", "https://daxel.vokra.com/"},
        {"https://daxel.vokra.com/v1", "https://daxel.vokra.com/v1/"},
        {"https://daxel.vokra.com//", "https://daxel.vokra.com//"},
        {"", "/"},
    };
    for (const auto& c : cases) EXPECT_EQ(Http(c.given).base(), c.base) << c.given;
}

// 299 and 599 lie inside status ranges yet have no standard phrase, so they show the unknown text
// rather than a range name.
TEST(StatusTextTest, ShowsTheNumberAndItsStandardReasonPhrase) {
    const struct {
        long status;
        std::string_view text;
    } cases[] = {
        {200, "200 OK"},
        {304, "304 Not Modified"},
        {403, "403 Forbidden"},
        {404, "404 Not Found"},
        {418, "418 I'm a teapot"},
        {429, "429 Too Many Requests"},
        {500, "500 Internal Server Error"},
        {503, "503 Service Unavailable"},
        {299, "299 <unknown status code>"},
        {599, "599 <unknown status code>"},
    };
    for (const auto& c : cases) EXPECT_EQ(status_text(c.status), c.text);
}

// The target is the path after the base's "/", the user agent carries program_version, gzip is
// offered, and a GET carries no body.
TEST_F(HttpTest, FetchSendsOneGetWithTheUserAgentAndHandsBackTheBody) {
    service.set_file("index.json", "{\"format\": 1}");
    EXPECT_EQ(fetch_outcome(http, "index.json"), "body: {\"format\": 1}");
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/index.json");
    EXPECT_EQ(requests[0].header("User-Agent"), "Vokra-Daxel/" + std::string(program_version));
    EXPECT_EQ(requests[0].header("Accept-Encoding"), "gzip");
    EXPECT_EQ(requests[0].body, "");
}

// Covers a 3xx, 4xx, 5xx and an unnamed 599: fetch reads none of these bodies and reports the
// prefix, the full address and the status text.
TEST_F(HttpTest, FetchHandsBackEveryStatusOutside2xxAsAWrongAnswerWithAddressAndStatus) {
    const struct {
        int status;
        std::string_view shown;
    } cases[] = {
        {404, "404 Not Found"},
        {500, "500 Internal Server Error"},
        {503, "503 Service Unavailable"},
        {304, "304 Not Modified"},
        {599, "599 <unknown status code>"},
        {400, "400 Bad Request"},
    };
    for (const auto& c : cases) {
        // Each iteration sets a new answer for the same path, replacing the previous case's
        // answer.
        service.answer("index.json", Answer::bytes(c.status, "<html>no</html>", "text/html"));
        auto body = http.fetch("index.json");
        ASSERT_FALSE(body) << c.status;
        EXPECT_TRUE(body.error().is<Error::AnsweredWrongly>());
        EXPECT_EQ(body.error().text(), std::string(answered_wrongly) + address("index.json") +
                                           ": " + std::string(c.shown));
    }
}

// Shows how the calls differ: fetch reports any non-2xx by address and status; post and threads
// read a 4xx body as a refusal, post returning it as an answer and threads turning it into
// Error::Refused; 3xx, 5xx and 599 are reported by address and status unread; 2xx bodies are
// parsed within the 10,485,760-byte limit.
TEST_F(HttpTest, EachCallDecidesByStatusAndReadsTheAnswerWithinItsLimit) {
    enum class Call { Fetch, Post, Threads };
    const std::string wrong = "AnsweredWrongly: the daxel's service answered wrongly: ";
    // 10,485,760 is 10 × 1024 × 1024; the cases show it bounds a feedback answer both as sent and
    // after gzip is unpacked.
    const std::string over = "the answer is longer than 10485760 bytes";
    const std::string posted = R"({"thread": 7, "message": 42})";
    const std::string too_many = R"({"reason": "too_many", "message": "Slow down."})";
    const std::string html = "<html><body>Forbidden</body></html>";
    // A valid answer padded with white space to exactly the limit, and one byte more.
    std::string at_limit = R"({"threads": []})";
    // Padding with spaces keeps the JSON valid; at_limit is exactly 10,485,760 bytes and
    // past_limit 10,485,761, so the limit admits a body of exactly its size.
    at_limit.resize(10'485'760, ' ');
    const std::string past_limit = at_limit + " ";
    const struct {
        std::string_view name;
        Call call;
        Answer answer;
        std::string outcome;  // "{base}" stands for the base address; a final "…" matches a prefix
    } cases[] = {
        {"fetch 404", Call::Fetch, Answer::bytes(404, ""),
         wrong + "{base}index.json: 404 Not Found"},
        {"post 201", Call::Post, Answer::json(201, posted), "posted 7 42"},
        {"post 200 empty", Call::Post, Answer::json(200, ""),
         wrong + "json: EOF while parsing a value at line 1 column 0"},
        {"post 429 refused", Call::Post, Answer::json(429, too_many),
         "refused too_many: Slow down."},
        {"threads 429 refused", Call::Threads, Answer::json(429, too_many), "Refused: Slow down."},
        {"post 403 html", Call::Post, Answer::bytes(403, html, "text/html"),
         wrong + "403 Forbidden: json: …"},
        {"threads 403 html", Call::Threads, Answer::bytes(403, html, "text/html"),
         wrong + "403 Forbidden: json: …"},
        {"post 500", Call::Post, Answer::json(500, posted),
         wrong + "{base}feedback: 500 Internal Server Error"},
        {"threads 500", Call::Threads, Answer::json(500, R"({"threads": []})"),
         wrong + "{base}feedback/threads: 500 Internal Server Error"},
        {"fetch 500", Call::Fetch, Answer::bytes(500, "index"),
         wrong + "{base}index.json: 500 Internal Server Error"},
        {"threads 200 of 11 MiB", Call::Threads, Answer::generated(11 * 1024 * 1024), wrong + over},
        {"post 304", Call::Post, Answer::bytes(304, ""),
         wrong + "{base}feedback: 304 Not Modified"},
        {"post 599", Call::Post, Answer::json(599, posted),
         wrong + "{base}feedback: 599 <unknown status code>"},
        {"threads 302 unfollowed", Call::Threads, Answer::bytes(302, ""),
         wrong + "{base}feedback/threads: 302 Found"},
        {"post 200 html", Call::Post, Answer::bytes(200, html, "text/html"), wrong + "json: …"},
        {"post 200 trailing text", Call::Post, Answer::json(200, posted + " ok"),
         wrong + "json: trailing characters at line 1 column …"},
        {"post 200 trailing white space", Call::Post, Answer::json(200, posted + " \n\t"),
         "posted 7 42"},
        {"post 200 missing member", Call::Post, Answer::json(200, R"({"thread": 7})"),
         wrong + "json: missing field `message` at line 1 column …"},
        {"post 200 gzip", Call::Post, Answer::gzip(200, posted), "posted 7 42"},
        {"post 200 cut short", Call::Post, Answer::json(200, posted).cut_short(10), wrong + "…"},
        {"post 200 corrupt gzip", Call::Post,
         Answer::corrupt_gzip(200, posted + std::string(4000, ' ')), wrong + "…"},
        {"post 200 gzip of 11 MiB", Call::Post,
         Answer::gzip(200, std::string(11 * 1024 * 1024, ' ')), wrong + over},
        {"post 400 of 11 MiB", Call::Post,
         [] {
             // Chunked framing announces no length up front, and status 400 sends the body down
             // the refusal path, which must still stop at the limit; the expected text shows the
             // status before the limit error.
             Answer answer = Answer::generated(11 * 1024 * 1024).chunked();
             answer.status = 400;
             return answer;
         }(),
         wrong + "400 Bad Request: " + over},
        {"threads 200 empty object", Call::Threads, Answer::json(200, "{}"), "threads"},
        {"threads 200 two threads", Call::Threads,
         Answer::json(200, R"({"threads": [{"id": 3, "created": 5}, {"id": 4, "created": 6}]})"),
         "threads 3 4"},
        {"threads 200 null list", Call::Threads, Answer::json(200, R"({"threads": null})"),
         wrong + "json: invalid type: null, expected a sequence at line 1 column …"},
        {"threads 200 at the limit", Call::Threads, Answer::bytes(200, at_limit), "threads"},
        {"threads 200 past the limit", Call::Threads, Answer::bytes(200, past_limit), wrong + over},
        {"threads 404 refusal without reason", Call::Threads,
         Answer::json(404, R"({"message": "gone"})"),
         wrong + "404 Not Found: json: missing field `reason` at line 1 column …"},
    };
    for (const auto& c : cases) {
        // The paths the client requests under the base for each call: post goes to "feedback",
        // threads to "feedback/threads".
        const char* path = c.call == Call::Fetch  ? "index.json"
                           : c.call == Call::Post ? "feedback"
                                                  : "feedback/threads";
        service.answer(path, c.answer);
        const std::string outcome = c.call == Call::Fetch  ? fetch_outcome(http, path)
                                    : c.call == Call::Post ? post_outcome(http)
                                                           : threads_outcome(http);
        std::string expected = c.outcome;
        // 6 is the length of "{base}".
        if (const auto at = expected.find("{base}"); at != std::string::npos)
            expected.replace(at, 6, service.base());
        if (expected.ends_with("…")) {
            // Taking the size of the marker as a string_view removes its bytes, three in UTF-8,
            // not one character.
            expected.resize(expected.size() - std::string_view("…").size());
            EXPECT_TRUE(outcome.starts_with(expected)) << c.name << ": " << outcome;
        } else {
            EXPECT_EQ(outcome, expected) << c.name;
        }
    }
}

// 299 has no standard phrase yet is accepted like any 2xx; a 204 with no body gives an empty body,
// not an error.
TEST_F(HttpTest, FetchAcceptsEvery2xxStatus) {
    for (const int status : {200, 201, 203, 299}) {
        service.answer("index.sig", Answer::bytes(status, "sig"));
        EXPECT_EQ(fetch_outcome(http, "index.sig"), "body: sig") << status;
    }
    service.answer("index.sig", Answer::bytes(204, ""));
    EXPECT_EQ(fetch_outcome(http, "index.sig"), "body: ");
}

// A file named "/index.json" is served at target "//index.json": a base given with two slashes
// keeps both, and a base missing its slash gets exactly one.
TEST_F(HttpTest, PathIsAppendedToTheBaseUnchanged) {
    service.set_file("index.json", "root");
    service.set_file("/index.json", "doubled");
    Http doubled(service.base() + "/");
    EXPECT_EQ(fetch_outcome(doubled, "index.json"), "body: doubled");
    Http plain(service.base().substr(0, service.base().size() - 1));
    EXPECT_EQ(fetch_outcome(plain, "index.json"), "body: root");
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, "//index.json");
    EXPECT_EQ(requests[1].target, "/index.json");
}

// The same 300,000 bytes arrive through a length, chunked framing, gzip with either framing and a
// generated answer, so the body hides framing and decoding from the reader.
TEST_F(HttpTest, BodiesArriveWhateverTheirFramingAndEncoding) {
    const std::string plain = generated(300'000);
    const struct {
        std::string_view name;
        Answer answer;
    } cases[] = {
        {"length", Answer::bytes(200, plain)},
        {"chunked", Answer::bytes(200, plain).chunked()},
        {"gzip with length", Answer::gzip(200, plain)},
        {"gzip chunked", Answer::gzip(200, plain).chunked()},
        {"generated", Answer::generated(plain.size())},
    };
    for (const auto& c : cases) {
        service.answer("a.tar.gz", c.answer);
        // EXPECT_TRUE on the comparison reports a mismatch without printing both 300,000-byte
        // strings.
        EXPECT_TRUE(fetch_outcome(http, "a.tar.gz") == "body: " + plain) << c.name;
    }
}

TEST_F(HttpTest, ReadingInSmallAndOddPiecesGivesTheWholeBody) {
    const std::string plain = generated(2'000'000);
    service.answer("a.zip", Answer::gzip(200, plain));
    auto body = http.fetch("a.zip");
    ASSERT_TRUE(body) << body.error().text();
    std::string got;
    std::vector<char> buffer(100'000);
    // i runs 1, 7, 49, 343, 2,401, 16,807, then 117,649 mod 99,991 = 17,658, and so on; 7 shares
    // no factor with 99,991, so i stays between 1 and 99,990 and always fits the 100,000-byte
    // buffer without reaching 0.
    for (std::size_t i = 1;; i = i * 7 % 99'991) {
        auto count = (*body)->read(std::span<char>(buffer.data(), i));
        ASSERT_TRUE(count) << count.error().text;
        // A read of zero bytes marks the end of the body.
        if (*count == 0) break;
        got.append(buffer.data(), *count);
    }
    EXPECT_TRUE(got == plain);
}

// In every case the status is 200, so fetch succeeds and only the read reports the damage, whether
// gzip is corrupt, false or cut, or a length or chunked body is cut.
TEST_F(HttpTest, DamagedBodiesFailAsReadErrorsAfterTheStatusWasAccepted) {
    const std::string plain = generated(200'000);
    const struct {
        std::string_view name;
        Answer answer;
    } cases[] = {
        {"corrupt gzip", Answer::corrupt_gzip(200, plain)},
        {"not gzip at all", Answer::bytes(200, plain).header("Content-Encoding", "gzip")},
        {"cut short with length", Answer::bytes(200, plain).cut_short(1000)},
        {"cut short chunked", Answer::bytes(200, plain).chunked().cut_short(1000)},
        {"gzip cut short", Answer::gzip(200, plain).cut_short(100)},
    };
    for (const auto& c : cases) {
        service.answer("a.tar.gz", c.answer);
        EXPECT_TRUE(fetch_outcome(http, "a.tar.gz").starts_with("read error: ")) << c.name;
    }
}

TEST_F(HttpTest, NoAnswerIsUnreachableWithTheClientsText) {
    // A service that sends these bytes, which are no HTTP status line, in place of an answer.
    RawService garbage("SSH-2.0-OpenSSH_9.2\r\n\r\n");
    RawService empty("");
    // The "refused connection" case uses this port with nothing listening on it.
    const std::string closed = "http://127.0.0.1:" + std::to_string(held_closed_port()) + "/";
    const struct {
        std::string_view name;
        std::string base;
    } cases[] = {
        {"refused connection", closed},
        {"garbage answer head", garbage.base()},
        {"connection closed without answer", empty.base()},
        {"unknown host", "http://nowhere.invalid/"},
        {"not an address", "no address at all"},
        {"no scheme", service.base().substr(std::string_view("http://").size())},
        {"other scheme", "ftp://127.0.0.1:" + std::to_string(garbage.port()) + "/"},
        {"file scheme", "file:///etc/"},
    };
    for (const auto& c : cases) {
        Http client(c.base);
        auto body = client.fetch("index.json");
        ASSERT_FALSE(body) << c.name;
        EXPECT_TRUE(body.error().is<Error::Unreachable>()) << c.name;
        EXPECT_TRUE(body.error().text().starts_with(unreachable)) << body.error().text();
        // Beyond the shared prefix each text carries the client's own account of what failed.
        EXPECT_GT(body.error().text().size(), unreachable.size()) << c.name;
    }
    // The garbage service did receive the request line, so that failure came from reading its
    // answer, not from sending.
    EXPECT_TRUE(garbage.requests().at(0).starts_with("GET /index.json HTTP/1.1\r\n"));
}

TEST_F(HttpTest, FeedbackCallsWithoutAnAnswerAreUnreachable) {
    // No final slash here; the constructor adds one, so both feedback calls reach the closed port.
    Http closed("http://127.0.0.1:" + std::to_string(held_closed_port()));
    EXPECT_TRUE(post_outcome(closed).starts_with("Unreachable: "));
    EXPECT_TRUE(threads_outcome(closed).starts_with("Unreachable: "));
}

// The raw service answers every request with the same 201 bytes, whose length 28 is that of the
// JSON; the threads call accepts that answer too, ignoring its members as it does for "{}" and
// listing no threads.
TEST(HttpRequestTest, BothPostsSendExactlyTheseBytes) {
    ScopedEnvironment environment;
    const std::string answer =
        "HTTP/1.1 201 Created\r\nContent-Length: 28\r\nConnection: close\r\n\r\n"
        R"({"thread": 7, "message": 42})";
    RawService service(answer);
    Http http(service.base());
    EXPECT_EQ(post_outcome(http), "posted 7 42");
    EXPECT_EQ(threads_outcome(http), "threads");

    // The request body is pretty JSON indented by two spaces, with absent optional fields written
    // as null and the text's newline and quotes escaped.
    const std::string post_body = R"({
  "install_id": "0123456789abcdef0123456789abcdef",
  "thread": null,
  "about": "com.vokra.tide",
  "name": null,
  "email": null,
  "text": "It hums.\nTwice \"loud\".",
  "context": {
    "daxel_version": "0.1.9",
    "platform": "macos-universal",
    "os": "macos",
    "formats": [
      "CLAP",
      "VST3"
    ],
    "installed": [
      {
        "id": "com.vokra.tide",
        "version": "1.2.0"
      }
    ],
    "last_problem": null
  }
})";
    const std::string threads_body = R"({
  "install_id": "0123456789abcdef0123456789abcdef"
})";
    // The exact request head in header order: Host names the loopback address with the service's
    // port, and Content-Length is the body's byte count.
    const auto request = [&](std::string_view target, const std::string& body) {
        return "POST " + std::string(target) + " HTTP/1.1\r\n" +
               "Host: 127.0.0.1:" + std::to_string(service.port()) + "\r\n" +
               "User-Agent: Vokra-Daxel/" + std::string(program_version) + "\r\n" +
               "Accept: */*\r\n"
               "Accept-Encoding: gzip\r\n"
               "Content-Type: application/json; charset=utf-8\r\n"
               "Content-Length: " +
               std::to_string(body.size()) + "\r\n\r\n" + body;
    };
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0], request("/feedback", post_body));
    EXPECT_EQ(requests[1], request("/feedback/threads", threads_body));
}

TEST_F(HttpTest, AStalledFeedbackAnswerIsAWrongAnswer) {
    // stall_limit of 1 s; the other bounds keep their defaults.
    Http impatient(service.base(), HttpTestSettings{{}, 1s});
    service.answer("feedback", Answer::json(200, R"({"thread": 7, "message": 42})").stall(5));
    // The head had arrived, so a stall inside the call is AnsweredWrongly, not Unreachable; the
    // text names the limit in seconds.
    EXPECT_EQ(
        post_outcome(impatient),
        "AnsweredWrongly: the daxel's service answered wrongly: no data arrived for 1 seconds");
}

// A relative Location resolves against the request's address and an absolute one is taken as is; a
// 307 to the same path repeats until the client stops, which counts as Unreachable.
TEST_F(HttpTest, RedirectsAreFollowedButALoopEnds) {
    service.set_file("files/index.json", "moved");
    service.answer("index.json", Answer::redirect(302, "files/index.json"));
    service.answer("old.json", Answer::redirect(301, service.base() + "index.json"));
    service.answer("loop", Answer::redirect(307, "/loop"));
    EXPECT_EQ(fetch_outcome(http, "index.json"), "body: moved");
    EXPECT_EQ(fetch_outcome(http, "old.json"), "body: moved");
    auto loop = http.fetch("loop");
    ASSERT_FALSE(loop);
    EXPECT_TRUE(loop.error().is<Error::Unreachable>()) << loop.error().text();
}

// Without a Location a 302 can't be followed, so it is reported by address and status like any
// non-2xx.
TEST_F(HttpTest, ARedirectThatIsNotFollowedIsAWrongAnswer) {
    service.answer("index.json", Answer::bytes(302, "no location"));
    auto body = http.fetch("index.json");
    ASSERT_FALSE(body);
    EXPECT_EQ(body.error().text(),
              std::string(answered_wrongly) + address("index.json") + ": 302 Found");
}

// A redirect to another scheme ends the fetch as Unreachable rather than as a wrong answer.
TEST_F(HttpTest, RedirectsLeadOnlyToHttpOrHttps) {
    service.answer("index.json", Answer::redirect(302, "ftp://127.0.0.1/index.json"));
    auto body = http.fetch("index.json");
    ASSERT_FALSE(body);
    EXPECT_TRUE(body.error().is<Error::Unreachable>());
}

TEST_F(HttpTest, TheStatusIsKnownBeforeTheBodyArrives) {
    // The body never comes (until the service stops): a fetch that waited for it would end on
    // the missing progress instead.
    service.answer("a.tar.gz", Answer::bytes(200, "never sent").stall(0));
    auto body = http.fetch("a.tar.gz");
    ASSERT_TRUE(body) << body.error().text();
}

TEST_F(HttpTest, ATransferWithoutProgressEnds) {
    Http impatient(service.base(), HttpTestSettings{{}, 1s});
    // The head and part of the body arrive, so fetch succeeds; the read limit of 10,000,000
    // exceeds the 1,000,000-byte body, so only the 1 s stall limit can end the read.
    service.answer("a.tar.gz", Answer::generated(1'000'000).stall(70'000));
    auto stalled = impatient.fetch("a.tar.gz");
    ASSERT_TRUE(stalled) << stalled.error().text();
    auto bytes = read_all(**stalled, 10'000'000);
    ASSERT_FALSE(bytes);
    EXPECT_FALSE(bytes.error().text.empty());

    // With no head at all the failure comes before any status, so fetch itself fails as
    // Unreachable.
    RawService silent("", RawService::Then::Stall);
    Http impatient_too(silent.base(), HttpTestSettings{{}, 1s});
    auto no_head = impatient_too.fetch("index.json");
    ASSERT_FALSE(no_head);
    EXPECT_TRUE(no_head.error().is<Error::Unreachable>()) << no_head.error().text();

    // A head announcing 10 bytes followed by silence passes fetch, and the stall then surfaces as
    // a read error.
    RawService head_only("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n", RawService::Then::Stall);
    Http impatient_three(head_only.base(), HttpTestSettings{{}, 1s});
    EXPECT_TRUE(fetch_outcome(impatient_three, "index.json").starts_with("read error: "));
}

// Short bounds in place of the program's 100 bytes a second over 60 s, 300 s for a head and
// 600 s for a small document: only the bound a case is about is short, the others stay far off,
// so that a busy machine can't end the call on another bound first.
HttpTestSettings short_bound(bool pace, bool head, bool document) {
    // Starting from the defaults keeps stall_limit at 60 s and the pace at 100 bytes a second;
    // only the chosen bounds drop to 1 s or 2 s.
    HttpTestSettings settings;
    settings.slow_window = pace ? 1s : 120s;
    settings.head_limit = head ? 2s : 120s;
    settings.document_limit = document ? 2s : 120s;
    return settings;
}

// A service that keeps sending, just too slowly or without end, holds no call for ever: the
// call ends on the bound the case names (the drip itself goes on for minutes, until the client
// goes away).
TEST(HttpPaceTest, TricklesFloodsAndEndlessDocumentsEnd) {
    using Drip = RawService::Drip;
    // The announced 1,000,000 bytes are never completed at drip pace; open_head has no length, so
    // its body ends only when the connection closes.
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n";
    const std::string open_head = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
    // One byte every 50 ms is about 20 bytes a second and one 11-byte header line every 200 ms
    // about 55, both under 100 over the 1 s window; 500 bytes every 20 ms is 25,000 a second, so
    // only the 2 s document bound ends that case, while endless interim answers are never a final
    // head and hit the 2 s head limit.
    const std::string slow = "less than 100 bytes a second arrived for 1 seconds";
    const struct {
        const char* what;
        std::string answer;
        Drip drip;
        std::string path;
        HttpTestSettings settings;
        std::string outcome;
    } cases[] = {
        {"a body byte every 50 ms", head, Drip{"x", 50ms}, "a.zip", short_bound(true, false, false),
         "read error: " + slow},
        {"a header line every 200 ms", "HTTP/1.1 200 OK\r\n", Drip{"X-Slow: 1\r\n", 200ms}, "a.zip",
         short_bound(true, false, false), "Unreachable: " + std::string(unreachable) + slow},
        {"interim answers without end", "", Drip{"HTTP/1.1 100 Continue\r\n\r\n", 5ms}, "a.zip",
         short_bound(false, true, false),
         "Unreachable: " + std::string(unreachable) + "no answer arrived within 2 seconds"},
        {"an endless index at a good pace", open_head, Drip{std::string(500, 'x'), 20ms},
         "index.json", short_bound(false, false, true),
         "read error: the answer took longer than 2 seconds"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RawService service(c.answer, c.drip);
        Http http(service.base(), c.settings);
        EXPECT_EQ(fetch_outcome(http, c.path), c.outcome);
    }

    // A post reads its whole answer inside the call, so the same document bound ends it as
    // AnsweredWrongly instead of a read error.
    RawService endless_answer(open_head, Drip{std::string(500, ' '), 20ms});
    Http http(endless_answer.base(), short_bound(false, false, true));
    EXPECT_EQ(post_outcome(http), "AnsweredWrongly: " + std::string(answered_wrongly) +
                                      "the answer took longer than 2 seconds");
}

// The tests' service never ends an answer on its own while the client is there: an endless body
// goes on after the client has read nothing for longer than the server library's own write
// timeout (5 s), as a client on a busy machine may.
TEST(TestServiceTest, AnEndlessAnswerGoesOnWhileTheClientPausesReading) {
    TestService service;
    service.answer("endless", Answer::endless_body());
    Socket client = connect_loopback(service.port());
    ASSERT_TRUE(client.valid());
    // SO_RCVTIMEO makes a blocked recv return -1 after 120 s, which ends read_at_least short.
    const timeval patience{120, 0};  // a service gone silent fails the test instead of hanging it
    ::setsockopt(client.fd(), SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    ASSERT_TRUE(write_all(client.fd(), "GET /endless HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    // Reads until at least wanted bytes arrived, stopping early when recv reports the end or an
    // error, and returns the count.
    const auto read_at_least = [&](std::uint64_t wanted) {
        std::uint64_t got = 0;
        std::vector<char> buffer(64 * 1024);
        while (got < wanted) {
            const ssize_t count = ::recv(client.fd(), buffer.data(), buffer.size(), 0);
            if (count <= 0) break;
            got += static_cast<std::uint64_t>(count);
        }
        return got;
    };
    EXPECT_GE(read_at_least(1'000'000), 1'000'000u);
    // Seven seconds of not reading outlasts the 5 s write timeout the comment above names.
    std::this_thread::sleep_for(7s);
    // Far more than the socket buffers hold: the service must still be sending.
    EXPECT_GE(read_at_least(64'000'000), 64'000'000u) << "the answer ended while the client paused";
}

TEST_F(HttpTest, ALargeArchiveStreamsInFull) {
    // 11 MiB is 11,534,336 bytes, above the 10,485,760-byte limit of feedback answers; a fetched
    // body read piece by piece has no such bound.
    constexpr std::uint64_t size = 11 * 1024 * 1024;
    service.answer("big.tar.gz", Answer::generated(size));
    auto body = http.fetch("big.tar.gz");
    ASSERT_TRUE(body) << body.error().text();
    std::uint64_t total = 0;
    bool same = true;
    std::vector<char> buffer(32 * 1024);
    while (true) {
        auto count = (*body)->read(buffer);
        ASSERT_TRUE(count) << count.error().text;
        if (*count == 0) break;
        for (std::size_t i = 0; i < *count; ++i)
            same = same && buffer[i] == generated_byte(total + i);
        total += *count;
    }
    EXPECT_EQ(total, size);
    EXPECT_TRUE(same);
}

TEST_F(HttpTest, ABodyDroppedHalfwayLeavesTheClientUsable) {
    service.answer("endless", Answer::endless_body());
    service.set_file("index.json", "fine");
    {
        auto body = http.fetch("endless");
        ASSERT_TRUE(body) << body.error().text();
        auto head = read_all(**body, 3'000'000);
        ASSERT_FALSE(head);
        // read_all stops once more than 3,000,000 bytes would be taken and reports the limit.
        EXPECT_EQ(head.error().text, "the answer is longer than 3000000 bytes");
    }
    EXPECT_EQ(fetch_outcome(http, "index.json"), "body: fine");
}

TEST_F(HttpTest, ReadingWholeTakesAnAnswerUpToItsLimitAndNoLonger) {
    constexpr std::size_t limit = 200'000;
    // Sizes 0, 199,999 and 200,000 pass and 200,001 and 600,000 fail, so the limit admits a body
    // of exactly its size.
    for (const std::size_t size : {std::size_t{0}, limit - 1, limit, limit + 1, 3 * limit}) {
        std::string bytes(size, 'x');
        // A repeating pattern of 23 letters makes a lost or shifted piece change the content.
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + i % 23);
        service.set_file("whole", bytes);
        auto body = http.fetch("whole");
        ASSERT_TRUE(body) << body.error().text();
        auto whole = read_all(**body, limit);
        if (size <= limit) {
            ASSERT_TRUE(whole) << size << ": " << whole.error().text;
            EXPECT_TRUE(*whole == bytes) << size;
        } else {
            ASSERT_FALSE(whole) << size;
            EXPECT_EQ(whole.error().text, "the answer is longer than 200000 bytes");
        }
    }
}

// The announced length only makes room: a gzip answer announces fewer bytes than its body
// holds, and the whole body still arrives, within the limit and no further.
TEST_F(HttpTest, ReadingWholeTakesAGzipAnswerLongerThanItsAnnouncedLength) {
    std::string plain(300'000, ' ');
    // Every seventh byte is a letter, so gzip packs the body well below its 300,000 bytes and the
    // announced length understates what arrives.
    for (std::size_t i = 0; i < plain.size(); i += 7) plain[i] = static_cast<char>('a' + i % 19);
    service.answer("packed", Answer::gzip(200, plain));
    // A limit of 300,000 takes the whole body; 299,999 fails with the limit's text.
    for (const std::size_t limit : {plain.size(), plain.size() - 1}) {
        auto body = http.fetch("packed");
        ASSERT_TRUE(body) << body.error().text();
        auto whole = read_all(**body, limit);
        if (limit == plain.size()) {
            ASSERT_TRUE(whole) << whole.error().text;
            EXPECT_TRUE(*whole == plain);
        } else {
            ASSERT_FALSE(whole);
            EXPECT_EQ(whole.error().text, "the answer is longer than 299999 bytes");
        }
    }
}

TEST_F(HttpTest, ConnectionsAreReusedWithinOneClient) {
    // A service that keeps an idle connection for minutes, so that a busy machine between the
    // two requests can't close it; the client goes first, so the service need not wait for it.
    vokra_daxel_test_service::ServiceOptions options;
    options.keep_alive = 120s;
    TestService patient(options);
    Http client(patient.base());
    patient.set_file("index.json", "index");
    patient.set_file("index.sig", "sig");
    EXPECT_EQ(fetch_outcome(client, "index.json"), "body: index");
    EXPECT_EQ(fetch_outcome(client, "index.sig"), "body: sig");
    const auto requests = patient.requests();
    ASSERT_EQ(requests.size(), 2u);
    // The same remote port means both requests travelled on one connection.
    EXPECT_EQ(requests[0].remote_port, requests[1].remote_port);
}

TEST_F(HttpTest, ABodyOutlivesItsClientAndReadsOnAnotherThread) {
    const std::string plain = generated(500'000);
    service.answer("a.tar.gz", Answer::gzip(200, plain));
    // The client is a temporary destroyed at the end of this statement, before any byte of the
    // body is read.
    auto body = std::make_unique<Http>(service.base())->fetch("a.tar.gz");
    ASSERT_TRUE(body) << body.error().text();
    std::expected<std::string, ReadError> bytes;
    // The body is read on a thread other than the one that fetched it.
    std::thread reader([&] { bytes = read_all(**body, 1'000'000); });
    reader.join();
    ASSERT_TRUE(bytes) << bytes.error().text;
    EXPECT_TRUE(*bytes == plain);
}

TEST_F(HttpTest, TwoBodiesOfOneClientMayBeOpenAtOnce) {
    service.answer("a", Answer::generated(300'000));
    service.answer("b", Answer::gzip(200, "second"));
    // The first body is still open, with 300,000 bytes unread, when the second fetch is made.
    auto first = http.fetch("a");
    auto second = http.fetch("b");
    ASSERT_TRUE(first && second);
    // The second body is read before the first, so neither depends on the other being finished.
    EXPECT_EQ(read_all(**second, 100).value_or("failed"), "second");
    EXPECT_EQ(read_all(**first, 1'000'000).value_or("failed"), generated(300'000));
}

TEST_F(HttpTest, TheServiceServesSwappableFilesFromMemoryOrAFolderAndScriptedHandlers) {
    const testing::TempFolder folder;
    std::filesystem::create_directory(folder / "archives");
    testing::write_file(folder / "archives" / "tide.zip", "zip bytes");
    testing::write_file(folder / "index.json", "from the folder");
    service.serve_folder(folder.path());
    // A file set in memory takes precedence over the same name in the served folder.
    service.set_file("index.json", "from memory");
    EXPECT_EQ(fetch_outcome(http, "index.json"), "body: from memory");
    EXPECT_EQ(fetch_outcome(http, "archives/tide.zip"), "body: zip bytes");
    // A path climbing out of the folder is not served, so the fetch gets a non-2xx status.
    EXPECT_TRUE(fetch_outcome(http, "../index.json").starts_with("AnsweredWrongly: "));

    // set_files replaces the whole in-memory set, so "index.json" falls back to the folder.
    service.set_files({{"index.sig", "signature"}});
    EXPECT_EQ(fetch_outcome(http, "index.json"), "body: from the folder");
    EXPECT_EQ(fetch_outcome(http, "index.sig"), "body: signature");

    // The handler answers with the request body's size as the thread, which proves the post body
    // equals pretty_json of the sample post.
    service.handle("feedback", [](const LoggedRequest& request) {
        return Answer::json(
            201, R"({"thread": )" + std::to_string(request.body.size()) + R"(, "message": 1})");
    });
    const std::string sent = vokra_daxel_base::pretty_json(sample_post());
    EXPECT_EQ(post_outcome(http), "posted " + std::to_string(sent.size()) + " 1");
}

// The trusting client accepts the fixture certificate; a client on the system's roots rejects it
// during TLS, before any status, so it is Unreachable.
TEST(HttpsTest, ServersAreCheckedAgainstTheGivenAuthority) {
    ScopedEnvironment environment;
    TestService service(https_options());
    service.set_file("index.json", "secure");
    Http trusting(service.base(), trusting_test_authority());
    EXPECT_EQ(fetch_outcome(trusting, "index.json"), "body: secure");
    Http system_roots(service.base());
    auto body = system_roots.fetch("index.json");
    ASSERT_FALSE(body);
    EXPECT_TRUE(body.error().is<Error::Unreachable>()) << body.error().text();
}

// From https a redirect to http is refused with a text naming the target, while https to https and
// http to https are followed; a chain that goes up and then back down is refused too, so the plain
// service only ever sees the "up" and "up-and-down" requests.
TEST(HttpsTest, ARedirectFromHttpsMayLeadOnlyToHttps) {
    ScopedEnvironment environment;
    TestService secure(https_options());
    TestService plain;
    plain.set_file("index.json", "plain");
    secure.set_file("index.json", "secure");
    secure.answer("down", Answer::redirect(302, plain.base() + "index.json"));
    secure.answer("across", Answer::redirect(302, secure.base() + "index.json"));
    plain.answer("up", Answer::redirect(302, secure.base() + "index.json"));
    plain.answer("up-and-down", Answer::redirect(302, secure.base() + "down"));

    Http from_secure(secure.base(), trusting_test_authority());
    auto down = from_secure.fetch("down");
    ASSERT_FALSE(down);
    EXPECT_TRUE(down.error().is<Error::Unreachable>());
    EXPECT_EQ(down.error().text(), std::string(unreachable) +
                                       "refused to follow a redirect from https to " +
                                       plain.base() + "index.json");
    EXPECT_EQ(fetch_outcome(from_secure, "across"), "body: secure");

    Http from_plain(plain.base(), trusting_test_authority());
    EXPECT_EQ(fetch_outcome(from_plain, "up"), "body: secure");
    auto up_and_down = from_plain.fetch("up-and-down");
    ASSERT_FALSE(up_and_down);
    EXPECT_TRUE(up_and_down.error().is<Error::Unreachable>());
    EXPECT_TRUE(plain.requests().size() == 2u);
}

TEST(HttpProxyTest, HttpsProxyFromTheEnvironmentIsUsedUnlessNoProxyNamesTheHost) {
    ScopedEnvironment environment;
    TestService service(https_options());
    StandInProxy proxy;
    service.set_file("index.json", "through");
    const std::string authority = "127.0.0.1:" + std::to_string(service.port());

    environment.set("HTTPS_PROXY", proxy.address());
    {
        // Each client is built after its variables are set and destroyed before the logs are
        // checked.
        Http http(service.base(), trusting_test_authority());
        EXPECT_EQ(fetch_outcome(http, "index.json"), "body: through");
    }
    ASSERT_EQ(proxy.requests().size(), 1u);
    EXPECT_EQ(proxy.requests()[0], "CONNECT " + authority + " HTTP/1.1");

    environment.set("NO_PROXY", "127.0.0.1");
    {
        Http http(service.base(), trusting_test_authority());
        EXPECT_EQ(fetch_outcome(http, "index.json"), "body: through");
    }
    EXPECT_EQ(proxy.requests().size(), 1u);
    EXPECT_EQ(service.requests().size(), 2u);
}

TEST(HttpProxyTest, EitherCaseOfTheHttpProxyVariableServesPlainAddresses) {
    for (const char* variable : {"http_proxy", "HTTP_PROXY"}) {
        // A new ScopedEnvironment each turn clears the variable the previous turn set.
        ScopedEnvironment environment;
        TestService service;
        StandInProxy proxy;
        service.set_file("index.json", "forwarded");
        environment.set(variable, proxy.address());
        {
            Http http(service.base());
            EXPECT_EQ(fetch_outcome(http, "index.json"), "body: forwarded") << variable;
        }
        ASSERT_EQ(proxy.requests().size(), 1u) << variable;
        // For a plain address the proxy receives the full address as the request target, not a
        // CONNECT.
        EXPECT_EQ(proxy.requests()[0], "GET " + service.base() + "index.json HTTP/1.1");
    }
}

}  // namespace
}  // namespace vokra_daxel
