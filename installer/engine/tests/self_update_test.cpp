/*
 * Tests the program updating its own installed bundle: choosing the update from the held index,
 * downloading and unpacking it into staging, putting the new bundle at the installed path, and
 * failures that must leave the bundle, staging, downloads and state as they were. The helpers
 * build catalogue plans whose archives hold "Vokra Daxel <version>/Vokra
 * Daxel.app/Contents/MacOS/vokra-daxel" containing "vokra-daxel <version>". The fixture places a
 * running copy under temp/Applications and can give an engine an index without any service. The
 * tests compare file trees, the state's text and the list of files fetched before and after each
 * call.
 */
#include "installer/core/constants.hpp"
#include "installer/files/path_prefix.hpp"
#include "installer/files/placing.hpp"
#include "installer/platform/platform.hpp"
#include "tools/testkit/engine_fixture.hpp"
#include "tools/testkit/file_helpers.hpp"
#include "tools/testkit/product_plans.hpp"
#include "tools/testkit/sample_catalogue.hpp"

namespace vokra_daxel::testing {
namespace {

namespace fs = std::filesystem;
using idx::Channel;
using idx::Kind;
using vokra_daxel_test_service::Answer;
using Files = std::map<std::string, std::string>;
using Entries = std::vector<kit::ArchiveEntry>;

// The program's bundle as a version's archive holds it, inside a folder of its own.
Entries own_bundle(const std::string& version, const std::string& bundle = "Vokra Daxel.app") {
    // `with_parent_folders` adds the folder entries above the executable, which is given mode
    // 0755.
    return kit::with_parent_folders(std::vector<kit::ArchiveEntry>{
        kit::file_entry("Vokra Daxel " + version + "/" + bundle + "/Contents/MacOS/vokra-daxel",
                        "vokra-daxel " + version, 0755)});
}

// A version of the program whose one build is for the platform, in
// "daxel/{version}-{platform}.zip".
kit::VersionPlan own_version(const std::string& version, Channel channel = Channel::Release,
                             const std::string& platform = "macos-universal") {
    // The archive name follows the version and platform; for example own_version("0.2.1", Beta,
    // "any") gives "daxel/0.2.1-any.zip", the file one case below expects.
    return kit::VersionPlan{
        .version = version,
        .channel = channel,
        .builds = {kit::BuildPlan{
            .platform = platform,
            .archive = {"daxel/" + version + "-" + platform + ".zip", own_bundle(version)}}}};
}

// The default identifier is the one the engine looks for as its own product; the cases vary the
// kind and the identifier to show which of the two decides.
kit::ProductPlan own_product(std::vector<kit::VersionPlan> versions, Kind kind = Kind::Daxel,
                             std::string id = "com.vokra.vokra-daxel") {
    return kit::ProductPlan{
        .id = std::move(id), .name = "vokra-daxel", .kind = kind, .versions = std::move(versions)};
}

class SelfUpdateTest : public EngineTest {
protected:
    fs::path applications() const { return temp / "Applications"; }
    fs::path program() const { return applications() / "Vokra Daxel.app"; }

    // The installed copy of the program, as the running version left it.
    Files install_running_program() const {
        make_file(program() / "Contents" / "MacOS" / "vokra-daxel",
                  "vokra-daxel " + std::string(program_version));
        make_file(program() / "Contents" / "old-only.txt", "old");
        return tree(applications());
    }

