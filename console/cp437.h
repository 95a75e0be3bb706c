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

}  // namespace brind
