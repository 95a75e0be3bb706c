// Code page 437 and Unicode: the glyph of every code, and the way back.
#pragma once

#include <cstdint>
#include <optional>

namespace brind {

// The glyph that code shows on a PC screen, also for codes 0 to 31 and 127
// (faces, arrows, the house); code 0 and 255 show as a space.
char32_t Cp437ToUnicode(std::uint8_t code);
// The code page 437 code of a typed character; nothing for characters it lacks.
std::optional<std::uint8_t> UnicodeToCp437(char32_t codePoint);
// A printable ASCII character that looks like the glyph of a code, for a terminal that
// cannot show the glyph itself: 'e' for é, '+' for a box corner, '<' for the arrow of 27.
char Cp437AsciiPicture(std::uint8_t code);
// The character of the DEC line-drawing set (selected by ESC ( 0) that draws the glyph
// of a code: box lines (double ones as single), shades, the diamond and a few symbols;
// 0 for a glyph the set lacks.
char Cp437DecGraphic(std::uint8_t code);

}  // namespace brind
