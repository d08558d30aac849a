// Keeping, updating, removing and uninstalling from the command line, and setting the program
// up; the program updates itself only when it runs as the installed copy.

#include <algorithm>
#include <filesystem>
#include <map>

#include "installer/cli/tests/cli_harness.hpp"
#include "installer/core/constants.hpp"
#include "tools/testkit/file_helpers.hpp"

namespace vokra_daxel::testing {
namespace {

namespace fs = std::filesystem;
using Words = std::vector<std::string>;

// Whether the file is a built program rather than the sample catalogue's stand-in script.
bool is_built_program(const fs::path& file) {
    return file_text(file).starts_with(
        "\x7f"
        "ELF");
}

// The entries of a folder by name.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename());
    std::ranges::sort(names);
    return names;
}

class ProductCommandTest : public CliTest {
protected:
    // The copy of the program that setting up makes in the user's Applications folder.
    fs::path installed_app() const { return temp / "user" / "Applications" / "Vokra Daxel.app"; }
    static fs::path executable_in(const fs::path& bundle) {
        return bundle / "Contents" / "MacOS" / "vokra-daxel";
    }

    // Puts a copy of the built program into the bundle; gives the copy's executable.
    static fs::path place_program(const fs::path& bundle) {
        const fs::path executable = executable_in(bundle);
        fs::create_directories(executable.parent_path());
        fs::copy_file(program(), executable);
        return executable;
    }

    // Runs a copy of the program with the words.
    ChildRun run_from(const fs::path& executable, const Words& words) const {
        return kit::run_child(executable, words, {.environment = environment});
    }

    // Runs the program with the words, started in the folder.
    ChildRun run_in(const fs::path& folder, const Words& words) const {
        Words all{"-C", folder.native(), program().native()};
        all.insert(all.end(), words.begin(), words.end());
        return kit::run_child("/usr/bin/env", all, {.environment = environment});
    }
};

TEST_F(ProductCommandTest, KeepInstallsThatVersionAndInstallLetsItGo) {
    const ChildRun kept = run({"keep", "basso", "1.1.0"});
    EXPECT_EQ(kept.out, "basso 1.1.0: installed\n");
    EXPECT_EQ(kept.err, "");
    EXPECT_EQ(kept.status, 0);
    EXPECT_EQ(installed_record("com.vokra.basso").at("kept"), true);
    // No companions come with a kept version.
    EXPECT_EQ(installed_version("com.vokra.basso-sounds"), "");
    EXPECT_TRUE(run({"status"}).out.ends_with("installed: 1\n  basso 1.1.0 (kept)\n"));
    EXPECT_EQ(run({"update"}).out, "nothing to do\n");
    EXPECT_EQ(installed_version("com.vokra.basso"), "1.1.0");

    EXPECT_EQ(one_json_document(run({"--json", "keep", "com.vokra.basso", "1.1.0"})),
              nlohmann::json::parse(R"({"done": [
                  {"id": "com.vokra.basso", "name": "basso", "from": "1.1.0", "to": "1.1.0"}]})"));
    EXPECT_EQ(run({"keep", "basso", "1.1.0"}).out, "basso 1.1.0: installed again\n");

    const ChildRun installed = run({"install", "basso"});
    EXPECT_EQ(installed.out, "basso 1.1.0 → 1.2.0\nbasso-sounds 1.0.0: installed\n");
    EXPECT_EQ(installed.status, 0);
    EXPECT_EQ(installed_record("com.vokra.basso").at("kept"), false);
    EXPECT_TRUE(run({"status"}).out.ends_with("  basso 1.2.0\n  basso-sounds 1.0.0\n"));
}

TEST_F(ProductCommandTest, KeepFailsWithoutChangingAnything) {
    struct Case {
        Words words;
        std::string err;
    };
    const std::vector<Case> cases = {
        {{"keep", "basso", "9.9.9"}, "vokra-daxel: 9.9.9 isn't offered for basso\n"},
        // The version text is compared exactly.
        {{"keep", "basso", "1.1"}, "vokra-daxel: 1.1 isn't offered for basso\n"},
        {{"keep", "nothing-like-it", "1.0.0"}, "vokra-daxel: no product called nothing-like-it\n"},
    };
    for (const Case& c : cases) {
        const ChildRun run = this->run(c.words);
        EXPECT_EQ(run.out, "") << c.words.at(2);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.status, 1);
    }
    environment["VOKRA_DAXEL_SERVICE"] = closed_address();
    const ChildRun offline = run({"--json", "keep", "basso", "1.1.0"});
    EXPECT_TRUE(offline.out.starts_with(R"({"error":"the daxel's service can't be reached: )"))
        << offline.out;
    EXPECT_EQ(offline.err, "");
    EXPECT_EQ(offline.status, 1);
    EXPECT_TRUE(installed_record("com.vokra.basso").is_null());
}

