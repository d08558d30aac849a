#include <sys/stat.h>

#include <regex>

#include "installer/files/placing.hpp"
#include "tools/testkit/child_process.hpp"
#include "tools/testkit/engine_fixture.hpp"
#include "tools/testkit/file_helpers.hpp"
#include "tools/testkit/product_plans.hpp"
#include "tools/testkit/sign_index.hpp"

namespace vokra_daxel::testing {
namespace {

namespace fs = std::filesystem;

using EngineOpenTest = EngineTest;

TEST_F(EngineOpenTest, FirstOpeningWritesStateWithFreshIdentifier) {
    const Engine engine = open_engine();

    EXPECT_TRUE(std::regex_match(engine.state.install_id, std::regex("[0-9a-f]{32}")))
        << engine.state.install_id;
    EXPECT_EQ(state_text(), "{\n  \"install_id\": \"" + engine.state.install_id +
                                "\",\n  \"last_sequence\": null,\n  \"installed\": {}\n}");
    EXPECT_FALSE(engine.index);
    EXPECT_EQ(engine.trusted_keys, std::vector<std::string>{kit::public_key(kit::test_key_seed())});
}

TEST_F(EngineOpenTest, IdentifierIsKeptAcrossOpeningsAndMadeWhenEmpty) {
    const std::string first = open_engine().state.install_id;
    EXPECT_EQ(open_engine().state.install_id, first);

    write_file(places.home / "state.json", R"({"install_id": "", "last_sequence": 4})");
    {
        const Engine renewed = open_engine();
        EXPECT_EQ(renewed.state.install_id.size(), 32u);
        EXPECT_NE(renewed.state.install_id, first);
        EXPECT_EQ(renewed.state.last_sequence, 4u);
    }

    write_file(places.home / "state.json", R"({"install_id": "chosen-before"})");
    EXPECT_EQ(open_engine().state.install_id, "chosen-before");
}

// Opening writes the state unless "state.json" and its previous copy both hold it already, byte
// for byte.
TEST_F(EngineOpenTest, StateIsWrittenWhenTheFileDoesNotHoldItAlready) {
    const fs::path file = places.home / "state.json";
    const auto inode_of = [](const fs::path& path) {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
    };
    const std::string id = open_engine().state.install_id;
    const std::string text = state_text();
    EXPECT_FALSE(fs::exists(places.home / "state.json.previous"));

    // Written again, so that the previous copy holds it too, as two writes leave it.
    open_engine();
    EXPECT_EQ(file_text(places.home / "state.json.previous"), text);
    const ino_t written = inode_of(file);
    const ino_t previous = inode_of(places.home / "state.json.previous");

    open_engine();
    EXPECT_EQ(inode_of(file), written);
    EXPECT_EQ(inode_of(places.home / "state.json.previous"), previous);

    // The same state in another form is written in the program's own.
    const std::string compact = R"({"install_id": ")" + id + R"(", "last_sequence": null})";
    write_file(file, compact);
    open_engine();
    EXPECT_EQ(state_text(), text);
    EXPECT_EQ(file_text(places.home / "state.json.previous"), compact);

    // A state read from the previous copy goes back into "state.json".
    fs::remove(file);
    open_engine();
    EXPECT_EQ(state_text(), text);
}

// Once a command has written a state, the next one leaves it in both copies: a "state.json"
// damaged after `install` and `status` falls back to a previous copy that records the product.
TEST_F(EngineOpenTest, DamagedStateAfterAnInstallAndAStatusFallsBackToTheInstall) {
    serve(kit::CataloguePlan{.products = {plugin_plan("synth", "Synth", {"1.0"})}});
    must(online_engine().install("synth", std::nullopt));
    must(open_engine().status());

    write_file(places.home / "state.json", "{\"install_id\": ");
    EXPECT_TRUE(open_engine().state.installed.contains("com.vokra.synth"));
}

TEST_F(EngineOpenTest, SetAsideCopiesGoOnlyDirectlyInPluginAndAppsFolders) {
    // Each folder holds the original and its set-aside copy, as an interrupted placing leaves them.
    const std::vector<fs::path> swept{places.clap / "A.clap.vokra-old",
                                      places.vst3 / "A.vst3.vokra-old",
                                      places.apps / "A.app.vokra-old"};
    const std::vector<fs::path> kept{places.clap / "Nested" / "B.clap.vokra-old",
                                     places.presets / "p.vokra-old",
                                     places.content / "c.vokra-old"};
    for (const fs::path& aside : swept) {
        fs::create_directories(aside);
        write_file(aside / "old", "old");
        fs::create_directories(aside.parent_path() / aside.stem());
    }
    for (const fs::path& aside : kept) {
        fs::create_directories(aside.parent_path());
        write_file(aside, "keep");
        write_file(aside.parent_path() / aside.stem(), "original");
    }

    open_engine();

    for (const fs::path& aside : swept) EXPECT_FALSE(fs::exists(aside)) << aside;
    for (const fs::path& aside : kept) EXPECT_EQ(file_text(aside), "keep") << aside;
}

// A set-aside copy goes back only when the state records the original: one whose original is
// missing (a crash between the two renames of placing), and one beside an original that the
// state never recorded (a crash before the installation, which the state names as placing
// there, recorded what it placed, which may not have reached the disk). One whose original was
// removed on purpose (a removal that could not delete the copy) is swept away in the plug-in and
// apps folders and left alone in the presets and content folders.
TEST_F(EngineOpenTest, SetAsideCopyGoesBackOnlyWhenTheStateRecordsItsOriginal) {
    const fs::path clap = places.clap / "Synth.clap";
    const fs::path content = places.content / "pads" / "one.wav";
    const fs::path presets = places.presets / "com.vokra.synth" / "factory" / "1.0";
    fs::create_directories(places.home);
    write_file(places.home / "state.json",
               R"({"install_id": "abc", "installed": {"com.vokra.synth": {"version": "1.0",
                   "paths": [")" +
                   clap.native() + R"(", ")" + presets.native() + R"("]},
                   "com.vokra.pads": {"version": "1.0", "paths": [")" +
                   content.native() + R"("]}}, "placing": [")" + clap.native() + R"(", ")" +
                   presets.native() + R"("]})");
    make_file(aside_path(clap) / "binary", "installed");
    make_file(aside_path(content), "installed");
    make_file(presets / "Init.vkpreset", "new");
    make_file(aside_path(presets) / "Init.vkpreset", "old");
    // Removed on purpose: no record lists these.
    make_file(places.vst3 / "Gone.vst3.vokra-old" / "binary", "removed");
    make_file(places.content / "loops" / "two.wav.vokra-old", "removed");
    make_file(places.presets / "com.vokra.gone" / "factory" / "1.0.vokra-old" / "a", "removed");

    open_engine();

    EXPECT_EQ(file_text(clap / "binary"), "installed");
    EXPECT_EQ(file_text(content), "installed");
    EXPECT_FALSE(exists_itself(aside_path(clap)));
    EXPECT_FALSE(exists_itself(aside_path(content)));
    EXPECT_EQ(file_text(presets / "Init.vkpreset"), "old");
    EXPECT_FALSE(exists_itself(aside_path(presets)));
    EXPECT_FALSE(exists_itself(places.vst3 / "Gone.vst3"));
    EXPECT_FALSE(exists_itself(places.vst3 / "Gone.vst3.vokra-old"));
    EXPECT_FALSE(exists_itself(places.content / "loops" / "two.wav"));
    EXPECT_EQ(file_text(places.content / "loops" / "two.wav.vokra-old"), "removed");
    EXPECT_FALSE(exists_itself(places.presets / "com.vokra.gone" / "factory" / "1.0"));
}

