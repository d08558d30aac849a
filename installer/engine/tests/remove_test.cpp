#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "installer/engine/state.hpp"
#include "installer/files/home_folder.hpp"
#include "tools/testkit/engine_fixture.hpp"
#include "tools/testkit/file_helpers.hpp"
#include "tools/testkit/ordinary_user.hpp"
#include "tools/testkit/product_plans.hpp"

namespace vokra_daxel::testing {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

// Only the files and links of a tree, without its folders.
Files files_of(const Files& all) {
    Files files;
    for (const auto& [name, what] : all)
        if (what != "<folder>") files.emplace(name, what);
    return files;
}

std::vector<std::string> ids_of(const std::vector<Outcome>& outcomes) {
    std::vector<std::string> ids;
    for (const Outcome& outcome : outcomes) ids.push_back(outcome.id);
    return ids;
}

class RemoveTest : public EngineTest {
protected:
    // Two plug-ins and content serving both, one, none, and a product no index lists.
    RemoveTest() {
        serve(kit::CataloguePlan{
            .products = {plugin_plan("synth", "Synth", {"1.0"}),
                         plugin_plan("bass", "Bass", {"2.0"}),
                         content_plan("both", {"com.vokra.synth", "com.vokra.bass"}),
                         content_plan("pads", {"com.vokra.synth"}), content_plan("loops", {}),
                         content_plan("orphan", {"com.vokra.retired"}),
                         content_plan("bass-kit", {"com.vokra.bass"})}});
    }

    // An engine holding the index that has installed the products.
    Engine engine_with(const std::vector<std::string>& names) {
        Engine engine = online_engine();
        for (const std::string& name : names) must(engine.install(name, std::nullopt));
        return engine;
    }

    // Drops the previous copy of "state.json", so that a later write of the state shows.
    void forget_previous_state() const { fs::remove(places.home / "state.json.previous"); }
    bool state_written() const { return fs::exists(places.home / "state.json.previous"); }
};

TEST_F(RemoveTest, ProductNamedByItsNameLosesTheRecordStoredUnderItsIdentifier) {
    kit::ProductPlan plan = plugin_plan("vokra-synth", "Synth", {"1.0"});
    plan.name = "synth";
    serve(kit::CataloguePlan{.products = {plan}});
    Engine engine = engine_with({"synth"});

    // The name shown comes from the identifier, not from the index.
    EXPECT_EQ(must(engine.remove("synth")),
              (Outcome{"com.vokra.vokra-synth", "vokra-synth", "1.0", std::nullopt}));
    EXPECT_EQ(files_of(placed_tree()), Files{});
    EXPECT_TRUE(must(read_state(places.home)).installed.empty());
}

TEST_F(RemoveTest, ProductIsRemovedByIdentifierWithoutAnIndex) {
    engine_with({"synth"});
    service.set_files({});
    Engine offline = open_engine();

    // Without an index a name is taken as an identifier.
    EXPECT_EQ(offline.remove("synth").error().text(), "no product called synth (not installed)");
    EXPECT_EQ(must(offline.remove("com.vokra.synth")),
              (Outcome{"com.vokra.synth", "synth", "1.0", std::nullopt}));
    EXPECT_EQ(files_of(placed_tree()), Files{});
    EXPECT_TRUE(must(read_state(places.home)).installed.empty());
}

TEST_F(RemoveTest, ProductThatIsNotInstalledFailsAndWritesNothing) {
    Engine engine = engine_with({"bass"});
    forget_previous_state();
    const std::string state = state_text();

    for (const char* text : {"synth", "com.vokra.synth", "Bass", "com.vokra.nowhere"}) {
        const auto failed = engine.remove(text);
        ASSERT_FALSE(failed) << text;
        EXPECT_TRUE(failed.error().is<Error::NoProduct>()) << text;
        EXPECT_EQ(failed.error().text(),
                  "no product called " + std::string(text) + " (not installed)");
    }
    EXPECT_FALSE(state_written());
    EXPECT_EQ(state_text(), state);
}

TEST_F(RemoveTest, ContentGoesOnlyWhenNothingItServesStaysInstalled) {
    Engine engine = engine_with({"synth", "bass", "both", "pads", "loops", "orphan", "bass-kit"});

    // "both" still serves bass, "loops" serves nothing, "orphan" serves nothing installed.
    EXPECT_EQ(must(engine.remove_with_companions("synth")),
              (std::vector<Outcome>{{"com.vokra.synth", "synth", "1.0", std::nullopt},
                                    {"com.vokra.pads", "pads", "1.0", std::nullopt},
                                    {"com.vokra.orphan", "orphan", "1.0", std::nullopt}}));
    EXPECT_EQ(ids_of(must(engine.remove_with_companions("bass"))),
              (std::vector<std::string>{"com.vokra.bass", "com.vokra.both", "com.vokra.bass-kit"}));

    EXPECT_EQ(tree(places.content), (Files{{"loops", "<folder>"},
                                           {"loops/kits", "<folder>"},
                                           {"loops/kits/a.kit", "a"},
                                           {"loops/one.wav", "loops"}}));
    const State state = must(read_state(places.home));
    ASSERT_EQ(state.installed.size(), 1u);
    EXPECT_TRUE(state.installed.contains("com.vokra.loops"));
}

TEST_F(RemoveTest, RemovingEverythingGoesInIdentifierOrderWithoutAnIndex) {
    engine_with({"synth", "pads", "bass"});
    service.set_files({});
    Engine offline = open_engine();

    EXPECT_EQ(ids_of(must(offline.remove_all())),
              (std::vector<std::string>{"com.vokra.bass", "com.vokra.pads", "com.vokra.synth"}));
    EXPECT_EQ(files_of(placed_tree()), Files{});
    EXPECT_TRUE(must(read_state(places.home)).installed.empty());
}

TEST_F(RemoveTest, RemovingEverythingWithNothingInstalledWritesNothing) {
    Engine engine = open_engine();
    forget_previous_state();
    EXPECT_EQ(must(engine.remove_all()), std::vector<Outcome>{});
    EXPECT_FALSE(state_written());
}

TEST_F(RemoveTest, RemovingEverythingStopsAtTheFirstStateWriteThatFails) {
    Engine engine = engine_with({"synth", "bass"});
    fs::create_directories(places.home / "state.json.partial");

    const auto failed = engine.remove_all();

    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().is<Error::Io>()) << failed.error().text();
    EXPECT_FALSE(fs::exists(places.clap / "Bass.clap"));
    EXPECT_TRUE(fs::exists(places.clap / "Synth.clap"));
    EXPECT_FALSE(engine.state.installed.contains("com.vokra.bass"));
    EXPECT_TRUE(engine.state.installed.contains("com.vokra.synth"));
}

