// The names of the sixteen PC colours.
#include "termrules/vga_palette.h"

namespace brind {

// Looks a PC colour number up in a fixed table of names, after a range check that keeps -1 or 16
// from indexing outside it.
std::string_view VgaColorName(int color) {
  static constexpr std::string_view kNames[16] = {
      "black",     "blue",          "green",     "cyan",       "red",         "magenta",
      "brown",     "light grey",    "dark grey", "light blue", "light green", "light cyan",
      "light red", "light magenta", "yellow",    "white"};
  if (color < 0 || color > 15) return {};
  return kNames[color];
}

}  // namespace brind
