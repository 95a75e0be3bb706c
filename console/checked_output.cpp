// Console writes followed by CheckIo.
#include "console/checked_output.h"

#include "console/console.h"
#include "files/record_file.h"

namespace brind {

// Runs CheckIo straight after each console write, because text output is silently skipped while a
// file error is pending.
void ClearScreenChecked() {
  ClearScreen();
  CheckIo();
}

void PutTextChecked(std::string_view text) {
  PutText(text);
  CheckIo();
}

void PutGlyphsChecked(std::string_view text) {
  PutGlyphs(text);
  CheckIo();
}

void PutIntChecked(std::int32_t n) {
  PutInt(n);
  CheckIo();
}

void PutCharsChecked(std::uint8_t ch, int times) {
  // Checks after every character; a times of zero or less writes nothing and skips CheckIo.
  for (int i = 0; i < times; ++i) {
    PutChar(ch);
    CheckIo();
  }
}

void NewLineChecked() {
  NewLine();
  CheckIo();
}

}  // namespace brind
