#pragma once
// Reading a whole file into memory: only regular files, and only up to a bound.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "base/json_reader.hpp"
#include "installer/core/error.hpp"

namespace vokra_daxel {

// The most the program reads of its own JSON files ("state.json", "feedback.json" and their
// previous copies): far above any real one, which holds some kilobytes.
inline constexpr std::uint64_t own_file_limit = 64ull * 1024 * 1024;

// The bytes of a regular file (links followed) of at most `limit` bytes, or why not: the
// system's error from looking at, opening or reading it, or a fixed text for anything that is
// no regular file (a folder, a pipe, a device, a socket) or holds more than `limit` bytes. A
// pipe or a device is never opened.
std::expected<std::string, SystemError> read_file(const std::filesystem::path& path,
                                                  std::uint64_t limit);

// One of the program's own JSON files read whole with read_root(reader), nesting limited;
// none when the file can't be read (see read_file, bounded by own_file_limit) or parsed.
template <class F>
auto try_read_json_file(const std::filesystem::path& path, F&& read_root) -> std::optional<
    typename std::invoke_result_t<F&, vokra_daxel_base::json::Reader&>::value_type> {
    const auto bytes = read_file(path, own_file_limit);
    if (!bytes) return std::nullopt;
    auto value = vokra_daxel_base::json::read_document(*bytes, read_root,
                                                       vokra_daxel_base::json::depth_limit);
    if (!value) return std::nullopt;
    return std::move(*value);
}

}  // namespace vokra_daxel
