#include "installer/engine/placing_plan.hpp"

#include <algorithm>
#include <string_view>

#include "base/json_reader.hpp"
#include "base/utf8.hpp"
#include "installer/files/folder_walk.hpp"
#include "installer/files/links_inside.hpp"
#include "installer/files/path_prefix.hpp"
#include "installer/files/placing.hpp"
#include "installer/files/read_file.hpp"
#include "installer/platform/desktop_entry.hpp"

namespace vokra_daxel {

namespace fs = std::filesystem;
namespace idx = vokra_daxel_index;

namespace {

bool ends_with(std::string_view text, std::string_view end) { return text.ends_with(end); }

bool has(const std::vector<Format>& formats, Format format) {
    return std::ranges::find(formats, format) != formats.end();
}

Error archive_error(std::string text) { return Error{Error::Archive{std::move(text)}}; }

// The most a launcher entry may hold: a real one is a few hundred bytes.
constexpr std::uint64_t launcher_entry_limit = 64 * 1024;

// Where a file found below the content root goes.
fs::path content_target(const ContentFiles& content, const fs::path& file) {
    std::string_view relative(file.native());
    relative.remove_prefix(std::min(relative.size(), content.root.native().size()));
    while (relative.starts_with('/')) relative.remove_prefix(1);
    std::string target = content.destination.native();
    if (!target.ends_with('/')) target += '/';
    target += relative;
    return fs::path(std::move(target));
}

// Calls `each(file, target)` for every file below the content root, in walking order.
template <class Each>
Result<void> for_each_content_file(const ContentFiles& content, Each&& each) {
    FolderWalk walk(content.root);
    for (;;) {
        auto entry = walk.next();
        if (!entry) return std::unexpected(io_error_at(content.root, entry.error()));
        if (!*entry) return {};
        if ((*entry)->is_folder()) continue;
        fs::path target = content_target(content, (*entry)->path);
        TRY(each((*entry)->path, std::move(target)));
    }
}

Result<void> check_recordable(const fs::path& path);

// Content files keep their places below the product's folder. Each target is judged now, by a
// walk that keeps nothing; they are placed by a second walk (place_content).
Result<Placing> plan_content(const Places& places, const idx::Product& product,
                             const fs::path& root) {
    if (!product.folder)
        return std::unexpected(
            archive_error(std::string(product.name) + " names no folder to go in"));
    Placing placing;
    placing.content = ContentFiles{root, places.content / std::string_view(*product.folder)};
    TRY(for_each_content_file(*placing.content, [](const fs::path&, const fs::path& target) {
        return check_recordable(target);
    }));
    return placing;
}

// The words of the formats ("clap", "vst3") joined with " or ".
std::string format_words(const std::vector<Format>& formats) {
    std::string words;
    for (const Format format : formats) {
        if (!words.empty()) words += " or ";
        words += format.json_text();
    }
    return words;
}

Result<Placing> plan_plugin(const Places& places, const idx::Product& product,
                            std::string_view version, const std::vector<Format>& formats,
                            const fs::path& root) {
    const bool clap = has(formats, Format::Clap);
    const bool vst3 = has(formats, Format::Vst3);
    Placing placing;
    bool plugin_found = false;
    std::error_code ec;
    fs::directory_iterator it(root, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::path entry = it->path();
        const std::string name = entry.filename().native();
        if (ends_with(name, ".clap")) {
            if (!clap) continue;
            placing.moves.push_back(Move{entry, places.clap / name});
            plugin_found = true;
        } else if (ends_with(name, ".control-map.json")) {
            if (clap) placing.moves.push_back(Move{entry, places.clap / name});
        } else if (ends_with(name, ".vst3")) {
            if (!vst3) continue;
            placing.moves.push_back(Move{entry, places.vst3 / name});
            plugin_found = true;
        } else if (ends_with(name, ".presets")) {
            placing.moves.push_back(
                Move{entry, places.presets / std::string_view(product.id) / "factory" / version});
        }
    }
    if (ec) return std::unexpected(io_error_at(root, ec));
    if (!plugin_found)
        return std::unexpected(archive_error(std::string(product.name) + " holds no plugin in " +
                                             format_words(formats)));
    return placing;
}

Result<Placing> plan_app(const Places& places, const idx::Product& product, const fs::path& root) {
    const std::string last = root.filename().native();
    const fs::path target =
        places.apps / (ends_with(last, ".app") ? last : std::string(product.name));
    Placing placing;
    placing.moves.push_back(Move{root, target});
    if (!places.menu) return placing;

    const std::string entry_name = std::string(product.name) + ".desktop";
    // Only a regular file of a launcher entry's size counts; anything else is no entry.
    const auto entry = read_file(root / entry_name, launcher_entry_limit);
    if (!entry) return placing;  // the app brings no launcher entry
    auto text = point_desktop_entry(*entry, target / std::string_view(product.name));
    if (text) placing.entry = LauncherEntry{*places.menu / entry_name, std::move(*text)};
    return placing;
}

// Whether the path lies in the folder or holds it, by the paths as given or as they resolve
// (the folder exists; of the path, the part that exists is resolved).
bool touches_resolved(const fs::path& path, const fs::path& folder, const fs::path& real_folder) {
    if (touches_folder(path, folder)) return true;
    std::error_code ec;
    const fs::path real = fs::weakly_canonical(path, ec);
    return !ec && !real_folder.empty() && touches_folder(real, real_folder);
}

// The program's home folder is never a product's: nothing is placed in it, nor in a folder
// that holds it (content whose folder is the home folder would take over its files).
Result<void> check_outside_home(const Places& places, const idx::Product& product,
                                const fs::path& real_home, const fs::path& target) {
    if (!touches_resolved(target, places.home, real_home)) return {};
    return std::unexpected(archive_error(std::string(product.name) + " can't go into " +
                                         display(target) +
                                         ": the daxel keeps its own files there"));
}

// The state file holds paths as UTF-8 JSON strings: a target it could not record is refused
// before anything is moved.
Result<void> check_recordable(const fs::path& path) {
    if (vokra_daxel_base::utf8::valid(path.native())) return {};
    return std::unexpected(
        io_error_at(path, SystemError::from_text("path contains invalid UTF-8 characters")));
}

}  // namespace

Result<void> place_content(const ContentFiles& content, PathList& placed,
                           std::vector<std::string>& aside) {
    return for_each_content_file(
        content, [&](const fs::path& file, fs::path target) -> Result<void> {
            TRY_ASSIGN(const std::optional<fs::path> set_aside, put_keeping_aside(file, target));
            if (set_aside) aside.push_back(target.native());
            placed.add(std::move(target).native());
            return {};
        });
}

Result<void> check_links_inside(const fs::path& tree, const std::optional<std::string>& bundle) {
    const auto outside = link_leading_outside(tree);
    if (!outside) return std::unexpected(io_error_at(tree, outside.error()));
    if (!*outside) return {};
    const std::string inner = display(outside->value().lexically_relative(tree));
    std::string link = bundle ? *bundle : inner;
    if (bundle && inner != ".") link += "/" + inner;
    return std::unexpected(
        archive_error(link + " points outside " + (bundle ? *bundle : "the archive")));
}

Result<void> check_names(const idx::Product& product, std::string_view version) {
    const std::string_view name = product.name;
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos)
        return std::unexpected(archive_error(
            "the product name " + vokra_daxel_base::json::quoted(name) + " can't name a folder"));
    return check_version_name(product.name, version);
}

