#pragma once
// Which relative paths the index may name for its archives.

#include <string_view>

namespace vokra_daxel_index {

// True when the path is relative, made of non-empty pieces separated by "/", none of them "." or
// "..", each only of ASCII letters, digits, "+", "-", "." and "_": usable unchanged in a URL and
// as part of a file name.
bool is_safe_path(std::string_view path);

}  // namespace vokra_daxel_index
