// The screens of the benchmarks' reference programs: cfgedit's main screen, its 40-cell text
// field and its exit screen, drawn through a small interface that each terminal library
// implements, redrawn on every key as cfgedit does. Not part of the programs.
#pragma once

#include <algorithm>
#include <string>

#include "version/version.h"

namespace reference {

// The colour pairs: foreground on background, as PC colour numbers.
enum Pair { kTitle, kTitleBar, kBracket, kLetter, kText, kField, kBlank, kPairCount };
struct Colours {
  int fg;
  int bg;
};
constexpr Colours kPairs[kPairCount] = {
    {15, 1},  // title: highlight on bar
    {9, 1},   // the title's line: prompt on bar
    {1, 0},   // brackets: bar on black
    {9, 0},   // letters: prompt on black
    {15, 0},  // texts: highlight on black
    {9, 1},   // the field: prompt on bar
    {7, 0},   // the cleared screen
};

// The keys the references act on, whatever the library calls them.
enum Key {
  kOther,
  kEnter,
  kHome,
  kEnd,
  kLeft,
  kRight,
  kInsert,
  kDelete,
  kBackspace,
  kCtrlY,
  kResized,  // the terminal changed its size: what was drawn is drawn again
};

// What a library gives: `Put` text (UTF-8) at a 1-based row and column in a pair, `Erase`
// the screen in kBlank, `Show` the cursor at a place and bring the terminal up to date,
// `Read` one key (a printable character as itself in `ch`), `Pause` a while.
template <typename Screen>
void DrawMain(Screen& screen, const std::string& bbsName) {
  screen.Erase();
  const std::string title = std::string(" Brindovar v") + brind::kVersion + " ";
  screen.Put(1, 1, kTitle, title);
  screen.Put(1, 19, kTitleBar, "\u2502");
  screen.Put(1, 20, kTitle, " By Oskvarn Dulmetre of Pendlewick Productions               ");
  const char* labels[] = {"SysOp Name", "BBS Name", "Format Phone Number", "Brindovar Colors",
                          "External Protocol"};
  for (int i = 0; i < 5; ++i) {
    screen.Put(4 + i, 1, kBracket, "  [");
    screen.Put(4 + i, 4, kLetter, std::string(1, static_cast<char>('A' + i)));
    screen.Put(4 + i, 5, kBracket, "]  ");
    screen.Put(4 + i, 8, kText, labels[i]);
  }
  screen.Put(4, 35, kText, "NoName SysOp");
  screen.Put(5, 35, kText, bbsName);
  screen.Put(6, 35, kText, "Yes     (xxx) yyy-zzzz");
  screen.Put(7, 34, kText, " Highlight : 15 Text : 11 Prompt : 9  Bar : 1 ");
  screen.Put(8, 35, kText, "NotDefined");
  screen.Put(10, 1, kText, "Select : ");
}

// The field as cfgedit's EditText keeps it: overwrite and insert modes, Home, End, Left,
// Right, Delete, Backspace, Ctrl-Y; the whole field is put again after every key and the
// library sends what changed.
template <typename Screen>
std::string EditField(Screen& screen, std::string text, int width) {
  const std::string before = text;
  std::size_t offset = text.size();
  bool insert = false;
  for (;;) {
    std::string shown = text;
    shown.resize(std::max(shown.size(), static_cast<std::size_t>(width)), ' ');
    screen.Put(5, 35, kField, shown);
    screen.Show(5, 35 + static_cast<int>(offset));
    char ch = 0;
    const Key key = screen.Read(ch);
    if (key == kEnter) return text;
    if (key == kResized) DrawMain(screen, before);
    if (key == kHome) offset = 0;
    if (key == kEnd) offset = text.size();
    if (key == kLeft && offset > 0) --offset;
    if (key == kRight && offset < text.size()) ++offset;
    if (key == kInsert) insert = !insert;
    if (key == kDelete && offset < text.size()) text.erase(offset, 1);
    if (key == kBackspace && offset > 0) text.erase(--offset, 1);
    if (key == kCtrlY) {
      text.clear();
      offset = 0;
    }
    if (key != kOther || ch < 32 || ch > 126) continue;
    const bool full = static_cast<int>(text.size()) >= width;
    if (offset == text.size() && !full) {
      text += ch;
    } else if (offset < text.size() && insert && !full) {
      text.insert(offset, 1, ch);
    } else if (offset < text.size() && !insert) {
      text[offset] = ch;
    } else {
      continue;
    }
    ++offset;
  }
}

template <typename Screen>
void DrawExit(Screen& screen) {
  screen.Erase();
  std::string line;
  for (int i = 0; i < 5; ++i) line += "\u2500";
  screen.Put(1, 1, kBracket, line);
  screen.Put(1, 6, kLetter, "[");
  screen.Put(1, 7, kText, std::string("Brindovar v") + brind::kVersion);
  screen.Put(1, 23, kLetter, "]");
  line.clear();
  for (int i = 0; i < 57; ++i) line += "\u2500";
  screen.Put(1, 24, kBracket, line);
  screen.Put(2, 1, kLetter, "  \u25a0 ");
  screen.Put(2, 5, kText, "Saving Configuration...");
  screen.Show(3, 1);
  line.clear();
  for (int i = 0; i < 80; ++i) line += "\u2500";
  screen.Put(3, 1, kBracket, line);
  screen.Show(4, 1);
}

// The whole run: the main screen redrawn on every key, B edits the BBS name, Enter leaves
// through the exit screen and its one-second pause.
template <typename Screen>
void Run(Screen& screen) {
  std::string bbsName = "NoName BBS";
  for (;;) {
    DrawMain(screen, bbsName);
    screen.Show(10, 10);
    char ch = 0;
    const Key key = screen.Read(ch);
    if (key == kEnter) break;
    if (key == kOther && (ch == 'b' || ch == 'B')) bbsName = EditField(screen, bbsName, 40);
  }
  DrawExit(screen);
  screen.Pause();
}

}  // namespace reference
