/*
 * Turns a CataloguePlan into an index of products, versions, builds and parts, together with the
 * archive bytes each record names, then into the files a service serves. It also offers lookups
 * and edits on a built index for negative tests. build_catalogue walks the plan in order, makes
 * each archive once through add_archive, and fills each record's size and SHA-256 from the bytes
 * it made; every text a record holds is stored through the index's keep. catalogue_files adds the
 * index text and its signature, and write_files saves them. Plan errors and missing edit targets
 * abort through broken_catalogue instead of returning.
 */
#include "tools/testkit/catalogue.hpp"

#include <sodium.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include "index/digest.hpp"
#include "index/safe_path.hpp"

namespace vokra_daxel_testkit {

namespace {

namespace vi = vokra_daxel_index;

// A broken plan or a missing edit target is a bug in the test, so the process ends with the
// message.
[[noreturn]] void broken_catalogue(const std::string& message) {
    std::fprintf(stderr, "broken test catalogue: %s\n", message.c_str());
    std::abort();
}

// A SHA-256 digest computed with libsodium and written as lowercase hex: its 32 bytes give 64
// characters, the form the records hold.
std::string sha256_hex(std::string_view bytes) {
    std::array<std::uint8_t, crypto_hash_sha256_BYTES> digest;
    crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(bytes.data()),
                       bytes.size());
    std::string out;
    vi::hex_lower(digest, out);
    return out;
}

struct Recorded {
    std::uint64_t size;
    std::string sha256;
};

// Makes the archive once per path and gives its size and digest.
Recorded add_archive(const ArchivePlan& plan, std::map<std::string, std::string>& archives,
                     std::map<std::string, std::vector<ArchiveEntry>>& made_from) {
    // The path check comes first, so an unsafe name aborts even when that path was already made.
    // made_from holds the entries each path was made from: a second plan with equal entries reuses
    // the bytes, and one with other entries aborts. Example: two builds planning "a.zip" with the
    // same entries share one archive and get the same size and digest.
    if (!vi::is_safe_path(plan.file)) broken_catalogue("unsafe archive path " + plan.file);
    const auto made = made_from.find(plan.file);
    if (made == made_from.end()) {
        archives[plan.file] = make_archive(archive_format_of(plan.file), plan.entries);
        made_from[plan.file] = plan.entries;
    } else if (made->second != plan.entries) {
        broken_catalogue(plan.file + " is planned twice with different entries");
    }
    // The digest is computed again on each call from the stored bytes, so every record of a shared
    // archive gets equal values.
    const std::string& bytes = archives[plan.file];
    return {bytes.size(), sha256_hex(bytes)};
}

// Calls visit with references to the size and digest fields of every build and every part whose
// file equals the name, so one change reaches all records of a shared archive. It aborts when no
// record matches, so an edit can't silently do nothing.
template <class Visit>
void for_each_archive_record(vi::Index& index, std::string_view file, Visit visit) {
    bool found = false;
    for (vi::Product& product : index.products)
        for (vi::Version& version : product.versions)
            for (vi::Build& build : version.builds) {
                if (build.file == file) visit(build.size, build.sha256), found = true;
                for (vi::Part& part : build.parts)
                    if (part.file == file) visit(part.size, part.sha256), found = true;
            }
    if (!found) broken_catalogue("no build or part names " + std::string(file));
}

}  // namespace

