#pragma once
// The service operations the engine and the feedback store are written against.

#include <memory>
#include <string_view>
#include <variant>
#include <vector>

#include "installer/core/error.hpp"
#include "installer/service/body.hpp"
#include "protocol/feedback.hpp"
#include "protocol/refused.hpp"

namespace vokra_daxel {

// The service's answer to a feedback message: where the message went, or the service's refusal.
using PostAnswer =
    std::variant<vokra_daxel_protocol::feedback::Posted, vokra_daxel_protocol::Refused>;

// The maker's service as the library sees it. Http is the implementation the program uses.
class Source {
public:
    virtual ~Source() = default;

    // Downloads a file of the service ("index.json", "index.sig", an archive) as a stream whose
    // status is already checked. Error::Unreachable when no answer came, Error::AnsweredWrongly
    // for a status outside 200-299.
    virtual Result<std::unique_ptr<Body>> fetch(std::string_view path) = 0;

    // Sends one feedback message. A refusal in a 4xx answer is an answer, not an error.
    virtual Result<PostAnswer> post_feedback(const vokra_daxel_protocol::feedback::Post& post) = 0;

    // This installation's feedback threads, as the service lists them. A refusal in a 4xx
    // answer is Error::Refused.
    virtual Result<std::vector<vokra_daxel_protocol::feedback::TesterThread>> feedback_threads(
        std::string_view install_id) = 0;
};

}  // namespace vokra_daxel
