#pragma once
// Black-box tests of the program: the built `vokra-daxel` runs as a child process with every
// folder variable (and HOME) pointing into one temporary folder, against the `sample-service`
// program serving a signed catalogue from that folder; each run gives its standard output,
// standard error and exit status.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "tools/testkit/catalogue.hpp"
#include "tools/testkit/child_process.hpp"
#include "tools/testkit/temp_folder.hpp"

namespace vokra_daxel::testing {

namespace kit = vokra_daxel_testkit;
using kit::ChildRun;

// The built program and the sample service.
std::filesystem::path program();
std::filesystem::path sample_service();

// The usage error as the program writes it to standard error.
std::string usage_line();

// An address where nothing listens.
std::string closed_address();

class CliTest : public ::testing::Test {
protected:
    // Starts the sample service on the sample catalogue; VOKRA_DAXEL_SERVICE names it.
    CliTest();
    // The same with these options of the sample service ("--auto-reply", "--limit", "--clock").
    explicit CliTest(const std::vector<std::string>& service_options);

    // Serves the catalogue's files instead of what was served; a built catalogue may have been
    // changed after building.
    void serve(const kit::CataloguePlan& plan);
    void serve(const kit::Catalogue& built);
    // Serves these bytes under the path, replacing what was served there.
    void serve_file(const std::string& path, const std::string& bytes) const;

    // Runs the program with the words and `environment`, and waits for it.
    ChildRun run(const std::vector<std::string>& words) const;
    // The same with its standard output closed before it starts.
    ChildRun run_with_output_closed(const std::vector<std::string>& words) const;

    // Posts the body to one of the service's maker/ endpoints; the answer's status and body.
    std::pair<int, std::string> maker(const std::string& path, const std::string& body) const;
    // Every request the service has answered so far: {"method", "target", "body"} each.
    nlohmann::json service_log() const;

    // Writes "state.json" into the home folder as the program would find it.
    void write_state(const std::string& json) const;
    // A product's record in "state.json" (null when it has none) and its installed version
    // ("" when it has none).
    nlohmann::json installed_record(const std::string& id) const;
    std::string installed_version(const std::string& id) const;
    // Parses standard output as one JSON document; the test fails when it is not exactly one
    // (with one final line feed) or when anything went to standard error.
    static nlohmann::json one_json_document(const ChildRun& run);

    TempFolder temp;
    std::filesystem::path catalogue;  // the folder the service serves
    std::filesystem::path home;       // VOKRA_DAXEL_HOME
    std::unique_ptr<kit::BackgroundChild> service;
    std::string service_base;         // "http://127.0.0.1:PORT/"
    kit::EnvironmentMap environment;  // what the program starts with; tests may change it
};

}  // namespace vokra_daxel::testing
