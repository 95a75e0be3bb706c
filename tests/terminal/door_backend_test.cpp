// The door's backend over a socket pair, the test at the caller's end: a slow caller loses no
// byte and gets one merged update, keys and answers through telnet, NAWS, carrier lost; and a
// serial line in raw mode.
#include "terminal/door_backend.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "runtime/ctrl_break.h"
#include "runtime/testing.h"
#include "terminal/telnet.h"
#include "terminal/terminal_renderer.h"

namespace brind {
namespace {

using namespace std::string_view_literals;

constexpr std::string_view kOpening =
    "\xff\xfb\x01\xff\xfb\x03\xff\xfb\x00\xff\xfd\x00\xff\xfd\x1f"sv;

TerminalProfile BbsProfile() {
  return ChooseProfile({.term = "ansi", .charset = "cp437"});
}

// A screen of the given text in every row, each cell in a colour of its own, so that it takes
// many bytes.
ScreenState Screen(std::string_view text) {
  ScreenState screen;
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      const auto at = static_cast<std::size_t>(column - 1) % text.size();
      screen.At(column, row) = {static_cast<std::uint8_t>(text[at]),
                                static_cast<std::uint8_t>((row * 7 + column) % 128)};
    }
  }
  return screen;
}

class DoorOverSocket : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRuntime();
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    caller_ = pair[0];
    doorFd_ = pair[1];
  }
  void TearDown() override {
    door_.reset();
    if (caller_ >= 0) close(caller_);
    close(doorFd_);
    ResetRuntime();
  }
  void Open() {
    door_ = DoorBackend::Open(doorFd_, DoorLine::kTelnet, BbsProfile());
    ASSERT_NE(door_, nullptr);
  }
  // What the door has sent, read while it is given the chance to send more.
  std::string ReadAll() {
    std::string got;
    for (int quiet = 0; quiet < 5;) {
      door_->WaitKey(10);
      char buffer[65536];
      const ssize_t n = recv(caller_, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n > 0) {
        got.append(buffer, static_cast<std::size_t>(n));
        quiet = 0;
      } else {
        ++quiet;
      }
    }
    return got;
  }
  void Send(std::string_view bytes) {
    ASSERT_EQ(send(caller_, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  }

  int caller_ = -1;
  int doorFd_ = -1;
  std::unique_ptr<DoorBackend> door_;
};

// The caller takes nothing while four screens are presented: the first goes out whole, the
// two between are never sent, and the last goes out as one update from the first.
TEST_F(DoorOverSocket, ASlowCallerGetsEveryByteAndOneMergedUpdate) {
  const int small = 4096;
  ASSERT_EQ(setsockopt(doorFd_, SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
  Open();
  const ScreenState first = Screen("first screen ");
  const ScreenState last = Screen("the last one ");
  door_->Present(first);
  door_->Present(Screen("second screen "));
  door_->Present(Screen("third screen "));
  door_->Present(last);

  TerminalRenderer renderer(BbsProfile().encoding, BbsProfile().colors, BbsProfile().cursor,
                            BbsProfile().editing);
  std::string frames;
  renderer.Render(first, TerminalSize{}, frames);
  ASSERT_GT(frames.size(), 2u * static_cast<std::size_t>(small)) << "the first frame must block";
  renderer.Render(last, TerminalSize{}, frames);
  std::string expected(kOpening);
  TelnetSession::Escape(frames, expected);
  const std::string got = ReadAll();
  EXPECT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected) << "the bytes differ";
  EXPECT_EQ(got.find("second"), std::string::npos);
  EXPECT_EQ(got.find("third"), std::string::npos);
}

TEST_F(DoorOverSocket, KeysAnswersAndTheWindowSize) {
  Open();
  door_->Present(Screen("x"));
  ReadAll();
  // 'a', a doubled 255, Enter as CR NUL, a request to refuse, then the window size.
  Send("a\xff\xff\r\0\xff\xfd\x18\xff\xfa\x1f\x00\x64\x00\x1e\xff\xf0"sv);
  const std::optional<PcKey> a = door_->WaitKey(1000);
  const std::optional<PcKey> ff = door_->WaitKey(1000);
  const std::optional<PcKey> enter = door_->WaitKey(1000);
  EXPECT_EQ(a, (PcKey{'a', 0}));
  EXPECT_EQ(ff, (PcKey{255, 0}));
  EXPECT_EQ(enter, (PcKey{13, 0}));
  EXPECT_EQ(door_->WaitKey(50), std::nullopt);
  const std::string got = ReadAll();
  // The refusal, then the screen drawn anew for the larger window: cleared in black.
  EXPECT_TRUE(got.starts_with("\xff\xfc\x18")) << got;
  EXPECT_NE(got.find("\x1b[2J"), std::string::npos) << got;
  EXPECT_FALSE(BreakRequested());
}

TEST_F(DoorOverSocket, TheCallersInterruptIsCtrlBreak) {
  Open();
  Send("\xff\xf4");
  EXPECT_EQ(door_->WaitKey(-1), std::nullopt);
  EXPECT_TRUE(BreakRequested());
  EXPECT_FALSE(door_->Gone());
}

TEST_F(DoorOverSocket, CarrierLostEndsTheCallAndNothingMoreIsWritten) {
  Open();
  door_->Present(Screen("x"));
  ReadAll();
  close(caller_);
  caller_ = -1;
  EXPECT_EQ(door_->WaitKey(-1), std::nullopt);
  EXPECT_TRUE(BreakRequested());
  EXPECT_TRUE(door_->Gone());
  door_->Present(Screen("y"));  // no SIGPIPE, no error: nothing is sent
  door_->SendLine("words");
  door_->Shutdown();
}

TEST_F(DoorOverSocket, TheEndsWordsGoOutEscaped) {
  Open();
  door_->Shutdown();
  door_->SendLine("caf\xff");
  EXPECT_EQ(ReadAll(), std::string(kOpening) + "caf\xff\xff\r\n");
}

TEST(DoorOverSerialLine, RawWhileItRunsThenAsFound) {
  ResetRuntime();
  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios found{};
  tcgetattr(slave, &found);
  const int flags = fcntl(slave, F_GETFL);
  {
    std::unique_ptr<DoorBackend> door = DoorBackend::Open(slave, DoorLine::kSerial, BbsProfile());
    ASSERT_NE(door, nullptr);
    termios raw{};
    tcgetattr(slave, &raw);
    EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | ISIG), 0u);
    ASSERT_EQ(write(master, "q", 1), 1);
    EXPECT_EQ(door->WaitKey(1000), (PcKey{'q', 0}));
    door->Shutdown();
  }
  termios after{};
  tcgetattr(slave, &after);
  EXPECT_EQ(after.c_lflag, found.c_lflag);
  EXPECT_EQ(after.c_iflag, found.c_iflag);
  EXPECT_EQ(fcntl(slave, F_GETFL), flags);
  close(slave);
  close(master);
}

}  // namespace
}  // namespace brind
