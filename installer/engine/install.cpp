#include <algorithm>

#include "installer/archive/unpack.hpp"
#include "installer/core/constants.hpp"
#include "installer/engine/build_parts.hpp"
#include "installer/engine/engine.hpp"
#include "installer/engine/in_progress.hpp"
#include "installer/engine/placing_plan.hpp"
#include "installer/files/placing.hpp"

namespace vokra_daxel {

namespace fs = std::filesystem;
namespace idx = vokra_daxel_index;

namespace {

// One archive of a build: its path on the service, its size and its SHA-256.
struct Archive {
    std::string_view file;
    std::uint64_t size;
    std::string_view sha256;
};

std::vector<Archive> archives_of(const idx::Build& build, const std::vector<Format>& formats) {
    std::vector<Archive> archives;
    if (build.parts.empty()) {
        archives.push_back(Archive{build.file, build.size, build.sha256});
        return archives;
    }
    for (const idx::Part& part : build.parts)
        if (part_belongs(part, formats))
            archives.push_back(Archive{part.file, part.size, part.sha256});
    return archives;
}

// Downloads and unpacks every archive into the staging folder; each downloaded file is removed
// once unpacked. A failure removes the staging folder (a download broken off leaves only its
// partial file), so a failed installation leaves nothing in progress.
Result<void> fetch_and_unpack(Engine& engine, const std::vector<Archive>& archives,
                              const fs::path& staging) {
    for (const Archive& archive : archives) {
        auto fetched = engine.download(archive.file, archive.size, archive.sha256);
        if (!fetched) {
            remove_any(staging);
            return std::unexpected(std::move(fetched).error());
        }
        const fs::path downloaded = *fetched;
        auto unpacked = unpack(downloaded, staging);
        remove_any(downloaded);
        if (!unpacked) {
            remove_any(staging);
            return unpacked;
        }
    }
    return {};
}

Result<void> write_launcher_entry(const fs::path& menu, const LauncherEntry& entry) {
    std::error_code ec;
    fs::create_directories(menu, ec);
    if (ec) return std::unexpected(io_error_at(menu, ec));
    return replace_file(entry.file, entry.text);
}

// Puts everything in place, appending each placed path once to `placed` and each placed path
// whose former copy is set aside to `aside`; the set-aside copies stay until the caller is done.
Result<void> place(const Places& places, const Placing& placing, PathList& placed,
                   std::vector<std::string>& aside) {
    for (const Move& move : placing.moves) {
        TRY_ASSIGN(const std::optional<fs::path> set_aside, put_keeping_aside(move.from, move.to));
        if (set_aside) aside.push_back(move.to.native());
        placed.add(move.to.native());
    }
    if (placing.content) TRY(place_content(*placing.content, placed, aside));
    if (placing.entry) {
        TRY(write_launcher_entry(*places.menu, *placing.entry));
        placed.add(placing.entry->file.native());
    }
    return {};
}

// What a placing is about to place, as the state names it before anything moves: each target,
// and for content the folder its files go below.
std::vector<std::string> targets_of(const Placing& placing) {
    std::vector<std::string> targets;
    for (const Move& move : placing.moves) targets.push_back(move.to.native());
    if (placing.content) targets.push_back(placing.content->destination.native());
    if (placing.entry) targets.push_back(placing.entry->file.native());
    return targets;
}

}  // namespace

Result<const idx::Product*> Engine::find_product(std::string_view text) const {
    if (!index) return std::unexpected(Error{Error::NoIndex{}});
    for (const idx::Product& product : index->products)
        if (product.id == text || product.name == text) return &product;
    return std::unexpected(Error{Error::NoProduct{std::string(text)}});
}

Result<const idx::Product*> Engine::find_by_id(std::string_view id) const {
    if (!index) return std::unexpected(Error{Error::NoIndex{}});
    for (const idx::Product& product : index->products)
        if (product.id == id) return &product;
    return std::unexpected(Error{Error::NoProduct{std::string(id)}});
}

Result<Outcome> Engine::install(std::string_view text, std::optional<std::string_view> version) {
    TRY_ASSIGN(const idx::Product* product, find_product(text));
    return install_product(*product, version);
}

Result<Outcome> Engine::install_product(const idx::Product& product,
                                        std::optional<std::string_view> version) {
    const std::vector<Offer> offered = versions_offered(product);
    if (version) {
        for (const Offer& offer : offered)
            if (offer.version->version == *version)
                return install_build(product, *offer.version, *offer.build, true);
        return std::unexpected(Error{Error::NotOffered{
            std::string(*version) + " isn't offered for " + std::string(product.name)}});
    }
    if (offered.empty())
        return std::unexpected(
            Error{Error::NotOffered{"no version of " + std::string(product.name) +
                                    " is offered for " + std::string(program_platform)}});
    return install_build(product, *offered.back().version, *offered.back().build, false);
}

Result<std::vector<Outcome>> Engine::install_with_companions(
    std::string_view text, std::optional<std::string_view> version) {
    TRY_ASSIGN(Outcome first, install(text, version));
    std::vector<const idx::Product*> companions;
    for (const idx::Product& product : index->products) {
        if (product.kind == idx::Kind::Content &&
            std::ranges::find(product.serves, first.id) != product.serves.end() &&
            !state.installed.contains(std::string(product.id)))
            companions.push_back(&product);
    }
    std::vector<Outcome> outcomes{std::move(first)};
    for (const idx::Product* companion : companions) {
        TRY_ASSIGN(Outcome outcome, install_product(*companion, std::nullopt));
        outcomes.push_back(std::move(outcome));
    }
    return outcomes;
}

Result<Outcome> Engine::install_build(const idx::Product& product, const idx::Version& version,
                                      const idx::Build& build, bool kept) {
    return install_build_for(product, version, build, kept, formats_in_effect());
}

Result<Outcome> Engine::install_build_for(const idx::Product& product, const idx::Version& version,
                                          const idx::Build& build, bool kept,
                                          const std::vector<Format>& formats) {
    TRY(check_names(product, version.version));
    const fs::path staging =
        places.home / "staging" / (std::string(product.name) + "-" + std::string(version.version));
    const std::vector<Archive> archives = archives_of(build, formats);
    std::vector<fs::path> making{staging};
    for (const Archive& archive : archives)
        making.push_back(places.home / "downloads" / archive_name(archive.file));
    const InProgress in_progress(*this, std::move(making));
    remove_any(staging);
    // An archive of this build that a run cut short left behind goes too, also one of a part
    // that the formats in effect now leave out (a change of formats cut short fetched it).
    for (const Archive& archive : archives_of(build, {Format::Clap, Format::Vst3}))
        if (const std::string name = archive_name(archive.file);
            !name.empty() && name != "." && name != "..")
            remove_any(places.home / "downloads" / name);
    // Made before anything is fetched: a split build with no part for the formats in effect
    // fetches nothing and is then judged like an archive that holds nothing.
    std::error_code ec;
    fs::create_directories(staging, ec);
    if (ec) return std::unexpected(io_error_at(staging, ec));
    TRY(fetch_and_unpack(*this, archives, staging));

    auto planned = plan_placing(places, product, version.version, formats, single_folder(staging));
    if (!planned) {
        remove_any(staging);
        return std::unexpected(std::move(planned).error());
    }
    // What is about to be placed is named in the state before anything moves: a run cut short
    // is then undone by the next start, which puts the former copies back and takes away what it
    // placed where nothing is recorded. (A state that can't be written fails the installation at
    // its end, as ever.)
    state.placing = targets_of(*planned);
    (void)write_state();
    PathList placed;
    std::vector<std::string> aside;  // placed paths whose former copy is set aside
    Result<void> placing_result = place(places, *planned, placed, aside);
    remove_any(staging);

    // What was placed reaches the disk before the state records it, and the former copies stay
    // until then: a power cut leaves the former product or the new one, never an empty one.
    if (placing_result) placing_result = flush_placed(placed.paths());
    if (!placing_result) {
        // The former copies go back; what this attempt placed besides would lie on disk without
        // the state knowing it, so it goes again, except what an installed product records
        // (another product shipping the same file).
        for (auto it = aside.rbegin(); it != aside.rend(); ++it) put_back(*it);
        PathList set_aside;
        for (const std::string& path : aside) set_aside.add(path);
        std::vector<std::string> new_paths;
        for (const std::string& path : placed.paths())
            if (!set_aside.contains(path)) new_paths.push_back(path);
        (void)take_out_all(new_paths);
        state.placing.clear();
        (void)write_state();
        return std::unexpected(std::move(placing_result).error());
    }

    std::optional<std::string> from;
    std::vector<std::string> left_behind;  // placed by the previous version only
    if (const auto found = state.installed.find(std::string(product.id));
        found != state.installed.end()) {
        from = found->second.version;
        for (const std::string& path : found->second.paths)
            if (!placed.contains(path)) left_behind.push_back(path);
    }
    state.installed.insert_or_assign(std::string(product.id),
                                     Installed{std::string(version.version), kept, placed.take()});
    state.placing.clear();
    // The previous version's leftovers are named with the record, so that a run cut short leaves
    // them for the next start to take away.
    state.taking_out = left_behind;
    if (formats == formats_in_effect()) reinstalled(product.id);
    done_with(in_progress.paths());
    TRY(write_state());
    // Recorded: the former copies are only leftovers now (each goes through its removal name; one
    // that stays is taken away by the next start), and so are the previous version's paths.
    for (const std::string& path : aside) (void)remove_whole(aside_path(path));
    if (!left_behind.empty()) {
        (void)take_out_all(left_behind);
        state.taking_out.clear();
        TRY(write_state());
    }
    return Outcome{std::string(product.id), std::string(product.name), std::move(from),
                   std::string(version.version)};
}

}  // namespace vokra_daxel
