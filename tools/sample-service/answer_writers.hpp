#pragma once
// The JSON bodies of the sample service's answers, written as the maker's service writes them:
// pretty, with the members in the order of the record's fields.

#include <string>
#include <string_view>
#include <vector>

#include "protocol/feedback.hpp"
#include "protocol/refused.hpp"

namespace vokra_daxel_sample_service {

// {"thread": ..., "message": ...}
std::string posted_body(const vokra_daxel_protocol::feedback::Posted& posted);

// {"threads": [{"id", "about", "created", "read", "messages": [{"id", "at", "from_vokra",
// "text"}]}]}
std::string threads_body(const std::vector<vokra_daxel_protocol::feedback::TesterThread>& threads);

// {"reason": ..., "message": ...}
std::string refused_body(const vokra_daxel_protocol::Refused& refused);

// A small HTML error page, as a proxy in front of the service might send.
std::string error_page(int status);

}  // namespace vokra_daxel_sample_service
