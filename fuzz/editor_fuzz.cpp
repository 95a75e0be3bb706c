// Fuzz target: any bytes as BRIND.CFG for cfgedit, edited with keys from the input and saved.
//
// Input: two bytes giving the file's length L (little-endian, modulo 512), then
// L bytes of BRIND.CFG (fewer when the input ends first), then the keys. Enter
// keys follow them so that every command and the main loop end, and the record
// is saved.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "config/record.h"
#include "console/console.h"
#include "editor/editor.h"
#include "fuzz/fuzz_backend.h"
#include "fuzz/fuzz_support.h"
#include "tests/support/screen_text.h"

namespace {

using brind::fuzz::Bytes;
using brind::fuzz::Check;

constexpr std::size_t kMaxFile = 512;
constexpr std::string_view kClosingKeys = "\r\r\r\r\r\r\r";  // D needs five Enters to get out

using brind::test::RowText;

bool Blank(const brind::ScreenState& screen) {
  for (const brind::Cell& cell : screen.cells) {
    if (cell.ch != ' ') return false;
  }
  return true;
}

// A string field of the saved record is cut to its capacity, or it is the one read (never edited).
bool StringFieldSound(const Bytes& saved, const Bytes& original, std::size_t at,
                      std::size_t capacity) {
  if (saved[at] <= capacity) return true;
  for (std::size_t i = at; i <= at + capacity; ++i) {
    if (saved[i] != original[i]) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  brind::fuzz::UseMemoryDirectory();
  brind::fuzz::InstallThrowingEnd();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::size_t fileLength = 0;
  std::size_t at = 0;
  if (size >= 2) {
    fileLength = static_cast<std::size_t>(data[0] | (data[1] << 8)) % kMaxFile;
    at = 2;
  }
  fileLength = std::min(fileLength, size - at);
  const Bytes original(data + at, data + at + fileLength);
  std::string keys(reinterpret_cast<const char*>(data + at + fileLength), size - at - fileLength);
  keys += kClosingKeys;

  brind::fuzz::ClearDirectory();
  brind::fuzz::WriteFile("BRIND.CFG", original);
  brind::fuzz::FuzzBackend backend(0x07);
  backend.AddKeys(keys);
  brind::test::FakeClock clock;
  brind::SetClock(&clock);
  brind::StartConsole(backend);
  const int code = brind::fuzz::RunUntilEnd([] { brind::RunEditor(); });
  brind::StopConsole();
  brind::SetClock(nullptr);

  const auto file = brind::fuzz::ReadFile("BRIND.CFG");
  Check(file.has_value(), "BRIND.CFG is still there");
  if (original.size() < brind::kConfigRecordSize) {
    Check(code == 100, "a file shorter than a record stops with 100");
    Check(*file == original, "a file shorter than a record is left unchanged");
    Check(Blank(backend.lastPresented()), "nothing is drawn before the record was read");
    return 0;
  }
  Check(code == 0, "the run ends normally after the closing Enter keys");
  Check(file->size() == original.size(), "the save keeps the file's length");
  Check(std::equal(file->begin() + brind::kConfigRecordSize, file->end(),
                   original.begin() + brind::kConfigRecordSize),
        "the bytes behind the record stay as they were");
  const brind::ConfigBytes working = brind::Encode(brind::Editor().working);
  Check(std::equal(working.begin(), working.end(), file->begin()),
        "the file holds the working record");
  Check(StringFieldSound(*file, original, 0, 50) && StringFieldSound(*file, original, 51, 50) &&
            StringFieldSound(*file, original, 111, 20) &&
            StringFieldSound(*file, original, 132, 50),
        "an edited string is stored cut to its capacity");
  // Control codes in the strings show as glyphs and move nothing: the prompt is on row 10.
  Check(backend.presents() > 0, "the main screen is shown");
  const brind::ScreenState& first = backend.firstPresented();
  Check(first.cursorRow == 10 && first.cursorColumn == 10 &&
            RowText(first, 10).starts_with("Select : "),
        "the first main screen waits behind its prompt on row 10");
  Check(RowText(backend.lastPresented(), 3) == std::string(80, '\xC4'),
        "the exit banner is complete after the save");
  return 0;
}
