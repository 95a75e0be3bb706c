// The colours cfgedit sends, by COLORTERM, the terminal's name and by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/editor_e2e.h"
#include "tests/e2e/pty_session.h"
#include "tests/e2e/terminal_e2e.h"

namespace brind::e2e {
namespace {

// The VGA colours where the terminal can show them: 24-bit by COLORTERM, the 256-colour cube
// by the terminal's name, sixteen elsewhere, eight (bright as bold) on the Linux console, or
// as chosen by hand. The title bar is white on blue in every form.
TEST(TerminalColours, ChosenByColortermTermAndByHand) {
  struct Case {
    std::vector<std::string> env;
    std::string sgr;  // the title bar's colours on the wire, after the clear in light grey
    bool bold;
  };
  const Case cases[] = {
      {{"TERM=xterm"}, "\x1b[97;44m", false},
      {{"TERM=xterm-256color"}, "\x1b[38;5;231;48;5;19m", false},
      {{"TERM=xterm", "COLORTERM=truecolor"}, "\x1b[38;2;255;255;255;48;2;0;0;170m", false},
      {{"TERM=rxvt-unicode-256color", "COLORTERM=24bit"},
       "\x1b[38;2;255;255;255;48;2;0;0;170m",
       false},
      {{"TERM=linux"}, "\x1b[1;44m", true},  // cleared in light grey: bold and the bar
      {{"TERM=xterm-256color", "COLORTERM=truecolor", "BRIND_COLORS=16"}, "\x1b[97;44m", false},
      {{"TERM=xterm", "BRIND_COLORS=256"}, "\x1b[38;5;231;48;5;19m", false},
      {{"TERM=linux", "BRIND_COLORS=24bit"}, "\x1b[38;2;255;255;255;48;2;0;0;170m", false},
  };
  for (const Case& c : cases) {
    std::string env;
    for (const std::string& entry : c.env) env += entry + " ";
    SCOPED_TRACE(env);
    TempDir dir;
    PtySession s(EditorIn(dir, c.env));
    ASSERT_TRUE(WaitForSelect(s)) << s.ScreenText();
    EXPECT_NE(s.Wire().find(c.sgr + " Brindovar"), std::string::npos);
    const ScreenCell title = s.Cell(1, 2);
    EXPECT_EQ(title.fg, c.bold ? 7 : 15);
    EXPECT_EQ(title.bold, c.bold);
    EXPECT_EQ(title.bg, 1);
    EXPECT_EQ(s.Cell(1, 19).fg, c.bold ? 1 : 9);  // the prompt colour, light blue
    s.Send("\r");
    EXPECT_EQ(s.WaitExit(10s), 0);
  }
}

}  // namespace
}  // namespace brind::e2e
