// The VGA palette: its 256-colour neighbours, SGR's colour order and the colour names.
#include "termrules/vga_palette.h"

#include <gtest/gtest.h>

#include <array>

namespace brind {
namespace {

TEST(VgaPaletteTest, NearestEntriesOfThe256ColourCubeAndGreyRamp) {
  // Grey 0x55 and 0xAA fall on the grey ramp (240, 248); brown 0xAA5500 on the cube's 130.
  constexpr std::array<int, 16> kExpected = {16,  19, 34, 37, 124, 127, 130, 248,
                                             240, 63, 83, 87, 203, 207, 227, 231};
  EXPECT_EQ(kVga256, kExpected);
  EXPECT_EQ(Palette256(16), (Rgb{0, 0, 0}));
  EXPECT_EQ(Palette256(130), (Rgb{175, 95, 0}));
  EXPECT_EQ(Palette256(231), (Rgb{255, 255, 255}));
  EXPECT_EQ(Palette256(232), (Rgb{8, 8, 8}));
  EXPECT_EQ(Palette256(255), (Rgb{238, 238, 238}));
}

TEST(VgaPaletteTest, PcColoursInSgrOrder) {
  // PC: 1 blue, 2 green, 4 red; SGR: 1 red, 2 green, 4 blue. The bright bit is left out.
  constexpr int kAnsi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 0, 4, 2, 6, 1, 5, 3, 7};
  for (int pc = 0; pc < 16; ++pc) EXPECT_EQ(AnsiColor(pc), kAnsi[pc]) << "PC colour " << pc;
}

TEST(VgaPaletteTest, ColourNames) {
  EXPECT_EQ(VgaColorName(0), "black");
  EXPECT_EQ(VgaColorName(6), "brown");
  EXPECT_EQ(VgaColorName(11), "light cyan");
  EXPECT_EQ(VgaColorName(15), "white");
  EXPECT_EQ(VgaColorName(-1), "");
  EXPECT_EQ(VgaColorName(16), "");
}

}  // namespace
}  // namespace brind
