// The terminal profile: character set, colours and cursor styles for each terminal and override.
#include "terminal/terminal_profile.h"

#include <gtest/gtest.h>

#include <string>

namespace brind {
namespace {

using enum OutputEncoding;
using enum ColorDepth;

std::string Describe(const TerminalEnvironment& e) {
  return "TERM=" + std::string(e.term) + " COLORTERM=" + std::string(e.colorTerm) +
         " BRIND_CHARSET=" + std::string(e.charset) + " BRIND_COLORS=" + std::string(e.colors) +
         (e.localeUtf8 ? " UTF-8 locale" : " 8-bit locale");
}

TEST(TerminalProfileTest, CharacterSetPerTerminalLocaleAndOverride) {
  struct Case {
    TerminalEnvironment environment;
    OutputEncoding start;
    OutputEncoding eightBit;
    bool probe;
  };
  const Case cases[] = {
      {{.term = "xterm-256color", .localeUtf8 = true}, kUtf8, kLatin1, true},
      {{.term = "xterm"}, kLatin1, kLatin1, true},  // xterm +u8, LANG=C
      {{.term = "linux"}, kLatin1, kLatin1, true},
      {{.term = "rxvt-unicode-256color"}, kLatin1, kLatin1, true},
      {{.term = "screen"}, kLatin1, kLatin1, true},
      {{.term = ""}, kLatin1, kLatin1, true},
      // BBS clients and the DOS ANSI family decode code page 437.
      {{.term = "syncterm"}, kCp437, kCp437, true},
      {{.term = "ansi"}, kCp437, kCp437, true},
      {{.term = "ansi-bbs", .localeUtf8 = true}, kUtf8, kCp437, true},
      {{.term = "pcansi"}, kCp437, kCp437, true},
      {{.term = "pcansi-25"}, kCp437, kCp437, true},
      // The override fixes the choice and the probe no longer changes it.
      {{.term = "xterm", .charset = "latin1", .localeUtf8 = true}, kLatin1, kLatin1, false},
      {{.term = "xterm", .charset = "cp437"}, kCp437, kLatin1, false},
      {{.term = "syncterm", .charset = "utf8"}, kUtf8, kCp437, false},
      {{.term = "ansi", .charset = "UTF-8"}, kUtf8, kCp437, false},
      {{.term = "xterm", .charset = "Latin1"}, kLatin1, kLatin1, false},
      // An unknown value is no override.
      {{.term = "xterm", .charset = "koi8-r"}, kLatin1, kLatin1, true},
      {{.term = "ansi", .charset = "437", .localeUtf8 = true}, kUtf8, kCp437, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Describe(c.environment));
    const TerminalProfile profile = ChooseProfile(c.environment);
    EXPECT_EQ(profile.encoding, c.start);
    EXPECT_EQ(profile.eightBit, c.eightBit);
    EXPECT_EQ(profile.probe, c.probe);
    // The probe's verdict: UTF-8, or the 8-bit choice; an override stays.
    EXPECT_EQ(EncodingAfterProbe(profile, true), c.probe ? kUtf8 : c.start);
    EXPECT_EQ(EncodingAfterProbe(profile, false), c.probe ? c.eightBit : c.start);
  }
}

TEST(TerminalProfileTest, ColoursPerTerminalAndOverride) {
  struct Case {
    TerminalEnvironment environment;
    ColorDepth depth;
  };
  const Case cases[] = {
      {{.term = "xterm"}, kSixteen},
      {{.term = "xterm-256color"}, k256},
      {{.term = "tmux-256color"}, k256},
      {{.term = "rxvt-unicode-256color"}, k256},
      {{.term = "putty-256color"}, k256},
      {{.term = "xterm-256color", .colorTerm = "truecolor"}, kRgb},
      {{.term = "xterm", .colorTerm = "24bit"}, kRgb},
      {{.term = "xterm-kitty", .colorTerm = "truecolor"}, kRgb},
      {{.term = "screen", .colorTerm = "yes"}, kSixteen},
      {{.term = ""}, kSixteen},
      // The consoles with the VGA palette, whatever COLORTERM was inherited.
      {{.term = "linux"}, kEight},
      {{.term = "linux", .colorTerm = "truecolor"}, kEight},
      {{.term = "cons25"}, kEight},
      {{.term = "vt100"}, kEight},
      {{.term = "vt220"}, kEight},
      {{.term = "ansi"}, kEight},
      {{.term = "syncterm"}, kEight},
      // By hand.
      {{.term = "xterm-256color", .colorTerm = "truecolor", .colors = "16"}, kSixteen},
      {{.term = "xterm", .colors = "256"}, k256},
      {{.term = "linux", .colors = "24bit"}, kRgb},
      {{.term = "xterm", .colors = "24BIT"}, kRgb},
      {{.term = "xterm-256color", .colors = "many"}, k256},  // unknown: no override
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseProfile(c.environment).colors, c.depth) << Describe(c.environment);
  }
}

TEST(TerminalProfileTest, SteadyCursorsOnlyWhereBlinkingOnesVanish) {
  const std::pair<const char*, CursorBlink> cases[] = {
      {"rxvt-unicode", CursorBlink::kSteady},    {"rxvt-unicode-256color", CursorBlink::kSteady},
      {"xterm", CursorBlink::kBlinking},         {"xterm-256color", CursorBlink::kBlinking},
      {"tmux-256color", CursorBlink::kBlinking}, {"linux", CursorBlink::kBlinking},
  };
  for (const auto& [term, cursor] : cases) {
    EXPECT_EQ(ChooseProfile({.term = term}).cursor, cursor) << term;
  }
}

// Cursor shapes as DECSCUSR where the terminal takes it, also where its description does not
// say so (rxvt-unicode, GNU screen and PuTTY read it; VTE and Konsole under their own names);
// the Linux console's own sequence there; nothing to a terminal that would show the sequence's
// final byte. The descriptions with Ss are checked against the terminfo snapshot.
TEST(TerminalProfileTest, CursorSequencesOnlyWhereTheTerminalTakesThem) {
  using enum CursorSequences;
  const std::pair<const char*, CursorSequences> cases[] = {
      {"xterm-256color", kDecscusr},
      {"st-256color", kDecscusr},
      {"stterm-256color", kDecscusr},
      {"rxvt-unicode", kDecscusr},
      {"screen.xterm", kDecscusr},
      {"screen", kDecscusr},
      {"putty", kDecscusr},
      {"gnome-256color", kDecscusr},
      {"konsole", kDecscusr},
      {"mlterm", kDecscusr},
      {"vt520", kDecscusr},
      {"linux", kLinuxConsole},
      {"linux-16color", kLinuxConsole},
      {"vt100", kNone},
      {"vt102", kNone},
      {"vt220", kNone},
      {"ansi", kNone},
      {"pcansi", kNone},
      {"syncterm", kNone},
      {"ansi-bbs", kNone},
      {"rxvt", kNone},
      {"stv52", kNone},
      {"dumb", kNone},
      {"", kNone},
  };
  for (const auto& [term, sequences] : cases) {
    EXPECT_EQ(ChooseProfile({.term = term}).cursorSequences, sequences) << term;
  }
}

// Erase sequences stand for blanks only where erased cells take the current background;
// insert, delete and the saved cursor only where the terminal is known to have them.
TEST(TerminalProfileTest, EditingSequencesPerTerminal) {
  struct Case {
    const char* term;
    bool background;
    bool eraseCharacters;
    bool insertDelete;
    bool saveCursor;
  };
  const Case cases[] = {
      {"xterm", true, true, true, true},
      {"xterm-256color", true, true, true, true},
      {"xterm-kitty", true, true, true, true},
      {"vte-256color", true, true, true, true},
      {"rxvt-unicode-256color", true, true, true, true},
      {"linux", true, true, true, true},
      {"putty-256color", true, true, true, true},
      // SyncTERM and the BBS clients that announce ansi: one emulation, whatever the
      // terminfo entries say (ansi lacks bce, pcansi ECH and ICH).
      {"syncterm", true, true, true, false},
      {"ansi", true, true, true, false},
      {"ansi-bbs", true, true, true, false},
      {"pcansi", true, true, true, false},
      {"pcansi-25", true, true, true, false},
      // The DOS driver itself, by its own name, has none of these.
      {"ansi.sys", false, false, false, false},
      {"ansi.sysk", false, false, false, false},
      {"tmux-256color", false, false, true, true},
      {"screen", false, false, true, true},
      {"vt220", false, true, true, true},
      {"vt100", false, false, false, false},
      {"dumb", false, false, false, false},
      {"", false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    const TerminalEditing editing = ChooseProfile({.term = c.term}).editing;
    EXPECT_EQ(editing.eraseInBackground, c.background);
    EXPECT_EQ(editing.eraseCharacters, c.eraseCharacters);
    EXPECT_EQ(editing.insertDelete, c.insertDelete);
    EXPECT_EQ(editing.saveCursor, c.saveCursor);
  }
}

}  // namespace
}  // namespace brind
