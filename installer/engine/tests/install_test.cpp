/*
 * Tests single installations by the engine in detail. It covers how a product and a version are
 * found; where plug-in parts, content, apps and launcher entries are placed and what is recorded;
 * how links, names and odd archives are refused; and that a failure at any stage leaves
 * "state.json" and the placed files as they were. Helpers build plans for a synth plug-in and for
 * content products. InstallFaultTest starts from synth 1.0 and runs once for each Fault, which
 * spoils the next catalogue or the service's answer; change_zip_entry edits a zip entry while
 * keeping the archive's recorded size and digest valid.
 */
#include <algorithm>

#include "index/digest.hpp"
#include "installer/engine/placing_plan.hpp"
#include "installer/platform/desktop_entry.hpp"
#include "tools/testkit/engine_fixture.hpp"
#include "tools/testkit/file_helpers.hpp"
#include "tools/testkit/pipe_feeder.hpp"
#include "tools/testkit/sample_catalogue.hpp"

namespace vokra_daxel::testing {
namespace {

namespace fs = std::filesystem;
using idx::Channel;
using idx::Kind;
using kit::file_entry;
using kit::link_entry;
using vokra_daxel_test_service::Answer;
using vokra_daxel_test_service::TestService;
using Entries = std::vector<kit::ArchiveEntry>;

// A plug-in archive with both bundles, a control map, presets and a text file.
Entries full_plugin(const std::string& says) {
    // `says` goes into each file, so the tests can tell which version a placed file came from.
    return {file_entry("Synth.clap/binary", "clap " + says),
            file_entry("Synth.vst3/binary", "vst3 " + says),
            file_entry("Synth.control-map.json", "{}"),
            file_entry("Synth.presets/Init.vkpreset", says), file_entry("notes.txt", "notes")};
}

kit::VersionPlan version_of(std::string text, std::string file, Entries entries,
                            Channel channel = Channel::Release) {
    // One build with one whole archive, on the Release channel unless told otherwise.
    return kit::VersionPlan{.version = std::move(text),
                            .channel = channel,
                            .builds = {kit::BuildPlan{
                                .archive = {std::move(file), kit::with_parent_folders(entries)}}}};
}

kit::ProductPlan synth(std::vector<kit::VersionPlan> versions) {
    return kit::ProductPlan{.id = "com.vokra.synth",
                            .name = "synth",
                            .kind = Kind::Plugin,
                            .versions = std::move(versions)};
}

kit::ProductPlan content(std::string short_id, std::string folder, std::string version,
                         Entries entries, std::vector<std::string> serves = {}) {
    // The archive is named "<short_id>-<version>.tar.gz". `folder` is where the files go under
    // content, and `serves` lists the identifiers of the products this one accompanies.
    kit::ProductPlan plan =
        single_product("com.vokra." + short_id, short_id, Kind::Content, version,
                       short_id + "-" + version + ".tar.gz", std::move(entries));
    plan.folder = std::move(folder);
    plan.serves = std::move(serves);
    return plan;
}

// The recorded paths of a product relative to the temporary folder, sorted.
std::vector<std::string> recorded(const Engine& engine, const std::string& id,
                                  const fs::path& root) {
    std::vector<std::string> paths;
    // Made relative to `root` and sorted, so only the set of paths is compared.
    for (const fs::path path : engine.state.installed.at(id).paths)
        paths.push_back(path.lexically_relative(root).native());
    std::ranges::sort(paths);
    return paths;
}

// Synth 1.0 with the whole plug-in archive.
kit::ProductPlan synth_1_0() { return synth({version_of("1.0", "s-1.0.zip", full_plugin("1.0"))}); }

using InstallTest = EngineTest;

// An engine that has installed synth 1.0 in both formats.
class InstalledSynthTest : public EngineTest {
protected:
    Engine engine_with_synth() {
        // No formats are set, so both are in effect and both bundles are placed.
        serve(kit::CataloguePlan{.products = {synth_1_0()}});
        Engine engine = online_engine();
        must(engine.install("synth", std::nullopt));
        return engine;
    }
};

TEST_F(InstallTest, ProductIsFoundByIdentifierBeforeALaterName) {
    // The second product's name is the first one's identifier.
    serve(kit::CataloguePlan{
        .products = {
            single_product("com.vokra.one", "first", Kind::Plugin, "1.0", "one.zip",
                           {file_entry("A.clap/x", "1"), file_entry("A.vst3/x", "1")}),
            single_product("com.vokra.two", "com.vokra.one", Kind::Plugin, "1.0", "two.zip",
                           {file_entry("B.clap/x", "2"), file_entry("B.vst3/x", "2")})}});
    Engine engine = online_engine();

    // Lookup by identifier wins over a name, and names are found as well.
    EXPECT_EQ(must(engine.find_product("first"))->id, "com.vokra.one");
    EXPECT_EQ(must(engine.find_product("com.vokra.one"))->id, "com.vokra.one");
    EXPECT_EQ(must(engine.find_product("com.vokra.two"))->id, "com.vokra.two");
    // Names match exactly: "First" does not find "first".
    EXPECT_EQ(engine.find_product("First").error().text(), "no product called First");

    // Installing by identifier places A's bundle, not B's.
    EXPECT_EQ(must(engine.install("com.vokra.one", std::nullopt)).id, "com.vokra.one");
    EXPECT_TRUE(fs::exists(places.clap / "A.clap" / "x"));
    EXPECT_FALSE(fs::exists(places.clap / "B.clap"));
}

TEST_F(InstallTest, FindingNeedsAnIndex) {
    const Engine engine = open_engine();
    EXPECT_TRUE(engine.find_product("synth").error().is<Error::NoIndex>());
}

TEST_F(InstallTest, VersionChoiceFollowsIndexOrderAndChannels) {
    // Versions are listed as 1.2.0, 1.1.0, then 1.3.0 on another channel; never has only an
    // Other-channel version.
    serve(kit::CataloguePlan{
        .products = {
            synth({version_of("1.2.0", "s-1.2.0.zip", full_plugin("1.2.0")),
                   version_of("1.1.0", "s-1.1.0.zip", full_plugin("1.1.0")),
                   version_of("1.3.0", "s-1.3.0.zip", full_plugin("1.3.0"), Channel::Other)}),
            kit::ProductPlan{
                .id = "com.vokra.never",
                .name = "never",
                .kind = Kind::Plugin,
                .versions = {version_of("1.0", "n.zip", full_plugin("1.0"), Channel::Other)}}}});
    Engine engine = online_engine();

    // 1.3.0 is on another channel and is skipped, and of the two release versions the one listed
    // later, 1.1.0, is taken even though 1.2.0 is higher.
    EXPECT_EQ(must(engine.install("synth", std::nullopt)),
              (Outcome{"com.vokra.synth", "synth", std::nullopt, "1.1.0"}));
    // A version on another channel can't be asked for by name either, and it gets the same text as
    // a version that doesn't exist.
    EXPECT_EQ(engine.install("synth", "1.3.0").error().text(), "1.3.0 isn't offered for synth");
    EXPECT_EQ(engine.install("synth", "1.9.9").error().text(), "1.9.9 isn't offered for synth");
    // With no release version at all, the text names the platform.
    EXPECT_EQ(engine.install("never", std::nullopt).error().text(),
              "no version of never is offered for macos-universal");
}

TEST_F(InstallTest, AskedVersionIsKeptUntilInstalledWithoutOne) {
    serve(kit::CataloguePlan{
        .products = {synth({version_of("1.0", "s-1.0.zip", full_plugin("1.0")),
                            version_of("2.0", "s-2.0.zip", full_plugin("2.0"))})}});
    Engine engine = online_engine();

    // Asking for 2.0 marks the product as kept.
    EXPECT_EQ(must(engine.install("synth", "2.0")).to, "2.0");
    EXPECT_TRUE(must(read_state(places.home)).installed.at("com.vokra.synth").kept);

    // Without a version, 2.0 (listed last) is taken again, and the kept mark is cleared.
    const Outcome again = must(engine.install("synth", std::nullopt));
    EXPECT_EQ(again.from, "2.0");
    EXPECT_EQ(again.to, "2.0");
    EXPECT_FALSE(must(read_state(places.home)).installed.at("com.vokra.synth").kept);
}

TEST_F(InstallTest, PluginPartsArePlacedByNameEndingAndFormat) {
    struct Case {
        std::vector<Format> formats;
        std::vector<std::string> paths;
    };
    // VST3 alone places the vst3 bundle and the presets, with no control map. Both formats add the
    // clap bundle and the control map beside it. notes.txt is placed in neither case.
    const Case cases[] = {
        {{Format::Vst3}, {"presets/com.vokra.synth/factory/1.0", "vst3/Synth.vst3"}},
        {{Format::Clap, Format::Vst3},
         {"clap/Synth.clap", "clap/Synth.control-map.json", "presets/com.vokra.synth/factory/1.0",
          "vst3/Synth.vst3"}},
    };
    serve(kit::CataloguePlan{.products = {synth_1_0()}});
    for (const Case& c : cases) {
        TempFolder folder;
        // Each case gets its own folders but shares the catalogue served once before the loop.
        places = places_in(folder.path());
        Engine engine = online_engine();
        engine.state.formats = c.formats;

        must(engine.install("synth", std::nullopt));

        EXPECT_EQ(recorded(engine, "com.vokra.synth", folder.path()), c.paths);
        EXPECT_EQ(file_text(places.presets / "com.vokra.synth/factory/1.0/Init.vkpreset"), "1.0");
        std::vector<std::string> placed;
        for (const auto& [name, what] : placed_tree()) placed.push_back(name);
        for (const std::string& path : c.paths)
            EXPECT_TRUE(std::ranges::count(placed, path)) << path;
        // The CLAP bundle is placed only when CLAP is chosen.
        EXPECT_EQ(std::ranges::count(placed, "clap/Synth.clap"),
                  std::ranges::count(c.paths, "clap/Synth.clap"));
        // The staging folder of synth 1.0 is removed once the installation ends.
        EXPECT_FALSE(fs::exists(places.home / "staging" / "synth-1.0"));
    }
}

TEST_F(InstallTest, PluginArchiveIsReadInsideItsOneTopFolder) {
    struct Case {
        const char* name;
        Entries entries;
        std::optional<std::string> error;
    };
    // A single top folder is unwrapped and read inside. Two bundles under "Synth 1.0" are found. A
    // lone "Synth.clap" is itself the one top folder, so reading inside it finds only "binary" and
    // no plug-in. A lone text file holds no plug-in either.
    const Case cases[] = {
        {"wrapped bundles",
         {file_entry("Synth 1.0/Synth.clap/binary", "c"),
          file_entry("Synth 1.0/Synth.vst3/binary", "v")},
         std::nullopt},
        {"one bundle alone",
         {file_entry("Synth.clap/binary", "c")},
         "synth holds no plugin in clap or vst3"},
        {"text file alone",
         {file_entry("notes.txt", "n")},
         "synth holds no plugin in clap or vst3"},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        places = places_in(folder.path());
        serve(kit::CataloguePlan{.products = {synth({version_of("1.0", "s.zip", c.entries)})}});
        Engine engine = online_engine();

        const auto installed = engine.install("synth", std::nullopt);

        if (c.error) {
            ASSERT_FALSE(installed) << c.name;
            EXPECT_EQ(installed.error().text(), "the archive can't be unpacked: " + *c.error)
                << c.name;
            EXPECT_TRUE(placed_tree().empty()) << c.name;
            EXPECT_TRUE(engine.state.installed.empty()) << c.name;
        } else {
            ASSERT_TRUE(installed) << c.name << ": " << installed.error().text();
            EXPECT_EQ(file_text(places.clap / "Synth.clap" / "binary"), "c");
            EXPECT_EQ(file_text(places.vst3 / "Synth.vst3" / "binary"), "v");
        }
        // Staging and downloads end empty whether the install worked or failed.
        EXPECT_TRUE(tree(places.home / "staging").empty()) << c.name;
        EXPECT_TRUE(tree(places.home / "downloads").empty()) << c.name;
    }
}

TEST_F(InstalledSynthTest, BuildWithoutABundleLeavesTheInstalledVersionWhole) {
    Engine engine = engine_with_synth();
    const auto placed = placed_tree();

    // 2.0 brings a control map and presets of its own but no bundle.
    serve(kit::CataloguePlan{
        .sequence = 2,
        .products = {synth({version_of("1.0", "s-1.0.zip", full_plugin("1.0")),
                            version_of("2.0", "s-2.0.zip",
                                       {file_entry("Synth.control-map.json", "{\"new\": 1}"),
                                        file_entry("Synth.presets/Init.vkpreset", "2.0")})})}});
    must(engine.refresh());
    const std::string state = state_text();
    const auto failed = engine.install("synth", std::nullopt);

    // 2.0 places nothing, not even its control map or presets, and 1.0 stays placed and recorded
    // as it was.
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text(),
              "the archive can't be unpacked: synth holds no plugin in clap or vst3");
    EXPECT_EQ(placed_tree(), placed);
    EXPECT_EQ(state_text(), state);
}

// A split build whose parts are all for VST3, with only CLAP in effect: nothing is fetched, and
// the build holds no plug-in for the formats.
TEST_F(InstallTest, SplitBuildWithoutAPartForTheFormatsHoldsNoPlugin) {
    kit::ProductPlan plan = synth({version_of("1.0", "s-1.0.zip", full_plugin("1.0"))});
    // With parts given, the build is fetched by parts and the whole archive is not used.
    plan.versions[0].builds[0].parts = {
        kit::PartPlan{"vst3", {"s-1.0-vst3.zip", {file_entry("Synth.vst3/binary", "v")}}}};
    serve(kit::CataloguePlan{.products = {plan}});
    Engine engine = online_engine();
    must(engine.set_formats({Format::Clap}));
    const std::size_t asked = fetched().size();

    const auto failed = engine.install("synth", std::nullopt);

    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text(),
              "the archive can't be unpacked: synth holds no plugin in clap");
    // The parts hold nothing for CLAP, so nothing is fetched at all.
    EXPECT_EQ(fetched().size(), asked);
    EXPECT_TRUE(placed_tree().empty());
    EXPECT_TRUE(tree(places.home / "staging").empty());
}

