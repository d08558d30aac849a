#pragma once
// The installer's one error type. Its text is made from a fixed template each time it is shown.

#include <expected>
#include <filesystem>
#include <string>
#include <system_error>
#include <variant>

#include "base/result.hpp"
#include "index/error.hpp"
#include "protocol/refused.hpp"

namespace vokra_daxel {

// The operating system's error (an errno value), or a fixed text raised by the program's own
// file code such as "failed to write whole buffer".
struct SystemError {
    int code = 0;
    std::string fixed;

    static SystemError from_errno(int code) { return SystemError{code, {}}; }
    static SystemError from_text(std::string text) { return SystemError{0, std::move(text)}; }
    static SystemError from(const std::error_code& ec) { return SystemError{ec.value(), {}}; }

    // "{message} (os error {code})", or the fixed text.
    std::string text() const;
};

struct Error {
    struct Unreachable {
        std::string detail;
    };
    struct AnsweredWrongly {
        std::string detail;
    };
    struct Setup {
        std::string detail;
    };
    struct Index {
        vokra_daxel_index::Error error;
    };
    struct Io {
        std::string context;
        SystemError system;
    };
    struct Refused {
        vokra_daxel_protocol::Refused refused;
    };
    struct NoProduct {
        std::string product;
    };
    struct NotOffered {
        std::string explanation;
    };
    struct Archive {
        std::string detail;
    };
    struct NoIndex {};
    struct NoFormats {};
    // Memory ran out (an allocation failed) wherever in the operation it did.
    struct OutOfMemory {};

    std::variant<Unreachable, AnsweredWrongly, Setup, Index, Io, Refused, NoProduct, NotOffered,
                 Archive, NoIndex, NoFormats, OutOfMemory>
        value;

    template <class Case>
    bool is() const {
        return std::holds_alternative<Case>(value);
    }
    template <class Case>
    const Case& as() const {
        return std::get<Case>(value);
    }

    // The English text shown to the user.
    std::string text() const;
};

template <class T>
using Result = std::expected<T, Error>;

// A path's display text: its bytes as UTF-8, every invalid sequence replaced by U+FFFD.
std::string display(const std::filesystem::path& path);

// Error::Io whose context is the path's display text.
Error io_error_at(const std::filesystem::path& path, SystemError system);
Error io_error_at(const std::filesystem::path& path, const std::error_code& ec);

// Error::Io for the current errno at the path.
Error io_error_at_errno(const std::filesystem::path& path);

}  // namespace vokra_daxel
