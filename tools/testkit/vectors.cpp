/*
 * Loads the Ed25519 test vector files from the fixtures as JSON and turns each case into an
 * Ed25519Vector. Each vector holds the key and signature converted from hex to Base64, and the
 * message as raw bytes.
 */
#include "tools/testkit/vectors.hpp"

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "tools/testkit/fixtures.hpp"
#include "tools/testkit/hex.hpp"
#include "tools/testkit/sign_index.hpp"

namespace vokra_daxel_testkit {

namespace {

// A file that can't be read aborts the run; malformed JSON makes parse throw.
nlohmann::json read_vector_file(const char* name) {
    const auto text = read_file(fixture_path(std::string("vectors/") + name));
    if (!text) {
        std::fprintf(stderr, "%s\n", text.error().c_str());
        std::abort();
    }
    return nlohmann::json::parse(*text);
}

std::string base64_of_hex(const std::string& hex) { return base64(from_hex(hex)); }

}  // namespace

std::vector<Ed25519Vector> read_wycheproof_vectors() {
    std::vector<Ed25519Vector> out;
    const nlohmann::json file = read_vector_file("wycheproof-ed25519.json");
    // Each group shares one public key, which is converted once for all its tests; any result
    // other than "valid" counts as invalid.
    for (const auto& group : file.at("testGroups")) {
        const std::string key = base64_of_hex(group.at("publicKey").at("pk"));
        for (const auto& test : group.at("tests"))
            out.push_back({"wycheproof " + std::to_string(test.at("tcId").get<int>()), key,
                           base64_of_hex(test.at("sig")),
                           from_hex(test.at("msg").get<std::string>()),
                           test.at("result") == "valid"});
    }
    return out;
}

std::vector<Ed25519Vector> read_edge_case_vectors() {
    std::vector<Ed25519Vector> out;
    const nlohmann::json file = read_vector_file("edge-cases-ed25519.json");
    // The name uses the count so far, so cases are numbered from 0 in file order, and only the
    // fourth, "edge case 3", is marked valid.
    for (const auto& test : file)
        out.push_back({"edge case " + std::to_string(out.size()), base64_of_hex(test.at("pub_key")),
                       base64_of_hex(test.at("signature")),
                       from_hex(test.at("message").get<std::string>()), out.size() == 3});
    return out;
}

}  // namespace vokra_daxel_testkit