TEST_F(InstallTest, SeveralPresetFoldersAreRecordedOnce) {
    // Two top entries, so nothing is unwrapped; the two .presets folders share one preset folder.
    serve(kit::CataloguePlan{.products = {synth({version_of("1.0", "s.zip",
                                                            {file_entry("Synth.clap/binary", "c"),
                                                             file_entry("A.presets/a", "a"),
                                                             file_entry("B.presets/b", "b")})})}});
    Engine engine = online_engine();
    must(engine.install("synth", std::nullopt));
    // The preset folder is recorded once. Only the CLAP bundle is recorded, since there is no VST3
    // one.
    EXPECT_EQ(recorded(engine, "com.vokra.synth", temp.path()),
              (std::vector<std::string>{"clap/Synth.clap", "presets/com.vokra.synth/factory/1.0"}));
}

TEST_F(InstallTest, ContentKeepsItsLayoutUnderItsFolder) {
    // The top folder "Pads" is replaced by the product's folder "pads-folder".
    serve(kit::CataloguePlan{
        .products = {
            content("pads", "pads-folder", "1.0",
                    {file_entry("Pads/warm.wav", "w"), file_entry("Pads/kits/one.kit", "k"),
                     kit::link_entry("Pads/default.wav", "warm.wav")})}});
    Engine engine = online_engine();

    must(engine.install("pads", std::nullopt));

    // The link is placed as a link and is not followed.
    EXPECT_EQ(tree(places.content),
              (std::map<std::string, std::string>{{"pads-folder", "<folder>"},
                                                  {"pads-folder/warm.wav", "w"},
                                                  {"pads-folder/kits", "<folder>"},
                                                  {"pads-folder/kits/one.kit", "k"},
                                                  {"pads-folder/default.wav", "-> warm.wav"}}));
    // Content records its files and links, not its folders.
    EXPECT_EQ(recorded(engine, "com.vokra.pads", temp.path()),
              (std::vector<std::string>{"content/pads-folder/default.wav",
                                        "content/pads-folder/kits/one.kit",
                                        "content/pads-folder/warm.wav"}));
}

