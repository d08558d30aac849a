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

    EXPECT_EQ(remove_home(places.home), places.home);
    EXPECT_EQ(tree(places.home), (Files{{"my-notes.txt", "mine"}}));
}

// A home folder laid out by a test; it is expected to stay exactly when the user has files in it.
struct HomeCase {
    const char* name;
    std::vector<std::string> own;     // files of the program, below its own entries
    std::vector<std::string> others;  // files of the user
};

TEST(HomeFolderTest, OnlyTheProgramsOwnEntriesGoAndTheFolderOnlyWhenEmpty) {
    const std::vector<std::string> everything_own = {"state.json",
                                                     "state.json.partial",
                                                     "state.json.previous",
                                                     "state.json.broken",
                                                     "feedback.json",
                                                     "feedback.json.partial",
                                                     "feedback.json.previous",
                                                     "downloads/a.zip",
                                                     "staging/synth-1.0/Synth.clap/binary"};
    const HomeCase cases[] = {
        {"nothing but the program's own", everything_own, {}},
        {"nothing at all", {}, {}},
        {"the user's files beside",
         everything_own,
         {"notes.txt", "mine/song.wav", "state.json.old"}},
        {"only the user's file", {}, {"feedback.json.broken"}},
    };
    for (const HomeCase& c : cases) {
        TempFolder temp;
        const fs::path home = temp / "home";
        fs::create_directories(home);
        for (const std::string& file : c.own) make_file(home / file, "own");
        Files expected;
        for (const std::string& file : c.others) {
            make_file(home / file, "user");
            expected[file] = "user";
            for (fs::path folder = fs::path(file).parent_path(); !folder.empty();
                 folder = folder.parent_path())
                expected[folder.native()] = "<folder>";
        }

        const auto stays = remove_home(home);

        if (c.others.empty()) {
            EXPECT_EQ(stays, std::nullopt) << c.name;
            EXPECT_FALSE(exists_itself(home)) << c.name;
        } else {
            EXPECT_EQ(stays, home) << c.name;
            EXPECT_EQ(tree(home), expected) << c.name;
        }
    }
}

TEST(HomeFolderTest, LinksAmongTheProgramsEntriesGoWithoutWhatTheyPointTo) {
    TempFolder temp;
    const fs::path home = temp / "home";
    make_file(temp / "elsewhere" / "kept.wav", "user");
    fs::create_directories(home);
    fs::create_directory_symlink(temp / "elsewhere", home / "downloads");
    fs::create_symlink(temp / "elsewhere" / "kept.wav", home / "state.json");

    EXPECT_EQ(remove_home(home), std::nullopt);
    EXPECT_EQ(file_text(temp / "elsewhere" / "kept.wav"), "user");
}

TEST(HomeFolderTest, MissingFolderIsGone) {
    TempFolder temp;
    EXPECT_EQ(remove_home(temp / "never-made"), std::nullopt);
}

}  // namespace
}  // namespace vokra_daxel::testing
