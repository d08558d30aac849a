/*
 * Keeps path texts in a vector and their positions in an unordered set whose hash and equality
 * read the texts through a pointer to that vector, so a string_view finds its position without a
 * string being built.
 */
#include "installer/files/path_list.hpp"

#include <utility>

namespace vokra_daxel {

std::size_t PathList::Hash::operator()(std::size_t at) const {
    return (*this)(std::string_view((*paths)[at]));
}

std::size_t PathList::Hash::operator()(std::string_view text) const {
    return std::hash<std::string_view>{}(text);
}

bool PathList::Same::operator()(std::size_t a, std::size_t b) const {
    return (*paths)[a] == (*paths)[b];
}

bool PathList::Same::operator()(std::size_t a, std::string_view b) const {
    return (*paths)[a] == b;
}

bool PathList::Same::operator()(std::string_view a, std::size_t b) const {
    return a == (*paths)[b];
}

// The functors hold the address of this object's own vector, which is why a copy would point at
// the wrong list.
PathList::PathList() : listed_(0, Hash{&paths_}, Same{&paths_}) {}

bool PathList::add(std::string path) {
    // The text goes in first so that it has a position the set can hash; a duplicate is popped off
    // again.
    paths_.push_back(std::move(path));
    if (listed_.insert(paths_.size() - 1).second) return true;
    paths_.pop_back();
    return false;
}

bool PathList::contains(std::string_view path) const { return listed_.contains(path); }

std::vector<std::string> PathList::take() {
    listed_.clear();
    return std::exchange(paths_, {});
}

}  // namespace vokra_daxel
