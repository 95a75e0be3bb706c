// cfgedit as a BBS door: a real telnet client in a pseudo-terminal, connected over the loopback
// to the test, which plays the BBS and hands the connection to the door.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/e2e/door_node.h"
#include "tests/e2e/editor_e2e.h"

namespace brind::e2e {
namespace {

// The caller at a telnet client, and the BBS that hands the call to the door.
struct TelnetCall {
  explicit TelnetCall(const TempDir& node,
                      std::vector<std::string> args = {"--door32", "door32.sys"},
                      std::vector<std::string> env = {}) {
    SessionOptions options;
    options.program = "/usr/bin/telnet";
    options.args = {"127.0.0.1", std::to_string(listener.Port())};
    options.directory = node.path();
    options.utf8 = false;  // a code page 437 terminal: one byte, one cell
    client.emplace(options);
    connection = listener.Accept();
    EXPECT_GE(connection, 0) << "the telnet client did not connect";
    const std::string drop = DropFileLines{}.Text();
    node.Write("door32.sys", Bytes(drop.begin(), drop.end()));
    door.emplace(node, connection, args, env);
    close(connection);  // the BBS's copy: the door has its own
  }
  LoopbackListener listener;
  std::optional<PtySession> client;
  int connection = -1;
  std::optional<DoorProcess> door;
};

TEST(DoorTelnet, MainScreen) {
  TempDir node;
  TelnetCall call(node);
  PtySession& s = *call.client;
  ASSERT_TRUE(s.WaitForText(10, 1, "Select : ")) << s.ScreenText();
  s.WaitQuiet();
  std::cerr << s.ScreenText() << "\n";
  s.Send("\r");
  EXPECT_EQ(call.door->WaitExit(), 0) << call.door->Stderr();
}

}  // namespace
}  // namespace brind::e2e