// A removal cut short leaves the path under its gone name; the next start finishes it at a
// recorded path anywhere.
TEST_F(EngineOpenTest, RemovalCutShortIsFinished) {
    const fs::path content = places.content / "pads" / "one.wav";
    fs::create_directories(places.home);
    write_file(places.home / "state.json",
               R"({"install_id": "abc", "installed": {"com.vokra.pads": {"version": "1.0",
                   "paths": [")" +
                   content.native() + R"("]}, "com.vokra.synth": {"version": "1.0", "paths": [")" +
                   (places.clap / "Synth.clap").native() + R"(", ")" +
                   (places.apps / "Tool").native() + R"("]}}})");
    make_file(gone_path(content), "half");
    make_file(places.clap / "Synth.clap.vokra-gone" / "binary", "half");
    make_file(places.apps / "Tool.vokra-gone", "half");

    open_engine();

    EXPECT_TRUE(tree(places.clap).empty());
    EXPECT_TRUE(tree(places.apps).empty());
    EXPECT_EQ(tree(places.content), (std::map<std::string, std::string>{{"pads", "<folder>"}}));
}

// The user's own files and folders whose names end like the program's temporaries stay in every
// folder; the program's own, beside the paths it records, are settled in every folder, the
// presets and content folders too.
TEST_F(EngineOpenTest, OnlyRecordedPathsHaveTheirLeftoversSettled) {
    struct Folder {
        const char* name;
        fs::path folder;
    };
    const Folder folders[] = {{"clap", places.clap},
                              {"vst3", places.vst3},
                              {"apps", places.apps},
                              {"presets", places.presets},
                              {"content", places.content}};
    fs::create_directories(places.home);
    std::string paths;
    for (const Folder& f : folders) {
        const fs::path recorded = f.folder / "Recorded";
        make_file(recorded / "version", "1");
        make_file(f.folder / "Recorded.vokra-new" / "version", "half copied");
        make_file(f.folder / "Recorded.vokra-gone" / "version", "half removed");
        make_file(f.folder / "Mine.vokra-gone", "the user's");
        make_file(f.folder / "Mine.vokra-new" / "song.wav", "the user's");
        paths += std::string(paths.empty() ? "" : ", ") + "\"" + recorded.native() + "\"";
    }
    write_file(places.home / "state.json",
               R"({"install_id": "abc", "installed": {"com.vokra.synth": {"version": "1.0",
                   "paths": [)" +
                   paths + "]}}}");

    open_engine();

    for (const Folder& f : folders) {
        EXPECT_EQ(tree(f.folder),
                  (std::map<std::string, std::string>{{"Mine.vokra-gone", "the user's"},
                                                      {"Mine.vokra-new", "<folder>"},
                                                      {"Mine.vokra-new/song.wav", "the user's"},
                                                      {"Recorded", "<folder>"},
                                                      {"Recorded/version", "1"}}))
            << f.name;
    }
}

