// The pen: the graphic rendition a terminal is set to for a PC attribute, and the SGR bytes
// that change it, in the terminal's colours.
#pragma once

#include <cstdint>
#include <string>

#include "console/screen.h"
#include "termrules/color_depth.h"

namespace brind {

// The graphic rendition the terminal is set to; fg and bg -1 for its defaults.
struct Pen {
  int fg = -1;
  int bg = -1;
  bool blink = false;
  bool bold = false;
  bool operator==(const Pen&) const = default;
};

// The pen that shows an attribute byte: with eight colours a bright foreground is its dark one
// made bright by bold.
inline Pen PenFor(std::uint8_t attr, ColorDepth depth) {
  Pen pen;
  pen.fg = attr & 0x0F;
  pen.bg = (attr >> 4) & 0x07;
  pen.blink = (attr & kBlinkBit) != 0;
  pen.bold = depth == ColorDepth::kEight && (pen.fg & 8) != 0;
  return pen;
}

// Appends the SGR sequence that sets the terminal from the pen `from` (nullptr: not known) to
// `to`: only what differs, or a reset followed by everything, whichever is shorter.
void AppendPenChange(const Pen* from, const Pen& to, ColorDepth depth, std::string& out);

// Appends the SGR sequence of the terminal's own colours on a black background: the pen
// {fg -1, bg 0}.
void AppendResetOnBlack(ColorDepth depth, std::string& out);

}  // namespace brind