TEST_F(ProductCommandTest, UpdateFromAnotherCopyUpdatesTheProductsOnly) {
    write_state(R"({"install_id": "0123456789abcdef0123456789abcdef", "installed": {
        "com.vokra.basso": {"version": "1.1.0", "paths": []},
        "com.vokra.vokra-tape-eq": {"version": "1.0.0", "kept": true, "paths": []}}})");
    // An installed copy exists, but the program runs from the build folder.
    const fs::path installed = place_program(installed_app());

    const ChildRun run = this->run({"update"});
    EXPECT_EQ(run.out, "basso 1.1.0 → 1.2.0\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(installed_version("com.vokra.basso"), "1.2.0");
    EXPECT_EQ(installed_version("com.vokra.vokra-tape-eq"), "1.0.0");
    EXPECT_TRUE(is_built_program(installed));

    EXPECT_EQ(one_json_document(this->run({"--json", "update"})),
              nlohmann::json::parse(R"({"done": []})"));
    EXPECT_EQ(this->run({"update"}).out, "nothing to do\n");
}

TEST_F(ProductCommandTest, UpdateAsTheInstalledCopyAlsoUpdatesTheProgram) {
    write_state(R"({"install_id": "0123456789abcdef0123456789abcdef", "installed": {
        "com.vokra.basso": {"version": "1.1.0", "paths": []}}})");
    const fs::path installed = place_program(installed_app());

    const ChildRun run = run_from(installed, {"update"});
    EXPECT_EQ(run.out,
              "basso 1.1.0 → 1.2.0\nvokra-daxel " + std::string(program_version) + " → 0.2.0\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);

    // The new version is what starts from now on; nothing of the update is left behind, and
    // the program is no product of the state.
    EXPECT_EQ(run_from(installed, {}).out, "vokra-daxel 0.2.0\n");
    EXPECT_FALSE(fs::exists(installed_app().native() + ".vokra-old"));
    EXPECT_FALSE(fs::exists(home / "staging" / "vokra-daxel-0.2.0"));
    EXPECT_TRUE(installed_record("com.vokra.vokra-daxel").is_null());
}

TEST_F(ProductCommandTest, UpdateOfTheProgramThatFailsIsTheAnswerAndKeepsTheProgram) {
    write_state(R"({"install_id": "0123456789abcdef0123456789abcdef", "installed": {
        "com.vokra.basso": {"version": "1.1.0", "paths": []}}})");
    serve_file("daxel/vokra-daxel-0.2.0.zip", "not the program");
    const fs::path installed = place_program(installed_app());

    const ChildRun run = run_from(installed, {"--json", "update"});
    EXPECT_EQ(run.out, R"x({"error":"the archive can't be unpacked: vokra-daxel-0.2.0.zip isn't )x"
                       R"x(the file the index names (size or SHA-256)"})x"
                       "\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 1);
    // The products updated before stay updated; the program stays as it was and still runs.
    EXPECT_EQ(installed_version("com.vokra.basso"), "1.2.0");
    EXPECT_TRUE(is_built_program(installed));
    EXPECT_EQ(run_from(installed, {"formats"}).out, "formats: CLAP and VST3\n");
}

TEST_F(ProductCommandTest, RemoveTakesTheSoundsThatServeNothingElse) {
    ASSERT_EQ(run({"install", "basso"}).status, 0);
    const ChildRun run = this->run({"remove", "basso"});
    EXPECT_EQ(run.out, "basso 1.2.0: removed\nbasso-sounds 1.0.0: removed\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(nlohmann::json::parse(file_text(home / "state.json")).at("installed"),
              nlohmann::json::object());
    EXPECT_TRUE(fs::is_empty(temp / "clap"));
    EXPECT_TRUE(fs::is_empty(temp / "vst3"));

    const ChildRun again = this->run({"--json", "remove", "basso"});
    EXPECT_EQ(again.out, R"x({"error":"no product called basso (not installed)"})x"
                         "\n");
    EXPECT_EQ(again.status, 1);
}