    // An engine holding the catalogue's index as it is, without the service.
    Engine engine_holding(const kit::CataloguePlan& plan) {
        Engine engine = open_engine();
        engine.index = kit::build_catalogue(plan).index;
        return engine;
    }
};

// Other-channel versions are passed over (0.3.0), betas and "any" builds count (0.2.1), of equal
// versions "0.2" and "0.2.0" the later listed wins, versions without a macOS or "any" build are
// skipped, and only the first product with the identifier is looked at.
TEST_F(SelfUpdateTest, HighestVersionAboveTheRunningOneWithABuildForThisComputerIsChosen) {
    struct Case {
        const char* name;
        std::vector<kit::ProductPlan> products;
        std::optional<std::string> file;  // the chosen build's archive
    };
    const Case cases[] = {
        {"only the running version and lower",
         {own_product({own_version("0.1.0"), own_version(std::string(program_version))})},
         std::nullopt},
        {"a beta with a build for any platform",
         {own_product({own_version("0.2.0"), own_version("0.3.0", Channel::Other),
                       own_version("0.2.1", Channel::Beta, "any")})},
         "daxel/0.2.1-any.zip"},
        {"equal versions give the later",
         {own_product({own_version("0.2"), own_version("0.2.0")})},
         "daxel/0.2.0-macos-universal.zip"},
        {"highest, not last",
         {own_product({own_version("0.3.0"), own_version("0.2.0")})},
         "daxel/0.3.0-macos-universal.zip"},
        {"no build for this computer",
         {own_product({own_version("0.2.0"), own_version("0.4.0", Channel::Release, "windows")})},
         "daxel/0.2.0-macos-universal.zip"},
        {"the identifier decides, not the kind",
         {own_product({own_version("0.2.0")}, Kind::App)},
         "daxel/0.2.0-macos-universal.zip"},
        {"the first product of that identifier",
         {own_product({own_version("0.2.0")}), own_product({own_version("0.5.0")})},
         "daxel/0.2.0-macos-universal.zip"},
        {"no product of the program",
         {own_product({own_version("0.2.0")}, Kind::Daxel, "com.vokra.vokra-daxel-two")},
         std::nullopt},
    };
    for (const Case& c : cases) {
        const Engine engine = engine_holding(kit::CataloguePlan{.products = c.products});
        const auto update = engine.own_update();
        // The chosen build must exist exactly when the case names a file, and its version and
        // platform must rebuild that file's name.
        ASSERT_EQ(update.has_value(), c.file.has_value()) << c.name;
        if (!update) continue;
        EXPECT_EQ(update->second.file, *c.file) << c.name;
        EXPECT_EQ("daxel/" + std::string(update->first.version) + "-" +
                      std::string(update->second.platform) + ".zip",
                  *c.file)
            << c.name;
    }
    // An engine without an index never has an update.
    EXPECT_EQ(open_engine().own_update(), std::nullopt);
}

TEST_F(SelfUpdateTest, NewBundleTakesThePlaceOfTheInstalledOneAndTheStateStaysAsItWas) {
    serve(kit::sample_catalogue());
    Engine engine = online_engine();
    install_running_program();
    // A leftover of an earlier attempt in the staging folder.
    make_file(places.home / "staging" / "vokra-daxel-0.2.0" / "leftover" / "x", "x");
    const std::string state = state_text();
    // The new executable's text as the sample catalogue serves it; it must replace the running
    // copy's text.
    const std::string script = "#!/bin/sh\necho 'vokra-daxel 0.2.0'\n";

    // A second update within the same run brings the same version again.
    for (const fs::path& given : {program(), fs::path(program().native() + "/")}) {
        EXPECT_EQ(must(engine.update_self(given)),
                  (Outcome{"com.vokra.vokra-daxel", "vokra-daxel", std::string(program_version),
                           "0.2.0"}));

        // No set-aside copy of the former bundle may remain after the update.
        EXPECT_FALSE(exists_itself(aside_path(program())));
        EXPECT_EQ(tree(applications()),
                  (Files{{"Vokra Daxel.app", "<folder>"},
                         {"Vokra Daxel.app/Contents", "<folder>"},
                         {"Vokra Daxel.app/Contents/Info.plist",
                          file_text(program() / "Contents" / "Info.plist")},
                         {"Vokra Daxel.app/Contents/MacOS", "<folder>"},
                         {"Vokra Daxel.app/Contents/MacOS/vokra-daxel", script}}));
        // All three execute bits must be set on the new executable.
        EXPECT_EQ(mode_of(program() / "Contents" / "MacOS" / "vokra-daxel") & 0111, 0111u);
        EXPECT_EQ(tree(places.home / "staging"), Files{});
        EXPECT_EQ(tree(places.home / "downloads"), Files{});
        EXPECT_EQ(state_text(), state);
        // The write before the last named the staging folder and the archive before they were
        // made.
        const auto previous = try_read_state(places.home / "state.json.previous");
        ASSERT_TRUE(previous);
        EXPECT_EQ(previous->in_progress,
                  (std::vector<fs::path>{places.home / "staging" / "vokra-daxel-0.2.0",
                                         places.home / "downloads" / "vokra-daxel-0.2.0.zip"}));
    }
}

// The new program is carried to the disk beside the installed one before it takes its place,
// and takes it in one exchange of the two, after which the folder is flushed; only then does the
// former copy go. At every moment a whole program stands at the installed path.
TEST_F(SelfUpdateTest, NewProgramIsOnTheDiskBeforeItTakesThePlaceInOneExchange) {
    serve(kit::CataloguePlan{.products = {own_product({own_version("0.2.0")})}});
    Engine engine = online_engine();
    install_running_program();
    const fs::path executable = program() / "Contents" / "MacOS" / "vokra-daxel";
    // Paths under staging are all shown under one label, so the expected order does not depend on
    // staging's inner names.
    const auto name = [&](const fs::path& path) {
        return strictly_inside(path, places.home / "staging") ? std::string("the unpacked bundle")
                                                              : path.filename().string();
    };
    std::vector<std::string> seen;
    int moments_without_a_program = 0;
    // Each file event reads the executable and counts a moment when it holds neither the old nor
    // the new text; renames inside the home folder are left out, keeping only the moves at the
    // installed place.
    platform::watch_files([&](const platform::FileEvent& event) {
        using Kind = platform::FileEvent::Kind;
        const std::string standing = file_text(executable);
        if (standing != "vokra-daxel " + std::string(program_version) &&
            standing != "vokra-daxel 0.2.0")
            ++moments_without_a_program;
        if (event.kind == Kind::FlushFileSystem) {
            seen.push_back("flush");
        } else if (event.kind == Kind::Exchange) {
            seen.push_back("exchange " + name(event.path) + " and " + name(event.to));
        } else if (event.kind == Kind::FlushFolder && event.path == applications()) {
            seen.push_back("flush the folder");
        } else if (event.kind == Kind::Rename && !strictly_inside(event.to, places.home)) {
            seen.push_back("rename " + name(event.path) + " to " + name(event.to));
        }
    });
    const auto updated = engine.update_self(program());
    // An empty function stops the watching, so later tests get no events.
    platform::watch_files({});

    ASSERT_TRUE(updated) << updated.error().text();
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "rename the unpacked bundle to Vokra Daxel.app.vokra-new", "flush",
                        "exchange Vokra Daxel.app.vokra-new and Vokra Daxel.app",
                        "flush the folder", "rename Vokra Daxel.app.vokra-new to Vokra Daxel.app.vokra-old",
                        "rename Vokra Daxel.app.vokra-old to Vokra Daxel.app.vokra-old.vokra-gone"}));
    EXPECT_EQ(moments_without_a_program, 0);
    EXPECT_EQ(file_text(executable), "vokra-daxel 0.2.0");
    // The three folders and the executable, so neither "old-only.txt" nor a set-aside copy is left
    // in Applications.
    EXPECT_EQ(tree(applications()).size(), 4u);  // the bundle's three folders and its program
}

