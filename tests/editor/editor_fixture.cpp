// The editor test fixture.
#include "tests/editor/editor_fixture.h"

#include "config/record.h"
#include "tests/support/files.h"
#include "tests/support/program_state.h"
#include "tests/support/record_bytes.h"

namespace brind::test {

void EditorTest::SetUp() {
  ResetProgramState();
  // Passes a pointer to a fixture member, so it is valid only while this test's fixture lives.
  SetClock(&clock);
  StartConsole(backend);
}

void EditorTest::TearDown() {
  StopConsole();
  ResetProgramState();
}

int EditorTest::Run() {
  return RunUntilEnd([] { RunEditor(); });
}

// Takes the bytes unchecked, which lets tests store damaged records.
void EditorTest::WriteConfig(const std::vector<std::uint8_t>& bytes) {
  WriteFile("BRIND.CFG", bytes);
}

std::vector<std::uint8_t> EditorTest::ReadConfig() const {
  // A failed read gives an empty vector, so comparing it with a full record fails.
  return ReadFile("BRIND.CFG").value_or(Bytes{});
}

std::vector<std::uint8_t> DefaultRecordBytes() {
  return DefaultRecord();
}

}  // namespace brind::test
