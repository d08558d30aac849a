#pragma once
// The service's refusal of a feedback call: a reason and the sentence shown to the user.

#include <string>

namespace vokra_daxel_protocol {

// Why the service refused; any text it does not know reads as Other.
enum class Reason { Unknown, Withdrawn, Expired, Full, BadRequest, TooMany, Other };

struct Refused {
    Reason reason = Reason::Other;
    std::string message;
};

}  // namespace vokra_daxel_protocol
