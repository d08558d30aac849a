#include "installer/files/home_folder.hpp"
#include "installer/testing/engine_fixture.hpp"
#include "installer/testing/file_helpers.hpp"
#include "installer/testing/product_plans.hpp"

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

    EXPECT_EQ(remove_home(places.home, engine.own_temporaries()).home, places.home);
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

}  // namespace
}  // namespace vokra_daxel::testing
