// Control bytes in BRIND.CFG reach the terminal only as glyphs, never as controls: a
// file written elsewhere cannot clear the screen, set the title, ring the bell or make
// the terminal answer into the editor's input, on a UTF-8, a code page 437 or an 8-bit
// Latin-1 terminal, where bytes 128-159 are controls too.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/editor_e2e.h"
#include "tests/e2e/pty_session.h"
#include "tests/support/record_bytes.h"
#include "version/version.h"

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

enum class Terminal { kUtf8, kCp437, kLatin1 };

// The editor on a terminal of that kind, known as such by its name and the locale.
SessionOptions EditorWith(const TempDir& dir, Terminal terminal) {
  SessionOptions options;
  options.program = CfgEditPath();
  options.directory = dir.path();
  options.utf8 = terminal == Terminal::kUtf8;
  options.latin1 = terminal == Terminal::kLatin1;
  if (terminal == Terminal::kCp437) options.env = {"TERM=ansi", "LANG=C", "LC_ALL=C"};
  if (terminal == Terminal::kLatin1) options.env = {"TERM=xterm", "LANG=C", "LC_ALL=C"};
  return options;
}

// Every byte the renderer itself may send below 32 is ESC, CR, LF or BS; nothing on the
// wire is DEL or a byte 128-159.
void ExpectOnlyEightBitGraphics(const std::string& wire) {
  for (std::size_t i = 0; i < wire.size(); ++i) {
    const auto byte = static_cast<unsigned char>(wire[i]);
    SCOPED_TRACE(testing::Message() << "byte " << int{byte} << " at " << i);
    if (byte < 0x20) {
      EXPECT_TRUE(byte == 0x1B || byte == '\r' || byte == '\n' || byte == '\b');
    }
    EXPECT_NE(byte, 0x7F);
    EXPECT_FALSE(byte >= 0x80 && byte < 0xA0);
    if (testing::Test::HasFailure()) return;
  }
}

