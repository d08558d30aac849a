#pragma once
// The service's refusal of a feedback call: a reason and the sentence shown to the user.

#include <string>
#include <string_view>

#include "base/json_reader.hpp"

namespace vokra_daxel_protocol {

// Why the service refused; any text it does not know reads as Other.
enum class Reason { Unknown, Withdrawn, Expired, Full, BadRequest, TooMany, Other };

// The JSON text of a reason: "unknown", "withdrawn", …, "other".
std::string_view reason_text(Reason reason);

// Reads a reason from a JSON string, compared exactly; any other kind of value is refused with
// "expected value".
vokra_daxel_base::json::ReadResult<Reason> reason_from_json(vokra_daxel_base::json::Reader& in);

struct Refused {
    Reason reason = Reason::Other;
    std::string message;  // shown to the user unchanged

    // Reads {"reason", "message"}, both required.
    static vokra_daxel_base::json::ReadResult<Refused> from_json(
        vokra_daxel_base::json::Reader& in);
};

}  // namespace vokra_daxel_protocol
