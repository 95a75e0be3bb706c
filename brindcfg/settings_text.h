// The text form of the settings that export writes and import reads:
//
//   # a comment
//   sysop-name = "Mira Ostholm"
//   format-phone = yes
//   bar-color = 4      # a comment after a value
//
// One setting a line, in any order; a text in double quotes with \\, \" and
// \xNN (its code page 437 code) escapes; blank lines and comments are skipped.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "brindcfg/settings.h"
#include "config/record.h"

namespace brind {

// Every setting of the record, in record order.
std::string ExportText(const ConfigRecord& record);

// A line of an import text that gives a setting a value.
struct ImportLine {
  int line = 0;  // from 1
  const Setting* setting = nullptr;
  std::string value;  // as written: a text with its quotes
};

// A line that cannot be read.
struct ImportError {
  int line = 0;
  std::string reason;
};

// No line that sets a value needs more: a name, a value of 50 characters written as
// \xNN escapes, and a comment. A longer line is refused as it is read, unkept.
inline constexpr std::size_t kLongestImportLine = 4096;
// Lines that cannot be read are listed up to this many; the rest are counted.
inline constexpr std::size_t kListedImportErrors = 10;

struct ImportText {
  std::vector<ImportLine> lines;
  std::vector<ImportError> errors;  // the first kListedImportErrors
  std::size_t unlistedErrors = 0;   // more lines that cannot be read
};

// Splits an import text into its settings as it arrives, in pieces of any size; the
// values are checked later, against the record they go into (CheckValue with
// ValueSyntax::kImport). What it keeps stays small whatever the input.
class ImportReader {
 public:
  // Takes the locale's character set as it is now, for every line.
  ImportReader();
  void Add(std::string_view bytes);
  // The last line, also without a line end; then what was read.
  ImportText Finish();

 private:
  // Reads the line that ends, `text` (the line as kept when it is too long).
  void EndLine(std::string_view text);

  ImportText read_;
  std::string line_;            // the line so far, while it is short enough to be kept
  std::size_t lineLength_ = 0;  // its length in bytes, also beyond what is kept
  int number_ = 1;              // its number, from 1
  std::array<int, kSettings.size()> seenAt_{};
  bool bytewise_;  // no byte of a multibyte character is a quote or a backslash
};

// A whole import text at once.
ImportText ReadImportText(std::string_view text);

}  // namespace brind