TEST_F(RemoveTest, HomeFolderHoldingTheUsersFileStaysWithThatFileAlone) {
    Engine engine = engine_with({"synth", "pads"});
    make_file(places.home / "downloads" / "left.zip.partial", "part");
    make_file(places.home / "staging" / "synth-1.0" / "x", "x");
    write_file(places.home / "my-notes.txt", "mine");
    must(engine.remove_all());

    EXPECT_EQ(remove_home(places.home, engine.own_temporaries(), std::move(engine.lock)).home,
              places.home);
    EXPECT_EQ(tree(places.home), (Files{{"my-notes.txt", "mine"}}));
}

TEST_F(RemoveTest, RemovingEverythingTakesTheEmptyPlugInFoldersTheHomeFolderAndTheProgram) {
    Engine engine = engine_with({"synth", "pads"});
    make_file(places.home / "downloads" / "left.zip.partial", "part");
    make_file(places.home / "feedback.json", "{}");
    make_file(places.vst3 / "Other.vst3" / "binary", "not ours");
    const fs::path app = temp / "Applications" / "Vokra Daxel.app";
    make_file(app / "Contents" / "MacOS" / "vokra-daxel", "program");

    const Removal removal = must(engine.remove_everything(app));

    EXPECT_EQ(ids_of(removal.done),
              (std::vector<std::string>{"com.vokra.pads", "com.vokra.synth"}));
    EXPECT_EQ(removal.home_kept, std::nullopt);
    EXPECT_FALSE(exists_itself(places.home));
    EXPECT_FALSE(exists_itself(places.clap));
    EXPECT_EQ(tree(places.vst3),
              (Files{{"Other.vst3", "<folder>"}, {"Other.vst3/binary", "not ours"}}));
    EXPECT_FALSE(exists_itself(app));
    EXPECT_TRUE(exists_itself(temp / "Applications"));
}

TEST_F(RemoveTest, RemovingEverythingLeavesAHomeFolderWithTheUsersFilesAndSaysSo) {
    Engine engine = engine_with({"synth"});
    write_file(places.home / "my-notes.txt", "mine");

    const Removal removal = must(engine.remove_everything(std::nullopt));

    EXPECT_EQ(ids_of(removal.done), std::vector<std::string>{"com.vokra.synth"});
    EXPECT_EQ(removal.home_kept, places.home);
    EXPECT_EQ(tree(places.home), (Files{{"my-notes.txt", "mine"}}));
}

