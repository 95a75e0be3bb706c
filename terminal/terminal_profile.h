// What a terminal is taken to understand: its character set, its colours and its cursor styles,
// chosen from its name, the locale and two environment variables that override the guess.
#pragma once

#include <cstdint>
#include <string_view>

#include "termrules/color_depth.h"

namespace brind {

enum class OutputEncoding : std::uint8_t {
  kUtf8,    // every code as the UTF-8 of its glyph
  kCp437,   // code page 437 bytes; controls and codes 128-159 as printable look-alikes
  kLatin1,  // ISO 8859-1 bytes, box lines in the DEC line-drawing set, ASCII look-alikes else
};

enum class CursorBlink : std::uint8_t {
  kBlinking,  // as the PC's cursor
  kSteady,    // for terminals whose blinking cursor can vanish
};

// How a terminal is told the cursor's shape.
enum class CursorSequences : std::uint8_t {
  kDecscusr,      // ESC [ n SP q, in the blink the profile gives
  kLinuxConsole,  // the Linux console's own ESC [ ? n c
  kNone,          // nothing: a VT100-class terminal would show the sequence's final byte
};

// The keypad-transmit strings (terminfo smkx and rmkx) of a terminal that has them: the
// editing and cursor keys then send what the terminal's description lists. Empty where the
// description has none.
struct KeypadMode {
  std::string_view on = {};
  std::string_view off = {};

  bool operator==(const KeypadMode&) const = default;
};

// The editing sequences a terminal is known to carry out as the renderer uses them.
struct TerminalEditing {
  // ED, EL, ECH and the cells ICH and DCH bring in take the current background (back-colour
  // erase); elsewhere erased cells take the terminal's own, unknown background.
  bool eraseInBackground = false;
  bool eraseCharacters = false;  // ECH, ESC [ n X
  bool insertDelete = false;     // ICH and DCH, ESC [ n @ and ESC [ n P
  bool saveCursor = false;       // DECSC and DECRC, ESC 7 and ESC 8

  bool operator==(const TerminalEditing&) const = default;
};

// The environment variables that override the guess, and their values: this one and
// kColorsVariable (termrules/color_depth.h).
inline constexpr const char* kCharsetVariable = "BRIND_CHARSET";  // utf8, cp437 or latin1

// What decides, as found at start-up.
struct TerminalEnvironment {
  std::string_view term = {};       // TERM
  std::string_view colorTerm = {};  // COLORTERM
  std::string_view charset = {};    // BRIND_CHARSET
  std::string_view colors = {};     // BRIND_COLORS
  bool localeUtf8 = false;          // the locale's character set is UTF-8
};

struct TerminalProfile {
  OutputEncoding encoding = OutputEncoding::kUtf8;  // used from the start
  // What a terminal gets once the start-up probe shows that it does not decode UTF-8.
  OutputEncoding eightBit = OutputEncoding::kLatin1;
  bool probe = true;  // false when the encoding was chosen by hand
  ColorDepth colors = ColorDepth::kSixteen;
  CursorBlink cursor = CursorBlink::kBlinking;
  CursorSequences cursorSequences = CursorSequences::kDecscusr;
  KeypadMode keypad{};
  TerminalEditing editing{};

  bool operator==(const TerminalProfile&) const = default;
};

// The choice for a terminal: the override where one is set to a known value; else UTF-8 as
// the locale says until the probe answers, code page 437 for terminals known by name to
// decode it (SyncTERM and the ANSI-BBS family) and Latin-1 for every other 8-bit terminal;
// the colours as ChooseColorDepth chooses them.
// The editing sequences by the terminal's family; none for a name not known to have them.
// The keypad-transmit strings and the cursor-shape sequences by the family as well.
TerminalProfile ChooseProfile(const TerminalEnvironment& environment);

// The encoding once the probe has shown whether the terminal decodes UTF-8.
OutputEncoding EncodingAfterProbe(const TerminalProfile& profile, bool decodesUtf8);

}  // namespace brind
