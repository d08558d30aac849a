#include "installer/files/placing.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "installer/files/descriptor.hpp"
#include "installer/files/folder_walk.hpp"
#include "installer/platform/platform.hpp"

namespace vokra_daxel {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view aside_suffix = ".vokra-old";
// A copy from another volume is made under this sibling name and renamed into place when whole,
// so that a crash during the copy never leaves a half bundle under the real name.
constexpr std::string_view incoming_suffix = ".vokra-new";
// A path being removed is renamed to this sibling first, for the same reason.
constexpr std::string_view gone_suffix = ".vokra-gone";

// The path's last component with the suffix appended.
fs::path with_suffix(const fs::path& path, std::string_view suffix) {
    fs::path sibling = path.has_filename() ? path : path.parent_path();
    sibling += std::string(suffix);
    return sibling;
}

std::unexpected<SystemError> last_system_error() {
    return std::unexpected(SystemError::from_errno(errno));
}

// Metadata with links followed says folder.
bool is_folder(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Something (a file, folder or link, even a dangling one) carries this name.
bool name_taken(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Creates or truncates `to` with the contents and permission bits of the regular file `from`.
std::expected<void, SystemError> copy_one_file(const fs::path& from, const fs::path& to) {
    // Non-blocking so that a named pipe can't stall the copy; regular files are unaffected.
    Descriptor in(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!in.valid()) return last_system_error();
    struct stat st {};
    if (::fstat(in.get(), &st) != 0) return last_system_error();
    if (!S_ISREG(st.st_mode)) {
        return std::unexpected(SystemError::from_text(
            "the source path is neither a regular file nor a symlink to a regular file"));
    }
    const mode_t permissions = st.st_mode & 07777;
    Descriptor out(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, permissions));
    if (!out.valid()) return last_system_error();

    std::vector<char> buffer(256 * 1024);
    for (;;) {
        const ssize_t got = ::read(in.get(), buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            return last_system_error();
        }
        if (got == 0) break;
        TRY(write_all(out.get(), buffer.data(), static_cast<std::size_t>(got)));
    }
    if (::fchmod(out.get(), permissions) != 0) return last_system_error();
    return out.close();
}

// Makes `to` a symbolic link with the target of the link `from`, replacing a file or link there.
std::expected<void, SystemError> copy_link(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    const fs::path target = fs::read_symlink(from, ec);
    if (ec) return std::unexpected(SystemError::from(ec));
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && ::unlink(to.c_str()) != 0) {
        return last_system_error();
    }
    if (::symlink(target.c_str(), to.c_str()) != 0) return last_system_error();
    return {};
}

// The folder holding a path: where its name is written.
fs::path holding_folder_of(const fs::path& path) {
    const fs::path parent = path.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

bool ends_with(const std::string& name, std::string_view suffix) {
    return name.size() >= suffix.size() &&
           std::string_view(name).substr(name.size() - suffix.size()) == suffix;
}

}  // namespace

fs::path aside_path(const fs::path& path) { return with_suffix(path, aside_suffix); }

fs::path gone_path(const fs::path& path) { return with_suffix(path, gone_suffix); }

fs::path incoming_path(const fs::path& path) { return with_suffix(path, incoming_suffix); }

Result<void> put(const fs::path& from, const fs::path& to) {
    return detail::put_observed(from, to, {});
}

Result<std::optional<fs::path>> put_keeping_aside(const fs::path& from, const fs::path& to) {
    return detail::put_observed_keeping_aside(from, to, {});
}

Result<void> detail::put_observed(const fs::path& from, const fs::path& to,
                                  const std::function<void()>& between_renames) {
    TRY_ASSIGN(const std::optional<fs::path> aside,
               put_observed_keeping_aside(from, to, between_renames));
    if (aside) remove_any(*aside);
    return {};
}

Result<std::optional<fs::path>> detail::put_observed_keeping_aside(
    const fs::path& from, const fs::path& to, const std::function<void()>& between_renames) {
    const fs::path parent = to.parent_path();
    if (!parent.empty()) {
        std::error_code ec;
        fs::create_directories(parent, ec);
        if (ec) return std::unexpected(io_error_at(parent, ec));
    }

    const fs::path aside = aside_path(to);
    std::optional<fs::path> set_aside;
    struct stat st {};
    // A leftover of an earlier run; through its removal name, so that a removal cut short never
    // leaves part of it under the set-aside name, which opening would put back.
    remove_whole(aside);
    if (::stat(to.c_str(), &st) == 0) {
        if (auto renamed = platform::rename_path(to, aside); !renamed)
            return std::unexpected(io_error_at(to, std::move(renamed).error()));
        set_aside = aside;
    }
    if (between_renames) between_renames();

    if (!platform::rename_path(from, to)) {
        const fs::path incoming = incoming_path(to);
        remove_any(incoming);
        auto copied = copy_all(from, incoming);
        if (copied) copied = platform::rename_path(incoming, to);
        if (!copied) {
            remove_any(incoming);
            if (name_taken(aside)) (void)platform::rename_path(aside, to);
            return std::unexpected(io_error_at(to, std::move(copied).error()));
        }
        remove_any(from);
    }
    return set_aside;
}

void put_back(const fs::path& path) {
    const fs::path aside = aside_path(path);
    if (!name_taken(aside)) return;
    remove_whole(path);
    (void)platform::rename_path(aside, path);
}

Result<void> swap_into_place(const fs::path& target) {
    return detail::swap_into_place(target, platform::exchange_paths);
}

Result<void> detail::swap_into_place(const fs::path& target, const Exchange& exchange) {
    const fs::path incoming = incoming_path(target);
    const fs::path aside = aside_path(target);
    (void)remove_whole(aside);  // an older one: the former copy goes there below
    TRY(flush_placed({incoming.native()}));
    if (!name_taken(target)) {
        if (auto renamed = platform::rename_path(incoming, target); !renamed)
            return std::unexpected(io_error_at(target, std::move(renamed).error()));
    } else if (auto swapped = exchange(incoming, target)) {
        // The former copy now carries the new one's name; it takes the set-aside name below.
    } else if (platform::cannot_exchange(swapped.error())) {
        // Two renames: a moment comes when only the set-aside copy carries the program.
        if (auto renamed = platform::rename_path(target, aside); !renamed)
            return std::unexpected(io_error_at(target, std::move(renamed).error()));
        if (auto renamed = platform::rename_path(incoming, target); !renamed) {
            (void)platform::rename_path(aside, target);
            return std::unexpected(io_error_at(target, std::move(renamed).error()));
        }
    } else {
        return std::unexpected(io_error_at(target, std::move(swapped).error()));
    }
    const fs::path folder = holding_folder_of(target);
    if (auto flushed = platform::flush_folder(folder); !flushed)
        return std::unexpected(io_error_at(folder, std::move(flushed).error()));
    // After an exchange the former copy stands at the new copy's name.
    if (name_taken(incoming)) (void)platform::rename_path(incoming, aside);
    return {};
}

Result<void> replace_file(const fs::path& path, std::string_view bytes) {
    const fs::path incoming = incoming_path(path);
    Descriptor out(create_new_file(incoming));
    if (!out.valid()) return std::unexpected(io_error_at_errno(path));
    auto written = write_all(out.get(), bytes.data(), bytes.size());
    if (written) written = platform::full_flush(out.get());
    if (written) written = out.close();
    if (written) written = platform::rename_path(incoming, path);
    if (!written) {
        remove_any(incoming);
        return std::unexpected(io_error_at(path, std::move(written).error()));
    }
    return {};
}

namespace {


// Hands a placed file, or every file and folder of a placed folder, to the storage device.
Result<void> write_out_placed(const fs::path& path) {
    const auto write_out_one = [](const fs::path& one) -> Result<void> {
        Descriptor fd(::open(one.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
        // A file the archive made unreadable can't be opened to be handed over; the drive's
        // flush still carries whatever the system wrote of it.
        if (!fd.valid() && errno == EACCES) return {};
        if (!fd.valid()) return std::unexpected(io_error_at_errno(one));
        if (auto done = platform::write_out(fd.get()); !done)
            return std::unexpected(io_error_at(one, std::move(done).error()));
        return {};
    };
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return std::unexpected(io_error_at_errno(path));
    if (S_ISLNK(st.st_mode)) return {};  // a link's own entry goes with its folder
    TRY(write_out_one(path));
    if (!S_ISDIR(st.st_mode)) return {};
    FolderWalk walk(path);
    for (;;) {
        auto entry = walk.next();
        if (!entry) return std::unexpected(io_error_at(path, std::move(entry).error()));
        if (!*entry) return {};
        if (!(*entry)->is_link()) TRY(write_out_one((*entry)->path));
    }
}

// Hands a folder's own entries to the storage device.
Result<void> write_out_folder(const fs::path& folder) {
    Descriptor held(::open(folder.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!held.valid()) return std::unexpected(io_error_at_errno(folder));
    if (auto done = platform::write_out(held.get()); !done)
        return std::unexpected(io_error_at(folder, std::move(done).error()));
    return {};
}

// One folder for each file system: flushing it flushes everything changed on that system.
class FileSystems {
public:
    void add(dev_t device, const fs::path& folder) {
        const bool known = std::ranges::any_of(
            systems_, [&](const auto& system) { return system.first == device; });
        if (!known) systems_.emplace_back(device, folder);
    }

    Result<void> flush() const {
        for (const auto& [device, folder] : systems_) {
            if (auto flushed = platform::flush_file_system(folder); !flushed)
                return std::unexpected(io_error_at(folder, std::move(flushed).error()));
        }
        return {};
    }

private:
    std::vector<std::pair<dev_t, fs::path>> systems_;
};

}  // namespace

Result<void> flush_placed(const std::vector<std::string>& paths) {
    FileSystems systems;
    for (const std::string& text : paths) {
        const fs::path path(text);
        const fs::path folder = holding_folder_of(path);
        struct stat st {};
        if (::stat(folder.c_str(), &st) != 0) return std::unexpected(io_error_at_errno(folder));
        if (!platform::file_system_flush_covers_files) {
            TRY(write_out_placed(path));
            TRY(write_out_folder(folder));
        }
        systems.add(st.st_dev, folder);
    }
    return systems.flush();
}

Result<void> flush_removed(const std::vector<fs::path>& folders) {
    FileSystems systems;
    for (const fs::path& named : folders) {
        const fs::path folder = named.empty() ? fs::path(".") : named;
        struct stat st {};
        if (::stat(folder.c_str(), &st) != 0) {
            if (errno == ENOENT) continue;
            return std::unexpected(io_error_at_errno(folder));
        }
        if (!platform::file_system_flush_covers_files) TRY(write_out_folder(folder));
        systems.add(st.st_dev, folder);
    }
    return systems.flush();
}

std::expected<void, SystemError> copy_all(const fs::path& from, const fs::path& to) {
    struct stat st {};
    if (::lstat(from.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return copy_link(from, to);
    if (!is_folder(from)) return copy_one_file(from, to);

    std::error_code ec;
    fs::create_directories(to, ec);
    if (ec) return std::unexpected(SystemError::from(ec));
    fs::directory_iterator it(from, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::path name = it->path().filename();
        TRY(copy_all(from / name, to / name));
    }
    if (ec) return std::unexpected(SystemError::from(ec));
    return {};
}

namespace {

// Gives the owner every permission on the folder and the folders below it that lack one, where
// the process owns them, so that what they hold can be listed and removed. Links are not
// followed.
void open_up_folders(const fs::path& folder) {
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    if (st.st_uid == ::geteuid() && (st.st_mode & S_IRWXU) != S_IRWXU)
        (void)::chmod(folder.c_str(), (st.st_mode & 07777) | S_IRWXU);
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator();
         it.increment(ec))
        open_up_folders(it->path());
}

// remove_any, giving the error when something stays.
std::expected<void, SystemError> remove_tree(const fs::path& path) {
    if (!is_folder(path)) {
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) return last_system_error();
        return {};
    }
    std::error_code ec;
    fs::remove_all(path, ec);  // removes a link named `path` itself
    if (!ec) return {};
    // A folder without write permission (a bundle shipped read-only) holds its entries fast
    // until its owner opens it up.
    if (name_taken(path)) {
        open_up_folders(path);
        ec.clear();
        fs::remove_all(path, ec);
    }
    if (ec && name_taken(path)) return std::unexpected(SystemError::from(ec));
    return {};
}

}  // namespace

void remove_any(const fs::path& path) { (void)remove_tree(path); }

Result<void> remove_whole(const fs::path& path) {
    if (!name_taken(path)) return {};
    const fs::path gone = gone_path(path);
    remove_any(gone);
    const bool renamed = static_cast<bool>(platform::rename_path(path, gone));
    const fs::path& removed = renamed ? gone : path;
    if (auto done = remove_tree(removed); !done)
        return std::unexpected(io_error_at(removed, std::move(done).error()));
    return {};
}

void sweep_aside(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        std::string name = it->path().filename().native();
        if (ends_with(name, aside_suffix)) names.push_back(std::move(name));
    }
    for (const std::string& name : names) remove_any(folder / name);
}

namespace {
// Completes the removals cut short at the path and its set-aside copy, and removes an unfinished
// new copy: the path holds the former copy or none.
void settle_leftovers(const fs::path& path) {
    for (const fs::path& gone : {gone_path(path), gone_path(aside_path(path))})
        if (name_taken(gone)) remove_any(gone);
    const fs::path incoming = incoming_path(path);
    if (name_taken(incoming)) remove_any(incoming);
}
}  // namespace

void settle_aside(const fs::path& path) {
    settle_leftovers(path);
    // A set-aside copy without its original is what a crash between the two renames of `put`
    // leaves: the copy is the installed one, so it goes back under its name.
    const fs::path aside = aside_path(path);
    if (name_taken(aside) && !name_taken(path)) (void)platform::rename_path(aside, path);
}

void settle_recorded(const fs::path& path) {
    settle_leftovers(path);
    const fs::path aside = aside_path(path);
    if (!name_taken(aside)) return;
    if (name_taken(path)) {
        (void)remove_whole(aside);
    } else {
        (void)platform::rename_path(aside, path);
    }
}

void settle_unrecorded(const fs::path& path) {
    settle_leftovers(path);
    if (name_taken(aside_path(path))) {
        put_back(path);
    } else {
        (void)remove_whole(path);
    }
}

void settle_installed(const fs::path& path) {
    settle_leftovers(path);
    put_back(path);
}

std::expected<void, SystemError> files_below(const fs::path& folder, std::vector<fs::path>& list) {
    FolderWalk walk(folder);
    for (;;) {
        TRY_ASSIGN(std::optional<WalkEntry> entry, walk.next());
        if (!entry) return {};
        if (!entry->is_folder()) list.push_back(std::move(entry->path));
    }
}

fs::path single_folder(const fs::path& folder) {
    std::error_code ec;
    std::size_t count = 0;
    fs::path only;
    for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        ++count;
        only = it->path();
    }
    if (count == 1 && is_folder(only)) return only;
    return folder;
}

std::uint64_t disk_usage(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return 0;
    if (!S_ISDIR(st.st_mode)) return static_cast<std::uint64_t>(st.st_size);
    std::uint64_t total = 0;
    FolderWalk walk(path);
    for (;;) {
        // A folder that can't be listed and an entry that can't be looked at add nothing.
        const auto entry = walk.next();
        if (!entry) continue;
        if (!*entry) return total;
        if (!(*entry)->is_folder()) total += (*entry)->size;
    }
}

}  // namespace vokra_daxel