// Content placed file by file: a deep tree with files at every level, each file placed under
// the product's folder and recorded once, in the order of the walk; an update takes out only
// what the new version no longer places and keeps what both place.
TEST_F(InstallTest, DeepContentIsPlacedAndRecordedFileByFile) {
    constexpr int levels = 100;  // within the 128 an archive may nest
    // A file is made when (level + file) % every == 0. With every = 1 all 300 are made. With every
    // = 2, level 0 gets f0 and f2, and level 1 gets f1. A file's text is level * 10 + file, so
    // level 3, file 2 holds "32".
    const auto deep_entries = [](int every) {
        Entries entries;
        std::string folder = "Deep/";
        for (int level = 0; level < levels; ++level) {
            for (int file = 0; file < 3; ++file)
                if ((level + file) % every == 0)
                    entries.push_back(file_entry(folder + "f" + std::to_string(file),
                                                 std::to_string(level * 10 + file)));
            // Each level nests one folder deeper than the last.
            folder += "level-" + std::to_string(level) + "/";
        }
        return entries;
    };
    serve(kit::CataloguePlan{.products = {content("deep", "deep-folder", "1.0", deep_entries(1))}});
    Engine engine = online_engine();
    must(engine.install("deep", std::nullopt));

    std::vector<std::string> expected;
    std::string folder = "content/deep-folder/";
    for (int level = 0; level < levels; ++level) {
        for (int file = 0; file < 3; ++file) {
            const std::string path = folder + "f" + std::to_string(file);
            expected.push_back(path);
            EXPECT_EQ(file_text(temp / path), std::to_string(level * 10 + file)) << path;
        }
        folder += "level-" + std::to_string(level) + "/";
    }
    std::vector<std::string> in_order;
    for (const fs::path path : engine.state.installed.at("com.vokra.deep").paths)
        in_order.push_back(path.lexically_relative(temp.path()).native());
    // As many recorded paths as files means none is recorded twice; the sorted comparison then
    // checks which ones.
    EXPECT_EQ(in_order.size(), expected.size());
    std::ranges::sort(expected);
    EXPECT_EQ(recorded(engine, "com.vokra.deep", temp.path()), expected);

    // Version 2.0 places every other file: the others go, the shared ones stay.
    serve(kit::CataloguePlan{.products = {content("deep", "deep-folder", "2.0", deep_entries(2))}});
    must(engine.refresh());
    must(engine.install("deep", std::nullopt));
    std::vector<std::string> kept;
    for (const std::string& path : expected) {
        // The last character is the file's digit. "content/deep-folder/f0" has two slashes, for
        // level 0, and each level adds one.
        const int file = path.back() - '0';
        const int level = static_cast<int>(std::ranges::count(path, '/')) - 2;
        if ((level + file) % 2 == 0) {
            kept.push_back(path);
            EXPECT_TRUE(fs::exists(temp / path)) << path;
        } else {
            EXPECT_FALSE(fs::exists(temp / path)) << path;
        }
    }
    EXPECT_EQ(recorded(engine, "com.vokra.deep", temp.path()), kept);
}

