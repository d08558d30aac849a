/*
 * Maps refusal reasons to and from their JSON texts through one table, and reads the service's
 * refusal record.
 */
#include "protocol/refused.hpp"

#include <array>
#include <string_view>
#include <utility>

#include "protocol/read_helpers.hpp"

namespace vokra_daxel_protocol {

namespace {
// Both directions use this table, so a new reason needs only one entry here and the two directions
// stay in step.
constexpr std::array<std::pair<std::string_view, Reason>, 7> reason_texts = {{
    {"unknown", Reason::Unknown},
    {"withdrawn", Reason::Withdrawn},
    {"expired", Reason::Expired},
    {"full", Reason::Full},
    {"bad_request", Reason::BadRequest},
    {"too_many", Reason::TooMany},
    {"other", Reason::Other},
}};
}  // namespace

std::string_view reason_text(Reason reason) {
    for (const auto& [name, value] : reason_texts)
        if (value == reason) return name;
    // Reached only for a value that is none of the listed enumerators.
    return "other";
}

json::ReadResult<Reason> reason_from_json(json::Reader& in) {
    TRY_ASSIGN(const std::string text, in.read_enum_text());
    for (const auto& [name, reason] : reason_texts)
        if (name == text) return reason;
    // Any unlisted text becomes Other instead of an error. That includes different case such as
    // "Full" and an empty string.
    return Reason::Other;
}

json::ReadResult<Refused> Refused::from_json(json::Reader& in) {
    static constexpr json::Field fields[] = {{"reason", true}, {"message", true}};
    Refused refused;
    TRY(in.read_record("struct Refused", fields, [&](std::size_t field) {
        return field == 0 ? json::assign(refused.reason, reason_from_json(in))
                          : json::assign(refused.message, in.read_string());
    }));
    return refused;
}

}  // namespace vokra_daxel_protocol