TEST_F(ProductCommandTest, RemoveWorksOnTheStateWhenTheServiceGivesNoIndex) {
    ASSERT_EQ(run({"install", "basso"}).status, 0);

    // Unreachable: the product goes by its identifier; without the index nothing says that the
    // sounds served it, so they stay.
    const std::string live = service_base;
    environment["VOKRA_DAXEL_SERVICE"] = closed_address();
    const ChildRun offline = run({"remove", "com.vokra.basso"});
    EXPECT_EQ(offline.out, "basso 1.2.0: removed\n");
    EXPECT_EQ(offline.err, "");
    EXPECT_EQ(offline.status, 0);
    EXPECT_TRUE(fs::is_empty(temp / "clap"));
    EXPECT_EQ(installed_version("com.vokra.basso-sounds"), "1.0.0");

    // An index that fails verification does not stop a removal either.
    environment["VOKRA_DAXEL_SERVICE"] = live;
    serve_file("index.sig", "not a signature");
    EXPECT_EQ(one_json_document(run({"--json", "remove", "com.vokra.basso-sounds"})),
              nlohmann::json::parse(R"({"done": [{"id": "com.vokra.basso-sounds",
                  "name": "basso-sounds", "from": "1.0.0", "to": null}]})"));
    EXPECT_TRUE(installed_record("com.vokra.basso-sounds").is_null());
}

TEST_F(ProductCommandTest, UninstallTakesOnlyWhatIsThePrograms) {
    ASSERT_EQ(run({"install", "all"}).status, 0);
    // Files the program did not make, in its home folder and in the CLAP folder, and the copy
    // of the program in the Applications folder.
    write_file(home / "notes.txt", "mine");
    write_file(temp / "clap" / "Other Maker.clap", "theirs");
    fs::create_directories(installed_app());
    write_file(installed_app() / "Info.plist", "");

    const ChildRun run = this->run({"uninstall"});
    EXPECT_EQ(run.out,
              "basso 1.2.0: removed\nbasso-sounds 1.0.0: removed\nloop-lab 1.0.0: removed\n"
              "sample-trim 0.9.2: removed\nvokra-tape-eq 2.0.1: removed\nVokra Daxel is removed\n");
    EXPECT_EQ(run.err, "vokra-daxel: " + home.native() +
                           " is left in place: it holds files that are not Vokra Daxel's\n");
    EXPECT_EQ(run.status, 0);

    EXPECT_EQ(names_in(home), Words{"notes.txt"});
    EXPECT_EQ(file_text(home / "notes.txt"), "mine");
    EXPECT_EQ(names_in(temp / "clap"), Words{"Other Maker.clap"});
    EXPECT_FALSE(fs::exists(temp / "vst3"));
    EXPECT_FALSE(fs::exists(installed_app()));
    EXPECT_TRUE(fs::is_empty(temp / "apps"));
    EXPECT_TRUE(fs::is_empty(temp / "menu"));
}

