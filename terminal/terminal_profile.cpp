// The terminal profile from TERM, COLORTERM, the locale and the two overriding variables.
#include "terminal/terminal_profile.h"

#include <initializer_list>

namespace brind {
namespace {

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 32) : a[i];
    if (x != b[i]) return false;
  }
  return true;
}

bool StartsWithAny(std::string_view term, std::initializer_list<std::string_view> families) {
  for (std::string_view family : families) {
    if (StartsWith(term, family)) return true;
  }
  return false;
}

// SyncTERM and the BBS clients that announce the DOS ANSI family (ansi, ansi-bbs, pcansi, ...):
// code page 437 whatever the locale says, and an ANSI-BBS emulation.
bool BbsClient(std::string_view term) {
  return StartsWithAny(term, {"syncterm", "ansi", "pcansi"});
}

// The Linux and BSD consoles and the BBS family have the VGA palette and know bright
// foregrounds as bold; the VT100/VT220 family knows only eight colours.
bool EightColours(std::string_view term) {
  return BbsClient(term) || StartsWithAny(term, {"linux", "cons", "vt"});
}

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
  if (StartsWith(term, "ansi.sys")) return {};
  if (BbsClient(term))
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

}  // namespace

TerminalProfile ChooseProfile(const TerminalEnvironment& environment) {
  TerminalProfile profile;
  const std::string_view term = environment.term;

  profile.eightBit = BbsClient(term) ? OutputEncoding::kCp437 : OutputEncoding::kLatin1;
  profile.encoding = environment.localeUtf8 ? OutputEncoding::kUtf8 : profile.eightBit;
  const std::string_view charset = environment.charset;
  if (SameIgnoringCase(charset, "utf8") || SameIgnoringCase(charset, "utf-8")) {
    profile.encoding = OutputEncoding::kUtf8;
    profile.probe = false;
  } else if (SameIgnoringCase(charset, "cp437")) {
    profile.encoding = OutputEncoding::kCp437;
    profile.probe = false;
  } else if (SameIgnoringCase(charset, "latin1")) {
    profile.encoding = OutputEncoding::kLatin1;
    profile.probe = false;
  }

  const std::string_view colors = environment.colors;
  const std::string_view colorTerm = environment.colorTerm;
  if (colors == "16") {
    profile.colors = ColorDepth::kSixteen;
  } else if (colors == "256") {
    profile.colors = ColorDepth::k256;
  } else if (SameIgnoringCase(colors, "24bit")) {
    profile.colors = ColorDepth::kRgb;
  } else if (EightColours(term)) {
    // Their palette is the VGA one already; a COLORTERM inherited from another terminal
    // says nothing about them.
    profile.colors = ColorDepth::kEight;
  } else if (colorTerm == "truecolor" || colorTerm == "24bit") {
    profile.colors = ColorDepth::kRgb;
  } else if (term.find("256col") != std::string_view::npos) {
    profile.colors = ColorDepth::k256;
  } else {
    profile.colors = ColorDepth::kSixteen;
  }

  // rxvt-unicode may show no cursor at all while a blinking style is set.
  if (StartsWith(term, "rxvt")) profile.cursor = CursorBlink::kSteady;
  profile.editing = EditingOf(term);
  return profile;
}

OutputEncoding EncodingAfterProbe(const TerminalProfile& profile, bool decodesUtf8) {
  if (!profile.probe) return profile.encoding;
  return decodesUtf8 ? OutputEncoding::kUtf8 : profile.eightBit;
}

}  // namespace brind
