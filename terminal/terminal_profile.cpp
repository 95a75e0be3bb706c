// The terminal profile from TERM, COLORTERM, the locale and the two overriding variables.
#include "terminal/terminal_profile.h"

#include "termrules/color_depth.h"
#include "termrules/terminal_names.h"

namespace brind {
namespace {

// What each family carries out. xterm and its descendants (VTE, kitty, alacritty use its
// name or their own), rxvt-unicode, the Linux console, PuTTY, SyncTERM and the BBS clients
// that announce ansi erase in the current background (their ANSI-BBS emulations erase in the
// current colours as the DOS ANSI driver does, though the terminfo entry ansi lacks bce);
// tmux and GNU screen erase in the terminal's own (screen's bce is off unless configured) and
// tmux's description has no ECH; the VT220 family has the editing sequences but no colours of
// its own. The name of the DOS ANSI driver itself (ansi.sys) gets none: its description has
// no ECH, ICH, DCH or erase to the end of the screen. The descriptions save and restore the
// cursor with ESC 7 and ESC 8, except those of the BBS family, where it is not relied on.
TerminalEditing EditingOf(std::string_view term) {
  if (StartsWithAny(term, {"ansi.sys"})) return {};
  if (IsBbsClient(term))
    return {.eraseInBackground = true, .eraseCharacters = true, .insertDelete = true};
  if (StartsWithAny(term, {"xterm", "vte", "gnome", "rxvt", "linux", "putty", "alacritty", "foot"}))
    return {.eraseInBackground = true,
            .eraseCharacters = true,
            .insertDelete = true,
            .saveCursor = true};
  if (StartsWithAny(term, {"tmux", "screen"})) return {.insertDelete = true, .saveCursor = true};
  if (StartsWithAny(term, {"vt220", "vt320", "vt420", "vt520"}))
    return {.eraseCharacters = true, .insertDelete = true, .saveCursor = true};
  return {};
}

// The name of st, whose descriptions are st, st-256color, ... (and Debian's stterm): not the
// other names that begin with "st".
bool IsSt(std::string_view term) {
  return term == "st" || StartsWithAny(term, {"st-", "stterm"});
}

// smkx and rmkx as the terminals' descriptions give them: the cursor keys' application mode
// (DECCKM) with the keypad's (DECKPAM) for the xterm family, st, the VT100, tmux, GNU screen
// and PuTTY; only the keypad's for rxvt and the later VTs; only the cursor keys' for kitty and
// the Windows terminal. The Linux console, the VT220, SyncTERM and the ANSI family have none.
KeypadMode KeypadOf(std::string_view term) {
  constexpr KeypadMode kCursorAndKeypad{"\x1b[?1h\x1b=", "\x1b[?1l\x1b>"};
  constexpr KeypadMode kKeypadOnly{"\x1b=", "\x1b>"};
  constexpr KeypadMode kCursorOnly{"\x1b[?1h", "\x1b[?1l"};
  if (IsSt(term) || StartsWithAny(term, {"xterm", "vt100", "vt102", "vt320", "screen", "tmux",
                                         "putty", "gnome", "vte", "konsole", "alacritty", "mintty",
                                         "mlterm", "hterm", "terminology", "foot"}))
    return kCursorAndKeypad;
  if (StartsWithAny(term, {"rxvt", "vt420", "vt520", "vt525"})) return kKeypadOnly;
  if (StartsWithAny(term, {"kitty", "ms-terminal"})) return kCursorOnly;
  return {};
}

// Who takes DECSCUSR: the terminals whose descriptions have Ss (xterm, st, tmux, VTE, alacritty,
// kitty, mintty, the Windows terminal, foot, hterm, terminology), and those known to take it
// though theirs do not say so: rxvt-unicode, GNOME Terminal's and Konsole's own names, mlterm,
// the VT520 it comes from, and GNU screen and PuTTY, which read it and keep their cursor. The
// Linux console has a sequence of its own. Every other terminal, the VT100 class and the BBS
// family among them, would show its final byte.
CursorSequences CursorSequencesOf(std::string_view term) {
  if (StartsWithAny(term, {"linux"})) return CursorSequences::kLinuxConsole;
  if (IsSt(term) ||
      StartsWithAny(term, {"xterm", "tmux", "vte", "alacritty", "kitty", "mintty", "ms-terminal",
                           "foot", "hterm", "terminology", "rxvt-unicode", "gnome", "konsole",
                           "mlterm", "vt520", "vt525", "screen", "putty"}))
    return CursorSequences::kDecscusr;
  return CursorSequences::kNone;
}

}  // namespace

TerminalProfile ChooseProfile(const TerminalEnvironment& environment) {
  TerminalProfile profile;
  const std::string_view term = environment.term;

  profile.eightBit = IsBbsClient(term) ? OutputEncoding::kCp437 : OutputEncoding::kLatin1;
  profile.encoding = environment.localeUtf8 ? OutputEncoding::kUtf8 : profile.eightBit;
  const std::string_view charset = environment.charset;
  if (EqualsLowercase(charset, "utf8") || EqualsLowercase(charset, "utf-8")) {
    profile.encoding = OutputEncoding::kUtf8;
    profile.probe = false;
  } else if (EqualsLowercase(charset, "cp437")) {
    profile.encoding = OutputEncoding::kCp437;
    profile.probe = false;
  } else if (EqualsLowercase(charset, "latin1")) {
    profile.encoding = OutputEncoding::kLatin1;
    profile.probe = false;
  }

  profile.colors = ChooseColorDepth(term, environment.colorTerm, environment.colors);

  // rxvt-unicode may show no cursor at all while a blinking style is set.
  if (StartsWithAny(term, {"rxvt"})) profile.cursor = CursorBlink::kSteady;
  profile.cursorSequences = CursorSequencesOf(term);
  profile.keypad = KeypadOf(term);
  profile.editing = EditingOf(term);
  return profile;
}

OutputEncoding EncodingAfterProbe(const TerminalProfile& profile, bool decodesUtf8) {
  if (!profile.probe) return profile.encoding;
  return decodesUtf8 ? OutputEncoding::kUtf8 : profile.eightBit;
}

}  // namespace brind
