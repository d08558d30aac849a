#pragma once
// The JSON forms of records in the command line's answers. Every object's members print in byte
// order of their names; a text that is not valid UTF-8 shows with replacement characters.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "installer/cli/answer.hpp"
#include "installer/cli/packed_text.hpp"
#include "installer/engine/engine.hpp"
#include "protocol/feedback.hpp"

namespace vokra_daxel {

// {"disk", "id", "installed", "kept", "kind", "name", "newest", "state"}.
nlohmann::json row_json(const Row& row);

// The list answer {"products": [the rows]} printed as `render` prints a JSON answer (without the
// final line feed): the very bytes of that value made of row_json objects, written directly, as
// an index may list thousands of products.
std::string rows_document(const std::vector<Row>& rows);

// rows_document written one row at a time, so that no list of rows is held beside their JSON,
// and held packed as it grows: the rows' JSON, some 200 bytes a product, is made while the
// engine holds the index.
class RowsDocument {
public:
    RowsDocument();
    void add(const Row& row);
    // The document, held packed, without the final line feed.
    PackedText finish() &&;

private:
    // The row being written; the rows before it are in `packed_`.
    std::string out_;
    PackedText packed_;
    bool empty_ = true;
};

// {"effect", "install", "required", "what"}.
nlohmann::json problem_json(const Problem& problem);

// {"from", "id", "name", "to"}.
nlohmann::json outcome_json(const Outcome& outcome);

// The outcomes as an array of their objects, in order: a command's "done" member.
nlohmann::json outcomes_json(const std::vector<Outcome>& outcomes);

// {"kept", "paths", "version"}; paths as their display text.
nlohmann::json installed_json(const Installed& installed);

// The formats' JSON texts as an array ("clap", "vst3").
nlohmann::json formats_json(const std::vector<Format>& formats);

// The status answer: the program, the service address exactly as chosen, the refresh, the
// installation, the formats in effect, what is missing and the folders (not the menu folder).
nlohmann::json status_json(const Status& status, std::string_view service);

// {"message", "thread"}.
nlohmann::json posted_json(const vokra_daxel_protocol::feedback::Posted& posted);

// {"about", "created", "id", "messages", "read"}; each message {"at", "from_vokra", "id", "text"}.
nlohmann::json thread_json(const vokra_daxel_protocol::feedback::TesterThread& thread);

}  // namespace vokra_daxel
