// vokra-daxel-unpack ARCHIVE DESTINATION: unpacks one archive as the installer does, then prints
// the process's peak resident memory in KiB. Used by bench/unpack-memory.

#include <sys/resource.h>

#include <cstdio>

#include "installer/archive/unpack.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: vokra-daxel-unpack ARCHIVE DESTINATION\n");
        return 2;
    }
    const auto unpacked = vokra_daxel::unpack(argv[1], argv[2]);
    if (!unpacked) {
        std::fprintf(stderr, "vokra-daxel-unpack: %s\n", unpacked.error().text().c_str());
        return 1;
    }
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak_rss_kib %ld\n", usage.ru_maxrss);
    return 0;
}
