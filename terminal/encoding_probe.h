// The start-up probe of the terminal's encoding: whether it decodes UTF-8.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace brind {

// The probe, where the cursor is: a cursor position request, one UTF-8 character (é,
// C3 A9), another request. A terminal that decodes UTF-8 advances one column, one that
// takes bytes as characters two (neither byte is a C1 control to one that reads them as
// ISO 8859). Then the cursor goes back and the cells are erased: the probe leaves no mark,
// and whatever the terminal showed before stays as it was.
inline constexpr std::string_view kEncodingProbe =
    "\x1b"
    "7\x1b[6n\xC3\xA9\x1b[6n\x1b"
    "8\x1b[2X";

// A cursor position report ("ESC [ row ; column R") in bytes: where it is, or a row of 0.
struct CursorReport {
  int row = 0;
  int column = 0;
  std::size_t begin = 0;
  std::size_t end = 0;
};
// The first report in bytes, or a row of 0.
CursorReport FindCursorReport(std::string_view bytes);

// The probe's verdict from its two reports: whether the terminal decodes UTF-8, or nothing
// when the reports say neither.
std::optional<bool> ProbeSaysUtf8(const CursorReport& before, const CursorReport& after);

}  // namespace brind
