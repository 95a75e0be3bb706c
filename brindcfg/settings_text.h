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

struct ImportText {
  std::vector<ImportLine> lines;
  std::vector<ImportError> errors;
};

// Splits an import text into its settings; the values are checked later, against
// the record they go into (CheckValue with ValueSyntax::kImport).
ImportText ReadImportText(std::string_view text);

}  // namespace brind