// With only the running version listed, nothing past the index and its signature is fetched and
// the installed bundle is untouched.
TEST_F(SelfUpdateTest, NothingNewerLeavesEverythingAlone) {
    serve(
        kit::CataloguePlan{.products = {own_product({own_version(std::string(program_version))})}});
    Engine engine = online_engine();
    const Files installed = install_running_program();

    EXPECT_EQ(must(engine.update_self(program())), std::nullopt);
    EXPECT_EQ(fetched(), (std::vector<std::string>{"index.json", "index.sig"}));
    EXPECT_EQ(tree(applications()), installed);
}

TEST_F(SelfUpdateTest, FailedUpdateLeavesTheInstalledCopyAndNoStaging) {
    struct Case {
        const char* name;
        kit::CataloguePlan plan;
        // An optional change to the built catalogue or the service, made before it is served; null
        // means the plan is served as built.
        void (*spoil)(kit::Catalogue&, vokra_daxel_test_service::TestService&);
        std::string error;
    };
    // Keeps the plan's one version and build but puts the given entries in its archive.
    const auto plan_with = [](Entries entries) {
        kit::VersionPlan version = own_version("0.2.0");
        version.builds[0].archive.entries = std::move(entries);
        return kit::CataloguePlan{.products = {own_product({version})}};
    };
    const std::string file = "daxel/0.2.0-macos-universal.zip";
    const Case cases[] = {
        {"archive without a bundle of the program's name",
         plan_with(own_bundle("0.2.0", "Other.app")), nullptr,
         "the archive can't be unpacked: Vokra Daxel 0.2.0 holds no Vokra Daxel.app"},
        {"archive that can't be unpacked", plan_with({kit::file_entry("../evil", "e")}), nullptr,
         "the archive can't be unpacked: ../evil points outside the archive"},
        {"archive that is not the one the index names", plan_with(own_bundle("0.2.0")),
         [](kit::Catalogue& catalogue, vokra_daxel_test_service::TestService&) {
             // The index then names a SHA-256 different from the one the served archive has, so
             // the download must be refused.
             kit::set_recorded_sha256(catalogue.index, "daxel/0.2.0-macos-universal.zip",
                                      std::string(64, '0'));
         },
         "the archive can't be unpacked: 0.2.0-macos-universal.zip isn't the file the index "
         "names (size or SHA-256)"},
        {"archive the service does not have", plan_with(own_bundle("0.2.0")),
         [](kit::Catalogue&, vokra_daxel_test_service::TestService& service) {
             service.answer("daxel/0.2.0-macos-universal.zip", Answer::bytes(404, "gone"));
         },
         "the daxel's service answered wrongly: {base}" + file + ": 404 Not Found"},
    };
    for (const Case& c : cases) {
        // Each case gets its own temporary folder and places, so leftovers from one case cannot
        // hide a failure in the next.
        TempFolder folder;
        places = places_in(folder.path());
        kit::Catalogue catalogue = kit::build_catalogue(c.plan);
        if (c.spoil) c.spoil(catalogue, service);
        serve(catalogue);
        Engine engine = online_engine();
        const Files installed = install_running_program();
        const std::string state = state_text();

        const auto failed = engine.update_self(program());

        ASSERT_FALSE(failed) << c.name;
        std::string expected = c.error;
        // "{base}" stands where the service's base address goes, and 6 is the length of "{base}".
        if (const auto at = expected.find("{base}"); at != std::string::npos)
            expected.replace(at, 6, service.base());
        EXPECT_EQ(failed.error().text(), expected) << c.name;
        EXPECT_EQ(tree(applications()), installed) << c.name;
        EXPECT_EQ(tree(places.home / "staging"), Files{}) << c.name;
        EXPECT_EQ(tree(places.home / "downloads"), Files{}) << c.name;
        EXPECT_EQ(state_text(), state) << c.name;
        // Drops the file's answer, so the 404 set by one case cannot reach a later one.
        service.forget(file);
    }
}

