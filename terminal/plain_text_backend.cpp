// Plain-text output of a console run: what a script or a log sees of cfgconvert.
#include "terminal/plain_text_backend.h"

#include <unistd.h>

#include <string>

#include "config/cp437.h"
#include "runtime/ctrl_break.h"
#include "runtime/write_fully.h"
#include "termrules/locale_charset.h"

namespace brind {
namespace {

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// An ASCII picture of a code page 437 glyph, for locales that are not UTF-8.
char AsciiPicture(std::uint8_t code) {
  if (code >= 0x20 && code < 0x7F) return static_cast<char>(code);
  if (code == 196 || code == 205) return '-';  // horizontal box lines
  if (code == 179 || code == 186) return '|';  // vertical box lines
  if (code == 254 || code == 7) return '*';    // the square, the bullet
  return code == 0 || code == 255 ? ' ' : '?';
}

}  // namespace

PlainTextBackend::PlainTextBackend(int fd) : fd_(fd), utf8_(LocaleIsUtf8()) {}

void PlainTextBackend::Present(const ScreenState& screen) {
  last_ = screen;
  presented_ = true;
  // A row is finished once the cursor has left it.
  WriteRows(screen, screen.cursorRow - 1);
}

std::optional<PcKey> PlainTextBackend::WaitKey(int) {
  RequestBreak();  // no keyboard: the input has ended
  return std::nullopt;
}

void PlainTextBackend::Shutdown() {
  if (!presented_) return;
  presented_ = false;
  WriteRows(last_, last_.cursorColumn > 1 ? last_.cursorRow : last_.cursorRow - 1);
}

void PlainTextBackend::WriteRows(const ScreenState& screen, int lastRow) {
  std::string out;
  for (int row = written_ + 1; row <= lastRow && row <= kScreenRows; ++row) {
    std::string line;
    for (int column = 1; column <= kScreenColumns; ++column) {
      const std::uint8_t code = screen.At(column, row).ch;
      if (utf8_)
        AppendUtf8(line, code == 0 || code == 255 ? U' ' : Cp437ToUnicode(code));
      else
        line += AsciiPicture(code);
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
    written_ = row;
  }
  WriteFully(fd_, out);
}

}  // namespace brind
