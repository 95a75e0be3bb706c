// The benchmarks' reference drawn with termbox: the same screens as cfgedit's, through
// reference_screens.h. termbox has eight colours; a bright foreground is bold. Not part of the
// programs.
#include <termbox.h>
#include <unistd.h>

#include <string>

#include "bench/reference_screens.h"

namespace {

class TermboxScreen {
 public:
  void Erase() {
    tb_set_clear_attributes(Colour(7), Colour(0));
    tb_clear();
  }
  void Put(int row, int column, reference::Pair pair, const std::string& text) {
    const reference::Colours colours = reference::kPairs[pair];
    const uint16_t fg = Colour(colours.fg) | ((colours.fg & 8) != 0 ? TB_BOLD : 0);
    int x = column - 1;
    for (std::size_t i = 0; i < text.size();) {
      uint32_t ch = 0;
      i += static_cast<std::size_t>(tb_utf8_char_to_unicode(&ch, text.c_str() + i));
      tb_change_cell(x++, row - 1, ch, fg, Colour(colours.bg));
    }
  }
  void Show(int row, int column) {
    tb_set_cursor(column - 1, row - 1);
    tb_present();
  }
  reference::Key Read(char& ch) {
    tb_event event{};
    for (;;) {
      const int type = tb_poll_event(&event);
      if (type < 0) return reference::kEnter;
      if (type == TB_EVENT_RESIZE) return reference::kResized;
      if (type == TB_EVENT_KEY) break;
    }
    switch (event.key) {
      case TB_KEY_ENTER:
        return reference::kEnter;
      case TB_KEY_HOME:
        return reference::kHome;
      case TB_KEY_END:
        return reference::kEnd;
      case TB_KEY_ARROW_LEFT:
        return reference::kLeft;
      case TB_KEY_ARROW_RIGHT:
        return reference::kRight;
      case TB_KEY_INSERT:
        return reference::kInsert;
      case TB_KEY_DELETE:
        return reference::kDelete;
      case TB_KEY_BACKSPACE:
      case TB_KEY_BACKSPACE2:
        return reference::kBackspace;
      case TB_KEY_CTRL_Y:
        return reference::kCtrlY;
      default:
        break;
    }
    ch = event.ch < 128 ? static_cast<char>(event.ch) : 0;
    return reference::kOther;
  }
  void Pause() { sleep(1); }

 private:
  // PC colour numbers as termbox's: blue is bit 0 on the PC, bit 2 in ANSI order; termbox
  // counts from 1 (0 is the terminal's default).
  static uint16_t Colour(int pc) {
    const int ansi = ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2);
    return static_cast<uint16_t>(TB_BLACK + ansi);
  }
};

}  // namespace

int main() {
  if (tb_init() < 0) return 1;
  tb_select_output_mode(TB_OUTPUT_NORMAL);
  TermboxScreen screen;
  reference::Run(screen);
  tb_shutdown();
  return 0;
}
