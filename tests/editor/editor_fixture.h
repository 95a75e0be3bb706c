// A scratch directory, a memory console and a fake clock for running cfgedit in a test.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/memory_backend.h"
#include "editor/editor.h"
#include "fieldkit/clock.h"
#include "tests/support/fake_clock.h"
#include "tests/support/program_stop.h"
#include "tests/support/screen_text.h"

namespace brind::test {

class EditorTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs the whole program; returns its exit code.
  int Run();
  void WriteConfig(const std::vector<std::uint8_t>& bytes);
  std::vector<std::uint8_t> ReadConfig() const;

  ScratchDirectory dir;
  MemoryBackend backend;
  FakeClock clock;
};

std::vector<std::uint8_t> DefaultRecordBytes();

}  // namespace brind::test
