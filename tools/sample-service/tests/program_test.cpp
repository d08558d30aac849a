// The sample-service program as scripts run it: first line the base address, then serving until
// SIGTERM.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "installer/http.hpp"
#include "tools/sample-service/tests/service_client.hpp"
#include "tools/test-service/socket.hpp"
#include "tools/testkit/fixtures.hpp"

namespace vokra_daxel_sample_service {
namespace {
using namespace testing;

const std::string catalogue = SAMPLE_CATALOGUE;

// The program started with the given words, its standard output on a pipe; killed if the test
// leaves it running.
class ServiceProcess {
public:
    explicit ServiceProcess(const std::vector<std::string>& words) {
        std::vector<std::string> all{SAMPLE_SERVICE};
        all.insert(all.end(), words.begin(), words.end());
        std::vector<char*> argv;
        for (auto& word : all) argv.push_back(word.data());
        argv.push_back(nullptr);
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, STDERR_FILENO);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        out_ = out[0];
    }
    ~ServiceProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) ::close(out_);
    }
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    // The first line of its output without the line feed; empty when it ended first.
    std::string first_line() {
        std::string line;
        char c = 0;
        while (::read(out_, &c, 1) == 1 && c != '\n') line += c;
        return line;
    }

    // Sends the signal (when given) and waits at most ten seconds: the exit status, 128 + the
    // ending signal, or -1 when it was still running (it is killed then).
    int finish(int signal = 0) {
        if (signal) ::kill(pid_, signal);
        int status = 0;
        pid_t ended = 0;
        for (int waited = 0; waited < 1000 && ended == 0; ++waited) {
            ended = ::waitpid(pid_, &status, WNOHANG);
            if (ended == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (ended != pid_) return -1;
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
};

TEST(SampleServiceProgramTest, PrintsItsAddressServesTheCatalogueAndFeedbackAndEndsOnSignal) {
    NoProxy no_proxy;
    for (const int signal : {SIGTERM, SIGINT}) {
        ServiceProcess process({"--auto-reply", "Thanks for writing!"});
        const std::string base = process.first_line();
        ASSERT_TRUE(base.starts_with("http://127.0.0.1:") && base.ends_with("/")) << base;
        {
            vokra_daxel::Http http(base);
            const auto index = vokra_daxel_testkit::read_file(catalogue + "/index.json");
            ASSERT_TRUE(index) << index.error();
            EXPECT_TRUE(fetch(http, "index.json") == "body: " + *index);
            EXPECT_EQ(send(http, post_of(install_a, std::nullopt, "daxel", "Hello")), "posted 1 1");
            const std::string listed = threads(http, install_a);
            EXPECT_NE(listed.find(" read\n"), std::string::npos) << listed;
            EXPECT_NE(listed.find("  2 at "), std::string::npos) << listed;
            EXPECT_NE(listed.find(" vokra: Thanks for writing!\n"), std::string::npos) << listed;
        }
        EXPECT_EQ(process.finish(signal), 0);
    }
}

TEST(SampleServiceProgramTest, ListensOnTheGivenPortAndTakesTheFeedbackOptions) {
    NoProxy no_proxy;
    const int port = vokra_daxel_test_service::closed_port();
    ServiceProcess process({"--port", std::to_string(port), "--catalogue", catalogue, "--limit",
                            "1", "--withdrawn", std::string(install_b), "--fault", "index.sig",
                            "500", "--clock", "-86401"});
    const std::string base = process.first_line();
    ASSERT_EQ(base, "http://127.0.0.1:" + std::to_string(port) + "/");
    vokra_daxel::Http http(base);
    EXPECT_EQ(send(http, post_of(install_a, std::nullopt, "", "one")), "posted 1 1");
    EXPECT_EQ(threads(http, install_a), "#1 about  created -86401 unread\n  1 at -86401 user: one\n");
    EXPECT_TRUE(
        send(http, post_of(install_a, std::nullopt, "", "two")).starts_with("refused too_many: "));
    EXPECT_TRUE(
        send(http, post_of(install_b, std::nullopt, "", "one")).starts_with("refused withdrawn: "));
    EXPECT_TRUE(fetch(http, "index.sig").ends_with("index.sig: 500 Internal Server Error"));

    // A second service can't take the same port.
    ServiceProcess second({"--port", std::to_string(port)});
    EXPECT_EQ(second.first_line(), "");
    EXPECT_EQ(second.finish(), 1);
    EXPECT_EQ(process.finish(SIGTERM), 0);
}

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
        EXPECT_EQ(process.first_line(), "") << c.words.front();
        EXPECT_EQ(process.finish(), c.status) << c.words.front();
    }
}

}  // namespace
}  // namespace vokra_daxel_sample_service
