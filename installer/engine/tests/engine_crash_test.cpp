#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "installer/files/path_prefix.hpp"
#include "installer/files/placing.hpp"
#include "installer/platform/platform.hpp"
#include "tools/testkit/child_process.hpp"
#include "tools/testkit/engine_fixture.hpp"
#include "tools/testkit/file_helpers.hpp"
#include "tools/testkit/product_plans.hpp"

namespace vokra_daxel::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Operation = std::function<void(Engine&)>;

// A change of formats as the command line makes it: the index is read first when the change
// needs it.
Operation choose(std::vector<Format> formats) {
    return [formats](Engine& engine) {
        if (engine.adds_format(formats) && !engine.refresh()) return;
        (void)engine.set_formats(formats);
    };
}

// The folder a child process works in.
fs::path crash_root() { return std::getenv("VOKRA_DAXEL_CRASH_ROOT"); }

// The program as installed in the Applications folder of a root folder.
fs::path installed_program(const fs::path& root) {
    return root / "Applications" / "Vokra Daxel.app";
}

// The program's own product, offering a newer version than the running one.
kit::ProductPlan newer_program() {
    const std::string version = "0.2.0";
    const std::vector<kit::ArchiveEntry> bundle{
        kit::file_entry("Vokra Daxel " + version + "/Vokra Daxel.app/Contents/MacOS/vokra-daxel",
                        "vokra-daxel " + version, 0755)};
    return kit::ProductPlan{
        .id = "com.vokra.vokra-daxel",
        .name = "vokra-daxel",
        .kind = idx::Kind::Daxel,
        .versions = {kit::VersionPlan{
            .version = version,
            .builds = {kit::BuildPlan{
                .archive = {"daxel-" + version + ".zip", kit::with_parent_folders(bundle)}}}}}};
}

// The operations killed below, by name: a child process runs one of them by its name.
const std::map<std::string, Operation>& operations() {
    static const std::map<std::string, Operation> all{
        {"remove", [](Engine& engine) { (void)engine.remove("com.vokra.synth"); }},
        {"formats vst3", choose({Format::Vst3})},
        {"formats clap", choose({Format::Clap})},
        {"formats both",
         [](Engine& engine) {
             if (engine.refresh()) (void)engine.set_formats({Format::Clap, Format::Vst3});
         }},
        {"update",
         [](Engine& engine) {
             if (engine.refresh()) (void)engine.install("synth", std::nullopt);
         }},
        {"install",
         [](Engine& engine) {
             if (engine.refresh()) (void)engine.install("synth", std::nullopt);
         }},
        {"update itself",
         [](Engine& engine) {
             if (engine.refresh()) (void)engine.update_self(installed_program(crash_root()));
         }},
    };
    return all;
}

constexpr const char* child_filter =
    "--gtest_filter=DISABLED_EngineCrashChild.RunsTheOperationItIsGiven";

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

    // Runs the named operation on an engine in a child process; the child is killed after
    // `delay` unless it is done by then, or left to finish without one. Gives how long the
    // child ran. The child is this test program started afresh, never a fork of this process:
    // the service's threads may hold a lock of the C++ library at any moment, which a forked
    // child would wait for forever.
    // With `killed_at`, the child kills itself right after the first rename of its operation
    // that puts something into that folder.
    Clock::duration run_in_child(const std::string& operation,
                                 std::optional<Clock::duration> delay = std::nullopt,
                                 const std::optional<fs::path>& killed_at = std::nullopt) {
        static const std::string program = fs::read_symlink("/proc/self/exe").string();
        kit::EnvironmentMap environment = kit::this_environment();
        environment["VOKRA_DAXEL_CRASH_OPERATION"] = operation;
        environment["VOKRA_DAXEL_CRASH_ROOT"] = temp.path().string();
        environment["VOKRA_DAXEL_CRASH_SERVICE"] = service.base();
        if (killed_at) environment["VOKRA_DAXEL_CRASH_RENAME_INTO"] = killed_at->string();

        const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        const auto started = Clock::now();
        const pid_t child = kit::start_child(
            program, {child_filter, "--gtest_also_run_disabled_tests"}, environment, quiet, 2);
        ::close(quiet);
        if (delay) {
            std::this_thread::sleep_for(*delay);
            ::kill(child, SIGKILL);
        }
        // A child that hangs is a fault of its own: it is ended and reported, never waited for
        // without end.
        std::optional<int> ended = kit::wait_for_end(child, std::chrono::seconds(120));
        if (!ended) {
            ADD_FAILURE() << operation << ": the child ran longer than 120 seconds";
            kit::end_group(child);
            ended = kit::wait_for_end(child, std::chrono::seconds(120));
        }
        const int status = ended.value_or(-1);
        if (killed_at) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
                << operation << ": the child put nothing into " << *killed_at << " (status "
                << status << ")";
        } else if (!delay) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                << operation << ": the child ended with status " << status;
        }
        return Clock::now() - started;
    }

    // The rule a crash must keep: once the killed operation has run again to its end, every
    // path the state records is there, and nothing placed lies in the folders the program
    // places into that the state does not record (no half-placed file, no leftover copy).
    void expect_work_finished(const std::string& round) {
        const Engine engine = open_engine();
        std::vector<fs::path> recorded;
        for (const auto& [id, installed] : engine.state.installed)
            for (const fs::path path : installed.paths) {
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
    void kill_at_random_moments(const std::string& operation,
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
            expect_work_finished(operation + " killed in round " + std::to_string(round));
        }
    }
    void kill_at_random_moments(const std::string& operation) {
        kill_at_random_moments(operation, [this] { install_first_version(); });
    }
};

// Removing takes the files out before the state without the record is written, so removing
// again after a crash finds the record and finishes.
TEST_F(EngineCrashTest, KilledRemovalRunAgainFinishes) { kill_at_random_moments("remove"); }