// Each path, once resolved, has no final name to update, so the call fails before any archive is
// fetched.
TEST_F(SelfUpdateTest, ProgramPathWithoutANameIsRefusedBeforeDownloading) {
    serve(kit::sample_catalogue());
    Engine engine = online_engine();
    for (const fs::path& given :
         {fs::path("/"), fs::path(".."), fs::path("Applications/.."), fs::path("")}) {
        const auto failed = engine.update_self(given);
        ASSERT_FALSE(failed) << given;
        EXPECT_EQ(failed.error().text(),
                  "the archive can't be unpacked: the daxel's program has no name");
    }
    EXPECT_EQ(fetched(), (std::vector<std::string>{"index.json", "index.sig"}));
}

TEST_F(SelfUpdateTest, VersionThatCantNameAFolderIsRefusedBeforeAnythingIsRemoved) {
    kit::VersionPlan version = own_version("0.2.0");
    // Joined to the staging folder, this version walks back up through ".." segments.
    version.version = "0.2.0-x/../..";
    Engine engine = engine_holding(kit::CataloguePlan{.products = {own_product({version})}});
    // Joined to the staging folder, this version would name the home folder itself.
    fs::create_directories(places.home / "staging" / "vokra-daxel-0.2.0-x");
    const Files home = tree(places.home);

    const auto failed = engine.update_self(program());

    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text(),
              "the archive can't be unpacked: Vokra Daxel version \"0.2.0-x/../..\" can't name a "
              "folder");
    EXPECT_EQ(tree(places.home), home);
    // The engine holds its index without the service, and nothing at all may be fetched.
    EXPECT_EQ(fetched(), std::vector<std::string>{});
}

