// The BRIND.CFG record layouts, their byte-exact encoding, the default record and the file names.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

// Beside this header, here and where it is installed (<brindovar/record.h>).
#include "short_string.h"

namespace brind {

// ConfigRecord, 183 bytes, at offset 0 of BRIND.CFG. No header, no padding:
//
//   OFFSET SIZE FIELD              TYPE             DEFAULT
//        0   51 SysOpName          ShortString[50]  "NoName SysOp"
//       51   51 BbsName            ShortString[50]  "NoName BBS"
//      102    1 FormatPhoneNumber  byte, 0 = no     1
//      103    2 ColorHighlight     int16 LE         15
//      105    2 ColorText          int16 LE         11
//      107    2 ColorPrompt        int16 LE         9
//      109    2 ColorBar           int16 LE         1
//      111   21 ProtocolName       ShortString[20]  "NotDefined"
//      132   51 ProtocolCommand    ShortString[50]  ""
//
// LegacyConfigRecord (version v1.01x), 111 bytes: the first seven fields above,
// at the same offsets. The two formats are told apart by the file length alone.
namespace offset {
inline constexpr std::size_t kSysOpName = 0;
inline constexpr std::size_t kBbsName = 51;
inline constexpr std::size_t kFormatPhoneNumber = 102;
inline constexpr std::size_t kColorHighlight = 103;
inline constexpr std::size_t kColorText = 105;
inline constexpr std::size_t kColorPrompt = 107;
inline constexpr std::size_t kColorBar = 109;
inline constexpr std::size_t kProtocolName = 111;
inline constexpr std::size_t kProtocolCommand = 132;
}  // namespace offset

inline constexpr std::size_t kConfigRecordSize = 183;
inline constexpr std::size_t kLegacyRecordSize = 111;

using ConfigBytes = std::array<std::uint8_t, kConfigRecordSize>;
using LegacyBytes = std::array<std::uint8_t, kLegacyRecordSize>;

struct LegacyConfigRecord {
  ShortString<50> SysOpName;
  ShortString<50> BbsName;
  std::uint8_t FormatPhoneNumber = 0;
  std::int16_t ColorHighlight = 0;
  std::int16_t ColorText = 0;
  std::int16_t ColorPrompt = 0;
  std::int16_t ColorBar = 0;

  bool operator==(const LegacyConfigRecord&) const = default;
};

struct ConfigRecord {
  ShortString<50> SysOpName;
  ShortString<50> BbsName;
  std::uint8_t FormatPhoneNumber = 0;  // 0 no, any other value yes
  std::int16_t ColorHighlight = 0;
  std::int16_t ColorText = 0;  // stored and edited, never drawn with
  std::int16_t ColorPrompt = 0;
  std::int16_t ColorBar = 0;
  ShortString<20> ProtocolName;
  ShortString<50> ProtocolCommand;  // stored as typed; "%F", "%P", "%B" are for the main program

  bool operator==(const ConfigRecord&) const = default;
};

ConfigBytes Encode(const ConfigRecord& record);
ConfigRecord DecodeConfig(std::span<const std::uint8_t, kConfigRecordSize> bytes);
LegacyBytes Encode(const LegacyConfigRecord& record);
LegacyConfigRecord DecodeLegacy(std::span<const std::uint8_t, kLegacyRecordSize> bytes);

// The record the editor writes when it creates BRIND.CFG: zero bytes behind every string.
ConfigRecord DefaultConfigRecord();

// Little-endian 16-bit helpers; the only way the colour words are read or written.
std::int16_t GetInt16(std::span<const std::uint8_t, 2> bytes);
void PutInt16(std::span<std::uint8_t, 2> bytes, std::int16_t value);

// File names in the current directory; matched without regard to letter case.
inline constexpr char kConfigFileName[] = "BRIND.CFG";
inline constexpr char kNewFileName[] = "BRIND.NEW";

// What a reader that needs the current record says of a file of the older format.
inline constexpr char kLegacyFileAdvice[] =
    "it looks like a v1.01x file (111 bytes); run cfgconvert first";

}  // namespace brind
