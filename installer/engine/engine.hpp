#pragma once
// The installer's central record: the loaded state, the folders of this computer, the service
// client, the trusted index key and the last accepted index. Every product operation is one of
// its operations. One owner thread uses it; nothing in it is locked.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "index/index.hpp"
#include "installer/core/error.hpp"
#include "installer/engine/format.hpp"
#include "installer/service/http.hpp"
#include "installer/engine/outcome.hpp"
#include "installer/platform/places.hpp"
#include "installer/engine/row.hpp"
#include "installer/engine/state.hpp"

namespace vokra_daxel {

// What a refresh of the index reports.
struct IndexStatus {
    bool online = false;                          // both files came and the index was accepted
    std::optional<std::string> offline;           // why the service could not be read
    std::optional<std::uint64_t> index_sequence;  // the state's last accepted sequence afterwards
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

    // Creates the home folder, reads the state, gives it an installation identifier when it has
    // none, cleans up set-aside copies in the plug-in and apps folders and writes the state.
    static Result<Engine> open(Places places, Http source);

    // Fetches "index.json" and then "index.sig", verifies them and on success holds the new
    // index and writes the state. A service that can't be reached, or an answer that breaks off,
    // is offline: nothing changes. A status outside 2xx or a refused index is an error.
    Result<IndexStatus> refresh();

    // Writes `state` as "state.json" in the home folder, durably.
    Result<void> write_state() const;

    // One row per listed product of the held index; Error::NoIndex without one.
    Result<std::vector<Row>> rows() const;
    // The row of a product; none for the program itself and for products of an unknown kind.
    std::optional<Row> row_of(const vokra_daxel_index::Product& product) const;
    // The versions offered for this computer, in index order; the last one is the newest.
    std::vector<Offer> versions_offered(const vokra_daxel_index::Product& product) const;
    // The stored format choice, or CLAP and VST3 when none was made.
    std::vector<Format> formats_in_effect() const;
    // The bytes a build takes once installed for the formats in effect; none when not known.
    std::optional<std::uint64_t> installed_size(const vokra_daxel_index::Build& build) const;

    // Downloads an archive of the service into the "downloads" folder, checks its size and
    // SHA-256 against the index's and gives the path of the checked file.
    Result<std::filesystem::path> download(std::string_view file, std::uint64_t size,
                                           std::string_view sha256);

    // The product of the held index whose identifier or name is the text.
    Result<const vokra_daxel_index::Product*> find_product(std::string_view text) const;
    // Installs the asked version (marked kept) or, without one, the newest offered version.
    Result<Outcome> install(std::string_view text, std::optional<std::string_view> version);
    // Installs the product, then every content product that serves it and is not installed.
    Result<std::vector<Outcome>> install_with_companions(std::string_view text,
                                                         std::optional<std::string_view> version);
    // Downloads, unpacks and places one build, takes out what the previous version placed and
    // this one does not, records the product and writes the state.
    Result<Outcome> install_build(const vokra_daxel_index::Product& product,
                                  const vokra_daxel_index::Version& version,
                                  const vokra_daxel_index::Build& build, bool kept);
    // Removes a placed path and, inside the content folder, the folders it leaves empty (never
    // the content folder itself). Never fails.
    void take_out(const std::filesystem::path& path) const;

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
    // Installs the newest version of every product with an update available, in index order;
    // kept products are left alone. The first failure ends it.
    Result<std::vector<Outcome>> update_all();
    // Stores the chosen formats (sorted, without repeats), takes out what installed products
    // have in the folder of a format no longer chosen and, when a format was added, reinstalls
    // every installed plug-in at its installed version.
    Result<std::vector<Outcome>> set_formats(std::vector<Format> formats);

    // The highest version of the program itself above its own, offered for this computer, with
    // its build; none without an index or such a version.
    std::optional<std::pair<vokra_daxel_index::Version, vokra_daxel_index::Build>> own_update()
        const;
    // Puts the bundle of `own_update`'s version in place of the installed program at the path.
    // None when there is nothing to update to. The state is neither changed nor written.
    Result<std::optional<Outcome>> update_self(const std::filesystem::path& program);
};

// The paths of a record split by whether they lie in some folder, each list in the paths' order.
struct PathSplit {
    std::vector<std::filesystem::path> inside;   // a folder itself or below one
    std::vector<std::filesystem::path> outside;  // all others
};
// Splits the paths by whether they start with one of the folders, component by component.
PathSplit split_below_roots(const std::vector<std::filesystem::path>& paths,
                            const std::vector<std::filesystem::path>& folders);

// The name an outcome shows for a product known by its identifier: the identifier without the
// maker's prefix and its "." at the start, taken off as often as it is there.
std::string short_name(std::string_view id);

// The rows of the held index, which the caller has made sure is there.
std::vector<Row> collect_rows(const Engine& engine);

// Whether a part of a split build is fetched for the formats: a part without a format belongs
// to all, "clap" and "vst3" to theirs, any other word to none.
bool part_belongs(const vokra_daxel_index::Part& part, const std::vector<Format>& formats);

}  // namespace vokra_daxel
