#pragma once
// Running a piece of a test as a user whom permission bits bind, also when the tests run as root.

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tools/testkit/child_process.hpp"

namespace vokra_daxel::testing {

// The user and group "nobody".
inline constexpr uid_t ordinary_id = 65534;

// Runs `work` and gives the text it returns. As root, permission bits don't bind, so `work` runs
// in a forked child process switched to the user "nobody", after the tree at `owned` was handed
// to that user (but for the paths `left_to_root`); otherwise it runs in this process. The other
// threads of the process must hold nothing that `work` needs (the child has none of them).
inline std::string as_ordinary_user(const std::filesystem::path& owned,
                                    const std::function<std::string()>& work,
                                    const std::vector<std::filesystem::path>& left_to_root = {}) {
    namespace fs = std::filesystem;
    if (::geteuid() != 0) return work();
    (void)::lchown(owned.c_str(), ordinary_id, ordinary_id);
    std::error_code ec;
    for (fs::recursive_directory_iterator it(owned, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        (void)::lchown(it->path().c_str(), ordinary_id, ordinary_id);
    for (const fs::path& path : left_to_root) (void)::lchown(path.c_str(), 0, 0);
    const pid_t parent = ::getpid();
    return vokra_daxel_testkit::run_forked([&]() -> std::string {
               if (::setgid(ordinary_id) != 0 || ::setuid(ordinary_id) != 0)
                   return "could not become nobody";
               vokra_daxel_testkit::become_owned(parent);
               return work();
           })
        .said;
}

}  // namespace vokra_daxel::testing
