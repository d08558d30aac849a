#pragma once
// The records of the signed product index ("index.json").

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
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

// One per-format archive of a build.
struct Part {
    // Reads one Part at the reader's place.
    static json::ReadResult<Part> from_json(json::Reader& reader);

    std::optional<std::string> format;
    std::string file;
    std::uint64_t size = 0;
    std::string sha256;
    std::uint64_t installed = 0;
};

// One platform's build of a version.
struct Build {
    // Reads one Build at the reader's place.
    static json::ReadResult<Build> from_json(json::Reader& reader);

    std::string platform;
    std::string file;
    std::uint64_t size = 0;
    std::string sha256;
    std::string commit;
    std::vector<std::string> formats;
    std::vector<Part> parts;
    std::uint64_t installed = 0;
};

struct Version {
    // Reads one Version at the reader's place.
    static json::ReadResult<Version> from_json(json::Reader& reader);

    std::string version;
    Channel channel = Channel::Other;
    std::int64_t released = 0;
    std::vector<Build> builds;
};

struct Product {
    // Reads one Product at the reader's place.
    static json::ReadResult<Product> from_json(json::Reader& reader);

    std::string id;
    std::string name;
    Kind kind = Kind::Other;
    std::vector<Version> versions;
    std::optional<std::string> folder;
    std::vector<std::string> serves;
    std::optional<std::string> category;
    std::optional<std::string> summary;
};

// The document's root.
struct Index {
    static json::ReadResult<Index> from_json(json::Reader& reader);

    std::uint32_t format = 0;
    std::uint64_t sequence = 0;
    std::vector<Product> products;

    // The content rules every accepted index meets; the first rule broken decides the error:
    // FormatUnsupported, or Invalid with a message naming the fault.
    std::expected<void, Error> check() const;
};

}  // namespace vokra_daxel_index

namespace vokra_daxel_index {

// Reads the complete bytes of "index.json".
json::ReadResult<Index> read_index(std::string_view bytes);

}  // namespace vokra_daxel_index
