// The two orders a screen may be sent in (row by row, one colour at a time) give the same
// screen on a real emulator, libvterm, cell by cell, on every kind of terminal and at every
// colour depth; the renderer sends the cheaper one. And the figures that must not grow: the
// first paint, the first key that changes nothing, a late verdict on the encoding.
#include <gtest/gtest.h>
#include <vterm.h>

#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "terminal/terminal_renderer.h"
#include "tests/e2e/editor_e2e.h"

namespace brind::e2e {
namespace {

using namespace std::chrono_literals;

// An emulator fed what one renderer sends.
class Emulator {
 public:
  explicit Emulator(bool utf8) : vt_(vterm_new(kScreenRows, kScreenColumns)) {
    vterm_set_utf8(vt_, utf8 ? 1 : 0);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
  }
  ~Emulator() { vterm_free(vt_); }
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  void Feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
  VTermScreenCell Cell(int column, int row) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    vterm_screen_convert_color_to_rgb(screen_, &cell.fg);
    vterm_screen_convert_color_to_rgb(screen_, &cell.bg);
    return cell;
  }
  VTermPos Cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos;
  }

 private:
  VTerm* vt_;
  VTermScreen* screen_;
};

// A screen like the editor's: a title bar with its line, menu rows in three colours, values,
// a blinking mark, a field in prompt on bar, box lines, the cursor after the prompt.
ScreenState MainScreen() {
  ScreenState s;
  for (Cell& cell : s.cells) cell = Cell{' ', 0x07};
  auto put = [&s](int column, int row, std::string_view text, std::uint8_t attr) {
    for (char ch : text) s.At(column++, row) = Cell{static_cast<std::uint8_t>(ch), attr};
  };
  put(1, 1, std::string(80, ' '), 0x1F);
  put(1, 1, " Brindovar v1.10a ", 0x1F);
  s.At(19, 1) = Cell{179, 0x19};
  put(20, 1, " By Oskvarn Dulmetre of Pendlewick Productions", 0x1F);
  for (int i = 0; i < 5; ++i) {
    put(3, 4 + i, "[", 0x01);
    put(4, 4 + i, std::string(1, static_cast<char>('A' + i)), 0x09);
    put(5, 4 + i, "]", 0x01);
    put(8, 4 + i, "Label", 0x0F);
    put(35, 4 + i, "Value \x82t\x9C", 0x0F);
  }
  put(40, 9, "*", 0x8E);
  put(1, 10, "Select : ", 0x0F);
  s.cursorColumn = 10;
  s.cursorRow = 10;
  return s;
}

ScreenState FieldScreen() {
  ScreenState s = MainScreen();
  for (int column = 35; column <= 74; ++column) s.At(column, 5) = Cell{' ', 0x19};
  const std::string text = "NoName BBS";
  for (std::size_t i = 0; i < text.size(); ++i)
    s.At(35 + static_cast<int>(i), 5).ch = static_cast<std::uint8_t>(text[i]);
  s.cursorColumn = 45;
  s.cursorRow = 5;
  return s;
}

ScreenState ExitScreen() {
  ScreenState s;
  for (Cell& cell : s.cells) cell = Cell{' ', 0x0F};
  for (int column = 1; column <= 80; ++column) {
    s.At(column, 1) = Cell{196, 0x01};
    s.At(column, 3) = Cell{196, 0x01};
  }
  s.At(3, 2) = Cell{254, 0x09};
  s.cursorColumn = 1;
  s.cursorRow = 4;
  return s;
}

