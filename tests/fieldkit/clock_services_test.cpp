// The clock services with a fake clock: the time of day and the pause on the monotonic clock.
#include "fieldkit/clock_services.h"

#include <gtest/gtest.h>

#include <vector>

#include "console/console.h"
#include "console/memory_backend.h"
#include "runtime/testing.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fieldkit_fixture.h"

namespace brind {
namespace {

using test::FakeClock;

// Each test gives SetClock the address of a FakeClock on its own stack, which is gone when the
// test body ends, so the reset runs on both sides of every test.
class PauseTest : public ::testing::Test {
 protected:
  void SetUp() override { test::ResetFieldkitState(); }
  void TearDown() override { test::ResetFieldkitState(); }
};

TEST_F(PauseTest, SecondsOfDayFromOneReading) {
  struct Case {
    TimeOfDay time;
    double seconds;
  };
  // The first case is 12 * 3600 + 34 * 60 + 56 = 45296 seconds, plus 78 hundredths.
  const std::vector<Case> cases = {
      {{12, 34, 56, 78}, 45296.78},
      {{0, 0, 0, 0}, 0.0},
      {{23, 59, 59, 99}, 86399.99},
      {{0, 0, 0, 1}, 0.01},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.time.hours << ":" << c.time.minutes << ":"
                                    << c.time.seconds << "." << c.time.hundredths);
    FakeClock clock(c.time, 0.0);
    SetClock(&clock);
    EXPECT_NEAR(SecondsOfDay(), c.seconds, 1e-9);
  }
}

TEST_F(PauseTest, ZeroReturnsAtOnce) {
  FakeClock clock({10, 0, 0, 0}, 500.0);
  SetClock(&clock);
  Pause(0);
  // Not even a sleep to the present moment is requested.
  EXPECT_TRUE(clock.sleeps.empty());
  EXPECT_DOUBLE_EQ(clock.Now(), 500.0);
}

TEST_F(PauseTest, OneSecondSleepsToItsTarget) {
  FakeClock clock({10, 0, 0, 0}, 500.0);
  SetClock(&clock);
  Pause(1000);
  ASSERT_EQ(clock.sleeps.size(), 1u);
  // The sleep gets an absolute target on the monotonic clock, 500 + 1, not a duration.
  EXPECT_DOUBLE_EQ(clock.sleeps[0], 501.0);
  EXPECT_DOUBLE_EQ(clock.Now(), 501.0);
  EXPECT_NEAR(SecondsOfDay(), 36001.0, 1e-9);  // 10:00:01.00
}

TEST_F(PauseTest, AcrossMidnightStillOneSecond) {
  // One second after 23:59:59.50 the time of day has dropped from 86399.5 to 0.5, so only the
  // monotonic clock can measure this pause.
  FakeClock clock({23, 59, 59, 50}, 7200.25);
  SetClock(&clock);
  Pause(1000);
  EXPECT_NEAR(clock.Now() - 7200.25, 1.0, 1e-9);
  EXPECT_NEAR(SecondsOfDay(), 0.5, 1e-9);  // the time of day restarted meanwhile
}

TEST_F(PauseTest, SleepsAgainWhenWokenEarly) {
  FakeClock clock({10, 0, 0, 0}, 100.0);
  clock.earlyWakes = 2;
  SetClock(&clock);
  Pause(1000);
  // Two wakes short of the target, then the sleep that reaches it.
  EXPECT_EQ(clock.sleeps.size(), 3u);
  EXPECT_DOUBLE_EQ(clock.Now(), 101.0);
}

TEST_F(PauseTest, LongestPause) {
  FakeClock clock({8, 0, 0, 0}, 40.0);
  SetClock(&clock);
  // 65535 milliseconds would turn into -1 in a signed 16-bit value.
  Pause(65535);
  ASSERT_FALSE(clock.sleeps.empty());
  EXPECT_NEAR(clock.sleeps[0] - 40.0, 65.535, 1e-9);
  EXPECT_NEAR(clock.Now() - 40.0, 65.535, 1e-9);
}

TEST_F(PauseTest, ShowsTheScreenAndLeavesKeysUnread) {
  MemoryBackend backend;
  ClearBreak();
  StartConsole(backend);
  backend.AddKeys("ab");
  PutText("Bye");
  FakeClock clock({10, 0, 0, 0}, 0.0);
  SetClock(&clock);
  // Taken after PutText, so that the difference counts only what Pause presents.
  const int presents = backend.presents();
  Pause(1000);
  EXPECT_EQ(backend.presents(), presents + 1);
  EXPECT_EQ(backend.lastPresented().At(1, 1).ch, 'B');
  EXPECT_EQ(backend.KeysLeft(), 2u);
  // The backend is a local, so the console stops before it goes out of scope.
  StopConsole();
}

}  // namespace
}  // namespace brind
