// The BRIND.CFG records against literal bytes.
#include "config/record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>

#include "tests/support/record_bytes.h"

namespace brind {
namespace {

using test::Bytes;
using test::PutString;

// An encoded record in the form of the test images.
Bytes AsBytes(std::span<const std::uint8_t> encoded) {
  return {encoded.begin(), encoded.end()};
}

TEST(ConfigRecord, DefaultRecordIsByteForByte) {
  EXPECT_EQ(AsBytes(Encode(DefaultConfigRecord())), test::DefaultRecord());
  // Spot checks straight from the layout, independent of the image above.
  const ConfigBytes b = Encode(DefaultConfigRecord());
  EXPECT_EQ(b[0], 12);
  EXPECT_EQ(b[12], 'p');
  EXPECT_EQ(b[13], 0);
  EXPECT_EQ(b[51], 10);
  EXPECT_EQ(b[111], 10);
  EXPECT_EQ(b[121], 'd');
  EXPECT_EQ(b[132], 0);
}

TEST(ConfigRecord, CustomRecordAndNegativeColours) {
  ConfigRecord r;
  r.SysOpName.Assign("Ann");
  r.BbsName.Assign("The Board");
  r.FormatPhoneNumber = 0;
  r.ColorHighlight = 14;
  r.ColorText = 300;
  r.ColorPrompt = -2;
  r.ColorBar = -1;
  r.ProtocolName.Assign("Zmodem");
  r.ProtocolCommand.Assign("sz %F");

  Bytes expected(kConfigRecordSize, 0);
  PutString(expected, 0, "Ann");
  PutString(expected, 51, "The Board");
  expected[103] = 0x0E;
  expected[105] = 0x2C;  // 300 = 0x012C, low byte first
  expected[106] = 0x01;
  expected[107] = 0xFE;
  expected[108] = 0xFF;
  expected[109] = 0xFF;  // -1 is FF FF at offsets 109 and 110
  expected[110] = 0xFF;
  PutString(expected, 111, "Zmodem");
  PutString(expected, 132, "sz %F");
  EXPECT_EQ(AsBytes(Encode(r)), expected);
  EXPECT_EQ(DecodeConfig(std::span<const std::uint8_t, kConfigRecordSize>(expected)), r);
}

TEST(ConfigRecord, BytesBehindTheCharactersSurviveADecodeAndEncode) {
  ConfigBytes bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
  bytes[0] = 2;     // short SysOp name: 49 bytes of tail
  bytes[51] = 200;  // damaged: above the capacity of 50
  bytes[111] = 0;
  const ConfigRecord r = DecodeConfig(bytes);
  EXPECT_EQ(Encode(r), bytes);
  EXPECT_EQ(r.BbsName.Length(), 50u);  // readers never reach past the 50 bytes
  EXPECT_EQ(r.BbsName.length, 200);
}

TEST(ShortString, AssignKeepsTheTailAndCutsToCapacity) {
  ShortString<10> s;
  s.Assign("abcdefghij");
  s.Assign("xy");
  EXPECT_EQ(s.Chars(), "xy");
  EXPECT_EQ(s.bytes[2], 'c');  // the longer value's tail stays behind
  s.Assign("0123456789ABC");
  EXPECT_EQ(s.Chars(), "0123456789");
  EXPECT_FALSE(s.Append('Z'));
}

TEST(LegacyConfigRecord, IsTheFirst111BytesOfTheCurrentLayout) {
  const Bytes current = test::DefaultRecord();
  LegacyBytes legacy{};
  std::copy(current.begin(), current.begin() + kLegacyRecordSize, legacy.begin());
  const LegacyConfigRecord r = DecodeLegacy(legacy);
  EXPECT_EQ(r.SysOpName, "NoName SysOp");
  EXPECT_EQ(r.ColorBar, 1);
  EXPECT_EQ(Encode(r), legacy);
}

TEST(Int16, LittleEndianTwosComplement) {
  const struct {
    std::int16_t value;
    std::uint8_t low, high;
  } cases[] = {{0, 0, 0},   {1, 1, 0},         {-1, 0xFF, 0xFF},
               {256, 0, 1}, {-32768, 0, 0x80}, {32767, 0xFF, 0x7F}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    std::array<std::uint8_t, 2> b{};
    PutInt16(b, c.value);
    EXPECT_EQ(b[0], c.low);
    EXPECT_EQ(b[1], c.high);
    EXPECT_EQ(GetInt16(b), c.value);
  }
}

}  // namespace
}  // namespace brind
