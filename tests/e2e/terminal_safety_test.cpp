// Control bytes in BRIND.CFG reach the terminal only as glyphs, never as controls: a
// file written elsewhere cannot clear the screen, set the title, ring the bell or make
// the terminal answer into the editor's input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor_e2e.h"
#include "pty_session.h"
#include "record_bytes.h"

namespace brind::e2e {
namespace {

using test::Bytes;
using test::PutString;

// ESC Z asks the terminal to identify itself and ESC [ 5 n for its status (both answer
// into the input); CSI 2 J clears the screen; ESC ] 0 ; ... BEL sets the window title.
const std::string kSysOp = "Esc\x1bZ\x1b[5n";
const std::string kBbs =
    "Csi\x9b"
    "2J\x9b"
    "5n";
const std::string kProtocol =
    "\x1b]0;title\x07"
    "Bel\x07";
const std::string kCommand =
    "\x1b]2;cmd\x07"
    "x";

Bytes HostileRecord() {
  Bytes b(183, 0);
  PutString(b, 0, kSysOp);
  PutString(b, 51, kBbs);
  b[102] = 1;
  b[103] = 15;  // highlight, text, prompt, bar: the default colours
  b[105] = 11;
  b[107] = 9;
  b[109] = 1;
  PutString(b, 111, kProtocol);
  PutString(b, 132, kCommand);
  return b;
}

// The cells from a column on, joined.
std::string CellsFrom(const PtySession& s, int row, int column, int count) {
  std::string text;
  for (int c = column; c < column + count && c <= 80; ++c) text += s.Cell(row, c).text;
  return text;
}

// Code points of the C1 range (U+0080 to U+009F) in UTF-8: a UTF-8 terminal takes
// U+009B as CSI just as an 8-bit one takes the byte 9B.
bool HasEncodedC1(const std::string& wire) {
  for (std::size_t i = 0; i + 1 < wire.size(); ++i) {
    const auto lead = static_cast<unsigned char>(wire[i]);
    const auto next = static_cast<unsigned char>(wire[i + 1]);
    if (lead == 0xC2 && next >= 0x80 && next <= 0x9F) return true;
  }
  return false;
}

// Pieces of the file's strings that only the file could have put on the wire.
void ExpectNothingFromTheFileActsAsAControl(const std::string& wire) {
  EXPECT_EQ(wire.find("\x1bZ"), std::string::npos) << "ESC Z from the SysOp name";
  EXPECT_EQ(wire.find("\x1b[5n"), std::string::npos) << "a status request from the SysOp name";
  EXPECT_EQ(wire.find("\x1b]"), std::string::npos) << "an OSC sequence (title) from the file";
  EXPECT_EQ(wire.find('\x07'), std::string::npos) << "BEL: nothing rings";
  EXPECT_FALSE(HasEncodedC1(wire)) << "a C1 control in UTF-8";
}

SessionOptions EditorWith(const TempDir& dir, bool utf8) {
  SessionOptions options;
  options.program = CfgEditPath();
  options.directory = dir.path();
  options.utf8 = utf8;
  if (!utf8) options.env = {"LANG=C", "LC_ALL=C"};
  return options;
}

TEST(TerminalSafety, ControlBytesFromTheFileShowAsGlyphsOnAUtf8Terminal) {
  TempDir dir;
  dir.Write("BRIND.CFG", HostileRecord());
  PtySession s(EditorWith(dir, true));
  ASSERT_TRUE(s.WaitFor([&] { return AtSelect(s); }, kStartTimeout)) << s.ScreenText();
  // 27 is the left arrow, 155 the cent sign, 7 the bullet; the rest of each text
  // stands where it was written, so no byte moved the cursor.
  EXPECT_EQ(CellsFrom(s, 4, 35, 10), "Esc\u2190Z\u2190[5n ");
  EXPECT_EQ(CellsFrom(s, 5, 35, 10), "Csi\u00A22J\u00A25n ");
  EXPECT_EQ(CellsFrom(s, 8, 35, 15), "\u2190]0;title\u2022Bel\u2022 ");
  EXPECT_TRUE(AtSelect(s));

  // The same strings in the text fields of commands A and E.
  s.Send("A");
  ASSERT_TRUE(s.WaitFor([&] { return s.CursorRow() == 4; })) << s.ScreenText();
  s.WaitQuiet();
  EXPECT_EQ(CellsFrom(s, 4, 35, 9), "Esc\u2190Z\u2190[5n");
  s.Send("\r");
  ASSERT_TRUE(s.WaitFor([&] { return AtSelect(s); })) << s.ScreenText();
  s.Send("E\r");
  ASSERT_TRUE(s.WaitForScreen("Command Line : ")) << s.ScreenText();
  s.WaitQuiet();
  EXPECT_EQ(CellsFrom(s, 9, 25, 9), "\u2190]2;cmd\u2022x");
  s.Send("\r");
  ASSERT_TRUE(s.WaitFor([&] { return AtSelect(s); })) << s.ScreenText();
  s.Send("\r");
  ASSERT_EQ(s.WaitExit(kStartTimeout), 0);

  const std::string& wire = s.Wire();
  ExpectNothingFromTheFileActsAsAControl(wire);
  EXPECT_EQ(wire.find('\x9b'), std::string::npos) << "no byte 9B in UTF-8";
  // The fields gave the strings back as they were: the save wrote the same bytes.
  EXPECT_EQ(dir.Read("BRIND.CFG"), HostileRecord());
}

// A code page 437 terminal: 155 is its own glyph (the cent sign) and goes out as the byte
// 9B; 27 and 7 go out as printable look-alikes, one cell each.
TEST(TerminalSafety, ControlBytesFromTheFileShowAsGlyphsOnACp437Terminal) {
  TempDir dir;
  dir.Write("BRIND.CFG", HostileRecord());
  PtySession s(EditorWith(dir, false));
  ASSERT_TRUE(s.WaitFor([&] { return AtSelect(s); }, kStartTimeout)) << s.ScreenText();
  EXPECT_EQ(CellsFrom(s, 5, 35, 10), "Csi\u00A22J\u00A25n ");
  // ESC and BEL each took one cell, and the text after them stands where it belongs.
  EXPECT_EQ(CellsFrom(s, 4, 35, 3), "Esc");
  EXPECT_NE(s.Cell(4, 38).text, " ");
  EXPECT_EQ(s.Cell(4, 39).text, "Z");
  EXPECT_NE(s.Cell(4, 40).text, " ");
  EXPECT_EQ(CellsFrom(s, 4, 41, 4), "[5n ");
  EXPECT_EQ(CellsFrom(s, 8, 36, 8), "]0;title");
  EXPECT_NE(s.Cell(8, 35).text, " ");
  EXPECT_NE(s.Cell(8, 44).text, " ");
  EXPECT_EQ(CellsFrom(s, 8, 45, 3), "Bel");
  EXPECT_NE(s.Cell(8, 48).text, " ");
  EXPECT_EQ(s.RowText(1).substr(0, 18), " Brindovar v1.10a ");
  s.Send("\r");
  ASSERT_EQ(s.WaitExit(kStartTimeout), 0);
  ExpectNothingFromTheFileActsAsAControl(s.Wire());
  EXPECT_EQ(dir.Read("BRIND.CFG"), HostileRecord());
}

}  // namespace
}  // namespace brind::e2e
