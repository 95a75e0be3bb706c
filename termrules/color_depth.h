// How many colours a terminal is sent, chosen from its name, COLORTERM and BRIND_COLORS: one
// choice for cfgedit's screen and for brindcfg's colour swatches.
#pragma once

#include <cstdint>
#include <string_view>

namespace brind {

enum class ColorDepth : std::uint8_t {
  kEight,    // SGR 30-37 and 40-47; bright foregrounds as bold
  kSixteen,  // bright foregrounds as SGR 90-97
  k256,      // the nearest of the 256-colour cube and grey ramp to each VGA colour
  kRgb,      // the VGA colours themselves, in 24-bit colour
};

// The environment variable that chooses the colours by hand, and its values.
inline constexpr const char* kColorsVariable = "BRIND_COLORS";  // 16, 256 or 24bit

// The colours for a terminal of name `term` (TERM), with `colorTerm` (COLORTERM) and the
// override `colors` (BRIND_COLORS): the override where it is set to a known value; else eight
// colours (bright as bold) on the consoles that have the VGA palette already, whatever
// COLORTERM says; 24-bit colour where COLORTERM says so, the 256-colour cube where the name
// says so ("256col": 256color and 256colour alike), sixteen colours elsewhere.
ColorDepth ChooseColorDepth(std::string_view term, std::string_view colorTerm,
                            std::string_view colors);

}  // namespace brind
