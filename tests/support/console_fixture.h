// A test on the memory console: started before each test, stopped after, nothing left pending
// in the console and the layers beneath it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "console/memory_backend.h"

namespace brind::test {

class MemoryConsoleTest : public ::testing::Test {
 protected:
  explicit MemoryConsoleTest(std::uint8_t startAttribute = 0x07) : backend(startAttribute) {}
  void SetUp() override;
  void TearDown() override;
  // The reset before and after each test; a fixture of a layer above resets its own state too.
  virtual void ResetState();

  // Dots in `attr` on every cell but the last (which would scroll), so that any write shows.
  static void FillWithDots(std::uint8_t attr);

  MemoryBackend backend;
};

}  // namespace brind::test