// The catalogue is served a second time with sequence 2 and a newer program and plug-in, then
// refreshed, so both updates appear only after the plug-in was installed.
TEST_F(SelfUpdateTest, UpdatingEverythingUpdatesTheProductsThenTheRunningInstalledProgram) {
    serve(kit::CataloguePlan{.products = {own_product({own_version(std::string(program_version))}),
                                          plugin_plan("one", "One", {"1.0"})}});
    Engine engine = online_engine();
    must(engine.install("one", std::nullopt));
    install_running_program();
    serve(kit::CataloguePlan{
        .sequence = 2,
        .products = {own_product({own_version(std::string(program_version)), own_version("0.2.0")}),
                     plugin_plan("one", "One", {"1.0", "2.0"})}});
    must(engine.refresh());

    // The plug-in's outcome comes first and the program's own last.
    EXPECT_EQ(must(engine.update_everything(program())),
              (std::vector<Outcome>{{"com.vokra.one", "one", "1.0", "2.0"},
                                    {"com.vokra.vokra-daxel", "vokra-daxel",
                                     std::string(program_version), "0.2.0"}}));
    EXPECT_EQ(file_text(program() / "Contents" / "MacOS" / "vokra-daxel"), "vokra-daxel 0.2.0");
}

TEST_F(SelfUpdateTest, UpdatingEverythingFromAnotherCopyLeavesTheProgramAlone) {
    serve(kit::CataloguePlan{
        .products = {own_product({own_version("0.2.0")}), plugin_plan("one", "One", {"1.0"})}});
    Engine engine = online_engine();
    const Files installed = install_running_program();

    // With no program path given, the program is not updated; nothing else is installed here, so
    // the list is empty and Applications is unchanged.
    EXPECT_EQ(must(engine.update_everything(std::nullopt)), std::vector<Outcome>{});
    EXPECT_EQ(tree(applications()), installed);
}

// A failed download of the program's own archive fails the whole call with the service's error,
// and the installed bundle is unchanged.
TEST_F(SelfUpdateTest, UpdatingEverythingFailsWithTheProgramsOwnUpdate) {
    serve(kit::CataloguePlan{.products = {own_product({own_version("0.2.0")})}});
    service.answer("daxel/0.2.0-macos-universal.zip", Answer::bytes(404, "gone"));
    Engine engine = online_engine();
    const Files installed = install_running_program();

    const auto failed = engine.update_everything(program());

    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().is<Error::AnsweredWrongly>()) << failed.error().text();
    EXPECT_EQ(tree(applications()), installed);
}

}  // namespace
}  // namespace vokra_daxel::testing
