#pragma once
// One product as the list shows it, and a thing a product needs that this computer lacks.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "index/index.hpp"

namespace vokra_daxel {

// Where a listed product stands on this computer.
enum class RowState { UpToDate, UpdateAvailable, Kept, Available, Unavailable };

// "up_to_date", "update_available", "kept", "available" or "unavailable".
std::string_view json_text(RowState state);

struct Row {
    std::string id;
    std::string name;
    vokra_daxel_index::Kind kind = vokra_daxel_index::Kind::Other;
    std::optional<std::string> installed;  // the installed version
    bool kept = false;
    std::optional<std::string> newest;  // the newest offered version
    RowState state = RowState::Unavailable;
    std::optional<std::uint64_t> disk;  // bytes on disk now, or once installed

    friend bool operator==(const Row&, const Row&) = default;
};

// Something missing on this computer that a product needs.
struct Problem {
    std::string effect;                  // what does not work without it
    std::string what;                    // what is missing
    bool required = false;               // the product can't work at all without it
    std::optional<std::string> install;  // a command that installs it
};

}  // namespace vokra_daxel