Result<void> check_version_name(std::string_view product, std::string_view version) {
    if (version.find('/') != std::string_view::npos || version.find('\0') != std::string_view::npos)
        return std::unexpected(archive_error(std::string(product) + " version " +
                                             vokra_daxel_base::json::quoted(version) +
                                             " can't name a folder"));
    return {};
}

Result<Placing> plan_placing(const Places& places, const idx::Product& product,
                             std::string_view version, const std::vector<Format>& formats,
                             const fs::path& root) {
    std::error_code ec;
    fs::directory_iterator listing(root, ec);
    if (ec) return std::unexpected(io_error_at(root, ec));

    std::error_code canonical_error;
    const fs::path real_home = fs::weakly_canonical(places.home, canonical_error);
    // A link may lead only into what is placed with it: content files keep their places
    // relative to one another, a bundle moves as a whole.
    Placing placing;
    if (product.kind == idx::Kind::Content) {
        TRY(check_links_inside(root, std::nullopt));
        TRY_ASSIGN(placing, plan_content(places, product, root));
        // Every file goes below the one destination: judged once.
        TRY(check_outside_home(places, product, real_home,
                               places.content / std::string_view(*product.folder)));
    } else if (product.kind == idx::Kind::Plugin) {
        TRY_ASSIGN(placing, plan_plugin(places, product, version, formats, root));
        for (const Move& move : placing.moves)
            TRY(check_links_inside(move.from, display(move.from.filename())));
    } else {
        TRY_ASSIGN(placing, plan_app(places, product, root));
        TRY(check_links_inside(root, display(placing.moves.front().to.filename())));
    }
    if (product.kind != idx::Kind::Content) {
        for (const Move& move : placing.moves)
            TRY(check_outside_home(places, product, real_home, move.to));
    }
    if (placing.entry) TRY(check_outside_home(places, product, real_home, placing.entry->file));
    for (const Move& move : placing.moves) TRY(check_recordable(move.to));
    if (placing.entry) TRY(check_recordable(placing.entry->file));
    return placing;
}

}  // namespace vokra_daxel
