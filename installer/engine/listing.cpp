/*
 * Builds the rows the installer lists from the index and the state. Each row has the product's
 * newest offered version, what the state records as installed, a row state and a size on disk. A
 * version is offered when its channel is not Other and it has a build for this platform or for any
 * platform. The chosen formats, or both formats when none was chosen, decide which parts of a
 * build count toward its size. collect_rows walks the products in index order, and install_queue
 * reads its rows.
 */
#include <algorithm>

#include "index/version.hpp"
#include "installer/core/constants.hpp"
#include "installer/engine/build_parts.hpp"
#include "installer/engine/engine.hpp"
#include "installer/files/placing.hpp"

namespace vokra_daxel {

namespace idx = vokra_daxel_index;

namespace {

// The first build for exactly this platform, else none.
const idx::Build* build_for(const idx::Version& version, std::string_view wanted) {
    for (const idx::Build& build : version.builds)
        if (build.platform == wanted) return &build;
    return nullptr;
}

// The version with the build chosen for this computer, when the version is offered.
std::optional<Offer> offer_of(const idx::Version& version) {
    // A build for exactly this platform is preferred; one for any platform is the fallback.
    if (version.channel == idx::Channel::Other) return std::nullopt;
    const idx::Build* build = build_for(version, program_platform);
    if (build == nullptr) build = build_for(version, any_platform);
    if (build == nullptr) return std::nullopt;
    return Offer{&version, build};
}

// The stored format choice, or both formats when none was made.
const std::vector<Format>& formats_chosen(const State& state) {
    static const std::vector<Format> both = {Format::Clap, Format::Vst3};
    // The static keeps the returned reference valid after the call returns.
    return state.formats ? *state.formats : both;
}

// The last of the versions offered: the newest.
std::optional<Offer> newest_offer(const idx::Product& product) {
    // Returns the first offered version found from the back, so the order of versions in the index
    // decides which one counts as newest; a product with no offered version has none.
    for (auto version = product.versions.rbegin(); version != product.versions.rend(); ++version)
        if (const auto offer = offer_of(*version)) return offer;
    return std::nullopt;
}

}  // namespace

bool part_belongs(const idx::Part& part, const std::vector<Format>& formats) {
    // A part with no format belongs to every choice; one whose format text doesn't parse belongs
    // to none.
    if (!part.format) return true;
    const auto format = Format::from_json_text(*part.format);
    return format && std::ranges::find(formats, *format) != formats.end();
}

std::vector<Offer> Engine::versions_offered(const idx::Product& product) const {
    std::vector<Offer> offered;
    for (const idx::Version& version : product.versions)
        if (const auto offer = offer_of(version)) offered.push_back(*offer);
    return offered;
}

std::vector<Format> Engine::formats_in_effect() const { return formats_chosen(state); }

std::optional<std::uint64_t> Engine::installed_size(const idx::Build& build) const {
    if (build.parts.empty()) {
        // A build without parts gives its own size, and zero there means the size is unknown.
        if (build.installed == 0) return std::nullopt;
        return build.installed;
    }
    const std::vector<Format>& formats = formats_chosen(state);
    std::uint64_t total = 0;
    for (const idx::Part& part : build.parts) {
        if (!part_belongs(part, formats)) continue;
        // One counted part of unknown size makes the whole total unknown, while parts of formats
        // not chosen are skipped: clap 3 plus vst3 5, with only clap chosen, gives 3.
        if (part.installed == 0) return std::nullopt;
        total += part.installed;
    }
    return total;
}

std::optional<Row> Engine::row_of(const idx::Product& product) const {
    if (product.kind == idx::Kind::Daxel || product.kind == idx::Kind::Other) return std::nullopt;
    const std::optional<Offer> newest = newest_offer(product);
    Row row{std::string(product.id),
            std::string(product.name),
            product.kind,
            std::nullopt,
            false,
            std::nullopt,
            RowState::Unavailable,
            std::nullopt};
    if (newest) row.newest = std::string(newest->version->version);

    const auto record = state.installed.find(row.id);
    if (record != state.installed.end()) {
        const Installed& installed = record->second;
        row.installed = installed.version;
        row.kept = installed.kept;
        // Kept comes before an update, so a kept product never shows UpdateAvailable; an update
        // also needs a newest version that compares above the installed one.
        if (installed.kept) {
            row.state = RowState::Kept;
        } else if (row.newest && idx::compare_versions(*row.newest, installed.version) > 0) {
            row.state = RowState::UpdateAvailable;
        } else {
            row.state = RowState::UpToDate;
        }
        std::uint64_t disk = 0;
        // An installed product's size is measured from its recorded paths on disk; an uninstalled
        // one takes the newest build's expected size, which may be unknown.
        for (const auto& path : installed.paths) disk += disk_usage(path);
        row.disk = disk;
    } else {
        row.state = newest ? RowState::Available : RowState::Unavailable;
        if (newest) row.disk = installed_size(*newest->build);
    }
    return row;
}

std::vector<Row> collect_rows(const Engine& engine) {
    std::vector<Row> rows;
    if (!engine.index) return rows;
    rows.reserve(engine.index->products.size());
    for (const idx::Product& product : engine.index->products)
        if (auto row = engine.row_of(product)) rows.push_back(std::move(*row));
    return rows;
}

Result<std::vector<Row>> Engine::rows() const {
    if (!index) return std::unexpected(Error{Error::NoIndex{}});
    return collect_rows(*this);
}

std::string_view json_text(RowState state) {
    switch (state) {
        case RowState::UpToDate: return "up_to_date";
        case RowState::UpdateAvailable: return "update_available";
        case RowState::Kept: return "kept";
        case RowState::Available: return "available";
        case RowState::Unavailable: return "unavailable";
    }
    // Reached only for a value outside the listed enumerators.
    return "unavailable";
}

}  // namespace vokra_daxel
