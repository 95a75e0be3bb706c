// Code page 437 and Unicode: glyphs of the codes and the way back from typed characters.
#include "config/cp437.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>

namespace brind {
namespace {

// Checks the code page 437 table in both directions: chosen codes against literal glyphs, then
// every code from 1 to 255 for a glyph of its own that leads back to it, and last the code points
// that must give no code. Code 0 is the exception throughout, as it shows the same blank as code
// 32.
TEST(Cp437Test, ShowsThePcGlyphs) {
  struct Glyph {
    std::uint8_t code;
    char32_t glyph;
  };
  const Glyph glyphs[] = {
      {0, U' '},   {1, U'☺'},   {3, U'♥'},   {7, U'•'},        {8, U'◘'},   {10, U'◙'},
      {13, U'♪'},  {27, U'←'},  {31, U'▼'},  {32, U' '},       {65, U'A'},  {126, U'~'},
      {127, U'⌂'}, {128, U'Ç'}, {130, U'é'}, {158, U'₧'},      {176, U'░'}, {179, U'│'},
      {196, U'─'}, {201, U'╔'}, {219, U'█'}, {224, U'α'},      {225, U'ß'}, {230, U'µ'},
      {249, U'∙'}, {250, U'·'}, {254, U'■'}, {255, U'\u00A0'},
  };
  for (const Glyph& entry : glyphs) {
    SCOPED_TRACE(static_cast<int>(entry.code));
    EXPECT_EQ(Cp437ToUnicode(entry.code), entry.glyph);
    // The blank leads back to 32, so code 0 cannot make the round trip.
    EXPECT_EQ(UnicodeToCp437(entry.glyph), entry.code == 0 ? 32 : entry.code);
  }
}

TEST(Cp437Test, EveryCodeButZeroHasItsOwnPrintableGlyphAndComesBack) {
  std::set<char32_t> seen;
  for (int code = 1; code < 256; ++code) {
    SCOPED_TRACE(code);
    const char32_t glyph = Cp437ToUnicode(static_cast<std::uint8_t>(code));
    // insert reports false in `second` when an earlier code already gave this glyph.
    EXPECT_TRUE(seen.insert(glyph).second) << "glyph shared";
    EXPECT_FALSE(glyph < 0x20 || (glyph >= 0x7F && glyph < 0xA0)) << "control code point";
    EXPECT_EQ(UnicodeToCp437(glyph), code);
  }
}

TEST(Cp437Test, CharactersItLacksGiveNothing) {
  const char32_t lacking[] = {
      U'€',   U'À',     U'β', U'ő', U'\u2014', U'\U0001F600',  // not in the code page
      0x00,   0x0D,     0x1B, 0x7F, 0x9B,                      // controls, which only have glyphs
      0xD800, 0x110000,                                        // no characters at all
  };
  for (const char32_t codePoint : lacking) {
    SCOPED_TRACE(static_cast<std::uint32_t>(codePoint));
    // 0x7F is refused as a code point although code 127 exists: its glyph is U+2302.
    EXPECT_FALSE(UnicodeToCp437(codePoint).has_value());
  }
}

}  // namespace
}  // namespace brind
