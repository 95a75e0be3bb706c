// The one-line text field editor and its helpers.
#pragma once

#include <cstdint>

#include "config/short_string.h"

namespace brind {

void CursorTall();   // overwrite mode: scan lines 1 to 5
void CursorShort();  // insert mode and after every edit: scan lines 4 to 5

// The text followed by spaces up to width; a text as long or longer comes back
// unchanged. At most 255 characters.
Text PadRight(const Text& text, std::int16_t width);

// Edits a text in a field of `width` cells that begins at the cursor, until Enter.
// On return the cursor stands in column 1 of the row below, shape CursorShort.
// Nothing is written into column 80 and the cursor stays on columns up to 79, so
// the field never wraps: of a text that would reach column 80 the part up to
// column 79 shows, the rest stays in the text, is returned by Enter and comes into
// view as characters before it are deleted.
Text EditText(Text initial, std::int16_t width);

}  // namespace brind
