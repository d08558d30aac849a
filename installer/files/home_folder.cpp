#include "installer/files/home_folder.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "installer/files/placing.hpp"

namespace vokra_daxel {

namespace fs = std::filesystem;

namespace {

enum class Entry { Missing, File, Folder, Other };

// What carries the name, links not followed.
Entry entry_at(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return Entry::Missing;
    if (S_ISREG(st.st_mode)) return Entry::File;
    if (S_ISDIR(st.st_mode)) return Entry::Folder;
    return Entry::Other;
}

// Removes the entries of the folder that `own` says are the program's, then the folder when
// that left it empty; gives whether it stays. A link in place of the folder is removed itself.
template <class Own>
bool clear_folder(const fs::path& folder, const Own& own) {
    const Entry entry = entry_at(folder);
    if (entry == Entry::Missing) return false;
    if (entry != Entry::Folder) {
        remove_any(folder);
        return entry_at(folder) != Entry::Missing;
    }
    std::vector<fs::path> mine;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        const fs::path path = it->path();
        if (own(path.filename().native(), entry_at(path))) mine.push_back(path);
    }
    for (const fs::path& path : mine) remove_any(path);
    return ::rmdir(folder.c_str()) != 0 && errno != ENOENT;
}

// Whether the path names the process's current folder.
bool is_current_folder(const fs::path& path) {
    struct stat here {
    }, there{};
    return ::stat(".", &here) == 0 && ::stat(path.c_str(), &there) == 0 &&
           here.st_dev == there.st_dev && here.st_ino == there.st_ino;
}

// Whether the folder holds an entry other than the lock file, or can't be listed.
bool holds_more_than_the_lock(const fs::path& folder) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator();
         it.increment(ec))
        if (it->path().filename() != lock_file_name) return true;
    return ec && ec != std::errc::no_such_file_or_directory;
}

}  // namespace

HomeKept remove_home(const fs::path& home, const OwnTemporaries& own, HomeLock lock) {
    // An empty home is the current folder, which is never removed.
    const fs::path folder = home.empty() ? fs::path(".") : home;
    HomeKept kept;
    const fs::path downloads = folder / "downloads";
    if (clear_folder(downloads, [&](const std::string& name, Entry entry) {
            return entry == Entry::File &&
                   (name.ends_with(".partial") || own.archives.contains(name));
        }))
        kept.folders.push_back(downloads);
    const fs::path staging = folder / "staging";
    if (clear_folder(staging, [&](const std::string& name, Entry entry) {
            return entry == Entry::Folder && own.staging.contains(name);
        }))
        kept.folders.push_back(staging);
    for (const std::string_view file : own_home_files) remove_any(folder / file);
    // Judged before the lock goes: once it is gone another process may start here.
    if (holds_more_than_the_lock(folder)) kept.home = folder;
    if (!lock.held()) {
        if (auto taken = HomeLock::take(home)) lock = std::move(*taken);
    }
    lock.remove();
    // The folder the program was started in is never removed, and stays unmentioned when
    // nothing is left in it.
    if (!kept.home && !is_current_folder(folder) && ::rmdir(folder.c_str()) != 0 &&
        errno != ENOENT && errno != ENOTEMPTY && errno != EEXIST)
        kept.home = folder;  // not emptied by another process that started here meanwhile
    return kept;
}

}  // namespace vokra_daxel
