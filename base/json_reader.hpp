#pragma once
// The strict JSON pull reader behind every document the program reads: the index, its signature,
// the state and feedback files and the service's answers. It reads typed records straight from
// the bytes: members in any order, unknown members skipped without recursion, a member given
// twice or a required member missing refused, and every fault reported with its position.

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/result.hpp"

namespace vokra_daxel_base::json {

// Why a document could not be read, and where reading stopped.
struct ReadError {
    std::string message;
    std::size_t line = 0;    // counted from 1; 0 when no position is known
    std::size_t column = 0;  // counted in bytes within the line

    // "{message} at line {line} column {column}", or the message alone when line is 0.
    std::string text() const;
};

template <class T>
using ReadResult = std::expected<T, ReadError>;

// One member of a record, in the record's declaration order.
struct Field {
    std::string_view name;
    bool required = false;
};

// How deep arrays and objects may nest, skipped members included. Documents the program reads
// back from its own files and from the service use depth_limit; the index has no limit.
inline constexpr std::size_t no_depth_limit = std::numeric_limits<std::size_t>::max();
inline constexpr std::size_t depth_limit = 128;

// The quoted form of a text as error messages show it: between double quotes, with \", \\, \t,
// \r, \n, \0 and \u{…} for invisible and combining characters.
std::string quoted(std::string_view text);

class Reader {
public:
    explicit Reader(std::string_view document, std::size_t max_depth = no_depth_limit);

    // Reads a record: a JSON object whose members are matched by name against fields.
    // read_member(i) is called with the index of each known member's field and must read its
    // value; unknown members are skipped. `expected` names the record in type errors
    // ("struct Index").
    template <class F>
    ReadResult<void> read_record(std::string_view expected, std::span<const Field> fields,
                                 F&& read_member);

    // Reads an object as a map: read_entry(key) is called for each member in document order and
    // must read its value. Nothing is refused for repeated keys; that is the caller's choice.
    template <class F>
    ReadResult<void> read_map(std::string_view expected, F&& read_entry);

    // Reads an array, each element with read_element() -> ReadResult<T>.
    template <class F>
    auto read_list(F&& read_element)
        -> ReadResult<std::vector<typename std::invoke_result_t<F&>::value_type>>;

    // JSON null reads as none; any other value is read with read_value() -> ReadResult<T>.
    template <class F>
    auto read_nullable(F&& read_value)
        -> ReadResult<std::optional<typename std::invoke_result_t<F&>::value_type>>;

    // Texts, whole numbers in the type's range and booleans.
    ReadResult<std::string> read_string();
    // A text as a view: into the document itself when it holds no escape, else into its
    // unescaped copy, appended to `copies` (whose elements never move). Reads and fails exactly
    // as read_string.
    ReadResult<std::string_view> read_string_view(std::deque<std::string>& copies);
    ReadResult<std::uint32_t> read_u32();
    ReadResult<std::uint64_t> read_u64();
    ReadResult<std::int64_t> read_i64();
    ReadResult<bool> read_bool();

    // The text of an enumeration value: a JSON string; any other value is "expected value".
    ReadResult<std::string> read_enum_text();

    // After the root value: only white space may follow ("trailing characters").
    ReadResult<void> finish();

    // An error with the given message at the place where reading stands.
    ReadError error_here(std::string message) const;

private:
    // Building blocks of the templates above.
    ReadResult<void> begin_object(std::string_view expected);
    // The next member's name, or none when the object closes; first is true until one was read.
    // The name is a view into the document, or into the reader's copy when it holds an escape:
    // valid until the next name is read.
    ReadResult<std::optional<std::string_view>> next_key(bool& first);
    ReadResult<void> expect_colon();
    // With the reader just past a string's opening quote: the string as a view into the
    // document when it holds no escape and no control character, the reader then past its
    // closing quote; none otherwise, the reader where it was.
    ReadResult<std::optional<std::string_view>> plain_string();
    void end_object();
    ReadResult<void> begin_array(std::string_view expected);
    ReadResult<bool> has_next_element(bool& first);
    void end_array();
    ReadResult<bool> take_null();
    ReadResult<void> skip_value();
    ReadError missing_field(std::string_view name) const;
    ReadError duplicate_field(std::string_view name) const;

