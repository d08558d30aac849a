/*
 * Builds the JSON forms of answers: nlohmann::json values for rows, outcomes, problems, installed
 * records, status and feedback threads, and RowsDocument, which writes the products listing as
 * text row by row. RowsDocument opens the document in its constructor, takes each row through add
 * and closes it in finish. After each row, its text is appended to a PackedText and the working
 * string is cleared, so only one row waits unpacked. Row members are written in byte order of
 * their names, the order nlohmann::json objects print theirs, so row_json and RowsDocument agree
 * on member order.
 */
#include "installer/cli/json_forms.hpp"

#include <charconv>
#include <string>

#include "base/json_writer.hpp"
#include "base/utf8.hpp"

namespace vokra_daxel {

namespace {

namespace feedback = vokra_daxel_protocol::feedback;
using vokra_daxel_base::utf8::lossy;

// The value, or null when there is none.
template <class T>
nlohmann::json or_null(const std::optional<T>& value) {
    // nlohmann::json(nullptr) is the JSON null, so a missing optional prints as null rather than
    // as an absent member.
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

nlohmann::json message_json(const feedback::Message& message) {
    return nlohmann::json{{"id", message.id},
                          {"at", message.at},
                          {"from_vokra", message.from_vokra},
                          {"text", lossy(message.text)}};
}

// A text as a JSON answer prints it: every control character escaped, DEL and C1 included,
// and, as the answer's printer does, a replacement character for what is not UTF-8.
void append_string(std::string& out, std::string_view text) {
    // Valid text is escaped directly with every control. The other path builds a JSON string only
    // to use dump's replace handler on the invalid bytes, then runs escape_wide_controls on the
    // result, because dump with ensure_ascii false escapes only characters below 0x20.
    if (vokra_daxel_base::utf8::valid(text)) {
        vokra_daxel_base::append_json_string(out, text, vokra_daxel_base::Controls::All);
    } else {
        std::string printed = nlohmann::json(std::string(text))
                                  .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        vokra_daxel_base::escape_wide_controls(printed);
        out += printed;
    }
}

void append_string_or_null(std::string& out, const std::optional<std::string>& text) {
    if (text) {
        append_string(out, *text);
    } else {
        out += "null";
    }
}

void append_number(std::string& out, std::uint64_t value) {
    // 24 bytes hold the 20 digits of the largest 64-bit value, so to_chars cannot run out of room
    // and its error needs no check.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

}  // namespace

std::string rows_document(const std::vector<Row>& rows) {
    RowsDocument document;
    for (const Row& row : rows) document.add(row);
    // finish can be called only on an rvalue, hence the move.
    return std::move(document).finish().unpack();
}

// The array is left open here; add writes each row after it and finish closes it.
RowsDocument::RowsDocument() { out_ = "{\n  \"products\": ["; }

// Members in byte order of their names, each row's object indented three levels deep.
void RowsDocument::add(const Row& row) {
    // The first row follows "[" directly; each later one first closes the previous row with a
    // comma, so two rows give "[\n    {…},\n    {…}".
    out_ += empty_ ? "\n    {\n      \"disk\": " : ",\n    {\n      \"disk\": ";
    empty_ = false;
    if (row.disk) {
        append_number(out_, *row.disk);
    } else {
        out_ += "null";
    }
    out_ += ",\n      \"id\": ";
    append_string(out_, row.id);
    out_ += ",\n      \"installed\": ";
    append_string_or_null(out_, row.installed);
    out_ += row.kept ? ",\n      \"kept\": true" : ",\n      \"kept\": false";
    out_ += ",\n      \"kind\": ";
    append_string(out_, vokra_daxel_index::to_json(row.kind));
    out_ += ",\n      \"name\": ";
    append_string(out_, row.name);
    out_ += ",\n      \"newest\": ";
    append_string_or_null(out_, row.newest);
    out_ += ",\n      \"state\": ";
    append_string(out_, json_text(row.state));
    out_ += "\n    }";
    // Packing each row at once keeps out_ to one row's text, however many rows there are.
    packed_.append(out_);
    out_.clear();
}

PackedText RowsDocument::finish() && {
    // With no rows the document is "{\n  \"products\": []\n}"; otherwise the closing bracket goes
    // on its own line, indented two spaces.
    out_ += empty_ ? "]\n}" : "\n  ]\n}";
    packed_.append(out_);
    return std::move(packed_);
}

nlohmann::json row_json(const Row& row) {
    return nlohmann::json{{"id", row.id},
                          {"name", row.name},
                          {"kind", std::string(vokra_daxel_index::to_json(row.kind))},
                          {"installed", or_null(row.installed)},
                          {"kept", row.kept},
                          {"newest", or_null(row.newest)},
                          {"state", std::string(json_text(row.state))},
                          {"disk", or_null(row.disk)}};
}

nlohmann::json problem_json(const Problem& problem) {
    return nlohmann::json{{"effect", problem.effect},
                          {"what", problem.what},
                          {"required", problem.required},
                          {"install", or_null(problem.install)}};
}

nlohmann::json outcome_json(const Outcome& outcome) {
    return nlohmann::json{{"id", outcome.id},
                          {"name", outcome.name},
                          {"from", or_null(outcome.from)},
                          {"to", or_null(outcome.to)}};
}

nlohmann::json outcomes_json(const std::vector<Outcome>& outcomes) {
    // An empty list still gives [] rather than null.
    nlohmann::json list = nlohmann::json::array();
    for (const Outcome& outcome : outcomes) list.push_back(outcome_json(outcome));
    return list;
}

nlohmann::json installed_json(const Installed& installed) {
    nlohmann::json paths = nlohmann::json::array();
    for (const auto& path : installed.paths) paths.push_back(display(path));
    return nlohmann::json{{"version", lossy(installed.version)},
                          {"kept", installed.kept},
                          {"paths", std::move(paths)}};
}

nlohmann::json formats_json(const std::vector<Format>& formats) {
    nlohmann::json list = nlohmann::json::array();
    for (const Format format : formats) list.push_back(std::string(format.json_text()));
    return list;
}

nlohmann::json status_json(const Status& status, std::string_view service) {
    nlohmann::json installed = nlohmann::json::object();
    // Records are keyed by identifier, so the installed records print in byte order of their
    // identifiers, whatever order status holds them in.
    for (const auto& [id, record] : status.installed) installed[id] = installed_json(record);
    nlohmann::json missing = nlohmann::json::array();
    for (const Problem& problem : status.missing) missing.push_back(problem_json(problem));
    const Places& places = status.places;
    return nlohmann::json{
        {"version", std::string(status.version)},
        {"platform", std::string(status.platform)},
        {"service", std::string(service)},
        {"online", status.index.online},
        {"offline", or_null(status.index.offline)},
        {"install_id", status.install_id},
        {"index_sequence", or_null(status.index.index_sequence)},
        {"installed", std::move(installed)},
        {"formats", formats_json(status.formats)},
        {"missing", std::move(missing)},
        {"places",
         {{"home", display(places.home)},
          {"clap", display(places.clap)},
          {"vst3", display(places.vst3)},
          {"presets", display(places.presets)},
          {"apps", display(places.apps)},
          {"content", display(places.content)}}},
    };
}

nlohmann::json posted_json(const feedback::Posted& posted) {
    return nlohmann::json{{"thread", posted.thread}, {"message", posted.message}};
}

nlohmann::json thread_json(const feedback::TesterThread& thread) {
    nlohmann::json messages = nlohmann::json::array();
    for (const auto& message : thread.messages) messages.push_back(message_json(message));
    return nlohmann::json{{"id", thread.id},
                          {"about", lossy(thread.about)},
                          {"created", thread.created},
                          {"read", thread.read},
                          {"messages", std::move(messages)}};
}

}  // namespace vokra_daxel
