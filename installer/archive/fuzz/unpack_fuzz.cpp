// Feeds arbitrary bytes to the unpacker as an archive named ARCHIVE_NAME: it must give a result,
// never crash, and never write beside its destination.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "installer/archive/unpack.hpp"

namespace fs = std::filesystem;

namespace {

const fs::path& work_folder() {
    static const fs::path folder = [] {
        std::string pattern = (fs::temp_directory_path() / "vokra-daxel-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        return fs::path(pattern);
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path& work = work_folder();
    const fs::path archive = work / ARCHIVE_NAME;
    const fs::path out = work / "out";
    {
        std::ofstream file(archive, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    auto unpacked = vokra_daxel::unpack(archive, out);
    if (!unpacked) (void)unpacked.error().text();
    for (const auto& entry : fs::directory_iterator(work)) {
        const auto name = entry.path().filename();
        if (name != ARCHIVE_NAME && name != "out") {
            std::fprintf(stderr, "unpacking wrote %s beside its destination\n", name.c_str());
            std::abort();
        }
    }
    std::error_code ignored;
    fs::remove_all(out, ignored);
    return 0;
}
