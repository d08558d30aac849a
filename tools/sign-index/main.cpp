// sign-index: signs a product index the way the maker's service does.
//
//   sign-index <index.json> <seed file> [<signature file>]
//
// Writes the signature record ({"key": ..., "signature": ...}) to the signature file, by default
// "index.sig" beside the index. The seed file holds the standard Base64 of a 32-byte Ed25519 seed.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tools/testkit/fixtures.hpp"
#include "tools/testkit/sign_index.hpp"

namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "sign-index: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: sign-index <index.json> <seed file> [<signature file>]\n");
        return 2;
    }
    const std::filesystem::path index_path = argv[1];
    const std::filesystem::path output =
        argc == 4 ? std::filesystem::path(argv[3]) : index_path.parent_path() / "index.sig";

    const auto index = vokra_daxel_testkit::read_file(index_path);
    if (!index) return fail(index.error());
    const auto seed = vokra_daxel_testkit::read_seed(argv[2]);
    if (!seed) return fail(seed.error());

    const std::string signature = vokra_daxel_testkit::sign_index(*index, *seed);
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out << signature;
    out.close();
    if (!out) return fail("can't write " + output.string());
    return 0;
}
