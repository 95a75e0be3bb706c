// Writing and reading the "name = value" lines.
#include "brindcfg/settings_text.h"

#include <array>

#include "brindcfg/locale_text.h"

namespace brind {
namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view SkipBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  return text;
}

// The length of a quoted text at the start of `text`, up to and with its closing
// quote; all of `text` when the quote is missing (the value check reports that).
// Read by characters, so that a byte of a multibyte character is never taken for
// a backslash or a quote.
std::size_t QuotedLength(std::string_view text) {
  std::size_t length = 0;
  bool escaped = false;
  bool first = true;
  for (const LocaleChar& ch : DecodeLocale(text)) {
    length += ch.raw.size();
    if (first) {
      first = false;
    } else if (escaped) {
      escaped = false;
    } else if (ch.valid && ch.code == U'\\') {
      escaped = true;
    } else if (ch.valid && ch.code == U'"') {
      return length;
    }
  }
  return text.size();
}

struct LineResult {
  bool empty = false;
  ImportLine line;
  std::string error;
};

LineResult ReadLine(std::string_view text) {
  LineResult result;
  if (text.ends_with('\r')) text.remove_suffix(1);
  text = SkipBlanks(text);
  if (text.empty() || text.front() == '#') {
    result.empty = true;
    return result;
  }
  std::size_t nameEnd = 0;
  while (nameEnd < text.size() && !IsBlank(text[nameEnd]) && text[nameEnd] != '=') ++nameEnd;
  const std::string_view name = text.substr(0, nameEnd);
  result.line.setting = FindSetting(name);
  if (result.line.setting == nullptr) {
    result.error = "no setting is called \"" + Printable(name) + "\"";
    return result;
  }
  text = SkipBlanks(text.substr(nameEnd));
  if (!text.starts_with('=')) {
    result.error = std::string(name) + ": no \"=\" after the name";
    return result;
  }
  text = SkipBlanks(text.substr(1));
  std::size_t valueEnd = 0;
  if (text.starts_with('"')) {
    valueEnd = QuotedLength(text);
  } else {
    while (valueEnd < text.size() && !IsBlank(text[valueEnd])) ++valueEnd;
  }
  result.line.value.assign(text.substr(0, valueEnd));
  const std::string_view rest = SkipBlanks(text.substr(valueEnd));
  if (result.line.value.empty()) {
    result.error = std::string(name) + ": no value after \"=\"";
  } else if (!rest.empty() && rest.front() != '#') {
    result.error = std::string(name) + ": \"" + Printable(rest) +
                   "\" after the value; a comment starts with #";
  }
  return result;
}

}  // namespace

std::string ExportText(const ConfigRecord& record) {
  std::string out = "# BRIND.CFG settings; brindcfg import reads them back\n";
  for (const Setting& setting : kSettings)
    out +=
        std::string(setting.name) + " = " + FormatValue(record, setting, TextForm::kQuoted) + "\n";
  return out;
}

ImportText ReadImportText(std::string_view text) {
  ImportText result;
  std::array<int, kSettings.size()> seenAt{};
  int number = 0;
  while (!text.empty()) {
    ++number;
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    LineResult read = ReadLine(line);
    if (read.empty) continue;
    if (!read.error.empty()) {
      result.errors.push_back({number, std::move(read.error)});
      continue;
    }
    const auto index = static_cast<std::size_t>(read.line.setting - kSettings.data());
    if (seenAt[index] != 0) {
      result.errors.push_back({number, std::string(read.line.setting->name) +
                                           " is given twice, also on line " +
                                           std::to_string(seenAt[index])});
      continue;
    }
    seenAt[index] = number;
    read.line.line = number;
    result.lines.push_back(std::move(read.line));
  }
  return result;
}

}  // namespace brind