// The home folder is the user's own, whose "downloads" and "staging" folders hold the user's
// files: only the program's partial files and what the held index names there go.
TEST_F(RemoveTest, RemovingEverythingTakesOnlyWhatTheProgramMadeInDownloadsAndStaging) {
    Engine engine = engine_with({"synth"});
    make_file(places.home / "downloads" / "synth-1.0.zip", "the program's archive");
    make_file(places.home / "downloads" / "bass-2.0.zip.partial", "a partial download");
    make_file(places.home / "downloads" / "holiday.zip", "mine");
    make_file(places.home / "staging" / "synth-1.0" / "Synth.clap" / "binary", "unpacked");
    make_file(places.home / "staging" / "mix" / "take.wav", "mine");

    const Removal removal = must(engine.remove_everything(std::nullopt));

    EXPECT_EQ(removal.folders_kept,
              (std::vector<fs::path>{places.home / "downloads", places.home / "staging"}));
    EXPECT_EQ(removal.home_kept, places.home);
    EXPECT_EQ(files_of(tree(places.home)),
              (Files{{"downloads/holiday.zip", "mine"}, {"staging/mix/take.wav", "mine"}}));
}

TEST_F(RemoveTest, RemovingEverythingWhoseProductsCantBeRemovedTouchesNothingElse) {
    Engine engine = engine_with({"synth", "bass"});
    fs::create_directories(places.home / "state.json.partial");
    const fs::path app = temp / "Applications" / "Vokra Daxel.app";
    make_file(app / "Contents" / "MacOS" / "vokra-daxel", "program");

    const auto failed = engine.remove_everything(app);

    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().is<Error::Io>()) << failed.error().text();
    EXPECT_TRUE(fs::exists(places.home / "state.json"));
    EXPECT_TRUE(fs::exists(places.clap / "Synth.clap"));
    EXPECT_TRUE(exists_itself(app));
}

// What an installation makes in "downloads" and "staging" is named in the state before it is
// made, so removing everything takes what an installation left without an index: a failed
// download leaves its partial file, and a run killed while downloading leaves its staging
// folder (here the home folder as it was at that moment), or, killed later, its archive and
// half an unpacking, under the names recorded then.
TEST_F(RemoveTest, RemovingEverythingWithoutAnIndexTakesWhatAnInstallationLeft) {
    for (const bool killed : {false, true}) {
        std::mutex mutex;
        std::condition_variable changed;
        bool asked = false, answer = false;
        service.handle("synth-1.0.zip", [&](const auto&) {
            std::unique_lock lock(mutex);
            asked = true;
            changed.notify_all();
            changed.wait_for(lock, std::chrono::minutes(1), [&] { return answer; });
            return vokra_daxel_test_service::Answer::generated(5000).cut_short(100);
        });
        const fs::path moment = temp / "home at the kill";
        {
            Engine engine = online_engine();
            std::thread install([&] { ASSERT_FALSE(engine.install("synth", std::nullopt)); });
            {
                std::unique_lock lock(mutex);
                ASSERT_TRUE(changed.wait_for(lock, std::chrono::minutes(1), [&] { return asked; }));
                if (killed) fs::copy(places.home, moment, fs::copy_options::recursive);
                answer = true;
                changed.notify_all();
            }
            install.join();
        }
        service.forget("synth-1.0.zip");
        if (killed) {
            fs::remove_all(places.home);
            fs::rename(moment, places.home);
            ASSERT_TRUE(exists_itself(places.home / "staging" / "synth-1.0"));
            make_file(places.home / "downloads" / "synth-1.0.zip", "a whole download");
            make_file(places.home / "staging" / "synth-1.0" / "Synth.clap" / "binary", "unpacked");
        } else {
            ASSERT_TRUE(exists_itself(places.home / "downloads" / "synth-1.0.zip.partial"));
        }
        Engine engine = open_engine();
        ASSERT_FALSE(engine.index);

        const Removal removal = must(engine.remove_everything(std::nullopt));

        EXPECT_EQ(removal.folders_kept, std::vector<fs::path>{}) << "killed: " << killed;
        EXPECT_EQ(removal.home_kept, std::nullopt) << "killed: " << killed;
        EXPECT_EQ(tree(places.home), Files{}) << "killed: " << killed;
    }
}

