// Writing and reading the "name = value" lines.
#include "brindcfg/settings_text.h"

#include <array>
#include <cstdlib>
#include <utility>

#include "brindcfg/locale_text.h"
#include "termrules/locale_charset.h"

namespace brind {
namespace {

// Writes a record as import text, and splits arriving import text into settings and errors. Add
// collects bytes up to a line feed, EndLine passes the finished line to ReadLine unless it is too
// long, and the outcome lands in read_ as a line or, through Fail, as an error. The line in
// progress lives in the reader between calls of Add, so a piece may end anywhere. Finish comes
// last: it closes a line that has no line feed and moves the result out.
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
// a backslash or a quote; `bytewise` where no such byte can be one (UTF-8 and the
// 8-bit sets), which spares the decoding.
std::size_t QuotedLength(std::string_view text, bool bytewise) {
  std::size_t length = 0;
  bool escaped = false;
  bool first = true;
  const auto step = [&](bool backslash, bool quote) {
    if (first) {
      first = false;
    } else if (escaped) {
      escaped = false;
    } else if (backslash) {
      escaped = true;
    } else if (quote) {
      return true;
    }
    return false;
  };
  if (bytewise) {
    for (const char c : text) {
      ++length;
      if (step(c == '\\', c == '"')) return length;
    }
    return text.size();
  }
  for (const LocaleChar& ch : DecodeLocale(text)) {
    length += ch.raw.size();
    if (step(ch.valid && ch.code == U'\\', ch.valid && ch.code == U'"')) return length;
  }
  return text.size();
}

struct LineResult {
  bool empty = false;
  bool failed = false;
  ImportLine line;
  std::string error;  // when failed and a reason was asked for
};

// The end of a value that is not quoted: a blank, or with `toComment` (a text, whose
// unquoted words are all its value) the blank before a comment, or the end of the line.
std::size_t UnquotedLength(std::string_view text, bool toComment) {
  std::size_t end = 0;
  while (end < text.size() && !IsBlank(text[end])) ++end;
  if (!toComment) return end;
  for (std::size_t at = end; at < text.size(); ++at) {
    if (text[at] == '#' && IsBlank(text[at - 1])) break;
    if (!IsBlank(text[at])) end = at + 1;
  }
  return end;
}

// Reads one line. The reason of a line that cannot be read is put into words only
// when `describe` asks for it: past the listed errors a line is only counted.
LineResult ReadLine(std::string_view text, bool describe, bool bytewise) {
  LineResult result;
  const auto fail = [&](auto&& words) {
    result.failed = true;
    if (describe) result.error = words();
    return result;
  };
  if (text.ends_with('\r')) text.remove_suffix(1);
  text = SkipBlanks(text);
  if (text.empty() || text.front() == '#') {
    result.empty = true;
    return result;
  }
  std::size_t nameEnd = 0;
  while (nameEnd < text.size() && !IsBlank(text[nameEnd]) && text[nameEnd] != '=') ++nameEnd;
  const std::string_view given = text.substr(0, nameEnd);
  const Setting* setting = SettingNamed(given);
  result.line.setting = setting;
  if (setting == nullptr)
    return fail([&] { return "no setting is called \"" + Excerpt(given) + "\""; });
  const std::string name(setting->name);
  text = SkipBlanks(text.substr(nameEnd));
  if (!text.starts_with('=')) return fail([&] { return name + ": no \"=\" after the name"; });
  text = SkipBlanks(text.substr(1));
  // Unquoted words given to a text are its value, which the value check refuses for
  // want of the quotes.
  const std::size_t valueEnd = text.starts_with('"')
                                   ? QuotedLength(text, bytewise)
                                   : UnquotedLength(text, setting->kind == SettingKind::kText);
  const std::string_view value = text.substr(0, valueEnd);
  const std::string_view rest = SkipBlanks(text.substr(valueEnd));
  if (value.empty()) return fail([&] { return name + ": no value after \"=\""; });
  if (!rest.empty() && rest.front() != '#')
    return fail([&] {
      return name + ": \"" + Excerpt(rest) + "\" after the value; a comment starts with #";
    });
  result.line.value.assign(value);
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

ImportReader::ImportReader() : bytewise_(MB_CUR_MAX == 1 || CharsetIsUtf8()) {}

void ImportReader::Add(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    const std::string_view piece = bytes.substr(0, end);
    if (end != std::string_view::npos && lineLength_ == 0) {
      // A whole line in this piece: read where it is.
      lineLength_ = piece.size();
      EndLine(piece.size() <= kLongestImportLine ? piece : std::string_view());
    } else {
      if (lineLength_ + piece.size() <= kLongestImportLine) line_.append(piece);
      lineLength_ += piece.size();
      if (end == std::string_view::npos) return;
      EndLine(line_);
    }
    bytes.remove_prefix(end + 1);
  }
}

ImportText ImportReader::Finish() {
  if (lineLength_ > 0) EndLine(line_);
  return std::move(read_);
}

void ImportReader::EndLine(std::string_view text) {
  const int number = number_++;
  const std::size_t length = std::exchange(lineLength_, 0);
  // Past the listed errors, a line that cannot be read is only counted.
  const bool describe = read_.errors.size() < kListedImportErrors;
  const auto fail = [&](auto&& words) {
    if (describe)
      read_.errors.push_back({number, words()});
    else
      ++read_.unlistedErrors;
  };
  if (length > kLongestImportLine) {
    fail([&] {
      return "the line is " + std::to_string(length) +
             " bytes long; no setting needs a line of more than " +
             std::to_string(kLongestImportLine);
    });
    line_.clear();
    return;
  }
  LineResult read = ReadLine(text, describe, bytewise_);
  line_.clear();  // its room is kept for the next line
  if (read.empty) return;
  if (read.failed) {
    fail([&] { return std::move(read.error); });
    return;
  }
  const auto index = static_cast<std::size_t>(read.line.setting - kSettings.data());
  if (seenAt_[index] != 0) {
    fail([&] {
      return std::string(read.line.setting->name) + " is given twice, also on line " +
             std::to_string(seenAt_[index]);
    });
    return;
  }
  seenAt_[index] = number;
  read.line.line = number;
  read_.lines.push_back(std::move(read.line));
}

ImportText ReadImportText(std::string_view text) {
  ImportReader reader;
  reader.Add(text);
  return reader.Finish();
}

}  // namespace brind
