/*
 * Tests how the engine changes the chosen plug-in formats. adds_format tells whether a choice adds
 * a format beyond the stored one, or beyond a change still pending. set_formats stores the choice,
 * takes out the paths of a dropped format without downloading, and reinstalls plug-ins at their
 * installed versions when a format is added. FormatsChangeTest installs the sample products and
 * reads "state.json" back from disk to check recorded paths, kept flags and formats. Other cases
 * cover a choice already in effect, a change cut short and finished later, an empty choice, a
 * missing index and a version no longer offered.
 */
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
    // Setting the in-memory state is enough here, since adds_format goes by engine.state and not
    // by the file.
    engine.state.formats = std::vector<Format>{Format::Vst3};
    EXPECT_TRUE(engine.adds_format({Format::Clap}));
    EXPECT_TRUE(engine.adds_format({Format::Clap, Format::Vst3}));
    EXPECT_FALSE(engine.adds_format({Format::Vst3}));
    // An empty choice adds nothing; set_formats refuses it separately.
    EXPECT_FALSE(engine.adds_format({}));
}

class FormatsChangeTest : public EngineTest {
protected:
    // The sample catalogue with basso kept at 1.1.0 (split into parts), tape-eq and the sounds.
    Engine engine_with_sample_products(std::optional<std::vector<Format>> formats) {
        // serve must come before online_engine, which reads the index from the service.
        serve(kit::sample_catalogue());
        Engine engine = online_engine();
        // The formats are set before installing, so each install places only the chosen formats;
        // with nullopt no choice is stored and both formats are placed.
        if (formats) must(engine.set_formats(*formats));
        // Asking for a version marks basso as kept, and the tests check that a change of formats
        // leaves that flag alone.
        must(engine.install("basso", "1.1.0"));
        must(engine.install("tape-eq", std::nullopt));
        must(engine.install("basso-sounds", std::nullopt));
        return engine;
    }

    // Every path that "state.json" records, and whether each product is kept.
    Paths recorded_paths() const {
        Paths paths;
        // Reads the file on disk rather than engine.state, so each check sees what was written.
        // Paths of all products are merged, and order is not kept by product.
        for (const auto& [id, installed] : must(read_state(places.home)).installed)
            paths.insert(paths.end(), installed.paths.begin(), installed.paths.end());
        return paths;
    }
    bool recorded_kept(const std::string& id) const {
        // at() throws when the id is not recorded, which fails the test.
        return must(read_state(places.home)).installed.at(id).kept;
    }
    std::optional<std::vector<Format>> recorded_formats() const {
        return must(read_state(places.home)).formats;
    }
};

TEST_F(FormatsChangeTest, DroppingClapTakesItsPathsOutWithoutDownloading) {
    Engine engine = engine_with_sample_products(std::nullopt);
    // The count of requests so far, so the check below shows the change fetched nothing.
    const std::size_t asked = fetched().size();
    const auto sounds = tree(places.content);

    // Only the plug-ins are listed, not the sounds, and each has the same version before and
    // after: the change moves no product to another version.
    EXPECT_EQ(
        must(engine.set_formats({Format::Vst3})),
        (std::vector<Outcome>{{"com.vokra.basso", "basso", "1.1.0", "1.1.0"},
                              {"com.vokra.vokra-tape-eq", "vokra-tape-eq", "2.0.1", "2.0.1"}}));

    EXPECT_EQ(fetched().size(), asked);
    // The CLAP folder ends empty, yet the content folder keeps exactly the files it had.
    EXPECT_EQ(tree(places.clap), (std::map<std::string, std::string>{}));
    EXPECT_TRUE(fs::exists(places.vst3 / "Basso.vst3"));
    EXPECT_TRUE(fs::exists(places.vst3 / "Tape EQ.vst3"));
    EXPECT_EQ(tree(places.content), sounds);
    EXPECT_EQ(recorded_formats(), std::vector<Format>{Format::Vst3});
    // No recorded path may still lie under the CLAP folder, so "state.json" no longer lists the
    // bundles taken out.
    for (const fs::path& path : recorded_paths())
        EXPECT_FALSE(path.native().starts_with(places.clap.native())) << path;
    // The kept flag of basso survives the change.
    EXPECT_TRUE(recorded_kept("com.vokra.basso"));
}