// Reinstalling puts every path again; a crash between the two renames of one leaves it only
// under its set-aside name, also below the presets folder, and the next start puts it back.
TEST_F(EngineOpenTest, RecordedPathLeftOnlyUnderItsSetAsideNameIsPutBack) {
    serve(kit::CataloguePlan{.products = {plugin_plan("synth", "Synth", {"1.0"})}});
    must(online_engine().install("synth", std::nullopt));
    const Installed installed = open_engine().state.installed.at("com.vokra.synth");
    ASSERT_EQ(installed.paths.size(), 4u);
    for (const fs::path path : installed.paths) {
        if (path.filename() == "Synth.control-map.json")
            continue;  // this one crashed after both renames
        fs::rename(path, aside_path(path));
    }
    // The state does not record what the crashed run placed there, nor was it surely on the
    // disk: the recorded copy goes back.
    const fs::path both = places.clap / "Synth.control-map.json";
    write_file(aside_path(both), "the recorded copy");
    // The reinstallation named what it was placing before it began.
    State state = must(read_state(places.home));
    state.placing = installed.paths;
    must(write_state(places.home, state));

    open_engine();

    EXPECT_EQ(file_text(places.presets / "com.vokra.synth" / "factory" / "1.0" / "Init.vkpreset"),
              "1.0");
    EXPECT_EQ(file_text(places.clap / "Synth.clap" / "binary"), "clap 1.0");
    EXPECT_EQ(file_text(both), "the recorded copy");
    for (const fs::path path : installed.paths)
        EXPECT_FALSE(exists_itself(aside_path(path))) << path;
}

