// The decimal number field editor and the number conversions it uses.
#pragma once

#include <cstdint>

#include "config/short_string.h"

namespace brind {

// Decimal digits, "-" before a negative value; no plus sign, zeros or spaces.
Text IntToText(std::int32_t value);
// An optional sign and one or more digits within the 32-bit range; -1 for any other text.
std::int32_t TextToInt(const Text& text);

// Edits the number at the cursor, digits added and removed at its end, never
// above maximum. Enter accepts; Esc ends with an empty text; empty gives -1. A digit
// typed after a negative value replaces it, so a typed value is 0 to maximum; a negative
// value comes back only as it was given, when no digit is typed.
std::int32_t EditNumber(std::int32_t current, std::int32_t maximum);

}  // namespace brind
