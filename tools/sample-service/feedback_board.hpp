#pragma once
// The sample service's feedback threads in memory and the rules it answers by: a message opens
// a thread or joins one of the sender's own, the maker replies, and the service refuses what the
// maker's service refuses (unreadable or empty messages, withdrawn installations, unknown
// threads, too many messages in a short time).

#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/feedback.hpp"
#include "protocol/refused.hpp"

namespace vokra_daxel_sample_service {

struct FeedbackRules {
    // At most this many messages from one installation within `window` seconds.
    std::size_t limit = 10;
    std::int64_t window = 60;
    // When set, the maker answers every new message with this text at once.
    std::optional<std::string> auto_reply;
};

// A refusal as the service sends it: the status, the body and, for too many messages, the
// seconds to wait (sent as Retry-After).
struct Refusal {
    int status = 400;
    vokra_daxel_protocol::Refused refused;
    std::optional<std::int64_t> retry_after;
};

template <class T>
using Outcome = std::expected<T, Refusal>;

// A plain value: the service changes a copy and swaps it in whole.
class FeedbackBoard {
public:
    explicit FeedbackBoard(FeedbackRules rules = {});

    // A message from an installation at time `now` (seconds since 1970): where it went.
    Outcome<vokra_daxel_protocol::feedback::Posted> post(
        const vokra_daxel_protocol::feedback::Post& post, std::int64_t now);

    // The installation's threads, oldest first, each with its messages in order.
    Outcome<std::vector<vokra_daxel_protocol::feedback::TesterThread>> threads_of(
        std::string_view install_id) const;

    // The maker's reply to a thread; the thread counts as read from then on.
    Outcome<vokra_daxel_protocol::feedback::Posted> reply(std::int64_t thread, std::string text,
                                                          std::int64_t now);

    // Refuses the installation's messages and queries from now on.
    void withdraw(std::string install_id);

private:
    struct Kept {
        std::string install_id;
        vokra_daxel_protocol::feedback::TesterThread thread;
    };

    std::optional<Refusal> check_sender(std::string_view install_id) const;
    std::optional<Refusal> check_rate(const std::string& install_id, std::int64_t now);
    std::int64_t add_message(Kept& kept, bool from_vokra, std::string text, std::int64_t now);

    FeedbackRules rules_;
    std::map<std::int64_t, Kept> threads_;
    // When each installation's recent messages arrived, oldest first.
    std::map<std::string, std::deque<std::int64_t>> recent_;
    std::set<std::string, std::less<>> withdrawn_;
    std::int64_t last_thread_ = 0;
    std::int64_t last_message_ = 0;
};

}  // namespace vokra_daxel_sample_service
