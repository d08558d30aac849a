// The commands that report what the program knows: status, list and formats.

#include "installer/cli/tests/cli_harness.hpp"
#include "installer/core/constants.hpp"
#include "tools/testkit/file_helpers.hpp"
#include "tools/testkit/sample_catalogue.hpp"

namespace vokra_daxel::testing {
namespace {

namespace idx = vokra_daxel_index;
using Words = std::vector<std::string>;

// A plug-in with one archive per version, each build for the platform and of the installed size.
kit::ProductPlan plugin(std::string name, std::vector<std::string> versions,
                        std::uint64_t installed = 0, std::string platform = "macos-universal") {
    // The identifier is the name after a com.vokra. prefix, so plugin("basso") yields
    // com.vokra.basso; tests whose names are not plain ASCII overwrite id afterwards.
    kit::ProductPlan product{.id = "com.vokra." + name, .name = name};
    // The versions vector is taken by value, so each string can be moved into the plan without
    // touching the caller's list.
    for (std::string& version : versions) {
        // Archives are numbered by position before the push, so the first version gets p/0.zip and
        // the second p/1.zip; each archive holds one entry named like itself with content x.
        const std::string file = "p/" + std::to_string(product.versions.size()) + ".zip";
        product.versions.push_back(kit::VersionPlan{
            .version = std::move(version),
            .builds = {kit::BuildPlan{.platform = platform,
                                      .archive = {file, {kit::file_entry(file, "x")}},
                                      .installed = installed}}});
    }
    return product;
}

// Two products, one with its bundle in the CLAP folder.
std::string state_with_two_products(const std::filesystem::path& clap) {
    // The CLAP bundle path is spliced between raw-string pieces with native(), so the state names
    // a file inside this test's temporary folder; basso is kept, and the other product owns no
    // paths.
    return R"({
  "install_id": "0123456789abcdef0123456789abcdef",
  "last_sequence": null,
  "installed": {
    "com.vokra.basso": {"version": "1.1.0", "kept": true, "paths": [")" +
           (clap / "Basso.clap").native() + R"("]},
    "org.other.tool": {"version": "3", "kept": false, "paths": []}
  }
})";
}

class StatusCommandTest : public CliTest {};

