// Fuzz target: any bytes as BRIND.CFG for cfgconvert.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "config/record.h"
#include "console/console.h"
#include "converter/converter.h"
#include "fuzz/fuzz_backend.h"
#include "fuzz/fuzz_support.h"

namespace {

using brind::fuzz::Bytes;
using brind::fuzz::Check;

// The converted record, worked out here byte by byte, independently of the converter.
Bytes Converted(const Bytes& legacy) {
  // Zero-filled first, so the unused tail of each string and every byte the steps below leave
  // alone must be zero in the converter's output too.
  Bytes out(brind::kConfigRecordSize, 0);
  for (const std::size_t at : {std::size_t{0}, std::size_t{51}}) {
    // The two strings lie at 0 and 51, a length byte and 50 characters each. A length byte of 200
    // counts as 50, so the copy stays inside its field.
    const std::size_t length = std::min<std::size_t>(legacy[at], 50);
    out[at] = static_cast<std::uint8_t>(length);
    std::copy_n(legacy.begin() + static_cast<std::ptrdiff_t>(at + 1), length,
                out.begin() + static_cast<std::ptrdiff_t>(at + 1));
  }
  // Nine bytes, 102 to 110, keep their offsets. Reading them needs a full legacy record, so the
  // caller checks the size first.
  std::copy(legacy.begin() + 102, legacy.begin() + 111, out.begin() + 102);
  const std::string protocol = "NotDefined";
  // The text has 10 characters: byte 111 becomes 10 and bytes 112 to 121 hold it.
  out[111] = static_cast<std::uint8_t>(protocol.size());
  std::copy(protocol.begin(), protocol.end(), out.begin() + 112);
  return out;
}

// One row without its trailing blanks.
std::string TrimmedRow(const brind::ScreenState& screen, int row) {
  std::string text = screen.RowText(row);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  brind::fuzz::UseMemoryDirectory();
  brind::fuzz::InstallThrowingEnd();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Bytes original(data, data + size);
  brind::fuzz::ClearDirectory();
  brind::fuzz::WriteFile("BRIND.CFG", original);
  brind::fuzz::FuzzBackend backend(0x07);
  brind::StartConsole(backend);
  const int code = brind::fuzz::RunUntilEnd([] { brind::RunConverter(); });
  // Must come before the screen checks, because the backend copies the last screen only at
  // shutdown.
  brind::StopConsole();

  // RunUntilEnd gives -1 when the body merely returns, so 0 also proves that the converter ended
  // the program itself.
  Check(code == 0, "every outcome ends with exit code 0");
  Check(brind::fuzz::DirectoryEntries() == std::vector<std::string>{"BRIND.CFG"},
        "BRIND.CFG is the only file afterwards");
  const auto file = brind::fuzz::ReadFile("BRIND.CFG");
  Check(file.has_value(), "BRIND.CFG is still there");
  const brind::ScreenState& screen = backend.lastPresented();
  if (original.size() != brind::kLegacyRecordSize) {
    Check(*file == original, "a file of another length is left unchanged");
    Check(TrimmedRow(screen, 2) == " \xFE BRIND.CFG is of unknown format!",
          "a file of another length is reported as of unknown format");
    return 0;
  }
  Check(*file == Converted(original), "the legacy record is converted field by field");
  Check(TrimmedRow(screen, 2) == " \xFE Converting..." && TrimmedRow(screen, 3) == " \xFE Done!",
        "a conversion is reported");
  return 0;
}
