#pragma once
// The feedback window's state and its messages with the feedback worker: the user writes to the
// maker, reads the maker's replies and answers them. The state lives on the window's thread;
// every service call and every read and write of "feedback.json" happens on the worker
// (feedback_worker.hpp). The drawing is show_feedback_window (feedback_layout.hpp).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "installer/engine/format.hpp"
#include "installer/gui/channel.hpp"
#include "installer/gui/repaint.hpp"
#include "installer/gui/worker.hpp"
#include "protocol/feedback.hpp"

namespace vokra_daxel::gui {

using vokra_daxel_protocol::feedback::Context;
using vokra_daxel_protocol::feedback::TesterThread;

// One message to send: a new thread or a reply, with what goes along with it.
struct PostDraft {
    std::optional<std::int64_t> thread;  // none: a new thread
    std::string about;                   // "", "daxel" or a product id
    std::string text;                    // the message, trimmed
    std::string name;                    // as typed; the store trims it
    std::string email;                   // as typed
    Context context;
};

// The window's requests to the feedback worker.
struct FeedbackRequest {
    struct Refresh {
        std::string install_id;  // fetch this installation's threads
    };
    struct Post {
        std::string install_id;
        std::unique_ptr<PostDraft> draft;
    };
    struct Seen {
        TesterThread thread;  // record its newest maker reply as seen
    };
    // Everything was removed in this run: from now on the worker writes nothing and asks the
    // service nothing, so "feedback.json" and the home folder are not made again.
    struct Removed {};

    std::variant<Refresh, Post, Seen, Removed> value;
};

// The feedback worker's answers.
struct FeedbackResult {
    struct Contact {
        std::optional<std::string> name;  // as saved in "feedback.json"
        std::optional<std::string> email;
    };
    struct Threads {
        std::vector<TesterThread> threads;
        std::set<std::int64_t> unread;  // threads with maker replies not yet seen
    };
    struct Posted {
        std::int64_t thread = 0;  // where the message went
    };
    struct Failed {
        std::string text;
    };

    std::variant<Contact, Threads, Posted, Failed> value;

    template <class Case>
    bool is() const {
        return std::holds_alternative<Case>(value);
    }
    template <class Case>
    const Case& as() const {
        return std::get<Case>(value);
    }
};

// What the window's right column shows: the compose form or one thread.
struct FeedbackMode {
    struct Compose {};
    struct Thread {
        std::int64_t id = 0;
    };
    std::variant<Compose, Thread> value;

    bool composing() const { return std::holds_alternative<Compose>(value); }
    // The thread shown; none while composing.
    std::optional<std::int64_t> thread() const;
    friend bool operator==(const FeedbackMode& a, const FeedbackMode& b) {
        return a.thread() == b.thread();
    }
};

// A post in flight.
struct Sending {
    struct Idle {};
    struct NewPost {};
    struct Reply {
        std::int64_t thread = 0;
    };
    std::variant<Idle, NewPost, Reply> value;

    bool idle() const { return std::holds_alternative<Idle>(value); }
};

// What the frame hands the feedback window, made by about_products from the last View and the
// last failure.
struct FeedbackInputs {
    // (id, display name) of every card, by the display name lower-cased.
    std::vector<std::pair<std::string, std::string>> products;
    std::string install_id;                                      // empty before the first View
    std::vector<std::pair<std::string, std::string>> installed;  // (id, version)
    std::vector<Format> formats;                                 // in effect
    std::optional<std::string> last_problem;                     // the last failure shown
};

// A box in the main window, in points: its top left corner and its size.
struct WindowBox {
    float x = 0, y = 0, width = 0, height = 0;
    bool operator==(const WindowBox&) const = default;
};

// Where the feedback window goes: the size and place the user gave it, kept while it is closed
// and while the main window is too small to show it so (feedback_layout.hpp).
struct WindowPlace {
    float width = 720, height = 470;            // the user's size; at first the window's default
    std::optional<std::pair<float, float>> at;  // the user's place; none: centred
    std::optional<WindowBox> shown;             // where it was when a frame last drew it
    std::optional<WindowBox> asked;             // where this pass put it before the toolkit drew it
};

struct FeedbackWindow {
    FeedbackWindow(Sender<FeedbackRequest> requests, Receiver<FeedbackResult> results)
        : requests(std::move(requests)), results(std::move(results)) {}

