// Byte-exact encoding and decoding of the BRIND.CFG records.
#include "config/record.h"

#include <algorithm>
#include <type_traits>

namespace brind {
namespace {

// Copies records to and from their file bytes field by field at fixed offsets, so neither struct
// padding nor the machine's byte order reaches the file. Both formats go through PutCommon and
// GetCommon for the fields they share; the current one then adds its two protocol strings. Values
// pass through unchecked and unchanged, which lets a decoded record encode to the same bytes
// again.
template <std::size_t N>
void PutString(std::uint8_t* out, const ShortString<N>& s) {
  out[0] = s.length;
  // Copies the whole capacity, including what lies behind the current length. A string of capacity
  // 50 therefore fills 51 bytes, out[0] to out[50].
  std::copy(s.bytes.begin(), s.bytes.end(), out + 1);
}

// Reads a string of the capacity of the field it goes into.
template <std::size_t N>
void GetString(const std::uint8_t* in, ShortString<N>& s) {
  // The length byte is stored as read, also when it is above N.
  s.length = in[0];
  std::copy(in + 1, in + 1 + N, s.bytes.begin());
}

// The seven fields that both layouts share, at the same offsets.
template <typename Record>
void PutCommon(std::uint8_t* out, const Record& r) {
  PutString(out + offset::kSysOpName, r.SysOpName);
  PutString(out + offset::kBbsName, r.BbsName);
  // The raw byte is kept: a yes stored as 255 is not turned into 1.
  out[offset::kFormatPhoneNumber] = r.FormatPhoneNumber;
  PutInt16(std::span<std::uint8_t, 2>(out + offset::kColorHighlight, 2), r.ColorHighlight);
  PutInt16(std::span<std::uint8_t, 2>(out + offset::kColorText, 2), r.ColorText);
  PutInt16(std::span<std::uint8_t, 2>(out + offset::kColorPrompt, 2), r.ColorPrompt);
  PutInt16(std::span<std::uint8_t, 2>(out + offset::kColorBar, 2), r.ColorBar);
}

// Mirrors PutCommon, so a change to one needs the same change in the other. No length is passed:
// the input must hold at least kLegacyRecordSize bytes.
template <typename Record>
void GetCommon(const std::uint8_t* in, Record& r) {
  GetString(in + offset::kSysOpName, r.SysOpName);
  GetString(in + offset::kBbsName, r.BbsName);
  r.FormatPhoneNumber = in[offset::kFormatPhoneNumber];
  r.ColorHighlight = GetInt16(std::span<const std::uint8_t, 2>(in + offset::kColorHighlight, 2));
  r.ColorText = GetInt16(std::span<const std::uint8_t, 2>(in + offset::kColorText, 2));
  r.ColorPrompt = GetInt16(std::span<const std::uint8_t, 2>(in + offset::kColorPrompt, 2));
  r.ColorBar = GetInt16(std::span<const std::uint8_t, 2>(in + offset::kColorBar, 2));
}

// The offsets follow from the sizes of the fields themselves.
template <typename Field>
constexpr std::size_t kSizeOf = Field::kEncodedSize;
// A field that changes size without its offsets stops the build here. The sums run 0 + 51 = 51,
// then 51 + 51 = 102.
static_assert(offset::kBbsName == offset::kSysOpName + kSizeOf<decltype(ConfigRecord::SysOpName)>);
static_assert(offset::kFormatPhoneNumber ==
              offset::kBbsName + kSizeOf<decltype(ConfigRecord::BbsName)>);
// The last shared word takes bytes 109 and 110, so the older record ends at 111, where the
// protocol name begins.
static_assert(offset::kColorBar + 2 == kLegacyRecordSize);
static_assert(offset::kProtocolName == kLegacyRecordSize);
static_assert(offset::kProtocolCommand ==
              offset::kProtocolName + kSizeOf<decltype(ConfigRecord::ProtocolName)>);
// 132 + 51 = 183: the last string ends exactly at the end of the record.
static_assert(offset::kProtocolCommand + kSizeOf<decltype(ConfigRecord::ProtocolCommand)> ==
              kConfigRecordSize);
// The sizes above are taken from ConfigRecord alone; equal types make them hold for the older
// record too.
static_assert(
    std::is_same_v<decltype(LegacyConfigRecord::SysOpName), decltype(ConfigRecord::SysOpName)> &&
    std::is_same_v<decltype(LegacyConfigRecord::BbsName), decltype(ConfigRecord::BbsName)>);

}  // namespace

std::int16_t GetInt16(std::span<const std::uint8_t, 2> bytes) {
  // The bytes are joined unsigned and only then made signed: FF FF gives 65535, which becomes -1,
  // the empty colour.
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8)));
}

void PutInt16(std::span<std::uint8_t, 2> bytes, std::int16_t value) {
  // Unsigned first, so that the shift brings in zeros and -1 is written as FF FF.
  const auto u = static_cast<std::uint16_t>(value);
  bytes[0] = static_cast<std::uint8_t>(u & 0xFF);
  bytes[1] = static_cast<std::uint8_t>(u >> 8);
}

ConfigBytes Encode(const ConfigRecord& record) {
  ConfigBytes out{};
  PutCommon(out.data(), record);
  PutString(out.data() + offset::kProtocolName, record.ProtocolName);
  PutString(out.data() + offset::kProtocolCommand, record.ProtocolCommand);
  return out;
}

// The span's fixed extent makes the length part of the type, so the caller settles which format it
// has before calling.
ConfigRecord DecodeConfig(std::span<const std::uint8_t, kConfigRecordSize> bytes) {
  ConfigRecord r;
  GetCommon(bytes.data(), r);
  GetString(bytes.data() + offset::kProtocolName, r.ProtocolName);
  GetString(bytes.data() + offset::kProtocolCommand, r.ProtocolCommand);
  return r;
}

LegacyBytes Encode(const LegacyConfigRecord& record) {
  LegacyBytes out{};
  PutCommon(out.data(), record);
  return out;
}

// The result has no protocol fields; giving them values is left to whoever turns it into a
// ConfigRecord.
LegacyConfigRecord DecodeLegacy(std::span<const std::uint8_t, kLegacyRecordSize> bytes) {
  LegacyConfigRecord r;
  GetCommon(bytes.data(), r);
  return r;
}

// ProtocolCommand is not assigned and keeps its initial state, the empty default of the layout
// table.
ConfigRecord DefaultConfigRecord() {
  ConfigRecord r;
  r.SysOpName.Assign("NoName SysOp");
  r.BbsName.Assign("NoName BBS");
  r.FormatPhoneNumber = 1;
  r.ColorHighlight = 15;
  r.ColorText = 11;
  r.ColorPrompt = 9;
  r.ColorBar = 1;
  r.ProtocolName.Assign("NotDefined");
  return r;
}

}  // namespace brind
