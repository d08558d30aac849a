#pragma once
// Small helpers for reading records with the strict JSON reader.

#include <string_view>
#include <utility>

#include "base/json_reader.hpp"

namespace vokra_daxel_protocol {

namespace json = vokra_daxel_base::json;

// Reads a whole answer body of the service as one record (Posted, Threads, Refused): the record,
// then nothing but white space, nesting at most json::depth_limit deep.
template <class Record>
json::ReadResult<Record> read_answer(std::string_view body) {
    return json::read_document(
        body, [](json::Reader& in) { return Record::from_json(in); }, json::depth_limit);
}

}  // namespace vokra_daxel_protocol
