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

std::string RowText(int row, const ScreenState& screen) {
  return screen.RowText(row);
}

std::string AttrRow(int row, const std::map<std::uint8_t, char>& legend,
                    const ScreenState& screen) {
  std::string attrs;
  for (int column = 1; column <= kScreenColumns; ++column) {
    const auto it = legend.find(screen.At(column, row).attr);
    attrs += it == legend.end() ? '?' : it->second;
  }
  return attrs;
}

std::string Row(std::initializer_list<std::pair<int, std::string>> pieces, char fill) {
  std::string row(kScreenColumns, fill);
  for (const auto& [column, text] : pieces)
    row.replace(static_cast<std::size_t>(column - 1), text.size(), text);
  return row;
}

std::vector<std::uint8_t> DefaultRecordBytes() {
  return DefaultRecord();
}

}  // namespace brind::test
