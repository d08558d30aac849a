#pragma once
// The owner of "feedback.json": sends the user's messages, fetches this installation's threads
// and remembers the contact details and which replies of the maker were seen.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "installer/core/error.hpp"
#include "installer/feedback/feedback_file.hpp"
#include "installer/service/http.hpp"
#include "protocol/feedback.hpp"

namespace vokra_daxel::feedback {

using vokra_daxel_protocol::feedback::Context;
using vokra_daxel_protocol::feedback::Posted;
using vokra_daxel_protocol::feedback::TesterThread;

// One message as the user wrote it. Name and e-mail go as typed; the store trims them.
struct Outgoing {
    std::optional<std::int64_t> thread;  // none starts a new thread
    std::string about;                   // a product's identifier, "daxel", or empty
    std::string text;
    std::optional<std::string> name;
    std::optional<std::string> email;
};

// One owner at a time (a command, or the feedback window's worker); no lock. What it keeps in
// memory is the truth while it lives, and the file is rewritten whole after each change.
class FeedbackStore {
public:
    // Reads "feedback.json" in the folder, or its previous copy, or starts empty. Never fails,
    // writes nothing and moves nothing; the folder need not exist.
    static FeedbackStore open(const std::filesystem::path& folder, Http source);

    const std::filesystem::path& path() const { return path_; }
    const Kept& kept() const { return kept_; }

    // Writes what is kept to the file durably, creating its folder first when missing.
    Result<void> save() const;

    // Posts the message with the trimmed name and e-mail (blank ones go as null). On success the
    // contact becomes exactly what was sent, the thread is recorded (an existing entry keeps its
    // value) and the file is saved. A refusal is Error::Refused; failures change nothing.
    Result<Posted> send(std::string_view install_id, const Outgoing& message,
                        const Context& context);

    // This installation's threads in the service's order. Threads not known before are recorded
    // as unseen and the file is saved; when every thread was known, nothing is written.
    Result<std::vector<TesterThread>> refresh_threads(std::string_view install_id);

    // This installation's threads in the service's order, with nothing recorded or written: for
    // a caller that records them all with record_all_seen.
    Result<std::vector<TesterThread>> fetch_threads(std::string_view install_id);

    // True when the thread holds a message from the maker newer than the one recorded as seen.
    bool has_unseen_replies(const TesterThread& thread) const;

    // Records the thread's newest maker message as seen and saves, when it is newer than the
    // recorded one; otherwise nothing is written.
    Result<void> record_seen(const TesterThread& thread);

    // What refresh_threads and then record_seen on each thread leave, saved once: threads not
    // known before are recorded, each thread's newest maker message is recorded as seen when
    // newer, and the file is written once when anything changed (else nothing is written).
    Result<void> record_all_seen(const std::vector<TesterThread>& threads);

private:
    FeedbackStore(std::filesystem::path path, Http source, Kept kept);

    // The recorded seen message id of a thread, 0 when not recorded.
    std::int64_t seen(std::int64_t thread) const;

    std::filesystem::path path_;
    Http source_;
    Kept kept_;
};

}  // namespace vokra_daxel::feedback
