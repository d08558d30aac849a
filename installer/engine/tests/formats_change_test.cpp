#include <algorithm>

#include "tools/testkit/engine_fixture.hpp"
#include "tools/testkit/product_plans.hpp"
#include "tools/testkit/sample_catalogue.hpp"

namespace vokra_daxel::testing {
namespace {

namespace fs = std::filesystem;
using Paths = std::vector<fs::path>;

class AddsFormatTest : public EngineTest {};

TEST_F(AddsFormatTest, OnlyAFormatOutsideAStoredChoiceIsAdded) {
    Engine engine = open_engine();
    EXPECT_FALSE(engine.adds_format({Format::Clap}));  // nothing stored: both in effect
    engine.state.formats = std::vector<Format>{Format::Vst3};
    EXPECT_TRUE(engine.adds_format({Format::Clap}));
    EXPECT_TRUE(engine.adds_format({Format::Clap, Format::Vst3}));
    EXPECT_FALSE(engine.adds_format({Format::Vst3}));
    EXPECT_FALSE(engine.adds_format({}));
}

class FormatsChangeTest : public EngineTest {
protected:
    // The sample catalogue with basso kept at 1.1.0 (split into parts), tape-eq and the sounds.
    Engine engine_with_sample_products(std::optional<std::vector<Format>> formats) {
        serve(kit::sample_catalogue());
        Engine engine = online_engine();
        if (formats) must(engine.set_formats(*formats));
        must(engine.install("basso", "1.1.0"));
        must(engine.install("tape-eq", std::nullopt));
        must(engine.install("basso-sounds", std::nullopt));
        return engine;
    }

    // Every path that "state.json" records, and whether each product is kept.
    Paths recorded_paths() const {
        Paths paths;
        for (const auto& [id, installed] : must(read_state(places.home)).installed)
            paths.insert(paths.end(), installed.paths.begin(), installed.paths.end());
        return paths;
    }
    bool recorded_kept(const std::string& id) const {
        return must(read_state(places.home)).installed.at(id).kept;
    }
    std::optional<std::vector<Format>> recorded_formats() const {
        return must(read_state(places.home)).formats;
    }
};

TEST_F(FormatsChangeTest, DroppingClapTakesItsPathsOutWithoutDownloading) {
    Engine engine = engine_with_sample_products(std::nullopt);
    const std::size_t asked = fetched().size();
    const auto sounds = tree(places.content);

    EXPECT_EQ(
        must(engine.set_formats({Format::Vst3})),
        (std::vector<Outcome>{{"com.vokra.basso", "basso", "1.1.0", "1.1.0"},
                              {"com.vokra.vokra-tape-eq", "vokra-tape-eq", "2.0.1", "2.0.1"}}));

    EXPECT_EQ(fetched().size(), asked);
    EXPECT_EQ(tree(places.clap), (std::map<std::string, std::string>{}));
    EXPECT_TRUE(fs::exists(places.vst3 / "Basso.vst3"));
    EXPECT_TRUE(fs::exists(places.vst3 / "Tape EQ.vst3"));
    EXPECT_EQ(tree(places.content), sounds);
    EXPECT_EQ(recorded_formats(), std::vector<Format>{Format::Vst3});
    for (const fs::path& path : recorded_paths())
        EXPECT_FALSE(path.native().starts_with(places.clap.native())) << path;
    EXPECT_TRUE(recorded_kept("com.vokra.basso"));
}

TEST_F(FormatsChangeTest, AddingClapDownloadsOneBuildPerPluginAtItsInstalledVersion) {
    Engine engine = engine_with_sample_products(std::vector<Format>{Format::Vst3});
    const std::size_t asked = fetched().size();
    const auto sounds = tree(places.content);

    EXPECT_EQ(must(engine.set_formats({Format::Vst3, Format::Clap})),
              (std::vector<Outcome>{{"com.vokra.basso", "basso", "1.1.0", "1.1.0"},
                                    {"com.vokra.vokra-tape-eq", "tape-eq", "2.0.1", "2.0.1"}}));

    const std::vector<std::string> all = fetched();
    EXPECT_EQ(
        std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(asked), all.end()),
        (std::vector<std::string>{"basso/basso-1.1.0-clap.zip", "basso/basso-1.1.0-vst3.zip",
                                  "basso/basso-1.1.0-common.zip", "tape-eq/tape-eq-2.0.1.zip"}));
    EXPECT_TRUE(fs::exists(places.clap / "Basso.clap" / "Contents" / "MacOS" / "Basso"));
    EXPECT_TRUE(fs::exists(places.clap / "Tape EQ.clap"));
    EXPECT_TRUE(fs::exists(places.vst3 / "Basso.vst3"));
    EXPECT_EQ(tree(places.content), sounds);
    EXPECT_EQ(recorded_formats(), (std::vector<Format>{Format::Clap, Format::Vst3}));
    EXPECT_TRUE(recorded_kept("com.vokra.basso"));
    EXPECT_FALSE(recorded_kept("com.vokra.vokra-tape-eq"));
    EXPECT_TRUE(std::ranges::count(recorded_paths(), places.clap / "Basso.clap"));
}

// Installing a build removes what a run cut short left of its archives in "downloads", also
// a part that the formats in effect leave out (fetched by a change of formats cut short); other
// files there stay.
TEST_F(FormatsChangeTest, ArchivesOfTheBuildLeftByARunCutShortGoWhenItIsInstalled) {
    Engine engine = engine_with_sample_products(std::vector<Format>{Format::Clap});
    const fs::path downloads = places.home / "downloads";
    write_file(downloads / "basso-1.1.0-vst3.zip", "left by a run cut short");
    write_file(downloads / "basso-1.1.0-common.zip", "left by a run cut short");
    write_file(downloads / "basso-1.2.0-vst3.zip", "another build's");
    write_file(downloads / "mine.zip", "the user's");

    must(engine.install("basso", "1.1.0"));

    EXPECT_FALSE(exists_itself(downloads / "basso-1.1.0-vst3.zip"));
    EXPECT_FALSE(exists_itself(downloads / "basso-1.1.0-common.zip"));
    EXPECT_EQ(file_text(downloads / "basso-1.2.0-vst3.zip"), "another build's");
    EXPECT_EQ(file_text(downloads / "mine.zip"), "the user's");
}

TEST_F(FormatsChangeTest, ChoiceAlreadyInEffectChangesNoFileButIsStored) {
    serve(kit::CataloguePlan{.products = {plugin_plan("synth", "Synth", {"1.0"})}});
    Engine engine = online_engine();
    must(engine.install("synth", std::nullopt));
    const auto placed = placed_tree();
    const std::size_t asked = fetched().size();

    EXPECT_EQ(must(engine.set_formats({Format::Vst3, Format::Clap, Format::Clap})),
              std::vector<Outcome>{});
    EXPECT_EQ(placed_tree(), placed);
    EXPECT_EQ(fetched().size(), asked);
    EXPECT_EQ(recorded_formats(), (std::vector<Format>{Format::Clap, Format::Vst3}));
}

TEST_F(FormatsChangeTest, ChoiceIsStoredWithoutRepeatsAndMayNotBeEmpty) {
    Engine engine = open_engine();
    EXPECT_EQ(must(engine.set_formats({Format::Vst3, Format::Vst3})), std::vector<Outcome>{});
    EXPECT_EQ(recorded_formats(), std::vector<Format>{Format::Vst3});

    const std::string state = state_text();
    const auto failed = engine.set_formats({});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text(), "choose CLAP, VST3 or both");
    EXPECT_EQ(engine.state.formats, std::vector<Format>{Format::Vst3});
    EXPECT_EQ(state_text(), state);
}

