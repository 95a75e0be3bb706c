// Code page 437 and Unicode: the glyph table and its sorted reverse.
#include "config/cp437.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace brind {
namespace {

// The glyph of every code, sixteen codes a row. Code 0 shows as a space and
// code 255 is the no-break space; codes 1 to 31 and 127 are the PC's pictures
// for the control codes, not the controls themselves.
constexpr std::u32string_view kGlyphs =
    U" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼"        // 0x00
    U"►◄↕‼¶§▬↨↑↓→←∟↔▲▼"        // 0x10
    U" !\"#$%&'()*+,-./"       // 0x20
    U"0123456789:;<=>?"        // 0x30
    U"@ABCDEFGHIJKLMNO"        // 0x40
    U"PQRSTUVWXYZ[\\]^_"       // 0x50
    U"`abcdefghijklmno"        // 0x60
    U"pqrstuvwxyz{|}~⌂"        // 0x70
    U"ÇüéâäàåçêëèïîìÄÅ"        // 0x80
    U"ÉæÆôöòûùÿÖÜ¢£¥₧ƒ"        // 0x90
    U"áíóúñÑªº¿⌐¬½¼¡«»"        // 0xA0
    U"░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"        // 0xB0
    U"└┴┬├─┼╞╟╚╔╩╦╠═╬╧"        // 0xC0
    U"╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"        // 0xD0
    U"αßΓπΣσµτΦΘΩδ∞φε∩"        // 0xE0
    U"≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";  // 0xF0
static_assert(kGlyphs.size() == 256);

// Printable ASCII look-alikes of every glyph, sixteen codes a row (rows 0x20 to 0x7F are
// ASCII itself, the house of 127 aside).
constexpr std::string_view kControlPictures = " oOv***.#o#o+dd*><|!PS_|^v><L-^v";
constexpr std::string_view kHighPictures =
    "CueaaaaceeeiiiAA"   // 0x80
    "EaAooouuyOUcLYPf"   // 0x90
    "aiounNao?--%%!<>"   // 0xA0
    ":%#|++++++|+++++"   // 0xB0
    "++++-++++++++=++"   // 0xC0
    "+++++++++++#_[]\""  // 0xD0
    "aBGnEoutOOOd8oen"   // 0xE0
    "=+><()/~o..vn2# ";  // 0xF0
static_assert(kControlPictures.size() == 32 && kHighPictures.size() == 128);

constexpr std::array<char, 256> kPictures = [] {
  std::array<char, 256> table{};
  for (std::size_t code = 0; code < 256; ++code) {
    if (code < 0x20) table[code] = kControlPictures[code];
    if (code >= 0x20 && code < 0x7F) table[code] = static_cast<char>(code);
    if (code == 0x7F) table[code] = '^';
    if (code >= 0x80) table[code] = kHighPictures[code - 0x80];
  }
  return table;
}();

constexpr bool PicturesArePrintableAscii() {
  for (char ch : kPictures) {
    if (ch < 0x20 || ch > 0x7E) return false;
  }
  return true;
}
static_assert(PicturesArePrintableAscii());

// The DEC line-drawing character of each code, sixteen a row; a space where the set has
// none. ` is the diamond, a the checker board, j k l m the corners, n the cross, q and x
// the lines, t u v w the tees, y and z less and greater or equal, { pi, ~ the centred dot.
constexpr std::string_view kDecGraphics =
    "    `  ~        "   // 0x00: ♦ •
    "            m   "   // 0x10: ∟
    "                "   // 0x20
    "                "   // 0x30
    "                "   // 0x40
    "                "   // 0x50
    "                "   // 0x60
    "                "   // 0x70
    "                "   // 0x80
    "                "   // 0x90
    "                "   // 0xA0
    "aaaxuuukkuxkjjjk"   // 0xB0: ░▒▓│┤╡╢╖╕╣║╗╝╜╛┐
    "mvwtqnttmlvwtqnv"   // 0xC0: └┴┬├─┼╞╟╚╔╩╦╠═╬╧
    "vwwmmllnnjl     "   // 0xD0: ╨╤╥╙╘╒╓╫╪┘┌
    "   {            "   // 0xE0: π
    "  zy     ~    ` ";  // 0xF0: ≥ ≤ ∙ ■
static_assert(kDecGraphics.size() == 256);

struct ReverseEntry {
  char32_t codePoint;
  std::uint8_t code;
};

// Every glyph outside printable ASCII with its code, sorted by code point for
// a binary search. Code 0 is left out: its space belongs to code 32.
constexpr std::size_t kReverseSize = 31 + 129;  // codes 1 to 31 and 127 to 255

constexpr std::array<ReverseEntry, kReverseSize> MakeReverse() {
  std::array<ReverseEntry, kReverseSize> table{};
  std::size_t next = 0;
  for (std::size_t code = 1; code < 256; ++code) {
    if (code >= 0x20 && code < 0x7F) continue;
    table[next++] = ReverseEntry{kGlyphs[code], static_cast<std::uint8_t>(code)};
  }
  std::sort(table.begin(), table.end(),
            [](const ReverseEntry& a, const ReverseEntry& b) { return a.codePoint < b.codePoint; });
  return table;
}

constexpr std::array<ReverseEntry, kReverseSize> kReverse = MakeReverse();

constexpr bool ReverseIsUnambiguous() {
  for (std::size_t i = 0; i + 1 < kReverse.size(); ++i) {
    if (kReverse[i].codePoint == kReverse[i + 1].codePoint) return false;
  }
  for (const ReverseEntry& entry : kReverse) {
    if (entry.codePoint < 0x7F) return false;  // would shadow printable ASCII
  }
  return true;
}
static_assert(ReverseIsUnambiguous(), "two codes share a glyph");

}  // namespace

char Cp437AsciiPicture(std::uint8_t code) {
  return kPictures[code];
}

char Cp437DecGraphic(std::uint8_t code) {
  const char graphic = kDecGraphics[code];
  return graphic == ' ' ? '\0' : graphic;
}

char32_t Cp437ToUnicode(std::uint8_t code) {
  return kGlyphs[code];
}

std::optional<std::uint8_t> UnicodeToCp437(char32_t codePoint) {
  if (codePoint >= 0x20 && codePoint < 0x7F) return static_cast<std::uint8_t>(codePoint);
  const auto* found = std::lower_bound(
      kReverse.begin(), kReverse.end(), codePoint,
      [](const ReverseEntry& entry, char32_t wanted) { return entry.codePoint < wanted; });
  if (found == kReverse.end() || found->codePoint != codePoint) return std::nullopt;
  return found->code;
}

}  // namespace brind
