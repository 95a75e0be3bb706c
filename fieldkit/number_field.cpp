// Placeholder: the number field editor.
#include "number_field.h"

namespace brind {
Text IntToText(std::int32_t) { return Text(); }
std::int32_t TextToInt(const Text&) { return -1; }
std::int32_t EditNumber(std::int32_t current, std::int32_t) { return current; }
}  // namespace brind
