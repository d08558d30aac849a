#include <string_view>

#include "base/utf8.hpp"
#include "installer/engine/state.hpp"
#include "installer/files/durable_write.hpp"

namespace vokra_daxel {

namespace {

using vokra_daxel_base::JsonWriter;

Result<void> check_text(std::string_view text, const char* what) {
    if (vokra_daxel_base::utf8::valid(text)) return {};
    return std::unexpected(Error{Error::Io{
        vokra_daxel_base::utf8::lossy(text),
        SystemError::from_text(std::string(what) + " contains invalid UTF-8 characters")}});
}

// Every text and path of the state must be valid UTF-8 before anything is written.
Result<void> check_utf8(const State& state) {
    TRY(check_text(state.install_id, "text"));
    for (const auto& [id, product] : state.installed) {
        TRY(check_text(id, "text"));
        TRY(check_text(product.version, "text"));
        for (const auto& path : product.paths) TRY(check_text(path, "path"));
    }
    for (const auto& path : state.in_progress) TRY(check_text(path.native(), "path"));
    return {};
}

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
    out.nullable(state.last_sequence);
    out.key("installed");
    out.begin_object();
    for (const auto& [id, product] : state.installed) {
        out.key(id);
        write_installed(out, product);
    }
    out.end_object();
    if (state.formats) {
        out.key("formats");
        out.begin_array();
        for (const Format format : *state.formats) out.string(format.json_text());
        out.end_array();
    }
    // Left out when nothing is in progress.
    if (!state.in_progress.empty()) {
        out.key("in_progress");
        out.begin_array();
        for (const auto& path : state.in_progress) out.string(path.native());
        out.end_array();
    }
    out.end_object();
    return text;
}

Result<void> write_state(const std::filesystem::path& home, const State& state) {
    TRY_ASSIGN(const std::string text, state_json(state));
    return write_durably(home / "state.json", text);
}

}  // namespace vokra_daxel
