// The benchmarks' reference: cfgedit's main screen, its 40-cell text field and its exit screen
// drawn with ncurses, redrawn on every key as cfgedit does, so that both can be measured by the
// same script on the same pseudo-terminal. Not part of the programs.
#include <curses.h>

#include <algorithm>
#include <clocale>
#include <string>

#include "version/version.h"

namespace {

// PC colour numbers as curses colours: blue is bit 0 on the PC, bit 2 in ANSI order.
short CursesColour(int pc) {
  const int ansi = ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2);
  return static_cast<short>(COLORS >= 16 ? ansi | (pc & 8) : ansi);
}

enum Pair : short { kTitle = 1, kTitleBar, kBracket, kLetter, kText, kField, kBlank };

void InitColours() {
  start_color();
  constexpr int kHighlight = 15, kPrompt = 9, kBar = 1, kGrey = 7;
  init_pair(kTitle, CursesColour(kHighlight), CursesColour(kBar));
  init_pair(kTitleBar, CursesColour(kPrompt), CursesColour(kBar));
  init_pair(kBracket, CursesColour(kBar), CursesColour(0));
  init_pair(kLetter, CursesColour(kPrompt), CursesColour(0));
  init_pair(kText, CursesColour(kHighlight), CursesColour(0));
  init_pair(kField, CursesColour(kPrompt), CursesColour(kBar));
  init_pair(kBlank, CursesColour(kGrey), CursesColour(0));
}

void Put(int row, int column, Pair pair, const char* text) {
  attrset(COLOR_PAIR(pair));
  mvaddstr(row - 1, column - 1, text);
}

std::string bbsName = "NoName BBS";

void DrawMain() {
  bkgdset(' ' | COLOR_PAIR(kBlank));
  erase();
  const std::string title = std::string(" Brindovar v") + brind::kVersion + " ";
  Put(1, 1, kTitle, title.c_str());
  Put(1, 19, kTitleBar, "\u2502");
  Put(1, 20, kTitle, " By Oskvarn Dulmetre of Pendlewick Productions               ");
  const char* labels[] = {"SysOp Name", "BBS Name", "Format Phone Number", "Brindovar Colors",
                          "External Protocol"};
  for (int i = 0; i < 5; ++i) {
    const char letter[] = {static_cast<char>('A' + i), 0};
    Put(4 + i, 1, kBracket, "  [");
    Put(4 + i, 4, kLetter, letter);
    Put(4 + i, 5, kBracket, "]  ");
    Put(4 + i, 8, kText, labels[i]);
  }
  Put(4, 35, kText, "NoName SysOp");
  Put(5, 35, kText, bbsName.c_str());
  Put(6, 35, kText, "Yes     (xxx) yyy-zzzz");
  Put(7, 34, kText, " Highlight : 15 Text : 11 Prompt : 9  Bar : 1 ");
  Put(8, 35, kText, "NotDefined");
  Put(10, 1, kText, "Select : ");
}

// The field as cfgedit's EditText keeps it: overwrite and insert modes, Home, End, Left,
// Right, Delete, Backspace, Ctrl-Y; the whole field is put again after every key and curses
// sends what changed.
std::string EditField(std::string text, int width) {
  std::size_t offset = text.size();
  bool insert = false;
  for (;;) {
    std::string shown = text;
    shown.resize(std::max(shown.size(), static_cast<std::size_t>(width)), ' ');
    Put(5, 35, kField, shown.c_str());
    move(4, 34 + static_cast<int>(offset));
    refresh();
    const int key = getch();
    if (key == '\r' || key == '\n' || key == KEY_ENTER) return text;
    if (key == KEY_HOME) offset = 0;
    if (key == KEY_END) offset = text.size();
    if (key == KEY_LEFT && offset > 0) --offset;
    if (key == KEY_RIGHT && offset < text.size()) ++offset;
    if (key == KEY_IC) insert = !insert;
    if (key == KEY_DC && offset < text.size()) text.erase(offset, 1);
    if ((key == KEY_BACKSPACE || key == 8 || key == 127) && offset > 0) text.erase(--offset, 1);
    if (key == 25) {
      text.clear();
      offset = 0;
    }
    if (key < 32 || key > 126) continue;
    const bool full = static_cast<int>(text.size()) >= width;
    if (offset == text.size() && !full) {
      text += static_cast<char>(key);
    } else if (offset < text.size() && insert && !full) {
      text.insert(offset, 1, static_cast<char>(key));
    } else if (offset < text.size() && !insert) {
      text[offset] = static_cast<char>(key);
    } else {
      continue;
    }
    ++offset;
  }
}

void DrawExit() {
  erase();
  Put(1, 1, kBracket, "\u2500\u2500\u2500\u2500\u2500");
  Put(1, 6, kLetter, "[");
  Put(1, 7, kText, (std::string("Brindovar v") + brind::kVersion).c_str());
  Put(1, 23, kLetter, "]");
  std::string line;
  for (int i = 0; i < 57; ++i) line += "\u2500";
  Put(1, 24, kBracket, line.c_str());
  Put(2, 1, kLetter, "  \u25a0 ");
  Put(2, 5, kText, "Saving Configuration...");
  move(2, 0);
  refresh();
  line.clear();
  for (int i = 0; i < 80; ++i) line += "\u2500";
  Put(3, 1, kBracket, line.c_str());
  move(3, 0);
  refresh();
}

}  // namespace

int main() {
  std::setlocale(LC_ALL, "");
  initscr();
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  InitColours();
  for (;;) {
    DrawMain();
    move(9, 9);
    refresh();
    const int key = getch();
    if (key == '\r' || key == '\n') break;
    if (key == 'b' || key == 'B') bbsName = EditField(bbsName, 40);
  }
  DrawExit();
  napms(1000);
  endwin();
  return 0;
}
