// The terminal profile: character set, colours and cursor styles for each terminal and override.
#include "terminal_profile.h"

#include <gtest/gtest.h>

namespace brind {
namespace {

using enum OutputEncoding;
using enum ColorDepth;

// A UTF-8 locale decides the starting set but not the fallback: "ansi-bbs" in such a locale starts
// in kUtf8 and still keeps kCp437 as its 8-bit choice. Each row therefore checks both, then what
// becomes of them once the probe has answered.
TEST(TerminalProfileTest, CharacterSetPerTerminalLocaleAndOverride) {
  struct Case {
    const char* term;
    bool localeUtf8;
    const char* charset;  // BRIND_CHARSET
    OutputEncoding start;
    // Follows the terminal name alone, even under an override: "xterm" forced to cp437 starts in
    // kCp437 while this stays kLatin1.
    OutputEncoding eightBit;
    // True in every row without a recognised override, also where the start is already kUtf8,
    // since the terminal may turn out not to decode it.
    bool probe;
  };
  const Case cases[] = {
      {"xterm-256color", true, "", kUtf8, kLatin1, true},
      {"xterm", false, "", kLatin1, kLatin1, true},  // xterm +u8, LANG=C
      {"linux", false, "", kLatin1, kLatin1, true},
      {"rxvt-unicode-256color", false, "", kLatin1, kLatin1, true},
      {"screen", false, "", kLatin1, kLatin1, true},
      {"", false, "", kLatin1, kLatin1, true},
      // BBS clients and the DOS ANSI family decode code page 437.
      {"syncterm", false, "", kCp437, kCp437, true},
      {"ansi", false, "", kCp437, kCp437, true},
      {"ansi-bbs", true, "", kUtf8, kCp437, true},
      {"pcansi", false, "", kCp437, kCp437, true},
      {"pcansi-25", false, "", kCp437, kCp437, true},
      // The override fixes the choice and the probe no longer changes it.
      {"xterm", true, "latin1", kLatin1, kLatin1, false},
      {"xterm", false, "cp437", kCp437, kLatin1, false},
      {"syncterm", false, "utf8", kUtf8, kCp437, false},
      {"ansi", false, "UTF-8", kUtf8, kCp437, false},
      {"xterm", false, "Latin1", kLatin1, kLatin1, false},
      // An unknown value is no override.
      {"xterm", false, "koi8-r", kLatin1, kLatin1, true},
      {"ansi", true, "437", kUtf8, kCp437, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "TERM=" << c.term << " UTF-8 locale " << c.localeUtf8
                                    << " BRIND_CHARSET=" << c.charset);
    // A fresh environment for each row, so that no field set for one terminal carries over to the
    // next.
    TerminalEnvironment environment;
    environment.term = c.term;
    environment.localeUtf8 = c.localeUtf8;
    environment.charset = c.charset;
    const TerminalProfile profile = ChooseProfile(environment);
    EXPECT_EQ(profile.encoding, c.start);
    EXPECT_EQ(profile.eightBit, c.eightBit);
    EXPECT_EQ(profile.probe, c.probe);
    // The probe's verdict: UTF-8, or the 8-bit choice; an override stays.
    EXPECT_EQ(EncodingAfterProbe(profile, true), c.probe ? kUtf8 : c.start);
    // With no UTF-8 found, "xterm-256color" goes from kUtf8 to kLatin1, while "syncterm" under the
    // utf8 override stays at kUtf8 although its 8-bit choice is kCp437. The expected value is
    // worked out from the row, not from the profile under test.
    EXPECT_EQ(EncodingAfterProbe(profile, false), c.probe ? c.eightBit : c.start);
  }
}

// The rows pin an order of precedence: a known BRIND_COLORS value wins over everything, then the
// eight-colour consoles, then COLORTERM, then a 256color name. So "linux" with truecolor stays at
// kEight, but with BRIND_COLORS=24bit it gets kRgb.
TEST(TerminalProfileTest, ColoursPerTerminalAndOverride) {
  struct Case {
    const char* term;
    // Only "truecolor" and "24bit" raise the depth here; another value such as "yes" leaves
    // "screen" at kSixteen.
    const char* colorTerm;  // COLORTERM
    const char* colors;     // BRIND_COLORS
    ColorDepth depth;
  };
  const Case cases[] = {
      {"xterm", "", "", kSixteen},
      {"xterm-256color", "", "", k256},
      {"tmux-256color", "", "", k256},
      {"rxvt-unicode-256color", "", "", k256},
      {"putty-256color", "", "", k256},
      {"xterm-256color", "truecolor", "", kRgb},
      {"xterm", "24bit", "", kRgb},
      {"xterm-kitty", "truecolor", "", kRgb},
      {"screen", "yes", "", kSixteen},
      {"", "", "", kSixteen},
      // The consoles with the VGA palette, whatever COLORTERM was inherited.
      {"linux", "", "", kEight},
      {"linux", "truecolor", "", kEight},
      {"cons25", "", "", kEight},
      {"vt100", "", "", kEight},
      {"vt220", "", "", kEight},
      {"ansi", "", "", kEight},
      {"syncterm", "", "", kEight},
      // By hand.
      {"xterm-256color", "truecolor", "16", kSixteen},
      {"xterm", "", "256", k256},
      {"linux", "", "24bit", kRgb},
      {"xterm", "", "24BIT", kRgb},
      {"xterm-256color", "", "many", k256},  // unknown: no override
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "TERM=" << c.term << " COLORTERM=" << c.colorTerm
                                    << " BRIND_COLORS=" << c.colors);
    TerminalEnvironment environment;
    environment.term = c.term;
    environment.colorTerm = c.colorTerm;
    environment.colors = c.colors;
    EXPECT_EQ(ChooseProfile(environment).colors, c.depth);
  }
}

// The family name decides, not the suffix: "rxvt-unicode-256color" is steady while
// "xterm-256color" blinks.
TEST(TerminalProfileTest, SteadyCursorsOnlyWhereBlinkingOnesVanish) {
  const std::pair<const char*, CursorBlink> cases[] = {
      {"rxvt-unicode", CursorBlink::kSteady},    {"rxvt-unicode-256color", CursorBlink::kSteady},
      {"xterm", CursorBlink::kBlinking},         {"xterm-256color", CursorBlink::kBlinking},
      {"tmux-256color", CursorBlink::kBlinking}, {"linux", CursorBlink::kBlinking},
  };
  for (const auto& [term, cursor] : cases) {
    TerminalEnvironment environment;
    environment.term = term;
    // The terminal name is streamed because this loop sets no trace to tell which row failed.
    EXPECT_EQ(ChooseProfile(environment).cursor, cursor) << term;
  }
}

}  // namespace
}  // namespace brind
