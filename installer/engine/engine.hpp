#pragma once
// The installer's central record: the loaded state, the folders of this computer, the service
// client, the trusted index key and the last accepted index. Every product operation is one of
// its operations. One owner thread uses it; nothing in it is locked.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "index/index.hpp"
#include "installer/core/error.hpp"
#include "installer/engine/format.hpp"
#include "installer/engine/outcome.hpp"
#include "installer/engine/row.hpp"
#include "installer/engine/state.hpp"
#include "installer/files/home_folder.hpp"
#include "installer/files/home_lock.hpp"
#include "installer/platform/places.hpp"
#include "installer/service/http.hpp"

namespace vokra_daxel {

// What a refresh of the index reports.
struct IndexStatus {
    bool online = false;                          // both files came and the index was accepted
    std::optional<std::string> offline;           // why the service could not be read
    std::optional<std::uint64_t> index_sequence;  // the state's last accepted sequence afterwards
};

// What the status command reports: the program, the refresh, the installation, the formats in
// effect, what this computer lacks and the folders.
struct Status {
    std::string_view version;   // the program's own
    std::string_view platform;  // the platform whose builds it installs
    IndexStatus index;
    std::string install_id;
    std::map<std::string, Installed> installed;  // by product identifier
    std::vector<Format> formats;                 // in effect
    std::vector<Problem> missing;                // always empty in this system
    Places places;
};

// A product that installing everything installs.
struct QueuedProduct {
    std::string id;
    std::string name;

    friend bool operator==(const QueuedProduct&, const QueuedProduct&) = default;
};

// The products installing everything installs: every row with an update available or available
// to install, in the rows' order; kept, up-to-date and unavailable products are left alone.
std::vector<QueuedProduct> install_queue(const std::vector<Row>& rows);

// Where installing everything stands: the product, its place in the queue (from 0) and the
// queue's length.
struct InstallStep {
    const QueuedProduct& product;
    std::size_t place;
    std::size_t count;
};

// What installing everything tells its caller as it goes; either may be empty.
struct InstallWatch {
    std::function<void(const InstallStep&)> before;                 // before each product
    std::function<void(const InstallStep&, const Outcome&)> after;  // after each installed one
};

// What removing everything did: the products removed, and the folders that stay because they
// hold files that are not the program's own (or can't be removed).
struct Removal {
    std::vector<Outcome> done;
    std::optional<std::filesystem::path> home_kept;  // the home folder
    // "downloads" and "staging" of the home folder, in that order; the home folder stays too.
    std::vector<std::filesystem::path> folders_kept;
};

// One offered version of a product with the build chosen for this computer; both point into
// the index they came from.
struct Offer {
    const vokra_daxel_index::Version* version;
    const vokra_daxel_index::Build* build;
};

struct Engine {
    State state;  // what "state.json" holds, or last was asked to hold
    Places places;
    Http source;
    std::vector<std::string> trusted_keys;          // the one built-in key
    std::optional<vokra_daxel_index::Index> index;  // the last index accepted in this run
    HomeLock lock;  // held on the home folder for as long as the engine is open
    // What "state.json" and its previous copy hold as this engine read or last wrote them, as
    // far as is known. The same text is not written again while both hold it unchanged.
    KnownCopies state_on_disk;

    // ---- Opening and the index

    // Creates the home folder and takes its lock (failing at once when another process holds
    // it), reads the state, gives it an installation identifier when it has none, finishes what
    // a crash interrupted at the recorded paths, cleans up the program's leftovers in the plug-in
    // and apps folders and writes the state.
    static Result<Engine> open(Places places, Http source);
    // Fetches "index.json" and then "index.sig", verifies them and on success holds the new
    // index and writes the state. A service that can't be reached, or an answer that breaks off,
    // is offline: nothing changes. A status outside 2xx or a refused index is an error.
    Result<IndexStatus> refresh();
    // Refreshes the index and insists on one: the refresh's error, or Error::Unreachable with the
    // reason when the service can't be reached and no index is held. An offline refresh with an
    // index already held is no error.
    Result<void> need_index();
    // Refreshes the index (an offline service is no error) and gives what the status reports.
    Result<Status> status();

