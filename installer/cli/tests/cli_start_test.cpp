// The program's start as a user meets it: options, the service address, the four output forms
// and the exit statuses.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "installer/cli/tests/cli_harness.hpp"
#include "installer/cli/window.hpp"
#include "installer/core/constants.hpp"
#include "tools/test-service/socket.hpp"

namespace vokra_daxel::testing {
namespace {

namespace fs = std::filesystem;
using Words = std::vector<std::string>;

const std::string both_formats_json = "{\n  \"formats\": [\n    \"clap\",\n    \"vst3\"\n  ]\n}\n";

// The status text of a first run against a service, online or not.
std::string first_status(const std::string& service, bool online) {
    return "Vokra Daxel " + std::string(program_version) +
           " on macos-universal\nservice: " + service + (online ? " (online)" : " (offline)") +
           "\nformats: CLAP and VST3\ninstalled: 0\n";
}

class ProgramStartTest : public CliTest {
protected:
    // The live service is named only by --service; the environment names a closed port.
    ProgramStartTest() : live(service_base) { environment["VOKRA_DAXEL_SERVICE"] = closed; }

    const std::string live;
    const std::string closed = closed_address();
};

// The tests start the program without DISPLAY and WAYLAND_DISPLAY: the window is tried and can't
// open. The running window has its own tests (installer/gui/tests/program_window_test.cpp).
TEST_F(ProgramStartTest, NoWordsOpensTheWindowWhichCantOpenWithoutADisplay) {
    for (const Words& words : {Words{}, Words{"--service", live}}) {
        const ChildRun run = this->run(words);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err,
                  "vokra-daxel: the window can't open (no display: DISPLAY and WAYLAND_DISPLAY "
                  "are unset); the commands still work: vokra-daxel --help\n");
        EXPECT_EQ(run.status, 1);
    }
    EXPECT_EQ(window_failure_line("no display"),
              "vokra-daxel: the window can't open (no display); the commands still work: "
              "vokra-daxel --help\n");
}

TEST_F(ProgramStartTest, JsonAloneIsTheUsageErrorAsOneCompactLine) {
    const ChildRun run = this->run({"--json"});
    EXPECT_EQ(run.out,
              "{\"error\":\"usage: vokra-daxel [--json] [--service <url>] <command>\\n  status | "
              "list | install <product>|all | keep <product> <version>\\n  update | remove "
              "<product> | formats [clap|vst3|both] | setup | uninstall\\n  feedback | feedback "
              "send [--about <product>|daxel] [--thread <n>] [--name …] [--email …] <text>\\n  "
              "(no command: set up, install and update everything)\"}\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 1);
}

TEST_F(ProgramStartTest, UsageErrorGoesToStandardErrorWithEveryLine) {
    EXPECT_EQ(usage_line(),
              "vokra-daxel: usage: vokra-daxel [--json] [--service <url>] <command>\n"
              "  status | list | install <product>|all | keep <product> <version>\n"
              "  update | remove <product> | formats [clap|vst3|both] | setup | uninstall\n"
              "  feedback | feedback send [--about <product>|daxel] [--thread <n>] [--name …] "
              "[--email …] <text>\n"
              "  (no command: set up, install and update everything)\n");
    for (const Words& words :
         {Words{"--help"}, Words{"-h"}, Words{"help"}, Words{"Status"}, Words{"status", "now"},
          Words{"list", "all"}, Words{"formats", "clap", "vst3"}, Words{"status", "\xff"},
          Words{"st\xc3"}, Words{"--service", "http://\xff/", "formats"}}) {
        const ChildRun run = this->run(words);
        EXPECT_EQ(run.out, "") << words.at(0);
        EXPECT_EQ(run.err, usage_line()) << words.at(0);
        EXPECT_EQ(run.status, 1) << words.at(0);
    }
}

TEST_F(ProgramStartTest, JsonTwiceIsTakenOutEverywhereAndAnswersOnce) {
    const ChildRun run = this->run({"--json", "formats", "--json"});
    EXPECT_EQ(run.out, both_formats_json);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
}

TEST_F(ProgramStartTest, AnswerWithoutJsonIsItsTextOnStandardOutput) {
    const ChildRun run = this->run({"formats"});
    EXPECT_EQ(run.out, "formats: CLAP and VST3\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
}

TEST_F(ProgramStartTest, ServiceMayStandBeforeOrAfterTheWords) {
    for (const Words& words :
         {Words{"--service", live, "status"}, Words{"status", "--service", live}}) {
        const ChildRun run = this->run(words);
        EXPECT_EQ(run.out, first_status(live, true));
        EXPECT_EQ(run.status, 0);
    }
}

TEST_F(ProgramStartTest, ServiceAsTheLastWordHasNoValueAndTheEnvironmentServes) {
    const ChildRun run = this->run({"status", "--service"});
    EXPECT_EQ(run.out, first_status(closed, false));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
}

// The closed address stays closed while the test runs: no other program on the machine can
// start listening there, so the program above never meets somebody else's service.
TEST_F(ProgramStartTest, TheClosedAddressCanBeTakenByNobodyElse) {
    namespace service = vokra_daxel_test_service;
    const std::string prefix = "http://127.0.0.1:";
    ASSERT_TRUE(closed.starts_with(prefix) && closed.ends_with("/")) << closed;
    const int port = std::stoi(closed.substr(prefix.size()));
    EXPECT_FALSE(service::connect_loopback(port).valid());
    EXPECT_THROW((void)service::listen_loopback(port), std::exception);
    EXPECT_FALSE(service::connect_loopback(port).valid());
}

TEST_F(ProgramStartTest, JsonBetweenServiceAndItsValueIsTakenOutFirst) {
    const nlohmann::json answer =
        one_json_document(this->run({"--service", "--json", live, "status"}));
    EXPECT_EQ(answer.at("service"), live);
    EXPECT_EQ(answer.at("online"), true);
}

TEST_F(ProgramStartTest, UnknownWordStillOpensTheEngineAndWritesTheState) {
    ASSERT_FALSE(fs::exists(home));
    const ChildRun run = this->run({"frobnicate"});
    EXPECT_EQ(run.err, usage_line());
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(fs::is_regular_file(home / "state.json"));
    EXPECT_NE(file_text(home / "state.json").find("\"install_id\": \""), std::string::npos);
}

TEST_F(ProgramStartTest, EngineThatCantOpenFailsEvenForWordsThatFormNoCommand) {
    write_file(temp / "a-file", "not a folder");
    environment["VOKRA_DAXEL_HOME"] = (temp / "a-file" / "home").native();
    for (const Words& words : {Words{"--help"}, Words{"formats"}}) {
        const ChildRun run = this->run(words);
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(run.err.starts_with("vokra-daxel: ")) << run.err;
        EXPECT_NE(run.err.find("a-file/home"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("usage"), std::string::npos) << run.err;
        EXPECT_EQ(run.status, 1);
    }
}

// Another process works in the home folder (it holds the lock): a command fails at once with
// that reason and changes nothing.
TEST_F(ProgramStartTest, HomeFolderInUseByAnotherProcessFailsAtOnce) {
    ASSERT_EQ(run({"status"}).status, 0);
    const std::string state = file_text(home / "state.json");
    const int held = ::open((home / "daxel.lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    const std::string busy = home.native() + ": another Vokra Daxel is working in this folder";

    const ChildRun text = run({"--service", live, "install", "basso"});
    const ChildRun json = run({"--json", "uninstall"});
    ::close(held);

    EXPECT_EQ(text.out, "");
    EXPECT_EQ(text.err, "vokra-daxel: " + busy + "\n");
    EXPECT_EQ(text.status, 1);
    EXPECT_EQ(json.out, nlohmann::json({{"error", busy}}).dump() + "\n");
    EXPECT_EQ(json.status, 1);
    EXPECT_EQ(file_text(home / "state.json"), state);
    EXPECT_FALSE(fs::exists(temp / "clap"));
    EXPECT_EQ(run({"--service", live, "install", "tape-eq"}).status, 0);
}

// Makes a Unix-domain socket's file at the path (it stays once the socket is closed).
bool bind_socket_at(const fs::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.native().size() >= sizeof address.sun_path) return false;
    path.native().copy(address.sun_path, path.native().size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

// Something other than a regular file in place of the lock file (a named pipe once made every
// command wait for a writer forever, with no word) makes every command fail at once, naming it,
// and changes nothing.
TEST_F(ProgramStartTest, LockFileThatIsNoRegularFileFailsAtOnce) {
    ASSERT_EQ(run({"status"}).status, 0);
    const std::string state = file_text(home / "state.json");
    const fs::path lock = home / "daxel.lock";
    const struct {
        const char* what;
        std::function<bool()> make;  // false: this user can't make it (a device needs root)
    } cases[] = {
        {"a named pipe", [&] { return ::mkfifo(lock.c_str(), 0644) == 0; }},
        {"a folder", [&] { return fs::create_directory(lock); }},
        {"a socket", [&] { return bind_socket_at(lock); }},
        {"a device", [&] { return ::mknod(lock.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0; }},
        {"a link to a file", [&] {
             write_file(temp / "elsewhere", "");
             fs::create_symlink(temp / "elsewhere", lock);
             return true;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(lock);
        if (!c.make()) continue;
        const ChildRun text = run({"status"});
        const ChildRun json = run({"--json", "uninstall"});
        EXPECT_EQ(text.out, "");
        EXPECT_EQ(text.err, "vokra-daxel: " + lock.native() + ": not a regular file\n");
        EXPECT_EQ(text.status, 1);
        EXPECT_EQ(json.out,
                  nlohmann::json({{"error", lock.native() + ": not a regular file"}}).dump() + "\n");
        EXPECT_EQ(json.status, 1);
        EXPECT_EQ(file_text(home / "state.json"), state);
    }
    fs::remove_all(lock);
    EXPECT_EQ(run({"status"}).status, 0);
}

// Memory that runs out (here under an address-space limit, where the threads that unpack a
// zip take their share) ends the command as any failure does: one error line, exit status 1,
// and "state.json" as it was or as a finished step left it; never an abort. Where a limit
// leaves enough, the command works.
TEST_F(ProgramStartTest, MemoryThatRunsOutFailsTheCommandAndLosesNothing) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "an address-space limit leaves no room for AddressSanitizer's shadow memory";
#endif
    ASSERT_EQ(run({"--service", live, "install", "tape-eq"}).status, 0);
    bool ran_out = false;
    for (const int mib : {96, 64, 48, 40}) {
        SCOPED_TRACE(std::to_string(mib) + " MiB");
        const ChildRun limited = kit::run_child(
            "/usr/bin/prlimit",
            {"--as=" + std::to_string(mib * 1024 * 1024), program().native(), "--service", live,
             "keep", "basso", "1.2.0"},
            {.environment = environment});
        EXPECT_EQ(limited.signal, 0) << limited.err;
        ASSERT_TRUE(limited.status == 0 || limited.status == 1) << limited.err;
        if (limited.status == 1) {
            EXPECT_EQ(limited.out, "");
            EXPECT_TRUE(limited.err.starts_with("vokra-daxel: ")) << limited.err;
            EXPECT_EQ(std::ranges::count(limited.err, '\n'), 1) << limited.err;
            ran_out = ran_out || limited.err == "vokra-daxel: out of memory\n";
        }
        const nlohmann::json state =
            nlohmann::json::parse(file_text(home / "state.json"), nullptr, false);
        ASSERT_TRUE(state.is_object()) << file_text(home / "state.json");
        EXPECT_TRUE(state.at("installed").contains("com.vokra.vokra-tape-eq"));
        EXPECT_EQ(state.at("installed").contains("com.vokra.basso"), limited.status == 0);
        if (limited.status == 0) {
            ASSERT_EQ(run({"remove", "com.vokra.basso"}).status, 0);
        }
    }
    EXPECT_TRUE(ran_out);
    EXPECT_EQ(run({"--service", live, "install", "all"}).status, 0);
}

TEST_F(ProgramStartTest, FailedOperationIsItsErrorTextOnStandardErrorOrAsJson) {
    environment["VOKRA_DAXEL_SERVICE"] = closed;
    const ChildRun text = run({"list"});
    EXPECT_EQ(text.out, "");
    EXPECT_TRUE(text.err.starts_with("vokra-daxel: the daxel's service can't be reached: "))
        << text.err;
    EXPECT_TRUE(text.err.ends_with("\n"));
    EXPECT_EQ(text.status, 1);

    const ChildRun json = run({"list", "--json"});
    EXPECT_TRUE(json.out.starts_with("{\"error\":\"the daxel's service can't be reached: "))
        << json.out;
    const nlohmann::json error = nlohmann::json::parse(json.out);
    EXPECT_EQ(json.out, error.dump() + "\n");  // compact, one line
    EXPECT_EQ(error.size(), 1u);
    EXPECT_EQ(json.err, "");
    EXPECT_EQ(json.status, 1);
}

TEST_F(ProgramStartTest, ClosedStandardOutputIsNoCrash) {
    for (const Words& words : {Words{"formats"}, Words{"--json", "status"}, Words{"--json"}}) {
        const ChildRun run = run_with_output_closed(words);
        EXPECT_EQ(run.signal, 0) << words.at(0);
        EXPECT_EQ(run.status, 1) << words.at(0);
    }
}

// Every way of starting above, with --json added: standard output carries exactly one JSON
// document and standard error stays empty, whether the command worked or not.
TEST_F(ProgramStartTest, JsonModeAlwaysWritesOneDocumentAndNothingElse) {
    write_file(temp / "a-file", "");
    const std::vector<Words> cases = {
        {},
        {"--json"},
        {"formats"},
        {"status"},
        {"list"},
        {"status", "--service"},
        {"--service", live, "status"},
        {"--service", live, "list"},
        {"--service"},
        {"--help"},
        {"help"},
        {"Status"},
        {"status", "\xff"},
        {"formats", "vst2"},
        {"frobnicate"},
    };
    for (Words words : cases) {
        words.push_back("--json");
        const ChildRun run = this->run(words);
        const nlohmann::json answer = one_json_document(run);
        EXPECT_TRUE(answer.is_object()) << ::testing::PrintToString(words);
        EXPECT_EQ(run.status, answer.contains("error") ? 1 : 0) << ::testing::PrintToString(words);
    }
    environment["VOKRA_DAXEL_HOME"] = (temp / "a-file" / "home").native();
    const ChildRun broken = run({"--json", "status"});
    EXPECT_TRUE(one_json_document(broken).contains("error"));
    EXPECT_EQ(broken.status, 1);
}

}  // namespace
}  // namespace vokra_daxel::testing
