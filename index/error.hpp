#pragma once
// The index library's error: why an index was not accepted.

#include <cstdint>
#include <string>
#include <variant>

namespace vokra_daxel_index {

struct Error {
    struct SignatureUnreadable {
        std::string detail;
    };
    struct Untrusted {};
    struct Mismatch {};
    struct Unreadable {
        std::string detail;
    };
    struct FormatUnsupported {
        std::uint32_t found = 0;
    };
    struct Older {
        std::uint64_t sequence = 0;
        std::uint64_t last_accepted = 0;
    };
    struct Invalid {
        std::string detail;
    };

    std::variant<SignatureUnreadable, Untrusted, Mismatch, Unreadable, FormatUnsupported, Older,
                 Invalid>
        value;

    template <class Case>
    bool is() const {
        return std::holds_alternative<Case>(value);
    }

    // The English text shown to the user, made from the case's template.
    std::string text() const;
};

}  // namespace vokra_daxel_index
