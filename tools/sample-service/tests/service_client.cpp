/*
 * Turns the program's Http client calls into short texts the tests compare with whole strings:
 * posted, refused or the error's text for send; one line per thread and per message for threads;
 * the body or the error for fetch. raw_request goes around that client with cpp-httplib, so tests
 * can see status, Content-Type, Retry-After and bodies the client never exposes. NoProxy clears
 * the proxy variables on construction and again on destruction.
 */
#include "tools/sample-service/tests/service_client.hpp"

#include <httplib.h>

#include <cstdlib>

#include "installer/service/body.hpp"
#include "tools/sample-service/answer_writers.hpp"

namespace vokra_daxel_sample_service::testing {

namespace {
// Both lower and upper case names are listed, because HTTP libraries read either spelling.
const char* const proxy_variables[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                       "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};

void clear_proxies() {
    for (const char* name : proxy_variables) ::unsetenv(name);
}
}  // namespace

NoProxy::NoProxy() { clear_proxies(); }
// Values cleared here are not put back afterwards.
NoProxy::~NoProxy() { clear_proxies(); }

// Every message carries the same fixed context, so tests differ only in installation, thread,
// about and text.
records::Post post_of(std::string_view install_id, std::optional<std::int64_t> thread,
                      std::string about, std::string text) {
    return records::Post{
        std::string(install_id),
        thread,
        std::move(about),
        std::nullopt,
        std::nullopt,
        std::move(text),
        records::Context{"0.1.9", "macos-universal", "macos", {"CLAP"}, {}, std::nullopt},
    };
}

std::string send(vokra_daxel::Http& http, const records::Post& post) {
    auto answer = http.post_feedback(post);
    // Transport failures and wrong answers from the service both come back as the error's text.
    if (!answer) return answer.error().text();
    // A successful answer is either Posted or Refused; anything that is not Posted is read as
    // Refused.
    if (const auto* posted = std::get_if<records::Posted>(&*answer))
        return "posted " + std::to_string(posted->thread) + " " + std::to_string(posted->message);
    const auto& refused = std::get<vokra_daxel_protocol::Refused>(*answer);
    return "refused " + std::string(vokra_daxel_protocol::reason_text(refused.reason)) + ": " +
           refused.message;
}

std::string threads(vokra_daxel::Http& http, std::string_view install_id) {
    auto list = http.feedback_threads(install_id);
    if (!list) {
        const auto& error = list.error();
        // Refusals and other errors are told apart by the first word, e.g. "Refused: …" for a
        // withdrawn installation.
        return std::string(error.is<vokra_daxel::Error::Refused>() ? "Refused" : "Error") + ": " +
               error.text();
    }
    std::string out;
    for (const auto& thread : *list) {
        out += "#" + std::to_string(thread.id) + " about " + thread.about + " created " +
               std::to_string(thread.created) + (thread.read ? " read\n" : " unread\n");
        for (const auto& message : thread.messages)
            out += "  " + std::to_string(message.id) + " at " + std::to_string(message.at) +
                   (message.from_vokra ? " vokra: " : " user: ") + message.text + "\n";
    }
    return out;
}

std::string fetch(vokra_daxel::Http& http, std::string_view path) {
    auto body = http.fetch(path);
    if (!body) return body.error().text();
    // Reads at most 2^30 bytes of the body.
    auto bytes = vokra_daxel::read_all(**body, std::size_t{1} << 30);
    if (!bytes) return "read error: " + bytes.error().text;
    return "body: " + *bytes;
}

RawAnswer raw_request(const std::string& base, const std::string& method, const std::string& path,
                      const std::string& body) {
    httplib::Client client(base.substr(0, base.size() - 1));
    const std::string target = "/" + path;
    const auto result = method == "GET"
                            ? client.Get(target)
                            : client.Post(target, body, "application/json; charset=utf-8");
    // With no answer at all the status stays 0 and every other field stays empty.
    if (!result) return RawAnswer{};
    return RawAnswer{result->status, result->get_header_value("Content-Type"),
                     result->get_header_value("Retry-After"), result->body};
}

}  // namespace vokra_daxel_sample_service::testing
