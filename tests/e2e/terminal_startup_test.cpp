// A start-up failure on a terminal leaves what it showed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/editor_e2e.h"
#include "tests/e2e/pty_session.h"
#include "tests/e2e/terminal_e2e.h"

namespace brind::e2e {
namespace {

// Nothing is drawn before the record is read: a start-up failure leaves what the terminal
// showed, the probe leaves no mark, and the report follows where the cursor was.
TEST(TerminalStartup, FailureLeavesTheEarlierContents) {
  struct Case {
    const char* name;
    bool utf8;
    std::string before;  // what the shell wrote before the editor started
    int reportRow;
    int reportColumn;
  };
  const Case cases[] = {
      {"UTF-8, at a line's start", true, "earlier 1\\nearlier 2\\n", 3, 1},
      {"UTF-8, after a prompt", true, "earlier 1\\nprompt> ", 2, 9},
      {"Latin-1, at a line's start", false, "earlier 1\\nearlier 2\\n", 3, 1},
      {"Latin-1, after a prompt", false, "earlier 1\\nprompt> ", 2, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.Write("BRIND.CFG", Bytes(100, 0));  // shorter than a record: error 100
    SessionOptions options;
    options.program = "/bin/sh";
    options.args = {"-c", "printf '" + c.before + "'; exec " + CfgEditPath()};
    options.directory = dir.path();
    options.utf8 = c.utf8;
    options.latin1 = !c.utf8;
    if (!c.utf8) options.env = {"TERM=xterm", "LANG=C"};
    PtySession s(options);
    EXPECT_EQ(s.WaitExit(kStartTimeout), 100);
    s.Pump(100ms);
    EXPECT_TRUE(s.RowText(1).starts_with("earlier 1" + std::string(30, ' '))) << s.ScreenText();
    EXPECT_TRUE(s.WaitForText(c.reportRow, c.reportColumn, "Runtime error 100 at 0000:0040.", 0ms))
        << s.ScreenText();
    if (c.reportRow == 3) {
      EXPECT_TRUE(s.RowText(2).starts_with("earlier 2" + std::string(30, ' '))) << s.ScreenText();
    }
    // Below the report, the reason in words (standard error), then nothing.
    EXPECT_TRUE(s.RowText(c.reportRow + 1).starts_with("cfgedit: cannot read BRIND.CFG: "))
        << s.ScreenText();
    for (int row = c.reportRow + 2; row <= 25; ++row) {
      EXPECT_EQ(s.RowText(row), std::string(80, ' ')) << "row " << row;
    }
    EXPECT_EQ(s.CursorRow(), c.reportRow + 2);
    EXPECT_EQ(s.CursorColumn(), 1);
    EXPECT_EQ(s.Wire().find("\x1b[2J"), std::string::npos) << "the terminal was cleared";
    EXPECT_TRUE(ModesAsFound(s));
    EXPECT_EQ(dir.Read("BRIND.CFG"), Bytes(100, 0));
  }
}

}  // namespace
}  // namespace brind::e2e
