// cfgedit's start-up, main loop and exit.
#include <string>

#include "console/checked_output.h"
#include "console/console.h"
#include "console/keys.h"
#include "editor/editor.h"
#include "fieldkit/clock_services.h"
#include "files/entries.h"
#include "files/fault_seam.h"
#include "files/lock.h"
#include "runtime/program_end.h"
#include "version/version.h"

namespace brind {
namespace {

using key::kEnter;

void ReadWorkingRecord(RecordFile& file) {
  ConfigBytes bytes{};
  Check(SeekRecord(file, 0));
  const StepDone read = ReadRecord(file, bytes);
  // A file of the older format says what to do about it.
  if (PendingIoError() == 100 && file.openedSize == static_cast<std::int64_t>(kLegacyRecordSize))
    FailStep(FileStep::kRead, 100, file.name, kLegacyFileAdvice);
  Check(read);
  Editor().working = DecodeConfig(bytes);
}

void WriteWorkingRecord(RecordFile& file) {
  const ConfigBytes bytes = Encode(Editor().working);
  Check(SeekRecord(file, 0));
  Check(WriteRecord(file, bytes));
}

// One editor at a time: a second one, started while this one runs, would
// overwrite this one's changes at its save (or lose its own).
void HoldFile(const RecordFile& file) {
  LockHolder holder;
  if (HoldLock(file, &holder) == LockResult::kHeld) return;
  EndWithMessage(kExitBusy, std::string(kConfigFileName) + " is in use by " +
                                DescribeHolder(holder) + "; try again later");
}

std::uint8_t UpperCase(std::uint8_t key) {
  return (key >= 'a' && key <= 'z') ? static_cast<std::uint8_t>(key - 32) : key;
}

}  // namespace

EditorState& Editor() {
  // Program-wide, as the DOS design's globals were: the working record, the file
  // and the palette are shared by the start-up, every command and the save.
  static EditorState state;
  return state;
}

void StartEditor() {
  EditorState& editor = Editor();
  editor.working = ConfigRecord{};
  // Two entries that differ only in letter case: which one is meant is unknown. A
  // link that another user planted is not followed.
  Check(RefuseCaseTwins({kConfigFileName}));
  Check(RefuseUntrustedLink(kConfigFileName));
  BindName(editor.file, kConfigFileName);
  // The one open whose failure is not a stop: without a file there is a new one.
  if (TakePendingError(OpenRecords(editor.file, kConfigRecordSize)) != 0) {
    Check(CreateRecords(editor.file, kConfigRecordSize));
    HoldFile(editor.file);
    editor.working = DefaultConfigRecord();
    WriteWorkingRecord(editor.file);
  } else {
    HoldFile(editor.file);
  }
  ReadWorkingRecord(editor.file);
}

bool RunPass() {
  EditorState& editor = Editor();
  const ConfigRecord& r = editor.working;
  editor.palette = ScreenPalette{r.ColorHighlight, r.ColorPrompt, r.ColorBar};
  const ScreenPalette& p = editor.palette;

  ClearScreenChecked();
  DrawMainScreen();
  editor.menuKey = GetKey();
  SetColors(p.bar, p.prompt);
  RunMenuCommand(UpperCase(editor.menuKey));
  SetColors(0, p.highlight);
  return editor.menuKey == kEnter;
}

void SaveAndExit() {
  EditorState& editor = Editor();
  const ScreenPalette& p = editor.palette;

  ClearScreenChecked();
  SetColors(0, p.bar);
  PutCharsChecked(196, 5);
  SetColors(0, p.prompt);
  PutTextChecked("[");
  SetColors(0, p.highlight);
  PutTextChecked(std::string("Brindovar v") + kVersion);
  SetColors(0, p.prompt);
  PutTextChecked("]");
  SetColors(0, p.bar);
  PutCharsChecked(196, 57);
  SetColors(0, p.prompt);
  PutTextChecked("  ");
  PutCharsChecked(254, 1);
  PutTextChecked(" ");
  SetColors(0, p.highlight);
  PutTextChecked("Saving Configuration...");
  NewLineChecked();
  UpdateScreen();  // shown before the disk is touched: a slow save shows what it is doing

  // A file that another program put in BRIND.CFG's place meanwhile is not saved into:
  // nobody would read the record there.
  Check(RefuseReplaced(editor.file));
  WriteWorkingRecord(editor.file);
  Check(CloseRecords(editor.file));
  ReleaseLocks();       // saved and closed: a script started during the pause finds it free
  SetBreakExitCode(0);  // saved: a break from here on ends as the normal end does

  SetColors(0, p.bar);
  PutCharsChecked(196, 80);
  Pause(ExitPauseMilliseconds(1000));  // the test build may shorten it
  SetTextAttribute(0x07);
  EndProgram(0);
}

void RunEditor() {
  StartEditor();
  while (!RunPass()) {
  }
  SaveAndExit();
}

}  // namespace brind
