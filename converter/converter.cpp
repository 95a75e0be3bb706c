// cfgconvert's run: banner, existence and length tests, the conversion through BRIND.NEW.
#include "converter/converter.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "console/checked_output.h"
#include "console/console.h"
#include "files/entries.h"
#include "files/lock.h"
#include "runtime/program_end.h"
#include "version/version.h"

namespace brind {
namespace {

// Text attributes, set as whole bytes: all on black.
constexpr std::uint8_t kBlue = 0x01;
constexpr std::uint8_t kLightGrey = 0x07;
constexpr std::uint8_t kLightBlue = 0x09;
constexpr std::uint8_t kWhite = 0x0F;

constexpr std::uint8_t kBoxLine = 196;  // the horizontal box line
constexpr std::uint8_t kSquare = 254;   // the small square before each message

constexpr std::uint16_t kExistsRecordSize = 128;
constexpr std::int32_t kLegacyLength = static_cast<std::int32_t>(kLegacyRecordSize);

void DrawBanner() {
  SetTextAttribute(kBlue);
  PutCharsChecked(kBoxLine, 5);
  SetTextAttribute(kLightBlue);
  PutTextChecked("[");
  SetTextAttribute(kWhite);
  PutTextChecked(std::string("v1.01x -> v") + kVersion);
  SetTextAttribute(kLightBlue);
  PutTextChecked("]");
  SetTextAttribute(kBlue);
  PutCharsChecked(kBoxLine, 56);
  NewLineChecked();
}

// One message line: the light blue square, then the text in white.
void Report(std::string_view text) {
  SetTextAttribute(kLightBlue);
  PutTextChecked(" ");
  PutCharsChecked(kSquare, 1);
  SetTextAttribute(kWhite);
  PutTextChecked(text);
  NewLineChecked();
}

// The closing line and the end. `note`, when given, goes to standard error once the
// terminal is handed back: what the screen's words leave unsaid.
[[noreturn]] void EndWithClosingLine(int exitCode = kExitOk, std::string_view note = {}) {
  SetTextAttribute(kBlue);
  PutCharsChecked(kBoxLine, 79);
  NewLineChecked();
  SetTextAttribute(kLightGrey);
  if (!note.empty()) EndWithMessage(exitCode, note);
  EndProgram(exitCode);
}

// Holds BRIND.CFG (and the new file) against a cfgedit or a second cfgconvert for
// the whole run; a file in use is reported and left alone.
void HoldFile(const RecordFile& file) {
  LockHolder holder;
  if (HoldLock(file, &holder) == LockResult::kHeld) return;
  Report(" BRIND.CFG is in use by " + DescribeHolder(holder) + "!");
  EndWithClosingLine(kExitBusy);
}

// Reads the legacy record and writes the new one to BRIND.NEW, on the disk when closed.
void WriteNewFile() {
  ConverterState& state = Converter();
  BindName(state.legacy, "Brind.CFG");
  Check(OpenRecords(state.legacy, kLegacyRecordSize));
  // A BRIND.CFG that links to a file elsewhere (shared by several nodes) is converted
  // where that file is, so that every link to it finds the new record.
  BindBeside(state.newFile, state.legacy, "Brind.New");
  // Never written through: a stale BRIND.NEW, file or link, is only replaced.
  Check(CreateRecords(state.newFile, kConfigRecordSize, ExistingEntry::kReplace));
  HoldFile(state.newFile);
  KeepOwnership(state.newFile, state.legacy);
  LegacyBytes oldBytes{};
  Check(ReadRecord(state.legacy, oldBytes));
  Check(CloseRecords(state.legacy));
  state.legacyRecord = DecodeLegacy(oldBytes);

  state.newRecord = ConvertRecord(state.legacyRecord);
  const ConfigBytes newBytes = Encode(state.newRecord);
  Check(SeekRecord(state.newFile, 0));
  Check(WriteRecord(state.newFile, newBytes));
  Check(CloseRecords(state.newFile));
}

}  // namespace

ConverterState& Converter() {
  // Program-wide, as the DOS design's globals were: the three files and the two
  // records live from the banner to the rename.
  static ConverterState state;
  return state;
}

bool FileExists(std::string_view name, std::string* whyNot) {
  RecordFile file;
  BindName(file, name);
  // The one test whose failures are not a stop: they mean "not there". The close
  // also runs after a failed open, which leaves 103 pending.
  Unchecked(OpenRecords(file, kExistsRecordSize));
  const int openError = PendingIoError();
  if (whyNot != nullptr)
    *whyNot = openError != 0 && openError != 2 ? LastFailure().reason : std::string();
  const int error = TakePendingError(CloseRecords(file));
  return error == 0 && !name.empty();
}

ConfigRecord ConvertRecord(const LegacyConfigRecord& legacy) {
  ConfigRecord converted{};
  // The length byte, at most 50, and exactly that many characters; the bytes behind
  // them stay as they were in the new record (zero).
  converted.SysOpName.Assign(legacy.SysOpName.Chars());
  converted.BbsName.Assign(legacy.BbsName.Chars());
  converted.FormatPhoneNumber = legacy.FormatPhoneNumber;
  converted.ColorHighlight = legacy.ColorHighlight;
  converted.ColorText = legacy.ColorText;
  converted.ColorPrompt = legacy.ColorPrompt;
  converted.ColorBar = legacy.ColorBar;
  converted.ProtocolName.Assign("NotDefined");
  converted.ProtocolCommand.length = 0;
  return converted;
}

void RunConverter() {
  ConverterState& state = Converter();
  state.legacyRecord = LegacyConfigRecord{};
  state.newRecord = ConfigRecord{};

  ClearScreenChecked();
  DrawBanner();

  UpdateScreen();

  // Two entries that differ only in letter case: which one is meant is unknown. A
  // link that another user planted is not followed.
  Check(RefuseCaseTwins({kConfigFileName, kNewFileName}));
  Check(RefuseUntrustedLink(kConfigFileName));
  std::string whyNot;
  if (!FileExists(kConfigFileName, &whyNot)) {
    Report(" BRIND.CFG not found!");
    // A file that is there but cannot be written is no conversion's: say why.
    if (!whyNot.empty())
      EndWithClosingLine(kExitOk, std::string(kConfigFileName) + " cannot be opened for writing: " +
                                      whyNot + "; nothing converted");
    EndWithClosingLine();
  }

  // The format is told by the length alone: records of one byte count bytes.
  BindName(state.probe, kConfigFileName);
  Check(OpenRecords(state.probe, 1));
  HoldFile(state.probe);
  const std::int32_t length = Check(CountRecords(state.probe));
  if (length != kLegacyLength) {
    // The probe stays open; it is released when the program ends.
    Report(" BRIND.CFG is of unknown format!");
    if (length == static_cast<std::int32_t>(kConfigRecordSize))
      EndWithClosingLine(
          kExitOk, "BRIND.CFG is already in the current format (183 bytes); nothing to convert");
    // The size the open found, in full: the count stops at what 32 bits hold.
    EndWithClosingLine(kExitOk,
                       "BRIND.CFG is " + std::to_string(state.probe.openedSize) +
                           " bytes long, neither a v1.01x file (111 bytes) nor a current one (183 "
                           "bytes); it was left unchanged");
  }
  Check(CloseRecords(state.probe));
  Report(" Converting...");
  UpdateScreen();  // what the operator sees is true while the disk works

  WriteNewFile();
  Report(" Done!");
  UpdateScreen();

  // BRIND.CFG, or the file its link leads to, must still be the legacy file read: a
  // file another program put there meanwhile is not replaced. Then one atomic rename
  // over the old file: at every instant BRIND.CFG is either the legacy file or the
  // converted one, never missing. The directory is flushed after it; the new file
  // already is on the disk.
  Check(RefuseReplaced(state.legacy));
  BindBeside(state.newFile, state.legacy, kNewFileName);
  Check(ReplaceFile(state.newFile, state.legacy.linked ? std::string_view(state.legacy.location)
                                                       : std::string_view(kConfigFileName)));
  SetBreakExitCode(0);  // converted: a break from here on ends as the normal end does
  EndWithClosingLine();
}

}  // namespace brind
