// The bytes each code page 437 code goes out as in each output encoding: never a control code,
// never a byte 128-159 outside UTF-8, and while the encoding is not yet known nothing that a
// terminal of another encoding could take for a control.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "terminal/terminal_profile.h"

namespace brind {

// Whether the output encoding is still a guess: the start-up probe has not answered.
enum class Provisional : std::uint8_t {
  kNo,   // the terminal is known to decode the encoding
  kYes,  // not yet known: a glyph with a byte 128-159 goes out as a look-alike
};

struct GlyphBytes {
  std::array<char, 4> bytes{};
  std::size_t length = 0;
  bool lineDrawing = false;  // a character of the DEC line-drawing set
  bool provisional = false;  // a look-alike until the encoding is known

  std::string_view View() const { return {bytes.data(), length}; }
};

using GlyphTable = std::array<GlyphBytes, 256>;

// The glyph of every code: UTF-8 of its Unicode glyph; code page 437 bytes, controls and
// codes 128-159 as look-alikes; Latin-1 with box lines in the DEC line-drawing set and ASCII
// look-alikes for the rest. Codes 0 and 255 are spaces.
GlyphTable MakeGlyphTable(OutputEncoding encoding, Provisional provisional);

}  // namespace brind
