#pragma once
// One change an engine operation made to the installed products.

#include <optional>
#include <string>

namespace vokra_daxel {

struct Outcome {
    std::string id;
    std::string name;                 // a name to show
    std::optional<std::string> from;  // the version before; none when it was not installed
    std::optional<std::string> to;    // the version after; none when it was removed

    friend bool operator==(const Outcome&, const Outcome&) = default;
};

}  // namespace vokra_daxel
