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
//   vokra-daxel-big-catalogue flat-index <folder> [products]
//       an index of that many products (default 200000) of the smallest shape, one version with
//       one build each and no parts, summary or category, written without white space: the most
//       records for its size. Only "index.json" and "index.sig" are written; the archives it
//       names do not exist.
//   vokra-daxel-big-catalogue hostile <folder>
//       careless archives for bench/bounds: an app "big-entry" whose launcher entry is 1 GiB of
//       zeros in a zip of a few MiB, and content "deep-nest" whose tar.gz holds folders 3,000
//       levels deep in some ten KiB.
//   vokra-daxel-big-catalogue many-files <folder> [files]
//       the same small files (default 10000, 64 bytes each, 1,000 to a folder) as content
//       "many-files" and inside the bundle of a CLAP plug-in "many-files-plugin", each a tar.gz:
//       placed file by file, and placed as one bundle.

#include <fcntl.h>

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

// One product of the large index: mostly split plug-ins, every tenth content, every twentieth
// an app. Its archives are a few hundred bytes each; only their records reach the index.
kit::ProductPlan indexed_product(std::size_t number) {
    const std::string name = "product-" + std::to_string(number);
    const std::string base = name + "/" + name + "-";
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
        kit::BuildPlan build{.platform = product.kind == Kind::Content ? "any" : "macos-universal",
                             .archive = {base + version + ".zip", small("all " + version)},
                             .commit = "4be01c7",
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

int write_index(const fs::path& folder, std::size_t count) {
    kit::CataloguePlan plan;
    for (std::size_t number = 1; number <= count; ++number)
        plan.products.push_back(indexed_product(number));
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

// A positive whole number, or 0 when the text is not one.
std::uint64_t number(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return 0;
    return value;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view what = argc >= 3 ? argv[1] : "";
    const std::uint64_t amount = argc == 4              ? number(argv[3])
                                 : what == "archives"   ? 1024
                                 : what == "flat-index" ? 200000
                                 : what == "many-files" ? 10000
                                                        : 5000;
    if ((what != "archives" && what != "index" && what != "flat-index" && what != "hostile" &&
         what != "many-files") ||
        argc > 4 || amount == 0 || (what == "hostile" && argc != 3)) {
        std::fprintf(stderr,
                     "usage: vokra-daxel-big-catalogue archives <folder> [MiB]\n"
                     "       vokra-daxel-big-catalogue index <folder> [products]\n"
                     "       vokra-daxel-big-catalogue flat-index <folder> [products]\n"
                     "       vokra-daxel-big-catalogue hostile <folder>\n"
                     "       vokra-daxel-big-catalogue many-files <folder> [files]\n");
        return 2;
    }
    if (what == "archives") return write_archives(argv[2], amount);
    if (what == "hostile") return write_hostile(argv[2]);
    if (what == "many-files") return write_many_files(argv[2], amount);
    if (what == "flat-index") return write_flat_index(argv[2], amount);
    return write_index(argv[2], amount);
}
