// Installing from the command line: one product with the content that serves it, or everything.

#include "installer/cli/tests/cli_harness.hpp"
#include "installer/core/error.hpp"
#include "tools/testkit/sample_catalogue.hpp"

namespace vokra_daxel::testing {
namespace {

namespace fs = std::filesystem;

using InstallCommandTest = CliTest;

// Installing basso also installs basso-sounds, one line each on standard output, and places files
// into the clap, vst3 and content folders that the harness points the program at.
TEST_F(InstallCommandTest, InstrumentComesWithItsSounds) {
    const ChildRun run = this->run({"install", "basso"});
    EXPECT_EQ(run.out, "basso 1.2.0: installed\nbasso-sounds 1.0.0: installed\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(installed_version("com.vokra.basso"), "1.2.0");
    EXPECT_EQ(installed_version("com.vokra.basso-sounds"), "1.0.0");
    EXPECT_FALSE(fs::is_empty(temp / "clap"));
    EXPECT_FALSE(fs::is_empty(temp / "vst3"));
    EXPECT_FALSE(fs::is_empty(temp / "content"));

    // Again by its id: the same version is put in place again, the sounds stay as they are.
    EXPECT_EQ(one_json_document(this->run({"--json", "install", "com.vokra.basso"})),
              nlohmann::json::parse(R"({"done": [
                  {"id": "com.vokra.basso", "name": "basso", "from": "1.2.0", "to": "1.2.0"}]})"));
    // Only the first line of the listing, basso's row with its padded columns, is compared.
    const std::string list = this->run({"list"}).out;
    EXPECT_EQ(list.substr(0, list.find('\n')),
              "basso                    1.2.0      1.2.0          0.0 MB  up to date");
}

TEST_F(InstallCommandTest, FailuresAreTheAnswer) {
    const ChildRun unknown = run({"install", "nothing-like-it"});
    EXPECT_EQ(unknown.out, "");
    // The expected text comes from the same Error the program reports, so only the prefix and the
    // final line feed are written out here.
    EXPECT_EQ(unknown.err,
              "vokra-daxel: " + Error{Error::NoProduct{"nothing-like-it"}}.text() + "\n");
    EXPECT_EQ(unknown.status, 1);

    // Later runs in this test go to an address where nothing listens; the fixture's own service
    // keeps running.
    environment["VOKRA_DAXEL_SERVICE"] = closed_address();
    const ChildRun offline = run({"install", "basso"});
    EXPECT_TRUE(offline.err.starts_with("vokra-daxel: the daxel's service can't be reached: "))
        << offline.err;
    EXPECT_EQ(offline.status, 1);
    // The run that could not reach the service leaves no record for basso.
    EXPECT_EQ(installed_version("com.vokra.basso"), "");
}

TEST_F(InstallCommandTest, AllInstallsWhatIsMissingOrOlderButNotWhatIsKept) {
    // basso is recorded as kept at an older version and tape-eq at an older version than offered;
    // basso-sounds, looplab and sampletrim have no record.
    write_state(R"({"install_id": "0123456789abcdef0123456789abcdef", "installed": {
        "com.vokra.basso": {"version": "1.1.0", "kept": true, "paths": []},
        "com.vokra.vokra-tape-eq": {"version": "1.0.0", "paths": []}}})");
    const ChildRun run = this->run({"install", "all"});
    // The kept basso gets no line: tape-eq is upgraded and each missing product is installed, in
    // this order.
    EXPECT_EQ(run.out,
              "tape-eq 1.0.0 → 2.0.1\nbasso-sounds 1.0.0: installed\nlooplab 1.0.0: installed\n"
              "sampletrim 0.9.2: installed\n");
    EXPECT_EQ(run.status, 0);
    // The kept version stays at 1.1.0 even though 1.2.0 is offered.
    EXPECT_EQ(installed_version("com.vokra.basso"), "1.1.0");

    // A second run finds nothing missing or older, both as text and as an empty "done" list.
    EXPECT_EQ(this->run({"install", "all"}).out, "nothing to do\n");
    EXPECT_EQ(one_json_document(this->run({"install", "all", "--json"})),
              nlohmann::json::parse(R"({"done": []})"));
}

TEST_F(InstallCommandTest, AllStopsAtTheFirstFailureKeepingWhatWasDone) {
    // Other bytes are served under the path the index names for the looplab archive, so that
    // download fails while the products before it succeed.
    serve_file("apps/looplab-1.0.0.zip", "not the archive the index names");
    const ChildRun run = this->run({"install", "all"});
    // Standard output stays empty even though earlier products were installed; only the error is
    // reported.
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with("vokra-daxel: ")) << run.err;
    EXPECT_EQ(run.status, 1);
    // The products before it in index order stay installed; the ones after it are not tried.
    EXPECT_EQ(installed_version("com.vokra.basso"), "1.2.0");
    EXPECT_EQ(installed_version("com.vokra.basso-sounds"), "1.0.0");
    EXPECT_EQ(installed_version("com.vokra.loop-lab"), "");
    EXPECT_EQ(installed_version("com.vokra.sample-trim"), "");
}

TEST_F(InstallCommandTest, AllStopsAtADigestThatDoesNotMatch) {
    kit::Catalogue built = kit::build_catalogue(kit::sample_catalogue());
    // Only the digest the index records for the looplab archive changes; the served archive stays
    // the one built, so the check fails on the recorded value.
    kit::set_recorded_sha256(built.index, "apps/looplab-1.0.0.zip", std::string(64, '0'));
    serve(built);
    const ChildRun run = this->run({"install", "all"});
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "vokra-daxel: the archive can't be unpacked: looplab-1.0.0.zip isn't the "
              "file the index names (size or SHA-256)\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(installed_version("com.vokra.basso"), "1.2.0");
    // tape-eq also comes before looplab, so it is installed before the failure.
    EXPECT_EQ(installed_version("com.vokra.vokra-tape-eq"), "2.0.1");
    EXPECT_EQ(installed_version("com.vokra.basso-sounds"), "1.0.0");
    EXPECT_EQ(installed_version("com.vokra.loop-lab"), "");
    // The app bundle the looplab archive would unpack is never placed.
    EXPECT_FALSE(fs::exists(temp / "apps" / "Loop Lab.app"));
}

}  // namespace
}  // namespace vokra_daxel::testing
