#pragma once
// The feedback worker: the one owner of "feedback.json" and of its own client of the service
// while the window runs. It answers the feedback window's requests one at a time, in order,
// and asks for a repaint after every result it sends.

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "installer/feedback/feedback_store.hpp"
#include "installer/gui/channel.hpp"
#include "installer/gui/feedback_window.hpp"
#include "installer/gui/repaint.hpp"

namespace vokra_daxel::gui {

// The thread's body: opens the store in the home folder, sends the saved contact, then handles
// each request until the window's end of `requests` is gone. Failures are sent as results and
// never end it. Once told that everything was removed it writes nothing and sends nothing.
void feedback_worker(Sender<FeedbackResult> results, Receiver<FeedbackRequest> requests,
                     std::string service, std::filesystem::path home, Repaint repaint);

// Sends the results in order, then asks for a repaint; a window that is gone takes nothing.
void send_to_gui(std::vector<FeedbackResult> results, const Sender<FeedbackResult>& sender,
                 const Repaint& repaint);

// The threads holding a maker reply newer than the one the store recorded as seen.
std::set<std::int64_t> threads_with_news(const std::vector<TesterThread>& threads,
                                         const feedback::FeedbackStore& store);

// "{host} can't be reached: check the internet connection. What you wrote is still here."
std::string feedback_unreachable_text();

}  // namespace vokra_daxel::gui
