#pragma once
// A loopback service serving a signed catalogue and an engine whose folders all lie in one
// temporary folder, for the engine's tests.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "installer/engine/engine.hpp"
#include "tools/testkit/file_helpers.hpp"
#include "tools/test-service/test_service.hpp"
#include "tools/testkit/catalogue.hpp"

namespace vokra_daxel::testing {

namespace kit = vokra_daxel_testkit;
namespace idx = vokra_daxel_index;

// The value of a result; a failed one ends the test with the error's text.
template <class T>
T must(Result<T> result) {
    if (!result) throw std::runtime_error("unexpected error: " + result.error().text());
    if constexpr (!std::is_void_v<T>) return std::move(*result);
}

// Every folder of the engine inside root; a menu folder only when asked for.
Places places_in(const std::filesystem::path& root, bool menu = false);

// A one-version product of the given kind with one archive for "macos-universal".
kit::ProductPlan single_product(std::string id, std::string name, idx::Kind kind,
                                std::string version, std::string file,
                                std::vector<kit::ArchiveEntry> entries);

class EngineTest : public ::testing::Test {
protected:
    EngineTest();

    // Serves the catalogue's archives, "index.json" and "index.sig" (replacing what was served).
    void serve(const kit::Catalogue& catalogue);
    void serve(const kit::CataloguePlan& plan) { serve(kit::build_catalogue(plan)); }

    // An engine on `places` and the service; the test fails when it can't be opened.
    Engine open_engine();
    // An engine that has read the served index.
    Engine online_engine();

    // The bytes of "state.json".
    std::string state_text() const;
    // Every file below the folders the engine places into (not the home folder).
    std::map<std::string, std::string> placed_tree() const;
    // The paths the service was asked for, in order, without their leading "/".
    std::vector<std::string> fetched() const;

    TempFolder temp;
    vokra_daxel_test_service::TestService service;
    Places places;
};

}  // namespace vokra_daxel::testing
