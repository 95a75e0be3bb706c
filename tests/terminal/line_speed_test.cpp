// The character time of a serial line, from the terminal modes a program finds.
#include "terminal/line_speed.h"

#include <gtest/gtest.h>
#include <termios.h>

#include <cstdint>

namespace brind {
namespace {

struct Line {
  const char* name;
  // B0 here leaves the output speed to decide the expected time; B0 in both fields expects 0.
  speed_t inputSpeed;
  speed_t outputSpeed;
  tcflag_t frame;  // character size, parity and stop bits
  // Start, data, parity and stop bits times 1,000,000 over the speed, rounded up: 9600 8N1 has 10
  // bits, so 1041.67 becomes 1042. The rows at 38400 and above expect 0.
  std::int64_t characterTimeUs;
};

const Line kLines[] = {
    {"9600 8N1", B9600, B9600, CS8, 1042},
    {"2400 8N1", B2400, B2400, CS8, 4167},
    {"300 7E2: start, 7 data, parity, 2 stop", B300, B300, CS7 | PARENB | CSTOPB, 36667},
    {"110 5N1", B110, B110, CS5, 63637},
    {"19200 8N1, the fastest slow line", B19200, B19200, CS8, 521},
    {"input speed unset: the output speed counts", B0, B1200, CS8, 8334},
    {"38400, as pseudo-terminals report", B38400, B38400, CS8, 0},
    {"115200", B115200, B115200, CS8, 0},
    {"hung up", B0, B0, CS8, 0},
};

TEST(LineSpeedTest, CharacterTimeOfSlowSerialLinesOnly) {
  for (const Line& line : kLines) {
    SCOPED_TRACE(line.name);
    termios modes{};
    // Must come before the speed calls: on Linux they store the speed in bits of c_cflag, which a
    // later assignment would wipe.
    modes.c_cflag = line.frame | CREAD;
    ASSERT_EQ(cfsetospeed(&modes, line.outputSpeed), 0);
    ASSERT_EQ(cfsetispeed(&modes, line.inputSpeed), 0);
    EXPECT_EQ(SerialCharacterTimeUs(modes), line.characterTimeUs);
  }
}

}  // namespace
}  // namespace brind