TEST_F(StatusCommandTest, OnlineShowsTheServiceFormatsAndEveryInstalledProduct) {
    write_state(state_with_two_products(temp / "clap"));
    // The local is named run, so from its own initialiser onward the fixture's member has to be
    // reached through this->.
    const ChildRun run = this->run({"status"});
    // Products under com.vokra. show their short name and others their full identifier; only the
    // kept one carries (kept).
    EXPECT_EQ(run.out, "Vokra Daxel " + std::string(program_version) +
                           " on macos-universal\n"
                           "service: " +
                           service_base +
                           " (online)\n"
                           "formats: CLAP and VST3\n"
                           "installed: 2\n"
                           "  basso 1.1.0 (kept)\n"
                           "  org.other.tool 3\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    // The refresh recorded the accepted index's sequence.
    EXPECT_NE(file_text(home / "state.json").find("\"last_sequence\": 1"), std::string::npos);
}

// Online means offline is null, and index_sequence is the served index's 1; places are all rooted
// in the test's temporary folder.
TEST_F(StatusCommandTest, OnlineJsonHoldsEveryMember) {
    write_state(state_with_two_products(temp / "clap"));
    // Paths are compared as text, so the expected document is built by concatenating this folder
    // into the raw strings.
    const std::string folder = temp.path().native();
    EXPECT_EQ(one_json_document(run({"--json", "status"})), nlohmann::json::parse(
                                                                R"({
                  "version": ")" + std::string(program_version) +
                                                                R"(", "platform": "macos-universal",
                  "service": ")" + service_base + R"(", "online": true, "offline": null,
                  "install_id": "0123456789abcdef0123456789abcdef", "index_sequence": 1,
                  "installed": {
                    "com.vokra.basso": {"version": "1.1.0", "kept": true, "paths": [")" +
                                                                folder + R"(/clap/Basso.clap"]},
                    "org.other.tool": {"version": "3", "kept": false, "paths": []}
                  },
                  "formats": ["clap", "vst3"], "missing": [],
                  "places": {"home": ")" + folder + R"(/home", "clap": ")" +
                                                                folder + R"(/clap",
                             "vst3": ")" + folder + R"(/vst3", "presets": ")" +
                                                                folder + R"(/presets",
                             "apps": ")" + folder + R"(/apps", "content": ")" +
                                                                folder + R"(/content"}
              })"));
}

TEST_F(StatusCommandTest, FirstRunOfflineIsReportedNotAnError) {
    // Pointing VOKRA_DAXEL_SERVICE at a closed address makes the refresh fail; with no state
    // written, this is a first run.
    const std::string closed = closed_address();
    environment["VOKRA_DAXEL_SERVICE"] = closed;
    const ChildRun text = run({"status"});
    // Being offline only changes the service line; the status stays 0 and the default formats
    // still show.
    EXPECT_EQ(text.out, "Vokra Daxel " + std::string(program_version) +
                            " on macos-universal\n"
                            "service: " +
                            closed +
                            " (offline)\n"
                            "formats: CLAP and VST3\n"
                            "installed: 0\n");
    EXPECT_EQ(text.status, 0);

    // Here --json follows the command word, while the other JSON test puts it first; both forms
    // are accepted.
    const ChildRun json = run({"status", "--json"});
    const nlohmann::json answer = one_json_document(json);
    EXPECT_EQ(json.status, 0);
    // With no index accepted, index_sequence is null and offline holds a non-empty reason. An
    // install id of 32 characters exists even on this first run.
    EXPECT_EQ(answer.at("online"), false);
    EXPECT_TRUE(answer.at("offline").is_string());
    EXPECT_NE(answer.at("offline").get<std::string>(), "");
    EXPECT_EQ(answer.at("index_sequence"), nullptr);
    EXPECT_EQ(answer.at("installed"), nlohmann::json::object());
    EXPECT_EQ(answer.at("install_id").get<std::string>().size(), 32u);
}

TEST_F(StatusCommandTest, FolderThatIsNotUtf8IsShownWithReplacementCharacters) {
    // The byte 0xFF makes the folder name invalid UTF-8; the JSON answer puts U+FFFD in its place
    // instead of failing.
    environment["VOKRA_DAXEL_CLAP"] = (temp / "clap\xff").native();
    const ChildRun run = this->run({"status", "--json"});
    EXPECT_EQ(one_json_document(run).at("places").at("clap"), (temp / "clap\uFFFD").native());
    EXPECT_EQ(run.status, 0);
}

TEST_F(StatusCommandTest, RefusedIndexFailsTheCommand) {
    // A signature file holding only {} makes the index refused. Unlike an unreachable service,
    // this fails status: nothing reaches stdout, a prefixed message goes to stderr, and the status
    // is 1.
    serve_file("index.sig", "{}");
    const ChildRun run = this->run({"status"});
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with("vokra-daxel: ")) << run.err;
    EXPECT_EQ(run.status, 1);
}

TEST_F(StatusCommandTest, StoredFormatChoiceIsShown) {
    // A format choice stored in the state replaces the default CLAP and VST3, in both the text and
    // JSON answers.
    write_state(R"({"install_id": "0123456789abcdef0123456789abcdef", "formats": ["vst3"]})");
    const ChildRun run = this->run({"status"});
    // The search includes the surrounding line feeds, so it matches the whole formats line
    // followed directly by the installed line.
    EXPECT_NE(run.out.find("\nformats: VST3\ninstalled: 0\n"), std::string::npos) << run.out;
    EXPECT_EQ(one_json_document(this->run({"status", "--json"})).at("formats"),
              nlohmann::json::parse(R"(["vst3"])"));
}

class ListCommandTest : public CliTest {};

