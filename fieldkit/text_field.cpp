// Placeholder: the text field editor.
#include "text_field.h"

namespace brind {
void CursorTall() {}
void CursorShort() {}
Text PadRight(const Text& text, std::int16_t) { return text; }
Text EditText(Text initial, std::int16_t) { return initial; }
}  // namespace brind
