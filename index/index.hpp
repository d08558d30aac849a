#pragma once
// The records of the signed product index ("index.json"). The records are compact: their texts
// are views into the bytes of "index.json", which the index owns, or into its copies of the texts
// that held escapes. A record copied out of an index is valid while a copy of that index lives.

#include <concepts>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/json_reader.hpp"
#include "index/error.hpp"

namespace vokra_daxel_index {

namespace json = vokra_daxel_base::json;

// What a product is; any text the table does not know reads as Other.
enum class Kind { Plugin, App, Tool, Content, Daxel, Other };

// A version's release channel; versions in Other are never offered.
enum class Channel { Beta, Release, Other };

// The JSON text of a kind: "plugin", "app", "tool", "content", "daxel" or "other".
std::string_view to_json(Kind kind);

// Read a kind or channel from a JSON string; unknown texts read as Other.
json::ReadResult<Kind> kind_from_json(json::Reader& reader);
json::ReadResult<Channel> channel_from_json(json::Reader& reader);

// A text of a record: a view of bytes that the index keeps (or of a literal). It is never made
// from a std::string, whose bytes may be gone before the record; such a text goes through
// Index::keep first.
class Text : public std::string_view {
public:
    constexpr Text() = default;
    constexpr Text(std::string_view text) : std::string_view(text) {}
    constexpr Text(const char* text) : std::string_view(text) {}
    template <class T>
    requires std::same_as<std::remove_cvref_t<T>, std::string> Text(T&&)
    = delete;
};

// The texts that an index's records view: the bytes of "index.json" and the copies of texts
// that are not written as they read (escapes) or that were set by hand. Copies never move.
struct IndexTexts {
    std::string bytes;
    std::deque<std::string> copies;
};

// One per-format archive of a build.
struct Part {
    // Reads one Part at the reader's place; its texts view the reader's document or `texts`.
    static json::ReadResult<Part> from_json(json::Reader& reader, IndexTexts& texts);

    std::optional<Text> format;
    Text file;
    std::uint64_t size = 0;
    Text sha256;
    std::uint64_t installed = 0;
};

// One platform's build of a version.
struct Build {
    // Reads one Build at the reader's place.
    static json::ReadResult<Build> from_json(json::Reader& reader, IndexTexts& texts);

    Text platform;
    Text file;
    std::uint64_t size = 0;
    Text sha256;
    Text commit;
    std::vector<std::string_view> formats;
    std::vector<Part> parts;
    std::uint64_t installed = 0;
};

struct Version {
    // Reads one Version at the reader's place.
    static json::ReadResult<Version> from_json(json::Reader& reader, IndexTexts& texts);

    Text version;
    Channel channel = Channel::Other;
    std::int64_t released = 0;
    std::vector<Build> builds;
};

struct Product {
    // Reads one Product at the reader's place.
    static json::ReadResult<Product> from_json(json::Reader& reader, IndexTexts& texts);

    Text id;
    Text name;
    Kind kind = Kind::Other;
    std::vector<Version> versions;
    std::optional<Text> folder;
    std::vector<std::string_view> serves;
    std::optional<Text> category;
    std::optional<Text> summary;
};

// The document's root.
struct Index {
    std::uint32_t format = 0;
    std::uint64_t sequence = 0;
    std::vector<Product> products;
    // What the records' texts view; copies of an index share it.
    std::shared_ptr<IndexTexts> texts = std::make_shared<IndexTexts>();

    // Keeps a text with the index and gives a view of it, for records made by hand.
    Text keep(std::string text);

    // The content rules every accepted index meets; the first rule broken decides the error:
    // FormatUnsupported, or Invalid with a message naming the fault.
    std::expected<void, Error> check() const;
};

// Index::check taken one product at a time, in index order, so that each product can be
// checked as soon as it is read.
class IndexCheck {
public:
    // Checks the next product, unless an earlier one broke a rule already. The product's texts
    // must stay where they are until the result is known.
    void add(const Product& product);
    // FormatUnsupported for any format but the one supported, else Invalid for the first rule
    // that the products added broke.
    std::expected<void, Error> result(std::uint32_t format) const;

private:
    std::unordered_set<std::string_view> ids_;
    std::optional<Error> broken_;
};

}  // namespace vokra_daxel_index

namespace vokra_daxel_index {

// Reads the complete bytes of "index.json", which the index then owns.
json::ReadResult<Index> read_index(std::string bytes);

// read_index, then Index::check of what was read, with the same outcome as both in turn (a
// reading error as Unreadable); each product is checked while its bytes are fresh from reading.
std::expected<Index, Error> read_checked_index(std::string bytes);

// The same for the bytes in `texts`, which the index shares: whoever holds `texts` keeps the
// bytes, whatever the outcome.
std::expected<Index, Error> read_checked_index(std::shared_ptr<IndexTexts> texts);

}  // namespace vokra_daxel_index
