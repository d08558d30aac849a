// Feeds arbitrary bytes to the unpacker as an archive named ARCHIVE_NAME: it must give a result,
// never crash, and never write beside its destination. With GZIP_INPUT the bytes are a tar stream
// that the target gzips first, so that changed bytes reach the tar reader instead of failing the
// gzip check. The unpacker works on the calling thread alone: the same reading, without starting
// threads for every input.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "installer/archive/unpack.hpp"

#ifdef GZIP_INPUT
#include <zlib.h>
#endif

namespace fs = std::filesystem;

namespace {

// A fresh folder for the archive and what it unpacks, removed with everything in it when the
// target exits (libFuzzer ends with exit() once its time or runs are over).
class WorkFolder {
public:
    WorkFolder() {
        std::string pattern = (fs::temp_directory_path() / "vokra-daxel-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        path_ = pattern;
    }
    ~WorkFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

const fs::path& work_folder() {
    static const WorkFolder folder;
    return folder.path();
}

#ifdef GZIP_INPUT
// The bytes as one gzip member, compressed quickly.
std::vector<unsigned char> gzipped(const std::uint8_t* data, std::size_t size) {
    z_stream stream{};
    if (deflateInit2(&stream, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) std::abort();
    std::vector<unsigned char> out(deflateBound(&stream, size) + 64);
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = static_cast<uInt>(size);
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END) std::abort();
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path& work = work_folder();
    const fs::path archive = work / ARCHIVE_NAME;
    const fs::path out = work / "out";
    {
        std::ofstream file(archive, std::ios::binary | std::ios::trunc);
#ifdef GZIP_INPUT
        const std::vector<unsigned char> bytes = gzipped(data, size);
        file.write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
#else
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
#endif
    }
    auto unpacked = vokra_daxel::unpack(archive, out, vokra_daxel::UnpackThreads::CallingOnly);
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