TEST_F(FormatsChangeTest, AddingAFormatWithoutAnIndexKeepsTheChoiceAndWhatWasTakenOut) {
    serve(kit::CataloguePlan{.products = {plugin_plan("synth", "Synth", {"1.0"})}});
    {
        Engine online = online_engine();
        must(online.set_formats({Format::Vst3}));
        must(online.install("synth", std::nullopt));
    }
    service.set_files({});
    Engine offline = open_engine();

    const auto failed = offline.set_formats({Format::Clap});

    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().is<Error::NoIndex>());
    EXPECT_EQ(recorded_formats(), std::vector<Format>{Format::Clap});
    EXPECT_EQ(tree(places.vst3), (std::map<std::string, std::string>{}));
    for (const fs::path& path : recorded_paths())
        EXPECT_FALSE(path.native().starts_with(places.vst3.native())) << path;
}

TEST_F(FormatsChangeTest, PluginWhoseVersionIsNoLongerOfferedCantBeDownloadedAgain) {
    serve(kit::CataloguePlan{.products = {plugin_plan("bass", "Bass", {"1.0"}),
                                          plugin_plan("synth", "Synth", {"1.0"})}});
    Engine engine = online_engine();
    must(engine.set_formats({Format::Vst3}));
    must(engine.install("bass", std::nullopt));
    must(engine.install("synth", std::nullopt));
    serve(kit::CataloguePlan{.sequence = 2,
                             .products = {plugin_plan("bass", "Bass", {"1.0"}),
                                          plugin_plan("synth", "Synth", {"2.0"})}});
    must(engine.refresh());

    const auto failed = engine.set_formats({Format::Clap, Format::Vst3});

    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().is<Error::NotOffered>());
    EXPECT_EQ(failed.error().text(), "synth 1.0 can't be downloaded again");
    EXPECT_TRUE(fs::exists(places.clap / "Bass.clap"));
    EXPECT_FALSE(fs::exists(places.clap / "Synth.clap"));
    EXPECT_TRUE(std::ranges::count(recorded_paths(), places.clap / "Bass.clap"));
    EXPECT_EQ(recorded_formats(), (std::vector<Format>{Format::Clap, Format::Vst3}));
}

}  // namespace
}  // namespace vokra_daxel::testing
