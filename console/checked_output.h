// Console writes for the programs: each is followed at once by CheckIo, as every console write must
// be.
#pragma once

#include <cstdint>
#include <string_view>

namespace brind {

void ClearScreenChecked();
void PutTextChecked(std::string_view text);
void PutGlyphsChecked(std::string_view text);  // a text from the file: controls show as glyphs
void PutIntChecked(std::int32_t n);
void PutCharsChecked(std::uint8_t ch, int times = 1);  // one character, times over
void NewLineChecked();

}  // namespace brind