// A file that two content products place is taken over by the later one, recorded by both, and
// stays while either of them is installed.
TEST_F(InstallTest, ContentFileTwoProductsPlaceIsRecordedByBoth) {
    // Both products use the folder "shared", and both place b.wav.
    serve(kit::CataloguePlan{
        .products = {content("one", "shared", "1.0",
                             {file_entry("S/a.wav", "one a"), file_entry("S/b.wav", "one b")}),
                     content("two", "shared", "1.0",
                             {file_entry("S/b.wav", "two b"), file_entry("S/c.wav", "two c")})}});
    Engine engine = online_engine();
    must(engine.install("one", std::nullopt));
    must(engine.install("two", std::nullopt));
    EXPECT_EQ(recorded(engine, "com.vokra.one", temp.path()),
              (std::vector<std::string>{"content/shared/a.wav", "content/shared/b.wav"}));
    EXPECT_EQ(recorded(engine, "com.vokra.two", temp.path()),
              (std::vector<std::string>{"content/shared/b.wav", "content/shared/c.wav"}));
    // The product installed later wins b.wav.
    EXPECT_EQ(file_text(places.content / "shared/b.wav"), "two b");
    // Removing one takes out a.wav, but b.wav stays because two still records it.
    must(engine.remove("one"));
    EXPECT_FALSE(fs::exists(places.content / "shared/a.wav"));
    EXPECT_EQ(file_text(places.content / "shared/b.wav"), "two b");
}

TEST_F(InstallTest, ContentWithoutAFolderIsRefused) {
    serve(kit::CataloguePlan{
        .products = {content("pads", "pads", "1.0", {file_entry("a.wav", "a")})}});
    Engine engine = online_engine();
    // content() always names a folder, so it is cleared in the engine's loaded index instead.
    engine.index->products[0].folder.reset();
    const auto failed = engine.install("pads", std::nullopt);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text(),
              "the archive can't be unpacked: pads names no folder to go in");
    EXPECT_TRUE(placed_tree().empty());
}

TEST_F(InstallTest, TakingOutRemovesFoldersLeftEmptyUpToTheContentFolder) {
    Engine engine = open_engine();
    for (const char* file : {"content/a/b/c/one", "content/a/two", "clap/X.clap/inner/three"})
        make_file(temp / file, "x");

    // Emptied folders go up to a, which still holds two, so a/b goes.
    engine.take_out(places.content / "a/b/c/one");
    EXPECT_FALSE(fs::exists(places.content / "a/b"));
    EXPECT_TRUE(fs::exists(places.content / "a/two"));

    // Then a goes too, but never the content folder itself.
    engine.take_out(places.content / "a/two");
    EXPECT_FALSE(fs::exists(places.content / "a"));
    EXPECT_TRUE(fs::is_directory(places.content));

    // Outside the content folder, folders emptied by taking out a file stay.
    engine.take_out(places.clap / "X.clap/inner/three");
    EXPECT_TRUE(fs::is_directory(places.clap / "X.clap/inner"));
}

