#pragma once
// The pretty JSON form of everything the program writes to files and sends to the service:
// two spaces of indent per level, each member and element on its own line, ": " after a name,
// "{}" and "[]" when empty, no final line feed.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace vokra_daxel_base {

// Appends one JSON value to a text, built from calls in document order: begin an object, then
// key() and the member's value for each member, then end it. Writing never fails.
class JsonWriter {
public:
    explicit JsonWriter(std::string& out) : out_(out) {}

    void begin_object();
    void end_object();
    void begin_array();
    void end_array();

    // Starts the next member of the open object; the member's value is written next.
    void key(std::string_view name);

    // A JSON string; invalid UTF-8 sequences are written as U+FFFD.
    void string(std::string_view text);
    void integer(std::int64_t value);
    void unsigned_integer(std::uint64_t value);
    void boolean(bool value);
    void null();

    // The value, or null when there is none: a text, a signed or an unsigned integer.
    template <class T>
    void nullable(const std::optional<T>& value) {
        if (!value) {
            null();
        } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
            string(*value);
        } else if constexpr (std::is_signed_v<T>) {
            integer(*value);
        } else {
            unsigned_integer(*value);
        }
    }

private:
    void before_value();
    void new_line();
    void close(char bracket);

    std::string& out_;
    std::vector<std::size_t> written_;  // members or elements so far, per open object or array
    bool after_key_ = false;
};

// Which control characters a JSON string writes as \u00XX escapes (besides \b, \t, \n, \f
// and \r): those below U+0020, as JSON requires and the program's files and messages hold them,
// or also DEL and the C1 controls (U+007F to U+009F), as the answers on a terminal show them.
enum class Controls { C0, All };

// The text of a JSON string with the standard escapes, quotes included; invalid UTF-8 sequences
// are written as U+FFFD.
std::string json_string(std::string_view text, Controls controls = Controls::C0);

// Appends json_string(text, controls) to `out`.
void append_json_string(std::string& out, std::string_view text, Controls controls = Controls::C0);

// Writes DEL and the C1 controls inside a JSON text made with the C0 escapes only (valid UTF-8,
// such as a value's dump) as \u00XX escapes, giving the text Controls::All would have made.
// Outside its strings a JSON text holds only ASCII, which this leaves alone.
void escape_wide_controls(std::string& json_text);

// The pretty JSON text of a record that has to_json(JsonWriter&).
template <class Record>
std::string pretty_json(const Record& record) {
    std::string out;
    JsonWriter writer(out);
    record.to_json(writer);
    return out;
}

}  // namespace vokra_daxel_base
