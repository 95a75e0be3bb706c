// The rules of a value given as text: which code page 437 codes a record's text may hold,
// and how a decimal number is read.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace brind {

// A record's text holds the printable codes of code page 437, 32 to 255: the codes below
// are control codes, which the main program would act on instead of showing.
inline constexpr std::uint8_t kFirstTextCharacter = 32;
constexpr bool IsTextCharacter(std::uint8_t code) {
  return code >= kFirstTextCharacter;
}

// An optional sign ("+" or "-"), then one or more digits and nothing else, within the
// 32-bit range; nothing for any other text.
std::optional<std::int32_t> ParseDecimal(std::string_view text);

}  // namespace brind
