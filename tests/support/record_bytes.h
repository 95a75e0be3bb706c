// BRIND.CFG images for tests, built from the layout's offsets, never with the code under test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace brind::test {

using Bytes = std::vector<std::uint8_t>;

// Where the fields of the 183-byte record start; a legacy record has the first seven.
// Written out again here, not taken from config/record.h, so that a wrong offset in
// the code cannot hide in the tests.
inline constexpr std::size_t kSysOpName = 0;
inline constexpr std::size_t kBbsName = 51;
inline constexpr std::size_t kFormatPhoneNumber = 102;
inline constexpr std::size_t kColorHighlight = 103;
inline constexpr std::size_t kColorText = 105;
inline constexpr std::size_t kColorPrompt = 107;
inline constexpr std::size_t kColorBar = 109;
inline constexpr std::size_t kProtocolName = 111;
inline constexpr std::size_t kProtocolCommand = 132;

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

// The fields a legacy record holds, which a conversion keeps.
struct LegacyFields {
  std::string_view sysOpName;
  std::string_view bbsName;
  std::uint8_t formatPhoneNumber;
  int colors[4];  // highlight, text, prompt, bar
};

// A 111-byte legacy record of `fields`, every other byte `filler`.
inline Bytes LegacyImage(const LegacyFields& fields, std::uint8_t filler) {
  Bytes b(111, filler);
  PutString(b, kSysOpName, fields.sysOpName);
  PutString(b, kBbsName, fields.bbsName);
  b[kFormatPhoneNumber] = fields.formatPhoneNumber;
  for (std::size_t i = 0; i < 4; ++i) PutWord(b, kColorHighlight + 2 * i, fields.colors[i]);
  return b;
}

// What the converter makes of a legacy record of `fields`: zero behind the names,
// the protocol fields added.
inline Bytes ConvertedImage(const LegacyFields& fields) {
  Bytes b = LegacyImage(fields, 0);
  b.resize(183, 0);
  PutString(b, kProtocolName, "NotDefined");
  return b;
}

// Bytes behind the names (AA), which a conversion drops, and a bar colour of -1.
inline constexpr LegacyFields kOldMill = {"Sam Sysop", "Old Mill BBS", 2, {14, 3, 12, -1}};
inline Bytes LegacySample() {
  return LegacyImage(kOldMill, 0xAA);
}
inline Bytes ConvertedSample() {
  return ConvertedImage(kOldMill);
}

// Every byte the conversion must not keep set to EE, a phone format of 2 (any
// non-zero value means yes and is kept as it is), colour words at the edges.
inline constexpr LegacyFields kDialUp = {"Alice", "Dial-Up", 2, {14, -1, 0x1234, 7}};
inline Bytes LegacyDialUpSample() {
  return LegacyImage(kDialUp, 0xEE);
}
inline Bytes ConvertedDialUpSample() {
  return ConvertedImage(kDialUp);
}

// Junk (EE) behind both names, which the conversion drops.
inline constexpr LegacyFields kNightOwl = {"Sam Sysop", "Night Owl BBS", 1, {14, 3, 10, 4}};
inline Bytes LegacyNightOwlSample() {
  return LegacyImage(kNightOwl, 0xEE);
}
inline Bytes ConvertedNightOwlSample() {
  return ConvertedImage(kNightOwl);
}

}  // namespace brind::test
