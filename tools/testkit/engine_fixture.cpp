/*
 * Helps engine tests run against a loopback service. places_in puts every folder of the engine
 * under one root, and single_product builds a plan with one version and one build. EngineTest
 * joins a temporary folder, the service and those places. A test serves a catalogue, opens an
 * engine on the service's base address, then reads back the state written, the files placed and
 * the paths fetched.
 */
#include "tools/testkit/engine_fixture.hpp"

#include <cstdlib>

namespace vokra_daxel::testing {

namespace fs = std::filesystem;

Places places_in(const fs::path& root, bool menu) {
    // The menu stays empty unless one is asked for.
    Places places{root / "home", root / "clap",    root / "vst3", root / "presets",
                  root / "apps", root / "content", std::nullopt};
    if (menu) places.menu = root / "menu";
    return places;
}

kit::ProductPlan single_product(std::string id, std::string name, idx::Kind kind,
                                std::string version, std::string file,
                                std::vector<kit::ArchiveEntry> entries) {
    kit::BuildPlan build{.platform = "macos-universal",
                         .archive = {std::move(file), kit::with_parent_folders(entries)}};
    return kit::ProductPlan{.id = std::move(id),
                            .name = std::move(name),
                            .kind = kind,
                            .versions = {kit::VersionPlan{.version = std::move(version),
                                                          .builds = {std::move(build)}}}};
}

// places is built from temp's path, so temp must come before places in the class's member order.
EngineTest::EngineTest() : places(places_in(temp.path())) {
    // A proxy set on the machine must never reach the loopback service.
    for (const char* name :
         {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        ::unsetenv(name);
}

void EngineTest::serve(const kit::Catalogue& catalogue) {
    service.set_files(kit::catalogue_files(catalogue));
}

Engine EngineTest::open_engine() { return must(Engine::open(places, Http(service.base()))); }

Engine EngineTest::online_engine() {
    Engine engine = open_engine();
    const IndexStatus status = must(engine.refresh());
    // A refresh that succeeds but reports being offline fails the test, with the engine's reason
    // attached.
    if (!status.online) throw std::runtime_error("offline: " + status.offline.value_or(""));
    return engine;
}

std::string EngineTest::state_text() const { return file_text(places.home / "state.json"); }

std::map<std::string, std::string> EngineTest::placed_tree() const {
    std::map<std::string, std::string> all;
    // The menu folder is read under temp's path whether or not places has one; tree gives nothing
    // for a missing folder.
    for (const fs::path& folder : {places.clap, places.vst3, places.presets, places.apps,
                                   places.content, temp.path() / "menu"})
        for (auto& [name, what] : tree(folder))
            all[(folder.filename() / name).native()] = std::move(what);
    return all;
}

std::vector<std::string> EngineTest::fetched() const {
    std::vector<std::string> paths;
    // Drops the leading '/', so "/index.json" becomes "index.json".
    for (const auto& request : service.requests()) paths.push_back(request.target.substr(1));
    return paths;
}

}  // namespace vokra_daxel::testing
