#pragma once
// What a command gives back: an answer in two forms, or why it failed.

#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "installer/cli/packed_text.hpp"
#include "installer/core/error.hpp"

namespace vokra_daxel {

// A successful command's answer: the JSON object for --json and the plain text. A command may
// leave empty the form that is not printed (see Invocation::json).
struct Answer {
    nlohmann::json value;  // an object; members print in byte order of their names
    std::string text;      // ends in its own line feed
    // A warning beside the answer, for standard error in both forms (the JSON document stays
    // alone on standard output); whole lines, or "" for none.
    std::string notice = {};
    // The JSON form already printed, without the final line feed, in place of `value`: for an
    // answer of thousands of records, written directly as one text, held packed until printed.
    std::optional<PackedText> printed_value = std::nullopt;
};

// Why a command failed.
struct CliError {
    // The words form no command.
    struct Usage {};
    // An operation ran into an installer error.
    struct Failed {
        Error error;
    };

    std::variant<Usage, Failed> value;

    CliError(Usage usage) : value(usage) {}
    // Lets TRY hand an installer error straight up as a failed command.
    CliError(Error error) : value(Failed{std::move(error)}) {}

    template <class Case>
    bool is() const {
        return std::holds_alternative<Case>(value);
    }

    // The usage text, or the installer error's text.
    std::string message() const;
};

// The result of one command.
using CommandResult = std::expected<Answer, CliError>;

// The usage text: five lines, without a line feed after the last.
extern const std::string_view usage_text;

// A command result of the usage error.
inline CommandResult usage_error() { return std::unexpected(CliError{CliError::Usage{}}); }

}  // namespace vokra_daxel