// A plug-in whose bundle was shipped with read-only folders is removed whole; one whose files
// can't all be removed (another user's folder in it) is no removal: it fails naming what stays,
// and the product stays recorded.
TEST_F(RemoveTest, ProductIsRemovedWholeOrNotAtAll) {
    for (const bool another_users : {false, true}) {
        if (another_users && ::geteuid() != 0) continue;  // only root can give a folder away
        TempFolder folder;
        places = places_in(folder.path());
        Engine engine = engine_with({"synth"});
        const fs::path bundle = places.clap / "Synth.clap";
        make_file(bundle / "Resources" / "sound.wav", "sound");
        fs::permissions(bundle / "Resources", fs::perms(0555));
        fs::permissions(bundle, fs::perms(0555));
        std::vector<fs::path> to_root;
        if (another_users) to_root.push_back(bundle / "Resources");

        const std::string answer = as_ordinary_user(
            folder.path(),
            [&] {
                const auto removed = engine.remove("synth");
                std::string text = removed ? "removed" : removed.error().text();
                for (const auto& [name, what] : tree(places.clap))
                    if (name.find('/') == std::string::npos) text += ", " + name + " stays";
                const State state = must(read_state(places.home));
                return text + (state.installed.contains("com.vokra.synth") ? ", recorded" : "");
            },
            to_root);

        EXPECT_EQ(answer, another_users ? (places.clap / "Synth.clap.vokra-gone").native() +
                                              ": Permission denied (os error 13), "
                                              "Synth.clap.vokra-gone stays, recorded"
                                        : "removed")
            << "another user's folder: " << another_users;
    }
}

// The names removed directly inside a folder while `work` runs, in the order they went.
std::vector<std::string> names_removed(const fs::path& folder, const std::function<void()>& work) {
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    EXPECT_GE(watch, 0);
    EXPECT_GE(::inotify_add_watch(watch, folder.c_str(), IN_DELETE), 0);
    work();
    std::vector<std::string> names;
    alignas(inotify_event) char buffer[64 * 1024];
    for (ssize_t got; (got = ::read(watch, buffer, sizeof buffer)) > 0;) {
        for (char* at = buffer; at < buffer + got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            if ((event->mask & IN_DELETE) != 0 && event->len > 0) names.emplace_back(event->name);
            at += sizeof(inotify_event) + event->len;
        }
    }
    ::close(watch);
    return names;
}

// Removing everything cut short after any of the home folder's files went (a kill) leaves no
// state that records a removed product: the previous copy never outlives "state.json".
TEST_F(RemoveTest, RemovingEverythingCutShortLeavesNoStateThatRecordsAProduct) {
    Engine engine = engine_with({"synth"});
    const std::string recorded = file_text(places.home / "state.json");
    must(engine.remove_all());
    // As an earlier write leaves it: the previous copy still records the product.
    write_file(places.home / "state.json.previous", recorded);
    const Files before = files_of(tree(places.home));

    const std::vector<std::string> order =
        names_removed(places.home, [&] { must(engine.remove_everything(std::nullopt)); });

    ASSERT_FALSE(exists_itself(places.home));
    ASSERT_TRUE(std::ranges::find(order, "state.json") != order.end());
    // The home folder as it was after each removal, read as the next start reads it.
    for (std::size_t cut = 0; cut <= order.size(); ++cut) {
        TempFolder copy;
        for (const auto& [name, text] : before) make_file(copy / name, text);
        for (std::size_t i = 0; i < cut; ++i) fs::remove_all(copy / order[i]);
        const State state = must(read_state(copy.path()));
        EXPECT_TRUE(state.installed.empty()) << "cut after " << cut << " of " << order.size();
    }
}

// The lock goes with the home folder's files, as the last thing the engine does there: no
// descriptor of the lock file is left behind on a removed file, and another engine may start.
TEST_F(RemoveTest, RemovingEverythingLetsTheLockGoLast) {
    Engine engine = engine_with({"synth"});
    const fs::path app = temp / "Applications" / "Vokra Daxel.app";
    make_file(app / "Contents" / "MacOS" / "vokra-daxel", "program");

    const std::vector<std::string> order =
        names_removed(places.home, [&] { must(engine.remove_everything(app)); });

    EXPECT_FALSE(exists_itself(app));
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order.back(), "daxel.lock");
    std::vector<std::string> held_deleted;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const std::string target = fs::read_symlink(entry.path(), ec).native();
        if (target.find("daxel.lock") != std::string::npos) held_deleted.push_back(target);
    }
    EXPECT_EQ(held_deleted, std::vector<std::string>{});
    EXPECT_TRUE(Engine::open(places, Http(service.base())));
}

}  // namespace
}  // namespace vokra_daxel::testing
