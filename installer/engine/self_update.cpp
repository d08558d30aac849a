#include <sys/stat.h>

#include "index/constants.hpp"
#include "index/version.hpp"
#include "installer/archive/unpack.hpp"
#include "installer/core/constants.hpp"
#include "installer/engine/engine.hpp"
#include "installer/engine/in_progress.hpp"
#include "installer/engine/placing_plan.hpp"
#include "installer/files/placing.hpp"
#include "installer/platform/platform.hpp"

namespace vokra_daxel {

namespace fs = std::filesystem;
namespace idx = vokra_daxel_index;

namespace {

// The path without the trailing separators and "." steps that name no further entry
// ("/Applications/Vokra Daxel.app/" is the bundle itself).
fs::path without_trailing_steps(const fs::path& path) {
    std::vector<fs::path> components(path.begin(), path.end());
    while (!components.empty() && (components.back().empty() || components.back() == "."))
        components.pop_back();
    fs::path trimmed;
    for (const fs::path& component : components) trimmed /= component;
    return trimmed;
}

// The final name of the path: none for a root, a parent step or no name at all.
std::optional<fs::path> final_name(const fs::path& path) {
    const fs::path name = path.filename();
    if (name.empty() || name == "..") return std::nullopt;
    return name;
}

bool name_taken(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Downloads the build, unpacks it into the staging folder and brings the bundle of that name
// found in it beside the installed program, under the name of its new copy (renamed there, or
// copied from another volume).
Result<void> fetch_beside(Engine& engine, const idx::Version& version, const idx::Build& build,
                          const fs::path& staging, const fs::path& name, const fs::path& program) {
    TRY_ASSIGN(const fs::path downloaded, engine.download(build.file, build.size, build.sha256));
    auto unpacked = unpack(downloaded, staging);
    remove_any(downloaded);
    TRY(unpacked);
    const fs::path bundle = single_folder(staging) / name;
    if (!name_taken(bundle))
        return std::unexpected(Error{Error::Archive{"Vokra Daxel " + std::string(version.version) +
                                                    " holds no " + display(name)}});
    TRY(check_links_inside(bundle, display(name)));
    const fs::path incoming = incoming_path(program);
    TRY(remove_whole(incoming));  // a leftover of an earlier attempt
    if (platform::rename_path(bundle, incoming)) return {};
    if (auto copied = copy_all(bundle, incoming); !copied)
        return std::unexpected(io_error_at(program, std::move(copied).error()));
    return {};
}

}  // namespace

std::optional<std::pair<idx::Version, idx::Build>> Engine::own_update() const {
    if (!index) return std::nullopt;
    const idx::Product* own = nullptr;
    for (const idx::Product& product : index->products) {
        if (product.id == idx::own_product_id) {
            own = &product;
            break;
        }
    }
    if (own == nullptr) return std::nullopt;
    const Offer* best = nullptr;
    const std::vector<Offer> offered = versions_offered(*own);
    for (const Offer& offer : offered) {
        if (idx::compare_versions(offer.version->version, program_version) <= 0) continue;
        if (best == nullptr ||
            idx::compare_versions(offer.version->version, best->version->version) >= 0)
            best = &offer;
    }
    if (best == nullptr) return std::nullopt;
    return std::pair{*best->version, *best->build};
}

Result<std::optional<Outcome>> Engine::update_self(const fs::path& program) {
    const auto update = own_update();
    if (!update) return std::nullopt;
    const auto& [version, build] = *update;
    const fs::path target = without_trailing_steps(program);
    const auto name = final_name(target);
    if (!name) return std::unexpected(Error{Error::Archive{"the daxel's program has no name"}});
    TRY(check_version_name("Vokra Daxel", version.version));

    const fs::path staging =
        places.home / "staging" / ("vokra-daxel-" + std::string(version.version));
    // Named in the state before they are made, as an installation's are.
    const InProgress in_progress(
        *this, {staging, places.home / "downloads" / archive_name(build.file)});
    remove_any(staging);
    auto done = fetch_beside(*this, version, build, staging, *name, target);
    remove_any(staging);
    // A whole program stands at the path at every moment: the new bundle is on the disk before
    // it takes the installed one's place, in one exchange of the two.
    if (done) done = swap_into_place(target);
    remove_any(incoming_path(target));  // what a failure left of the new copy
    TRY(done);
    // The former copy goes last; one that stays is taken away when the new program starts.
    (void)remove_whole(aside_path(target));
    return Outcome{std::string(idx::own_product_id), "vokra-daxel", std::string(program_version),
                   std::string(version.version)};
}

}  // namespace vokra_daxel
