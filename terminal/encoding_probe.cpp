// The start-up probe of the terminal's encoding: its cursor reports and its verdict.
#include "terminal/encoding_probe.h"

namespace brind {

CursorReport FindCursorReport(std::string_view bytes) {
  auto number = [&bytes](std::size_t& i) {
    const std::size_t first = i;
    int value = 0;
    // The bound keeps value at 99999 or less, so it cannot overflow; a digit left over fails the
    // test for ';' or 'R'.
    while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9' && value < 10000) {
      value = value * 10 + (bytes[i] - '0');
      ++i;
    }
    return i > first ? value : 0;
  };
  // Keys typed before the answer are passed over: the search resumes just after their Esc.
  for (std::size_t at = bytes.find("\x1b["); at != std::string_view::npos;
       at = bytes.find("\x1b[", at + 1)) {
    std::size_t i = at + 2;
    const int row = number(i);
    if (row == 0 || i >= bytes.size() || bytes[i] != ';') continue;
    ++i;
    const int column = number(i);
    if (column > 0 && i < bytes.size() && bytes[i] == 'R') return {row, column, at, i + 1};
  }
  return {};
}

std::optional<bool> ProbeSaysUtf8(const CursorReport& before, const CursorReport& after) {
  const int advance = after.column - before.column;
  // Columns 5 and 6 give true, 5 and 7 false; two missing reports advance by 0 and give nothing.
  if (after.row != before.row || (advance != 1 && advance != 2)) return std::nullopt;
  return advance == 1;
}

}  // namespace brind
