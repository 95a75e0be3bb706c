// BRIND.CFG images for tests, built from the layout's offsets, never with the code under test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace brind::test {

using Bytes = std::vector<std::uint8_t>;

// A length byte and the characters at an offset; the bytes behind them stay as they are.
inline void PutString(Bytes& b, std::size_t at, std::string_view text) {
  b[at] = static_cast<std::uint8_t>(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) b[at + 1 + i] = static_cast<std::uint8_t>(text[i]);
}

// A 16-bit word, low byte first.
inline void PutWord(Bytes& b, std::size_t at, int value) {
  const auto u = static_cast<std::uint16_t>(value);
  b[at] = static_cast<std::uint8_t>(u & 0xFF);
  b[at + 1] = static_cast<std::uint8_t>(u >> 8);
}

// The record the editor creates: zero bytes behind every string.
inline Bytes DefaultRecord() {
  Bytes b(183, 0);
  PutString(b, 0, "NoName SysOp");
  PutString(b, 51, "NoName BBS");
  b[102] = 1;
  PutWord(b, 103, 15);
  PutWord(b, 105, 11);
  PutWord(b, 107, 9);
  PutWord(b, 109, 1);
  PutString(b, 111, "NotDefined");
  return b;
}

// A record that is neither the default nor all zeros, with bytes behind its strings.
inline Bytes SampleRecord() {
  Bytes b(183, 0x5A);
  PutString(b, 0, "Mira Ostholm");
  PutString(b, 51, "Harbour Light BBS");
  b[102] = 1;
  PutWord(b, 103, 14);
  PutWord(b, 105, 3);
  PutWord(b, 107, 12);
  PutWord(b, 109, 4);
  PutString(b, 111, "Zmodem");
  PutString(b, 132, "gsz port %P speed %B sz %F");
  return b;
}

// A 111-byte legacy record with bytes behind the names, which a conversion drops.
inline Bytes LegacySample() {
  Bytes b(111, 0xAA);
  PutString(b, 0, "Sam Sysop");
  PutString(b, 51, "Old Mill BBS");
  b[102] = 2;
  PutWord(b, 103, 14);
  PutWord(b, 105, 3);
  PutWord(b, 107, 12);
  PutWord(b, 109, -1);
  return b;
}

// What the converter makes of LegacySample().
inline Bytes ConvertedSample() {
  Bytes b(183, 0);
  PutString(b, 0, "Sam Sysop");
  PutString(b, 51, "Old Mill BBS");
  b[102] = 2;
  PutWord(b, 103, 14);
  PutWord(b, 105, 3);
  PutWord(b, 107, 12);
  PutWord(b, 109, -1);
  PutString(b, 111, "NotDefined");
  return b;
}

}  // namespace brind::test