TEST_F(FormatsChangeTest, AddingClapDownloadsOneBuildPerPluginAtItsInstalledVersion) {
    // VST3 alone is stored before the installs, so there is no CLAP bundle yet.
    Engine engine = engine_with_sample_products(std::vector<Format>{Format::Vst3});
    const std::size_t asked = fetched().size();
    const auto sounds = tree(places.content);

    EXPECT_EQ(must(engine.set_formats({Format::Vst3, Format::Clap})),
              (std::vector<Outcome>{{"com.vokra.basso", "basso", "1.1.0", "1.1.0"},
                                    {"com.vokra.vokra-tape-eq", "tape-eq", "2.0.1", "2.0.1"}}));

    // Only the requests made after `asked` are compared. Basso is split into parts, so its clap,
    // vst3 and common parts are all fetched again at 1.1.0, even though its VST3 was already
    // placed. Tape-eq is fetched as one archive at 2.0.1, and the sounds are not fetched.
    const std::vector<std::string> all = fetched();
    EXPECT_EQ(
        std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(asked), all.end()),
        (std::vector<std::string>{"basso/basso-1.1.0-clap.zip", "basso/basso-1.1.0-vst3.zip",
                                  "basso/basso-1.1.0-common.zip", "tape-eq/tape-eq-2.0.1.zip"}));
    EXPECT_TRUE(fs::exists(places.clap / "Basso.clap" / "Contents" / "MacOS" / "Basso"));
    EXPECT_TRUE(fs::exists(places.clap / "Tape EQ.clap"));
    EXPECT_TRUE(fs::exists(places.vst3 / "Basso.vst3"));
    EXPECT_EQ(tree(places.content), sounds);
    // The stored choice is sorted, whatever order set_formats was given.
    EXPECT_EQ(recorded_formats(), (std::vector<Format>{Format::Clap, Format::Vst3}));
    EXPECT_TRUE(recorded_kept("com.vokra.basso"));
    // Tape-eq was installed without a version, and reinstalling it does not mark it kept.
    EXPECT_FALSE(recorded_kept("com.vokra.vokra-tape-eq"));
    // The CLAP bundle is recorded as one path, the bundle folder, not its files.
    EXPECT_TRUE(std::ranges::count(recorded_paths(), places.clap / "Basso.clap"));
}

// Installing a build removes what a run cut short left of its archives in "downloads", also
// a part that the formats in effect leave out (fetched by a change of formats cut short); other
// files there stay.
TEST_F(FormatsChangeTest, ArchivesOfTheBuildLeftByARunCutShortGoWhenItIsInstalled) {
    // Only CLAP is in effect, so the VST3 part lies outside the formats, yet its leftover archive
    // still goes.
    Engine engine = engine_with_sample_products(std::vector<Format>{Format::Clap});
    const fs::path downloads = places.home / "downloads";
    write_file(downloads / "basso-1.1.0-vst3.zip", "left by a run cut short");
    write_file(downloads / "basso-1.1.0-common.zip", "left by a run cut short");
    // Another version's archive and an unrelated file must stay, so the cleanup takes only this
    // build's archives.
    write_file(downloads / "basso-1.2.0-vst3.zip", "another build's");
    write_file(downloads / "mine.zip", "the user's");

    // Reinstalling the same version is enough to run the cleanup.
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

    // The repeats and the order of the choice don't matter. {Vst3, Clap, Clap} equals both
    // formats, which are in effect by default, so there is no outcome, no changed file and no
    // download.
    EXPECT_EQ(must(engine.set_formats({Format::Vst3, Format::Clap, Format::Clap})),
              std::vector<Outcome>{});
    EXPECT_EQ(placed_tree(), placed);
    EXPECT_EQ(fetched().size(), asked);
    // The choice is stored all the same, without repeats and sorted.
    EXPECT_EQ(recorded_formats(), (std::vector<Format>{Format::Clap, Format::Vst3}));
}

