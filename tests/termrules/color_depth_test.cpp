// The colour depth from TERM, COLORTERM and BRIND_COLORS, and what a terminal's name says.
#include "termrules/color_depth.h"

#include <gtest/gtest.h>

#include <string>

#include "termrules/terminal_names.h"

namespace brind {
namespace {

using enum ColorDepth;

TEST(ColorDepthTest, ByNameColorTermAndOverride) {
  struct Case {
    const char* term;
    const char* colorTerm;
    const char* colors;
    ColorDepth depth;
  };
  const Case cases[] = {
      {"xterm", "", "", kSixteen},
      {"xterm-256color", "", "", k256},
      {"xterm-256colour", "", "", k256},  // the British spelling some descriptions use
      {"xterm", "truecolor", "", kRgb},
      {"linux", "truecolor", "", kEight},  // a COLORTERM inherited from another terminal
      {"ansi-bbs", "", "", kEight},
      {"linux", "", "16", kSixteen},
      {"xterm-256color", "truecolor", "16", kSixteen},
      {"xterm", "", "256", k256},
      {"vt100", "", "24Bit", kRgb},
      {"xterm-256color", "", "32", k256},  // unknown: no override
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseColorDepth(c.term, c.colorTerm, c.colors), c.depth)
        << "TERM=" << c.term << " COLORTERM=" << c.colorTerm << " BRIND_COLORS=" << c.colors;
  }
}

TEST(TerminalNamesTest, FamiliesAndValuesWithoutRegardToCase) {
  EXPECT_TRUE(IsBbsClient("syncterm"));
  EXPECT_TRUE(IsBbsClient("ansi-bbs"));
  EXPECT_TRUE(IsBbsClient("pcansi-25"));
  EXPECT_FALSE(IsBbsClient("xterm-ansi"));
  EXPECT_TRUE(StartsWithAny("rxvt-unicode", {"xterm", "rxvt"}));
  EXPECT_FALSE(StartsWithAny("rx", {"rxvt"}));

  EXPECT_TRUE(EqualsLowercase("UTF8", "utf8"));
  EXPECT_TRUE(EqualsLowercase("Latin1", "latin1"));
  EXPECT_TRUE(EqualsLowercase("24bit", "24bit"));
  EXPECT_FALSE(EqualsLowercase("utf8", "UTF8"));  // the known value is compared as it is
  EXPECT_FALSE(EqualsLowercase("utf", "utf8"));
  EXPECT_FALSE(EqualsLowercase("utf88", "utf8"));
  EXPECT_FALSE(EqualsLowercase("", "utf8"));
  // Only ASCII capitals are made small: '@' and '[' stay themselves.
  EXPECT_FALSE(EqualsLowercase("@", "`"));
  EXPECT_FALSE(EqualsLowercase("[", "{"));
}

}  // namespace
}  // namespace brind
