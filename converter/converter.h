// cfgconvert: the legacy configuration converter and its program-wide state.
#pragma once

#include <string>
#include <string_view>

#include "config/record.h"
#include "files/record_file.h"

namespace brind {

// Everything the converter holds for the whole run. All zero when a run starts,
// so every byte of the new record that the conversion does not set is 0.
struct ConverterState {
  RecordFile probe;                 // BRIND.CFG with records of one byte: its length
  RecordFile legacy;                // BRIND.CFG with records of 111 bytes
  RecordFile newFile;               // BRIND.NEW with records of 183 bytes
  LegacyConfigRecord legacyRecord;  // the record read from BRIND.CFG
  ConfigRecord newRecord;           // the record written to BRIND.NEW
};

ConverterState& Converter();

// True when the named file exists and can be opened for reading and writing
// (a read-only file counts as absent); false for an empty name. Reads the
// pending error number instead of stopping on it, and leaves none pending.
// `whyNot`, when given, gets the reason a file that is there cannot be opened
// (empty when it is missing, or opens).
bool FileExists(std::string_view name, std::string* whyNot = nullptr);

// The new record for a legacy one: both names cut to 50 characters with zero
// bytes behind them, the flag and colours unchanged, protocol "NotDefined" with
// an empty command line, every other byte 0.
ConfigRecord ConvertRecord(const LegacyConfigRecord& legacy);

// The whole run on a started console; ends the program with exit code 0 after
// each outcome (converted, not found, unknown format).
[[noreturn]] void RunConverter();

}  // namespace brind