// A plug-in that ships a VST3 bundle only, with its presets.
kit::ProductPlan vst3_only() {
    // The archive has no CLAP bundle, so this plug-in can only be placed as VST3.
    return single_product("com.vokra.solo", "Solo", idx::Kind::Plugin, "1.0", "solo-1.0.zip",
                          {kit::file_entry("Solo.vst3/binary", "vst3 1.0"),
                           kit::file_entry("Solo.presets/Init.vkpreset", "1.0")});
}

// Only a format added downloads anything: choosing the formats in effect changes no file and
// downloads nothing, also with a plug-in that ships one format only, and dropping a format that
// such a plug-in lacks takes out what it has of the other.
TEST_F(FormatsChangeTest, OnlyAFormatAddedDownloadsAndAPluginOfOneFormatIsLeftAsItIs) {
    serve(kit::CataloguePlan{.products = {vst3_only(), plugin_plan("synth", "Synth", {"1.0"})}});
    Engine engine = online_engine();
    must(engine.install("Solo", std::nullopt));
    must(engine.install("synth", std::nullopt));
    // The steps run in order on one engine. Step 1 chooses both, which are already in effect. Step
    // 2 drops VST3, so both plug-ins are listed and nothing is fetched. Step 3 repeats that choice
    // and changes nothing. Step 4 adds VST3 back, so both archives are fetched again. Step 5
    // changes nothing.
    const struct {
        std::vector<Format> chosen;
        std::vector<Outcome> done;
        std::vector<std::string> downloaded;
    } steps[] = {
        {{Format::Clap, Format::Vst3}, {}, {}},
        {{Format::Clap},
         {{"com.vokra.solo", "solo", "1.0", "1.0"}, {"com.vokra.synth", "synth", "1.0", "1.0"}},
         {}},
        {{Format::Clap}, {}, {}},
        {{Format::Clap, Format::Vst3},
         {{"com.vokra.solo", "Solo", "1.0", "1.0"}, {"com.vokra.synth", "synth", "1.0", "1.0"}},
         {"solo-1.0.zip", "synth-1.0.zip"}},
        {{Format::Clap, Format::Vst3}, {}, {}},
    };
    int step = 0;
    for (const auto& s : steps) {
        // Failures are labelled with the step's number, counted from 1.
        SCOPED_TRACE("step " + std::to_string(++step));
        const std::size_t asked = fetched().size();
        const auto placed = placed_tree();

        const auto done = engine.set_formats(s.chosen);

        ASSERT_TRUE(done) << done.error().text();
        EXPECT_EQ(*done, s.done);
        const std::vector<std::string> all = fetched();
        EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(asked),
                                           all.end()),
                  s.downloaded);
        // Only steps without an outcome must leave every placed file as it was; the other steps do
        // change files.
        if (s.done.empty()) {
            EXPECT_EQ(placed_tree(), placed);
        }
        EXPECT_EQ(recorded_formats(), s.chosen);
    }
    // After step 4 Solo's VST3 bundle is back, and synth's CLAP bundle has held its 1.0 binary
    // throughout.
    EXPECT_EQ(file_text(places.vst3 / "Solo.vst3" / "binary"), "vst3 1.0");
    EXPECT_EQ(file_text(places.clap / "Synth.clap" / "binary"), "clap 1.0");
}

