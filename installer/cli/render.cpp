// The four output forms of a command's result.

#include "installer/cli/run.hpp"

#include "installer/cli/plain_text.hpp"

namespace vokra_daxel {

Printed render(CommandResult result, bool json) {
    constexpr auto replace = nlohmann::json::error_handler_t::replace;
    if (result) {
        if (!json) return Printed{1, std::move(result->text), 0, std::move(result->notice)};
        if (result->printed_value) {
            // Moved, not copied: the answer may be a large document.
            std::string bytes = std::move(*result->printed_value);
            bytes += '\n';
            return Printed{1, std::move(bytes), 0, std::move(result->notice)};
        }
        return Printed{1, result->value.dump(2, ' ', false, replace) + "\n", 0, result->notice};
    }
    const std::string message = result.error().message();
    // An installer error may carry texts from outside: its line shows no control character.
    if (!json && result.error().is<CliError::Usage>())
        return Printed{2, "vokra-daxel: " + message + "\n", 1};
    if (!json) return Printed{2, "vokra-daxel: " + plain(message) + "\n", 1};
    const nlohmann::json error = {{"error", message}};
    return Printed{1, error.dump(-1, ' ', false, replace) + "\n", 1};
}

}  // namespace vokra_daxel
