// The order in which the engine's changes reach the disk, as the platform layer's file watcher
// sees them: what a power cut at any moment would leave.

#include <functional>

#include "installer/files/path_prefix.hpp"
#include "installer/platform/platform.hpp"
#include "tools/testkit/engine_fixture.hpp"
#include "tools/testkit/product_plans.hpp"

namespace vokra_daxel::testing {
namespace {

namespace fs = std::filesystem;
using idx::Kind;
using Entries = std::vector<kit::ArchiveEntry>;

// A product with one archive per version, each holding what `entries` gives for the version.
kit::ProductPlan versions_of(const std::string& name, Kind kind,
                             const std::vector<std::string>& versions,
                             const std::function<Entries(const std::string&)>& entries) {
    kit::ProductPlan plan{.id = "com.vokra." + name, .name = name, .kind = kind};
    for (const std::string& version : versions)
        plan.versions.push_back(kit::VersionPlan{
            .version = version,
            .builds = {kit::BuildPlan{.archive = {name + "-" + version + ".zip",
                                                  kit::with_parent_folders(entries(version))}}}});
    return plan;
}

class DiskOrderTest : public EngineTest {
protected:
    // The set-aside copies lying in the folders the engine places into.
    int former_copies() const {
        int count = 0;
        for (const auto& [name, what] : placed_tree())
            if (name.ends_with(".vokra-old")) ++count;
        return count;
    }

