// What the engine takes out, and what it never takes out nor places: a path that another
// installed product records, and the program's own home folder.

#include <algorithm>

#include "tools/testkit/engine_fixture.hpp"
#include "tools/testkit/file_helpers.hpp"

namespace vokra_daxel::testing {
namespace {

namespace fs = std::filesystem;
using idx::Kind;
using kit::file_entry;
using Entries = std::vector<kit::ArchiveEntry>;

kit::VersionPlan version_of(std::string text, std::string file, const Entries& entries) {
    return kit::VersionPlan{.version = std::move(text),
                            .builds = {kit::BuildPlan{
                                .archive = {std::move(file), kit::with_parent_folders(entries)}}}};
}

kit::ProductPlan plugin(std::string short_id, std::vector<kit::VersionPlan> versions) {
    return kit::ProductPlan{.id = "com.vokra." + short_id,
                            .name = short_id,
                            .kind = Kind::Plugin,
                            .versions = std::move(versions)};
}

// Two plug-ins that both ship "Shared.clap" (synth up to 1.0, bass), two apps that both ship
// "Loop Lab.app".
kit::CataloguePlan shared_catalogue() {
    const Entries loop_lab{file_entry("Loop Lab.app/binary", "loop lab"),
                           file_entry("Loop Lab.app/looplab.desktop",
                                      "[Desktop Entry]\nType=Application\nExec=looplab\n")};
    return kit::CataloguePlan{
        .products = {
            plugin("synth", {version_of("1.0", "synth-1.0.zip",
                                        {file_entry("Synth.clap/binary", "synth 1.0"),
                                         file_entry("Shared.clap/binary", "shared by synth")}),
                             version_of("2.0", "synth-2.0.zip",
                                        {file_entry("Synth.clap/binary", "synth 2.0"),
                                         file_entry("Synth.vst3/binary", "synth 2.0")})}),
            plugin("bass", {version_of("1.0", "bass-1.0.zip",
                                       {file_entry("Bass.clap/binary", "bass"),
                                        file_entry("Shared.clap/binary", "shared by bass")})}),
            single_product("com.vokra.suite", "suite", Kind::App, "1.0", "suite.zip", loop_lab),
            single_product("com.vokra.looplab", "looplab", Kind::App, "1.0", "looplab.zip",
                           loop_lab)}};
}

// The files and links below a folder, without the folders.
std::map<std::string, std::string> files_in(const fs::path& folder) {
    std::map<std::string, std::string> files = tree(folder);
    std::erase_if(files, [](const auto& entry) { return entry.second == "<folder>"; });
    return files;
}

class SharedPathTest : public EngineTest {};

// In each case both products record the shared path when the step runs; it stays for the
// product that still records it.
struct SharedCase {
    const char* name;
    void (*step)(Engine& engine, Places& places);
    const char* shared;  // relative to the temporary folder
};

TEST_F(SharedPathTest, PathAnotherProductRecordsIsNeverTakenOut) {
    const SharedCase cases[] = {
        {"removing one of them", [](Engine& engine, Places&) { must(engine.remove("synth")); },
         "clap/Shared.clap"},
        {"removing one of them with its companions",
         [](Engine& engine, Places&) { must(engine.remove_with_companions("bass")); },
         "clap/Shared.clap"},
        {"updating one to a version without it",
         [](Engine& engine, Places&) { must(engine.install("synth", "2.0")); }, "clap/Shared.clap"},
        {"an installation failing after placing it",
         [](Engine& engine, Places& places) {
             // The launcher entry, written last, can't be: its folder is a file.
             places.menu = places.home.parent_path() / "menu";
             engine.places.menu = places.menu;
             write_file(*places.menu, "in the way");
             ASSERT_FALSE(engine.install("looplab", std::nullopt));
         },
         "apps/Loop Lab.app"},
    };
    for (const SharedCase& c : cases) {
        TempFolder case_temp;
        places = places_in(case_temp.path());
        serve(shared_catalogue());
        Engine engine = online_engine();
        must(engine.install("synth", "1.0"));
        must(engine.install("bass", std::nullopt));
        must(engine.install("suite", std::nullopt));

        c.step(engine, places);

        EXPECT_TRUE(fs::exists(case_temp / c.shared / "binary")) << c.name;
        const State state = must(read_state(places.home));
        bool recorded = false;
        for (const auto& [id, installed] : state.installed)
            recorded = recorded ||
                       std::ranges::count(installed.paths, (case_temp / c.shared).native()) > 0;
        EXPECT_TRUE(recorded) << c.name;
    }
}

TEST_F(SharedPathTest, PathGoesWithTheLastProductThatRecordsIt) {
    serve(shared_catalogue());
    Engine engine = online_engine();
    must(engine.install("synth", "1.0"));
    must(engine.install("bass", std::nullopt));

    must(engine.remove_all());

    EXPECT_TRUE(tree(places.clap).empty());
}

// The program's home folder lies inside the folder content goes to, as the default folders
// have it; a content product whose folder is named like the home folder, or a folder that holds
// it, would place files among the program's own and take "state.json" out with it.
struct HomeCase {
    const char* name;
    std::string folder;                                     // the content product's folder
    void (*folders)(Places& places, const fs::path& root);  // where things go
    std::string placed;  // what the refusal names, relative to root
};

TEST_F(EngineTest, NothingIsPlacedInTheHomeFolderOrAFolderThatHoldsIt) {
    const HomeCase cases[] = {
        {"content into the home folder", "daxel",
         [](Places& places, const fs::path& root) {
             places.content = root / "support" / "vokra";
             places.home = root / "support" / "vokra" / "daxel";
         },
         "support/vokra/daxel"},
        {"content into a folder holding it", "support",
         [](Places& places, const fs::path& root) {
             places.content = root;
             places.home = root / "support" / "vokra" / "daxel";
         },
         "support"},
        {"content into it through a link", "daxel",
         [](Places& places, const fs::path& root) {
             fs::create_directories(root / "support" / "vokra");
             fs::create_directory_symlink(root / "support" / "vokra", root / "alias");
             places.content = root / "alias";
             places.home = root / "support" / "vokra" / "daxel";
         },
         "alias/daxel"},
        {"plug-ins into it", "sounds",
         [](Places& places, const fs::path& root) {
             places.home = root / "home";
             places.clap = root / "home" / "plug-ins";
         },
         "home/plug-ins/Synth.clap"},
    };
    for (const HomeCase& c : cases) {
        TempFolder root;
        places = places_in(root.path());
        c.folders(places, root.path());
        kit::ProductPlan sounds =
            single_product("com.vokra.sounds", "sounds", Kind::Content, "1.0", "sounds.tar.gz",
                           {file_entry("state.json", "{}"), file_entry("Kits/a.kit", "a")});
        sounds.folder = c.folder;
        serve(kit::CataloguePlan{
            .products = {sounds,
                         plugin("synth", {version_of("1.0", "synth-1.0.zip",
                                                     {file_entry("Synth.clap/b", "s"),
                                                      file_entry("Synth.vst3/b", "s")})})}});
        Engine engine = online_engine();
        const std::string state = state_text();
        const auto home_before = files_in(places.home);

        const auto failed =
            engine.install(c.placed.ends_with(".clap") ? "synth" : "sounds", std::nullopt);

        ASSERT_FALSE(failed) << c.name;
        EXPECT_EQ(failed.error().text(),
                  "the archive can't be unpacked: " +
                      std::string(c.placed.ends_with(".clap") ? "synth" : "sounds") +
                      " can't go into " + display(root / c.placed) +
                      ": the daxel keeps its own files there")
            << c.name;
        EXPECT_EQ(state_text(), state) << c.name;
        // The previous copy holds the state as it was while the installation ran: it named its
        // downloads and staging folder, and still records nothing installed.
        auto home_after = files_in(places.home);
        const auto previous = try_read_state(places.home / "state.json.previous");
        ASSERT_TRUE(previous) << c.name;
        EXPECT_TRUE(previous->installed.empty()) << c.name;
        home_after.erase("state.json.previous");
        auto expected = home_before;
        expected.erase("state.json.previous");
        EXPECT_EQ(home_after, expected) << c.name;
        EXPECT_TRUE(engine.state.installed.empty()) << c.name;
    }
}

// A state written by an older build may record a path of the home folder as a product's:
// removing the product leaves it.
TEST_F(EngineTest, RecordedPathOfTheHomeFolderIsNeverTakenOut) {
    fs::create_directories(places.home);
    const fs::path own = places.home / "state.json";
    const fs::path notes = places.home / "notes.txt";
    const fs::path kit_file = places.content / "sounds" / "a.kit";
    make_file(kit_file, "a");
    write_file(notes, "the user's");
    write_file(own, R"({"install_id": "abc", "installed": {"com.vokra.sounds": {"version": "1.0",
                   "paths": [")" +
                        own.native() + R"(", ")" + kit_file.native() + R"(", ")" +
                        places.home.native() + R"("]}}})");
    Engine engine = open_engine();

    must(engine.remove("com.vokra.sounds"));

    const State state = must(read_state(places.home));
    EXPECT_EQ(state.install_id, "abc");
    EXPECT_TRUE(state.installed.empty());
    EXPECT_EQ(file_text(notes), "the user's");
    EXPECT_FALSE(exists_itself(kit_file));
}

