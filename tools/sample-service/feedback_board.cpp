/*
 * Keeps the threads in a map ordered by thread id, each with the installation that opened it,
 * along with arrival times per installation for the rate limit and the set of withdrawn
 * installations. post checks in a fixed order (sender, empty text, thread ownership, rate). It
 * records the arrival and changes threads only after all of these pass, so a refused message adds
 * no thread or message and does not count towards the limit. Message ids come from one counter
 * shared by all threads.
 */
#include "tools/sample-service/feedback_board.hpp"

#include <algorithm>
#include <utility>

namespace vokra_daxel_sample_service {

namespace {
namespace feedback = vokra_daxel_protocol::feedback;
using vokra_daxel_protocol::Reason;

Refusal refusal(int status, Reason reason, std::string message) {
    return Refusal{status, vokra_daxel_protocol::Refused{reason, std::move(message)}, std::nullopt};
}

// A valid identifier is exactly 32 characters of 0-9 and a-f, so uppercase digits or a length of
// 31 or 33 are refused.
bool lowercase_hex(std::string_view text) {
    return text.size() == 32 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

bool blank(std::string_view text) {
    return text.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;
}

Refusal unknown_thread(std::int64_t thread) {
    return refusal(404, Reason::Unknown, "There is no thread #" + std::to_string(thread) + ".");
}
}  // namespace

FeedbackBoard::FeedbackBoard(FeedbackRules rules) : rules_(std::move(rules)) {}

std::optional<Refusal> FeedbackBoard::check_sender(std::string_view install_id) const {
    if (!lowercase_hex(install_id))
        return refusal(400, Reason::BadRequest,
                       "The installation's identifier is not 32 lowercase hexadecimal digits.");
    if (withdrawn_.contains(install_id))
        return refusal(403, Reason::Withdrawn,
                       "Feedback from this computer has been switched off by Vokra.");
    return std::nullopt;
}

std::optional<Refusal> FeedbackBoard::check_rate(const std::string& install_id, std::int64_t now) {
    // The loop below drops arrivals at or before now - window, so one exactly window seconds old
    // no longer counts: with window 60 and now 130, an arrival at 70 goes and one at 71 stays.
    auto& times = recent_[install_id];
    while (!times.empty() && times.front() <= now - rules_.window) times.pop_front();
    if (times.size() < rules_.limit) return std::nullopt;
    Refusal refused = refusal(429, Reason::TooMany,
                              "You have sent many messages in a short time. Please wait a minute "
                              "and send this one again.");
    // With limit 10, window 60, oldest kept arrival 100 and now 130, the wait is 30, the time
    // until that arrival leaves the window. A limit of 0 keeps no arrivals and so waits a whole
    // window.
    refused.retry_after = times.empty()
                              ? rules_.window
                              : std::max<std::int64_t>(1, times.front() + rules_.window - now);
    return refused;
}

std::int64_t FeedbackBoard::add_message(Kept& kept, bool from_vokra, std::string text,
                                        std::int64_t now) {
    kept.thread.messages.push_back(
        feedback::Message{++last_message_, now, from_vokra, std::move(text)});
    // The maker has read a thread when the maker wrote last.
    kept.thread.read = from_vokra;
    return last_message_;
}

Outcome<feedback::Posted> FeedbackBoard::post(const feedback::Post& post, std::int64_t now) {
    if (auto refused = check_sender(post.install_id)) return std::unexpected(std::move(*refused));
    if (blank(post.text))
        return std::unexpected(refusal(400, Reason::BadRequest, "The message is empty."));
    Kept* kept = nullptr;
    if (post.thread) {
        const auto found = threads_.find(*post.thread);
        // Another installation's thread is as unknown as one that does not exist.
        if (found == threads_.end() || found->second.install_id != post.install_id)
            return std::unexpected(unknown_thread(*post.thread));
        kept = &found->second;
    }
    if (auto refused = check_rate(post.install_id, now))
        return std::unexpected(std::move(*refused));
    recent_[post.install_id].push_back(now);
    // The thread is opened only here, after the rate check, dated now and not yet read.
    if (!kept) {
        const std::int64_t id = ++last_thread_;
        kept = &threads_
                    .emplace(id, Kept{post.install_id,
                                      feedback::TesterThread{id, post.about, now, false, {}}})
                    .first->second;
    }
    // The returned id is the tester's message. With an auto reply, that reply gets the next id and
    // leaves the thread read.
    const std::int64_t message = add_message(*kept, false, post.text, now);
    if (rules_.auto_reply) add_message(*kept, true, *rules_.auto_reply, now);
    return feedback::Posted{kept->thread.id, message};
}

Outcome<std::vector<feedback::TesterThread>> FeedbackBoard::threads_of(
    std::string_view install_id) const {
    if (auto refused = check_sender(install_id)) return std::unexpected(std::move(*refused));
    std::vector<feedback::TesterThread> threads;
    // Map order by id is opening order, which gives the oldest-first result. The pushed threads
    // are copies, so later changes do not reach them.
    for (const auto& [id, kept] : threads_)
        if (kept.install_id == install_id) threads.push_back(kept.thread);
    return threads;
}

// The maker may answer any existing thread without a sender check, including a withdrawn
// installation's thread. An unknown thread is reported before an empty text.
Outcome<feedback::Posted> FeedbackBoard::reply(std::int64_t thread, std::string text,
                                               std::int64_t now) {
    const auto found = threads_.find(thread);
    if (found == threads_.end()) return std::unexpected(unknown_thread(thread));
    if (blank(text))
        return std::unexpected(refusal(400, Reason::BadRequest, "The reply is empty."));
    const std::int64_t message = add_message(found->second, true, std::move(text), now);
    return feedback::Posted{thread, message};
}

// Existing threads stay, and inserting an identifier twice changes nothing.
void FeedbackBoard::withdraw(std::string install_id) { withdrawn_.insert(std::move(install_id)); }

}  // namespace vokra_daxel_sample_service
