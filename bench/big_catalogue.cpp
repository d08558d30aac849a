// vokra-daxel-big-catalogue: writes large signed catalogues for the benchmarks, signed with the
// test key that test builds trust.
//
//   vokra-daxel-big-catalogue archives <folder> [MiB]
//       two content products, "big-zip" (a zip) and "big-tar" (a tar.gz), each holding MiB
//       (default 1024) of files: half text-like data that compresses, half random bytes.
//   vokra-daxel-big-catalogue index <folder> [products]
//       an index of that many products (default 5000) in two versions each, plug-ins split into
//       CLAP, VST3 and common parts, content and apps; only "index.json" and "index.sig" are
//       written (listing and status fetch no archive).
//   vokra-daxel-big-catalogue long-index <folder> [products]
//       the same index with the longer texts of a real catalogue: summaries near their 300-byte
//       limit (a few characters beyond ASCII among them), longer archive names and full commit
//       hashes; about 3.5 KB a product (17 MiB for 5000).
//   vokra-daxel-big-catalogue flat-index <folder> [products]
//       an index of that many products (default 200000) of the smallest shape, one version with
//       one build each and no parts, summary or category, written without white space: the most
//       records for its size. Only "index.json" and "index.sig" are written; the archives it
//       names do not exist.
//   vokra-daxel-big-catalogue hostile <folder>
//       careless archives for bench/bounds: an app "big-entry" whose launcher entry is 1 GiB of
//       zeros in a zip of a few MiB, and content "deep-nest" whose tar.gz holds folders 3,000
//       levels deep in some ten KiB.
//   vokra-daxel-big-catalogue hostile-zip <folder>
//       plug-in zips for bench/bounds: "wide-plugin" with 100,000 files in one folder, and
//       "overlap" whose 16 entries share one deflate stream of 1 GiB of zeros.
//   vokra-daxel-big-catalogue many-files <folder> [files]
//       the same small files (default 10000, 64 bytes each, 1,000 to a folder) as content
//       "many-files" and inside the bundle of a CLAP plug-in "many-files-plugin", each a tar.gz:
//       placed file by file, and placed as one bundle.

#include <fcntl.h>
#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "index/digest.hpp"
#include "tools/testkit/archive.hpp"
#include "tools/testkit/catalogue.hpp"

