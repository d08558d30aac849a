// The four output forms of a command's result.

#include "installer/cli/run.hpp"

#include "base/json_writer.hpp"
#include "installer/cli/plain_text.hpp"

namespace vokra_daxel {

namespace {
// A value as a JSON answer prints it: invalid UTF-8 as U+FFFD and every control character
// escaped, DEL and C1 included, so that no answer moves a terminal.
std::string answer_text(const nlohmann::json& value, int indent) {
    std::string text = value.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
    vokra_daxel_base::escape_wide_controls(text);
    return text;
}
}  // namespace

Printed render(CommandResult result, bool json) {
    if (result) {
        if (!json) return Printed{1, std::move(result->text), 0, std::move(result->notice)};
        if (result->printed_value) {
            // Expanded once, with room for the final line feed: the answer may be a large
            // document, and the engine that it was made from is gone.
            std::string bytes = std::move(*result->printed_value).unpack(1);
            bytes += '\n';
            return Printed{1, std::move(bytes), 0, std::move(result->notice)};
        }
        return Printed{1, answer_text(result->value, 2) + "\n", 0, result->notice};
    }
    const std::string message = result.error().message();
    // An installer error may carry texts from outside: its line shows no control character.
    if (!json && result.error().is<CliError::Usage>())
        return Printed{2, "vokra-daxel: " + message + "\n", 1};
    if (!json) return Printed{2, "vokra-daxel: " + plain(message) + "\n", 1};
    const nlohmann::json error = {{"error", message}};
    return Printed{1, answer_text(error, -1) + "\n", 1};
}

}  // namespace vokra_daxel