    // ---- What the front ends show

    // One row per listed product of the held index; Error::NoIndex without one.
    Result<std::vector<Row>> rows() const;
    // The stored format choice, or CLAP and VST3 when none was made.
    std::vector<Format> formats_in_effect() const;
    // Whether the chosen formats add one to the choice stored in the state (false when no choice
    // is stored: both formats are in effect then), or keep one that a change cut short was adding
    // while plug-ins wait to be reinstalled for it: either way the change needs the index.
    bool adds_format(const std::vector<Format>& chosen) const;
    // The highest version of the program itself above its own, offered for this computer, with
    // its build; none without an index or such a version.
    std::optional<std::pair<vokra_daxel_index::Version, vokra_daxel_index::Build>> own_update()
        const;

    // ---- Changes to the installed products; each writes the state as it goes

    // Installs the asked version (marked kept) or, without one, the newest offered version.
    Result<Outcome> install(std::string_view text, std::optional<std::string_view> version);
    // Installs the product, then every content product that serves it and is not installed.
    Result<std::vector<Outcome>> install_with_companions(std::string_view text,
                                                         std::optional<std::string_view> version);
    // Installs every product of `install_queue` of the listing, in index order, each without the
    // content that serves it, telling `watch` before and after each. Error::NoIndex without an
    // index (nothing is refreshed). The first failure ends it; what was installed stays.
    Result<std::vector<Outcome>> install_all(const InstallWatch& watch = {});
    // Installs the newest version of every product with an update available, in index order;
    // kept products are left alone. The first failure ends it.
    Result<std::vector<Outcome>> update_all();
    // `update_all`, then, when `program` names the installed bundle that runs, the program itself
    // with `update_self`; its outcome comes last. The first failure is the result.
    Result<std::vector<Outcome>> update_everything(
        const std::optional<std::filesystem::path>& program);
    // The same with the installed bundle when the running program is that copy.
    Result<std::vector<Outcome>> update_everything();
    // Puts the bundle of `own_update`'s version in place of the installed program at the path:
    // brought beside it and flushed, then exchanged with it in one step, so that a whole program
    // stands there at every moment. None when there is nothing to update to. The state names the
    // staging folder and the archive while they exist, and records nothing else.
    Result<std::optional<Outcome>> update_self(const std::filesystem::path& program);
    // Removes the installed product that the text names (identifier or name; without an index,
    // or when the index lacks it, the text is taken as the identifier): takes out its paths,
    // drops its record and writes the state.
    Result<Outcome> remove(std::string_view text);
    // Removes the product, then every installed content product of the index whose products
    // served are all no longer installed; the product's outcome comes first.
    Result<std::vector<Outcome>> remove_with_companions(std::string_view text);
    // Removes every installed product in identifier order; needs no index. The first failure
    // ends it; what was removed before stays removed.
    Result<std::vector<Outcome>> remove_all();
    // `remove_all`; then, each failure ignored: the CLAP and the VST3 folder when they are empty,
    // the program's own files in its home folder (in "downloads" and "staging" only the partial
    // files and what the held index names) and each folder when that leaves it empty, and the
    // installed bundle `app` when given. A failure of `remove_all` ends it before all that.
    // The home folder's lock goes with its files: the engine does no more work afterwards.
    Result<Removal> remove_everything(const std::optional<std::filesystem::path>& app);
    // The same with the installed bundle of this computer's user.
    Result<Removal> remove_everything();
    // Stores the chosen formats (sorted, without repeats) first, takes out what installed
    // products have in the folder of a format no longer chosen and, when a format was added,
    // reinstalls every installed plug-in at its installed version. The plug-ins still to
    // reinstall are stored with the choice; a later choice that keeps a format a change cut short
    // was adding reinstalls only those. Choosing the formats in effect changes no file.
    Result<std::vector<Outcome>> set_formats(std::vector<Format> formats);

    // ---- Steps of the operations above, for the engine's own files and its tests