TEST_F(ListCommandTest, EveryRowStateInIndexOrderWithItsColumns) {
    // Rows must come out in this index order, not sorted by name or state. The set covers every
    // state: not installed, up to date, older, kept, built only for another platform, and a
    // non-ASCII name.
    kit::CataloguePlan plan{.products = {
                                plugin("basso-multisampled-grand-piano", {"1.0.0"}, 1'234'567),
                                plugin("current", {"1.0.0"}),
                                plugin("older", {"1.0.0", "2.0.0"}),
                                plugin("pinned", {"1.0.0", "2.0.0"}),
                                plugin("nowhere", {"1.0.0"}, 5, "windows-x64"),
                                plugin("sons-été", {"0.1"}),
                            }};
    plan.products.back().id = "com.vokra.sons";  // identifiers are plain ASCII, names need not be
    serve(plan);
    // Older lists this 2,000,000-byte file among its paths, and its disk column shows 2.0 MB (JSON
    // 2000000) even though its build's installed size is 0. So an installed product's size is
    // taken from its files.
    make_file(temp / "content" / "placed", std::string(2'000'000, 'x'));
    write_state(R"({"install_id": "0123456789abcdef0123456789abcdef", "installed": {
        "com.vokra.current": {"version": "1.0.0", "paths": []},
        "com.vokra.older": {"version": "1.0.0", "paths": [")" +
                (temp / "content" / "placed").native() + R"("]},
        "com.vokra.pinned": {"version": "1.0.0", "kept": true, "paths": []}}})");
    const ChildRun run = this->run({"list"});
    // Names are padded to 24 characters plus a space, counted in characters, so sons-été lines up.
    // A longer name pushes its row instead of being cut. Sizes are in units of 1,000,000 bytes, so
    // 1,234,567 shows as 1.2 MB. An available build of installed size 0 shows "-", while an
    // installed product with no paths shows 0.0 MB.
    EXPECT_EQ(run.out,
              "basso-multisampled-grand-piano -          1.0.0          1.2 MB  available\n"
              "current                  1.0.0      1.0.0          0.0 MB  up to date\n"
              "older                    1.0.0      2.0.0          2.0 MB  update available\n"
              "pinned                   1.0.0      2.0.0          0.0 MB  kept\n"
              "nowhere                  -          -                   -  unavailable\n"
              "sons-été                 -          0.1                 -  available\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);

    const nlohmann::json answer = one_json_document(this->run({"list", "--json"}));
    // JSON states use underscores (update_available), and the unavailable row at position 4 has a
    // null disk rather than 0.
    ASSERT_EQ(answer.at("products").size(), 6u);
    EXPECT_EQ(answer.at("products").at(2), nlohmann::json::parse(R"({
        "id": "com.vokra.older", "name": "older", "kind": "plugin", "installed": "1.0.0",
        "kept": false, "newest": "2.0.0", "state": "update_available", "disk": 2000000})"));
    EXPECT_EQ(answer.at("products").at(4).at("disk"), nullptr);
}

