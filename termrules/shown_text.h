// What may reach a terminal: no control code from a text that comes from outside (a file name,
// an argument, a stored setting), whatever the terminal's character set.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace brind {

// Whether a code is a control to a terminal: C0 (0-31), DEL (127) and C1 (128-159). The same
// numbers as code points and as the bytes of an 8-bit character set, where a terminal runs the
// bytes 128-159 as C1 controls.
constexpr bool IsTerminalControl(char32_t code) {
  return code < 0x20 || (code >= 0x7F && code < 0xA0);
}

// How the bytes of a text are read as characters.
enum class CharsetKind : std::uint8_t {
  kUtf8,      // bytes 128-159 only continue a character
  kEightBit,  // every byte is one character: 128-159 are C1 controls
};

// Whether a character, `code` encoded as `bytes` in `charset`, may be written to a terminal as
// it is: it is no control, and in an 8-bit character set none of its bytes is one.
bool MayReachTerminal(char32_t code, std::string_view bytes, CharsetKind charset);

// A text in any character set as it may be shown: every byte that is a control in one of them
// (a C1 control to an 8-bit terminal too) as '?'. For messages that quote names and arguments
// in the same bytes whatever the locale.
std::string WithControlsAsQuestionMarks(std::string_view text);

}  // namespace brind
