// The commands through which the user talks to the maker: feedback (the threads of this
// installation, whose maker replies then count as seen) and feedback send.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/white_space.hpp"
#include "installer/cli/command_table.hpp"
#include "installer/cli/feedback_text.hpp"
#include "installer/cli/json_forms.hpp"
#include "installer/cli/plain_text.hpp"
#include "installer/cli/take_option.hpp"
#include "installer/feedback/feedback_context.hpp"
#include "installer/feedback/feedback_store.hpp"

namespace vokra_daxel {

namespace {

using feedback::FeedbackStore;
using feedback::Posted;
using feedback::TesterThread;

// The store of "feedback.json" in the home folder, talking to the service through its own client.
FeedbackStore open_store(const Invocation& call) {
    return FeedbackStore::open(call.engine.places.home, Http(call.service));
}

// One thread as the listing shows it: its heading, then each message's date and sender followed
// by the message's lines, indented.
std::string thread_text(const TesterThread& thread) {
    std::string text = "#";
    text += std::to_string(thread.id);
    text +=
        " about " + plain(subject_of(thread.about)) + (thread.read ? ", read by Vokra" : "") + "\n";
    for (const auto& message : thread.messages) {
        text += "  " + utc_date(message.at) + (message.from_vokra ? " Vokra:\n" : " You:\n");
        for (const std::string_view line : message_lines(message.text))
            text += "    " + plain(line) + "\n";
    }
    return text;
}

// feedback: every thread in the service's order. Which threads had unseen replies is decided
// before they are recorded as seen; the new threads and the replies seen are saved once, after
// all of them, however many threads there are.
CommandResult list_feedback(const Invocation& call) {
    FeedbackStore store = open_store(call);
    TRY_ASSIGN(const std::vector<TesterThread> threads,
               store.fetch_threads(call.engine.state.install_id));
    std::string text;
    nlohmann::json listed = nlohmann::json::array();
    nlohmann::json unread = nlohmann::json::array();
    for (const TesterThread& thread : threads) {
        if (store.has_unseen_replies(thread)) unread.push_back(thread.id);
        text += thread_text(thread);
        listed.push_back(thread_json(thread));
    }
    TRY(store.record_all_seen(threads));
    if (threads.empty()) text = "no feedback sent from this computer yet\n";
    return Answer{{{"threads", std::move(listed)}, {"unread", std::move(unread)}}, std::move(text)};
}

// The words joined with one space between each two.
std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i) text += (i == 0 ? "" : " ") + words[i];
    return text;
}

// feedback send [--about A] [--thread N] [--name N] [--email E] <text>: the words are checked
// before "feedback.json" is read or anything is sent.
CommandResult send_feedback(const Invocation& call) {
    std::vector<std::string> rest(call.words.begin() + 2, call.words.end());
    const std::optional<std::string> about = take_option(rest, "--about");
    const std::optional<std::string> thread_word = take_option(rest, "--thread");
    const std::optional<std::string> name = take_option(rest, "--name");
    const std::optional<std::string> email = take_option(rest, "--email");

    std::optional<std::int64_t> thread;
    if (thread_word) {
        thread = thread_number(*thread_word);
        if (!thread) return usage_error();
    }
    std::string text = joined(rest);
    if (vokra_daxel_base::trim_white_space(text).empty()) return usage_error();

    Engine& engine = call.engine;
    FeedbackStore store = open_store(call);
    const feedback::Contact& stored = store.kept().contact;
    const feedback::Outgoing message{
        .thread = thread,
        .about = about ? product_id_of(*about) : std::string(),
        .text = std::move(text),
        .name = name ? name : stored.name,
        .email = email ? email : stored.email,
    };
    const auto context = feedback::context_of(engine, engine.formats_in_effect(), std::nullopt);
    TRY_ASSIGN(const Posted posted, store.send(engine.state.install_id, message, context));
    return Answer{{{"sent", posted_json(posted)}},
                  "sent, in thread #" + std::to_string(posted.thread) +
                      ": Vokra's reply shows with `vokra-daxel feedback`\n"};
}

}  // namespace

std::vector<CommandEntry> feedback_commands() {
    return {
        {.pattern = {"feedback"}, .run = list_feedback},
        {.pattern = {"feedback", "send"}, .run = send_feedback, .more = true},
    };
}

}  // namespace vokra_daxel