TEST_F(InstallTest, AppsGoUnderTheirBundleNameOrTheProductName) {
    serve(kit::build_catalogue(kit::sample_catalogue()));
    Engine engine = online_engine();

    must(engine.install("looplab", std::nullopt));
    must(engine.install("sampletrim", std::nullopt));

    // Loop Lab's archive holds a "Loop Lab.app" bundle, which is placed under that name;
    // sampletrim's files go under the product's name.
    EXPECT_EQ(recorded(engine, "com.vokra.loop-lab", temp.path()),
              std::vector<std::string>{"apps/Loop Lab.app"});
    EXPECT_EQ(recorded(engine, "com.vokra.sample-trim", temp.path()),
              std::vector<std::string>{"apps/sampletrim"});
    EXPECT_TRUE(fs::exists(places.apps / "Loop Lab.app/looplab.desktop"));
    EXPECT_TRUE(fs::exists(places.apps / "sampletrim/README.txt"));
    // Without a menu folder no launcher entry is written anywhere.
    EXPECT_FALSE(fs::exists(temp / "menu"));
}

TEST_F(InstallTest, AppWithoutALauncherEntryInstallsWithoutOne) {
    places.menu = temp / "menu";
    // The only launcher entry is other.desktop, which is not named after the tool.
    serve(kit::CataloguePlan{
        .products = {single_product(
            "com.vokra.tool", "tool", Kind::Tool, "1.0", "t.zip",
            {file_entry("tool", "#!"), file_entry("other.desktop", "[Desktop Entry]\n")})}});
    Engine engine = online_engine();
    must(engine.install("tool", std::nullopt));
    EXPECT_EQ(recorded(engine, "com.vokra.tool", temp.path()),
              std::vector<std::string>{"apps/tool"});
    // The menu folder ends empty.
    EXPECT_TRUE(tree(temp / "menu").empty());
}

TEST_F(InstallTest, AppWhosePathNoLauncherEntryCanCarryInstallsWithoutOne) {
    places.menu = temp / "menu";
    // A tab in the apps folder's path.
    places.apps = temp / "apps\tfolder";
    serve(kit::build_catalogue(kit::sample_catalogue()));
    Engine engine = online_engine();
    must(engine.install("looplab", std::nullopt));
    // The app is still placed and recorded, with no menu entry among its paths.
    EXPECT_EQ(engine.state.installed.at("com.vokra.loop-lab").paths,
              std::vector<std::string>{(places.apps / "Loop Lab.app").native()});
    EXPECT_TRUE(fs::exists(places.apps / "Loop Lab.app/looplab.desktop"));
    EXPECT_TRUE(tree(temp / "menu").empty());
}

// A link that stays inside the staging folder may still lead out of what is placed with it:
// out of its bundle, which moves alone, or out of the content's top folder.
TEST_F(InstallTest, LinkLeadingOutOfWhatIsPlacedWithItIsRefused) {
    // A link from the CLAP bundle into the VST3 bundle is refused, and so is a CLAP bundle that is
    // itself a link. So are an app link that climbs out of the .app and a content link that climbs
    // out of the top folder; its path is named without that folder. A link within its bundle is
    // placed and reads through.
    const struct {
        Kind kind;
        Entries entries;
        std::string refused;  // the error's text; empty when the build installs
    } cases[] = {
        {Kind::Plugin,
         {file_entry("Synth.clap/binary", "clap"), file_entry("Synth.vst3/binary", "vst3"),
          link_entry("Synth.clap/Contents/shared", "../../Synth.vst3")},
         "Synth.clap/Contents/shared points outside Synth.clap"},
        {Kind::Plugin,
         {file_entry("Synth.vst3/binary", "vst3"), link_entry("Synth.clap", "Synth.vst3")},
         "Synth.clap points outside Synth.clap"},
        {Kind::App,
         {file_entry("Loop.app/Contents/binary", "app"),
          link_entry("Loop.app/Contents/up", "../../elsewhere")},
         "Loop.app/Contents/up points outside Loop.app"},
        {Kind::Content,
         {file_entry("Library/a/sound.wav", "wav"), link_entry("Library/a/up", "../../x")},
         "a/up points outside the archive"},
        {Kind::Plugin,
         {file_entry("Synth.clap/Contents/MacOS/binary", "clap"),
          link_entry("Synth.clap/Contents/current", "MacOS/binary"),
          file_entry("Synth.vst3/binary", "vst3")},
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refused);
        kit::ProductPlan product =
            single_product("com.vokra.linked", "linked", c.kind, "1.0", "linked.tar.gz", c.entries);
        // Content needs a folder to go in.
        if (c.kind == Kind::Content) product.folder = "linked";
        serve(kit::CataloguePlan{.products = {product}});
        Engine engine = online_engine();
        const auto installed = engine.install("linked", std::nullopt);
        if (c.refused.empty()) {
            EXPECT_TRUE(installed) << installed.error().text();
            EXPECT_EQ(file_text(places.clap / "Synth.clap/Contents/current"), "clap");
            continue;
        }
        ASSERT_FALSE(installed);
        EXPECT_EQ(installed.error().text(), "the archive can't be unpacked: " + c.refused);
        EXPECT_TRUE(placed_tree().empty());
        EXPECT_FALSE(engine.state.installed.contains("com.vokra.linked"));
    }
}

