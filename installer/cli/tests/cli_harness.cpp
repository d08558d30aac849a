/*
 * Runs each CLI test against its own sample service. The constructor writes the sample catalogue's
 * files into the temporary folder and starts the service on that folder with any extra options. It
 * reads the service's address from its first output line and builds the environment that every run
 * of the program gets. Tests then run the program through run or run_with_output_closed, steer or
 * inspect the service through its maker/ endpoints, and read or seed state.json in the home
 * folder. serve and serve_file replace what the running service serves between runs.
 */
#include "installer/cli/tests/cli_harness.hpp"

#include <httplib.h>

#include "installer/cli/answer.hpp"
#include "tools/test-service/socket.hpp"
#include "tools/test-service/test_service.hpp"
#include "tools/testkit/sample_catalogue.hpp"

namespace vokra_daxel::testing {

std::filesystem::path program() { return VOKRA_DAXEL_PROGRAM; }
std::filesystem::path sample_service() { return VOKRA_DAXEL_SAMPLE_SERVICE; }

std::string usage_line() { return "vokra-daxel: " + std::string(usage_text) + "\n"; }

std::string closed_address() {
    // Held for the rest of the test, so that no other program's service can appear there.
    return "http://127.0.0.1:" + std::to_string(vokra_daxel_test_service::held_closed_port()) + "/";
}

CliTest::CliTest() : CliTest(std::vector<std::string>{}) {}

CliTest::CliTest(const std::vector<std::string>& service_options)
    : catalogue(temp / "catalogue"), home(temp / "home") {
    serve(kit::sample_catalogue());
    std::vector<std::string> words{"--catalogue", catalogue.native()};
    words.insert(words.end(), service_options.begin(), service_options.end());
    service = std::make_unique<kit::BackgroundChild>(sample_service(), words);
    // The service's first output line is its base address; no line, or one that is not a loopback
    // HTTP address, throws and fails the test before any run.
    const auto base = service->read_line();
    if (!base || !base->starts_with("http://127.0.0.1:"))
        throw std::runtime_error("the sample service gave no address");
    service_base = *base;

    environment = kit::this_environment();
    // Starting from the test runner's own environment, every variable that could point the program
    // at a real home, a real folder, a display, a proxy or another service is dropped, so runs
    // depend only on what the lines below set.
    std::erase_if(environment, [](const auto& variable) {
        const std::string& name = variable.first;
        // Without a display the program never opens a real window, even when a test starts it
        // without a command.
        return name.starts_with("VOKRA_DAXEL_") || name == "HOME" || name.ends_with("_proxy") ||
               name.ends_with("_PROXY") || name == "DISPLAY" || name == "WAYLAND_DISPLAY";
    });
    environment["HOME"] = (temp / "user").native();
    environment["VOKRA_DAXEL_HOME"] = home.native();
    // Each folder variable points at a lower-case folder of the same name in the temporary folder,
    // e.g. VOKRA_DAXEL_CLAP becomes temp/clap, which is where tests look for placed files.
    for (const char* folder : {"CLAP", "VST3", "PRESETS", "APPS", "CONTENT", "MENU"}) {
        std::string lower = folder;
        // Casting to unsigned char keeps std::tolower defined for every byte value.
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        environment[std::string("VOKRA_DAXEL_") + folder] = (temp / lower).native();
    }
    environment["VOKRA_DAXEL_SERVICE"] = service_base;
}

void CliTest::serve(const kit::CataloguePlan& plan) { serve(kit::build_catalogue(plan)); }

void CliTest::serve(const kit::Catalogue& built) {
    // Clearing the folder first stops files of an earlier catalogue that the new one lacks from
    // still being served; a failed write throws with its message.
    std::filesystem::remove_all(catalogue);
    const auto written = kit::write_files(kit::catalogue_files(built), catalogue);
    if (!written) throw std::runtime_error(written.error());
}

void CliTest::serve_file(const std::string& path, const std::string& bytes) const {
    write_file(catalogue / path, bytes);
}

ChildRun CliTest::run(const std::vector<std::string>& words) const {
    return kit::run_child(program(), words, {.environment = environment});
}

ChildRun CliTest::run_with_output_closed(const std::vector<std::string>& words) const {
    return kit::run_child(program(), words, {.environment = environment, .close_output = true});
}

std::pair<int, std::string> CliTest::maker(const std::string& path, const std::string& body) const {
    httplib::Client client(service_base.substr(0, service_base.size() - 1));
    const auto answer = client.Post("/maker/" + path, body, "application/json");
    // Status 0, which no HTTP answer has, marks a request that got no answer at all.
    if (!answer) return {0, ""};
    return {answer->status, answer->body};
}

nlohmann::json CliTest::service_log() const {
    httplib::Client client(service_base.substr(0, service_base.size() - 1));
    const auto answer = client.Get("/maker/log");
    if (!answer || answer->status != 200) return nullptr;
    // Parsing without exceptions turns a body that is not JSON into a discarded value instead of
    // throwing; a failed request or any status but 200 gives null.
    return nlohmann::json::parse(answer->body, nullptr, false);
}

void CliTest::write_state(const std::string& json) const {
    std::filesystem::create_directories(home);
    write_file(home / "state.json", json);
}

nlohmann::json CliTest::installed_record(const std::string& id) const {
    // json::parse and at() throw when state.json is not valid JSON or has no "installed" object;
    // an id missing from it gives null instead.
    const nlohmann::json state = nlohmann::json::parse(file_text(home / "state.json"));
    const auto& installed = state.at("installed");
    return installed.contains(id) ? installed.at(id) : nlohmann::json();
}

std::string CliTest::installed_version(const std::string& id) const {
    const nlohmann::json record = installed_record(id);
    // A record without a "version" makes at() throw; no record at all gives "".
    return record.is_null() ? "" : record.at("version").get<std::string>();
}

nlohmann::json CliTest::one_json_document(const ChildRun& run) {
    // The checks are non-fatal, so the caller's own comparison still runs. Parsing the whole
    // output throws on anything after the first document, so two documents fail here too. The null
    // returned then fails the caller's comparison as well.
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(run.out.ends_with("}\n")) << run.out;
    try {
        return nlohmann::json::parse(run.out);
    } catch (const nlohmann::json::exception& error) {
        ADD_FAILURE() << "not one JSON document (" << error.what() << "):\n" << run.out;
        return nullptr;
    }
}

}  // namespace vokra_daxel::testing
