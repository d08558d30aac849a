// Installing everything: the queue, the order, what the caller is told about each product, and
// where a failure stops it.

#include <algorithm>

#include "tools/testkit/engine_fixture.hpp"
#include "tools/testkit/product_plans.hpp"

namespace vokra_daxel::testing {
namespace {

using vokra_daxel_test_service::Answer;

TEST(InstallQueueTest, TakesUpdatesAndProductsNotInstalledInTheRowsOrder) {
    // Only the id and the state vary; every other field of the row is fixed.
    const auto row = [](std::string id, RowState state) {
        return Row{id,           id + " name", idx::Kind::Plugin, std::nullopt, false,
                   std::nullopt, state,        std::nullopt};
    };
    const std::vector<Row> rows{
        row("z", RowState::Available),   row("a", RowState::UpToDate),
        row("k", RowState::Kept),        row("u", RowState::UpdateAvailable),
        row("n", RowState::Unavailable), row("b", RowState::Available)};

    // Only Available and UpdateAvailable rows are queued, in the rows' own order ("z" before "b").
    // UpToDate, Kept and Unavailable rows are skipped.
    EXPECT_EQ(install_queue(rows),
              (std::vector<QueuedProduct>{{"z", "z name"}, {"u", "u name"}, {"b", "b name"}}));
    // An empty list of rows gives an empty queue.
    EXPECT_TRUE(install_queue({}).empty());
}

// One call the watch received: "before" or "after", the product, its place and the count.
struct Seen {
    std::string when;
    std::string id;
    std::size_t place;
    std::size_t count;

    // The defaulted comparison lets EXPECT_EQ compare whole lists of calls.
    friend bool operator==(const Seen&, const Seen&) = default;
};

class InstallAllTest : public EngineTest {
protected:
    // A watch that writes down every call; the outcome of each "after" is kept too.
    InstallWatch watch() {
        // The lambdas capture this, so a watch must not outlive its fixture. Each call is appended
        // in the order it arrives.
        return InstallWatch{
            .before =
                [this](const InstallStep& step) {
                    seen.push_back({"before", step.product.id, step.place, step.count});
                },
            .after =
                [this](const InstallStep& step, const Outcome& outcome) {
                    seen.push_back({"after", step.product.id, step.place, step.count});
                    reported.push_back(outcome);
                },
        };
    }

    // Calls in the order they came, "before" and "after" interleaved.
    std::vector<Seen> seen;
    // The outcome of each "after" call, to compare with what install_all returns.
    std::vector<Outcome> reported;
};

TEST_F(InstallAllTest, InstallsTheQueueInIndexOrderTellingTheWatchAboutEachProduct) {
    serve(kit::CataloguePlan{.products = {plugin_plan("zeta", "Zeta", {"1.0"}),
                                          plugin_plan("kept", "Kept", {"1.0"}),
                                          plugin_plan("alpha", "Alpha", {"1.0"}),
                                          content_plan("pads", {"com.vokra.zeta"})}});
    Engine engine = online_engine();
    // Kept is installed at an asked version, which keeps it at 1.0 even once 2.0 is offered.
    must(engine.install("kept", "1.0"));
    must(engine.install("alpha", std::nullopt));
    // Sequence 2 offers 2.0 for kept and alpha. Zeta and pads were never installed.
    serve(kit::CataloguePlan{.sequence = 2,
                             .products = {plugin_plan("zeta", "Zeta", {"1.0"}),
                                          plugin_plan("kept", "Kept", {"1.0", "2.0"}),
                                          plugin_plan("alpha", "Alpha", {"1.0", "2.0"}),
                                          content_plan("pads", {"com.vokra.zeta"})}});
    must(engine.refresh());

    // The queue is zeta (not installed), alpha (update) and pads (not installed), in index order;
    // kept is left out. The place counts from 0 and the count is 3.
    const std::vector<Outcome> done = must(engine.install_all(watch()));

    EXPECT_EQ(done, (std::vector<Outcome>{{"com.vokra.zeta", "zeta", std::nullopt, "1.0"},
                                          {"com.vokra.alpha", "alpha", "1.0", "2.0"},
                                          {"com.vokra.pads", "pads", std::nullopt, "1.0"}}));
    EXPECT_EQ(reported, done);
    EXPECT_EQ(seen, (std::vector<Seen>{{"before", "com.vokra.zeta", 0, 3},
                                       {"after", "com.vokra.zeta", 0, 3},
                                       {"before", "com.vokra.alpha", 1, 3},
                                       {"after", "com.vokra.alpha", 1, 3},
                                       {"before", "com.vokra.pads", 2, 3},
                                       {"after", "com.vokra.pads", 2, 3}}));
    // The kept product stays at 1.0.
    EXPECT_EQ(must(read_state(places.home)).installed.at("com.vokra.kept").version, "1.0");
}

TEST_F(InstallAllTest, NothingToInstallTellsTheWatchNothing) {
    serve(kit::CataloguePlan{.products = {plugin_plan("one", "One", {"1.0"})}});
    Engine engine = online_engine();
    must(engine.install("one", std::nullopt));

    EXPECT_EQ(must(engine.install_all(watch())), std::vector<Outcome>{});
    EXPECT_TRUE(seen.empty());
    // install_all also works without a watch.
    EXPECT_EQ(must(engine.install_all()), std::vector<Outcome>{});
}

TEST_F(InstallAllTest, WithoutAnIndexFailsWithoutAsking) {
    serve(kit::CataloguePlan{.products = {plugin_plan("one", "One", {"1.0"})}});
    // open_engine does not read the index, so install_all has none.
    Engine engine = open_engine();

    const auto failed = engine.install_all(watch());

    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().is<Error::NoIndex>());
    EXPECT_EQ(failed.error().text(), "the daxel has not read the index yet");
    // It fails before any request, and the watch is never called.
    EXPECT_TRUE(fetched().empty());
    EXPECT_TRUE(seen.empty());
}

TEST_F(InstallAllTest, FirstFailureEndsItWithTheEarlierProductsInstalled) {
    serve(kit::CataloguePlan{.products = {plugin_plan("one", "One", {"1.0"}),
                                          plugin_plan("two", "Two", {"1.0"}),
                                          plugin_plan("three", "Three", {"1.0"})}});
    // Only product two's archive answers 404.
    service.answer("two-1.0.zip", Answer::bytes(404, "gone"));
    Engine engine = online_engine();

    const auto failed = engine.install_all(watch());

    ASSERT_FALSE(failed);
    // The text names the service's base address followed by the archive's file name.
    EXPECT_EQ(failed.error().text(), "the daxel's service answered wrongly: " + service.base() +
                                         "two-1.0.zip: 404 Not Found");
    // Two gets a "before" but no "after", and three is never begun.
    EXPECT_EQ(seen, (std::vector<Seen>{{"before", "com.vokra.one", 0, 3},
                                       {"after", "com.vokra.one", 0, 3},
                                       {"before", "com.vokra.two", 1, 3}}));
    // One stays recorded on disk, while two is never recorded.
    const State state = must(read_state(places.home));
    EXPECT_TRUE(state.installed.contains("com.vokra.one"));
    EXPECT_FALSE(state.installed.contains("com.vokra.two"));
    EXPECT_EQ(std::ranges::count(fetched(), "three-1.0.zip"), 0);
}

}  // namespace
}  // namespace vokra_daxel::testing
