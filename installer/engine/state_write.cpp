/*
 * Turns a State into JSON text and writes it durably. state_json first checks every text and path
 * for valid UTF-8, so one bad entry fails the whole call before any text is built. It then writes
 * the members in a fixed order, leaving out the format choice when none is made and each
 * work-under-way list when it is empty. write_state calls write_durably only when that succeeds.
 */
#include <string_view>

#include "base/utf8.hpp"
#include "installer/engine/state.hpp"
#include "installer/files/durable_write.hpp"

namespace vokra_daxel {

namespace {

using vokra_daxel_base::JsonWriter;

// The error names a lossy rendering of the bad text, with `what` saying whether it was a text or a
// path.
Result<void> check_text(std::string_view text, const char* what) {
    if (vokra_daxel_base::utf8::valid(text)) return {};
    return std::unexpected(Error{Error::Io{
        vokra_daxel_base::utf8::lossy(text),
        SystemError::from_text(std::string(what) + " contains invalid UTF-8 characters")}});
}

// Every text and path of the state must be valid UTF-8 before anything is written.
Result<void> check_utf8(const State& state) {
    // Product identifiers are map keys and are written as keys, so they are checked too.
    TRY(check_text(state.install_id, "text"));
    for (const auto& [id, product] : state.installed) {
        TRY(check_text(id, "text"));
        TRY(check_text(product.version, "text"));
        for (const auto& path : product.paths) TRY(check_text(path, "path"));
    }
    // In-progress paths are checked through their native text, the same text state_json writes.
    for (const auto& path : state.in_progress) TRY(check_text(path.native(), "path"));
    for (const auto* paths : {&state.placing, &state.taking_out})
        for (const auto& path : *paths) TRY(check_text(path, "path"));
    for (const auto& id : state.reinstalling) TRY(check_text(id, "text"));
    return {};
}

// A list of texts as a member of its own, left out when it is empty.
template <class Texts, class Text>
void optional_list(JsonWriter& out, std::string_view name, const Texts& texts, Text&& text) {
    // An empty list writes no key at all; the reader treats these fields as optional and reads
    // their absence back as an empty list.
    if (texts.empty()) return;
    out.key(name);
    out.begin_array();
    for (const auto& each : texts) out.string(text(each));
    out.end_array();
}

// "paths" is always written, even as an empty array, because the reader requires it.
void write_installed(JsonWriter& out, const Installed& product) {
    out.begin_object();
    out.key("version");
    out.string(product.version);
    out.key("kept");
    out.boolean(product.kept);
    out.key("paths");
    out.begin_array();
    for (const auto& path : product.paths) out.string(path);
    out.end_array();
    out.end_object();
}
}  // namespace

Result<std::string> state_json(const State& state) {
    TRY(check_utf8(state));
    std::string text;
    JsonWriter out(text);
    out.begin_object();
    out.key("install_id");
    out.string(state.install_id);
    out.key("last_sequence");
    // Always written; the reader accepts a null here as no sequence.
    out.nullable(state.last_sequence);
    out.key("installed");
    out.begin_object();
    for (const auto& [id, product] : state.installed) {
        out.key(id);
        write_installed(out, product);
    }
    out.end_object();
    // An empty list written here reads back as no choice, since the reader resets an empty formats
    // list.
    if (state.formats) {
        out.key("formats");
        out.begin_array();
        for (const Format format : *state.formats) out.string(format.json_text());
        out.end_array();
    }
    // Each left out when there is nothing in it, as in a state with no work under way.
    const auto same = [](const std::string& text) -> std::string_view { return text; };
    optional_list(out, "in_progress", state.in_progress,
                  [](const std::filesystem::path& path) -> std::string_view { return path.native(); });
    optional_list(out, "placing", state.placing, same);
    optional_list(out, "taking_out", state.taking_out, same);
    optional_list(out, "adding", state.adding, [](Format format) { return format.json_text(); });
    optional_list(out, "reinstalling", state.reinstalling, same);
    out.end_object();
    return text;
}

Result<void> write_state(const std::filesystem::path& home, const State& state) {
    // A UTF-8 failure returns before write_durably, so "state.json" is left untouched.
    TRY_ASSIGN(const std::string text, state_json(state));
    return write_durably(home / "state.json", text);
}

}  // namespace vokra_daxel
