// The editor test fixture.
#include "editor_fixture.h"

#include "ctrl_break.h"
#include "files.h"
#include "record.h"
#include "record_bytes.h"

namespace brind::test {

void EditorTest::SetUp() {
  SetClock(&clock);
  StartConsole(backend);
}

void EditorTest::TearDown() {
  StopConsole();
  SetClock(nullptr);
  ClearBreak();
}

int EditorTest::Run() {
  return RunUntilEnd([] { RunEditor(); });
}

void EditorTest::WriteConfig(const std::vector<std::uint8_t>& bytes) {
  WriteFile("BRIND.CFG", bytes);
}

std::vector<std::uint8_t> EditorTest::ReadConfig() const {
  return ReadFile("BRIND.CFG").value_or(Bytes{});
}

std::vector<std::uint8_t> DefaultRecordBytes() {
  return DefaultRecord();
}

}  // namespace brind::test
