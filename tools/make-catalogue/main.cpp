// make-catalogue: writes the sample catalogue (index.json, index.sig and the archives) into a
// folder, the files the sample service serves.
//
//   make-catalogue <folder> [<seed file>]
//
// The index is signed with the key of the seed file (the standard Base64 of a 32-byte Ed25519
// seed), by default the test key in tests/fixtures/.

#include <cstdio>
#include <filesystem>
#include <string>

#include "tools/testkit/catalogue.hpp"
#include "tools/testkit/fixtures.hpp"
#include "tools/testkit/sample_catalogue.hpp"

namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "make-catalogue: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    namespace kit = vokra_daxel_testkit;
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: make-catalogue <folder> [<seed file>]\n");
        return 2;
    }
    const auto seed = kit::read_seed(argc == 3 ? std::filesystem::path(argv[2])
                                               : kit::fixture_path("index-test-key.seed"));
    if (!seed) return fail(seed.error());

    const kit::Catalogue catalogue = kit::build_catalogue(kit::sample_catalogue());
    const auto written = kit::write_files(kit::catalogue_files(catalogue, *seed), argv[1]);
    if (!written) return fail(written.error());
    return 0;
}
