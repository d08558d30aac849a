#pragma once
// A plug-in format the program can install: CLAP or VST3.

#include <optional>
#include <string_view>
#include <vector>

#include "base/json_reader.hpp"

namespace vokra_daxel {

// Ordered as declared: Clap before Vst3.
class Format {
public:
    enum Value : unsigned char { Clap, Vst3 };

    constexpr Format(Value value) : value_(value) {}
    constexpr Value value() const { return value_; }
    constexpr bool operator==(const Format&) const = default;
    constexpr auto operator<=>(const Format&) const = default;

    // "clap" or "vst3", as the state file holds it.
    std::string_view json_text() const;
    // "CLAP" or "VST3", as people read it.
    std::string_view shown_name() const;
    // The format whose JSON text is exactly text (lower case), or none.
    static std::optional<Format> from_json_text(std::string_view text);
    // Reads a format from its JSON text; any other text or kind of value is refused.
    static vokra_daxel_base::json::ReadResult<Format> from_json(vokra_daxel_base::json::Reader& in);

    // The user's words for a choice of formats ("clap", "vst3" or "vst", "both" or "all", any
    // case, apart by spaces, commas or plus signs), sorted and without repeats; none when the
    // text names no format or holds any other word.
    static std::optional<std::vector<Format>> parse(std::string_view text);

private:
    Value value_;
};

}  // namespace vokra_daxel
