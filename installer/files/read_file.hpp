#pragma once
// Reading a whole file into memory.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "base/json_reader.hpp"
#include "installer/core/error.hpp"

namespace vokra_daxel {

// The file's bytes, or the system's error from opening or reading it.
std::expected<std::string, SystemError> read_file(const std::filesystem::path& path);

// One of the program's own JSON files read whole with read_root(reader), nesting limited;
// none when the file can't be read or parsed.
template <class F>
auto try_read_json_file(const std::filesystem::path& path, F&& read_root) -> std::optional<
    typename std::invoke_result_t<F&, vokra_daxel_base::json::Reader&>::value_type> {
    const auto bytes = read_file(path);
    if (!bytes) return std::nullopt;
    auto value = vokra_daxel_base::json::read_document(*bytes, read_root,
                                                       vokra_daxel_base::json::depth_limit);
    if (!value) return std::nullopt;
    return std::move(*value);
}

}  // namespace vokra_daxel
