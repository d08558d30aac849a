/*
 * Tests Engine::update_all against a served catalogue. Each test serves an index, installs
 * products, serves a second index with a higher sequence and newer versions, and refreshes. It
 * then checks the returned outcomes, the state recorded in "state.json" and the placed files. The
 * fixture's recorded() reduces the read state to version and kept flag per identifier, so each
 * test compares whole maps. One test watches file events to pin down the order in which an update
 * writes state, places files, flushes and removes former copies.
 */
#include <algorithm>

#include "installer/files/path_prefix.hpp"
#include "installer/files/placing.hpp"
#include "installer/platform/platform.hpp"
#include "tools/testkit/engine_fixture.hpp"
#include "tools/testkit/product_plans.hpp"

namespace vokra_daxel::testing {
namespace {

namespace fs = std::filesystem;
using vokra_daxel_test_service::Answer;

class UpdateAllTest : public EngineTest {
protected:
    // The state as "state.json" holds it: version and kept flag by identifier.
    std::map<std::string, std::pair<std::string, bool>> recorded() const {
        // A std::map keys by id, so the expected maps below are listed in id order (alpha, kept,
        // steady, zeta) whatever the install order.
        std::map<std::string, std::pair<std::string, bool>> versions;
        for (const auto& [id, installed] : must(read_state(places.home)).installed)
            versions[id] = {installed.version, installed.kept};
        return versions;
    }
};

// Zeta is installed before alpha and sorts after it, yet comes first in the catalogue: the outcome
// order shows which order update_all follows.
TEST_F(UpdateAllTest, NewerVersionsAreInstalledInIndexOrderAndKeptProductsStay) {
    serve(kit::CataloguePlan{.products = {plugin_plan("zeta", "Zeta", {"1.0"}),
                                          plugin_plan("alpha", "Alpha", {"1.0"}),
                                          plugin_plan("kept", "Kept", {"1.0"}),
                                          plugin_plan("steady", "Steady", {"1.0"})}});
    Engine engine = online_engine();
    must(engine.install("zeta", std::nullopt));
    must(engine.install("alpha", std::nullopt));
    // Installing with an explicit version records the product as kept, as recorded() later shows
    // with true, so update_all passes it over although 2.0 is offered.
    must(engine.install("kept", "1.0"));
    must(engine.install("steady", std::nullopt));
    // Steady gets no newer version and fresh is offered but not installed, so neither yields an
    // outcome.
    serve(kit::CataloguePlan{.sequence = 2,
                             .products = {plugin_plan("zeta", "Zeta", {"1.0", "1.10"}),
                                          plugin_plan("alpha", "Alpha", {"1.0", "2.0"}),
                                          plugin_plan("kept", "Kept", {"1.0", "2.0"}),
                                          plugin_plan("steady", "Steady", {"1.0"}),
                                          plugin_plan("fresh", "Fresh", {"1.0"})}});
    must(engine.refresh());

    // The outcomes are zeta then alpha, the catalogue order, rather than id order or install
    // order.
    EXPECT_EQ(must(engine.update_all()),
              (std::vector<Outcome>{{"com.vokra.zeta", "zeta", "1.0", "1.10"},
                                    {"com.vokra.alpha", "alpha", "1.0", "2.0"}}));
    EXPECT_EQ(recorded(), (std::map<std::string, std::pair<std::string, bool>>{
                              {"com.vokra.alpha", {"2.0", false}},
                              {"com.vokra.kept", {"1.0", true}},
                              {"com.vokra.steady", {"1.0", false}},
                              {"com.vokra.zeta", {"1.10", false}}}));
    EXPECT_EQ(file_text(places.clap / "Alpha.clap" / "binary"), "clap 2.0");
    EXPECT_EQ(file_text(places.clap / "Kept.clap" / "binary"), "clap 1.0");
}

// A failing download stops the batch: one is already at 2.0, two stays at 1.0 and three is never
// tried.
TEST_F(UpdateAllTest, MissingArchiveEndsTheBatchWithTheEarlierUpdatesRecorded) {
    serve(kit::CataloguePlan{.products = {plugin_plan("one", "One", {"1.0"}),
                                          plugin_plan("two", "Two", {"1.0"}),
                                          plugin_plan("three", "Three", {"1.0"})}});
    Engine engine = online_engine();
    for (const char* name : {"one", "two", "three"}) must(engine.install(name, std::nullopt));
    serve(kit::CataloguePlan{.sequence = 2,
                             .products = {plugin_plan("one", "One", {"1.0", "2.0"}),
                                          plugin_plan("two", "Two", {"1.0", "2.0"}),
                                          plugin_plan("three", "Three", {"1.0", "2.0"})}});
    // The service answers 404 for two's new archive only, so one's update, which comes first in
    // the catalogue, succeeds.
    service.answer("two-2.0.zip", Answer::bytes(404, "gone"));
    must(engine.refresh());

    const auto failed = engine.update_all();

    ASSERT_FALSE(failed);
    // The text is Error::text's AnsweredWrongly prefix followed by the requested URL and the HTTP
    // status.
    EXPECT_EQ(failed.error().text(), "the daxel's service answered wrongly: " + service.base() +
                                         "two-2.0.zip: 404 Not Found");
    EXPECT_EQ(recorded(), (std::map<std::string, std::pair<std::string, bool>>{
                              {"com.vokra.one", {"2.0", false}},
                              {"com.vokra.three", {"1.0", false}},
                              {"com.vokra.two", {"1.0", false}}}));
    EXPECT_EQ(file_text(places.vst3 / "One.vst3" / "binary"), "vst3 2.0");
    EXPECT_EQ(file_text(places.vst3 / "Two.vst3" / "binary"), "vst3 1.0");
    // Three's 2.0 archive is never requested, which shows update_all returns at the first failure
    // instead of going on.
    EXPECT_EQ(std::ranges::count(fetched(), "three-2.0.zip"), 0);
}

// An update's files reach the disk before the state that records them is written: one flush of
// the file system it placed into, after the last file was placed, while the former copies are
// still set aside; they go only once the state records the update. (The states written first
// still record the former version: they name what the update is about to download, then the
// paths it is about to place; the last one no longer names the former version's presets, which
// the update took away, and flushed, after recording itself.)
TEST_F(UpdateAllTest, PlacedFilesAreFlushedBeforeTheStateRecordsThemAndFormerCopiesGoAfter) {
    serve(kit::CataloguePlan{.products = {plugin_plan("synth", "Synth", {"1.0"})}});
    Engine engine = online_engine();
    must(engine.install("synth", std::nullopt));
    serve(kit::CataloguePlan{.sequence = 2,
                             .products = {plugin_plan("synth", "Synth", {"1.0", "2.0"})}});
    must(engine.refresh());

    const fs::path state_file = places.home / "state.json";
    const fs::path staging = places.home / "staging";
    // The three paths an update of synth replaces, whose former copies are set aside while the
    // update is under way.
    const std::vector<fs::path> replaced{places.clap / "Synth.clap", places.vst3 / "Synth.vst3",
                                         places.clap / "Synth.control-map.json"};
    // Counts how many of those paths have an aside copy on disk, as text, so each event line shows
    // it.
    const auto former_copies = [&] {
        return std::to_string(std::ranges::count_if(
            replaced, [](const fs::path& path) { return exists_itself(aside_path(path)); }));
    };
    std::vector<std::string> seen;
    // Logs each file-system flush, each rename onto "state.json" with a summary of what that state
    // holds, and each rename out of staging as "placed"; other events are ignored.
    platform::watch_files([&](const platform::FileEvent& event) {
        using Kind = platform::FileEvent::Kind;
        if (event.kind == Kind::FlushFileSystem) {
            // Every folder placed into lies on the temporary folder's file system.
            seen.push_back(std::string(strictly_inside(event.path, temp.path()) ? "flush" : "?") +
                           ", former copies " + former_copies());
        } else if (event.kind == Kind::Rename && event.to == state_file) {
            // Read at the moment the rename lands, so it reflects exactly the state that write
            // recorded.
            const auto state = read_state(places.home);
            std::string names;
            if (state && !state->placing.empty())
                names += ", placing " + std::to_string(state->placing.size());
            if (state && !state->taking_out.empty())
                names += ", taking out " + std::to_string(state->taking_out.size());
            seen.push_back("state records synth " +
                           (state ? state->installed.at("com.vokra.synth").version : "?") + names +
                           ", former copies " + former_copies());
        } else if (event.kind == Kind::Rename && strictly_inside(event.path, staging)) {
            seen.push_back("placed");
        }
    });
    const auto updated = engine.update_all();
    // Resets the watcher before the checks, since the callback refers to this test's locals.
    platform::watch_files({});

    ASSERT_TRUE(updated) << updated.error().text();
    // Traced: two state writes still record 1.0, the second with 4 paths to place. Four files are
    // then placed, and a flush follows while 3 former copies are aside. The state then records 2.0
    // with 1 path to take out. A second flush comes after the aside copies are gone, and a final
    // clean state ends the sequence.
    EXPECT_EQ(seen, (std::vector<std::string>{"state records synth 1.0, former copies 0",
                                              "state records synth 1.0, placing 4, former copies 0",
                                              "placed", "placed", "placed", "placed",
                                              "flush, former copies 3",
                                              "state records synth 2.0, taking out 1, former copies 3",
                                              "flush, former copies 0",
                                              "state records synth 2.0, former copies 0"}));
    EXPECT_EQ(file_text(places.clap / "Synth.clap" / "binary"), "clap 2.0");
    // After a successful update no aside copy of any replaced path remains.
    EXPECT_EQ(former_copies(), "0");
}

// The engine is opened without reading an index, so update_all has nothing to compare against.
TEST_F(UpdateAllTest, NeedsAnIndex) {
    Engine engine = open_engine();
    EXPECT_TRUE(engine.update_all().error().is<Error::NoIndex>());
}

}  // namespace
}  // namespace vokra_daxel::testing
