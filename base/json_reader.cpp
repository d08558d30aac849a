/*
 * Reads JSON by pulling: each typed read skips white space, looks at the next byte, and either
 * consumes one value or returns an error placed by line and column. The shared state is the byte
 * offset pos_ into the borrowed document and the nesting depth_. begin_object and begin_array
 * raise depth_, end_object and end_array lower it, and both they and skip_value (which walks
 * unknown values with its own stack) check it against max_depth_. Strings come back as views into
 * the document when a word-at-a-time scan finds no escape, and otherwise as unescaped copies.
 * Numbers are sorted into unsigned, negative and floating kinds, and quoted and float_text build
 * the value texts that type errors quote.
 */
#include "base/json_reader.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/escape_table.hpp"
#include "base/utf8.hpp"

namespace vokra_daxel_base::json {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Eight bytes of a text at once, for the scans below.
constexpr std::uint64_t each_byte = 0x0101010101010101u;
// Multiplying each_byte by a byte value repeats that byte in all eight lanes; high_bits keeps the
// top bit of each lane, the bit the scans below test.
constexpr std::uint64_t high_bits = 0x8080808080808080u;

// Loads eight bytes starting at `at` through memcpy, which allows any alignment; every caller
// first checks that at + 8 is within the text.
std::uint64_t eight_at(std::string_view text, std::size_t at) {
    std::uint64_t eight = 0;
    std::memcpy(&eight, text.data() + at, sizeof eight);
    return eight;
}

// The high bit of some byte is set when one of the eight bytes is a double quote, a backslash
// or a control character (below 0x20); none is set when none is.
std::uint64_t string_stops(std::uint64_t eight) {
    // XOR turns each lane equal to the quote or the backslash into zero. (x - 0x01…) & ~x sets a
    // lane's high bit when the lane is zero, and (x - 0x20…) & ~x does so when the lane is below
    // 0x20. Borrows can also mark a lane above a real stop, never one below it. For a lane holding
    // '"' (0x22): 0x22 ^ 0x22 = 0, 0 - 1 borrows to 0xFF, and ~0 keeps the high bit.
    const std::uint64_t quote = eight ^ (each_byte * '"');
    const std::uint64_t backslash = eight ^ (each_byte * '\\');
    return (((quote - each_byte) & ~quote) | ((backslash - each_byte) & ~backslash) |
            ((eight - each_byte * 0x20) & ~eight)) &
           high_bits;
}

// The value of one hexadecimal digit in either case, or -1 for any other byte.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Relies on escaped_code_points being sorted and non-overlapping: upper_bound finds the first
// range that starts above cp, so only the range before it can hold cp. With ranges such as
// {0x00,0x1F} and {0x7F,0x9F}, cp 0x85 lands after the second and 0x85 <= 0x9F marks it escaped.
// cp 0x41 lands after the first, and 0x41 > 0x1F leaves it plain.
bool is_escaped_code_point(std::uint32_t cp) {
    const CodePointRange* begin = escaped_code_points;
    const CodePointRange* end = escaped_code_points + escaped_code_point_count;
    const auto* it = std::upper_bound(
        begin, end, cp,
        [](std::uint32_t value, const CodePointRange& r) { return value < r.first; });
    return it != begin && cp <= (it - 1)->last;
}

// The shortest decimal digits that read back as the same double, laid out as plain decimals
// for moderate magnitudes (1.0, 1000.0, 0.001) and with an exponent otherwise (1e300, 2.5e-7).
std::string float_text(double value) {
    // to_chars with a format and no precision gives the shortest digits that read back as the same
    // double; 64 bytes hold any double in scientific form.
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    const std::size_t e = text.find('e');
    if (e == std::string_view::npos) return std::string(text);  // inf or nan
    std::string sign;
    std::string digits;
    // Splits the mantissa into sign and bare digits: "-2.5e-07" gives sign "-", digits "25" and,
    // below, exponent -7.
    for (const char c : text.substr(0, e)) {
        if (c == '-')
            sign = "-";
        else if (c != '.')
            digits += c;
    }
    int exponent = 0;
    const std::string_view exp_text = text.substr(e + 1);
    // from_chars accepts a leading minus but not a plus, so a '+' after the 'e' is skipped.
    std::from_chars(exp_text.data() + (exp_text[0] == '+' ? 1 : 0),
                    exp_text.data() + exp_text.size(), exponent);
    const int length = static_cast<int>(digits.size());
    const int kk = exponent + 1;  // 10^(kk-1) <= |value| < 10^kk
    // k counts the zeros between the last digit and the decimal point; it is negative when the
    // digits run past the point.
    const int k = kk - length;
    // 1000.0 arrives as "1e+03": digits "1", kk 4, k 3, giving "1" + "000" + ".0". Beyond 16
    // integer digits the exponent form takes over, so 1e16 prints as "1e16".
    if (k >= 0 && kk <= 16)
        return sign + digits + std::string(static_cast<std::size_t>(k), '0') + ".0";
    // 12.5 arrives as "1.25e+01": digits "125", kk 2, k -1, so the point goes after two digits:
    // "12.5".
    if (kk > 0 && kk <= 16) return sign + digits.substr(0, kk) + "." + digits.substr(kk);
    // 0.001 arrives as "1e-03": kk -2 gives "0." + "00" + "1". 0.00001 (kk -4) is still plain,
    // while 0.000001 (kk -5) takes the exponent form "1e-6".
    if (kk > -5 && kk <= 0)
        return sign + "0." + std::string(static_cast<std::size_t>(-kk), '0') + digits;
    // The exponent is written without '+' or leading zeros: 2.5e-7 gives digits "25", kk -6 and
    // "2.5e-7"; 1e300 gives kk 301 and "1e300".
    const std::string exp = "e" + std::to_string(kk - 1);
    if (length == 1) return sign + digits + exp;
    return sign + digits.substr(0, 1) + "." + digits.substr(1) + exp;
}

}  // namespace