    // Finishes what a crash or a power cut interrupted, as the engine opens: a removal cut short
    // and an unfinished copy at a recorded path; an installation that "placing" names as cut
    // short is undone (the former copies go back, what it placed where nothing is recorded
    // goes); a set-aside copy beside a path that a recorded installation placed goes; the paths
    // "taking_out" names go. The caller writes the state.
    void settle_interrupted();
    // Writes `state` as "state.json" in the home folder, durably; left out when the file and its
    // previous copy both hold that very text already.
    Result<void> write_state();
    // The row of a product; none for the program itself and for products of an unknown kind.
    std::optional<Row> row_of(const vokra_daxel_index::Product& product) const;
    // The versions offered for this computer, in index order; the last one is the newest.
    std::vector<Offer> versions_offered(const vokra_daxel_index::Product& product) const;
    // The bytes a build takes once installed for the formats in effect; none when not known.
    std::optional<std::uint64_t> installed_size(const vokra_daxel_index::Build& build) const;
    // The product of the held index whose identifier or name is the text.
    Result<const vokra_daxel_index::Product*> find_product(std::string_view text) const;
    // The product of the held index whose identifier is the text; names are not looked at, so
    // a product named like another's identifier is never taken for it.
    Result<const vokra_daxel_index::Product*> find_by_id(std::string_view id) const;
    // `install` of a product already found.
    Result<Outcome> install_product(const vokra_daxel_index::Product& product,
                                    std::optional<std::string_view> version);
    // `remove` of the product recorded under the identifier, which is the key as it stands;
    // `text` is how the product was asked for, for the error when nothing is recorded.
    Result<Outcome> remove_recorded(const std::string& id, std::string_view text);
    // Downloads an archive of the service into the "downloads" folder, checks its size and
    // SHA-256 against the index's and gives the path of the checked file.
    Result<std::filesystem::path> download(std::string_view file, std::uint64_t size,
                                           std::string_view sha256);
    // Downloads, unpacks and places one build, takes out what the previous version placed and
    // this one does not, records the product and writes the state.
    Result<Outcome> install_build(const vokra_daxel_index::Product& product,
                                  const vokra_daxel_index::Version& version,
                                  const vokra_daxel_index::Build& build, bool kept);
    // `install_build` for the given formats instead of those in effect; the state keeps its own
    // choice. What it is about to place is named in the state's "placing" before anything moves,
    // and dropped by the write that records it.
    Result<Outcome> install_build_for(const vokra_daxel_index::Product& product,
                                      const vokra_daxel_index::Version& version,
                                      const vokra_daxel_index::Build& build, bool kept,
                                      const std::vector<Format>& formats);
    // Drops the product from what a change of formats has still to reinstall (and the change,
    // when that was the last); the caller writes the state.
    void reinstalled(std::string_view id);
    // Removes a placed path and, inside the content folder, the folders it leaves empty (never
    // the content folder itself), unless an installed product records it (or a path below or
    // above it) or it lies in or holds the home folder. Error::Io naming what stays when a path
    // can't be removed whole.
    Result<void> take_out(const std::filesystem::path& path) const;
    // `take_out` of each path in turn; the first failure, once every path was tried.
    Result<void> take_out_all(const std::vector<std::string>& paths) const;
    // The names of what the program makes in "downloads" and "staging": what the state records
    // as in progress, and what it makes for the products of the held index.
    OwnTemporaries own_temporaries() const;
    // Records paths that an operation is about to make in the home folder as in progress, and
    // writes the state when one of them is new, before anything is made.
    Result<void> note_in_progress(const std::vector<std::filesystem::path>& paths);
    // Drops the paths from what is in progress; the caller writes the state.
    void done_with(const std::vector<std::filesystem::path>& paths);
    // Drops those of the paths that are no longer on the disk from what is in progress, and
    // writes the state when that changed it (best effort: its failure is ignored).
    void forget_missing(const std::vector<std::filesystem::path>& paths);
};

// The name an outcome shows for a product known by its identifier: the identifier without the
// maker's prefix and its "." at the start, taken off as often as it is there.
std::string short_name(std::string_view id);

// The name an archive is downloaded under: the last piece of its path on the service.
std::string archive_name(std::string_view file);

// The rows of the held index, which the caller has made sure is there.
std::vector<Row> collect_rows(const Engine& engine);

}  // namespace vokra_daxel
