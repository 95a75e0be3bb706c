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
    // The title bar's colours as SGR parameters on the wire, in one sequence or two.
    std::string fg;
    std::string bg;
    bool bold;
  };
  const Case cases[] = {
      {{"TERM=xterm"}, "97", "44", false},
      {{"TERM=xterm-256color"}, "38;5;231", "48;5;19", false},
      {{"TERM=xterm", "COLORTERM=truecolor"}, "38;2;255;255;255", "48;2;0;0;170", false},
      {{"TERM=rxvt-unicode-256color", "COLORTERM=24bit"},
       "38;2;255;255;255",
       "48;2;0;0;170",
       false},
      {{"TERM=linux"}, "1", "44", true},  // bright as bold
      {{"TERM=xterm-256color", "COLORTERM=truecolor", "BRIND_COLORS=16"}, "97", "44", false},
      {{"TERM=xterm", "BRIND_COLORS=256"}, "38;5;231", "48;5;19", false},
      {{"TERM=linux", "BRIND_COLORS=24bit"}, "38;2;255;255;255", "48;2;0;0;170", false},
  };
  // Whether some SGR sequence on the wire holds `params` as whole parameters.
  auto sentAsSgr = [](const std::string& wire, const std::string& params) {
    for (std::size_t at = wire.find("\x1b["); at != std::string::npos;
         at = wire.find("\x1b[", at + 2)) {
      const std::size_t end = wire.find_first_not_of("0123456789;", at + 2);
      if (end == std::string::npos || wire[end] != 'm') continue;
      const std::string all = ";" + wire.substr(at + 2, end - at - 2) + ";";
      if (all.find(";" + params + ";") != std::string::npos) return true;
    }
    return false;
  };
  for (const Case& c : cases) {
    std::string env;
    for (const std::string& entry : c.env) env += entry + " ";
    SCOPED_TRACE(env);
    TempDir dir;
    PtySession s(EditorIn(dir, c.env));
    ASSERT_TRUE(WaitForSelect(s)) << s.ScreenText();
    EXPECT_TRUE(sentAsSgr(s.Wire(), c.fg));
    EXPECT_TRUE(sentAsSgr(s.Wire(), c.bg));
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
