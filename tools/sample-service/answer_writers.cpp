/*
 * Turns the service's feedback answers and refusals into JSON bodies, and gives a plain HTML page
 * for HTTP errors. Each public function opens a JsonWriter on a fresh string, writes one object
 * with its keys in a fixed order and returns the string once the object is closed. write_thread
 * nests write_message for each message, so a threads body is an object holding an array of
 * threads, each holding an array of messages.
 */
#include "tools/sample-service/answer_writers.hpp"

#include "base/json_writer.hpp"

namespace vokra_daxel_sample_service {

namespace {
using vokra_daxel_base::JsonWriter;
namespace feedback = vokra_daxel_protocol::feedback;

// Keys go out as id, at, from_vokra, text; reordering these calls changes the bytes of every body
// that holds messages.
void write_message(JsonWriter& out, const feedback::Message& message) {
    out.begin_object();
    out.key("id");
    out.integer(message.id);
    out.key("at");
    out.integer(message.at);
    out.key("from_vokra");
    out.boolean(message.from_vokra);
    out.key("text");
    out.string(message.text);
    out.end_object();
}

void write_thread(JsonWriter& out, const feedback::TesterThread& thread) {
    out.begin_object();
    out.key("id");
    out.integer(thread.id);
    out.key("about");
    out.string(thread.about);
    out.key("created");
    out.integer(thread.created);
    out.key("read");
    out.boolean(thread.read);
    out.key("messages");
    out.begin_array();
    // Messages keep their vector order, and an empty vector gives an empty array.
    for (const auto& message : thread.messages) write_message(out, message);
    out.end_array();
    out.end_object();
}
}  // namespace

std::string posted_body(const feedback::Posted& posted) {
    std::string body;
    JsonWriter out(body);
    out.begin_object();
    out.key("thread");
    out.integer(posted.thread);
    out.key("message");
    out.integer(posted.message);
    out.end_object();
    return body;
}

std::string threads_body(const std::vector<feedback::TesterThread>& threads) {
    std::string body;
    JsonWriter out(body);
    out.begin_object();
    out.key("threads");
    out.begin_array();
    // With no threads the body is still the object with an empty "threads" array.
    for (const auto& thread : threads) write_thread(out, thread);
    out.end_array();
    out.end_object();
    return body;
}

std::string refused_body(const vokra_daxel_protocol::Refused& refused) {
    std::string body;
    JsonWriter out(body);
    out.begin_object();
    out.key("reason");
    // The reason is written as the text reason_text gives for it, not as a number.
    out.string(vokra_daxel_protocol::reason_text(refused.reason));
    out.key("message");
    out.string(refused.message);
    out.end_object();
    return body;
}

// Only the status number varies; for 502 the title and the heading both read "Error 502".
std::string error_page(int status) {
    const std::string code = std::to_string(status);
    return "<!DOCTYPE html>\n<html><head><title>Error " + code +
           "</title></head>\n<body><h1>Error " + code +
           "</h1><p>The server in front of the service could not pass the request on.</p>" +
           "</body></html>\n";
}

}  // namespace vokra_daxel_sample_service
