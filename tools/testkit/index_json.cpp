// The text of "index.json" for a set of index records, as the maker's service publishes it.

#include <optional>

#include "base/json_writer.hpp"
#include "tools/testkit/catalogue.hpp"

namespace vokra_daxel_testkit {

namespace {

namespace vi = vokra_daxel_index;
using vokra_daxel_base::JsonWriter;

// The switch has no default, so compilers can warn about an unlisted enumerator. Other and any
// value outside the enum both give "other".
std::string_view channel_text(vi::Channel channel) {
    switch (channel) {
        case vi::Channel::Beta: return "beta";
        case vi::Channel::Release: return "release";
        case vi::Channel::Other: break;
    }
    return "other";
}

// An absent value writes no key at all, so readers find the field missing rather than null.
void optional_text(JsonWriter& out, std::string_view name,
                   const std::optional<std::string_view>& value) {
    if (!value) return;
    out.key(name);
    out.string(*value);
}

// An empty list is left out entirely, the same as an absent one.
void texts(JsonWriter& out, std::string_view name, const std::vector<std::string_view>& values) {
    if (values.empty()) return;
    out.key(name);
    out.begin_array();
    for (const std::string_view value : values) out.string(value);
    out.end_array();
}

// A value of 0 writes no key, so 0 and absent read the same.
void nonzero(JsonWriter& out, std::string_view name, std::uint64_t value) {
    if (value == 0) return;
    out.key(name);
    out.unsigned_integer(value);
}

// Every archive, whether a build's or a part's, carries file, size and sha256 in this order.
void archive_fields(JsonWriter& out, std::string_view file, std::uint64_t size,
                    std::string_view sha256) {
    out.key("file");
    out.string(file);
    out.key("size");
    out.unsigned_integer(size);
    out.key("sha256");
    out.string(sha256);
}

void write_part(JsonWriter& out, const vi::Part& part) {
    out.begin_object();
    optional_text(out, "format", part.format);
    archive_fields(out, part.file, part.size, part.sha256);
    nonzero(out, "installed", part.installed);
    out.end_object();
}

// Keys come out in the order written: platform, the archive fields and commit, then formats, parts
// and installed only when they hold something.
void write_build(JsonWriter& out, const vi::Build& build) {
    out.begin_object();
    out.key("platform");
    out.string(build.platform);
    archive_fields(out, build.file, build.size, build.sha256);
    out.key("commit");
    out.string(build.commit);
    texts(out, "formats", build.formats);
    if (!build.parts.empty()) {
        out.key("parts");
        out.begin_array();
        for (const vi::Part& part : build.parts) write_part(out, part);
        out.end_array();
    }
    nonzero(out, "installed", build.installed);
    out.end_object();
}

void write_version(JsonWriter& out, const vi::Version& version) {
    out.begin_object();
    out.key("version");
    out.string(version.version);
    out.key("channel");
    out.string(channel_text(version.channel));
    // released is written as a signed integer and left out when it is 0.
    if (version.released != 0) {
        out.key("released");
        out.integer(version.released);
    }
    out.key("builds");
    out.begin_array();
    for (const vi::Build& build : version.builds) write_build(out, build);
    out.end_array();
    out.end_object();
}

void write_product(JsonWriter& out, const vi::Product& product) {
    out.begin_object();
    out.key("id");
    out.string(product.id);
    out.key("name");
    out.string(product.name);
    out.key("kind");
    // The kind's text comes from the index's own to_json, so writer and reader share one spelling.
    out.string(vi::to_json(product.kind));
    out.key("versions");
    out.begin_array();
    for (const vi::Version& version : product.versions) write_version(out, version);
    out.end_array();
    optional_text(out, "folder", product.folder);
    texts(out, "serves", product.serves);
    optional_text(out, "category", product.category);
    optional_text(out, "summary", product.summary);
    out.end_object();
}

}  // namespace

std::string index_json(const vi::Index& index) {
    std::string text;
    JsonWriter out(text);
    // format and sequence are always written, even when zero, unlike the optional fields below.
    out.begin_object();
    out.key("format");
    out.unsigned_integer(index.format);
    out.key("sequence");
    out.unsigned_integer(index.sequence);
    out.key("products");
    out.begin_array();
    for (const vi::Product& product : index.products) write_product(out, product);
    out.end_array();
    out.end_object();
    // The text ends with a line feed, so its bytes include one after the closing brace.
    text += '\n';
    return text;
}

}  // namespace vokra_daxel_testkit
