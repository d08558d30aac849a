#include <fcntl.h>

#include <algorithm>
#include <new>

#include "installer/archive/unpack.hpp"
#include "installer/core/constants.hpp"
#include "installer/engine/build_parts.hpp"
#include "installer/engine/engine.hpp"
#include "installer/engine/placing_plan.hpp"
#include "installer/files/descriptor.hpp"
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
    Descriptor out(::open(entry.file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!out.valid()) return std::unexpected(io_error_at_errno(entry.file));
    if (auto written = write_all(out.get(), entry.text.data(), entry.text.size()); !written)
        return std::unexpected(io_error_at(entry.file, written.error()));
    if (auto closed = out.close(); !closed)
        return std::unexpected(io_error_at(entry.file, closed.error()));
    return {};
}

bool listed(const std::vector<std::string>& paths, const std::string& path) {
    return std::ranges::find(paths, path) != paths.end();
}

// Puts everything in place, appending each placed path once to `placed` and each set-aside copy
// of what stood there to `aside`; the set-aside copies stay until the caller is done.
Result<void> place(const Places& places, const Placing& placing, PathList& placed,
                   std::vector<std::string>& aside) {
    for (const Move& move : placing.moves) {
        TRY_ASSIGN(const std::optional<fs::path> set_aside, put_keeping_aside(move.from, move.to));
        if (set_aside) aside.push_back(move.to.native());
        placed.add(move.to.native());
    }
    if (placing.content) TRY(place_content(*placing.content, placed));
    if (placing.entry) {
        TRY(write_launcher_entry(*places.menu, *placing.entry));
        placed.add(placing.entry->file.native());
    }
    return {};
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
                                          const std::vector<Format>& formats, bool record_first) {
    TRY(check_names(product, version.version));
    const fs::path staging =
        places.home / "staging" / (std::string(product.name) + "-" + std::string(version.version));
    const std::vector<Archive> archives = archives_of(build, formats);
    // Named in the state before they are made, so that they are known as the program's own
    // whatever becomes of this run (a state that can't be written fails the installation at its
    // end, as ever). Once this run is over, only what is left of them stays named.
    std::vector<fs::path> making{staging};
    for (const Archive& archive : archives)
        making.push_back(places.home / "downloads" / archive_name(archive.file));
    (void)note_in_progress(making);
    struct ForgetLeftovers {
        Engine& engine;
        const std::vector<fs::path>& making;
        ~ForgetLeftovers() {
            // Also on the way out of memory that ran out: nothing may leave a destructor, and
            // what stays named is known as the program's own all the same.
            try {
                engine.forget_missing(making);
            } catch (const std::bad_alloc&) {
            }
        }
    } forget_leftovers{*this, making};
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

    PathList placed;
    std::vector<std::string> aside;  // placed paths whose former copy is set aside
    auto planned = plan_placing(places, product, version.version, formats, single_folder(staging));
    const auto record = state.installed.find(std::string(product.id));
    std::optional<std::vector<std::string>> recorded_before;
    if (planned && record_first && record != state.installed.end()) {
        recorded_before = record->second.paths;
        std::vector<std::string>& paths = record->second.paths;
        for (const Move& move : planned->moves)
            if (!listed(paths, move.to.native())) paths.push_back(move.to.native());
        if (planned->entry && !listed(paths, planned->entry->file.native()))
            paths.push_back(planned->entry->file.native());
        if (paths != *recorded_before) {
            if (auto written = write_state(); !written) planned = std::unexpected(written.error());
        }
    }
    Result<void> placing_result = planned ? place(places, *planned, placed, aside) : Result<void>();
    remove_any(staging);
    if (!planned) {
        if (recorded_before) record->second.paths = std::move(*recorded_before);
        return std::unexpected(std::move(planned).error());
    }

    // What was placed reaches the disk before the state records it, and the former copies stay
    // until then: a power cut leaves the former product or the new one, never an empty one.
    if (placing_result) placing_result = flush_placed(placed.paths());
    if (!placing_result) {
        // The former copies go back; what this attempt placed besides would lie on disk without
        // the state knowing it, so it goes again, except what an installed product records
        // (this one's installed version, or another product shipping the same file).
        for (auto it = aside.rbegin(); it != aside.rend(); ++it) put_back(*it);
        std::vector<std::string> new_paths;
        for (const std::string& path : placed.paths())
            if (!listed(aside, path)) new_paths.push_back(path);
        if (recorded_before) record->second.paths = std::move(*recorded_before);
        take_out_all(new_paths);
        if (recorded_before) (void)write_state();  // what it failed to place is not recorded
        return std::unexpected(std::move(placing_result).error());
    }
    // The new copies are on the disk, so the former ones go (each renamed first, so that a crash
    // never leaves part of one under its set-aside name). Until the state is written, a crash
    // leaves the new copies under the former record (whole), and installing again records them;
    // a former copy not yet removed goes back when the engine opens next.
    for (const std::string& path : aside) remove_whole(aside_path(path));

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
    // The previous version's leftovers go before the new record is written: a run cut short
    // leaves the previous record, so that installing again finishes the work.
    take_out_all(left_behind);
    done_with(making);
    TRY(write_state());
    return Outcome{std::string(product.id), std::string(product.name), std::move(from),
                   std::string(version.version)};
}

}  // namespace vokra_daxel