// What the engine holds in memory is judged as what it reads: a path that climbs out of the
// products' folders or lies outside them is never taken out, whichever operation takes out
// the record's paths; the record's plain paths go. (Relative paths are left to the tests of the
// program, which start it in a folder of their own.)
TEST_F(EngineTest, PathThatClimbsOrLiesOutsideIsNeverTakenOutEvenFromMemory) {
    const struct {
        const char* name;
        void (*step)(Engine& engine);
    } cases[] = {
        {"removing it", [](Engine& engine) { must(engine.remove("com.vokra.sounds")); }},
        {"removing everything", [](Engine& engine) { must(engine.remove_all()); }},
        {"dropping a format", [](Engine& engine) { must(engine.set_formats({Format::Vst3})); }},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        places = places_in(folder.path());
        const fs::path outside = folder / "outside" / "kept.txt";
        const fs::path beside = places.clap / "Other.clap";
        const fs::path own = places.clap / "Sounds.clap";
        for (const fs::path& path : {outside, beside, own}) make_file(path, "x");
        Engine engine = open_engine();
        engine.state.installed["com.vokra.sounds"] = Installed{
            "1.0", false,
            {places.clap.native() + "/x/../..", places.clap.native() + "/",
             (places.clap / ".").native(), outside.native(), own.native()}};

        c.step(engine);

        EXPECT_EQ(file_text(outside), "x") << c.name;
        EXPECT_EQ(file_text(beside), "x") << c.name;
        EXPECT_FALSE(exists_itself(own)) << c.name;
    }
}

}  // namespace
}  // namespace vokra_daxel::testing
