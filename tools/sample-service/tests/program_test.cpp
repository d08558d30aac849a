// The sample-service program as scripts run it: first line the base address, then serving until
// SIGTERM.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <vector>

#include "installer/service/http.hpp"
#include "tools/sample-service/tests/service_client.hpp"
#include "tools/test-service/socket.hpp"
#include "tools/testkit/child_process.hpp"
#include "tools/testkit/fixtures.hpp"

namespace vokra_daxel_sample_service {
namespace {
using namespace testing;

// Catalogue folder given to the program by a build-time macro; the test reads its index.json to
// compare with what the service serves.
const std::string catalogue = SAMPLE_CATALOGUE;

// The program started with the given words, its standard output read line by line.
class ServiceProcess : public vokra_daxel_testkit::BackgroundChild {
public:
    // Runs the binary named by the SAMPLE_SERVICE macro with these words as its arguments.
    explicit ServiceProcess(const std::vector<std::string>& words)
        : BackgroundChild(SAMPLE_SERVICE, words) {}

    // The first line of its output without the line feed; empty when it ended first.
    std::string first_line() { return read_line().value_or(""); }
};

// Each round starts a new process and ends it with a different signal; both SIGTERM and SIGINT
// must lead to exit status 0.
TEST(SampleServiceProgramTest, PrintsItsAddressServesTheCatalogueAndFeedbackAndEndsOnSignal) {
    NoProxy no_proxy;
    for (const int signal : {SIGTERM, SIGINT}) {
        // With an automatic reply set, every user message is answered at once, so the listing
        // checked below holds a second message from vokra.
        ServiceProcess process({"--auto-reply", "Thanks for writing!"});
        const std::string base = process.first_line();
        // Stops the round when the address is missing or not loopback, since every request below
        // depends on it.
        ASSERT_TRUE(base.starts_with("http://127.0.0.1:") && base.ends_with("/")) << base;
        {
            // The client lives in this inner block, so it is gone before the process gets its
            // signal.
            vokra_daxel::Http http(base);
            const auto index = vokra_daxel_testkit::read_file(catalogue + "/index.json");
            ASSERT_TRUE(index) << index.error();
            EXPECT_TRUE(fetch(http, "index.json") == "body: " + *index);
            EXPECT_EQ(send(http, post_of(install_a, std::nullopt, "daxel", "Hello")), "posted 1 1");
            const std::string listed = threads(http, install_a);
            // The thread counts as read because its last message is the automatic reply; "  2 at "
            // is that reply's line.
            EXPECT_NE(listed.find(" read\n"), std::string::npos) << listed;
            EXPECT_NE(listed.find("  2 at "), std::string::npos) << listed;
            EXPECT_NE(listed.find(" vokra: Thanks for writing!\n"), std::string::npos) << listed;
        }
        // finish sends the signal and returns the exit status.
        EXPECT_EQ(process.finish(signal), 0);
    }
}

TEST(SampleServiceProgramTest, ListensOnTheGivenPortAndTakesTheFeedbackOptions) {
    NoProxy no_proxy;
    // Port number from closed_port, passed with --port so the first line can be compared exactly.
    const int port = vokra_daxel_test_service::closed_port();
    ServiceProcess process({"--port", std::to_string(port), "--catalogue", catalogue, "--limit",
                            "1", "--withdrawn", std::string(install_b), "--fault", "index.sig",
                            "500", "--clock", "-86401"});
    const std::string base = process.first_line();
    ASSERT_EQ(base, "http://127.0.0.1:" + std::to_string(port) + "/");
    vokra_daxel::Http http(base);
    // With --limit 1 this first message is taken, and the next from the same installation is
    // refused.
    EXPECT_EQ(send(http, post_of(install_a, std::nullopt, "", "one")), "posted 1 1");
    EXPECT_EQ(threads(http, install_a),
              "#1 about  created -86401 unread\n  1 at -86401 user: one\n");
    EXPECT_TRUE(
        send(http, post_of(install_a, std::nullopt, "", "two")).starts_with("refused too_many: "));
    EXPECT_TRUE(
        send(http, post_of(install_b, std::nullopt, "", "one")).starts_with("refused withdrawn: "));
    // --fault index.sig 500 makes that file answer with status 500.
    EXPECT_TRUE(fetch(http, "index.sig").ends_with("index.sig: 500 Internal Server Error"));

    // A second service can't take the same port.
    ServiceProcess second({"--port", std::to_string(port)});
    // The second process prints no address because the port is taken by the first; it then ends
    // with status 1.
    EXPECT_EQ(second.first_line(), "");
    EXPECT_EQ(second.finish(), 1);
    EXPECT_EQ(process.finish(SIGTERM), 0);
}

// Words that can't be parsed end the program with status 2; words that parse but can't be used,
// such as a missing catalogue, a fault on a maker path or status 700, end it with 1.
TEST(SampleServiceProgramTest, WrongWordsEndItAtOnce) {
    const struct {
        std::vector<std::string> words;
        int status;
    } cases[] = {
        {{"--bogus"}, 2},
        {{"--port"}, 2},
        {{"--port", "http"}, 2},
        {{"--port", "70000"}, 2},
        {{"--limit", "-1"}, 2},
        {{"--fault", "feedback"}, 2},
        {{"--clock", "soon"}, 2},
        {{"--clock", "1.5"}, 2},
        {{"--catalogue", "/nonexistent/catalogue"}, 1},
        {{"--fault", "maker/reply", "502"}, 1},
        {{"--fault", "feedback", "700"}, 1},
    };
    for (const auto& c : cases) {
        ServiceProcess process(c.words);
        // The first word labels the case in a failure message.
        EXPECT_EQ(process.first_line(), "") << c.words.front();
        EXPECT_EQ(process.finish(), c.status) << c.words.front();
    }
}

}  // namespace
}  // namespace vokra_daxel_sample_service