TEST(PaintOrder, BothOrdersShowTheSameScreen) {
  struct Case {
    const char* name;
    OutputEncoding encoding;
    ColorDepth depth;
    TerminalEditing editing;
  };
  constexpr TerminalEditing kXterm{
      .eraseInBackground = true, .eraseCharacters = true, .insertDelete = true, .saveCursor = true};
  constexpr TerminalEditing kBbs{
      .eraseInBackground = true, .eraseCharacters = true, .insertDelete = true};
  constexpr TerminalEditing kTmux{.insertDelete = true, .saveCursor = true};
  const Case cases[] = {
      {"xterm-256color", OutputEncoding::kUtf8, ColorDepth::k256, kXterm},
      {"xterm-16color", OutputEncoding::kUtf8, ColorDepth::kSixteen, kXterm},
      {"24-bit", OutputEncoding::kUtf8, ColorDepth::kRgb, kXterm},
      {"Linux console, eight colours", OutputEncoding::kUtf8, ColorDepth::kEight, kXterm},
      {"xterm, 8-bit Latin-1", OutputEncoding::kLatin1, ColorDepth::kSixteen, kXterm},
      {"ansi and syncterm, code page 437", OutputEncoding::kCp437, ColorDepth::kSixteen, kBbs},
      {"tmux", OutputEncoding::kUtf8, ColorDepth::k256, kTmux},
      {"ansi.sys: every cell", OutputEncoding::kCp437, ColorDepth::kSixteen, {}},
  };
  const PaintOrder orders[] = {PaintOrder::kRows, PaintOrder::kColours, PaintOrder::kCheaper};
  const ScreenState screens[] = {MainScreen(), FieldScreen(), MainScreen(), ExitScreen()};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool utf8 = c.encoding == OutputEncoding::kUtf8;
    std::array<std::unique_ptr<Emulator>, 3> emulators;
    std::array<std::unique_ptr<TerminalRenderer>, 3> renderers;
    for (std::size_t o = 0; o < 3; ++o) {
      emulators[o] = std::make_unique<Emulator>(utf8);
      renderers[o] = std::make_unique<TerminalRenderer>(c.encoding, c.depth, CursorBlink::kBlinking,
                                                        c.editing);
      renderers[o]->SetPaintOrder(orders[o]);
    }
    for (std::size_t step = 0; step < std::size(screens) + 1; ++step) {
      SCOPED_TRACE(testing::Message() << "update " << step);
      // The last update is a full repaint of the last screen.
      const ScreenState& screen = screens[std::min(step, std::size(screens) - 1)];
      std::array<std::size_t, 3> bytes{};
      for (std::size_t o = 0; o < 3; ++o) {
        if (step == std::size(screens)) renderers[o]->Invalidate();
        std::string out;
        renderers[o]->Render(screen, {80, 25}, out);
        bytes[o] = out.size();
        emulators[o]->Feed(out);
      }
      // From the same terminal (a full paint) the renderer sends the cheaper order; later
      // updates start from what each order left.
      if (step == 0 || step == std::size(screens)) {
        EXPECT_LE(bytes[2], std::min(bytes[0], bytes[1])) << bytes[0] << " " << bytes[1];
      }
      for (int row = 1; row <= kScreenRows; ++row) {
        for (int column = 1; column <= kScreenColumns; ++column) {
          const VTermScreenCell rows = emulators[0]->Cell(column, row);
          // A cell never written and one written with a space look the same.
          auto shown = [](const VTermScreenCell& cell) {
            return cell.chars[0] == 0 ? std::uint32_t{' '} : cell.chars[0];
          };
          const bool blank = shown(rows) == ' ';
          const bool underCursor = column == screen.cursorColumn && row == screen.cursorRow;
          for (std::size_t o = 1; o < 3; ++o) {
            const VTermScreenCell other = emulators[o]->Cell(column, row);
            ASSERT_EQ(shown(other), shown(rows)) << "column " << column << " row " << row;
            ASSERT_TRUE(vterm_color_is_equal(&other.bg, &rows.bg))
                << "column " << column << " row " << row;
            ASSERT_EQ(other.attrs.blink, rows.attrs.blink) << "column " << column << " row " << row;
            // A blank's foreground cannot be seen, except under the cursor.
            if (!blank || underCursor) {
              ASSERT_TRUE(vterm_color_is_equal(&other.fg, &rows.fg))
                  << "column " << column << " row " << row;
              ASSERT_EQ(other.attrs.bold, rows.attrs.bold) << "column " << column << " row " << row;
            }
          }
        }
      }
      for (std::size_t o = 0; o < 3; ++o) {
        EXPECT_EQ(emulators[o]->Cursor().row, screen.cursorRow - 1);
        EXPECT_EQ(emulators[o]->Cursor().col, screen.cursorColumn - 1);
      }
    }
  }
}

// The editor's own first paint at fixed terminals, probe, keypad mode and cursor codes
// included, with the probe answered at once; the first key that changes nothing sends
// nothing at all; a verdict of code page 437 that comes late (the terminal never answers)
// draws only the title's line again.
TEST(PaintOrder, TheEditorsPaintsCostNoMoreThanThis) {
  // The harness answers the probe at once, but on a busy machine the answer can still
  // reach the editor after its first paint: the bounds are those of an answer that came
  // late (496, 459 and 444 B when it comes in time, as docs/performance.md shows).
  struct Case {
    const char* term;
    bool answers;
    std::size_t firstPaint;  // the bytes until the first key, at most
  };
  const Case cases[] = {
      {"xterm-256color", true, 536},
      {"xterm-16color", true, 489},
      {"ansi", true, 474},
      {"syncterm", false, 480},  // first paint 449 B, then the title's line in code page 437
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    TempDir dir;
    SessionOptions options = EditorIn(dir, {std::string("TERM=") + c.term, "LANG=C.UTF-8"});
    options.answers = c.answers;
    options.utf8 = std::string_view(c.term).starts_with("xterm");
    PtySession s(options);
    ASSERT_TRUE(WaitForSelect(s)) << s.ScreenText();
    s.WaitQuiet(c.answers ? 200ms : 800ms);
    EXPECT_LE(s.Wire().size(), c.firstPaint);
    const std::size_t before = s.Wire().size();
    s.Send("7");
    s.WaitQuiet(200ms);
    EXPECT_EQ(s.Wire().size(), before);
    EXPECT_TRUE(AtSelect(s));
    s.Send("\r");
    EXPECT_EQ(s.WaitExit(10s), 0);
  }
}

}  // namespace
}  // namespace brind::e2e
