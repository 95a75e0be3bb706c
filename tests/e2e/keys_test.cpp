// cfgedit's keys as they reach it over slow links and from BBS clients: the bytes of one key
// spread out in time, on a network login and on a slow serial line, and the Insert key of the
// `ansi` terminfo entry.
#include <gtest/gtest.h>
#include <termios.h>

#include <chrono>
#include <string>
#include <string_view>
#include <thread>

#include "tests/e2e/editor_e2e.h"
#include "tests/e2e/pty_session.h"

namespace brind::e2e {
namespace {

// The SysOp name field is open with the cursor in this column.
bool InSysOpNameAt(const PtySession& s, int column) {
  return s.Cell(4, 74).bg == 1 && s.CursorRow() == 4 && s.CursorColumn() == column;
}

// The record after Left, sent a byte at a time `gap` apart at the end of the SysOp name, then X
// and Enter twice. If Left came as one key, X replaces the name's last letter; if its bytes were
// taken apart, the Esc does nothing and "[D" is typed before the X.
Bytes RecordAfterSpacedLeft(SessionOptions options, std::chrono::milliseconds gap,
                            int cursorAfterLeft) {
  TempDir dir;
  options.directory = dir.path();
  PtySession s(options);
  EXPECT_TRUE(WaitForSelect(s)) << s.ScreenText();
  s.Send("a");
  EXPECT_TRUE(s.WaitFor([&] { return InSysOpNameAt(s, 47); })) << s.ScreenText();
  for (const char byte : std::string_view("\x1b[D")) {
    s.Send(std::string(1, byte));
    std::this_thread::sleep_for(gap);
  }
  EXPECT_TRUE(s.WaitFor([&] { return InSysOpNameAt(s, cursorAfterLeft); })) << s.ScreenText();
  s.Send("X\r\r");
  EXPECT_EQ(s.WaitExit(10s), 0) << s.ScreenText();
  return dir.Read("BRIND.CFG").value_or(Bytes{});
}

Bytes WithSysOpName(std::string_view name) {
  Bytes record = kDefaultRecord;
  PutString(record, kSysOpName, name);
  return record;
}

TEST(SlowKeys, ArrowKeyWhoseBytesCome40MsApartIsOneKey) {
  SessionOptions options;
  options.program = CfgEditPath();
  EXPECT_EQ(RecordAfterSpacedLeft(options, 40ms, 46), WithSysOpName("NoName SysOX"));
}

// 150 ms between bytes is too slow for a network login, where a lone Esc must act sooner, but
// at 300 bit/s the time-out waits for five more character times of the line.
TEST(SlowKeys, SlowSerialLineWaitsLongerForTheRestOfAKey) {
  SessionOptions options;
  options.program = CfgEditPath();
  EXPECT_EQ(RecordAfterSpacedLeft(options, 150ms, 49), WithSysOpName("NoName SysOp[DX"));
  options.lineSpeed = B300;
  EXPECT_EQ(RecordAfterSpacedLeft(options, 150ms, 46), WithSysOpName("NoName SysOX"));
}

// BBS clients that announce themselves as `ansi` send ESC [ L for Insert, as its entry says.
TEST(BbsClientKeys, AnsiInsertTogglesInsertModeInATextField) {
  TempDir dir;
  SessionOptions options = EditorIn(dir, {"TERM=ansi", "LANG=C"});
  options.utf8 = false;
  PtySession s(options);
  ASSERT_TRUE(WaitForSelect(s)) << s.ScreenText();
  s.Send("a");
  ASSERT_TRUE(s.WaitFor([&] { return InSysOpNameAt(s, 47); })) << s.ScreenText();
  s.Send("\x1b[H\x1b[LX");
  ASSERT_TRUE(s.WaitFor([&] { return InSysOpNameAt(s, 36); })) << s.ScreenText();
  EXPECT_EQ(s.RowText(4).substr(34, 13), "XNoName SysOp");
  s.Send("\r\r");
  ASSERT_EQ(s.WaitExit(10s), 0) << s.ScreenText();
  EXPECT_EQ(dir.Read("BRIND.CFG"), WithSysOpName("XNoName SysOp"));
}

}  // namespace
}  // namespace brind::e2e
