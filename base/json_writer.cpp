/*
 * Escapes text into JSON string literals and builds pretty JSON text by appending to a caller's
 * string. append_json_string swaps invalid UTF-8 for utf8::lossy's output before append_escaped
 * runs, since the C1 check reads C2 as a lead byte. escape_wide_controls later gives a finished
 * text the Controls::All escapes. JsonWriter keeps written_ as a stack with one count per open
 * object or array: before_value and key read the top count to place commas and indented lines, and
 * after_key_ keeps a member's value on its key's line. Calls must come in document order: key()
 * before each member value, and each end matching its begin.
 */
#include "base/json_writer.hpp"

#include "base/utf8.hpp"

namespace vokra_daxel_base {

namespace {
constexpr char hex_digits[] = "0123456789abcdef";

void append_u00(std::string& out, unsigned char c) {
    out += "\\u00";
    out += hex_digits[c >> 4];
    out += hex_digits[c & 0xF];
}

// Whether the valid UTF-8 text holds DEL or a C1 control (U+0080 to U+009F, bytes C2 80 to C2 9F:
// C2 is never a continuation byte) at byte `at`, and how many bytes it takes.
std::size_t wide_control_at(std::string_view text, std::size_t at) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c == 0x7F) return 1;
    // Checking at + 1 keeps a C2 at the very end from reading past the text.
    if (c == 0xC2 && at + 1 < text.size()) {
        const auto next = static_cast<unsigned char>(text[at + 1]);
        if (next >= 0x80 && next <= 0x9F) return 2;
    }
    return 0;
}

// `text` is valid UTF-8.
void append_escaped(std::string& out, std::string_view text, Controls controls) {
    out += '"';
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case 0x08: out += "\\b"; break;
            case 0x09: out += "\\t"; break;
            case 0x0A: out += "\\n"; break;
            case 0x0C: out += "\\f"; break;
            case 0x0D: out += "\\r"; break;
            default:
                if (c < 0x20) {
                    append_u00(out, c);
                } else if (const std::size_t wide =
                               controls == Controls::All ? wide_control_at(text, i) : 0;
                           wide > 0) {
                    append_u00(out, static_cast<unsigned char>(wide == 1 ? c : text[i + 1]));
                    i += wide - 1;
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
}
}  // namespace

std::string json_string(std::string_view text, Controls controls) {
    std::string out;
    append_json_string(out, text, controls);
    return out;
}

void append_json_string(std::string& out, std::string_view text, Controls controls) {
    if (vokra_daxel_base::utf8::valid(text)) {
        append_escaped(out, text, controls);
    } else {
        append_escaped(out, vokra_daxel_base::utf8::lossy(text), controls);
    }
}

void escape_wide_controls(std::string& json_text) {
    std::size_t first = 0;
    while (first < json_text.size() && wide_control_at(json_text, first) == 0) ++first;
    // Text with no wide control is left as it is, without a copy.
    if (first == json_text.size()) return;
    std::string out(json_text, 0, first);
    out.reserve(json_text.size() + 16);
    for (std::size_t i = first; i < json_text.size(); ++i) {
        if (const std::size_t wide = wide_control_at(json_text, i); wide > 0) {
            // The last byte of the match is DEL itself or the C1 continuation byte.
            append_u00(out, static_cast<unsigned char>(json_text[i + wide - 1]));
            i += wide - 1;
        } else {
            out += json_text[i];
        }
    }
    json_text = std::move(out);
}

void JsonWriter::new_line() {
    out_ += '\n';
    // Two spaces per open level; close() pops first, so a closing bracket lines up with its
    // parent's members.
    out_.append(2 * written_.size(), ' ');
}

void JsonWriter::before_value() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (written_.empty()) return;  // the root value
    // The post-increment tests the count from before this value: the first element gets no comma,
    // and the third sees 2, writes a comma and leaves 3.
    if (written_.back()++ > 0) out_ += ',';
    new_line();
}

void JsonWriter::key(std::string_view name) {
    // A member is counted at its key, so the value that follows skips counting and the new line
    // through after_key_.
    if (written_.back()++ > 0) out_ += ',';
    new_line();
    append_json_string(out_, name);
    out_ += ": ";
    after_key_ = true;
}

void JsonWriter::begin_object() {
    before_value();
    out_ += '{';
    written_.push_back(0);
}

void JsonWriter::begin_array() {
    before_value();
    out_ += '[';
    written_.push_back(0);
}

void JsonWriter::close(char bracket) {
    const std::size_t count = written_.back();
    written_.pop_back();
    // An empty container closes right after its opening bracket, giving {} or [].
    if (count > 0) new_line();
    out_ += bracket;
}

void JsonWriter::end_object() { close('}'); }
void JsonWriter::end_array() { close(']'); }

void JsonWriter::string(std::string_view text) {
    before_value();
    append_json_string(out_, text);
}

void JsonWriter::integer(std::int64_t value) {
    before_value();
    out_ += std::to_string(value);
}

void JsonWriter::unsigned_integer(std::uint64_t value) {
    before_value();
    out_ += std::to_string(value);
}

void JsonWriter::boolean(bool value) {
    before_value();
    out_ += value ? "true" : "false";
}

void JsonWriter::null() {
    before_value();
    out_ += "null";
}

}  // namespace vokra_daxel_base