// The list is made whole and the engine let go before any of it is printed: while a reader
// has not read the answer yet (`vokra-daxel --json list | less`), the home folder is free and
// other commands work there. The answer is megabytes long, far more than a pipe holds.
TEST_F(ListCommandTest, HomeFolderIsFreeWhileTheAnswerWaitsToBeRead) {
    kit::CataloguePlan plan;
    // 10,000 products make the JSON answer megabytes long, so the child blocks on a full pipe
    // until this test reads.
    for (int i = 0; i < 10'000; ++i) plan.products.push_back(plugin("p" + std::to_string(i), {"1.0"}));
    serve(plan);
    // The listing runs alongside the test, which drains its output only line by line below.
    kit::BackgroundChild listing(program(), {"--json", "list"}, environment);
    // Its first line is there only once it prints; the rest waits for this test to read it.
    ASSERT_EQ(listing.read_line(), "{");

    // This status runs while the listing is blocked mid-write. Its clean finish, with no error and
    // status 0, is what shows the home folder is free.
    const ChildRun status = run({"status"});

    EXPECT_EQ(status.err, "");
    EXPECT_EQ(status.status, 0);
    // read_line already consumed the opening brace, so the rest starts from it again to reparse
    // the whole answer.
    std::string rest = "{\n";
    while (const auto line = listing.read_line()) rest += *line + "\n";
    EXPECT_EQ(listing.finish(), 0);
    // With exceptions off, bad input gives a discarded value instead of throwing, so the assertion
    // below can show the first 200 characters.
    const nlohmann::json answer = nlohmann::json::parse(rest, nullptr, false);
    ASSERT_TRUE(answer.is_object()) << rest.substr(0, 200);
    EXPECT_EQ(answer.at("products").size(), 10'000u);
}

// A name from the index may hold a line feed or a terminal's escape sequence; the plain answer
// shows each control character as U+FFFD, the JSON answer escapes it.
TEST_F(ListCommandTest, ControlCharactersOfNamesNeverReachTheTerminal) {
    // The names carry a line feed, ESC, DEL and a C1 control. Their identifiers are reset to plain
    // ASCII, because the derived ones would carry the same characters.
    kit::CataloguePlan plan{
        .products = {plugin("two\nlines", {"1.0.0"}), plugin("\x1b[31mred\x7f\u0085", {"1.0.0"})}};
    plan.products[0].id = "com.vokra.two";
    plan.products[1].id = "com.vokra.red";
    serve(plan);
    const ChildRun run = this->run({"list"});
    // Each control character becomes one U+FFFD and counts as one column, so both names still pad
    // out to 25.
    EXPECT_EQ(
        run.out,
        "two\uFFFDlines                -          1.0.0               -  available\n"
        "\uFFFD[31mred\uFFFD\uFFFD               -          1.0.0               -  available\n");
    const nlohmann::json answer = one_json_document(this->run({"list", "--json"}));
    // JSON keeps the raw name and only escapes it when printing.
    EXPECT_EQ(answer.at("products").at(0).at("name"), "two\nlines");
}

TEST_F(ListCommandTest, SampleCatalogueListsEveryProductButTheProgram) {
    // With no serve call, the harness's sample catalogue is listed. The 1250.0 MB row shows that a
    // wide size widens its column instead of being cut.
    const ChildRun run = this->run({"list"});
    EXPECT_EQ(run.out,
              "basso                    -          1.2.0         39.6 MB  available\n"
              "tape-eq                  -          2.0.1         12.8 MB  available\n"
              "basso-sounds             -          1.0.0       1250.0 MB  available\n"
              "looplab                  -          1.0.0         24.0 MB  available\n"
              "sampletrim               -          0.9.2          0.3 MB  available\n");
    EXPECT_EQ(run.status, 0);
}

TEST_F(ListCommandTest, IndexWithNothingToListSaysSo) {
    // The program's own product is never listed.
    serve([] {
        kit::CataloguePlan plan{.products = {plugin("vokra-daxel", {"0.1.9"})}};
        // Marking the only product as Kind::Daxel leaves nothing to list: the text answer says so,
        // and the JSON answer has an empty products array.
        plan.products[0].kind = idx::Kind::Daxel;
        return plan;
    }());
    EXPECT_EQ(run({"list"}).out, "the index lists nothing yet\n");
    EXPECT_EQ(one_json_document(run({"list", "--json"})),
              nlohmann::json::parse(R"({"products": []})"));
}

TEST_F(ListCommandTest, UnreachableServiceFailsTheList) {
    // Unlike status, list needs the index, so an unreachable service fails it with this message
    // prefix and status 1.
    environment["VOKRA_DAXEL_SERVICE"] = closed_address();
    const ChildRun run = this->run({"list"});
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with("vokra-daxel: the daxel's service can't be reached: "))
        << run.err;
    EXPECT_EQ(run.status, 1);
}

class FormatsCommandTest : public CliTest {};

TEST_F(FormatsCommandTest, ShowsTheFormatsInEffectWithoutAsking) {
    // formats only reads the stored choice, so it answers even with the service closed; with
    // nothing stored it shows CLAP and VST3.
    environment["VOKRA_DAXEL_SERVICE"] = closed_address();
    EXPECT_EQ(run({"formats"}).out, "formats: CLAP and VST3\n");
    write_state(R"({"install_id": "0123456789abcdef0123456789abcdef", "formats": ["vst3"]})");
    const ChildRun run = this->run({"formats"});
    EXPECT_EQ(run.out, "formats: VST3\n");
    EXPECT_EQ(run.status, 0);
    // The JSON answer is pretty-printed with two-space indents and ends with a line feed.
    EXPECT_EQ(this->run({"--json", "formats"}).out, "{\n  \"formats\": [\n    \"vst3\"\n  ]\n}\n");
}

TEST_F(FormatsCommandTest, WordsNoFormatIsNamedByAreUsageErrors) {
    // The rejected cases are an unknown name, a lone separator, a wrong separator, an empty word,
    // and two words where one comma list is expected.
    for (const Words& words :
         {Words{"formats", "vst2"}, Words{"formats", ","}, Words{"formats", "clap;vst3"},
          Words{"formats", ""}, Words{"formats", "clap", "vst3"}}) {
        const ChildRun run = this->run(words);
        EXPECT_EQ(run.err, usage_line()) << words.at(1);
        EXPECT_EQ(run.status, 1);
    }
    // No rejected choice is written into the state file.
    EXPECT_EQ(file_text(home / "state.json").find("formats"), std::string::npos);
}

TEST_F(FormatsCommandTest, FirstChoiceAddsNothingAndNeedsNoService) {
    // Narrowing to CLAP with nothing installed needs no download, so a closed service does not
    // matter.
    environment["VOKRA_DAXEL_SERVICE"] = closed_address();
    const ChildRun run = this->run({"formats", "clap"});
    EXPECT_EQ(run.out, "formats: CLAP\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(this->run({"formats"}).out, "formats: CLAP\n");
    // Case is ignored and a repeat folds away, so "CLAP, clap" is the current choice again and
    // done stays empty.
    EXPECT_EQ(one_json_document(this->run({"--json", "formats", "CLAP, clap"})),
              nlohmann::json::parse(R"({"done": [], "formats": ["clap"]})"));
}

TEST_F(FormatsCommandTest, DroppingAFormatTakesItsFilesOutWithoutTheService) {
    environment["VOKRA_DAXEL_SERVICE"] = closed_address();
    const std::filesystem::path clap = temp / "clap" / "Basso.clap";
    const std::filesystem::path vst3 = temp / "vst3" / "Basso.vst3";
    for (const auto& file : {clap, vst3}) {
        std::filesystem::create_directories(file.parent_path());
        write_file(file, file.extension().native());
    }
    write_state(R"({"install_id": "0123456789abcdef0123456789abcdef", "installed": {
        "com.vokra.basso": {"version": "1.2.0", "paths": [")" +
                clap.native() + R"(", ")" + vst3.native() +
                R"("]}}, "formats": ["clap", "vst3"]})");
    // Dropping CLAP deletes only the .clap bundle, with the service closed. The product is
    // reported as installed again at its own version.
    const ChildRun run = this->run({"formats", "vst3"});
    EXPECT_EQ(run.out, "formats: VST3\nbasso 1.2.0: installed again\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_FALSE(std::filesystem::exists(clap));
    EXPECT_TRUE(std::filesystem::exists(vst3));

    // The same choice again changes nothing.
    EXPECT_EQ(one_json_document(this->run({"formats", "vst3", "--json"})),
              nlohmann::json::parse(R"({"done": [], "formats": ["vst3"]})"));
}

TEST_F(FormatsCommandTest, AddingAFormatNeedsTheIndexAndInstallsWhatItAdds) {
    write_state(R"({"install_id": "0123456789abcdef0123456789abcdef", "installed": {
        "com.vokra.basso": {"version": "1.2.0", "paths": []}}, "formats": ["vst3"]})");
    environment["VOKRA_DAXEL_SERVICE"] = closed_address();
    // Adding CLAP needs the index; offline the command fails and the stored choice stays VST3.
    const ChildRun offline = run({"formats", "both"});
    EXPECT_TRUE(offline.err.starts_with("vokra-daxel: the daxel's service can't be reached: "))
        << offline.err;
    EXPECT_EQ(offline.status, 1);
    EXPECT_EQ(run({"formats"}).out, "formats: VST3\n");

    environment["VOKRA_DAXEL_SERVICE"] = service_base;
    // Online, both formats are stored and basso is reinstalled from 1.2.0 to 1.2.0, filling the
    // CLAP folder as well as the VST3 one.
    EXPECT_EQ(one_json_document(run({"--json", "formats", "both"})), nlohmann::json::parse(R"({
        "done": [{"id": "com.vokra.basso", "name": "basso", "from": "1.2.0", "to": "1.2.0"}],
        "formats": ["clap", "vst3"]})"));
    EXPECT_FALSE(std::filesystem::is_empty(temp / "clap"));
    EXPECT_FALSE(std::filesystem::is_empty(temp / "vst3"));
}

}  // namespace
}  // namespace vokra_daxel::testing
