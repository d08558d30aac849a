/*
 * Runs the sample service on top of the test service. The constructor registers a handler for each
 * own route, and every handler checks the method, reads the body and turns the result into an
 * answer. The feedback board sits behind an atomic pointer to an unchangeable board. Queries load
 * the current board and read it, while posts, replies and withdrawals copy it, change the copy and
 * swap it in through change_board. Faults replace a path's answer with a fixed HTML error page,
 * and restore gives the path its handler back or forgets it.
 */
#include "tools/sample-service/sample_service.hpp"

#include <chrono>
#include <utility>

#include "base/json_writer.hpp"
#include "tools/sample-service/answer_writers.hpp"
#include "tools/sample-service/request_readers.hpp"

namespace vokra_daxel_sample_service {

namespace {
using vokra_daxel_test_service::Answer;
using vokra_daxel_test_service::LoggedRequest;
namespace feedback = vokra_daxel_protocol::feedback;

constexpr const char* feedback_path = "feedback";
constexpr const char* threads_path = "feedback/threads";

Answer refusal_answer(const Refusal& refusal) {
    Answer answer = Answer::json(refusal.status, refused_body(refusal.refused));
    // In the shown code only the rate check sets retry_after, so only its 429 answers carry the
    // Retry-After header.
    if (refusal.retry_after) answer.header("Retry-After", std::to_string(*refusal.retry_after));
    return answer;
}

Answer posted_answer(const Outcome<feedback::Posted>& outcome) {
    if (!outcome) return refusal_answer(outcome.error());
    return Answer::json(200, posted_body(*outcome));
}

// A body the service can't read, refused as the maker's service refuses it.
Answer unreadable(const vokra_daxel_base::json::ReadError& error) {
    return refusal_answer(
        Refusal{400,
                vokra_daxel_protocol::Refused{
                    vokra_daxel_protocol::Reason::BadRequest,
                    "The service could not read this request: " + error.text() + "."},
                std::nullopt});
}

std::optional<Answer> wrong_method(const LoggedRequest& request, const char* method) {
    if (request.method == method) return std::nullopt;
    // A 405 names the one accepted method both in the text and in the Allow header.
    return Answer::bytes(405, "this address takes " + std::string(method) + " requests\n",
                         "text/plain")
        .header("Allow", method);
}

Answer error_page_answer(int status) {
    return Answer::bytes(status, error_page(status), "text/html");
}

// A plain answer of the maker's endpoints that needs no record: {} or {"error": "..."}.
Answer maker_answer(int status, std::optional<std::string> error = std::nullopt) {
    // With no error the body is an empty object, {}.
    std::string body;
    vokra_daxel_base::JsonWriter out(body);
    out.begin_object();
    if (error) {
        out.key("error");
        out.string(*error);
    }
    out.end_object();
    return Answer::json(status, std::move(body));
}
}  // namespace

SampleService::SampleService(SampleServiceOptions options)
    : clock_(std::move(options.clock)),
      board_(std::make_shared<const FeedbackBoard>(std::move(options.rules))),
      service_(vokra_daxel_test_service::ServiceOptions{options.port, std::nullopt}) {
    // Installations named in the options are withdrawn before any route is registered.
    for (auto& install_id : options.withdrawn) withdraw(std::move(install_id));
    service_.serve_folder(options.catalogue);
    // Own routes are registered after the catalogue folder, and faults after the own routes, so a
    // fault named for an own path such as feedback is set last.
    for (const auto& own : own_routes()) restore(own.path);
    for (const auto& fault : options.faults) {
        // An invalid fault in the options, such as status 700 or a maker/ path, makes construction
        // throw std::runtime_error with set_fault's message.
        if (auto set = set_fault(fault.path, fault.status); !set)
            throw std::runtime_error(set.error());
    }
}

template <class Change>
auto SampleService::change_board(Change change) {
    auto current = board_.load();
    while (true) {
        // Each attempt copies the whole board, so the cost of a change grows with the number of
        // threads and messages kept.
        auto next = std::make_shared<FeedbackBoard>(*current);
        auto result = change(*next);
        // On failure compare_exchange_weak loads the newer board into current, so the loop copies
        // that board and runs change again. change must therefore touch nothing but its board, and
        // the result of the attempt that wins is returned.
        if (board_.compare_exchange_weak(current,
                                         std::shared_ptr<const FeedbackBoard>(std::move(next))))
            return result;
    }
}

std::int64_t SampleService::now() const {
    if (clock_) return clock_();
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::span<const SampleService::Route> SampleService::own_routes() {
    static constexpr Route routes[] = {
        {feedback_path, &SampleService::on_post},  {threads_path, &SampleService::on_threads},
        {"maker/reply", &SampleService::on_reply}, {"maker/withdraw", &SampleService::on_withdraw},
        {"maker/fault", &SampleService::on_fault}, {"maker/log", &SampleService::on_log},
    };
    return routes;
}

void SampleService::restore(const std::string& path) {
    for (const auto& [name, handler] : own_routes()) {
        if (path == name) {
            service_.handle(path, [this, handler](const Request& request) {
                return (this->*handler)(request);
            });
            return;
        }
    }
    service_.forget(path);
}

Outcome<feedback::Posted> SampleService::reply(std::int64_t thread, std::string text) {
    // The time is taken once, outside the retry loop, so every attempt dates the reply the same.
    const std::int64_t at = now();
    return change_board([&](FeedbackBoard& board) { return board.reply(thread, text, at); });
}

void SampleService::withdraw(std::string install_id) {
    change_board([&](FeedbackBoard& board) {
        board.withdraw(install_id);
        return true;
    });
}

std::expected<void, std::string> SampleService::set_fault(const std::string& path,
                                                          std::optional<std::int64_t> status) {
    // maker/ paths can't be faulted, so the endpoints that set and clear faults stay reachable.
    if (path.empty() || path.starts_with("maker/"))
        return std::unexpected("a fault needs a path outside maker/, not \"" + path + "\"");
    if (!status) {
        restore(path);
        return {};
    }
    // For example, 199 or 600 is refused, while 200 is allowed and sends the HTML page with a
    // success status.
    if (*status < 200 || *status > 599)
        return std::unexpected("a fault's status must lie in 200-599, not " +
                               std::to_string(*status));
    service_.answer(path, error_page_answer(static_cast<int>(*status)));
    return {};
}

SampleService::Answer SampleService::on_post(const Request& request) {
    if (auto wrong = wrong_method(request, "POST")) return *wrong;
    auto post = read_post(request.body);
    if (!post) return unreadable(post.error());
    const std::int64_t at = now();
    return posted_answer(change_board([&](FeedbackBoard& board) { return board.post(*post, at); }));
}

SampleService::Answer SampleService::on_threads(const Request& request) {
    if (auto wrong = wrong_method(request, "POST")) return *wrong;
    auto query = read_threads_query(request.body);
    if (!query) return unreadable(query.error());
    // Reading needs no copy: the loaded pointer keeps this board alive even if a post swaps in a
    // new one meanwhile.
    auto threads = board_.load()->threads_of(query->install_id);
    if (!threads) return refusal_answer(threads.error());
    return Answer::json(200, threads_body(*threads));
}

SampleService::Answer SampleService::on_reply(const Request& request) {
    if (auto wrong = wrong_method(request, "POST")) return *wrong;
    auto reply_request = read_maker_reply(request.body);
    if (!reply_request) return unreadable(reply_request.error());
    // reply takes its own time stamp and goes through change_board like a post.
    return posted_answer(reply(reply_request->thread, std::move(reply_request->text)));
}

SampleService::Answer SampleService::on_withdraw(const Request& request) {
    if (auto wrong = wrong_method(request, "POST")) return *wrong;
    auto install_id = read_withdrawal(request.body);
    if (!install_id) return unreadable(install_id.error());
    withdraw(std::move(*install_id));
    return maker_answer(200);
}

SampleService::Answer SampleService::on_fault(const Request& request) {
    if (auto wrong = wrong_method(request, "POST")) return *wrong;
    auto fault = read_fault_request(request.body);
    if (!fault) return unreadable(fault.error());
    if (auto set = set_fault(fault->path, fault->status); !set)
        return maker_answer(400, set.error());
    return maker_answer(200);
}

SampleService::Answer SampleService::on_log(const Request& request) {
    if (auto wrong = wrong_method(request, "GET")) return *wrong;
    std::string body;
    vokra_daxel_base::JsonWriter out(body);
    out.begin_array();
    // Each logged request becomes an object with its method, target and body as strings.
    for (const auto& logged : service_.requests()) {
        out.begin_object();
        out.key("method");
        out.string(logged.method);
        out.key("target");
        out.string(logged.target);
        out.key("body");
        out.string(logged.body);
        out.end_object();
    }
    out.end_array();
    return Answer::json(200, std::move(body));
}

}  // namespace vokra_daxel_sample_service
