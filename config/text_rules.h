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

// Digits only (no sign), a number from `lowest` to `highest`; nothing for any other text.
// For option values and the numbers of a door's drop file.
std::optional<std::int32_t> ParseCount(std::string_view text, std::int32_t lowest,
                                       std::int32_t highest);

}  // namespace brind
