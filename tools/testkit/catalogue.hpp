#pragma once
// A signed product catalogue for tests and the sample service: planned as products, versions
// and builds with the contents of their archives, built into the archives and the index records
// (sizes and digests filled in), then signed into the files a service serves.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "index/index.hpp"
#include "tools/testkit/archive.hpp"
#include "tools/testkit/sign_index.hpp"

namespace vokra_daxel_testkit {

// One archive of the catalogue: its path below the service's base address (a safe relative path
// such as "basso/basso-1.2.0-clap.zip"; ".tar.gz" or ".tgz" makes a gzip-compressed tar, anything
// else a zip) and what it holds.
struct ArchivePlan {
    std::string file{};
    std::vector<ArchiveEntry> entries{};
};

// A per-format archive of a build; no format means it belongs to every format.
struct PartPlan {
    std::optional<std::string> format{};
    ArchivePlan archive{};
    std::uint64_t installed = 0;
};

// One platform's build: its own archive (installed when it has no parts, and by a self-update)
// and its parts.
struct BuildPlan {
    std::string platform = "macos-universal";
    ArchivePlan archive{};
    std::vector<PartPlan> parts{};
    std::vector<std::string> formats{};
    std::string commit = "0000000";
    std::uint64_t installed = 0;
};

struct VersionPlan {
    std::string version{};
    vokra_daxel_index::Channel channel = vokra_daxel_index::Channel::Release;
    std::int64_t released = 0;
    std::vector<BuildPlan> builds{};
};

struct ProductPlan {
    std::string id{};
    std::string name{};
    vokra_daxel_index::Kind kind = vokra_daxel_index::Kind::Plugin;
    std::vector<VersionPlan> versions{};
    std::optional<std::string> folder{};
    std::vector<std::string> serves{};
    std::optional<std::string> category{};
    std::optional<std::string> summary{};
};

struct CataloguePlan {
    std::uint64_t sequence = 1;
    std::vector<ProductPlan> products{};
};

// A built catalogue. Both members are plain values: a negative test changes the index records
// (or an archive's bytes) before turning the catalogue into files.
struct Catalogue {
    vokra_daxel_index::Index index{};               // what "index.json" will hold
    std::map<std::string, std::string> archives{};  // archive path -> its bytes
};

// Files of a service by path below its base address: the archives, "index.json", "index.sig".
using CatalogueFiles = std::map<std::string, std::string>;

// Makes every archive and the index records with each archive's size and SHA-256. Several builds
// may name one archive when they plan the same entries. The index rules are not checked, so a
// plan may break them on purpose. Aborts on a broken plan (an unsafe archive path, one path with
// two different contents): that is a broken test.
Catalogue build_catalogue(const CataloguePlan& plan);

// The text of "index.json": two-space pretty JSON with a final line feed. Members are written in
// the records' field order; absent optional texts, empty lists and zero `released`/`installed`
// are left out.
std::string index_json(const vokra_daxel_index::Index& index);

// The archives, "index.json" and its "index.sig" signed with the seed's key (by default the test
// key that test builds trust).
CatalogueFiles catalogue_files(const Catalogue& catalogue, const Seed& seed = test_key_seed());

// Writes the files into a folder (created when missing), each path below it; a message on
// failure. Paths that are not safe relative paths are refused before anything is written.
std::expected<void, std::string> write_files(const CatalogueFiles& files,
                                             const std::filesystem::path& folder);

// --- changing a built index for negative tests; each aborts when the index lacks the target ---

// The product with this identifier.
vokra_daxel_index::Product& product_of(vokra_daxel_index::Index& index, std::string_view id);

// A product's build of one version for one platform.
vokra_daxel_index::Build& build_of(vokra_daxel_index::Index& index, std::string_view id,
                                   std::string_view version,
                                   std::string_view platform = "macos-universal");

// Sets the size or digest recorded for an archive wherever a build or part names that file.
void set_recorded_size(vokra_daxel_index::Index& index, std::string_view file, std::uint64_t size);
void set_recorded_sha256(vokra_daxel_index::Index& index, std::string_view file,
                         std::string_view sha256);

// A fixed key that no build trusts, for signatures that must come out Untrusted.
Seed other_key_seed();

}  // namespace vokra_daxel_testkit
