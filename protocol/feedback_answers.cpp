#include "protocol/feedback.hpp"

#include "protocol/utf8.hpp"

namespace vokra_daxel_protocol::feedback {

nlohmann::json Posted::to_json() const {
    return nlohmann::json{{"thread", thread}, {"message", message}};
}

nlohmann::json Message::to_json() const {
    return nlohmann::json{
        {"id", id}, {"at", at}, {"from_vokra", from_vokra}, {"text", lossy_utf8(text)}};
}

nlohmann::json TesterThread::to_json() const {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& message : messages) list.push_back(message.to_json());
    return nlohmann::json{{"id", id},
                          {"about", lossy_utf8(about)},
                          {"created", created},
                          {"read", read},
                          {"messages", std::move(list)}};
}

}  // namespace vokra_daxel_protocol::feedback