    ReadError invalid_type(std::string_view expected);
    ReadResult<std::string> parse_string();
    ReadResult<void> skip_string();
    ReadResult<void> escape(std::string* out);
    ReadResult<std::uint32_t> unicode_escape();
    ReadResult<void> parse_ident(std::string_view rest);
    ReadResult<void> skip_number();
    ReadResult<void> enter();
    void leave() { --depth_; }
    ReadError error_at(std::size_t offset, std::string message) const;
    ReadError error_peek(std::string message) const;
    ReadError error_consumed(std::string message) const;
    bool skip_white();

    struct Number {
        enum class Kind { Unsigned, Negative, Float } kind;
        std::uint64_t unsigned_value = 0;
        std::int64_t negative_value = 0;
        double float_value = 0;
    };
    ReadResult<Number> parse_number();
    ReadResult<Number> number_for(std::string_view expected);
    static std::string describe(const Number& number);
    template <class T>
    ReadResult<T> read_integer(std::string_view expected);

    std::string_view doc_;
    std::string key_copy_;  // the last member name that held an escape, unescaped
    std::size_t pos_ = 0;
    std::size_t depth_ = 0;
    std::size_t max_depth_;
};

// Reads a whole document: the root value with read_root(reader) -> ReadResult<T>, then nothing
// but white space.
template <class F>
auto read_document(std::string_view document, F&& read_root, std::size_t max_depth = no_depth_limit)
    -> std::invoke_result_t<F&, Reader&> {
    Reader reader(document, max_depth);
    TRY_ASSIGN(auto value, read_root(reader));
    TRY(reader.finish());
    return value;
}

// Moves a read value into target; for member readers: `case 0: return assign(p.id,
// r.read_string());`
template <class T, class U>
ReadResult<void> assign(T& target, ReadResult<U> result) {
    if (!result) return std::unexpected(std::move(result).error());
    target = std::move(*result);
    return {};
}

// ---- template definitions ----

template <class F>
ReadResult<void> Reader::read_record(std::string_view expected, std::span<const Field> fields,
                                     F&& read_member) {
    TRY(begin_object(expected));
    // Which fields were read: bits for the first 64, a list only for a record with more.
    std::bitset<64> seen_first;
    std::vector<bool> seen_rest(fields.size() > 64 ? fields.size() - 64 : 0);
    const auto seen = [&](std::size_t i) -> bool {
        return i < 64 ? seen_first[i] : static_cast<bool>(seen_rest[i - 64]);
    };
    bool first = true;
    for (;;) {
        TRY_ASSIGN(std::optional<std::string_view> key, next_key(first));
        if (!key) break;
        std::size_t i = 0;
        while (i < fields.size() && fields[i].name != *key) ++i;
        if (i < fields.size() && seen(i)) return std::unexpected(duplicate_field(fields[i].name));
        TRY(expect_colon());
        if (i == fields.size()) {
            TRY(skip_value());
            continue;
        }
        if (i < 64)
            seen_first[i] = true;
        else
            seen_rest[i - 64] = true;
        TRY(read_member(i));
    }
    end_object();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].required && !seen(i)) return std::unexpected(missing_field(fields[i].name));
    }
    return {};
}

template <class F>
ReadResult<void> Reader::read_map(std::string_view expected, F&& read_entry) {
    TRY(begin_object(expected));
    bool first = true;
    for (;;) {
        TRY_ASSIGN(std::optional<std::string_view> key, next_key(first));
        if (!key) break;
        TRY(expect_colon());
        TRY(read_entry(std::string(*key)));
    }
    end_object();
    return {};
}

template <class F>
auto Reader::read_list(F&& read_element)
    -> ReadResult<std::vector<typename std::invoke_result_t<F&>::value_type>> {
    std::vector<typename std::invoke_result_t<F&>::value_type> out;
    TRY(begin_array("a sequence"));
    bool first = true;
    for (;;) {
        TRY_ASSIGN(bool more, has_next_element(first));
        if (!more) break;
        TRY_ASSIGN(auto element, read_element());
        out.push_back(std::move(element));
    }
    end_array();
    return out;
}

template <class F>
auto Reader::read_nullable(F&& read_value)
    -> ReadResult<std::optional<typename std::invoke_result_t<F&>::value_type>> {
    TRY_ASSIGN(bool is_null, take_null());
    if (is_null) return std::nullopt;
    TRY_ASSIGN(auto value, read_value());
    return std::optional(std::move(value));
}

}  // namespace vokra_daxel_base::json
