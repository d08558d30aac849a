#pragma once
// "feedback.json" in the program's home folder: the user's contact details and, per feedback
// thread, the newest reply from the maker that the user has seen.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace vokra_daxel::feedback {

// What the user told the maker about themselves with the last message.
struct Contact {
    std::optional<std::string> name;
    std::optional<std::string> email;

    friend bool operator==(const Contact&, const Contact&) = default;
};

// The whole content of "feedback.json".
struct Kept {
    Contact contact;
    // Every thread known to this installation, with the id of the newest maker message seen in
    // it (0 when none was seen), ordered by thread id.
    std::map<std::int64_t, std::int64_t> threads;

    friend bool operator==(const Kept&, const Kept&) = default;
};

// The file's pretty JSON text: "contact" {"name", "email"} and then "threads", whose members are
// the thread ids in decimal, in numeric order.
std::string kept_json(const Kept& kept);

// Reads the file, falling back to its "json.previous" companion; none when neither reads.
// Nothing is reported and nothing is moved aside.
std::optional<Kept> read_kept(const std::filesystem::path& file);

// Reads and parses one file; none for any failure.
std::optional<Kept> try_read_kept(const std::filesystem::path& file);

}  // namespace vokra_daxel::feedback
