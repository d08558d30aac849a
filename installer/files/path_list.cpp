#include "installer/files/path_list.hpp"

#include <string_view>
#include <utility>

namespace vokra_daxel {

namespace fs = std::filesystem;

std::size_t PathList::Hash::operator()(std::size_t at) const {
    return std::hash<std::string_view>{}((*paths)[at]);
}

bool PathList::Same::operator()(std::size_t a, std::size_t b) const {
    return (*paths)[a] == (*paths)[b];
}

PathList::PathList() : listed_(0, Hash{&paths_}, Same{&paths_}) {}

bool PathList::add(std::string path) {
    paths_.push_back(std::move(path));
    if (listed_.insert(paths_.size() - 1).second) return true;
    paths_.pop_back();
    return false;
}

bool PathList::contains(const std::string& path) {
    // Looked up as a last entry that is taken back at once.
    paths_.push_back(path);
    const bool found = listed_.contains(paths_.size() - 1);
    paths_.pop_back();
    return found;
}

std::vector<std::string> PathList::take() {
    listed_.clear();
    return std::exchange(paths_, {});
}

}  // namespace vokra_daxel
