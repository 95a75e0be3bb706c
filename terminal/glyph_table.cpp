// The glyph tables: code page 437 as UTF-8, as code page 437 bytes and as Latin-1 with the DEC
// line-drawing set.
#include "terminal/glyph_table.h"

#include "config/cp437.h"
#include "termrules/shown_text.h"

namespace brind {
namespace {

// Printable code page 437 look-alikes for codes 1 to 31 and 127, for a terminal
// that takes raw bytes: there the codes themselves would act as controls.
constexpr std::array<std::uint8_t, 32> kCp437ControlStandIns = {
    ' ',  'o', 'O',  'v', '*',  '*', '*',  0xF9,  // blank ☺ ☻ ♥ ♦ ♣ ♠ •
    0xDB, 'o', 0xDB, 'o', '+',  'd', 'd',  '*',   // ◘ ○ ◙ ♂ ♀ ♪ ♫ ☼
    '>',  '<', '|',  '!', 'P',  'S', 0xDC, '|',   // ► ◄ ↕ ‼ ¶ § ▬ ↨
    '^',  'v', '>',  '<', 0xC0, '-', '^',  'v',   // ↑ ↓ → ← ∟ ↔ ▲ ▼
};
constexpr std::uint8_t kCp437HouseStandIn = '^';  // ⌂, code 127

// Whether a stand-in may be a character of the DEC line-drawing set.
enum class DecLines : std::uint8_t { kNo, kYes };

// What a code goes out as until the encoding is known, where its own bytes could be taken for
// a control or for part of a UTF-8 character: a DEC line-drawing character where `lines`
// allows it and the set has one, else an ASCII look-alike; drawn again once it is known.
GlyphBytes StandIn(std::uint8_t code, DecLines lines) {
  GlyphBytes glyph;
  glyph.provisional = true;
  glyph.length = 1;
  if (const char graphic = lines == DecLines::kYes ? Cp437DecGraphic(code) : '\0'; graphic != 0) {
    glyph.bytes[0] = graphic;
    glyph.lineDrawing = true;
    return glyph;
  }
  glyph.bytes[0] = Cp437AsciiPicture(code);
  return glyph;
}

}  // namespace

GlyphTable MakeGlyphTable(OutputEncoding encoding, Provisional provisional) {
  GlyphTable glyphs{};
  const bool untilKnown = provisional == Provisional::kYes;
  for (int code = 0; code < 256; ++code) {
    GlyphBytes& glyph = glyphs[static_cast<std::size_t>(code)];
    const auto byte = static_cast<std::uint8_t>(code);
    auto put = [&glyph](std::uint32_t b) { glyph.bytes[glyph.length++] = static_cast<char>(b); };
    if (code == 0 || code == 255) {
      put(' ');
      continue;
    }
    if (code >= 0x20 && code < 0x7F) {
      put(byte);
      continue;
    }
    char32_t cp = Cp437ToUnicode(byte);
    // Until the terminal's answer is in, an 8-bit byte goes out only where no terminal can
    // take it for a control or for part of a UTF-8 character.
    const auto eightBitByte = [&glyph] {
      return static_cast<unsigned char>(glyph.bytes[0]) >= 0x80;
    };
    switch (encoding) {
      case OutputEncoding::kCp437:
        // Bytes 128-159 are the letters of this code page, but C1 controls to a terminal
        // that was guessed wrong: they go out as look-alikes, as the controls do.
        if (!IsTerminalControl(byte)) {
          put(byte);
        } else if (code < 32) {
          put(kCp437ControlStandIns[static_cast<std::size_t>(code)]);
        } else if (code == 127) {
          put(kCp437HouseStandIn);
        } else {
          put(static_cast<std::uint8_t>(Cp437AsciiPicture(byte)));
        }
        if (untilKnown && eightBitByte()) glyph = StandIn(byte, DecLines::kNo);
        continue;
      case OutputEncoding::kLatin1:
        if (cp >= 0xA0 && cp <= 0xFF) {
          put(cp);
        } else if (const char graphic = Cp437DecGraphic(byte); graphic != 0) {
          put(static_cast<std::uint8_t>(graphic));
          glyph.lineDrawing = true;
        } else {
          put(static_cast<std::uint8_t>(Cp437AsciiPicture(byte)));
        }
        if (untilKnown && eightBitByte()) glyph = StandIn(byte, DecLines::kYes);
        continue;
      case OutputEncoding::kUtf8:
        break;
    }
    // Whatever the table says, a control code or an invalid code point never goes out.
    if (IsTerminalControl(cp) || (cp >= 0xD800 && cp < 0xE000) || cp > 0x10FFFF) cp = '?';
    const auto u = static_cast<std::uint32_t>(cp);
    if (u < 0x80) {
      put(u);
    } else if (u < 0x800) {
      put(0xC0 | (u >> 6));
      put(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
      put(0xE0 | (u >> 12));
      put(0x80 | ((u >> 6) & 0x3F));
      put(0x80 | (u & 0x3F));
    } else {
      put(0xF0 | (u >> 18));
      put(0x80 | ((u >> 12) & 0x3F));
      put(0x80 | ((u >> 6) & 0x3F));
      put(0x80 | (u & 0x3F));
    }
    // Until the terminal is known to decode UTF-8, a glyph with a byte that an 8-bit terminal
    // runs as a C1 control goes out otherwise: the DEC line-drawing set draws box lines on
    // every terminal.
    if (untilKnown && !MayReachTerminal(cp, glyph.View(), CharsetKind::kEightBit))
      glyph = StandIn(byte, DecLines::kYes);
  }
  return glyphs;
}

}  // namespace brind