namespace {

namespace fs = std::filesystem;
namespace kit = vokra_daxel_testkit;
using vokra_daxel_index::Kind;

constexpr std::uint64_t mib = 1024 * 1024;
constexpr std::uint64_t file_size = 64 * mib;
constexpr std::int64_t june_2024 = 1717200000;

int fail(const std::string& message) {
    std::fprintf(stderr, "vokra-daxel-big-catalogue: %s\n", message.c_str());
    return 1;
}

// A fixed pseudo-random sequence (splitmix64), so every run writes the same archives.
struct Random {
    std::uint64_t state;
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
};

std::string random_bytes(std::uint64_t size, Random& random) {
    std::string bytes(size, '\0');
    for (std::uint64_t at = 0; at + 8 <= size; at += 8) {
        const std::uint64_t word = random.next();
        for (int i = 0; i < 8; ++i) bytes[at + i] = static_cast<char>(word >> (8 * i));
    }
    return bytes;
}

// Words and numbers in lines, as in a text format: deflate shrinks it to about a third.
std::string text_like_bytes(std::uint64_t size, Random& random) {
    static constexpr std::string_view words[] = {
        "attack", "decay", "sustain", "release", "cutoff", "resonance", "drive",    "level",
        "filter", "voice", "sample",  "loop",    "start",  "end",       "velocity", "key",
        "bass",   "lead",  "pad",     "pluck",   "growl",  "sub",       "warm",     "bright"};
    std::string bytes;
    bytes.reserve(size + 64);
    while (bytes.size() < size) {
        const std::uint64_t word = random.next();
        bytes += words[word % std::size(words)];
        bytes += ' ';
        bytes += std::to_string((word >> 8) % 1000);
        bytes += (word >> 20) % 8 == 0 ? '\n' : ' ';
    }
    bytes.resize(size);
    return bytes;
}

// The library's files: "Big Library/Text/NN.txt" and "Big Library/Noise/NN.bin", 64 MiB each.
std::vector<kit::ArchiveEntry> library_entries(std::uint64_t total_mib) {
    const std::uint64_t count = std::max<std::uint64_t>(1, total_mib * mib / file_size / 2);
    const std::uint64_t size = std::min(file_size, total_mib * mib / 2);
    Random random{42};
    std::vector<kit::ArchiveEntry> entries;
    for (std::uint64_t i = 0; i < count; ++i) {
        char number[24];
        std::snprintf(number, sizeof number, "%02llu", static_cast<unsigned long long>(i));
        entries.push_back(kit::file_entry(std::string("Big Library/Text/") + number + ".txt",
                                          text_like_bytes(size, random)));
        entries.push_back(kit::file_entry(std::string("Big Library/Noise/") + number + ".bin",
                                          random_bytes(size, random)));
    }
    return kit::with_parent_folders(entries);
}

kit::ProductPlan content_product(const std::string& name, const std::string& file,
                                 std::vector<kit::ArchiveEntry> entries) {
    return {
        .id = "com.vokra." + name,
        .name = name,
        .kind = Kind::Content,
        .versions = {kit::VersionPlan{
            .version = "1.0.0",
            .released = june_2024,
            .builds = {kit::BuildPlan{.platform = "any", .archive = {file, std::move(entries)}}}}},
        .folder = name};
}

std::expected<std::pair<std::uint64_t, std::string>, std::string> measure(const fs::path& path) {
    std::error_code ec;
    const std::uint64_t size = fs::file_size(path, ec);
    if (ec) return std::unexpected("can't read " + path.string());
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected("can't open " + path.string());
    auto digest = vokra_daxel_index::sha256_file(fd);
    if (!digest) return std::unexpected("can't read " + path.string());
    return std::pair{size, *digest};
}

// The big archives are written one at a time, straight to disk; the index is built from a plan
// with empty stand-ins of the same names, then given each big archive's size and digest.
int write_archives(const fs::path& folder, std::uint64_t total_mib) {
    const std::map<std::string, std::string> products{
        {"big-zip", "big-zip/big-library-1.0.0.zip"},
        {"big-tar", "big-tar/big-library-1.0.0.tar.gz"}};
    kit::CataloguePlan plan;
    {
        const std::vector<kit::ArchiveEntry> entries = library_entries(total_mib);
        for (const auto& [name, file] : products) {
            std::fprintf(stderr, "writing %s (%llu MiB of files)\n", file.c_str(),
                         static_cast<unsigned long long>(total_mib));
            std::error_code ec;
            fs::create_directories((folder / file).parent_path(), ec);
            if (auto written = kit::write_archive(folder / file, entries); !written)
                return fail(written.error());
            plan.products.push_back(
                content_product(name, file, {kit::file_entry("Big Library/stand-in", "")}));
        }
    }
    kit::Catalogue catalogue = kit::build_catalogue(plan);
    for (const auto& [name, file] : products) {
        const auto measured = measure(folder / file);
        if (!measured) return fail(measured.error());
        kit::set_recorded_size(catalogue.index, file, measured->first);
        kit::set_recorded_sha256(catalogue.index, file, measured->second);
    }
    kit::CatalogueFiles files = kit::catalogue_files(catalogue);
    std::erase_if(files, [](const auto& file) { return !file.first.starts_with("index."); });
    if (auto written = kit::write_files(files, folder); !written) return fail(written.error());
    return 0;
}

// The paragraph a product of a real catalogue says about itself: some 290 bytes, under the
// index's 300-byte limit.
std::string long_summary(std::size_t number) {
    return "A synthesizer with two oscillators and a filter — low-pass, band-pass or high-pass — "
           "that saturates gently; four envelopes, three LFOs, an arpeggiator and 420 presets "
           "from sound designers in Montréal and Kraków, each tagged and rated, ready to play at "
           "44.1 to 192 kHz (no. " +
           std::to_string(number % 1000) + ").";
}

// One product of the large index: mostly split plug-ins, every tenth content, every twentieth
// an app. Its archives are a few hundred bytes each; only their records reach the index.
kit::ProductPlan indexed_product(std::size_t number, bool long_texts) {
    const std::string name = "product-" + std::to_string(number);
    const std::string base = long_texts ? name + "/vokra-" + name + "-universal-signed-notarized-"
                                        : name + "/" + name + "-";
    const auto small = [&](const std::string& what) {
        return std::vector<kit::ArchiveEntry>{
            kit::file_entry(name + "/" + what, what + " of " + name + "\n")};
    };
    kit::ProductPlan product{.id = "com.vokra." + name,
                             .name = name,
                             .kind = Kind::Plugin,
                             .category = "instrument",
                             .summary =
                                 "A synthesizer with two oscillators, a filter with drive and "
                                 "factory presets; number " +
                                 std::to_string(number) + "."};
    if (long_texts) product.summary = long_summary(number);
    if (number % 10 == 0) {
        product.kind = Kind::Content;
        product.folder = name;
        product.serves = {"com.vokra.product-" + std::to_string(number + 1)};
        product.category = "sounds";
    } else if (number % 20 == 5) {
        product.kind = Kind::App;
        product.category = "app";
    }
    for (const std::string version : {"1.0.0", "1.1.0"}) {
        kit::BuildPlan build{
            .platform = product.kind == Kind::Content ? "any" : "macos-universal",
            .archive = {base + version + ".zip", small("all " + version)},
            .commit = long_texts ? "4be01c7d9a2f61e0b3c8d5a7e9f1b2c4d6e8a0f2" : "4be01c7",
            .installed = 39'600'000};
        if (product.kind == Kind::Plugin) {
            build.formats = {"clap", "vst3"};
            build.parts = {
                kit::PartPlan{
                    "clap", {base + version + "-clap.zip", small("clap " + version)}, 18'400'000},
                kit::PartPlan{
                    "vst3", {base + version + "-vst3.zip", small("vst3 " + version)}, 18'900'000},
                kit::PartPlan{std::nullopt,
                              {base + version + "-common.zip", small("common " + version)},
                              2'300'000}};
        }
        product.versions.push_back(kit::VersionPlan{
            .version = version, .released = june_2024, .builds = {std::move(build)}});
    }
    return product;
}

int write_index(const fs::path& folder, std::size_t count, bool long_texts) {
    kit::CataloguePlan plan;
    for (std::size_t number = 1; number <= count; ++number)
        plan.products.push_back(indexed_product(number, long_texts));
    kit::CatalogueFiles files = kit::catalogue_files(kit::build_catalogue(plan));
    std::erase_if(files, [](const auto& file) { return !file.first.starts_with("index."); });
    if (auto written = kit::write_files(files, folder); !written) return fail(written.error());
    return 0;
}

int write_flat_index(const fs::path& folder, std::size_t count) {
    vokra_daxel_index::Index index;
    index.format = 1;
    index.sequence = 1;
    const std::string digest(64, 'a');
    for (std::size_t number = 1; number <= count; ++number) {
        const std::string name = "product-" + std::to_string(number);
        vokra_daxel_index::Build build;
        build.platform = "macos-universal";
        build.file = index.keep(name + "/" + name + "-1.0.0.zip");
        build.size = 1234;
        build.sha256 = std::string_view(digest);
        build.commit = "4be01c7";
        vokra_daxel_index::Version version;
        version.version = "1.0.0";
        version.channel = vokra_daxel_index::Channel::Release;
        version.builds.push_back(std::move(build));
        vokra_daxel_index::Product product;
        product.id = index.keep("com.vokra." + name);
        product.name = index.keep(name);
        product.kind = Kind::Plugin;
        product.versions.push_back(std::move(version));
        index.products.push_back(std::move(product));
    }
    // Without white space: the most records for the bytes.
    std::string compact;
    bool in_text = false;
    bool escaped = false;
    for (const char c : kit::index_json(index)) {
        if (in_text) {
            in_text = escaped || c != '"';
            escaped = !escaped && c == '\\';
        } else if (c == ' ' || c == '\n') {
            continue;
        } else {
            in_text = c == '"';
        }
        compact += c;
    }
    kit::CatalogueFiles files;
    files["index.json"] = std::move(compact);
    files["index.sig"] = kit::sign_index(files["index.json"], kit::test_key_seed());
    if (auto written = kit::write_files(files, folder); !written) return fail(written.error());
    return 0;
}

int write_hostile(const fs::path& folder) {
    kit::CataloguePlan plan;
    const std::string program = "#!/bin/sh\necho big-entry\n";
    kit::ProductPlan app{
        .id = "com.vokra.big-entry",
        .name = "big-entry",
        .kind = Kind::App,
        .versions = {kit::VersionPlan{
            .version = "1.0.0",
            .released = june_2024,
            .builds = {kit::BuildPlan{
                .platform = "any",
                .archive = {"big-entry/big-entry-1.0.0.zip",
                            kit::with_parent_folders(std::vector<kit::ArchiveEntry>{
                                kit::file_entry("Big Entry.app/big-entry", program, 0755),
                                kit::file_entry("Big Entry.app/big-entry.desktop",
                                                std::string(1024 * mib, '\0'))})}}}}}};
    plan.products.push_back(std::move(app));

    std::string deep;
    for (int level = 0; level < 3000; ++level) deep += "d/";
    plan.products.push_back(
        content_product("deep-nest", "deep-nest/deep-nest-1.0.0.tar.gz",
                        kit::with_parent_folders(std::vector<kit::ArchiveEntry>{
                            kit::file_entry("Deep Nest/" + deep + "sound.wav", "RIFF")})));
    plan.products.back().folder = "deep_nest";

    kit::CatalogueFiles files = kit::catalogue_files(kit::build_catalogue(plan));
    if (auto written = kit::write_files(files, folder); !written) return fail(written.error());
    return 0;
}

// A plug-in product of one build for every platform.
kit::ProductPlan plugin_product(const std::string& name, const std::string& file,
                                std::vector<kit::ArchiveEntry> entries) {
    return {
        .id = "com.vokra." + name,
        .name = name,
        .kind = Kind::Plugin,
        .versions = {kit::VersionPlan{
            .version = "1.0.0",
            .released = june_2024,
            .builds = {kit::BuildPlan{.platform = "any", .archive = {file, std::move(entries)}}}}}};
}

void put_little(std::string& bytes, std::uint64_t value, int count) {
    for (int i = 0; i < count; ++i) bytes += static_cast<char>(value >> (8 * i) & 0xff);
}

// A zip whose `names` all share one local header and its deflate stream of `zeros` zero bytes.
std::string overlapping_zip(const std::vector<std::string>& names, std::uint64_t zeros) {
    z_stream stream{};
    if (deflateInit2(&stream, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    const std::string block(mib, '\0');
    std::string data;
    std::string out(64 * 1024, '\0');
    std::uint32_t crc = 0;
    for (std::uint64_t left = zeros;;) {
        const auto now = static_cast<uInt>(std::min<std::uint64_t>(left, block.size()));
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(block.data()));
        stream.avail_in = now;
        crc = static_cast<std::uint32_t>(crc32(crc, stream.next_in, now));
        left -= now;
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        int status = Z_OK;
        do {
            stream.next_out = reinterpret_cast<Bytef*>(out.data());
            stream.avail_out = static_cast<uInt>(out.size());
            status = deflate(&stream, flush);
            data.append(out.data(), out.size() - stream.avail_out);
        } while (stream.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
        if (left == 0) break;
    }
    deflateEnd(&stream);
    const auto fields = [&](std::string& bytes, const std::string& name) {
        put_little(bytes, 20, 2);      // version needed
        put_little(bytes, 0, 2);       // flags
        put_little(bytes, 8, 2);       // deflated
        put_little(bytes, 0, 2);       // time
        put_little(bytes, 0x58c1, 2);  // date: 2024-06-01
        put_little(bytes, crc, 4);
        put_little(bytes, data.size(), 4);
        put_little(bytes, zeros, 4);
        put_little(bytes, name.size(), 2);
        put_little(bytes, 0, 2);  // extra length
    };
    std::string bytes = "PK\x03\x04";
    fields(bytes, names.front());
    bytes += names.front() + data;
    const std::size_t directory = bytes.size();
    for (const std::string& name : names) {
        bytes += "PK\x01\x02";
        put_little(bytes, 3 << 8 | 20, 2);  // made on Unix
        fields(bytes, name);
        put_little(bytes, 0, 6);  // comment length, disk, internal attributes
        put_little(bytes, std::uint32_t{0100644} << 16, 4);
        put_little(bytes, 0, 4);  // every one at the first local header
        bytes += name;
    }
    const std::size_t end = bytes.size();
    bytes += "PK\x05\x06";
    put_little(bytes, 0, 4);
    put_little(bytes, names.size(), 2);
    put_little(bytes, names.size(), 2);
    put_little(bytes, end - directory, 4);
    put_little(bytes, directory, 4);
    put_little(bytes, 0, 2);
    return bytes;
}

// A plug-in "wide-plugin" whose zip holds 100,000 small files in one folder of its CLAP bundle
// (and a VST3 bundle of one file), and a plug-in
// "overlap" whose zip (about 1 MiB) names 16 files that share one deflate stream of 1 GiB of
// zeros.
int write_hostile_zip(const fs::path& folder) {
    kit::CataloguePlan plan;
    std::vector<kit::ArchiveEntry> wide;
    wide.reserve(100'002);
    for (int i = 0; i < 100'000; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "Wide.clap/Contents/Resources/r%06d.txt", i);
        wide.push_back(kit::file_entry(name, std::to_string(i)));
    }
    wide.push_back(kit::file_entry("Wide.vst3/Contents/Info.plist", "<plist/>"));
    plan.products.push_back(plugin_product("wide-plugin", "wide-plugin/wide-plugin-1.0.0.zip",
                                           kit::with_parent_folders(wide)));
    const std::string overlap_file = "overlap/overlap-1.0.0.zip";
    plan.products.push_back(plugin_product(
        "overlap", overlap_file, {kit::file_entry("Overlap.clap/Contents/stand-in", "")}));

    kit::Catalogue catalogue = kit::build_catalogue(plan);
    std::vector<std::string> names;
    for (int i = 0; i < 16; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "Overlap.clap/Contents/zeros-%02d", i);
        names.emplace_back(name);
    }
    std::string overlap = overlapping_zip(names, 1024 * mib);
    if (overlap.empty()) return fail("can't deflate the overlapping entries");
    kit::set_recorded_size(catalogue.index, overlap_file, overlap.size());
    kit::set_recorded_sha256(catalogue.index, overlap_file, vokra_daxel_index::sha256_of(overlap));
    catalogue.archives[overlap_file] = std::move(overlap);
    kit::CatalogueFiles files = kit::catalogue_files(catalogue);
    if (auto written = kit::write_files(files, folder); !written) return fail(written.error());
    return 0;
}

// A positive whole number, or 0 when the text is not one.
std::uint64_t number(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return 0;
    return value;
}

int write_many_files(const fs::path& folder, std::uint64_t count) {
    const auto entries = [count](const std::string& top) {
        std::vector<kit::ArchiveEntry> files;
        files.reserve(count);
        char name[64];
        for (std::uint64_t number = 0; number < count; ++number) {
            std::snprintf(name, sizeof name, "bank-%03llu/sample-%06llu.wav",
                          static_cast<unsigned long long>(number / 1000),
                          static_cast<unsigned long long>(number));
            files.push_back(kit::file_entry(top + name, std::string(64, 'a' + number % 26)));
        }
        return kit::with_parent_folders(files);
    };
    kit::CataloguePlan plan;
    plan.products.push_back(content_product("many-files", "many-files/many-files-1.0.0.tar.gz",
                                            entries("Many Files/")));
    plan.products.push_back(kit::ProductPlan{
        .id = "com.vokra.many-files-plugin",
        .name = "many-files-plugin",
        .kind = Kind::Plugin,
        .versions = {kit::VersionPlan{
            .version = "1.0.0",
            .released = june_2024,
            .builds = {kit::BuildPlan{
                .platform = "any",
                .archive = {"many-files-plugin/many-files-plugin-1.0.0.tar.gz",
                            entries("Many Files Plugin/Many.clap/Contents/Resources/")}}}}}});
    kit::CatalogueFiles files = kit::catalogue_files(kit::build_catalogue(plan));
    if (auto written = kit::write_files(files, folder); !written) return fail(written.error());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view what = argc >= 3 ? argv[1] : "";
    const std::uint64_t amount = argc == 4              ? number(argv[3])
                                 : what == "archives"   ? 1024
                                 : what == "flat-index" ? 200000
                                 : what == "many-files" ? 10000
                                                        : 5000;
    if ((what != "archives" && what != "index" && what != "long-index" && what != "flat-index" &&
         what != "hostile" && what != "hostile-zip" && what != "many-files") ||
        argc > 4 || amount == 0 || ((what == "hostile" || what == "hostile-zip") && argc != 3)) {
        std::fprintf(stderr,
                     "usage: vokra-daxel-big-catalogue archives <folder> [MiB]\n"
                     "       vokra-daxel-big-catalogue index <folder> [products]\n"
                     "       vokra-daxel-big-catalogue long-index <folder> [products]\n"
                     "       vokra-daxel-big-catalogue flat-index <folder> [products]\n"
                     "       vokra-daxel-big-catalogue hostile <folder>\n"
                     "       vokra-daxel-big-catalogue hostile-zip <folder>\n"
                     "       vokra-daxel-big-catalogue many-files <folder> [files]\n");
        return 2;
    }
    if (what == "archives") return write_archives(argv[2], amount);
    if (what == "hostile") return write_hostile(argv[2]);
    if (what == "hostile-zip") return write_hostile_zip(argv[2]);
    if (what == "many-files") return write_many_files(argv[2], amount);
    if (what == "flat-index") return write_flat_index(argv[2], amount);
    return write_index(argv[2], amount, what == "long-index");
}
