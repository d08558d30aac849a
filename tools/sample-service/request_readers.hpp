#pragma once
// Reading the bodies of the requests the sample service accepts: the program's feedback message
// and threads query, and the maker's own requests (a reply, withdrawing an installation, an
// error page for a path).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json_reader.hpp"
#include "protocol/feedback.hpp"

namespace vokra_daxel_sample_service {

namespace json = vokra_daxel_base::json;

// A feedback message: every member required except the optional ones (thread, name, email and
// the context's last_problem), which may also be null.
json::ReadResult<vokra_daxel_protocol::feedback::Post> read_post(std::string_view body);

// {"install_id": "..."}
json::ReadResult<vokra_daxel_protocol::feedback::ThreadsQuery> read_threads_query(
    std::string_view body);

// The maker's reply to a thread: {"thread": 12, "text": "..."}.
struct MakerReply {
    std::int64_t thread = 0;
    std::string text;
};
json::ReadResult<MakerReply> read_maker_reply(std::string_view body);

// An installation whose feedback is withdrawn from now on: {"install_id": "..."}.
json::ReadResult<std::string> read_withdrawal(std::string_view body);

// An HTML error page with this status for the path from now on, or (status null) the path's
// normal answer again: {"path": "feedback", "status": 502}.
struct FaultRequest {
    std::string path;
    std::optional<std::int64_t> status;
};
json::ReadResult<FaultRequest> read_fault_request(std::string_view body);

}  // namespace vokra_daxel_sample_service
