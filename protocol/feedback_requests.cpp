/*
 * Writes the feedback requests as JSON objects with keys in a fixed order. Post embeds its
 * Context, which embeds each InstalledProduct, so one call on Post writes the whole request body.
 */
#include "protocol/feedback.hpp"

namespace vokra_daxel_protocol::feedback {

void InstalledProduct::to_json(JsonWriter& out) const {
    out.begin_object();
    out.key("id");
    out.string(id);
    out.key("version");
    out.string(version);
    out.end_object();
}

void Context::to_json(JsonWriter& out) const {
    out.begin_object();
    out.key("daxel_version");
    out.string(daxel_version);
    out.key("platform");
    out.string(platform);
    out.key("os");
    out.string(os);
    out.key("formats");
    // The brackets are written even when the list is empty, so the service always sees [] rather
    // than a missing key.
    out.begin_array();
    for (const auto& format : formats) out.string(format);
    out.end_array();
    out.key("installed");
    out.begin_array();
    for (const auto& product : installed) product.to_json(out);
    out.end_array();
    out.key("last_problem");
    out.nullable(last_problem);
    out.end_object();
}

void Post::to_json(JsonWriter& out) const {
    out.begin_object();
    out.key("install_id");
    out.string(install_id);
    out.key("thread");
    // nullable writes null when no thread is set, which asks for a new thread.
    out.nullable(thread);
    out.key("about");
    out.string(about);
    out.key("name");
    out.nullable(name);
    out.key("email");
    out.nullable(email);
    out.key("text");
    out.string(text);
    out.key("context");
    context.to_json(out);
    out.end_object();
}

void ThreadsQuery::to_json(JsonWriter& out) const {
    out.begin_object();
    out.key("install_id");
    out.string(install_id);
    out.end_object();
}

}  // namespace vokra_daxel_protocol::feedback