// A first installation cut short before it was recorded is settled by the next start from what
// the state names as being placed: what it placed where nothing is recorded goes (a whole
// bundle, a copy from another volume left half made), what stood there before it goes back,
// and the state names nothing any more. Removing everything then leaves no plug-in folder.
TEST_F(EngineOpenTest, FirstInstallationCutShortIsUndoneFromWhatTheStateNamesAsPlaced) {
    using Files = std::map<std::string, std::string>;
    const struct {
        const char* name;
        Files left;  // in the CLAP folder
        Files settled;
    } cases[] = {
        {"placed whole", {{"Synth.clap/binary", "clap 1.0"}}, {}},
        {"copied from another volume, cut short",
         {{"Synth.clap.vokra-new/binary", "cla"}, {"Synth.control-map.json.vokra-new", "{"}},
         {}},
        {"placed over the user's own copy, which was set aside",
         {{"Synth.clap/binary", "clap 1.0"}, {"Synth.clap.vokra-old/binary", "the user's"}},
         {{"Synth.clap", "<folder>"}, {"Synth.clap/binary", "the user's"}}},
        {"a removal of what it placed, cut short",
         {{"Synth.clap.vokra-gone/binary", "clap 1.0"}},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        places = places_in(folder.path());
        fs::create_directories(places.home);
        write_file(places.home / "state.json",
                   R"({"install_id": "abc", "installed": {}, "placing": [")" +
                       (places.clap / "Synth.clap").native() + R"(", ")" +
                       (places.clap / "Synth.control-map.json").native() + R"("]})");
        for (const auto& [name, text] : c.left) make_file(places.clap / name, text);

        Engine engine = open_engine();

        EXPECT_EQ(tree(places.clap), c.settled);
        EXPECT_EQ(engine.state.placing, std::vector<std::string>{});
        EXPECT_EQ(must(read_state(places.home)).placing, std::vector<std::string>{});
        (void)must(engine.remove_everything(std::nullopt));
        EXPECT_EQ(exists_itself(places.clap), !c.settled.empty());
    }
}

// Content placed file by file and cut short before it was recorded gets its former files back
// at the next start: the recorded ones, and a file of the user's own that stood where a new one
// went. Unfinished copies go; a new file where nothing stood stays (it can't be told from one of
// the user's own) and is recorded by the next installation.
TEST_F(EngineOpenTest, ContentInstallationCutShortGetsItsFormerFilesBack) {
    const fs::path kit = places.content / "kit";
    fs::create_directories(places.home);
    write_file(places.home / "state.json",
               R"({"install_id": "abc", "installed": {"com.vokra.kit": {"version": "1.0",
                   "paths": [")" +
                   (kit / "a" / "1.wav").native() + R"(", ")" + (kit / "common" / "x.txt").native() +
                   R"("]}}, "placing": [")" + kit.native() + R"("]})");
    make_file(kit / "a" / "1.wav", "");  // placed, not yet on the disk
    make_file(aside_path(kit / "a" / "1.wav"), "1 of 1.0");
    make_file(kit / "common" / "x.txt", "x of 1.0");  // not reached
    make_file(kit / "mine.wav", "2.0's");
    make_file(aside_path(kit / "mine.wav"), "the user's");
    make_file(incoming_path(kit / "b" / "2.wav"), "half");
    make_file(kit / "c" / "3.wav", "new in 2.0");

    open_engine();

    EXPECT_EQ(tree(kit), (std::map<std::string, std::string>{{"a", "<folder>"},
                                                            {"a/1.wav", "1 of 1.0"},
                                                            {"b", "<folder>"},
                                                            {"c", "<folder>"},
                                                            {"c/3.wav", "new in 2.0"},
                                                            {"common", "<folder>"},
                                                            {"common/x.txt", "x of 1.0"},
                                                            {"mine.wav", "the user's"}}));
}

