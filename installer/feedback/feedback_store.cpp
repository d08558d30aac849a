/*
 * Holds the feedback record in memory and in "feedback.json". open reads it, starting empty when
 * it can't be read. send posts a message and then remembers the contact and the thread. The
 * refresh and record calls add threads and raise each thread's seen id. Every change is saved
 * whole through save, and calls that change nothing write nothing.
 */
#include "installer/feedback/feedback_store.hpp"

#include <system_error>
#include <utility>

#include "base/white_space.hpp"
#include "installer/files/durable_write.hpp"

namespace vokra_daxel::feedback {

namespace {
// The text without white space at either end; none when nothing is left.
std::optional<std::string> trimmed(const std::optional<std::string>& text) {
    // A name or email of only white space becomes none, so it is neither sent nor kept.
    if (!text) return std::nullopt;
    const std::string_view rest = vokra_daxel_base::trim_white_space(*text);
    if (rest.empty()) return std::nullopt;
    return std::string(rest);
}

// The id of the thread's newest message from the maker; none when the maker wrote nothing.
std::optional<std::int64_t> newest_reply(const TesterThread& thread) {
    std::optional<std::int64_t> newest;
    for (const auto& message : thread.messages)
        if (message.from_vokra && (!newest || message.id > *newest)) newest = message.id;
    return newest;
}
}  // namespace

FeedbackStore::FeedbackStore(std::filesystem::path path, Http source, Kept kept)
    : path_(std::move(path)), source_(std::move(source)), kept_(std::move(kept)) {}

FeedbackStore FeedbackStore::open(const std::filesystem::path& folder, Http source) {
    auto path = folder / "feedback.json";
    // A missing or unreadable file and companion give an empty record, not an error.
    Kept kept = read_kept(path).value_or(Kept{});
    return FeedbackStore(std::move(path), std::move(source), std::move(kept));
}

std::int64_t FeedbackStore::seen(std::int64_t thread) const {
    const auto entry = kept_.threads.find(thread);
    // A thread not yet known counts as 0 seen, the same as a known thread with no maker message
    // seen.
    return entry == kept_.threads.end() ? 0 : entry->second;
}

Result<void> FeedbackStore::save() const {
    const auto folder = path_.parent_path();
    // parent_path is empty for a bare file name, and then there is no folder to create.
    if (!folder.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec) return std::unexpected(io_error_at(folder, ec));
    }
    return write_durably(path_, kept_json(kept_));
}

Result<Posted> FeedbackStore::send(std::string_view install_id, const Outgoing& message,
                                   const Context& context) {
    auto name = trimmed(message.name);
    auto email = trimmed(message.email);
    const vokra_daxel_protocol::feedback::Post post{
        std::string(install_id), message.thread, message.about, name, email, message.text, context};
    // The trimmed values are what is sent; a refusal returns before kept_ changes.
    TRY_ASSIGN(PostAnswer answer, source_.post_feedback(post));
    if (auto* refused = std::get_if<vokra_daxel_protocol::Refused>(&answer))
        return std::unexpected(Error{Error::Refused{std::move(*refused)}});

    const Posted posted = std::get<Posted>(answer);
    // The contact is replaced even by none values, so a field left empty clears the stored one.
    kept_.contact = Contact{std::move(name), std::move(email)};
    // try_emplace keeps the seen id of a thread already known; a new thread starts at 0.
    kept_.threads.try_emplace(posted.thread, 0);
    // The message is already posted when save runs, so a failed save reports an error while kept_
    // keeps the new contact and thread.
    TRY(save());
    return posted;
}

Result<std::vector<TesterThread>> FeedbackStore::fetch_threads(std::string_view install_id) {
    return source_.feedback_threads(install_id);
}

Result<std::vector<TesterThread>> FeedbackStore::refresh_threads(std::string_view install_id) {
    TRY_ASSIGN(std::vector<TesterThread> threads, fetch_threads(install_id));
    bool added = false;
    // try_emplace reports true only for new ids, so the file is written only when a thread was
    // added.
    for (const auto& thread : threads) added |= kept_.threads.try_emplace(thread.id, 0).second;
    if (added) TRY(save());
    return threads;
}

bool FeedbackStore::has_unseen_replies(const TesterThread& thread) const {
    const auto newest = newest_reply(thread);
    return newest && *newest > seen(thread.id);
}

Result<void> FeedbackStore::record_seen(const TesterThread& thread) {
    const auto newest = newest_reply(thread);
    // Seen ids only grow. With 5 seen, a newest reply of 5 writes nothing; a newest of 7 stores 7
    // and saves.
    if (!newest || *newest <= seen(thread.id)) return {};
    kept_.threads.insert_or_assign(thread.id, *newest);
    return save();
}

Result<void> FeedbackStore::record_all_seen(const std::vector<TesterThread>& threads) {
    bool changed = false;
    for (const auto& thread : threads) {
        const auto [entry, added] = kept_.threads.try_emplace(thread.id, 0);
        const auto newest = newest_reply(thread);
        // entry->second is 0 for a thread just added, so any maker reply raises it.
        if (newest && *newest > entry->second) {
            entry->second = *newest;
            changed = true;
        }
        // A newly added thread counts as a change even without maker replies, so it is saved with
        // 0.
        changed |= added;
    }
    if (!changed) return {};
    return save();
}

}  // namespace vokra_daxel::feedback
