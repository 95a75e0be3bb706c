// The cursor's shapes on terminals, and the cursor left after the end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/editor_e2e.h"
#include "tests/e2e/pty_session.h"
#include "tests/e2e/terminal_e2e.h"

namespace brind::e2e {
namespace {

// Both cursor shapes show, and the hand-back leaves a visible cursor; on rxvt-unicode, whose
// blinking cursors can vanish, they are steady, and so is the block it is left with.
TEST(TerminalCursor, VisibleInBothModesAndAfterTheEnd) {
  struct Case {
    const char* term;
    bool blinks;
    const std::string& handBack;
  };
  const Case cases[] = {
      {"xterm-256color", true, kHandBack},
      {"rxvt-unicode-256color", false, kSteadyHandBack},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    TempDir dir;
    PtySession s(EditorIn(dir, {std::string("TERM=") + c.term}));
    ASSERT_TRUE(WaitForSelect(s)) << s.ScreenText();
    s.Send("a");  // overwrite mode: a block
    ASSERT_TRUE(s.WaitFor([&] { return s.CursorShape() == 1 && s.CursorRow() == 4; }))
        << s.ScreenText();
    EXPECT_TRUE(s.CursorVisible());
    EXPECT_EQ(s.CursorBlinks(), c.blinks);
    s.Send("\x1b[2~");  // insert mode: an underline
    ASSERT_TRUE(s.WaitFor([&] { return s.CursorShape() == 2; })) << s.ScreenText();
    EXPECT_TRUE(s.CursorVisible());
    EXPECT_EQ(s.CursorBlinks(), c.blinks);
    s.Send("\r\r");
    ASSERT_EQ(s.WaitExit(10s), 0);
    // The blank rest below the exit screen in the terminal's own colours, where the shell's
    // cursor shows.
    EXPECT_TRUE(s.Wire().ends_with(c.handBack + "\x1b[J")) << "ends with something else";
    EXPECT_EQ(s.Cell(4, 1).bg, -1);
    EXPECT_TRUE(s.CursorVisible());
    EXPECT_EQ(s.CursorShape(), 1);
    if (!c.blinks) {
      EXPECT_FALSE(s.CursorBlinks());
    }
  }
}

}  // namespace
}  // namespace brind::e2e