    // What the engine does to the disk while `work` runs, as lines: "placed" for each rename out
    // of the staging folder, "entry renamed into place" for one into the menu folder, "flush
    // file" for a file flushed (but those of the state file), "flush, former copies N" for a
    // file system flushed while N set-aside copies lie in the placed folders, and "state: ..."
    // for each state written, as `recorded` describes it.
    std::vector<std::string> disk_events(const std::function<void()>& work,
                                         const std::function<std::string(const State&)>& recorded) {
        const fs::path state_file = places.home / "state.json";
        std::vector<std::string> seen;
        platform::watch_files([&](const platform::FileEvent& event) {
            using Kind = platform::FileEvent::Kind;
            if (event.kind == Kind::FlushFile) {
                seen.push_back("flush file");
            } else if (event.kind == Kind::FlushFileSystem) {
                seen.push_back("flush, former copies " + std::to_string(former_copies()));
            } else if (event.kind == Kind::Rename && event.to == state_file) {
                if (!seen.empty() && seen.back() == "flush file") seen.pop_back();
                const auto state = read_state(places.home);
                seen.push_back("state: " + (state ? recorded(*state) : "unreadable"));
            } else if (event.kind == Kind::Rename && strictly_inside(event.path, places.home)) {
                if (strictly_inside(event.path, places.home / "staging")) seen.push_back("placed");
            } else if (event.kind == Kind::Rename && places.menu &&
                       strictly_inside(event.to, *places.menu)) {
                seen.push_back("entry renamed into place");
            }
        });
        work();
        platform::watch_files({});
        return seen;
    }
};

// Whatever an installation places, each file, bundle or entry reaches the disk before the state
// records it: placed files are flushed while the former copies are still set aside (content
// placed file by file too), the state records a format's new bundles only once they are on the
// disk (not before they are placed), and a launcher entry is written to a new file, flushed and
// renamed over the old one. The former copies go once the new version is recorded.
TEST_F(DiskOrderTest, WhatIsPlacedReachesTheDiskBeforeTheStateRecordsItAndFormerCopiesGoAfter) {
    struct Case {
        const char* name;
        kit::ProductPlan product;
        bool menu;
        std::function<void(Engine&)> before;
        std::function<void(Engine&)> work;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"content updated file by file",
         [] {
             kit::ProductPlan kit = versions_of("kit", Kind::Content, {"1.0", "2.0"}, [](auto v) {
                 return Entries{kit::file_entry("Kit/a/1.wav", "1 of " + v),
                                kit::file_entry("Kit/common/x.txt", "x of " + v)};
             });
             kit.folder = "kit";
             return kit;
         }(),
         false,
         [](Engine& engine) { must(engine.install("kit", "1.0")); },
         [](Engine& engine) { must(engine.install("kit", std::nullopt)); },
         {"state: 1.0, 2 paths", "state: 1.0, 2 paths, placing 1", "placed", "placed",
          "flush, former copies 2", "state: 2.0, 2 paths"}},
        {"a format added",
         plugin_plan("synth", "Synth", {"1.0"}),
         false,
         [](Engine& engine) {
             must(engine.set_formats({Format::Vst3}));
             must(engine.install("synth", std::nullopt));
         },
         [](Engine& engine) { must(engine.set_formats({Format::Clap, Format::Vst3})); },
         {"state: 1.0, 2 paths", "state: 1.0, 2 paths", "state: 1.0, 2 paths, placing 4",
          "placed", "placed", "placed", "placed", "flush, former copies 2",
          "state: 1.0, 4 paths"}},
        {"an app with a launcher entry updated",
         versions_of("loop", Kind::App, {"1.0", "2.0"},
                     [](auto v) {
                         return Entries{
                             kit::file_entry("Loop.app/loop", "#!/bin/sh\necho " + v + "\n", 0755),
                             kit::file_entry("Loop.app/loop.desktop",
                                             "[Desktop Entry]\nName=Loop " + v + "\nExec=loop\n")};
                     }),
         true,
         [](Engine& engine) { must(engine.install("loop", "1.0")); },
         [](Engine& engine) { must(engine.install("loop", std::nullopt)); },
         {"state: 1.0, 2 paths", "state: 1.0, 2 paths, placing 2", "placed", "flush file",
          "entry renamed into place", "flush, former copies 1", "state: 2.0, 2 paths"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        places = places_in(folder.path(), c.menu);
        serve(kit::CataloguePlan{.products = {c.product}});
        Engine engine = online_engine();
        c.before(engine);
        const std::string id = c.product.id;

        const auto seen = disk_events([&] { c.work(engine); },
                                      [&](const State& state) {
                                          const Installed& installed = state.installed.at(id);
                                          std::string text =
                                              installed.version + ", " +
                                              std::to_string(installed.paths.size()) + " paths";
                                          if (!state.placing.empty())
                                              text += ", placing " +
                                                      std::to_string(state.placing.size());
                                          return text;
                                      });

        EXPECT_EQ(seen, c.expected);
        EXPECT_EQ(former_copies(), 0);
        if (c.menu) {
            EXPECT_EQ(file_text(*places.menu / "loop.desktop"),
                      "[Desktop Entry]\nName=Loop 2.0\nExec=\"" +
                          (places.apps / "Loop.app" / "loop").native() + "\"\n");
            EXPECT_EQ(tree(*places.menu).size(), 1u);
        }
    }
}

// A command's last state write is on the disk before the command returns: its folder is flushed
// after the rename that gives the state its name, and nothing of the state comes after.
TEST_F(DiskOrderTest, LastStateWriteOfACommandIsFlushedWithItsFolder) {
    const struct {
        const char* name;
        std::function<void(Engine&)> work;
    } cases[] = {
        {"remove", [](Engine& engine) { must(engine.remove("synth")); }},
        {"remove everything", [](Engine& engine) { must(engine.remove_everything(std::nullopt)); }},
        {"install", [](Engine& engine) { must(engine.install("synth", std::nullopt)); }},
    };
    serve(kit::CataloguePlan{.products = {plugin_plan("synth", "Synth", {"1.0", "2.0"})}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        places = places_in(folder.path());
        Engine engine = online_engine();
        must(engine.install("synth", "1.0"));
        const fs::path state_file = places.home / "state.json";
        std::vector<std::string> seen;
        platform::watch_files([&](const platform::FileEvent& event) {
            using Kind = platform::FileEvent::Kind;
            if (event.kind == Kind::Rename && event.to == state_file) {
                seen.push_back("state renamed into place");
            } else if (event.kind == Kind::FlushFolder) {
                seen.push_back(event.path == places.home ? "home folder flushed" : "?");
            }
        });
        c.work(engine);
        platform::watch_files({});

        ASSERT_GE(seen.size(), 2u);
        EXPECT_EQ(std::vector<std::string>(seen.end() - 2, seen.end()),
                  (std::vector<std::string>{"state renamed into place", "home folder flushed"}));
    }
}

// What a command takes out of the products' folders is gone on the disk before the state that no
// longer records it is written (and, for removing everything, once the home folder has gone): a
// power cut never brings it back unrecorded.
TEST_F(DiskOrderTest, WhatIsTakenOutIsGoneOnTheDiskBeforeTheStateForgetsIt) {
    const struct {
        const char* name;
        std::function<void(Engine&)> before;
        std::function<void(Engine&)> work;
        std::vector<std::string> expected;
    } cases[] = {
        {"remove", [](Engine& engine) { must(engine.install("synth", std::nullopt)); },
         [](Engine& engine) { must(engine.remove("synth")); },
         {"taken out", "taken out", "taken out", "taken out", "flush", "state: nothing"}},
        {"a format dropped", [](Engine& engine) { must(engine.install("synth", std::nullopt)); },
         [](Engine& engine) { must(engine.set_formats({Format::Vst3})); },
         {"state: synth 4 paths", "taken out", "taken out", "flush", "state: synth 2 paths"}},
        {"a version that places less",
         [](Engine& engine) { must(engine.install("kit", "1.0")); },
         [](Engine& engine) { must(engine.install("kit", std::nullopt)); },
         {"state: kit 2 paths", "state: kit 2 paths, placing 1", "flush", "state: kit 1 paths, taking out 1",
          "taken out", "flush", "state: kit 1 paths"}},
        {"remove everything", [](Engine& engine) { must(engine.install("synth", std::nullopt)); },
         [](Engine& engine) { must(engine.remove_everything(std::nullopt)); },
         {"taken out", "taken out", "taken out", "taken out", "flush", "state: nothing",
          "flush"}},
    };
    kit::ProductPlan kit = versions_of("kit", Kind::Content, {"1.0", "2.0"}, [](auto v) {
        Entries entries{kit::file_entry("Kit/a.wav", "a of " + v)};
        if (v == "1.0") entries.push_back(kit::file_entry("Kit/old/b.wav", "b of " + v));
        return entries;
    });
    kit.folder = "kit";
    serve(kit::CataloguePlan{.products = {plugin_plan("synth", "Synth", {"1.0"}), kit}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        places = places_in(folder.path());
        Engine engine = online_engine();
        c.before(engine);
        const fs::path state_file = places.home / "state.json";
        std::vector<std::string> seen;
        platform::watch_files([&](const platform::FileEvent& event) {
            using Kind = platform::FileEvent::Kind;
            if (event.kind == Kind::FlushFileSystem) {
                seen.push_back("flush");
            } else if (event.kind == Kind::Rename && event.to == state_file) {
                const auto state = read_state(places.home);
                if (!state) {
                    seen.push_back("state: unreadable");
                    return;
                }
                std::string text = "state:";
                if (state->installed.empty()) text += " nothing";
                for (const auto& [id, installed] : state->installed)
                    text += " " + id.substr(id.rfind('.') + 1) + " " +
                            std::to_string(installed.paths.size()) + " paths";
                if (!state->placing.empty())
                    text += ", placing " + std::to_string(state->placing.size());
                if (!state->taking_out.empty())
                    text += ", taking out " + std::to_string(state->taking_out.size());
                seen.push_back(text);
            } else if (event.kind == Kind::Rename &&
                       !strictly_inside(event.path, places.home) &&
                       !event.path.filename().native().ends_with(".vokra-old") &&
                       !event.to.filename().native().ends_with(".vokra-old") &&
                       event.to.parent_path() == event.path.parent_path() &&
                       !strictly_inside(event.to, places.home)) {
                seen.push_back("taken out");
            }
        });
        c.work(engine);
        platform::watch_files({});

        EXPECT_EQ(seen, c.expected);
    }
}

}  // namespace
}  // namespace vokra_daxel::testing
