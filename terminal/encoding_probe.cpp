// The start-up probe of the terminal's encoding, and the locale's character set.
#include "terminal/encoding_probe.h"

#include <langinfo.h>

#include <clocale>
#include <cstdlib>
#include <initializer_list>
#include <string>

namespace brind {
namespace {

bool NamesUtf8(std::string_view name) {
  std::string lower;
  for (char ch : name) lower += static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
  return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

}  // namespace

bool LocaleIsUtf8() {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  const std::string previous = current != nullptr ? current : "C";
  bool utf8 = false;
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    const char* codeset = nl_langinfo(CODESET);
    utf8 = codeset != nullptr && NamesUtf8(codeset);
  } else {
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
      const char* value = std::getenv(variable);
      if (value == nullptr || *value == 0) continue;
      utf8 = NamesUtf8(value);
      break;
    }
  }
  std::setlocale(LC_CTYPE, previous.c_str());
  return utf8;
}

CursorReport FindCursorReport(std::string_view bytes) {
  auto number = [&bytes](std::size_t& i) {
    const std::size_t first = i;
    int value = 0;
    while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9' && value < 10000) {
      value = value * 10 + (bytes[i] - '0');
      ++i;
    }
    return i > first ? value : 0;
  };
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
  if (after.row != before.row || (advance != 1 && advance != 2)) return std::nullopt;
  return advance == 1;
}

}  // namespace brind
