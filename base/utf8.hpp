#pragma once
// UTF-8 helpers shared by the readers and the display texts.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vokra_daxel_base::utf8 {

// Decodes the sequence at text[at] into code_point and returns its length; returns 0 when the
// bytes there are not valid UTF-8 and sets *bad (if given) to the length of the maximal
// invalid subpart, which one U+FFFD replaces.
std::size_t decode(std::string_view text, std::size_t at, std::uint32_t& code_point,
                   std::size_t* bad = nullptr);

// Appends the UTF-8 encoding of a code point.
void append(std::string& out, std::uint32_t code_point);

bool valid(std::string_view text);

// The text with every invalid sequence replaced by U+FFFD.
std::string lossy(std::string_view bytes);

}  // namespace vokra_daxel_base::utf8
