/*
 * Checks a relative archive path piece by piece between slashes against a byte table of allowed
 * characters.
 */
#include "index/safe_path.hpp"

#include <array>

namespace vokra_daxel_index {

namespace {

// The characters a piece may hold, by byte: one look each instead of a chain of comparisons.
constexpr std::array<bool, 256> path_characters = [] {
    std::array<bool, 256> table{};
    for (int c = 'A'; c <= 'Z'; ++c) table[c] = true;
    for (int c = 'a'; c <= 'z'; ++c) table[c] = true;
    for (int c = '0'; c <= '9'; ++c) table[c] = true;
    for (const char c : {'+', '-', '.', '_'}) table[static_cast<unsigned char>(c)] = true;
    return table;
}();

bool is_path_character(char c) { return path_characters[static_cast<unsigned char>(c)]; }

bool is_safe_piece(std::string_view piece) {
    // Empty pieces catch a leading, trailing or doubled slash, so "/a", "a/" and "a//b" all fail.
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
        // For "a/../b" the second piece ".." fails; when no slash remains, substr takes the rest
        // as the last piece.
        if (!is_safe_piece(path.substr(0, slash))) return false;
        if (slash == std::string_view::npos) return true;
        path.remove_prefix(slash + 1);
    }
}

}  // namespace vokra_daxel_index
