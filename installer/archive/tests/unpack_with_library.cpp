// unpack-with-library LIBRARY ARCHIVE DESTINATION: unpacks one archive as the installer does,
// with LIBRARY loaded in place of libarchive, in a process of its own (which loads it once).
// Prints "unpacked" or the failure's text.

#include <cstdio>

#include "installer/archive/unpack.hpp"
#include "installer/ondemand/libarchive.hpp"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: unpack-with-library LIBRARY ARCHIVE DESTINATION\n");
        return 2;
    }
    (void)vokra_daxel::ondemand::detail::load_libarchive_from(argv[1]);
    const auto unpacked = vokra_daxel::unpack(argv[2], argv[3]);
    std::printf("%s\n", unpacked ? "unpacked" : unpacked.error().text().c_str());
    return 0;
}