    FeedbackMode mode{FeedbackMode::Compose{}};
    Sender<FeedbackRequest> requests;
    Receiver<FeedbackResult> results;
    Sending sending{Sending::Idle{}};
    std::vector<TesterThread> threads;  // as last received, in the service's order
    std::string about;                  // the compose form's subject
    std::string text;                   // the compose form's message
    std::string name;
    std::string email;
    std::string reply;  // the thread view's reply, one for all threads
    // The message field (text or reply) as it was when the post in flight went: what Posted
    // takes out of it, keeping whatever was typed after it meanwhile.
    std::string sent_field;
    std::optional<std::string> error;
    std::optional<std::string> notice;
    std::optional<Context> shown_context;  // what "Sent with it" shows
    std::set<std::int64_t> unread;         // threads with maker replies not yet seen
    bool open = false;
    WindowPlace place;
    bool refresh_sent = false;  // the first refresh of this run was asked for
    bool removal_told = false;  // the worker knows that everything was removed
};

// Makes both channels, starts the feedback worker (detached) with its own client of the service
// and the store of "feedback.json" in the home folder, and gives the window's state. Throws
// std::system_error when the system starts no thread (create_app makes that the window's failure).
FeedbackWindow start_feedback(const std::string& service, const std::filesystem::path& home,
                              const Repaint& repaint);

// Takes in every result waiting, without blocking, in arrival order. Fields the user typed in
// are never overwritten: Posted takes out of its field only what was sent. A thread shown in the
// open window when its threads arrive has its replies marked seen; the new thread a post opens
// is not marked (its replies count as seen once a later refresh finds it shown).
void take_feedback_results(FeedbackWindow& window);

// Opens or closes the window; opening clears the last error and notice, rebuilds "Sent with it"
// and asks for the threads when the install id is known.
void toggle_feedback(FeedbackWindow& window, const FeedbackInputs& inputs);

// Sends the compose form's message, or the reply to a thread; an e-mail address that doesn't
// read as one is judged here and stops it with an error. Does nothing once the worker was told that
// everything is removed (it would never answer).
void submit_feedback(FeedbackWindow& window, std::optional<std::int64_t> reply_to,
                     const FeedbackInputs& inputs);

// True when the Email field may go with a message: empty once trimmed, or an address once
// trimmed.
bool email_acceptable(std::string_view email);

// The message field once what was sent has gone: empty when it still holds just that; what was
// typed after it (without the white space between) when it begins with it; else, changed while
// the post went, as it is.
std::string without_sent(std::string_view field, std::string_view sent);

// The thread's replies count as seen: it leaves `unread` and the worker records it.
void mark_thread_read(FeedbackWindow& window, std::int64_t id);

// Tells the worker, once, that everything was removed; nothing more is written or sent then.
void tell_feedback_removed(FeedbackWindow& window);

// The inputs of a frame: the products of the View's cards sorted by their lower-cased display
// name (stable), its install id, installed products and formats, and the last failure.
FeedbackInputs about_products(const View& view, const std::optional<std::string>& last_failure);

// The subject as the window names it: "In general", "Vokra Daxel", "Vokra {name}" for a known
// product, else the display name of the id.
std::string about_label(const std::vector<std::pair<std::string, std::string>>& products,
                        std::string_view about);

// What a message tells the maker about this computer; the same record as the command line's
// feedback context for the same installed products, formats and last problem.
Context gui_context(const std::vector<std::pair<std::string, std::string>>& installed,
                    const std::vector<Format>& formats,
                    const std::optional<std::string>& last_problem);

}  // namespace vokra_daxel::gui
