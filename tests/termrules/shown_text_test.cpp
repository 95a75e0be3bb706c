// What may reach a terminal: the control codes of every character set, kept away from it.
#include "termrules/shown_text.h"

#include <gtest/gtest.h>

#include <string>

namespace brind {
namespace {

TEST(ShownTextTest, ControlsAreC0DelAndC1) {
  for (char32_t code = 0; code < 0x200; ++code) {
    const bool control = code < 0x20 || code == 0x7F || (code >= 0x80 && code <= 0x9F);
    EXPECT_EQ(IsTerminalControl(code), control) << "code " << static_cast<unsigned>(code);
  }
  EXPECT_FALSE(IsTerminalControl(U'\u2500'));
}

TEST(ShownTextTest, ACharacterMayReachATerminalUnlessItOrAnEightBitByteIsAControl) {
  // In UTF-8 the bytes 0x80-0x9F only continue a character: A with macron is C4 80.
  EXPECT_TRUE(MayReachTerminal(U'\u0100', "\xc4\x80", CharsetKind::kUtf8));
  EXPECT_TRUE(MayReachTerminal(U'\u00e9', "\xc3\xa9", CharsetKind::kUtf8));
  // The C1 control NEL, U+0085, in either character set.
  EXPECT_FALSE(MayReachTerminal(U'\u0085', "\xc2\x85", CharsetKind::kUtf8));
  EXPECT_FALSE(MayReachTerminal(U'\u0085', "\x85", CharsetKind::kEightBit));
  // A character of an 8-bit set whose byte is a C1 control to the terminal (KOI8-R's box line).
  EXPECT_FALSE(MayReachTerminal(U'\u2500', "\x80", CharsetKind::kEightBit));
  EXPECT_TRUE(MayReachTerminal(U'\u00e9', "\xe9", CharsetKind::kEightBit));
  EXPECT_FALSE(MayReachTerminal(U'\x1b', "\x1b", CharsetKind::kUtf8));
  EXPECT_FALSE(MayReachTerminal(U'\x7f', "\x7f", CharsetKind::kEightBit));
  EXPECT_TRUE(MayReachTerminal(U' ', " ", CharsetKind::kEightBit));
}

TEST(ShownTextTest, QuestionMarksForEveryByteThatIsAControlInAnyCharacterSet) {
  EXPECT_EQ(WithControlsAsQuestionMarks("BRIND.CFG"), "BRIND.CFG");
  EXPECT_EQ(WithControlsAsQuestionMarks(std::string("a\x1b[2Jb\0c\x7f\x9b", 10)), "a?[2Jb?c??");
  // Whatever the locale: the bytes 0x80-0x9F go even where they would continue UTF-8.
  EXPECT_EQ(WithControlsAsQuestionMarks("\xc3\xa9\xc4\x80"), "\xc3\xa9\xc4?");
  EXPECT_EQ(WithControlsAsQuestionMarks(""), "");
}

}  // namespace
}  // namespace brind
