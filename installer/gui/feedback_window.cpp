/*
 * Holds the feedback window's state on the window's thread and trades with the worker over two
 * channels: requests leave through window.requests, and answers are read from window.results only
 * in take_feedback_results. A post runs in two halves: submit_feedback sets Sending and copies the
 * field into sent_field, then a later Posted or Failed result resets Sending to Idle and clears
 * sent_field. The other functions build the inputs, labels and context that the drawing and the
 * posts use.
 */
#include "installer/gui/feedback_window.hpp"

#include <algorithm>
#include <new>
#include <thread>

#include "base/case_mapping.hpp"
#include "base/overloaded.hpp"
#include "base/white_space.hpp"
#include "index/email.hpp"
#include "installer/core/constants.hpp"
#include "installer/engine/display_name.hpp"
#include "installer/gui/feedback_worker.hpp"

namespace vokra_daxel::gui {

namespace {

using vokra_daxel_base::trim_white_space;

constexpr std::string_view sent_notice = "Sent. Vokra reads every message; a reply shows here.";

}  // namespace

// Only Thread carries an id, so two composing modes compare equal through operator==.
std::optional<std::int64_t> FeedbackMode::thread() const {
    if (const auto* shown = std::get_if<Thread>(&value)) return shown->id;
    return std::nullopt;
}

// The window keeps the requests sender and the results receiver, and the worker gets the other two
// ends. service, home and repaint are copied into the lambda, so the detached thread never refers
// to the caller's values.
FeedbackWindow start_feedback(const std::string& service, const std::filesystem::path& home,
                              const Repaint& repaint) {
    auto [requests, requests_in] = make_channel<FeedbackRequest>();
    auto [results_out, results] = make_channel<FeedbackResult>();
    std::thread(
        [results_out = std::move(results_out), requests_in = std::move(requests_in), service,
         home, repaint]() mutable {
            // Memory that runs out ends the worker; nothing may leave the thread.
            try {
                feedback_worker(std::move(results_out), std::move(requests_in), service, home,
                                repaint);
            } catch (const std::bad_alloc&) {
            }
        })
        .detach();
    return FeedbackWindow(std::move(requests), std::move(results));
}

void take_feedback_results(FeedbackWindow& window) {
    while (auto result = window.results.try_receive()) {
        std::visit(vokra_daxel_base::Overloaded{
                       [&](FeedbackResult::Contact& contact) {
                           // The saved contact fills a field only while it is empty, so anything
                           // typed before the worker's first answer wins.
                           if (window.name.empty() && contact.name) window.name = *contact.name;
                           if (window.email.empty() && contact.email) window.email = *contact.email;
                       },
                       [&](FeedbackResult::Threads& threads) {
                           window.threads = std::move(threads.threads);
                           window.unread = std::move(threads.unread);
                           // Only the thread view of an open window counts as reading; when the
                           // window is closed or composing, the thread stays unread.
                           if (const auto shown = window.mode.thread(); window.open && shown)
                               mark_thread_read(window, *shown);
                       },
                       [&](FeedbackResult::Posted& posted) {
                           // The kind of post is read before Sending resets. Example: "Hi" was
                           // sent and " there" was typed meanwhile, so the field "Hi there"
                           // becomes "there".
                           const bool new_post =
                               std::holds_alternative<Sending::NewPost>(window.sending.value);
                           window.sending = Sending{Sending::Idle{}};
                           if (new_post) {
                               window.text = without_sent(window.text, window.sent_field);
                               window.mode = FeedbackMode{FeedbackMode::Thread{posted.thread}};
                           } else {
                               window.reply = without_sent(window.reply, window.sent_field);
                           }
                           window.sent_field.clear();
                           window.notice = std::string(sent_notice);
                       },
                       [&](FeedbackResult::Failed& failed) {
                           // The draft stays in text or reply for another try.
                           window.sending = Sending{Sending::Idle{}};
                           window.sent_field.clear();
                           window.error = std::move(failed.text);
                       }},
                   result->value);
    }
}

void toggle_feedback(FeedbackWindow& window, const FeedbackInputs& inputs) {
    window.open = !window.open;
    if (!window.open) return;
    window.error.reset();
    window.notice.reset();
    window.shown_context = gui_context(inputs.installed, inputs.formats, inputs.last_problem);
    // An empty id (no View yet) asks nothing, and the threads stay as last received.
    if (!inputs.install_id.empty())
        (void)window.requests.send(FeedbackRequest{FeedbackRequest::Refresh{inputs.install_id}});
}

void submit_feedback(FeedbackWindow& window, std::optional<std::int64_t> reply_to,
                     const FeedbackInputs& inputs) {
    // The worker answers nothing once everything is removed: nothing may wait for it then.
    if (window.removal_told) return;
    // The untrimmed field goes into sent_field below, so without_sent later compares against what
    // was on screen, not against the trimmed message.
    const std::string message(trim_white_space(reply_to ? window.reply : window.text));
    // This is checked before any state changes, so a rejected address only sets the error and
    // Sending stays idle.
    if (!email_acceptable(window.email)) {
        window.error = "That doesn't read as an email address.";
        return;
    }
    // The context is built once, then both shown and sent, so "Sent with it" shows exactly the
    // posted record.
    Context context = gui_context(inputs.installed, inputs.formats, inputs.last_problem);
    window.shown_context = context;
    window.error.reset();
    window.notice.reset();
    window.sending = reply_to ? Sending{Sending::Reply{*reply_to}} : Sending{Sending::NewPost{}};
    window.sent_field = reply_to ? window.reply : window.text;
    auto draft = std::make_unique<PostDraft>(PostDraft{.thread = reply_to,
                                                       .about = window.about,
                                                       .text = message,
                                                       .name = window.name,
                                                       .email = window.email,
                                                       .context = std::move(context)});
    (void)window.requests.send(
        FeedbackRequest{FeedbackRequest::Post{inputs.install_id, std::move(draft)}});
}

bool email_acceptable(std::string_view email) {
    const std::string_view trimmed = trim_white_space(email);
    return trimmed.empty() || vokra_daxel_index::valid_email(trimmed);
}

std::string without_sent(std::string_view field, std::string_view sent) {
    // Example: with sent "Hi", the fields "Hi" and "Hi  " both become "", and "Bye" stays whole;
    // an empty sent leaves any non-empty field as it is.
    if (field == sent) return {};
    if (!sent.empty() && field.starts_with(sent)) {
        // Up to the end: a blank typed last may be followed by the next word.
        const std::string_view after = field.substr(sent.size());
        const std::string_view rest = trim_white_space(after);
        if (rest.empty()) return {};
        // The offset of rest inside after skips only the leading blanks: an after of "\n more "
        // gives "more ".
        return std::string(after.substr(static_cast<std::size_t>(rest.data() - after.data())));
    }
    return std::string(field);
}

void mark_thread_read(FeedbackWindow& window, std::int64_t id) {
    // erase gives 0 for a thread that is not unread, so each unread mark sends Seen at most once.
    if (window.unread.erase(id) == 0) return;
    const auto thread = std::find_if(window.threads.begin(), window.threads.end(),
                                     [&](const TesterThread& t) { return t.id == id; });
    // A thread missing from the list still leaves unread, but the worker hears nothing of it.
    if (thread != window.threads.end())
        (void)window.requests.send(FeedbackRequest{FeedbackRequest::Seen{*thread}});
}

void tell_feedback_removed(FeedbackWindow& window) {
    // The flag is set before sending, so a second call sends nothing.
    if (window.removal_told) return;
    window.removal_told = true;
    (void)window.requests.send(FeedbackRequest{FeedbackRequest::Removed{}});
}

FeedbackInputs about_products(const View& view, const std::optional<std::string>& last_failure) {
    FeedbackInputs inputs;
    // Keys are lower-cased once per card rather than in every comparison. Example: "beta",
    // "Alpha", "alpha" become "Alpha", "alpha", "beta", and the two equal keys keep their View
    // order.
    std::vector<std::pair<std::string, const Card*>> keyed;
    keyed.reserve(view.cards.size());
    for (const Card& card : view.cards)
        keyed.emplace_back(vokra_daxel_base::lower_case(card.name), &card);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [key, card] : keyed) inputs.products.emplace_back(card->id, card->name);
    inputs.install_id = view.install_id;
    inputs.installed = view.installed;
    inputs.formats = view.formats;
    inputs.last_problem = last_failure;
    return inputs;
}

std::string about_label(const std::vector<std::pair<std::string, std::string>>& products,
                        std::string_view about) {
    // "daxel" is tested before the empty subject and the products; an unknown id falls back to
    // display_name.
    if (about == "daxel") return "Vokra Daxel";
    if (about.empty()) return "In general";
    for (const auto& [id, name] : products)
        if (id == about) return "Vokra " + name;
    return display_name(about);
}

Context gui_context(const std::vector<std::pair<std::string, std::string>>& installed,
                    const std::vector<Format>& formats,
                    const std::optional<std::string>& last_problem) {
    Context context;
    context.daxel_version = program_version;
    context.platform = program_platform;
    context.os = system_name;
    // Formats go by their shown names; version, platform and system come from constants, not from
    // the View.
    for (const Format format : formats) context.formats.emplace_back(format.shown_name());
    for (const auto& [id, version] : installed) context.installed.push_back({id, version});
    context.last_problem = last_problem;
    return context;
}

}  // namespace vokra_daxel::gui
