// Screens as text, and the screens of a run by name.
#include "tests/support/screen_text.h"

#include <cstdio>
#include <cstdlib>

namespace brind::test {
namespace {

// A screen asked for that the run never presented: the test is wrong, not the program.
const ScreenState& Presented(const MemoryBackend& backend, std::size_t index) {
  if (index >= backend.presented().size()) {
    std::fprintf(stderr, "screen %zu asked for; the run presented %zu\n", index,
                 backend.presented().size());
    std::abort();
  }
  return backend.presented()[index];
}

}  // namespace

std::string RowText(const ScreenState& screen, int row) {
  return screen.RowText(row);
}

std::string ScreenText(const ScreenState& screen) {
  std::string text;
  for (int row = 1; row <= kScreenRows; ++row) text += screen.RowText(row) + "\n";
  return text;
}

std::string AttrRow(const ScreenState& screen, int row,
                    const std::map<std::uint8_t, char>& legend) {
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

const ScreenState& ScreenAfterKeys(const MemoryBackend& backend, std::string_view keys) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < keys.size(); ++i, ++count)
    if (keys[i] == '\0') ++i;  // an extended key: 0, then its scan code
  return Presented(backend, count);
}

const ScreenState& ScreenBeforeTheLast(const MemoryBackend& backend) {
  return Presented(backend, backend.presented().size() < 2 ? backend.presented().size()
                                                           : backend.presented().size() - 2);
}

}  // namespace brind::test
