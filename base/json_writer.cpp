#include "base/json_writer.hpp"

#include "base/utf8.hpp"

namespace vokra_daxel_base {

namespace {
void append_escaped(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    for (const char ch : text) {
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
                    out += "\\u00";
                    out += hex[c >> 4];
                    out += hex[c & 0xF];
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
}
}  // namespace

std::string json_string(std::string_view text) {
    std::string out;
    append_json_string(out, text);
    return out;
}

void append_json_string(std::string& out, std::string_view text) {
    if (vokra_daxel_base::utf8::valid(text)) {
        append_escaped(out, text);
    } else {
        append_escaped(out, vokra_daxel_base::utf8::lossy(text));
    }
}

void JsonWriter::new_line() {
    out_ += '\n';
    out_.append(2 * written_.size(), ' ');
}

void JsonWriter::before_value() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (written_.empty()) return;  // the root value
    if (written_.back()++ > 0) out_ += ',';
    new_line();
}

void JsonWriter::key(std::string_view name) {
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
