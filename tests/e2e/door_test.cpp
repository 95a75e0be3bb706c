// cfgedit as a BBS door: a real telnet client in a pseudo-terminal, connected over the loopback
// to the test, which plays the BBS and hands the connection to the door.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/door_node.h"
#include "tests/e2e/editor_e2e.h"
#include "tests/support/keys.h"

namespace brind::e2e {
namespace {

using test::xterm::kCtrlY;
using test::xterm::kEnter;

// A record other than the default one, so that a save of any kind shows.
Bytes SampleRecord() {
  Bytes record = kDefaultRecord;
  PutString(record, kSysOpName, "Old Sysop");
  return record;
}

// The caller at a telnet client, and the BBS that hands the call to the door.
class TelnetCall {
 public:
  explicit TelnetCall(const TempDir& node, DropFileLines lines = {},
                      std::vector<std::string> args = {"--door32", "door32.sys"}) {
    SessionOptions options;
    options.program = "/usr/bin/telnet";
    options.args = {"127.0.0.1", std::to_string(listener_.Port())};
    options.directory = node.path();
    options.utf8 = false;  // a code page 437 terminal: one byte, one cell
    options.boldIsBright = true;
    client_.emplace(options);
    const int connection = listener_.Accept();
    EXPECT_GE(connection, 0) << "the telnet client did not connect";
    const std::string drop = lines.Text();
    node.Write("door32.sys", Bytes(drop.begin(), drop.end()));
    door_.emplace(node, connection, args);
    close(connection);  // the BBS's copy: the door has its own
  }
  PtySession& Client() { return *client_; }
  DoorProcess& Door() { return *door_; }

  // Types keys and waits until the screen shows their effect.
  void Type(const std::string& keys, const std::function<bool(const PtySession&)>& shown) {
    client_->Send(keys);
    ASSERT_TRUE(client_->WaitFor([&] { return shown(*client_); })) << client_->ScreenText() << "\n"
                                                                   << door_->Stderr();
  }

