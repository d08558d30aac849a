#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <random>
#include <thread>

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

    // Both formats chosen and version 1.0 installed, as each round starts.
    void install_first_version() {
        Engine engine = online_engine();
        must(engine.set_formats({Format::Clap, Format::Vst3}));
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

    // The rule a crash must keep: once the program has started again, every path its state
    // records is there.
    void expect_every_recorded_path_exists(const std::string& round) {
        const Engine engine = open_engine();
        for (const auto& [id, installed] : engine.state.installed)
            for (const fs::path& path : installed.paths)
                EXPECT_TRUE(exists_itself(path)) << round << ": " << id << " records " << path;
    }

    // Kills the operation at random moments of its run, many times.
    void kill_at_random_moments(const std::string& what, const Operation& operation) {
        install_first_version();
        const auto whole = run_in_child(operation);
        std::mt19937 random(std::random_device{}());
        std::uniform_int_distribution<long> delay(
            0, std::chrono::duration_cast<std::chrono::microseconds>(whole).count());
        for (int round = 0; round < 40 && !HasFailure(); ++round) {
            install_first_version();
            run_in_child(operation, std::chrono::microseconds(delay(random)));
            expect_every_recorded_path_exists(what + " killed in round " + std::to_string(round));
        }
    }
};

// Removing takes the files out after the state without the record is written, so a crash in
// between leaves files no record lists, never a record of files that are gone.
TEST_F(EngineCrashTest, KilledRemovalNeverLeavesARecordOfMissingFiles) {
    kill_at_random_moments("remove",
                           [](Engine& engine) { (void)engine.remove("com.vokra.synth"); });
}

TEST_F(EngineCrashTest, KilledFormatDropNeverLeavesARecordOfMissingFiles) {
    kill_at_random_moments("formats vst3",
                           [](Engine& engine) { (void)engine.set_formats({Format::Vst3}); });
}

// The update places 2.0's presets beside 1.0's, which go once the new record is written.
TEST_F(EngineCrashTest, KilledUpdateNeverLeavesARecordOfMissingFiles) {
    kill_at_random_moments("update", [](Engine& engine) {
        if (engine.refresh()) (void)engine.install("synth", std::nullopt);
    });
}

}  // namespace
}  // namespace vokra_daxel::testing