TEST_F(ProductCommandTest, UninstallLeavesNoTraceSoTheNextRunStartsAfresh) {
    const nlohmann::json before = one_json_document(run({"--json", "status"}));
    // Removing everything needs no service.
    environment["VOKRA_DAXEL_SERVICE"] = closed_address();

    // In JSON mode the one document is all there is on standard output; the home folder that
    // has to stay is said on standard error all the same.
    write_file(home / "notes.txt", "mine");
    const ChildRun json = run({"--json", "uninstall"});
    EXPECT_EQ(nlohmann::json::parse(json.out),
              nlohmann::json::parse(R"({"done": [], "uninstalled": true})"));
    EXPECT_EQ(json.err, "vokra-daxel: " + home.native() +
                            " is left in place: it holds files that are not Vokra Daxel's\n");
    EXPECT_EQ(json.status, 0);
    EXPECT_EQ(names_in(home), Words{"notes.txt"});

    fs::remove(home / "notes.txt");
    const ChildRun run = this->run({"uninstall"});
    EXPECT_EQ(run.out, "Vokra Daxel is removed\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_FALSE(fs::exists(home));

    const nlohmann::json after = one_json_document(this->run({"--json", "status"}));
    EXPECT_NE(after.at("install_id"), before.at("install_id"));
    EXPECT_EQ(after.at("install_id").get<std::string>().size(), 32u);
}

// The home folder is the user's own folder, with "downloads" and "staging" folders of the
// user's: uninstall takes only the program's partial files there, leaves the rest and says so,
// also in JSON mode.
TEST_F(ProductCommandTest, UninstallLeavesTheUsersDownloadsAndStagingAndSaysSo) {
    ASSERT_EQ(run({"install", "tape-eq"}).status, 0);
    write_file(home / "downloads" / "holiday.zip", "mine");
    write_file(home / "downloads" / "tape-eq-2.0.1.zip.partial", "the program's");
    fs::create_directories(home / "staging" / "mix-1.0");
    write_file(home / "staging" / "mix-1.0" / "take.wav", "mine");

    const ChildRun run = this->run({"--json", "uninstall"});

    EXPECT_EQ(nlohmann::json::parse(run.out).at("uninstalled"), true);
    EXPECT_EQ(run.err, "vokra-daxel: " + (home / "downloads").native() +
                           " is left in place: it holds files that are not Vokra Daxel's\n"
                           "vokra-daxel: " +
                           (home / "staging").native() +
                           " is left in place: it holds files that are not Vokra Daxel's\n"
                           "vokra-daxel: " +
                           home.native() +
                           " is left in place: it holds files that are not Vokra Daxel's\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(names_in(home), (Words{"downloads", "staging"}));
    EXPECT_EQ(names_in(home / "downloads"), Words{"holiday.zip"});
    EXPECT_EQ(file_text(home / "staging" / "mix-1.0" / "take.wav"), "mine");
}

// Folders given as relative paths are made absolute once, from the folder the program runs
// in: a later command run from another folder never takes that folder's files of the same
// names. What was placed lies outside that run's folders, so it is not that run's to take out
// either: it stays, and the run from the first folder takes it out.
TEST_F(ProductCommandTest, RelativeFoldersAreRecordedAsFullPaths) {
    const fs::path first = temp / "first";
    const fs::path other = temp / "other";
    for (const fs::path& folder : {first, other}) fs::create_directories(folder);
    environment["VOKRA_DAXEL_CLAP"] = "plugins/clap";
    environment["VOKRA_DAXEL_VST3"] = "./plugins//vst3";

    ASSERT_EQ(run_in(first, {"install", "tape-eq"}).status, 0);
    const auto paths =
        installed_record("com.vokra.vokra-tape-eq").at("paths").get<std::vector<std::string>>();
    EXPECT_TRUE(std::ranges::count(paths, (first / "plugins" / "clap" / "Tape EQ.clap").native()));
    EXPECT_TRUE(std::ranges::count(paths, (first / "plugins" / "vst3" / "Tape EQ.vst3").native()));
    // The other folder holds the user's own files under the same relative names.
    fs::create_directories(other / "plugins" / "clap");
    write_file(other / "plugins" / "clap" / "Tape EQ.clap", "mine");
    fs::create_directories(other / "plugins" / "vst3" / "Tape EQ.vst3");

    const ChildRun status = run_in(other, {"status"});
    const ChildRun removed_elsewhere = run_in(other, {"remove", "tape-eq"});
    ASSERT_EQ(run_in(first, {"install", "tape-eq"}).status, 0);
    const ChildRun removed = run_in(first, {"remove", "tape-eq"});

    EXPECT_EQ(status.status, 0);
    EXPECT_EQ(removed_elsewhere.out, "vokra-tape-eq 2.0.1: removed\n");
    EXPECT_EQ(removed_elsewhere.status, 0);
    EXPECT_EQ(file_text(other / "plugins" / "clap" / "Tape EQ.clap"), "mine");
    EXPECT_TRUE(fs::exists(other / "plugins" / "vst3" / "Tape EQ.vst3"));
    EXPECT_EQ(removed.out, "vokra-tape-eq 2.0.1: removed\n");
    EXPECT_EQ(removed.status, 0);
    EXPECT_TRUE(fs::is_empty(first / "plugins" / "clap"));
    EXPECT_TRUE(fs::is_empty(first / "plugins" / "vst3"));
    EXPECT_EQ(file_text(other / "plugins" / "clap" / "Tape EQ.clap"), "mine");
}

// "state.json" is input: a recorded path that is not a full path reached through plain names
// from one of the program's folders ("{home}/.", "{content}/x/../..", "..", a relative path, a
// repeated "/", one outside the folders), hand-edited or written by another build, is damage.
// Reading drops it; the product keeps its record and its other paths, and the rest of the state
// stays as it was.
TEST_F(ProductCommandTest, DamagedRecordedPathsAreDroppedAndTheRestOfTheStateStays) {
    const std::string good_clap = (temp / "clap" / "Tape EQ.clap").native();
    const std::string good_staging = (home / "staging" / "tape-eq-2.0.1").native();
    const Words damaged = {(temp / "user").native() + "/.",
                           (temp / "content").native() + "/x/../..",
                           "..",
                           "plugins/Tape EQ.clap",
                           (temp / "clap").native() + "//Other.clap",
                           (temp / "clap").native() + "/",
                           (temp / "outside" / "Tape EQ.clap").native()};
    nlohmann::json state = {{"install_id", "0123456789abcdef0123456789abcdef"},
                            {"last_sequence", nullptr},
                            {"installed",
                             {{"com.vokra.vokra-tape-eq",
                               {{"version", "2.0.1"}, {"paths", Words{good_clap}}}},
                              {"com.vokra.basso", {{"version", "1.1.0"}, {"paths", damaged}}}}},
                            {"formats", {"clap"}},
                            {"in_progress", Words{good_staging, (home / ".").native(), "..",
                                                  (temp / "downloads" / "x.zip").native()}}};
    for (const std::string& path : damaged)
        state["installed"]["com.vokra.vokra-tape-eq"]["paths"].push_back(path);
    write_state(state.dump());

    const ChildRun run = this->run({"status"});

    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    const nlohmann::json read = nlohmann::json::parse(file_text(home / "state.json"));
    EXPECT_EQ(read.at("install_id"), "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(read.at("formats"), nlohmann::json({"clap"}));
    EXPECT_EQ(read.at("installed"),
              nlohmann::json({{"com.vokra.vokra-tape-eq",
                               {{"version", "2.0.1"}, {"kept", false}, {"paths", {good_clap}}}},
                              {"com.vokra.basso",
                               {{"version", "1.1.0"}, {"kept", false}, {"paths", Words{}}}}}));
    EXPECT_EQ(read.at("in_progress"), nlohmann::json({good_staging}));
}

// Whatever a command removes, it never acts on a recorded path that climbs out of the program's
// folders or lies outside them: not the user's home folder, not the folder the program was
// started in nor the one above it, not what lies elsewhere; the product's own paths go.
TEST_F(ProductCommandTest, RecordedPathsThatClimbOrLieOutsideAreNeverRemoved) {
    const struct {
        const char* what;
        Words words;
        bool clap_left;  // the plug-in's own bundles left in place
        bool vst3_left;
    } cases[] = {
        {"remove", {"remove", "tape-eq"}, false, false},
        {"uninstall", {"uninstall"}, false, false},
        {"a format dropped", {"formats", "vst3"}, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* folder : {"home", "user", "start", "clap", "vst3", "content", "outside"})
            fs::remove_all(temp / folder);
        ASSERT_EQ(run({"install", "tape-eq"}).status, 0);
        const fs::path start = temp / "start" / "here";
        const std::map<fs::path, std::string> kept = {
            {temp / "user" / "notes.txt", "the user's"},
            {start / "take.wav", "in the folder the program starts in"},
            {temp / "start" / "beside.wav", "beside it"},
            {temp / "content" / "x" / "kick.wav", "the user's sound"},
            {temp / "clap" / "Other Maker.clap", "another maker's plug-in"},
            {temp / "outside" / "Tape EQ.clap", "elsewhere"},
            {start / "plugins" / "Tape EQ.clap", "a relative path's"},
        };
        for (const auto& [path, text] : kept) make_file(path, text);
        nlohmann::json state = nlohmann::json::parse(file_text(home / "state.json"));
        auto& paths = state["installed"]["com.vokra.vokra-tape-eq"]["paths"];
        // The same paths named as being placed or taken out by a run cut short, which the next
        // start settles.
        state["placing"] = nlohmann::json::array();
        state["taking_out"] = nlohmann::json::array();
        for (const std::string& damaged :
             {(temp / "user").native() + "/.", (temp / "content").native() + "/x/../..",
              std::string(".."), std::string("plugins/Tape EQ.clap"),
              (temp / "clap").native() + "/x/../..", (temp / "clap").native() + "/",
              (temp / "outside" / "Tape EQ.clap").native()}) {
            paths.push_back(damaged);
            state["placing"].push_back(damaged);
            state["taking_out"].push_back(damaged);
        }
        write_state(state.dump());

        const ChildRun run = run_in(start, c.words);

        EXPECT_EQ(run.status, 0) << run.err;
        for (const auto& [path, text] : kept) EXPECT_EQ(file_text(path), text) << path;
        EXPECT_EQ(exists_itself(temp / "clap" / "Tape EQ.clap"), c.clap_left);
        EXPECT_EQ(exists_itself(temp / "vst3" / "Tape EQ.vst3"), c.vst3_left);
    }
}

TEST_F(ProductCommandTest, SetupCopiesARunningBundleOnce) {
    // A program outside any bundle is where it is.
    const ChildRun bare = run({"setup"});
    EXPECT_EQ(bare.out, "Vokra Daxel is in " + fs::canonical(program()).native() + "\n");
    EXPECT_EQ(bare.err, "");
    EXPECT_EQ(bare.status, 0);
    EXPECT_FALSE(fs::exists(installed_app()));

    // Started from a bundle elsewhere, it copies that bundle into the Applications folder.
    const fs::path downloaded = place_program(temp / "Downloads" / "Vokra Daxel.app");
    const std::string line = "Vokra Daxel is in " + executable_in(installed_app()).native();
    const ChildRun copied = run_from(downloaded, {"setup"});
    EXPECT_EQ(copied.out, line + "\n");
    EXPECT_EQ(copied.err, "");
    EXPECT_EQ(copied.status, 0);
    EXPECT_TRUE(is_built_program(executable_in(installed_app())));

    // The installed copy copies nothing: a file only it holds survives.
    write_file(installed_app() / "marker", "");
    EXPECT_EQ(one_json_document(run_from(executable_in(installed_app()), {"--json", "setup"})),
              nlohmann::json({{"setup", {line}}}));
    EXPECT_TRUE(fs::exists(installed_app() / "marker"));
}

TEST_F(ProductCommandTest, SetupMachineMakesBothPluginFolders) {
    const std::string lines = (temp / "clap").native() + " made writable\n" +
                              (temp / "vst3").native() + " made writable\n";
    for (int round = 0; round < 2; ++round) {  // folders already there are no failure
        const ChildRun run = this->run({"setup-machine"});
        EXPECT_EQ(run.out, lines);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.status, 0);
    }
    EXPECT_TRUE(fs::is_directory(temp / "clap"));
    EXPECT_TRUE(fs::is_directory(temp / "vst3"));
    EXPECT_EQ(one_json_document(run({"--json", "setup-machine"})),
              nlohmann::json({{"setup",
                               {(temp / "clap").native() + " made writable",
                                (temp / "vst3").native() + " made writable"}}}));

    write_file(temp / "a-file", "");
    environment["VOKRA_DAXEL_VST3"] = (temp / "a-file" / "vst3").native();
    const ChildRun failed = run({"setup-machine"});
    EXPECT_EQ(failed.out, "");
    EXPECT_EQ(failed.err, "vokra-daxel: " + (temp / "a-file" / "vst3").native() +
                              ": Not a directory (os error 20)\n");
    EXPECT_EQ(failed.status, 1);
}

TEST_F(ProductCommandTest, WrongNumbersOfWordsAreUsageErrorsThatChangeNothing) {
    const std::string state = R"({"install_id": "0123456789abcdef0123456789abcdef", "installed": {
        "com.vokra.basso": {"version": "1.1.0", "paths": []}}})";
    write_state(state);
    for (const Words& words :
         {Words{"install"}, Words{"install", "basso", "basso-sounds"},
          Words{"install", "all", "now"}, Words{"keep"}, Words{"keep", "basso"},
          Words{"keep", "basso", "1.1.0", "1.2.0"}, Words{"update", "basso"}, Words{"remove"},
          Words{"remove", "basso", "basso-sounds"}, Words{"uninstall", "everything"},
          Words{"setup", "now"}, Words{"setup-machine", "now"}, Words{"Update"},
          Words{"Uninstall"}}) {
        const ChildRun run = this->run(words);
        EXPECT_EQ(run.out, "") << words.at(0);
        EXPECT_EQ(run.err, usage_line()) << words.at(0);
        EXPECT_EQ(run.status, 1) << words.at(0);
    }
    EXPECT_EQ(installed_version("com.vokra.basso"), "1.1.0");
    EXPECT_FALSE(fs::exists(temp / "clap"));
}

}  // namespace
}  // namespace vokra_daxel::testing