 private:
  LoopbackListener listener_;
  std::optional<PtySession> client_;
  std::optional<DoorProcess> door_;
};

bool FieldOpenAt(const PtySession& s, int row, int lastColumn) {
  return s.Cell(row, lastColumn).bg == 1;
}

bool BackAtSelect(const PtySession& screen) {
  return AtSelect(screen) && !FieldOpenAt(screen, 4, 74) && !FieldOpenAt(screen, 5, 74) &&
         !FieldOpenAt(screen, 7, 47) && !FieldOpenAt(screen, 8, 54) &&
         screen.RowText(12).starts_with("    ");
}

// Through the client: the main screen cell by cell in code page 437, every command, a window
// that grows (NAWS), and the save.
TEST(DoorTelnet, EveryCommandThenTheSave) {
  TempDir node;
  TelnetCall call(node);
  PtySession& s = call.Client();
  ASSERT_TRUE(WaitForSelect(s)) << s.ScreenText() << call.Door().Stderr();
  ExpectDefaultMainScreen(s);

  call.Type("a", [](const PtySession& screen) { return FieldOpenAt(screen, 4, 74); });
  call.Type(kCtrlY + "Jo Sysop" + kEnter, [](const PtySession& screen) {
    return BackAtSelect(screen) && screen.RowText(4).substr(34, 9) == "Jo Sysop ";
  });
  call.Type("b", [](const PtySession& screen) { return FieldOpenAt(screen, 5, 74); });
  call.Type(kCtrlY + "Jo's Board" + kEnter, [](const PtySession& screen) {
    return BackAtSelect(screen) && screen.RowText(5).substr(34, 11) == "Jo's Board ";
  });
  call.Type("c", [](const PtySession& screen) {
    return screen.CursorRow() == 6 && screen.CursorColumn() == 60;
  });
  call.Type(" " + kEnter, [](const PtySession& screen) {
    return BackAtSelect(screen) && screen.RowText(6).substr(34, 8) == "No      ";
  });
  call.Type("d", [](const PtySession& screen) { return FieldOpenAt(screen, 7, 47); });
  call.Type(kCtrlY + "14" + kEnter + kEnter + kEnter + kEnter, [](const PtySession& screen) {
    return BackAtSelect(screen) && screen.RowText(7).substr(33, 16) == " Highlight : 14 ";
  });
  call.Type("e", [](const PtySession& screen) { return FieldOpenAt(screen, 8, 54); });
  call.Type(kCtrlY + "Zmodem" + kEnter + kCtrlY + "sz %F" + kEnter, [](const PtySession& screen) {
    return BackAtSelect(screen) && screen.RowText(8).substr(34, 7) == "Zmodem ";
  });

  // The caller's window grows: the door hears it (NAWS) and draws anew, black beyond the
  // screen, as on a larger terminal.
  s.Resize(30, 100);
  ASSERT_TRUE(s.WaitFor([&] { return s.Cell(28, 95).bg == 0 && s.Cell(3, 90).bg == 0; }))
      << "no repaint after the window grew";
  EXPECT_EQ(s.RowText(4).substr(34, 9), "Jo Sysop ");

  s.Send(kEnter);
  EXPECT_EQ(call.Door().WaitExit(), 0) << call.Door().Stderr();
  Bytes expected = kDefaultRecord;
  PutString(expected, kSysOpName, "Jo Sysop");
  PutString(expected, kBbsName, "Jo's Board");
  expected[kFormatPhoneNumber] = 0;
  PutWord(expected, kColorHighlight, 14);
  PutString(expected, kProtocolName, "Zmodem");
  PutString(expected, kProtocolCommand, "sz %F");
  EXPECT_EQ(node.Read("BRIND.CFG"), expected);
  EXPECT_TRUE(s.WaitForScreen("Saving Configuration...")) << s.ScreenText();
  EXPECT_EQ(call.Door().Stderr(), "");
}

// Ctrl-Break from the caller's keyboard, also inside a field: the record stays as it was.
TEST(DoorTelnet, CtrlBreakLeavesTheRecord) {
  TempDir node;
  const Bytes record = SampleRecord();
  node.Write("BRIND.CFG", record);
  TelnetCall call(node);
  PtySession& s = call.Client();
  ASSERT_TRUE(WaitForSelect(s)) << s.ScreenText() << call.Door().Stderr();
  call.Type("a", [](const PtySession& screen) { return FieldOpenAt(screen, 4, 74); });
  s.Send(kCtrlY + "changed\x1c");
  EXPECT_EQ(call.Door().WaitExit(), 255) << call.Door().Stderr();
  EXPECT_EQ(node.Read("BRIND.CFG"), record);
  EXPECT_TRUE(s.WaitForScreen("^C")) << s.ScreenText();
}

// A second door while the first edits: refused with the first one's node, on standard error
// for the sysop's log and to its own caller.
TEST(DoorTelnet, TheLockHolderIsNamedByNode) {
  TempDir board;
  TelnetCall first(board);
  ASSERT_TRUE(WaitForSelect(first.Client())) << first.Door().Stderr();
  DropFileLines lines;
  lines.node = 4;
  TelnetCall second(board, lines);
  const std::string holder = "BRIND.CFG is in use by cfgedit on node 3 (process " +
                             std::to_string(first.Door().Pid()) + ")";
  EXPECT_EQ(second.Door().WaitExit(), 75);
  EXPECT_EQ(second.Door().Stderr(), "cfgedit: " + holder + "; try again later\n");
  EXPECT_TRUE(second.Client().WaitForScreen(holder)) << second.Client().ScreenText();
  first.Client().Send(kEnter);
  EXPECT_EQ(first.Door().WaitExit(), 0);
}

// Comm type 0: the caller's terminal is standard input and output, a pseudo-terminal the BBS
// made; without TERM it is taken for the BBS family's, code page 437 and bold for bright.
TEST(DoorLocal, ThePseudoTerminalTheBbsMade) {
  TempDir node;
  DropFileLines lines;
  lines.comm = 0;
  lines.handle = 0;
  const std::string drop = lines.Text();
  node.Write("door32.sys", Bytes(drop.begin(), drop.end()));
  SessionOptions options = EditorIn(node, {"TERM="});
  options.args = {"--door32", "door32.sys"};
  options.utf8 = false;
  options.boldIsBright = true;
  options.answers = false;  // as a BBS client that answers nothing
  PtySession s(options);
  ASSERT_TRUE(WaitForSelect(s)) << s.ScreenText();
  ExpectDefaultMainScreen(s);
  s.Send("\r");
  EXPECT_EQ(s.WaitExit(), 0);
  EXPECT_EQ(node.Read("BRIND.CFG"), kDefaultRecord);
}

// The BBS's side of a call without a client program: one end of a socket pair.
struct PairCall {
  explicit PairCall(const TempDir& node, DropFileLines lines = {},
                    std::vector<std::string> args = {"--door32", "door32.sys"},
                    std::vector<std::string> env = {}) {
    int pair[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    caller = pair[0];
    const std::string drop = lines.Text();
    node.Write("door32.sys", Bytes(drop.begin(), drop.end()));
    door.emplace(node, pair[1], args, env);
    close(pair[1]);
  }
  ~PairCall() {
    if (caller >= 0) close(caller);
  }
  // What the door sent, read until `text` is in it or the time is up.
  bool ReadUntil(std::string_view text, std::chrono::milliseconds timeout = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (received.find(text) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd in{caller, POLLIN, 0};
      if (poll(&in, 1, static_cast<int>(left.count())) <= 0) return false;
      char buffer[4096];
      const ssize_t n = read(caller, buffer, sizeof buffer);
      if (n <= 0) return received.find(text) != std::string::npos;
      received.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
  }
  void Send(std::string_view keys) {
    EXPECT_EQ(write(caller, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  void HangUp() {
    close(caller);
    caller = -1;
  }
  int caller = -1;
  std::string received;
  std::optional<DoorProcess> door;
};

// Carrier lost at each step: the door ends at once and the record is as it was.
TEST(DoorEnds, CarrierLostAtEachStep) {
  struct Case {
    const char* name;
    std::string keys;     // typed before the line drops
    std::string waitFor;  // what the door shows once it has them
  };
  const Case cases[] = {
      {"before the first screen", "", ""},
      {"at Select", "", "Select : "},
      {"in command A", "aXY", "XY"},
      {"in command C", "c", "Use the spacebar"},
      {"in the second colour", "d\r", "Text : "},
      {"in the protocol's command line", "e\r", "Command Line :"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir node;
    const Bytes record = SampleRecord();
    node.Write("BRIND.CFG", record);
    PairCall call(node);
    if (!c.waitFor.empty()) {
      ASSERT_TRUE(call.ReadUntil("Select : "));
      call.Send(c.keys);
      ASSERT_TRUE(call.ReadUntil(c.waitFor)) << call.received;
    }
    call.HangUp();
    EXPECT_EQ(call.door->WaitExit(5s), 255);
    EXPECT_EQ(node.Read("BRIND.CFG"), record);
    EXPECT_EQ(call.door->Stderr(), "");
  }
}

// The caller's time and the idle time, a test minute lasting 400 ms: a warning line, then the
// end without saving, in the sysop's log too.
TEST(DoorEnds, TimeUpAndIdle) {
  struct Case {
    const char* name;
    int minutes;                    // line 9
    std::vector<std::string> args;  // after --door32 door32.sys
    std::string warning;
    std::string end;  // the end's line, as far as it differs from the warning's
    std::string log;
  };
  const Case cases[] = {
      {"time up",
       2,
       {},
       "Your time is nearly up",
       "nothing",
       "cfgedit: node 3: the caller's time is up; nothing saved\n"},
      {"idle",
       60,
       {"--idle", "2"},
       "No key for a while",
       "nothing",
       "cfgedit: node 3: no key in 2 minutes; nothing saved\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir node;
    const Bytes record = SampleRecord();
    node.Write("BRIND.CFG", record);
    DropFileLines lines;
    lines.minutes = c.minutes;
    std::vector<std::string> args = {"--door32", "door32.sys"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    PairCall call(node, lines, args, {"BRIND_DOOR_MINUTE_MS=400"});
    ASSERT_TRUE(call.ReadUntil("Select : "));
    call.Send("a");  // in a field, with changes made
    ASSERT_TRUE(call.ReadUntil(c.warning)) << call.received;
    ASSERT_TRUE(call.ReadUntil(c.end)) << call.received;
    EXPECT_EQ(call.door->WaitExit(5s), 255);
    EXPECT_EQ(node.Read("BRIND.CFG"), record);
    EXPECT_EQ(call.door->Stderr(), c.log);
  }
}

// Refused before BRIND.CFG is opened: a caller below --min-level, an ASCII terminal, a call
// without time. The caller is told, the sysop's log too, and nothing is created.
TEST(DoorEnds, RefusedBeforeAnythingIsOpened) {
  struct Case {
    const char* name;
    DropFileLines lines;
    std::vector<std::string> args;
    std::string words;
  };
  DropFileLines low;
  low.level = 99;
  DropFileLines ascii;
  ascii.emulation = 0;
  DropFileLines noTime;
  noTime.minutes = 0;
  const Case cases[] = {
      {"level below the default",
       low,
       {},
       "this door is for the sysop (security level 255 and above)"},
      {"level below --min-level",
       low,
       {"--min-level", "100"},
       "this door is for the sysop (security level 100 and above)"},
      {"ASCII", ascii, {}, "it cannot run on an ASCII one"},
      {"no time left", noTime, {}, "the caller has no time left"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir node;
    std::vector<std::string> args = {"--door32", "door32.sys"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    PairCall call(node, c.lines, args);
    EXPECT_TRUE(call.ReadUntil(c.words)) << call.received;
    EXPECT_EQ(call.door->WaitExit(), 1);
    EXPECT_NE(call.door->Stderr().find(c.words), std::string::npos) << call.door->Stderr();
    EXPECT_EQ(node.Entries(), std::vector<std::string>{"door32.sys"});
  }
  // Level 100 with --min-level 100 is let in.
  TempDir node;
  DropFileLines hundred;
  hundred.level = 100;
  PairCall call(node, hundred, {"--door32", "door32.sys", "--min-level", "100"});
  EXPECT_TRUE(call.ReadUntil("Select : ")) << call.door->Stderr();
  call.Send("\r");
  EXPECT_EQ(call.door->WaitExit(), 0);
}

// Bad drop files and door arguments: words on standard error, exit 2 for a usage error and 1
// otherwise, nothing created.
TEST(DoorEnds, BadDropFiles) {
  struct Case {
    const char* name;
    std::optional<std::string> drop;  // door32.sys's contents; nothing: no such file
    std::vector<std::string> args;
    int exitCode;
    std::string err;  // the start of standard error
  };
  const std::string good = DropFileLines{}.Text();
  DropFileLines closed;
  closed.handle = 9;
  DropFileLines notSocket;
  notSocket.handle = 0;  // /dev/null
  DropFileLines serialNotTty;
  serialNotTty.comm = 1;
  serialNotTty.handle = 0;
  const std::string longName(300, 'x');
  const Case cases[] = {
      {"missing",
       std::nullopt,
       {"-D", "door32.sys"},
       1,
       "cfgedit: door32.sys: cannot read it: No such file or directory"},
      {"empty", "", {"-D", "door32.sys"}, 1, "cfgedit: door32.sys: has 0 of the 11 lines"},
      {"too short",
       "2\n5\n38400\n",
       {"-D", "door32.sys"},
       1,
       "cfgedit: door32.sys: has 3 of the 11 lines"},
      {"line too long",
       "2\n5\n38400\n" + longName + "\n1\nA\nB\n255\n60\n1\n3\n",
       {"-D", "door32.sys"},
       1,
       "cfgedit: door32.sys: line 4 (BBS name) is longer than 255 characters"},
      {"comm type 3",
       "3" + good.substr(1),
       {"-D", "door32.sys"},
       1,
       "cfgedit: door32.sys: line 1 (comm type): '3' is no number from 0 to 2"},
      {"level out of range",
       "2\n5\n38400\nBBS\n1\nA\nB\n70000\n60\n1\n3\n",
       {"-D", "door32.sys"},
       1,
       "cfgedit: door32.sys: line 8 (security level): '70000' is no number from 0 to 65535"},
      {"emulation 5",
       "2\n5\n38400\nBBS\n1\nA\nB\n255\n60\n5\n3\n",
       {"-D", "door32.sys"},
       1,
       "cfgedit: door32.sys: line 10 (emulation): '5' is no number from 0 to 4"},
      {"node negative",
       "2\n5\n38400\nBBS\n1\nA\nB\n255\n60\n1\n-3\n",
       {"-D", "door32.sys"},
       1,
       "cfgedit: door32.sys: line 11 (node number): '-3' is no number from 0 to 65535"},
      {"handle not open",
       closed.Text(),
       {"-D", "door32.sys"},
       1,
       "cfgedit: door32.sys: line 2 (comm handle): descriptor 9 is not open"},
      {"handle no socket",
       notSocket.Text(),
       {"-D", "door32.sys"},
       1,
       "cfgedit: door32.sys: line 2 (comm handle): descriptor 0 is no connected stream socket"},
      {"serial handle no terminal",
       serialNotTty.Text(),
       {"-D", "door32.sys"},
       1,
       "cfgedit: door32.sys: line 2 (comm handle): descriptor 0 is no terminal device"},
      {"a directory", std::nullopt, {"-D", "."}, 1, "cfgedit: .: is no regular file"},
      {"no file named", good, {"--door32"}, 2, "cfgedit: --door32: a value must follow"},
      {"level no number",
       good,
       {"-D", "door32.sys", "--min-level", "high"},
       2,
       "cfgedit: --min-level takes a security level, 0 to 65535"},
      {"idle too long",
       good,
       {"-D", "door32.sys", "--idle=2000"},
       2,
       "cfgedit: --idle takes a number of minutes, 0 to 1440 (0: never)"},
      {"idle without a door",
       good,
       {"--idle", "5"},
       2,
       "cfgedit: --min-level and --idle need --door32"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir node;
    if (c.drop) node.Write("door32.sys", Bytes(c.drop->begin(), c.drop->end()));
    const PlainRun run = RunWithoutTerminal(CfgEditPath(), node.path(), {}, c.args);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_TRUE(run.err.starts_with(c.err)) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(node.Entries(),
              c.drop ? std::vector<std::string>{"door32.sys"} : std::vector<std::string>{});
  }
}

// A bad number after a good connection: the caller is told as well.
TEST(DoorEnds, ABadDropFileIsToldToTheCaller) {
  TempDir node;
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  const std::string drop = "2\n5\n38400\nBBS\n1\nA\nB\n255\n60\n9\n3\n";
  node.Write("door32.sys", Bytes(drop.begin(), drop.end()));
  DoorProcess door(node, pair[1], {"--door32", "door32.sys"});
  close(pair[1]);
  EXPECT_EQ(door.WaitExit(), 1);
  char buffer[512];
  const ssize_t n = read(pair[0], buffer, sizeof buffer);
  close(pair[0]);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(n)),
            "cfgedit: door32.sys: line 10 (emulation): '9' is no number from 0 to 4\r\n");
  EXPECT_EQ(node.Entries(), std::vector<std::string>{"door32.sys"});
}

// A socket that is no connected stream (a listening one, a datagram one) is refused before
// anything is opened.
TEST(DoorEnds, AHandleThatIsNoConnectedStream) {
  for (const int type : {SOCK_STREAM, SOCK_DGRAM}) {
    SCOPED_TRACE(type == SOCK_STREAM ? "listening" : "datagram");
    TempDir node;
    const int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    if (type == SOCK_STREAM) {
      ASSERT_EQ(listen(fd, 1), 0);
    }
    const std::string drop = DropFileLines{}.Text();
    node.Write("door32.sys", Bytes(drop.begin(), drop.end()));
    DoorProcess door(node, fd, {"--door32", "door32.sys"});
    close(fd);
    EXPECT_EQ(door.WaitExit(), 1);
    EXPECT_EQ(door.Stderr(),
              "cfgedit: door32.sys: line 2 (comm handle): descriptor 5 is no connected stream "
              "socket\n");
    EXPECT_EQ(node.Entries(), std::vector<std::string>{"door32.sys"});
  }
}

// A run-time error reaches the caller as on a terminal, its words the sysop's log too.
TEST(DoorEnds, ARunTimeErrorIsShownToTheCaller) {
  TempDir node;
  const Bytes legacy = test::LegacySample();
  node.Write("BRIND.CFG", legacy);
  PairCall call(node);
  EXPECT_EQ(call.door->WaitExit(), 100);
  EXPECT_TRUE(call.ReadUntil("Runtime error 100 at 0000:0040.\r\n")) << call.received;
  EXPECT_TRUE(call.ReadUntil("cfgedit: cannot read BRIND.CFG")) << call.received;
  EXPECT_EQ(call.door->Stdout(), "Runtime error 100 at 0000:0040.\r\n");
  EXPECT_TRUE(call.door->Stderr().starts_with("cfgedit: cannot read BRIND.CFG"))
      << call.door->Stderr();
  EXPECT_EQ(node.Read("BRIND.CFG"), legacy);
}

// -C names the board's directory: the drop file is the node's, BRIND.CFG the board's.
TEST(DoorEnds, TheBoardsDirectory) {
  TempDir node;
  TempDir board;
  PairCall call(node, {}, {"--door32", "door32.sys", "-C", board.path()});
  ASSERT_TRUE(call.ReadUntil("Select : ")) << call.door->Stderr();
  call.Send("\r");
  EXPECT_EQ(call.door->WaitExit(), 0);
  EXPECT_EQ(board.Read("BRIND.CFG"), kDefaultRecord);
  EXPECT_EQ(node.Entries(), std::vector<std::string>{"door32.sys"});
}

}  // namespace
}  // namespace brind::e2e
