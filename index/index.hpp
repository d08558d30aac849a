#pragma once
// The records of the signed product index ("index.json").

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vokra_daxel_index {

// What a product is; any text the table does not know reads as Other.
enum class Kind { Plugin, App, Tool, Content, Daxel, Other };

// A version's release channel; versions in Other are never offered.
enum class Channel { Beta, Release, Other };

// The JSON text of a kind: "plugin", "app", "tool", "content", "daxel" or "other".
std::string_view to_json(Kind kind);

// One per-format archive of a build.
struct Part {
    std::optional<std::string> format;
    std::string file;
    std::uint64_t size = 0;
    std::string sha256;
    std::uint64_t installed = 0;
};

// One platform's build of a version.
struct Build {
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
    std::string version;
    Channel channel = Channel::Other;
    std::int64_t released = 0;
    std::vector<Build> builds;
};

struct Product {
    std::string id;
    std::string name;
    Kind kind = Kind::Other;
    std::vector<Version> versions;
    std::optional<std::string> folder;
    std::vector<std::string> serves;
    std::optional<std::string> category;
    std::optional<std::string> summary;
};

class Error;

// The document's root.
struct Index {
    std::uint32_t format = 0;
    std::uint64_t sequence = 0;
    std::vector<Product> products;
};

}  // namespace vokra_daxel_index
