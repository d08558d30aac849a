#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <random>
#include <thread>

#include "installer/files/path_prefix.hpp"
#include "installer/files/placing.hpp"
#include "installer/testing/engine_fixture.hpp"
#include "installer/testing/file_helpers.hpp"
#include "installer/testing/product_plans.hpp"

namespace vokra_daxel::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Operation = std::function<void(Engine&)>;

class EngineCrashTest : public EngineTest {
protected:
    EngineCrashTest() {
        serve(kit::CataloguePlan{.products = {plugin_plan("synth", "Synth", {"1.0", "2.0"})}});
    }

    // Version 1.0 installed with the formats given, as each round starts.
    void install_first_version(const std::vector<Format>& formats = {Format::Clap, Format::Vst3}) {
        Engine engine = online_engine();
        must(engine.set_formats(formats));
        must(engine.install("synth", "1.0"));
    }

    // Opens an engine in a child process and runs the operation there; the child is killed
    // after `delay` unless it is done by then, or left to finish without one. Gives how long
    // the child ran.
    Clock::duration run_in_child(const Operation& operation,
                                 std::optional<Clock::duration> delay = std::nullopt) {
        const auto started = Clock::now();
        const pid_t child = ::fork();
        if (child < 0) throw std::runtime_error("fork failed");
        if (child == 0) {
            auto engine = Engine::open(places, Http(service.base()));
            if (engine) operation(*engine);
            ::_exit(0);
        }
        if (delay) {
            std::this_thread::sleep_for(*delay);
            ::kill(child, SIGKILL);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return Clock::now() - started;
    }

    // The rule a crash must keep: once the killed operation has run again to its end, every
    // path the state records is there, and nothing placed lies in the folders the program
    // places into that the state does not record (no half-placed file, no leftover copy).
    void expect_work_finished(const std::string& round) {
        const Engine engine = open_engine();
        std::vector<fs::path> recorded;
        for (const auto& [id, installed] : engine.state.installed)
            for (const fs::path& path : installed.paths) {
                EXPECT_TRUE(exists_itself(path)) << round << ": " << id << " records " << path;
                recorded.push_back(path);
            }
        for (const fs::path& folder :
             {places.clap, places.vst3, places.presets, places.content, places.apps}) {
            for (const auto& [name, what] : tree(folder)) {
                if (what == "<folder>") continue;
                const fs::path file = folder / name;
                EXPECT_TRUE(std::ranges::any_of(
                    recorded, [&](const fs::path& path) { return starts_with_folder(file, path); }))
                    << round << ": " << file << " is placed but not recorded";
            }
        }
    }

    // Kills the operation at random moments of its run, many times; after each kill the
    // operation runs again to its end.
    void kill_at_random_moments(const std::string& what, const Operation& operation,
                                const std::function<void()>& prepare) {
        prepare();
        const auto whole = run_in_child(operation);
        std::mt19937 random(std::random_device{}());
        std::uniform_int_distribution<long> delay(
            0, std::chrono::duration_cast<std::chrono::microseconds>(whole).count());
        for (int round = 0; round < 40 && !HasFailure(); ++round) {
            prepare();
            run_in_child(operation, std::chrono::microseconds(delay(random)));
            run_in_child(operation);
            expect_work_finished(what + " killed in round " + std::to_string(round));
        }
    }
    void kill_at_random_moments(const std::string& what, const Operation& operation) {
        kill_at_random_moments(what, operation, [this] { install_first_version(); });
    }
};

// Removing takes the files out before the state without the record is written, so removing
// again after a crash finds the record and finishes.
TEST_F(EngineCrashTest, KilledRemovalRunAgainFinishes) {
    kill_at_random_moments("remove",
                           [](Engine& engine) { (void)engine.remove("com.vokra.synth"); });
}

TEST_F(EngineCrashTest, KilledFormatDropRunAgainFinishes) {
    kill_at_random_moments("formats vst3",
                           [](Engine& engine) { (void)engine.set_formats({Format::Vst3}); });
}

// Adding a format reinstalls the plug-in; the new choice is stored once that is done, so
// choosing again after a crash reinstalls it.
TEST_F(EngineCrashTest, KilledFormatAdditionRunAgainFinishes) {
    kill_at_random_moments(
        "formats both",
        [](Engine& engine) {
            if (engine.refresh()) (void)engine.set_formats({Format::Clap, Format::Vst3});
        },
        [this] { install_first_version({Format::Vst3}); });
}

// The update places 2.0's presets beside 1.0's, which go before the new record is written.
TEST_F(EngineCrashTest, KilledUpdateRunAgainFinishes) {
    kill_at_random_moments("update", [](Engine& engine) {
        if (engine.refresh()) (void)engine.install("synth", std::nullopt);
    });
}

}  // namespace
}  // namespace vokra_daxel::testing
