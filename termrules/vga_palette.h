// The sixteen colours of the PC's text mode: as a VGA card shows them, their nearest entries
// of the 256-colour palette, their order in SGR and their names.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace brind {

struct Rgb {
  int red = 0;
  int green = 0;
  int blue = 0;
  bool operator==(const Rgb&) const = default;
};

// The sixteen colours as a VGA card shows them, in PC order (0 black, 1 blue, ... 15 white).
inline constexpr std::array<Rgb, 16> kVgaPalette = {{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

// The colour of an entry 16-255 of the 256-colour palette: a 6x6x6 cube, then 24 greys.
constexpr Rgb Palette256(int index) {
  constexpr int kLevels[6] = {0, 95, 135, 175, 215, 255};
  if (index >= 232) {
    const int grey = 8 + 10 * (index - 232);
    return {grey, grey, grey};
  }
  const int cube = index - 16;
  return {kLevels[cube / 36], kLevels[cube / 6 % 6], kLevels[cube % 6]};
}

// The entry of the cube or grey ramp nearest to a colour. Entries 0-15 are left out: they
// are the terminal's own palette, which is what the VGA colours should not depend on.
constexpr int Nearest256(Rgb colour) {
  int best = 16;
  int bestDistance = 1 << 30;
  for (int index = 16; index < 256; ++index) {
    const Rgb entry = Palette256(index);
    const int r = entry.red - colour.red;
    const int g = entry.green - colour.green;
    const int b = entry.blue - colour.blue;
    const int distance = r * r + g * g + b * b;
    if (distance < bestDistance) {
      best = index;
      bestDistance = distance;
    }
  }
  return best;
}

// The nearest entry of the 256-colour palette to each VGA colour, in PC order.
inline constexpr std::array<int, 16> kVga256 = [] {
  std::array<int, 16> table{};
  for (std::size_t pc = 0; pc < table.size(); ++pc) table[pc] = Nearest256(kVgaPalette[pc]);
  return table;
}();

// The hue of a PC colour (blue in bit 0, red in bit 2) as SGR numbers it, 0 to 7 (red in bit
// 0, blue in bit 2); the bright bit 3 is left to the caller (bold, or SGR 90-97 and 100-107).
constexpr int AnsiColor(int pc) {
  return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2);
}

// The name of a PC colour 0 to 15 ("light cyan"); empty for any other number.
std::string_view VgaColorName(int color);

}  // namespace brind
