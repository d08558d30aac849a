#pragma once
// The feedback records exchanged with the maker's service: a message sent with this computer's
// context, the query for this installation's threads, and the service's answers to both.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json_reader.hpp"
#include "base/json_writer.hpp"

namespace vokra_daxel_protocol::feedback {

namespace json = vokra_daxel_base::json;
using vokra_daxel_base::JsonWriter;
using vokra_daxel_base::pretty_json;

// One installed product as the feedback context names it.
struct InstalledProduct {
    std::string id;
    std::string version;

    // Appends {"id", "version"}.
    void to_json(JsonWriter& out) const;
};

// What is sent along with every message: the program, this computer and its products.
struct Context {
    std::string daxel_version;
    std::string platform;
    std::string os;
    std::vector<std::string> formats;  // shown names of the formats in effect: "CLAP", "VST3"
    std::vector<InstalledProduct> installed;
    std::optional<std::string> last_problem;

    // Appends every member in field order; absent values as null, empty lists as [].
    void to_json(JsonWriter& out) const;
};

// One feedback message from the user.
struct Post {
    std::string install_id;
    std::optional<std::int64_t> thread;  // none starts a new thread
    std::string about;                   // a product's identifier, or "daxel"
    std::optional<std::string> name;
    std::optional<std::string> email;
    std::string text;
    Context context;

    // Appends every member in field order; the request body is pretty_json(post).
    void to_json(JsonWriter& out) const;
};

// The request for this installation's feedback threads.
struct ThreadsQuery {
    std::string install_id;

    void to_json(JsonWriter& out) const;
};

// The service's answer to a Post: where the message went.
struct Posted {
    std::int64_t thread = 0;
    std::int64_t message = 0;

    // Reads {"thread", "message"}, both required.
    static json::ReadResult<Posted> from_json(json::Reader& in);
};

// One message of a thread.
struct Message {
    std::int64_t id = 0;  // a higher identifier is a newer message
    std::int64_t at = 0;  // seconds since 1970-01-01 UTC
    bool from_vokra = false;
    std::string text;

    // Reads {"id", "at", "from_vokra", "text"}, all required.
    static json::ReadResult<Message> from_json(json::Reader& in);
};

// One feedback thread of this installation.
struct TesterThread {
    std::int64_t id = 0;
    std::string about;
    std::int64_t created = 0;  // seconds since 1970-01-01 UTC
    bool read = false;         // the maker has read it
    std::vector<Message> messages;

    // Reads {"id", "about", "created", "read", "messages"}; only id and created are required.
    static json::ReadResult<TesterThread> from_json(json::Reader& in);
};

// The service's answer to a ThreadsQuery.
struct Threads {
    std::vector<TesterThread> threads;

    // Reads {"threads"}; an absent list reads as empty.
    static json::ReadResult<Threads> from_json(json::Reader& in);
};

}  // namespace vokra_daxel_protocol::feedback