// A recorded installation is never undone: a former copy that it could not take away (a
// set-aside copy that stayed beside the new one) goes at the next start, and never goes back.
TEST_F(EngineOpenTest, FormerCopyBesideARecordedInstallationGoesAndNeverComesBack) {
    serve(kit::CataloguePlan{.products = {plugin_plan("synth", "Synth", {"1.0", "2.0"})}});
    {
        Engine engine = online_engine();
        must(engine.install("synth", "1.0"));
        must(engine.install("synth", std::nullopt));
    }
    make_file(aside_path(places.clap / "Synth.clap") / "binary", "clap 1.0");
    make_file(aside_path(places.clap / "Synth.control-map.json"), "{1.0}");

    const Engine engine = open_engine();

    EXPECT_EQ(engine.state.installed.at("com.vokra.synth").version, "2.0");
    EXPECT_EQ(file_text(places.clap / "Synth.clap" / "binary"), "clap 2.0");
    EXPECT_EQ(file_text(places.clap / "Synth.control-map.json"), "{}");
    EXPECT_FALSE(exists_itself(aside_path(places.clap / "Synth.clap")));
    EXPECT_FALSE(exists_itself(aside_path(places.clap / "Synth.control-map.json")));
}

// One engine at a time works in a home folder: a second one, in this process or another, fails
// at once and changes nothing; once the first is gone, opening works again.
TEST_F(EngineOpenTest, SecondEngineOnTheSameHomeFolderFailsAtOnce) {
    std::optional<Engine> first = open_engine();
    const std::string state = state_text();
    const std::string busy =
        display(places.home) + ": another Vokra Daxel is working in this folder";

    const auto second = Engine::open(places, Http(service.base()));
    ASSERT_FALSE(second);
    EXPECT_TRUE(second.error().is<Error::Io>());
    EXPECT_EQ(second.error().text(), busy);

    const kit::ForkedRun other = kit::run_forked([&] {
        const auto opened = Engine::open(places, Http(service.base()));
        return opened ? std::string("opened") : opened.error().text();
    });
    EXPECT_EQ(other.said, busy);

    EXPECT_EQ(state_text(), state);
    EXPECT_FALSE(exists_itself(places.home / "state.json.partial"));
    first.reset();
    EXPECT_TRUE(Engine::open(places, Http(service.base())));
}

TEST_F(EngineOpenTest, HomeFolderIsMadeWithItsParentsOrNamedWhenItCantBe) {
    places.home = temp / "deep" / "er" / "home";
    open_engine();
    EXPECT_TRUE(fs::exists(places.home / "state.json"));

    write_file(temp / "blocker", "a file");
    places.home = temp / "blocker" / "home";
    const auto opened = Engine::open(places, Http(service.base()));
    ASSERT_FALSE(opened);
    EXPECT_TRUE(opened.error().is<Error::Io>());
    EXPECT_EQ(opened.error().as<Error::Io>().context, places.home.native());
}

TEST_F(EngineOpenTest, EmptyHomeFolderIsTheCurrentFolder) {
    const fs::path before = fs::current_path();
    fs::current_path(temp.path());
    places.home = "";
    const auto opened = Engine::open(places, Http(service.base()));
    fs::current_path(before);

    ASSERT_TRUE(opened) << opened.error().text();
    EXPECT_NE(file_text(temp / "state.json").find(opened->state.install_id), std::string::npos);
}

TEST_F(EngineOpenTest, OpeningFailsWhenTheStateCantBeWritten) {
    // A folder where the partial file must be created makes every write fail.
    fs::create_directories(places.home / "state.json.partial");
    const auto opened = Engine::open(places, Http(service.base()));
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().as<Error::Io>().context,
              (places.home / "state.json.partial").native());
}

}  // namespace
}  // namespace vokra_daxel::testing