// Walks the text one UTF-8 code point at a time. A few characters get short escapes, listed code
// points get their hexadecimal value, and every other character is copied as its original bytes.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    std::uint32_t cp = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = utf8::decode(text, i, cp);
        if (n == 0) {  // not UTF-8: show the byte as a replacement character
            out += "\\u{fffd}";
            ++i;
            continue;
        }
        switch (cp) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            // NUL is matched here, before the range lookup, so it shows as \0 whatever the table
            // holds.
            case 0: out += "\\0"; break;
            default:
                if (is_escaped_code_point(cp)) {
                    char hex[16];
                    const auto r = std::to_chars(hex, hex + sizeof hex, cp, 16);
                    out += "\\u{";
                    out.append(hex, r.ptr);
                    out += "}";
                } else {
                    // The original bytes of the sequence are copied, so the text keeps its exact
                    // encoding.
                    out.append(text.substr(i, n));
                }
        }
        i += n;
    }
    out += "\"";
    return out;
}

std::string ReadError::text() const {
    // A line of 0 is how an error without a position is told apart.
    if (line == 0) return message;
    return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

Reader::Reader(std::string_view document, std::size_t max_depth)
    : doc_(document), max_depth_(max_depth) {}

// ---- positions and errors ----

ReadError Reader::error_at(std::size_t offset, std::string message) const {
    const std::string_view before = doc_.substr(0, offset);
    const std::size_t newline = before.rfind('\n');
    const std::size_t line_start = newline == std::string_view::npos ? 0 : newline + 1;
    const std::size_t line =
        1 + static_cast<std::size_t>(std::count(before.begin(), before.begin() + line_start, '\n'));
    return ReadError{std::move(message), line, offset - line_start};
}

// At the last byte read.
ReadError Reader::error_consumed(std::string message) const {
    return error_at(pos_, std::move(message));
}

// At the next byte, not yet read.
ReadError Reader::error_peek(std::string message) const {
    // Clamped to the document's size: at its end a peek reports the same place as the last byte
    // read.
    return error_at(std::min(doc_.size(), pos_ + 1), std::move(message));
}

// Callers outside the reader get the same place as error_consumed: just after the last byte read.
ReadError Reader::error_here(std::string message) const {
    return error_consumed(std::move(message));
}

ReadError Reader::missing_field(std::string_view name) const {
    return error_consumed("missing field `" + std::string(name) + "`");
}

ReadError Reader::duplicate_field(std::string_view name) const {
    return error_consumed("duplicate field `" + std::string(name) + "`");
}

// True with pos_ on a byte that is not white space, false at the end of the document; callers read
// doc_[pos_] only after a true result.
bool Reader::skip_white() {
    while (pos_ < doc_.size()) {
        const char c = doc_[pos_];
        if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return true;
        ++pos_;
        // The indent of a pretty document, eight spaces at a time.
        if (c == '\n')
            while (pos_ + 8 <= doc_.size() && eight_at(doc_, pos_) == each_byte * ' ') pos_ += 8;
    }
    return false;
}

ReadResult<void> Reader::enter() {
    // The check comes before the increment: with max_depth_ 128, depths 0 to 127 may enter, so 128
    // containers nest and the 129th fails. Each successful enter is matched by leave in end_object
    // or end_array.
    if (depth_ >= max_depth_) return std::unexpected(error_peek("recursion limit exceeded"));
    ++depth_;
    return {};
}

// Reads the value that stands where `expected` was wanted, to name it in the error.
ReadError Reader::invalid_type(std::string_view expected) {
    // Precondition: pos_ is on a non-white byte. Scalars are consumed so the error can quote them
    // and lands just after them, and a fault inside that value is reported instead of the type
    // error. Arrays and objects are named without being read.
    std::string found;
    switch (doc_[pos_]) {
        case 'n':
            ++pos_;
            if (auto r = parse_ident("ull"); !r) return r.error();
            found = "null";
            break;
        case 't':
            ++pos_;
            if (auto r = parse_ident("rue"); !r) return r.error();
            found = "boolean `true`";
            break;
        case 'f':
            ++pos_;
            if (auto r = parse_ident("alse"); !r) return r.error();
            found = "boolean `false`";
            break;
        case '"': {
            ++pos_;
            auto s = parse_string();
            if (!s) return s.error();
            found = "string " + quoted(*s);
            break;
        }
        case '[': found = "sequence"; break;
        case '{': found = "map"; break;
        default:
            if (doc_[pos_] == '-' || is_digit(doc_[pos_])) {
                auto n = parse_number();
                if (!n) return n.error();
                found = describe(*n);
                break;
            }
            // A byte that cannot start any value.
            return error_peek("expected value");
    }
    // For example, `"abc"` where u32 was wanted gives: invalid type: string "abc", expected u32.
    return error_consumed("invalid type: " + found + ", expected " + std::string(expected));
}

// ---- scalars ----

ReadResult<void> Reader::parse_ident(std::string_view rest) {
    // The caller has consumed the first letter. The mismatching byte is consumed before the error,
    // so the error's column is that byte's own.
    for (const char expected : rest) {
        if (pos_ >= doc_.size())
            return std::unexpected(error_consumed("EOF while parsing a value"));
        if (doc_[pos_++] != expected) return std::unexpected(error_consumed("expected ident"));
    }
    return {};
}

// Reads four hexadecimal digits of a \u escape.
static std::expected<std::uint32_t, bool> hex4(std::string_view doc, std::size_t& pos) {
    // The error value tells two faults apart: true at the end of the document (with pos_ moved
    // there), false for a non-hex digit. All four digits are consumed before a bad one is
    // reported, so the error falls after them; std::max only keeps the arithmetic off a negative
    // value.
    if (doc.size() - pos < 4) {
        pos = doc.size();
        return std::unexpected(true);  // end of document
    }
    std::uint32_t n = 0;
    bool ok = true;
    for (int k = 0; k < 4; ++k) {
        const int v = hex_value(doc[pos + k]);
        if (v < 0) ok = false;
        n = n * 16 + static_cast<std::uint32_t>(std::max(v, 0));
    }
    pos += 4;
    if (!ok) return std::unexpected(false);
    return n;
}

// With the reader just past "\\u": the code point of the escape, a surrogate pair taken whole.
ReadResult<std::uint32_t> Reader::unicode_escape() {
    auto bad_hex = [&](bool at_end) {
        return std::unexpected(
            error_consumed(at_end ? "EOF while parsing a string" : "invalid escape"));
    };
    auto n = hex4(doc_, pos_);
    if (!n) return bad_hex(n.error());
    // A low surrogate cannot come first.
    if (*n >= 0xDC00 && *n <= 0xDFFF)
        return std::unexpected(error_consumed("lone leading surrogate in hex escape"));
    // Not a surrogate: the escape is a code point of its own.
    if (*n < 0xD800 || *n > 0xDBFF) return *n;
    for (const char want : {'\\', 'u'}) {
        if (pos_ >= doc_.size())
            return std::unexpected(error_consumed("EOF while parsing a string"));
        if (doc_[pos_++] != want)
            return std::unexpected(error_consumed("unexpected end of hex escape"));
    }
    auto low = hex4(doc_, pos_);
    if (!low) return bad_hex(low.error());
    if (*low < 0xDC00 || *low > 0xDFFF)
        return std::unexpected(error_consumed("lone leading surrogate in hex escape"));
    return (((*n - 0xD800) << 10) | (*low - 0xDC00)) + 0x10000;
}

// With the reader on the character after a backslash: moves past the escape and gives what it
// stands for, as UTF-8 appended to `out` when `out` is given.
ReadResult<void> Reader::escape(std::string* out) {
    // `out` is null when skip_string checks an escape without keeping it; the same bytes are
    // consumed either way.
    if (pos_ >= doc_.size()) return std::unexpected(error_consumed("EOF while parsing a string"));
    char plain = 0;
    switch (doc_[pos_++]) {
        case '"': plain = '"'; break;
        case '\\': plain = '\\'; break;
        case '/': plain = '/'; break;
        case 'b': plain = '\b'; break;
        case 'f': plain = '\f'; break;
        case 'n': plain = '\n'; break;
        case 'r': plain = '\r'; break;
        case 't': plain = '\t'; break;
        case 'u': {
            TRY_ASSIGN(const std::uint32_t code_point, unicode_escape());
            if (out != nullptr) utf8::append(*out, code_point);
            return {};
        }
        default: return std::unexpected(error_consumed("invalid escape"));
    }
    if (out != nullptr) *out += plain;
    return {};
}

// Precondition: pos_ is just past the opening quote. Runs of ordinary bytes are appended whole,
// and each run ends only at the closing quote, a backslash, a control byte or the end.
ReadResult<std::string> Reader::parse_string() {
    std::string out;
    for (;;) {
        const std::size_t run = pos_;
        while (pos_ < doc_.size() && doc_[pos_] != '"' && doc_[pos_] != '\\' &&
               static_cast<unsigned char>(doc_[pos_]) >= 0x20)
            ++pos_;
        out.append(doc_.substr(run, pos_ - run));
        if (pos_ >= doc_.size())
            return std::unexpected(error_consumed("EOF while parsing a string"));
        const char c = doc_[pos_++];
        if (c == '"') break;
        // Any byte below 0x20 inside a string is refused, tab and newline included.
        if (c != '\\')
            return std::unexpected(
                error_consumed("control character (\\u0000-\\u001F) found while parsing a string"));
        TRY(escape(&out));
    }
    // UTF-8 is checked once on the whole result, so a bad sequence is reported just after the
    // closing quote.
    if (!utf8::valid(out)) return std::unexpected(error_consumed("invalid unicode code point"));
    return out;
}

// As parse_string, without keeping the text: for skipped members, which must be as well formed
// as kept ones and fail with the same message at the same place. An escape always gives whole
// UTF-8 sequences that begin with no continuation byte, so the text is valid exactly when each
// run of bytes between escapes is.
ReadResult<void> Reader::skip_string() {
    // `valid` remembers a bad run found earlier but is reported only after the closing quote,
    // where parse_string reports it, so a later control byte or bad escape still wins.
    bool valid = true;
    for (;;) {
        const std::size_t run = pos_;
        bool beyond_ascii = false;
        while (pos_ < doc_.size() && doc_[pos_] != '"' && doc_[pos_] != '\\' &&
               static_cast<unsigned char>(doc_[pos_]) >= 0x20)
            beyond_ascii |= static_cast<unsigned char>(doc_[pos_++]) >= 0x80;
        // Only runs with a byte at or above 0x80 need checking, and none after the first bad one.
        if (beyond_ascii && valid) valid = utf8::valid(doc_.substr(run, pos_ - run));
        if (pos_ >= doc_.size())
            return std::unexpected(error_consumed("EOF while parsing a string"));
        const char c = doc_[pos_++];
        if (c == '"') break;
        if (c != '\\')
            return std::unexpected(
                error_consumed("control character (\\u0000-\\u001F) found while parsing a string"));
        TRY(escape(nullptr));
    }
    if (!valid) return std::unexpected(error_consumed("invalid unicode code point"));
    return {};
}

// Checks the syntax of the number at the reading place and moves past it.
ReadResult<void> Reader::skip_number() {
    // Precondition: pos_ is on '-' or a digit. Accepts an optional minus, then 0 or a digit run
    // without a leading zero, then an optional fraction and an optional exponent.
    if (doc_[pos_] == '-') ++pos_;
    if (pos_ >= doc_.size()) return std::unexpected(error_consumed("invalid number"));
    const char first = doc_[pos_++];
    if (first == '0') {
        // "01" is refused, with the error on the second digit.
        if (pos_ < doc_.size() && is_digit(doc_[pos_]))
            return std::unexpected(error_peek("invalid number"));
    } else if (is_digit(first)) {
        while (pos_ < doc_.size() && is_digit(doc_[pos_])) ++pos_;
    } else {
        // "-x" consumes the 'x' so the error points at it.
        return std::unexpected(error_consumed("invalid number"));
    }
    if (pos_ < doc_.size() && doc_[pos_] == '.') {
        ++pos_;
        // "1." at the end of the document is reported as an unfinished value, while "1.x" is
        // reported as an invalid number on the 'x'.
        if (pos_ >= doc_.size()) return std::unexpected(error_peek("EOF while parsing a value"));
        if (!is_digit(doc_[pos_])) return std::unexpected(error_peek("invalid number"));
        while (pos_ < doc_.size() && is_digit(doc_[pos_])) ++pos_;
    }
    if (pos_ < doc_.size() && (doc_[pos_] == 'e' || doc_[pos_] == 'E')) {
        ++pos_;
        if (pos_ < doc_.size() && (doc_[pos_] == '+' || doc_[pos_] == '-')) ++pos_;
        // An exponent needs a digit: in "1e+x" the 'x' is consumed so the error lands on it.
        if (pos_ >= doc_.size() || !is_digit(doc_[pos_])) {
            if (pos_ < doc_.size()) ++pos_;
            return std::unexpected(error_consumed("invalid number"));
        }
        while (pos_ < doc_.size() && is_digit(doc_[pos_])) ++pos_;
    }
    return {};
}

ReadResult<Reader::Number> Reader::parse_number() {
    // Only plain digit runs become integers. Non-negative ones that fit 64 bits are Unsigned, and
    // negative ones with magnitude 1 to 2^63 are Negative. Fractions, exponents, larger magnitudes
    // and "-0" fall through to a double, so "-0" reads as -0.0 and 2^64 reads as a float.
    const std::size_t start = pos_;
    TRY(skip_number());
    const std::string_view text = doc_.substr(start, pos_ - start);
    const bool negative = text[0] == '-';
    const std::string_view digits = negative ? text.substr(1) : text;
    if (std::all_of(digits.begin(), digits.end(), is_digit)) {
        std::uint64_t value = 0;
        const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (r.ec == std::errc()) {
            if (!negative) return Number{Number::Kind::Unsigned, value, 0, 0};
            constexpr std::uint64_t min_magnitude = std::uint64_t{1} << 63;
            // 2^63 itself has no positive int64, so it maps straight to the minimum rather than
            // being negated.
            if (value != 0 && value <= min_magnitude) {
                const std::int64_t v = value == min_magnitude
                                           ? std::numeric_limits<std::int64_t>::min()
                                           : -static_cast<std::int64_t>(value);
                return Number{Number::Kind::Negative, 0, v, 0};
            }
        }
    }
    // strtod needs a NUL-terminated text, and the view runs on into the document, so the number is
    // copied.
    const std::string copy(text);
    const double value = std::strtod(copy.c_str(), nullptr);
    // Only overflow to infinity, as for "1e400", is refused.
    if (std::isinf(value)) return std::unexpected(error_consumed("number out of range"));
    return Number{Number::Kind::Float, 0, 0, value};
}

std::string Reader::describe(const Number& number) {
    switch (number.kind) {
        case Number::Kind::Unsigned:
            return "integer `" + std::to_string(number.unsigned_value) + "`";
        case Number::Kind::Negative:
            return "integer `" + std::to_string(number.negative_value) + "`";
        case Number::Kind::Float: break;
    }
    return "floating point `" + float_text(number.float_value) + "`";
}

ReadResult<Reader::Number> Reader::number_for(std::string_view expected) {
    // A value that does not start like a number becomes a type error naming what was found.
    if (!skip_white()) return std::unexpected(error_peek("EOF while parsing a value"));
    if (doc_[pos_] != '-' && !is_digit(doc_[pos_])) return std::unexpected(invalid_type(expected));
    return parse_number();
}

// A whole number in [min, max] of the type named `expected`.
template <class T>
ReadResult<T> Reader::read_integer(std::string_view expected) {
    // Unsigned values are checked against T's maximum, negative ones are accepted only for a
    // signed T, and a float is always a type error. For u32, 4294967296 gives "invalid value:
    // integer `4294967296`, expected u32", -1 gives an invalid value, and 1.0 gives "invalid type:
    // floating point `1.0`, expected u32".
    TRY_ASSIGN(const Number number, number_for(expected));
    auto fail = [&](std::string_view what) {
        return std::unexpected(error_consumed(std::string(what) + describe(number) + ", expected " +
                                              std::string(expected)));
    };
    switch (number.kind) {
        case Number::Kind::Unsigned:
            if (number.unsigned_value > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
                return fail("invalid value: ");
            return static_cast<T>(number.unsigned_value);
        case Number::Kind::Negative:
            if constexpr (std::is_signed_v<T>) return static_cast<T>(number.negative_value);
            return fail("invalid value: ");
        case Number::Kind::Float: break;
    }
    return fail("invalid type: ");
}

ReadResult<std::uint32_t> Reader::read_u32() { return read_integer<std::uint32_t>("u32"); }
ReadResult<std::uint64_t> Reader::read_u64() { return read_integer<std::uint64_t>("u64"); }
ReadResult<std::int64_t> Reader::read_i64() { return read_integer<std::int64_t>("i64"); }

ReadResult<std::string> Reader::read_string() {
    if (!skip_white()) return std::unexpected(error_peek("EOF while parsing a value"));
    if (doc_[pos_] != '"') return std::unexpected(invalid_type("a string"));
    ++pos_;
    return parse_string();
}

ReadResult<std::string_view> Reader::read_string_view(std::deque<std::string>& copies) {
    if (!skip_white()) return std::unexpected(error_peek("EOF while parsing a value"));
    if (doc_[pos_] != '"') return std::unexpected(invalid_type("a string"));
    ++pos_;
    // plain_string leaves pos_ just past the opening quote when it gives none, so parse_string
    // rereads the string from its start.
    TRY_ASSIGN(const std::optional<std::string_view> plain, plain_string());
    if (plain) return *plain;
    // An escape, a control character or the end of the document: the full reading, which also
    // finds the same fault at the same place.
    TRY_ASSIGN(std::string text, parse_string());
    // A deque's emplace_back moves no existing element, so views handed out earlier stay valid.
    return std::string_view(copies.emplace_back(std::move(text)));
}

ReadResult<bool> Reader::read_bool() {
    if (!skip_white()) return std::unexpected(error_peek("EOF while parsing a value"));
    if (doc_[pos_] == 't') {
        ++pos_;
        TRY(parse_ident("rue"));
        return true;
    }
    if (doc_[pos_] == 'f') {
        ++pos_;
        TRY(parse_ident("alse"));
        return false;
    }
    return std::unexpected(invalid_type("a boolean"));
}

ReadResult<std::string> Reader::read_enum_text() {
    if (!skip_white()) return std::unexpected(error_peek("EOF while parsing a value"));
    // Unlike read_string, a non-string is reported as "expected value" at the next byte, not as a
    // type error.
    if (doc_[pos_] != '"') return std::unexpected(error_peek("expected value"));
    ++pos_;
    return parse_string();
}

ReadResult<bool> Reader::take_null() {
    // Leaves the reader past the white space when no null stands there, so the caller can read the
    // value itself; an 'n' that does not spell null is an error, not false.
    if (!skip_white() || doc_[pos_] != 'n') return false;
    ++pos_;
    TRY(parse_ident("ull"));
    return true;
}

// ---- containers ----

ReadResult<void> Reader::begin_object(std::string_view expected) {
    // The type is checked before the depth, and the depth before the '{' is consumed, so a depth
    // error points at the brace itself.
    if (!skip_white()) return std::unexpected(error_peek("EOF while parsing a value"));
    if (doc_[pos_] != '{') return std::unexpected(invalid_type(expected));
    TRY(enter());
    ++pos_;
    return {};
}

ReadResult<std::optional<std::string_view>> Reader::next_key(bool& first) {
    if (!skip_white()) return std::unexpected(error_peek("EOF while parsing an object"));
    // `first` tells "{" from ",": a comma is accepted only after a member. In "{,"a":1}" the comma
    // is taken as a member start and refused as a key. In "{"a":1,}" the brace after the comma is
    // a trailing comma.
    char c = doc_[pos_];
    if (c == '}') return std::nullopt;
    if (c == ',' && !first) {
        ++pos_;
        if (!skip_white()) return std::unexpected(error_peek("EOF while parsing a value"));
        c = doc_[pos_];
    } else if (first) {
        first = false;
    } else {
        return std::unexpected(error_peek("expected `,` or `}`"));
    }
    if (c == '"') {
        // A plain name is a view into the document; one with an escape (or a fault, which the
        // full reading reports at the same place) is read into the reader's copy.
        ++pos_;
        TRY_ASSIGN(const std::optional<std::string_view> plain, plain_string());
        if (plain) return plain;
        // key_copy_ is overwritten by the next escaped name, which is why a name lasts only until
        // the next one is read.
        TRY_ASSIGN(key_copy_, parse_string());
        return std::optional(std::string_view(key_copy_));
    }
    if (c == '}') return std::unexpected(error_peek("trailing comma"));
    return std::unexpected(error_peek("key must be a string"));
}

ReadResult<std::optional<std::string_view>> Reader::plain_string() {
    // While eight bytes remain, a whole word is tested for stops at once, and the byte loop then
    // finishes the tail. Only a closing quote makes a plain string.
    std::size_t end = pos_;
    std::uint64_t seen = 0;  // the bytes passed, or-ed: whether any is beyond ASCII
    bool stopped = false;
    while (!stopped && end + 8 <= doc_.size()) {
        const std::uint64_t eight = eight_at(doc_, end);
        const std::uint64_t stops = string_stops(eight);
        // The lowest byte marked is the first that stops the text (only bytes above a stop
        // may be marked without being one).
        const int passed = stops == 0 ? 8 : std::countr_zero(stops) / 8;
        // The mask keeps the bytes passed: passed 3 gives 0xFFFFFF. Eight is handled apart because
        // a shift by 64 bits is undefined.
        seen |= passed == 8 ? eight : eight & ((std::uint64_t{1} << (8 * passed)) - 1);
        end += static_cast<std::size_t>(passed);
        stopped = passed < 8;
    }
    while (!stopped && end < doc_.size() && doc_[end] != '"' && doc_[end] != '\\' &&
           static_cast<unsigned char>(doc_[end]) >= 0x20)
        seen |= static_cast<unsigned char>(doc_[end++]);
    // A backslash, a control byte or the end gives none, with pos_ untouched.
    if (end >= doc_.size() || doc_[end] != '"') return std::nullopt;
    const std::string_view text = doc_.substr(pos_, end - pos_);
    pos_ = end + 1;
    // Pure ASCII skips the UTF-8 check; a failure is reported past the closing quote, as
    // parse_string reports it.
    if ((seen & high_bits) != 0 && !utf8::valid(text))
        return std::unexpected(error_consumed("invalid unicode code point"));
    return text;
}

ReadResult<void> Reader::expect_colon() {
    if (!skip_white()) return std::unexpected(error_peek("EOF while parsing an object"));
    if (doc_[pos_] != ':') return std::unexpected(error_peek("expected `:`"));
    ++pos_;
    return {};
}

void Reader::end_object() {
    // Moves past the brace and undoes begin_object's enter, keeping depth_ balanced for the next
    // container.
    ++pos_;  // the "}" that next_key saw
    leave();
}

ReadResult<void> Reader::begin_array(std::string_view expected) {
    if (!skip_white()) return std::unexpected(error_peek("EOF while parsing a value"));
    if (doc_[pos_] != '[') return std::unexpected(invalid_type(expected));
    TRY(enter());
    ++pos_;
    return {};
}

ReadResult<bool> Reader::has_next_element(bool& first) {
    // Same comma rules as next_key: "[1,]" is a trailing comma, and "[1 2]" gives expected `,` or
    // `]`.
    if (!skip_white()) return std::unexpected(error_peek("EOF while parsing a list"));
    char c = doc_[pos_];
    if (c == ']') return false;
    if (c == ',' && !first) {
        ++pos_;
        if (!skip_white()) return std::unexpected(error_peek("EOF while parsing a value"));
        c = doc_[pos_];
    } else if (first) {
        first = false;
    } else {
        return std::unexpected(error_peek("expected `,` or `]`"));
    }
    if (c == ']') return std::unexpected(error_peek("trailing comma"));
    return true;
}

void Reader::end_array() {
    ++pos_;  // the "]" that has_next_element saw
    leave();
}

// Skips one well-formed value of any shape. Nesting is tracked on a heap stack, never by
// recursion, so no document can exhaust the call stack.
ReadResult<void> Reader::skip_value() {
    // Each pass of the outer loop reads one value, then the inner loop takes what follows it:
    // closers, which may end several containers in a row, and at most one comma. open.size() adds
    // to depth_ against max_depth_, so skipped nesting counts as if it were read.
    std::vector<char> open;  // the enclosing "[" and "{" of the place being read
    for (;;) {
        // A value.
        if (!skip_white()) return std::unexpected(error_peek("EOF while parsing a value"));
        const char c = doc_[pos_];
        bool opened = false;
        switch (c) {
            case 'n':
                ++pos_;
                TRY(parse_ident("ull"));
                break;
            case 't':
                ++pos_;
                TRY(parse_ident("rue"));
                break;
            case 'f':
                ++pos_;
                TRY(parse_ident("alse"));
                break;
            case '"':
                ++pos_;
                TRY(skip_string());
                break;
            case '[':
            case '{':
                // For example, depth_ 126 and two open containers with max_depth_ 128: a third
                // opener is refused.
                if (depth_ + open.size() >= max_depth_)
                    return std::unexpected(error_peek("recursion limit exceeded"));
                ++pos_;
                open.push_back(c);
                opened = true;
                break;
            default:
                if (c == '-' || is_digit(c)) {
                    TRY(skip_number());
                    break;
                }
                return std::unexpected(error_peek("expected value"));
        }
        // What may follow it: a comma, or the end of one or more enclosing containers.
        bool accept_comma = !opened;
        for (;;) {
            // Empty means the skipped value, scalar or container, is complete.
            if (open.empty()) return {};
            const char frame = open.back();
            if (!skip_white())
                return std::unexpected(error_peek(frame == '[' ? "EOF while parsing a list"
                                                               : "EOF while parsing an object"));
            const char next = doc_[pos_];
            if (accept_comma && next == ',') {
                ++pos_;
                break;
            }
            if ((frame == '[' && next == ']') || (frame == '{' && next == '}')) {
                ++pos_;
                open.pop_back();
                accept_comma = true;
                continue;
            }
            if (accept_comma)
                return std::unexpected(
                    error_peek(frame == '[' ? "expected `,` or `]`" : "expected `,` or `}`"));
            // A fresh container that is not closed at once: the outer loop goes on to read its
            // first value.
            break;
        }
        // Inside an object a member's name and colon come before its value.
        if (open.back() == '{') {
            // open is not empty here, since the inner loop returns when it empties. After a comma
            // in an object a name must follow, so "{"a":1,}" fails here with "key must be a
            // string".
            if (!skip_white()) return std::unexpected(error_peek("EOF while parsing an object"));
            if (doc_[pos_] != '"') return std::unexpected(error_peek("key must be a string"));
            ++pos_;
            TRY(skip_string());
            TRY(expect_colon());
        }
    }
}

ReadResult<void> Reader::finish() {
    // True means a non-white byte follows the root value.
    if (skip_white()) return std::unexpected(error_peek("trailing characters"));
    return {};
}

}  // namespace vokra_daxel_base::json