// A change of formats cut short (the choice stored, one plug-in reinstalled, another not yet) is
// finished by a later choice that keeps the format it added, for the plug-ins it had still to
// reinstall only; a choice that drops that format again has nothing to finish.
TEST_F(FormatsChangeTest, ChangeCutShortIsFinishedForThePluginsItHadLeftOnly) {
    // Each case makes a change cut short and then chooses again. A choice of both, or of CLAP
    // alone, keeps CLAP, so only synth is fetched and it gets its CLAP bundle. VST3 alone drops
    // CLAP, so nothing is fetched and synth has no CLAP bundle.
    const struct {
        std::vector<Format> chosen;
        std::vector<std::string> downloaded;
        bool synth_clap;
    } cases[] = {
        {{Format::Clap, Format::Vst3}, {"synth-1.0.zip"}, true},
        {{Format::Clap}, {"synth-1.0.zip"}, true},
        {{Format::Vst3}, {}, false},
    };
    for (const auto& c : cases) {
        // The label is "both" for two formats, otherwise the JSON text of the one format.
        SCOPED_TRACE(c.chosen.size() == 2 ? "both" : std::string(c.chosen.front().json_text()));
        TempFolder folder;
        // A fresh folder per case gives each case its own home, state and plug-in folders.
        places = places_in(folder.path());
        serve(kit::CataloguePlan{.products = {vst3_only(), plugin_plan("synth", "Synth", {"1.0"})}});
        Engine engine = online_engine();
        must(engine.set_formats({Format::Vst3}));
        must(engine.install("Solo", std::nullopt));
        must(engine.install("synth", std::nullopt));
        // What `formats both` leaves when it is cut short once Solo is reinstalled.
        engine.state.formats = std::vector<Format>{Format::Clap, Format::Vst3};
        engine.state.adding = {Format::Clap};
        engine.state.reinstalling = {"com.vokra.synth"};
        must(engine.write_state());
        // adds_format counts the pending CLAP addition as well. It is true even for a choice of
        // both, which equals the stored formats, and true exactly for the choices that keep CLAP.
        EXPECT_EQ(engine.adds_format(c.chosen), c.synth_clap);
        const std::size_t asked = fetched().size();

        must(engine.set_formats(c.chosen));

        const std::vector<std::string> all = fetched();
        EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(asked),
                                           all.end()),
                  c.downloaded);
        EXPECT_EQ(file_text(places.clap / "Synth.clap" / "binary"),
                  c.synth_clap ? "clap 1.0" : "<missing>");
        const State state = must(read_state(places.home));
        // Both pending lists are cleared whether or not anything was left to finish.
        EXPECT_EQ(state.adding, std::vector<Format>{});
        EXPECT_EQ(state.reinstalling, std::vector<std::string>{});
    }
}

TEST_F(FormatsChangeTest, ChoiceIsStoredWithoutRepeatsAndMayNotBeEmpty) {
    Engine engine = open_engine();
    // Repeats collapse, and VST3 alone still adds nothing to an engine with nothing installed.
    EXPECT_EQ(must(engine.set_formats({Format::Vst3, Format::Vst3})), std::vector<Outcome>{});
    EXPECT_EQ(recorded_formats(), std::vector<Format>{Format::Vst3});

    // The file's text is taken so the refusal can be shown to write nothing.
    const std::string state = state_text();
    const auto failed = engine.set_formats({});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text(), "choose CLAP, VST3 or both");
    // The in-memory choice is left as it was too.
    EXPECT_EQ(engine.state.formats, std::vector<Format>{Format::Vst3});
    EXPECT_EQ(state_text(), state);
}

TEST_F(FormatsChangeTest, AddingAFormatWithoutAnIndexKeepsTheChoiceAndWhatWasTakenOut) {
    serve(kit::CataloguePlan{.products = {plugin_plan("synth", "Synth", {"1.0"})}});
    {
        // The online engine lives only in this block, so it is gone before the offline one opens.
        Engine online = online_engine();
        must(online.set_formats({Format::Vst3}));
        must(online.install("synth", std::nullopt));
    }
    // With no files served, open_engine has no index to read.
    service.set_files({});
    Engine offline = open_engine();

    // Adding CLAP needs the index to find the archives to download.
    const auto failed = offline.set_formats({Format::Clap});

    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().is<Error::NoIndex>());
    // The choice is stored and VST3 is already taken out before the download is found impossible.
    // A later choice can finish the change from there.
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
    // The new catalogue offers synth only at 2.0, so its installed 1.0 can't be fetched again.
    serve(kit::CataloguePlan{.sequence = 2,
                             .products = {plugin_plan("bass", "Bass", {"1.0"}),
                                          plugin_plan("synth", "Synth", {"2.0"})}});
    must(engine.refresh());

    // Bass is reinstalled in CLAP before synth fails. The failure keeps bass's bundle and record
    // and the stored choice.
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