TEST_F(EngineCrashTest, KilledFormatDropRunAgainFinishes) {
    kill_at_random_moments("formats vst3");
}

// Adding a format reinstalls the plug-in; the new choice is stored once that is done, so
// choosing again after a crash reinstalls it.
TEST_F(EngineCrashTest, KilledFormatAdditionRunAgainFinishes) {
    kill_at_random_moments("formats both", [this] { install_first_version({Format::Vst3}); });
}

// The update places 2.0's presets beside 1.0's, which go before the new record is written.
TEST_F(EngineCrashTest, KilledUpdateRunAgainFinishes) { kill_at_random_moments("update"); }

// A change of formats killed while it places or takes out bundles, followed by another choice
// (or the same one again), leaves every installed plug-in with the bundles of the formats
// chosen last, recorded, and listed as up to date.
TEST_F(EngineCrashTest, FormatChangeKilledWhileItWorksThenAnotherChoiceLeavesItsBundles) {
    const struct {
        const char* name;
        std::vector<Format> before;
        std::string killed;
        Format killed_in;  // killed at its first rename into this format's folder
        std::string next;
        std::vector<Format> after;
    } cases[] = {
        {"vst3 added, killed placing, then clap",
         {Format::Clap},
         "formats vst3",
         Format::Vst3,
         "formats clap",
         {Format::Clap}},
        {"clap dropped, killed taking out, then clap",
         {Format::Clap, Format::Vst3},
         "formats vst3",
         Format::Clap,
         "formats clap",
         {Format::Clap}},
        {"clap added, killed placing, then vst3",
         {Format::Vst3},
         "formats clap",
         Format::Clap,
         "formats vst3",
         {Format::Vst3}},
        {"clap added, killed placing, then the same",
         {Format::Vst3},
         "formats both",
         Format::Clap,
         "formats both",
         {Format::Clap, Format::Vst3}},
    };
    const auto folder_of = [this](Format format) {
        return format == Format::Clap ? places.clap : places.vst3;
    };
    for (const auto& c : cases) {
        install_first_version(c.before);
        run_in_child(c.killed, std::nullopt, folder_of(c.killed_in));
        run_in_child(c.next);
        expect_work_finished(c.name);

        Engine engine = online_engine();
        const Installed& synth = engine.state.installed.at("com.vokra.synth");
        for (const Format format : {Format::Clap, Format::Vst3}) {
            const std::string word(format.json_text());
            const fs::path bundle = folder_of(format) / ("Synth." + word);
            const bool chosen = std::ranges::count(c.after, format) > 0;
            EXPECT_EQ(file_text(bundle / "binary"), chosen ? word + " 1.0" : "<missing>")
                << c.name << ": " << bundle;
            EXPECT_EQ(std::ranges::count(synth.paths, bundle.native()), chosen ? 1 : 0)
                << c.name << ": " << bundle;
        }
        const auto rows = must(engine.rows());
        ASSERT_EQ(rows.size(), 1u) << c.name;
        EXPECT_EQ(rows.front().state, RowState::Kept) << c.name;
        EXPECT_EQ(rows.front().installed, "1.0") << c.name;
        if (HasFailure()) return;
    }
}

// A first installation killed as it places its first bundle, and the program's own update
// killed once its new bundle lies beside the installed one, leave nothing behind once everything
// is removed: the next start takes away what the installation placed unrecorded, and what the
// update makes in the home folder is named in the state before it is made.
TEST_F(EngineCrashTest, KilledFirstInstallOrOwnUpdateLeavesNothingAfterRemovingEverything) {
    const struct {
        const char* name;
        std::string operation;
        fs::path killed_in;
    } cases[] = {
        {"a first installation", "install", places.clap},
        {"the program's own update", "update itself", installed_program(temp.path()).parent_path()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& entry : fs::directory_iterator(temp.path())) fs::remove_all(entry.path());
        serve(kit::CataloguePlan{
            .products = {plugin_plan("synth", "Synth", {"1.0"}), newer_program()}});
        make_file(installed_program(temp.path()) / "Contents" / "MacOS" / "vokra-daxel",
                  "vokra-daxel 0.1.9");
        run_in_child(c.operation, std::nullopt, c.killed_in);

        Engine engine = open_engine();
        const Removal removal = must(engine.remove_everything(installed_program(temp.path())));

        EXPECT_EQ(removal.folders_kept, std::vector<fs::path>{});
        EXPECT_EQ(removal.home_kept, std::nullopt);
        EXPECT_FALSE(exists_itself(places.home));
        EXPECT_FALSE(exists_itself(places.clap));
        EXPECT_FALSE(exists_itself(installed_program(temp.path())));
    }
}

// The child's side of the tests above: runs only when they start this program for it.
TEST(DISABLED_EngineCrashChild, RunsTheOperationItIsGiven) {
    const char* operation = std::getenv("VOKRA_DAXEL_CRASH_OPERATION");
    const char* root = std::getenv("VOKRA_DAXEL_CRASH_ROOT");
    const char* base = std::getenv("VOKRA_DAXEL_CRASH_SERVICE");
    ASSERT_TRUE(operation != nullptr && root != nullptr && base != nullptr);
    if (const char* folder = std::getenv("VOKRA_DAXEL_CRASH_RENAME_INTO")) {
        platform::watch_files([folder = fs::path(folder)](const platform::FileEvent& event) {
            if (event.kind == platform::FileEvent::Kind::Rename && event.to.parent_path() == folder)
                ::raise(SIGKILL);
        });
    }
    auto engine = Engine::open(places_in(root), Http(base));
    if (engine) operations().at(operation)(*engine);
}

}  // namespace
}  // namespace vokra_daxel::testing
