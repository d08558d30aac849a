#include "index/safe_path.hpp"

namespace vokra_daxel_index {

namespace {

bool is_path_character(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '-' || c == '.' || c == '_';
}

bool is_safe_piece(std::string_view piece) {
    if (piece.empty() || piece == "." || piece == "..") return false;
    for (char c : piece)
        if (!is_path_character(c)) return false;
    return true;
}

}  // namespace

bool is_safe_path(std::string_view path) {
    if (path.empty()) return false;
    for (;;) {
        const std::size_t slash = path.find('/');
        if (!is_safe_piece(path.substr(0, slash))) return false;
        if (slash == std::string_view::npos) return true;
        path.remove_prefix(slash + 1);
    }
}

}  // namespace vokra_daxel_index
