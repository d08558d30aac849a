// What the test kit promises, checked on a real window test: the feedback window's test program,
// run as a child with one of its tests that opens the program's window on its own Xvfb against the
// sample-service program and then waits. Ended from outside while it waits, it leaves no process
// behind; when the program under it is ended instead, the test fails at once, saying how the
// program ended. Every process of the run carries a mark in its environment (inherited by all it
// starts), by which the processes left are found wherever they went (also with parent 1).

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "installer/gui/tests/xvfb.hpp"
#include "tools/testkit/child_process.hpp"
#include "tools/testkit/temp_folder.hpp"
#include "tools/testkit/wait.hpp"

namespace vokra_daxel::gui::testing {
namespace {

namespace fs = std::filesystem;
namespace kit = vokra_daxel_testkit;

const std::string window_tests = VOKRA_DAXEL_WINDOW_TESTS;
const fs::path program = VOKRA_DAXEL_PROGRAM;
const std::vector<std::string> waiting_test = {
    "--gtest_filter=FeedbackProgramTest.DISABLED_WaitsWithTheWindowOpenUntilEndedFromOutside",
    "--gtest_also_run_disabled_tests"};
const std::string waiting_line = "waiting with the window open";

// A process as /proc shows it.
struct Process {
    pid_t pid = 0;
    pid_t parent = 0;
    pid_t group = 0;
    std::string name;  // the executable's name, as the kernel keeps it (15 bytes at most)
    fs::path executable;
};

std::string listing(const std::vector<Process>& processes) {
    std::string all;
    for (const Process& p : processes)
        all += std::to_string(p.pid) + " " + p.name + " (parent " + std::to_string(p.parent) +
               ", group " + std::to_string(p.group) + ")\n";
    return all;
}

// Every living process whose environment holds the line "name=value" (a finished one that waits
// to be reaped has no environment any more).
std::vector<Process> marked(const std::string& mark) {
    std::vector<Process> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string pid = entry.path().filename().native();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream environ_file(entry.path() / "environ", std::ios::binary);
        std::string variable;
        bool carries = false;
        while (!carries && std::getline(environ_file, variable, '\0')) carries = variable == mark;
        if (!carries) continue;
        std::ifstream stat_file(entry.path() / "stat");
        std::string stat;
        std::getline(stat_file, stat);
        const auto open = stat.find('(');
        const auto close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        Process process;
        process.pid = std::stoi(pid);
        process.name = stat.substr(open + 1, close - open - 1);
        std::istringstream rest(stat.substr(close + 2));
        char state = 0;
        rest >> state >> process.parent >> process.group;
        process.executable = fs::read_symlink(entry.path() / "exe", ec);
        found.push_back(process);
    }
    return found;
}

class TestKitTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const auto why = Xvfb::missing()) GTEST_SKIP() << *why;
        // A test ended by SIGSEGV leaves no core file behind.
        const rlimit none{0, 0};
        ::setrlimit(RLIMIT_CORE, &none);
    }

    // Starts the waiting window test with a mark of its own and waits until its window is open;
    // the processes it started, all of them marked. Its temporary folders lie in one of this
    // test's: one that a test killed outright can't remove goes with this test.
    std::vector<Process> start_waiting(const std::string& name) {
        // Not a VOKRA_DAXEL_ variable: the window test hands the program none of its own.
        mark = "TEST_KIT_CHECK=" + name + "-" + std::to_string(::getpid());
        output.clear();
        run.reset();
        temporary.emplace();
        kit::EnvironmentMap environment = kit::this_environment();
        environment[mark.substr(0, mark.find('='))] = mark.substr(mark.find('=') + 1);
        environment["TMPDIR"] = temporary->path().native();
        run.emplace(window_tests, waiting_test, environment);
        for (std::optional<std::string> line; (line = run->read_line(std::chrono::minutes(2)));) {
            output += *line + "\n";
            if (*line == waiting_line) break;
        }
        std::vector<Process> started;
        for (const Process& process : marked(mark))
            if (process.pid != run->pid()) started.push_back(process);
        return started;
    }

    std::string mark;
    std::optional<kit::TempFolder> temporary;  // outlives the run
    std::optional<kit::BackgroundChild> run;
    std::string output;
};

// The program of the window, its X server and the service it talks to, and whatever else the
// test started: none is left once the test process is killed, or crashes, in the middle of it.
TEST_F(TestKitTest, AWindowTestEndedFromOutsideLeavesNoProcessBehind) {
    for (const int signal : {SIGKILL, SIGSEGV}) {
        SCOPED_TRACE(::strsignal(signal));
        const std::vector<Process> started = start_waiting(std::to_string(signal));
        ASSERT_TRUE(output.ends_with(waiting_line + "\n")) << output;
        std::vector<std::string> names;
        for (const Process& process : started) names.push_back(process.name);
        for (const char* name : {"Xvfb", "vokra-daxel", "sample-service"})
            EXPECT_NE(std::ranges::find(names, name), names.end()) << name << "\n"
                                                                   << listing(started);

        EXPECT_EQ(run->finish(signal), 128 + signal);
        run.reset();
        std::vector<Process> left;
        const auto gone = kit::wait_until([&] {
            left = marked(mark);
            return left.empty();
        });
        EXPECT_TRUE(gone) << "still running:\n" << listing(left);
        for (const Process& process : left) ::kill(process.pid, SIGKILL);
    }
}

// The program under a window test crashes: the wait in progress ends at once and the test fails
// with how the program ended, long before the wait's own limit.
TEST_F(TestKitTest, AWindowTestWhoseProgramEndsFailsAtOnceSayingHow) {
    const std::vector<Process> started = start_waiting("program");
    ASSERT_TRUE(output.ends_with(waiting_line + "\n")) << output;
    std::optional<Process> window_program;
    for (const Process& process : started)
        if (process.executable == program) window_program = process;
    ASSERT_TRUE(window_program) << listing(started);

    ASSERT_EQ(::kill(window_program->pid, SIGSEGV), 0);
    // The test's own output to its end: it has ended then. A minute is far more than a test
    // that fails at once takes, and less than the wait it was in would take to run out.
    for (std::optional<std::string> line; (line = run->read_line(std::chrono::minutes(1)));)
        output += *line + "\n";
    EXPECT_EQ(run->finish(), 1) << output;
    EXPECT_NE(output.find("vokra-daxel ended with signal 11 (Segmentation fault) while the test "
                          "waited for a frame"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("; its last lines of output:\n"), std::string::npos) << output;
    EXPECT_NE(output.find("[  FAILED  ] FeedbackProgramTest."), std::string::npos) << output;
    // A test that fails still removes its temporary folder.
    EXPECT_TRUE(fs::is_empty(temporary->path()));
}

}  // namespace
}  // namespace vokra_daxel::gui::testing
