// The benchmarks' reference drawn with S-Lang's screen management: the same screens as
// cfgedit's, through reference_screens.h, in the terminal's own sixteen colours. Not part of
// the programs.
#include <slang.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "bench/reference_screens.h"

namespace {

volatile std::sig_atomic_t resized = 0;

void OnResize(int) {
  resized = 1;
}

class SlangScreen {
 public:
  SlangScreen() {
    static char kNames[16][16] = {"black",     "blue",          "green",       "cyan",
                                  "red",       "magenta",       "brown",       "lightgray",
                                  "gray",      "brightblue",    "brightgreen", "brightcyan",
                                  "brightred", "brightmagenta", "yellow",      "white"};
    for (int pair = 0; pair < reference::kPairCount; ++pair) {
      const reference::Colours colours = reference::kPairs[pair];
      SLtt_set_color(pair + 1, nullptr, kNames[colours.fg], kNames[colours.bg]);  // NOLINT
    }
  }
  // Blank in the virtual screen; the library sends what changed.
  void Erase() {
    SLsmg_set_color(reference::kBlank + 1);
    SLsmg_gotorc(0, 0);
    SLsmg_erase_eos();
  }
  void Put(int row, int column, reference::Pair pair, const std::string& text) {
    SLsmg_set_color(static_cast<SLsmg_Color_Type>(pair + 1));
    SLsmg_gotorc(row - 1, column - 1);
    std::string copy = text;  // the library takes a writable string
    SLsmg_write_string(copy.data());
  }
  void Show(int row, int column) {
    SLsmg_gotorc(row - 1, column - 1);
    SLsmg_refresh();
  }
  reference::Key Read(char& ch) {
    // Waits without waking until a key comes or the terminal is resized.
    while (SLang_input_pending(-60000) <= 0) {
      if (resized != 0) {
        resized = 0;
        SLtt_get_screen_size();
        SLsmg_reinit_smg();
        return reference::kResized;
      }
    }
    const int key = SLkp_getkey();
    switch (key) {
      case '\r':
      case SL_KEY_ENTER:
        return reference::kEnter;
      case SL_KEY_HOME:
        return reference::kHome;
      case SL_KEY_END:
        return reference::kEnd;
      case SL_KEY_LEFT:
        return reference::kLeft;
      case SL_KEY_RIGHT:
        return reference::kRight;
      case SL_KEY_IC:
        return reference::kInsert;
      case SL_KEY_DELETE:
        return reference::kDelete;
      case SL_KEY_BACKSPACE:
      case 8:
      case 127:
        return reference::kBackspace;
      case 25:
        return reference::kCtrlY;
      default:
        break;
    }
    ch = key > 0 && key < 128 ? static_cast<char>(key) : 0;
    return reference::kOther;
  }
  void Pause() { sleep(1); }
};

}  // namespace

int main() {
  SLutf8_enable(-1);
  SLtt_get_terminfo();
  if (SLkp_init() == -1 || SLang_init_tty(-1, 0, 0) == -1) return 1;
  struct sigaction action {};
  action.sa_handler = OnResize;
  sigemptyset(&action.sa_mask);
  sigaction(SIGWINCH, &action, nullptr);  // no SA_RESTART: the wait for input returns
  if (SLsmg_init_smg() == -1) return 1;
  {
    SlangScreen screen;
    reference::Run(screen);
  }
  SLsmg_reset_smg();
  SLang_reset_tty();
  return 0;
}