TEST(TerminalSafety, ControlBytesFromTheFileShowAsGlyphsOnAUtf8Terminal) {
  TempDir dir;
  dir.Write("BRIND.CFG", HostileRecord());
  PtySession s(EditorWith(dir, Terminal::kUtf8));
  ASSERT_TRUE(s.WaitFor([&] { return AtSelect(s); }, kStartTimeout)) << s.ScreenText();
  // Until the terminal has answered that it decodes UTF-8, glyphs whose UTF-8 holds a byte
  // 128-159 show as look-alikes; the answer brings the real ones.
  s.WaitFor([&] { return CellsFrom(s, 8, 35, 15) == "\u2190]0;title\u2022Bel\u2022 "; });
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

// A code page 437 terminal (a BBS client, by its name): 27 and 7 go out as printable
// look-alikes, one cell each, and so does 155 (the cent sign), whose byte 9B would be CSI
// to a terminal guessed wrong.
TEST(TerminalSafety, ControlBytesFromTheFileShowAsGlyphsOnACp437Terminal) {
  TempDir dir;
  dir.Write("BRIND.CFG", HostileRecord());
  PtySession s(EditorWith(dir, Terminal::kCp437));
  ASSERT_TRUE(s.WaitFor([&] { return AtSelect(s); }, kStartTimeout)) << s.ScreenText();
  EXPECT_EQ(CellsFrom(s, 5, 35, 10), "Csic2Jc5n ");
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
  EXPECT_EQ(s.RowText(1).substr(0, 18), " Brindovar v" + std::string(kVersion) + " ");
  s.Send("\r");
  ASSERT_EQ(s.WaitExit(kStartTimeout), 0);
  ExpectNothingFromTheFileActsAsAControl(s.Wire());
  ExpectOnlyEightBitGraphics(s.Wire());
  EXPECT_EQ(dir.Read("BRIND.CFG"), HostileRecord());
}

// Strings holding every byte 0-31 and 128-159 on an 8-bit Latin-1 terminal (an xterm +u8):
// on the wire no byte 128-159 and no control from the file, on the screen one printable
// cell for each byte, the line glyphs drawn whole by the line-drawing set; the fields give
// the bytes back unchanged.
TEST(TerminalSafety, EveryControlByteOfTheFileIsAGlyphOnALatin1Terminal) {
  std::string low;
  for (int byte = 0; byte < 32; ++byte) low += static_cast<char>(byte);
  std::string high;
  for (int byte = 128; byte < 160; ++byte) high += static_cast<char>(byte);
  Bytes record = HostileRecord();
  PutString(record, 0, low + high.substr(0, 18));      // 50 bytes
  PutString(record, 51, high.substr(18) + "\x1b[2J");  // the rest, and a plain CSI
  PutString(record, 111, high.substr(0, 20));
  PutString(record, 132, low.substr(1) + high.substr(20));
  TempDir dir;
  dir.Write("BRIND.CFG", record);
  PtySession s(EditorWith(dir, Terminal::kLatin1));
  ASSERT_TRUE(s.WaitFor([&] { return AtSelect(s); }, kStartTimeout)) << s.ScreenText();
  // Until the terminal has answered the probe, letters go out as ASCII look-alikes; the
  // answer brings the Latin-1 ones.
  s.WaitFor([&] { return CellsFrom(s, 5, 35, 1) == "\u00C6"; });
  // Box lines from the line-drawing set, letters in Latin-1, the rest as ASCII pictures:
  // every byte took one cell and what follows stands where it belongs.
  EXPECT_EQ(s.Cell(1, 19).text, "\u2502");
  EXPECT_EQ(CellsFrom(s, 5, 35, 19),
            "\u00C6\u00F4\u00F6\u00F2\u00FB\u00F9\u00FF\u00D6\u00DC\u00A2\u00A3\u00A5Pf<[2J ");
  EXPECT_EQ(CellsFrom(s, 6, 35, 4), "Yes ");  // row 5's text did not run into row 6
  const std::string sysOp = CellsFrom(s, 4, 35, 46);
  EXPECT_TRUE(sysOp.starts_with(" oOv")) << sysOp;
  EXPECT_NE(sysOp.find("\u00C7\u00FC\u00E9"), std::string::npos) << sysOp;  // Çüé: 80 81 82
  EXPECT_TRUE(AtSelect(s));

  // The same strings in the fields of commands A and E, then saved unchanged.
  s.Send("A");
  ASSERT_TRUE(s.WaitFor([&] { return s.CursorRow() == 4; })) << s.ScreenText();
  s.Send("\r");
  ASSERT_TRUE(s.WaitFor([&] { return AtSelect(s); })) << s.ScreenText();
  s.Send("E\r");
  ASSERT_TRUE(s.WaitForScreen("Command Line : ")) << s.ScreenText();
  s.Send("\r");
  ASSERT_TRUE(s.WaitFor([&] { return AtSelect(s); })) << s.ScreenText();
  s.Send("\r");
  ASSERT_EQ(s.WaitExit(kStartTimeout), 0);
  EXPECT_TRUE(s.WaitForText(
      1, 1, "\u2500\u2500\u2500\u2500\u2500[Brindovar v" + std::string(kVersion) + "]", 0ms))
      << s.RowText(1);

  const std::string& wire = s.Wire();
  ExpectOnlyEightBitGraphics(wire);
  ExpectNothingFromTheFileActsAsAControl(wire);
  // Every erase of the screen on the wire is the renderer's own, which turns autowrap off.
  for (std::size_t at = wire.find("\x1b[2J"); at != std::string::npos;
       at = wire.find("\x1b[2J", at + 1)) {
    EXPECT_EQ(wire.compare(at + 4, 5, "\x1b[?7l"), 0)
        << "the CSI of the BBS name reached the terminal";
  }
  EXPECT_NE(wire.find("\x1b(0"), std::string::npos) << "no line drawing";
  EXPECT_EQ(dir.Read("BRIND.CFG"), record);
}

}  // namespace
}  // namespace brind::e2e
