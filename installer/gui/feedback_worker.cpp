/*
 * Runs the worker thread's loop. It opens the store once and announces the saved contact. It then
 * turns each request into a Handled value through refresh, post or seen, and sends either its
 * results or one Failed result, each batch followed by a single repaint. All store reads and
 * writes happen here, one request at a time, so a post and its refresh never overlap another
 * request. After Removed the loop keeps receiving but drops every request until the window's
 * sender is gone.
 */
#include "installer/gui/feedback_worker.hpp"

#include "base/overloaded.hpp"
#include "installer/gui/service_host.hpp"

namespace vokra_daxel::gui {

namespace {

using feedback::FeedbackStore;

// What one request gives: results to send, or the failure to show.
using Handled = Result<std::vector<FeedbackResult>>;

FeedbackResult threads_result(std::vector<TesterThread> threads, const FeedbackStore& store) {
    std::set<std::int64_t> unread = threads_with_news(threads, store);
    return FeedbackResult{FeedbackResult::Threads{std::move(threads), std::move(unread)}};
}

Handled refresh(FeedbackStore& store, const FeedbackRequest::Refresh& request) {
    std::vector<FeedbackResult> results;
    // With no thread kept locally, an empty Threads result still goes out, which clears the
    // window's list and unread set without any service call.
    if (store.kept().threads.empty()) {
        // Nothing sent from this installation yet: nothing to ask the service.
        results.push_back(FeedbackResult{FeedbackResult::Threads{}});
        return results;
    }
    TRY_ASSIGN(std::vector<TesterThread> threads, store.refresh_threads(request.install_id));
    results.push_back(threads_result(std::move(threads), store));
    return results;
}

Handled post(FeedbackStore& store, const FeedbackRequest::Post& request) {
    const PostDraft& draft = *request.draft;
    const feedback::Outgoing message{draft.thread, draft.about, draft.text, draft.name,
                                     draft.email};
    // Send, then refresh, then answer Threads before Posted, so the window already holds the new
    // thread when Posted switches to it. If the send succeeds but the refresh fails, the window
    // gets only Failed.
    TRY_ASSIGN(const feedback::Posted posted,
               store.send(request.install_id, message, draft.context));
    TRY_ASSIGN(std::vector<TesterThread> threads, store.refresh_threads(request.install_id));
    std::vector<FeedbackResult> results;
    results.push_back(threads_result(std::move(threads), store));
    results.push_back(FeedbackResult{FeedbackResult::Posted{posted.thread}});
    return results;
}

// Seen answers nothing on success; only a failure to record it reaches the window.
Handled seen(FeedbackStore& store, const FeedbackRequest::Seen& request) {
    TRY(store.record_seen(request.thread));
    return std::vector<FeedbackResult>{};
}

std::string failure_text(const Error& error) {
    // Unreachable gets the fixed text saying the draft is kept, which holds because the Failed
    // case in take_feedback_results leaves text and reply alone.
    if (error.is<Error::Unreachable>()) return feedback_unreachable_text();
    return error.text();
}

}  // namespace

void feedback_worker(Sender<FeedbackResult> results, Receiver<FeedbackRequest> requests,
                     std::string service, std::filesystem::path home, Repaint repaint) {
    FeedbackStore store = FeedbackStore::open(home, Http(service));
    const feedback::Contact& contact = store.kept().contact;
    std::vector<FeedbackResult> first;
    first.push_back(FeedbackResult{FeedbackResult::Contact{contact.name, contact.email}});
    send_to_gui(std::move(first), results, repaint);

    bool removed = false;
    while (std::optional<FeedbackRequest> request = requests.receive()) {
        // Requests after Removed are still received, so the channel drains, but none of them is
        // handled.
        if (removed) continue;
        Handled outcome =
            std::visit(vokra_daxel_base::Overloaded{
                           [&](const FeedbackRequest::Refresh& r) { return refresh(store, r); },
                           [&](const FeedbackRequest::Post& r) { return post(store, r); },
                           [&](const FeedbackRequest::Seen& r) { return seen(store, r); },
                           [&](const FeedbackRequest::Removed&) {
                               removed = true;
                               return Handled{};
                           }},
                       request->value);
        if (!outcome) {
            std::vector<FeedbackResult> failed;
            failed.push_back(FeedbackResult{FeedbackResult::Failed{failure_text(outcome.error())}});
            send_to_gui(std::move(failed), results, repaint);
        } else if (!outcome->empty()) {
            send_to_gui(std::move(*outcome), results, repaint);
        }
    }
}

void send_to_gui(std::vector<FeedbackResult> results, const Sender<FeedbackResult>& sender,
                 const Repaint& repaint) {
    // One repaint covers the whole batch and is asked for only after every result is queued.
    for (FeedbackResult& result : results) (void)sender.send(std::move(result));
    repaint.request();
}

std::set<std::int64_t> threads_with_news(const std::vector<TesterThread>& threads,
                                         const FeedbackStore& store) {
    std::set<std::int64_t> news;
    for (const TesterThread& thread : threads)
        if (store.has_unseen_replies(thread)) news.insert(thread.id);
    return news;
}

std::string feedback_unreachable_text() {
    return unreachable_notice() + ". What you wrote is still here.";
}

}  // namespace vokra_daxel::gui
