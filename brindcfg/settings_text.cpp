// Writing and reading the "name = value" lines.
#include "brindcfg/settings_text.h"

#include <array>
#include <utility>

#include "brindcfg/locale_text.h"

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
// a backslash or a quote.
std::size_t QuotedLength(std::string_view text) {
  // Counts bytes, not characters, because the caller cuts the text with it. For "a\"b" followed by
  // a comment it returns 6: the escaped quote is passed over and the last one ends the text.
  std::size_t length = 0;
  bool escaped = false;
  bool first = true;
  for (const LocaleChar& ch : DecodeLocale(text)) {
    length += ch.raw.size();
    // The opening quote is counted but not tested, or it would end the text at length 1.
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

// The line may be used only when empty is false and error is blank; after an error it can be
// partly filled.
struct LineResult {
  bool empty = false;
  ImportLine line;
  std::string error;
};

LineResult ReadLine(std::string_view text) {
  LineResult result;
  // Lines are cut at the line feed, so a CR LF ending leaves its CR here. IsBlank does not cover
  // it, and it would stick to an unquoted value.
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
    result.error = "no setting is called \"" + Excerpt(name) + "\"";
    return result;
  }
  text = SkipBlanks(text.substr(nameEnd));
  if (!text.starts_with('=')) {
    result.error = std::string(name) + ": no \"=\" after the name";
    return result;
  }
  text = SkipBlanks(text.substr(1));
  // An unquoted value ends only at a blank: 4#x is all value, while 4 #x is the value 4 and a
  // comment.
  std::size_t valueEnd = 0;
  if (text.starts_with('"')) {
    valueEnd = QuotedLength(text);
  } else {
    while (valueEnd < text.size() && !IsBlank(text[valueEnd])) ++valueEnd;
  }
  result.line.value.assign(text.substr(0, valueEnd));
  const std::string_view rest = SkipBlanks(text.substr(valueEnd));
  // A quoted empty text still has its two quotes here, so it counts as a value.
  if (result.line.value.empty()) {
    result.error = std::string(name) + ": no value after \"=\"";
  } else if (!rest.empty() && rest.front() != '#') {
    result.error =
        std::string(name) + ": \"" + Excerpt(rest) + "\" after the value; a comment starts with #";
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

void ImportReader::Add(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    const std::string_view piece = bytes.substr(0, end);
    // The test uses the full length so far, so once a piece is dropped no later piece of that line
    // is kept either.
    if (lineLength_ + piece.size() <= kLongestImportLine) line_.append(piece);
    lineLength_ += piece.size();
    if (end == std::string_view::npos) return;
    EndLine();
    bytes.remove_prefix(end + 1);
  }
}

ImportText ImportReader::Finish() {
  // A text that ends in a line feed leaves length 0 and adds no further line.
  if (lineLength_ > 0) EndLine();
  return std::move(read_);
}

void ImportReader::Fail(int number, std::string reason) {
  if (read_.errors.size() < kListedImportErrors)
    read_.errors.push_back({number, std::move(reason)});
  else
    ++read_.unlistedErrors;
}

void ImportReader::EndLine() {
  // Counted before any return, so blank and refused lines keep the numbers in step with the text.
  const int number = number_++;
  const std::size_t length = std::exchange(lineLength_, 0);
  const std::string line = std::exchange(line_, {});
  if (length > kLongestImportLine) {
    Fail(number, "the line is " + std::to_string(length) +
                     " bytes long; no setting needs a line of more than " +
                     std::to_string(kLongestImportLine));
    return;
  }
  LineResult read = ReadLine(line);
  if (read.empty) return;
  if (!read.error.empty()) {
    Fail(number, std::move(read.error));
    return;
  }
  // FindSetting returns an address inside kSettings, so the difference is the index. In seenAt_ 0
  // means not given yet, as lines count from 1.
  const auto index = static_cast<std::size_t>(read.line.setting - kSettings.data());
  if (seenAt_[index] != 0) {
    Fail(number, std::string(read.line.setting->name) + " is given twice, also on line " +
                     std::to_string(seenAt_[index]));
    return;
  }
  // Reached only by a line read without error, so a faulty line does not make a later good one a
  // duplicate.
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
