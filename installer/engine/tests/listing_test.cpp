/*
 * Tests how the engine turns a held index and its installed records into listing rows, which build
 * it offers for each version, and how it sizes an installation from its parts and the chosen
 * formats. The `version` and `product` helpers build catalogue plans with one build per version.
 * The fixture's `engine_with` sets the engine's index from a built catalogue without any service.
 * `install_record` writes a real file and records it as installed in the engine's state. Each test
 * then compares what the engine returns against expected values, some as a table of cases.
 */
#include "tools/testkit/engine_fixture.hpp"

namespace vokra_daxel::testing {
namespace {

namespace fs = std::filesystem;
using idx::Channel;
using idx::Kind;

// Gives a version with one build whose archive, "v/<version>-<platform>.zip", holds the single
// file "f"; for example version("1.10.0", Beta, "any", 4000) names "v/1.10.0-any.zip" with an
// installed size of 4000.
kit::VersionPlan version(std::string text, Channel channel = Channel::Release,
                         std::string platform = "macos-universal", std::uint64_t installed = 0) {
    // The file name is built here, before `platform` is moved into the build plan below, since it
    // would be empty after the move.
    const std::string file = "v/" + text + "-" + platform + ".zip";
    return kit::VersionPlan{
        .version = text,
        .channel = channel,
        .builds = {kit::BuildPlan{.platform = std::move(platform),
                                  .archive = {file, {kit::file_entry("f", "x")}},
                                  .installed = installed}}};
}

// The identifier is the short id with "com.vokra." in front, and the name is the short id alone,
// so product("gone", …) gives "com.vokra.gone" named "gone".
kit::ProductPlan product(std::string short_id, std::vector<kit::VersionPlan> versions,
                         Kind kind = Kind::Plugin) {
    return kit::ProductPlan{.id = "com.vokra." + short_id,
                            .name = short_id,
                            .kind = kind,
                            .versions = std::move(versions)};
}

class ListingTest : public EngineTest {
protected:
    // An engine holding the catalogue's index as it is, without the service.
    Engine engine_with(const kit::CataloguePlan& plan) {
        Engine engine = open_engine();
        // Replaces the index directly, so the tests need nothing served.
        engine.index = kit::build_catalogue(plan).index;
        return engine;
    }
    // Records the product as installed with one file of `bytes` bytes.
    void install_record(Engine& engine, const std::string& id, std::string version, bool kept,
                        std::size_t bytes) {
        // The recorded paths are this file and temp/"missing", which is never made; the rows test
        // expects the size to equal `bytes` (11 for "gone"), so the missing path adds nothing.
        const fs::path file = temp / "placed" / id;
        fs::create_directories(file.parent_path());
        write_file(file, std::string(bytes, 'b'));
        engine.state.installed[id] = Installed{std::move(version), kept, {file, temp / "missing"}};
    }
};

// "only-other" has only an Other-channel version and "no-build" only a Windows build, so both are
// Unavailable; the Daxel and Other kinds get no row; "gone" is installed with nothing offered, so
// it is UpToDate with no latest; "1.10.0" beats "1.9.0" as an update; an installed "2.0.0-beta.1"
// above the offered "1.9.0" is UpToDate; a kept product stays Kept although "2.0.0" is offered.
TEST_F(ListingTest, RowsShowEachProductsStateInIndexOrder) {
    Engine engine = engine_with(kit::CataloguePlan{
        .products = {
            product("only-other", {version("1.0.0", Channel::Other)}),
            product("no-build", {version("1.0.0", Channel::Release, "windows-x64")}),
            product("vokra-daxel", {version("0.1.9")}, Kind::Daxel),
            product("gone", {version("1.0.0", Channel::Other)}),
            product("update", {version("1.9.0"), version("1.10.0", Channel::Beta, "any", 4000)}),
            product("future", {version("1.9.0")}),
            product("kept", {version("1.0.0"), version("2.0.0")}),
            product("unknown-kind", {version("1.0.0")}, Kind::Other),
            product("order",
                    {version("1.2.0", Channel::Release, "macos-universal", 20),
                     version("1.1.0", Channel::Release, "macos-universal", 10)},
                    Kind::Content),
        }});
    install_record(engine, "com.vokra.gone", "1.0.0", false, 11);
    install_record(engine, "com.vokra.update", "1.9.0", false, 12);
    install_record(engine, "com.vokra.future", "2.0.0-beta.1", false, 13);
    install_record(engine, "com.vokra.kept", "1.0.0", true, 14);

    const std::vector<Row> expected{
        {"com.vokra.only-other", "only-other", Kind::Plugin, std::nullopt, false, std::nullopt,
         RowState::Unavailable, std::nullopt},
        {"com.vokra.no-build", "no-build", Kind::Plugin, std::nullopt, false, std::nullopt,
         RowState::Unavailable, std::nullopt},
        {"com.vokra.gone", "gone", Kind::Plugin, "1.0.0", false, std::nullopt, RowState::UpToDate,
         11},
        {"com.vokra.update", "update", Kind::Plugin, "1.9.0", false, "1.10.0",
         RowState::UpdateAvailable, 12},
        {"com.vokra.future", "future", Kind::Plugin, "2.0.0-beta.1", false, "1.9.0",
         RowState::UpToDate, 13},
        {"com.vokra.kept", "kept", Kind::Plugin, "1.0.0", true, "2.0.0", RowState::Kept, 14},
        {"com.vokra.order", "order", Kind::Content, std::nullopt, false, "1.1.0",
         RowState::Available, 10},
    };
    // `rows()` and the `collect_rows` helper must agree, row for row.
    EXPECT_EQ(must(engine.rows()), expected);
    EXPECT_EQ(collect_rows(engine), expected);
}

// Without an index, asking for rows is an error and not an empty list.
TEST_F(ListingTest, RowsNeedAnIndex) {
    const Engine engine = open_engine();
    const auto rows = engine.rows();
    ASSERT_FALSE(rows);
    EXPECT_EQ(rows.error().text(), "the daxel has not read the index yet");
}

// Version 1.0.0 lists its "any" build before the macOS one, and the macOS build is still offered;
// the beta 1.1.0 has only "any", so that build is offered for it.
TEST_F(ListingTest, MacosBuildWinsOverAnyWhateverTheirOrder) {
    kit::VersionPlan both = version("1.0.0", Channel::Release, "any");
    both.builds.push_back(version("1.0.0").builds.at(0));
    Engine engine = engine_with(kit::CataloguePlan{
        .products = {product("both", {both, version("1.1.0", Channel::Beta, "any")})}});

    const auto offered = engine.versions_offered(engine.index->products.at(0));

    ASSERT_EQ(offered.size(), 2u);
    EXPECT_EQ(offered[0].version->version, "1.0.0");
    EXPECT_EQ(offered[0].build->platform, "macos-universal");
    EXPECT_EQ(offered[1].build->platform, "any");
}

// Has the length of a hex SHA-256; parts and builds hold a string_view into it, so it lives for
// the whole program.
const std::string digest(64, 'a');

// A part with the given format and installed size, in file "p.zip" of size 1.
idx::Part part(std::optional<idx::Text> format, std::uint64_t installed) {
    return idx::Part{format, "p.zip", 1, std::string_view(digest), installed};
}

// With no stored choice, all parts count, including the format-less one: 100 + 200 + 50 = 350, and
// the build's 9 is ignored. A chosen part of size 0 makes the size unknown, while an unchosen one
// does not: choosing Clap gives 100. Choosing Vst3 with no Vst3 part gives 0, not unknown. A build
// without parts falls back to its own 700, and 0 there means unknown.
TEST_F(ListingTest, InstalledSizeCountsThePartsOfTheFormatsInEffect) {
    struct Case {
        const char* name;
        std::optional<std::vector<Format>> formats;
        std::vector<idx::Part> parts;
        std::uint64_t build_installed;
        std::optional<std::uint64_t> size;
    };
    const Case cases[] = {
        {"all parts given",
         std::nullopt,
         {part("clap", 100), part("vst3", 200), part(std::nullopt, 50)},
         9,
         350},
        {"one chosen part not given",
         std::nullopt,
         {part("clap", 100), part("vst3", 0)},
         9,
         std::nullopt},
        {"unchosen part not given",
         std::vector<Format>{Format::Clap},
         {part("clap", 100), part("vst3", 0)},
         9,
         100},
        {"no part chosen",
         std::vector<Format>{Format::Vst3},
         {part("clap", 100), part("aax", 5)},
         9,
         0},
        {"build without parts", std::nullopt, {}, 700, 700},
        {"build without parts or size", std::nullopt, {}, 0, std::nullopt},
    };
    Engine engine = open_engine();
    for (const Case& c : cases) {
        // The one engine serves every case, so the stored choice is set again each time and no
        // case inherits the previous case's formats.
        engine.state.formats = c.formats;
        idx::Build build{.platform = "any",
                         .file = "b.zip",
                         .size = 1,
                         .sha256 = std::string_view(digest),
                         .commit = "c",
                         .formats = {},
                         .parts = c.parts,
                         .installed = c.build_installed};
        EXPECT_EQ(engine.installed_size(build), c.size) << c.name;
    }
}

// With nothing stored, both Clap and Vst3 apply, in that order.
TEST_F(ListingTest, FormatsInEffectAreTheStoredChoiceOrBoth) {
    Engine engine = open_engine();
    EXPECT_EQ(engine.formats_in_effect(), (std::vector<Format>{Format::Clap, Format::Vst3}));
    engine.state.formats = std::vector<Format>{Format::Vst3};
    EXPECT_EQ(engine.formats_in_effect(), std::vector<Format>{Format::Vst3});
}

}  // namespace
}  // namespace vokra_daxel::testing
