/*
 * Runs a whole session against the sample catalogue. It installs basso in CLAP only with its
 * sounds, then the Loop Lab app with its launcher entry, then updates the sounds to a version
 * without the kit. Along the way it checks the archives fetched, every placed file byte for byte
 * against the archives, the recorded paths, and the state on disk. Small helpers pick a product
 * from a plan, derive the update, make paths relative and read archive entries.
 */
#include <algorithm>

#include "installer/platform/desktop_entry.hpp"
#include "tools/testkit/engine_fixture.hpp"
#include "tools/testkit/sample_catalogue.hpp"

namespace vokra_daxel::testing {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

kit::ProductPlan& plan_of(kit::CataloguePlan& plan, std::string_view id) {
    // The id must be in the plan: the iterator found is dereferenced without a check.
    return *std::ranges::find_if(plan.products,
                                 [&](const auto& product) { return product.id == id; });
}

// The sample catalogue at sequence 2, where the sounds' version 1.1.0 drops the kit and its folder.
kit::CataloguePlan catalogue_with_sounds_update() {
    kit::CataloguePlan plan = kit::sample_catalogue();
    plan.sequence = 2;
    kit::ProductPlan& sounds = plan_of(plan, "com.vokra.basso-sounds");
    // The update is a copy of the first version, so it differs only in version, archive name and
    // the Kits entries.
    kit::VersionPlan update = sounds.versions.at(0);
    update.version = "1.1.0";
    kit::ArchivePlan& archive = update.builds.at(0).archive;
    archive.file = "basso-sounds/basso-sounds-1.1.0.tar.gz";
    // Removing every entry whose path contains "/Kits" drops both the kit file and its folder
    // entry.
    std::erase_if(archive.entries,
                  [](const auto& entry) { return entry.path.find("/Kits") != std::string::npos; });
    // The update is appended after the first version.
    sounds.versions.push_back(std::move(update));
    return plan;
}

std::vector<std::string> relative(const std::vector<std::string>& paths, const fs::path& root,
                                  bool sorted) {
    // Sorting is asked for where only the set of paths matters, and skipped where their order is
    // checked.
    std::vector<std::string> texts;
    for (const std::string& path : paths)
        texts.push_back(fs::path(path).lexically_relative(root).native());
    if (sorted) std::ranges::sort(texts);
    return texts;
}

std::vector<kit::ArchiveEntry> entries_of(const std::string& archive) {
    auto entries = kit::read_archive(archive);
    // Throwing fails the test with the reader's error text.
    if (!entries) throw std::runtime_error(entries.error());
    return std::move(*entries);
}

// Only the files of a tree, without its folders.
Files files_of(const Files& all) {
    Files files;
    // placed_tree marks folders as "<folder>", and those are dropped here.
    for (const auto& [name, what] : all)
        if (what != "<folder>") files.emplace(name, what);
    return files;
}

class InstallEndToEndTest : public EngineTest {};

TEST_F(InstallEndToEndTest, PluginWithItsSoundsAndAnAppArePlacedRecordedAndUpdated) {
    const kit::Catalogue first = kit::build_catalogue(kit::sample_catalogue());
    serve(first);
    // With a menu folder set, an app's launcher entry is written into it.
    places.menu = temp / "menu";
    Engine engine = online_engine();
    // CLAP alone is written to disk before installing, so only basso's clap and common parts are
    // fetched.
    engine.state.formats = std::vector<Format>{Format::Clap};
    must(engine.write_state());

    // The plug-in in CLAP alone, and the sounds that serve it.
    EXPECT_EQ(
        must(engine.install_with_companions("basso", std::nullopt)),
        (std::vector<Outcome>{{"com.vokra.basso", "basso", std::nullopt, "1.2.0"},
                              {"com.vokra.basso-sounds", "basso-sounds", std::nullopt, "1.0.0"}}));
    // index.json and index.sig come from online_engine. Basso's vst3 part is never asked for.
    EXPECT_EQ(fetched(),
              (std::vector<std::string>{"index.json", "index.sig", "basso/basso-1.2.0-clap.zip",
                                        "basso/basso-1.2.0-common.zip",
                                        "basso-sounds/basso-sounds-1.0.0.tar.gz"}));
    // The expected contents are taken from the served archives themselves, file entries only.
    const Files archive_files = [&] {
        Files files;
        for (const char* archive : {"basso/basso-1.2.0-clap.zip", "basso/basso-1.2.0-common.zip",
                                    "basso-sounds/basso-sounds-1.0.0.tar.gz"})
            for (const auto& entry : entries_of(first.archives.at(archive)))
                if (entry.type == kit::ArchiveEntry::Type::File) files[entry.path] = entry.data;
        return files;
    }();
    // Presets go under presets/<id>/factory/<version>, content under content/<its folder>, and the
    // bundle and control map under clap.
    EXPECT_EQ(
        files_of(placed_tree()),
        (Files{{"clap/Basso.clap/Contents/Info.plist",
                archive_files.at("Basso/Basso.clap/Contents/Info.plist")},
               {"clap/Basso.clap/Contents/MacOS/Basso",
                archive_files.at("Basso/Basso.clap/Contents/MacOS/Basso")},
               {"clap/Basso.control-map.json", archive_files.at("Basso/Basso.control-map.json")},
               {"presets/com.vokra.basso/factory/1.2.0/Deep Sub.vkpreset",
                archive_files.at("Basso/Basso.presets/Deep Sub.vkpreset")},
               {"presets/com.vokra.basso/factory/1.2.0/Round Pluck.vkpreset",
                archive_files.at("Basso/Basso.presets/Round Pluck.vkpreset")},
               {"presets/com.vokra.basso/factory/1.2.0/Growl.vkpreset",
                archive_files.at("Basso/Basso.presets/Growl.vkpreset")},
               {"content/basso-sounds/Read Me.txt", archive_files.at("Basso Sounds/Read Me.txt")},
               {"content/basso-sounds/Samples/Sub C1.wav",
                archive_files.at("Basso Sounds/Samples/Sub C1.wav")},
               {"content/basso-sounds/Samples/Sub C2.wav",
                archive_files.at("Basso Sounds/Samples/Sub C2.wav")},
               {"content/basso-sounds/Kits/Night Drive.vkkit",
                archive_files.at("Basso Sounds/Kits/Night Drive.vkkit")}}));
    // The plug-in records its bundle, control map and preset folder, not the files inside them.
    EXPECT_EQ(relative(engine.state.installed.at("com.vokra.basso").paths, temp.path(), true),
              (std::vector<std::string>{"clap/Basso.clap", "clap/Basso.control-map.json",
                                        "presets/com.vokra.basso/factory/1.2.0"}));
    // Content records every file it placed.
    EXPECT_EQ(
        relative(engine.state.installed.at("com.vokra.basso-sounds").paths, temp.path(), true),
        (std::vector<std::string>{
            "content/basso-sounds/Kits/Night Drive.vkkit", "content/basso-sounds/Read Me.txt",
            "content/basso-sounds/Samples/Sub C1.wav", "content/basso-sounds/Samples/Sub C2.wav"}));

    // The app, with its launcher entry pointed at the placed program.
    EXPECT_EQ(must(engine.install_with_companions("looplab", std::nullopt)),
              (std::vector<Outcome>{{"com.vokra.loop-lab", "looplab", std::nullopt, "1.0.0"}}));
    const fs::path app = places.apps / "Loop Lab.app";
    // Unsorted on purpose: the app's folder is recorded first, then its menu entry.
    EXPECT_EQ(relative(engine.state.installed.at("com.vokra.loop-lab").paths, temp.path(), false),
              (std::vector<std::string>{"apps/Loop Lab.app", "menu/looplab.desktop"}));
    // The menu entry is the bundle's own entry rewritten by point_desktop_entry to the placed
    // program. Its Exec line quotes that program's full path.
    EXPECT_EQ(file_text(temp / "menu/looplab.desktop"),
              point_desktop_entry(file_text(app / "looplab.desktop"), app / "looplab").value());
    EXPECT_NE(file_text(temp / "menu/looplab.desktop")
                  .find("Exec=\"" + (app / "looplab").native() + "\""),
              std::string::npos);

    // The sounds' update drops the kit: the file and the folder it leaves empty go.
    serve(catalogue_with_sounds_update());
    must(engine.refresh());
    // The outcome's from and to show the update from 1.0.0 to 1.1.0.
    EXPECT_EQ(must(engine.install("basso-sounds", std::nullopt)),
              (Outcome{"com.vokra.basso-sounds", "basso-sounds", "1.0.0", "1.1.0"}));
    // The kit file is taken out, and its folder goes with it because that leaves it empty.
    EXPECT_FALSE(fs::exists(places.content / "basso-sounds/Kits"));
    EXPECT_TRUE(fs::exists(places.content / "basso-sounds/Samples/Sub C1.wav"));
    EXPECT_EQ(
        relative(engine.state.installed.at("com.vokra.basso-sounds").paths, temp.path(), true),
        (std::vector<std::string>{"content/basso-sounds/Read Me.txt",
                                  "content/basso-sounds/Samples/Sub C1.wav",
                                  "content/basso-sounds/Samples/Sub C2.wav"}));

    // What is on disk matches memory exactly, and nothing is left in staging or downloads.
    EXPECT_EQ(must(read_state(places.home)), engine.state);
    EXPECT_TRUE(tree(places.home / "staging").empty());
    EXPECT_TRUE(tree(places.home / "downloads").empty());
}

}  // namespace
}  // namespace vokra_daxel::testing