// A launcher entry is read only when it is a regular file of a launcher entry's size: a huge one
// would fill memory and a pipe would stall the installation.
TEST_F(InstallTest, LauncherEntryThatIsNoSmallRegularFileIsNotUsed) {
    places.menu = temp / "menu";
    // The 100 000 padding characters make the entry far larger than a launcher entry.
    serve(kit::CataloguePlan{
        .products = {single_product("com.vokra.tool", "tool", Kind::Tool, "1.0", "t.zip",
                                    {file_entry("tool", "#!"),
                                     file_entry("tool.desktop", "[Desktop Entry]\nExec=tool\n" +
                                                                    std::string(100'000, '#'))})}});
    Engine engine = online_engine();
    // The tool still installs, and only its program is recorded.
    must(engine.install("tool", std::nullopt));
    EXPECT_EQ(recorded(engine, "com.vokra.tool", temp.path()),
              std::vector<std::string>{"apps/tool"});
    EXPECT_TRUE(tree(temp / "menu").empty());

    // plan_placing is called on a hand-made folder whose entry is a pipe kept by PipeFeeder.
    const fs::path root = temp / "unpacked";
    make_file(root / "tool", "#!");
    const PipeFeeder pipe(root / "tool.desktop", "[Desktop Entry]\nExec=tool\n");
    ASSERT_TRUE(pipe.made());
    const auto planned =
        plan_placing(places, *must(engine.find_product("tool")), "1.0", {Format::Clap}, root);
    ASSERT_TRUE(planned) << planned.error().text();
    // The plan gets no entry, and the pipe is never opened for reading.
    EXPECT_FALSE(planned->entry);
    EXPECT_FALSE(pipe.was_read());
}

// Makes the zip archive `file` anew from the whole plug-in with a larger, deflated VST3 binary
// named `name`, changes that entry and records the archive's new size and digest, so that it
// downloads as the index names it and fails only when unpacked. `change` gets the bytes and the
// places of the entry's local header, central record and data.
void change_zip_entry(kit::Catalogue& catalogue, const std::string& file, const std::string& name,
                      void (*change)(std::string&, std::size_t, std::size_t, std::size_t)) {
    Entries entries = full_plugin("2.0");
    for (kit::ArchiveEntry& entry : entries) {
        if (entry.path != name) continue;
        // The named entry is padded to 200 000 bytes so that it is deflated and its compressed
        // size takes more than one byte.
        for (int line = 0; entry.data.size() < 200'000; ++line)
            entry.data += "code line " + std::to_string(line) + "\n";
    }
    std::string& bytes = catalogue.archives.at(file);
    bytes = kit::make_archive(kit::ArchiveFormat::Zip, kit::with_parent_folders(entries));
    // Finds the record with `signature` whose file name, at `name_at` past it, is `name`. The
    // search resumes 4 bytes on, past the signature found.
    const auto named = [&](std::string_view signature, std::size_t name_at) {
        for (auto at = bytes.find(signature); at != std::string::npos;
             at = bytes.find(signature, at + 4)) {
            if (bytes.compare(at + name_at, name.size(), name) == 0) return at;
        }
        ADD_FAILURE() << name << " not in " << file;
        return std::string::npos;
    };
    // In a zip file the name follows the local header at 30 bytes and the central record at 46
    // bytes.
    const std::size_t local = named("PK\x03\x04", 30);
    const std::size_t central = named("PK\x01\x02", 46);
    // The method at offset 8 must be 8, deflate.
    ASSERT_EQ(bytes[local + 8], 8) << name << " is not deflated";
    // The data starts after the local header's 30 bytes, the name and the extra field, whose
    // lengths sit at offsets 26 and 28; only their low bytes are read.
    const std::size_t data = local + 30 + static_cast<unsigned char>(bytes[local + 26]) +
                             static_cast<unsigned char>(bytes[local + 28]);
    change(bytes, local, central, data);
    // The new digest and size let the download pass its checks, so only unpacking fails.
    kit::set_recorded_sha256(catalogue.index, file, vokra_daxel_index::sha256_of(bytes));
    kit::set_recorded_size(catalogue.index, file, bytes.size());
}

// A fault in the second installation of synth; the first placed version 1.0.
struct Fault {
    const char* name;
    void (*apply)(kit::Catalogue& catalogue, TestService& service);
    // Whether the fault lets s-2.0.zip be requested at all.
    bool archive_requested;
    const char* text_ends = nullptr;  // how the failure's text ends, where it matters
};

class InstallFaultTest : public InstalledSynthTest, public ::testing::WithParamInterface<Fault> {};

TEST_P(InstallFaultTest, StateAndPlacedFilesStayAsTheyWere) {
    Engine engine = engine_with_synth();
    // The files, the state text and synth's record are all taken before the fault, to compare
    // after.
    const auto placed = placed_tree();
    const Installed record = engine.state.installed.at("com.vokra.synth");

    kit::Catalogue next = kit::build_catalogue(kit::CataloguePlan{
        .sequence = 2,
        .products = {synth({version_of("1.0", "s-1.0.zip", full_plugin("1.0")),
                            version_of("2.0", "s-2.0.zip", full_plugin("2.0"))})}});
    // The fault is applied before serving, so it changes what the service answers.
    GetParam().apply(next, service);
    serve(next);
    must(engine.refresh());
    const std::string state = state_text();
    const std::size_t asked = fetched().size();

    const auto failed = engine.install("com.vokra.synth", std::nullopt);

    ASSERT_FALSE(failed);
    // Where the text is checked, the staging folder of 2.0 must be gone too.
    if (GetParam().text_ends != nullptr) {
        EXPECT_TRUE(failed.error().text().ends_with(GetParam().text_ends)) << failed.error().text();
        EXPECT_FALSE(fs::exists(places.home / "staging" / "synth-2.0"));
    }
    EXPECT_EQ(placed_tree(), placed);
    EXPECT_EQ(state_text(), state);
    EXPECT_EQ(engine.state.installed.at("com.vokra.synth"), record);
    // The archive is requested exactly when the fault comes after the request.
    EXPECT_EQ(fetched().size() > asked, GetParam().archive_requested);
    // The downloads folder must be empty unless the archive was requested.
    EXPECT_TRUE(tree(places.home / "downloads").empty() || GetParam().archive_requested);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, InstallFaultTest,
    ::testing::Values(
        Fault{"DigestDiffers",
              [](kit::Catalogue& c, TestService&) {
                  kit::set_recorded_sha256(c.index, "s-2.0.zip", std::string(64, '0'));
              },
              true},
        Fault{"BodyCutOff",
              [](kit::Catalogue& c, TestService& s) {
                  // The body is cut off after 100 bytes.
                  s.answer("s-2.0.zip",
                           Answer::bytes(200, c.archives.at("s-2.0.zip")).cut_short(100));
              },
              true},
        Fault{
            "EndlessBody",
            [](kit::Catalogue&, TestService& s) { s.answer("s-2.0.zip", Answer::endless_body()); },
            true},
        Fault{"DeflateDataDamaged",
              [](kit::Catalogue& c, TestService&) {
                  change_zip_entry(c, "s-2.0.zip", "Synth.vst3/binary",
                                   [](std::string& b, std::size_t, std::size_t, std::size_t data) {
                                       // Bits are set in the first byte of the compressed data,
                                       // which inflating rejects.
                                       b[data] = static_cast<char>(b[data] | 0x06);
                                   });
              },
              true, "Synth.vst3/binary: Zlib error: data error"},
        Fault{"CrcDiffers",
              [](kit::Catalogue& c, TestService&) {
                  change_zip_entry(c, "s-2.0.zip", "Synth.vst3/binary",
                                   [](std::string& b, std::size_t local, std::size_t central,
                                      std::size_t) {
                                       // The CRC is flipped in both headers alike, so the headers
                                       // agree but the data does not match them.
                                       b[local + 14] = static_cast<char>(b[local + 14] ^ 1);
                                       b[central + 16] = static_cast<char>(b[central + 16] ^ 1);
                                   });
              },
              true, "Synth.vst3/binary: CRC error"},
        Fault{"EntryCutShort",
              [](kit::Catalogue& c, TestService&) {
                  change_zip_entry(c, "s-2.0.zip", "Synth.vst3/binary",
                                   [](std::string& b, std::size_t local, std::size_t central,
                                      std::size_t) {
                                       // The compressed size's second byte halved.
                                       for (const std::size_t at : {local + 19, central + 21}) {
                                           // Halving the second byte of the compressed size, at
                                           // offset 18 in the local header and 20 in the central
                                           // record, cuts the entry short. Reading it then fails
                                           // its CRC check.
                                           const auto high = static_cast<unsigned char>(b[at]);
                                           b[at] = static_cast<char>(high / 2);
                                       }
                                   });
              },
              true, "Synth.vst3/binary: CRC error"},
        Fault{"EmptyName", [](kit::Catalogue& c, TestService&) { c.index.products[0].name = ""; },
              false},
        Fault{"VersionWithSlash",
              [](kit::Catalogue& c, TestService&) {
                  // A slash in the version is refused before the archive is asked for, like an
                  // empty name.
                  c.index.products[0].versions[1].version = "2.0.0-a/b";
              },
              false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InstallTest, NameThatIsNotOnePathComponentIsRefusedBeforeAnythingIsWritten) {
    // An empty name, ".", "..", a path with a folder, one that climbs up, and one with a NUL
    // character inside.
    const std::string names[] = {"", ".", "..", "apps/x", "../x", std::string("a\0b", 3)};
    for (const std::string& name : names) {
        kit::Catalogue catalogue = kit::build_catalogue(
            kit::CataloguePlan{.products = {single_product("com.vokra.app", "app", Kind::App, "1.0",
                                                           "app.zip", {file_entry("bin", "b")})}});
        catalogue.index.products[0].name = catalogue.index.keep(name);
        serve(catalogue);
        Engine engine = online_engine();
        const auto before = tree(temp.path());
        const std::size_t asked = fetched().size();

        const auto failed = engine.install("com.vokra.app", std::nullopt);

        ASSERT_FALSE(failed) << name;
        EXPECT_TRUE(failed.error().is<Error::Archive>()) << failed.error().text();
        // The whole temporary tree is left as it was, and nothing is fetched.
        EXPECT_EQ(tree(temp.path()), before) << name;
        EXPECT_EQ(fetched().size(), asked) << name;
    }
}

TEST_F(InstallTest, CompanionsNotYetInstalledFollowTheProduct) {
    serve(kit::CataloguePlan{
        .products = {
            synth_1_0(),
            content("pads", "pads", "1.0", {file_entry("p.wav", "p")}, {"com.vokra.synth"}),
            content("other", "other", "1.0", {file_entry("o.wav", "o")}, {"com.vokra.elsewhere"}),
            content("loops", "loops", "1.0", {file_entry("l.wav", "l")}, {"com.vokra.synth"})}});
    Engine engine = online_engine();
    must(engine.install("pads", std::nullopt));

    const auto outcomes = must(engine.install_with_companions("synth", std::nullopt));

    // Only loops follows synth; pads is not installed again.
    EXPECT_EQ(outcomes, (std::vector<Outcome>{{"com.vokra.synth", "synth", std::nullopt, "1.0"},
                                              {"com.vokra.loops", "loops", std::nullopt, "1.0"}}));
    EXPECT_FALSE(engine.state.installed.contains("com.vokra.other"));
    // Synth, pads and loops are recorded.
    EXPECT_EQ(must(read_state(places.home)).installed.size(), 3u);
}

// A product named like another's identifier, listed first: the engine's own lookups of
// companions and of queued and recorded products go by identifier and never take it instead.
TEST_F(InstallTest, ProductsTheEngineNamesByIdentifierAreNeverTakenByName) {
    serve(kit::CataloguePlan{
        .products = {
            single_product("com.vokra.decoy", "com.vokra.pads", Kind::App, "1.0", "decoy.zip",
                           {file_entry("bin", "decoy")}),
            content("pads", "pads", "1.0", {file_entry("p.wav", "p")}, {"com.vokra.synth"}),
            synth_1_0()}});
    Engine engine = online_engine();
    const auto ids = [](const std::vector<Outcome>& outcomes) {
        std::vector<std::string> ids;
        for (const Outcome& outcome : outcomes) ids.push_back(outcome.id);
        return ids;
    };

    // The companion is the real pads, found by its identifier.
    EXPECT_EQ(ids(must(engine.install_with_companions("synth", std::nullopt))),
              (std::vector<std::string>{"com.vokra.synth", "com.vokra.pads"}));
    EXPECT_FALSE(engine.state.installed.contains("com.vokra.decoy"));
    EXPECT_EQ(ids(must(engine.remove_with_companions("synth"))),
              (std::vector<std::string>{"com.vokra.synth", "com.vokra.pads"}));
    // install_all queues all three in index order, the decoy under its own identifier.
    EXPECT_EQ(ids(must(engine.install_all())),
              (std::vector<std::string>{"com.vokra.decoy", "com.vokra.pads", "com.vokra.synth"}));
    EXPECT_EQ(ids(must(engine.remove_all())),
              (std::vector<std::string>{"com.vokra.decoy", "com.vokra.pads", "com.vokra.synth"}));
    // After removing everything, only folders are left.
    for (const auto& [name, what] : placed_tree()) EXPECT_EQ(what, "<folder>") << name;
}

TEST_F(InstallTest, CompanionFailureIsReportedAndTheProductStaysInstalled) {
    serve(kit::CataloguePlan{
        .products = {synth_1_0(), content("pads", "pads", "1.0", {file_entry("p.wav", "p")},
                                          {"com.vokra.synth"})}});
    service.answer("pads-1.0.tar.gz", Answer::bytes(404, "gone"));
    Engine engine = online_engine();

    const auto failed = engine.install_with_companions("synth", std::nullopt);

    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().is<Error::AnsweredWrongly>()) << failed.error().text();
    // Synth stays recorded on disk at 1.0 even though the whole call fails.
    EXPECT_EQ(must(read_state(places.home)).installed.at("com.vokra.synth").version, "1.0");
    EXPECT_FALSE(engine.state.installed.contains("com.vokra.pads"));
}

TEST_F(InstalledSynthTest, ReinstallingTheSameVersionTakesNothingOut) {
    Engine engine = engine_with_synth();
    const auto placed = placed_tree();
    const Installed record = engine.state.installed.at("com.vokra.synth");

    // From and to are both 1.0.
    EXPECT_EQ(must(engine.install("synth", std::nullopt)),
              (Outcome{"com.vokra.synth", "synth", "1.0", "1.0"}));
    EXPECT_EQ(placed_tree(), placed);
    // The record has as many paths as before.
    EXPECT_EQ(engine.state.installed.at("com.vokra.synth").paths.size(), record.paths.size());
}

TEST_F(InstallTest, PlacingThatFailsHalfwayTakesBackWhatNoRecordLists) {
    serve(kit::CataloguePlan{
        .products = {content("pads", "pads", "1.0",
                             {file_entry("a/one.wav", "1"), file_entry("b/two.wav", "2"),
                              file_entry("c/three.wav", "3")})}});
    Engine engine = online_engine();
    // The user's own file stands where the product needs a folder.
    make_file(places.content / "pads" / "b", "mine");
    const std::string state = state_text();

    const auto failed = engine.install("pads", std::nullopt);

    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().is<Error::Io>()) << failed.error().text();
    // Only the product's folder and the user's file are left.
    EXPECT_EQ(tree(places.content),
              (std::map<std::string, std::string>{{"pads", "<folder>"}, {"pads/b", "mine"}}));
    EXPECT_EQ(state_text(), state);
}

TEST_F(InstallTest, FolderTheStateCantRecordIsRefusedBeforePlacing) {
    // The byte 0xff makes the path invalid UTF-8.
    places.content = temp / "con\xfftent";
    serve(kit::CataloguePlan{
        .products = {content("pads", "pads", "1.0", {file_entry("a.wav", "a")})}});
    Engine engine = online_engine();

    const auto failed = engine.install("pads", std::nullopt);

    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().as<Error::Io>().system.text(),
              "path contains invalid UTF-8 characters");
    // The refusal comes before the content folder is even made.
    EXPECT_FALSE(fs::exists(places.content));
}

TEST_F(InstallTest, StateWriteFailureLeavesTheInstallationInMemory) {
    serve(kit::CataloguePlan{.products = {synth_1_0()}});
    Engine engine = online_engine();
    // A folder stands where the state's ".partial" file would be written.
    fs::create_directories(places.home / "state.json.partial");

    const auto failed = engine.install("synth", std::nullopt);

    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().is<Error::Io>());
    // The installation stays in memory and its files stay placed, even though the state could not
    // be written.
    EXPECT_EQ(engine.state.installed.at("com.vokra.synth").version, "1.0");
    EXPECT_TRUE(fs::exists(places.vst3 / "Synth.vst3"));
}

}  // namespace
}  // namespace vokra_daxel::testing
