#include "installer/files/home_lock.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>

#include "tools/testkit/file_helpers.hpp"
#include "tools/testkit/ordinary_user.hpp"

namespace vokra_daxel::testing {
namespace {

namespace fs = std::filesystem;

std::string busy_text(const fs::path& home) {
    return home.native() + ": another Vokra Daxel is working in this folder";
}

// What taking the lock gave: "taken" or the error's text.
std::string outcome(const Result<HomeLock>& taken) {
    return taken ? "taken" : taken.error().text();
}

// A process that opened the lock file just before its holder removed it and let go gets the
// lock on a file no longer at the path: it takes the lock again on the file that is there, so
// it never works beside a process that came after.
TEST(HomeLockTest, LockOnAFileNoLongerAtThePathIsTakenAgain) {
    struct Case {
        const char* name;
        bool another_comes;  // another process takes the lock on the new file meanwhile
        const char* expected;
    };
    const Case cases[] = {{"nobody else came", false, "taken"},
                          {"another process came", true, nullptr}};
    for (const Case& c : cases) {
        TempFolder temp;
        const fs::path home = temp.path();
        std::optional<HomeLock> holder(std::move(*HomeLock::take(home)));
        std::optional<HomeLock> other;
        bool acted = false;
        const auto taken = detail::take_observed(home, [&] {
            if (std::exchange(acted, true)) return;
            // The holder removes the file while it holds it and then lets go.
            fs::remove(home / lock_file_name);
            holder.reset();
            if (c.another_comes) other.emplace(std::move(*HomeLock::take(home)));
        });
        EXPECT_EQ(outcome(taken), c.expected ? c.expected : busy_text(home)) << c.name;
        // Whoever holds the lock holds it on the file at the path: nobody else gets it.
        EXPECT_EQ(outcome(HomeLock::take(home)), busy_text(home)) << c.name;
    }
}

// A lock file left by another user, or made read-only, still serves: locking needs no writing.
TEST(HomeLockTest, LockFileThatCantBeWrittenServes) {
    TempFolder temp;
    const fs::path home = temp / "home";
    fs::create_directories(home);
    write_file(home / lock_file_name, "");
    fs::permissions(home / lock_file_name, fs::perms(0444));

    const std::string answer = as_ordinary_user(temp.path(), [&] {
        const auto first = HomeLock::take(home);
        return outcome(first) + ", then " + outcome(HomeLock::take(home));
    });

    EXPECT_EQ(answer, "taken, then " + busy_text(home));
}

// The holder removes the file only while it holds the lock, and only when it is the file at the
// path; afterwards the lock is free.
TEST(HomeLockTest, RemovingTakesTheFileAndLetsGo) {
    TempFolder temp;
    const fs::path home = temp.path();
    HomeLock lock = *HomeLock::take(home);
    lock.remove();
    EXPECT_FALSE(lock.held());
    EXPECT_FALSE(exists_itself(home / lock_file_name));

    HomeLock again = *HomeLock::take(home);
    fs::rename(home / lock_file_name, home / "moved");
    write_file(home / lock_file_name, "someone else's");
    again.remove();
    EXPECT_EQ(file_text(home / lock_file_name), "someone else's");
}

}  // namespace
}  // namespace vokra_daxel::testing
