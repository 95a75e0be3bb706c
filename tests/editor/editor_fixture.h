// A scratch directory, a memory console and a fake clock for running cfgedit in a test.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "console.h"
#include "editor.h"
#include "fake_clock.h"
#include "memory_backend.h"
#include "pause.h"
#include "program_stop.h"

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

// One row of the screen as code page 437 bytes.
std::string RowText(int row, const ScreenState& screen = Screen());
// One row of attributes, a character per cell from the legend; '?' for others.
std::string AttrRow(int row, const std::map<std::uint8_t, char>& legend,
                    const ScreenState& screen = Screen());
// Text placed at 1-based columns on a blank 80-column row.
std::string Row(std::initializer_list<std::pair<int, std::string>> pieces, char fill = ' ');

std::vector<std::uint8_t> DefaultRecordBytes();

}  // namespace brind::test