// Products, versions, builds and parts keep the plan's order. The format is always 1, the sequence
// comes from the plan, and no index rule is checked.
Catalogue build_catalogue(const CataloguePlan& plan) {
    Catalogue catalogue;
    vi::Index& index = catalogue.index;
    // The records' texts are kept with the index, which the records view.
    const auto keep = [&](const std::string& text) { return index.keep(text); };
    const auto keep_optional = [&](const std::optional<std::string>& text) {
        return text ? std::optional<std::string_view>(keep(*text)) : std::nullopt;
    };
    const auto keep_all = [&](const std::vector<std::string>& texts) {
        std::vector<std::string_view> kept;
        for (const std::string& text : texts) kept.push_back(keep(text));
        return kept;
    };
    std::map<std::string, std::vector<ArchiveEntry>> made_from;
    index.format = 1;
    index.sequence = plan.sequence;
    for (const ProductPlan& product_plan : plan.products) {
        vi::Product product{.id = keep(product_plan.id),
                            .name = keep(product_plan.name),
                            .kind = product_plan.kind,
                            .versions = {},
                            .folder = keep_optional(product_plan.folder),
                            .serves = keep_all(product_plan.serves),
                            .category = keep_optional(product_plan.category),
                            .summary = keep_optional(product_plan.summary)};
        for (const VersionPlan& version_plan : product_plan.versions) {
            vi::Version version{.version = keep(version_plan.version),
                                .channel = version_plan.channel,
                                .released = version_plan.released,
                                .builds = {}};
            for (const BuildPlan& build_plan : version_plan.builds) {
                // A build's own archive is made before its parts, and each record takes its size
                // and digest from the bytes that were made.
                Recorded own = add_archive(build_plan.archive, catalogue.archives, made_from);
                vi::Build build{.platform = keep(build_plan.platform),
                                .file = keep(build_plan.archive.file),
                                .size = own.size,
                                .sha256 = keep(own.sha256),
                                .commit = keep(build_plan.commit),
                                .formats = keep_all(build_plan.formats),
                                .parts = {},
                                .installed = build_plan.installed};
                for (const PartPlan& part_plan : build_plan.parts) {
                    Recorded part = add_archive(part_plan.archive, catalogue.archives, made_from);
                    build.parts.push_back({.format = keep_optional(part_plan.format),
                                           .file = keep(part_plan.archive.file),
                                           .size = part.size,
                                           .sha256 = keep(part.sha256),
                                           .installed = part_plan.installed});
                }
                // Each record is moved into its parent only after it is filled, since the parent
                // holds it by value.
                version.builds.push_back(std::move(build));
            }
            product.versions.push_back(std::move(version));
        }
        index.products.push_back(std::move(product));
    }
    return catalogue;
}

// Starts from a copy of the archives and adds the two index files, so an archive planned at
// "index.json" or "index.sig" is overwritten. The signature is made from the index text before
// that text is moved into the map, so signing has to come first.
CatalogueFiles catalogue_files(const Catalogue& catalogue, const Seed& seed) {
    CatalogueFiles files = catalogue.archives;
    std::string index = index_json(catalogue.index);
    files["index.sig"] = sign_index(index, seed);
    files["index.json"] = std::move(index);
    return files;
}

std::expected<void, std::string> write_files(const CatalogueFiles& files,
                                             const std::filesystem::path& folder) {
    // Every path is checked before the first write, so an unsafe path leaves the folder untouched.
    for (const auto& [path, bytes] : files)
        if (!vi::is_safe_path(path)) return std::unexpected("unsafe file path " + path);
    // Parent folders are made for each file, and an existing folder is not an error. The first
    // failure returns at once and leaves the files already written in place.
    for (const auto& [path, bytes] : files) {
        const std::filesystem::path target = folder / path;
        std::error_code error;
        std::filesystem::create_directories(target.parent_path(), error);
        if (error)
            return std::unexpected("can't create " + target.parent_path().string() + ": " +
                                   error.message());
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) return std::unexpected("can't write " + target.string());
    }
    return {};
}

// Returns the first product with the id. broken_catalogue never returns, so the function needs no
// value after the loop.
vi::Product& product_of(vi::Index& index, std::string_view id) {
    for (vi::Product& product : index.products)
        if (product.id == id) return product;
    broken_catalogue("no product " + std::string(id));
}

vi::Build& build_of(vi::Index& index, std::string_view id, std::string_view version,
                    std::string_view platform) {
    // A version string may appear more than once; each version that matches is searched for the
    // platform before the call gives up.
    for (vi::Version& candidate : product_of(index, id).versions) {
        if (candidate.version != version) continue;
        for (vi::Build& build : candidate.builds)
            if (build.platform == platform) return build;
    }
    broken_catalogue("no build " + std::string(id) + " " + std::string(version) + " " +
                     std::string(platform));
}

// The size is written into every build or part that names the file.
void set_recorded_size(vi::Index& index, std::string_view file, std::uint64_t size) {
    for_each_archive_record(index, file,
                            [&](std::uint64_t& recorded, std::string_view&) { recorded = size; });
}

void set_recorded_sha256(vi::Index& index, std::string_view file, std::string_view sha256) {
    // The digest text is stored in the index first, so the records view text that lives as long as
    // the index rather than the caller's argument, and all matching records share that one kept
    // copy.
    const std::string_view kept = index.keep(std::string(sha256));
    for_each_archive_record(index, file,
                            [&](std::uint64_t&, std::string_view& recorded) { recorded = kept; });
}

// Every byte of the seed is the same constant, so the key is the same in every run.
Seed other_key_seed() {
    Seed seed;
    seed.fill(0x5a);
    return seed;
}

}  // namespace vokra_daxel_testkit
