#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

#include "installer/engine/state.hpp"
#include "tools/testkit/child_process.hpp"
#include "tools/testkit/temp_folder.hpp"

namespace vokra_daxel {
namespace {

// A state large enough that writing it takes a moment.
State state_named(const std::string& id, int products) {
    State state;
    state.install_id = id;
    state.last_sequence = products;
    for (int i = 0; i < products; ++i) {
        auto& product = state.installed["com.vokra.product-" + std::to_string(i)];
        product.version = id;
        for (int j = 0; j < 5; ++j)
            product.paths.push_back("/Library/Audio/Plug-Ins/CLAP/VOKRA/" + id + std::to_string(j));
    }
    return state;
}

// A child process writes two states in turn without end and is killed at random moments; each
// time, what the program reads afterwards is one of the two states in full.
TEST(StateFileTest, KillAtAnyMomentLeavesTheOldOrTheNewState) {
    testing::TempFolder home;
    const State old_state = state_named("old", 10);
    const State new_state = state_named("new", 12);
    ASSERT_TRUE(write_state(home.path(), old_state));

    // Kill within about two write cycles, whatever the storage's flush takes here.
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(write_state(home.path(), i % 2 ? old_state : new_state));
    const auto cycle = std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::steady_clock::now() - started) /
                       2;

    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<long> delay(0, std::max<long>(cycle.count() * 2, 200));
    int saw_old = 0, saw_new = 0;
    for (int kill_number = 0; kill_number < 200; ++kill_number) {
        const pid_t child = vokra_daxel_testkit::fork_owned();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (;;) {
                (void)write_state(home.path(), new_state);
                (void)write_state(home.path(), old_state);
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        ASSERT_EQ(kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));

        const auto state = read_state(home.path());
        ASSERT_TRUE(state) << state.error().text();
        ASSERT_FALSE(std::filesystem::exists(home / "state.json.broken")) << "kill " << kill_number;
        if (*state == old_state) {
            ++saw_old;
        } else {
            ASSERT_EQ(*state, new_state) << "kill " << kill_number << " left " << state->install_id;
            ++saw_new;
        }
    }
    std::printf("old state read after %d kills, new state after %d\n", saw_old, saw_new);
}

}  // namespace
}  // namespace vokra_daxel
