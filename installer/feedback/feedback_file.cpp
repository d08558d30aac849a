/*
 * Reads and writes the kept feedback record as JSON. Small readers on json::Reader handle the
 * contact (nullable strings), the threads (a map from decimal-text ids to seen ids) and the whole
 * record. kept_json writes the same shape back. read_kept falls back to the "json.previous"
 * companion when the file itself doesn't read.
 */
#include "installer/feedback/feedback_file.hpp"

#include <charconv>

#include "base/json_writer.hpp"
#include "installer/files/durable_write.hpp"
#include "installer/files/read_file.hpp"
#include "protocol/read_helpers.hpp"

namespace vokra_daxel::feedback {

namespace {
namespace json = vokra_daxel_base::json;

json::ReadResult<std::optional<std::string>> read_optional_text(json::Reader& in) {
    return in.read_nullable([&] { return in.read_string(); });
}

json::ReadResult<Contact> read_contact(json::Reader& in) {
    static constexpr json::Field fields[] = {{"name", false}, {"email", false}};
    Contact contact;
    TRY(in.read_record("struct Contact", fields, [&](std::size_t field) {
        // The field index follows the order of the fields table: 0 is name and 1 is email.
        return json::assign(field == 0 ? contact.name : contact.email, read_optional_text(in));
    }));
    return contact;
}

// A thread id as a member name: an optional "-" and decimal digits, nothing else, within the
// signed 64-bit range.
std::optional<std::int64_t> thread_id(std::string_view key) {
    std::int64_t id = 0;
    const char* const end = key.data() + key.size();
    // from_chars accepts a leading "-" but not "+" or white space. A value out of range sets
    // result_out_of_range, and stop != end rejects trailing text. So "-7" reads as -7, while "+7",
    // "12a" and "" give none.
    const auto [stop, ec] = std::from_chars(key.data(), end, id);
    if (ec != std::errc() || stop != end) return std::nullopt;
    return id;
}

json::ReadResult<std::map<std::int64_t, std::int64_t>> read_threads(json::Reader& in) {
    std::map<std::int64_t, std::int64_t> threads;
    TRY(in.read_map("a map", [&](std::string key) -> json::ReadResult<void> {
        const auto id = thread_id(key);
        if (!id) return std::unexpected(in.error_here("invalid thread id " + json::quoted(key)));
        TRY_ASSIGN(const std::int64_t seen, in.read_i64());
        // With insert_or_assign, a thread id given twice in the file keeps the value read last.
        threads.insert_or_assign(*id, seen);  // a thread given twice keeps its later value
        return {};
    }));
    return threads;
}

json::ReadResult<Kept> read_kept_record(json::Reader& in) {
    static constexpr json::Field fields[] = {{"contact", false}, {"threads", false}};
    Kept kept;
    TRY(in.read_record("struct Kept", fields, [&](std::size_t field) -> json::ReadResult<void> {
        if (field == 0) return json::assign(kept.contact, read_contact(in));
        return json::assign(kept.threads, read_threads(in));
    }));
    return kept;
}
}  // namespace

std::string kept_json(const Kept& kept) {
    std::string text;
    vokra_daxel_base::JsonWriter out(text);
    out.begin_object();
    out.key("contact");
    out.begin_object();
    out.key("name");
    out.nullable(kept.contact.name);
    out.key("email");
    out.nullable(kept.contact.email);
    out.end_object();
    out.key("threads");
    out.begin_object();
    for (const auto& [thread, seen] : kept.threads) {
        // Ids are written with std::to_string, the same plain decimal form thread_id reads back.
        out.key(std::to_string(thread));
        out.integer(seen);
    }
    out.end_object();
    out.end_object();
    return text;
}

std::optional<Kept> try_read_kept(const std::filesystem::path& file) {
    return try_read_json_file(file, read_kept_record);
}

std::optional<Kept> read_kept(const std::filesystem::path& file) {
    if (auto kept = try_read_kept(file)) return kept;
    // When both the file and its companion fail to read, the result is none.
    return try_read_kept(companion(file, "json.previous"));
}

}  // namespace vokra_daxel::feedback
