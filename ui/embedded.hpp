#pragma once
// Files built into the program as constant bytes: the three Inter fonts.

#include <span>

namespace vokra_ui::embedded {

// Inter at weights 400, 500 and 600: complete TrueType fonts (ui/fonts/).
extern const std::span<const unsigned char> inter_400;
extern const std::span<const unsigned char> inter_500;
extern const std::span<const unsigned char> inter_600;

}  // namespace vokra_ui::embedded
