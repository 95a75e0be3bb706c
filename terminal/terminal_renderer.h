// Brings a terminal up to date with the 80x25 model: only the cells that changed, with the fewest
// cursor moves and colour changes, in the terminal's character set and colours. Pure: model and
// terminal size in, escape bytes out.
#pragma once

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/screen.h"
#include "terminal/cell_looks.h"
#include "terminal/glyph_table.h"
#include "terminal/sgr_pen.h"
#include "terminal/terminal_profile.h"

namespace brind {

struct TerminalSize {
  int columns = kScreenColumns;
  int rows = kScreenRows;
  bool operator==(const TerminalSize&) const = default;
};

// What hands a terminal back: colours reset, the ASCII set again (Latin-1, which draws lines
// in the DEC set), the default cursor style (a steady block where blinking cursors can vanish;
// the Linux console's default; nothing where the terminal takes no cursor style), autowrap on,
// cursor visible. Constant bytes, so that a signal handler may send them.
std::string_view HandBackBytes(OutputEncoding encoding, CursorBlink cursor,
                               CursorSequences sequences = CursorSequences::kDecscusr);

// The orders an update may be sent in: the cheaper of the two, or one of them alone (to
// compare them).
enum class PaintOrder : std::uint8_t { kCheaper, kRows, kColours };

class TerminalRenderer {
 public:
  TerminalRenderer(OutputEncoding encoding, ColorDepth depth,
                   CursorBlink cursor = CursorBlink::kBlinking, TerminalEditing editing = {},
                   CursorSequences cursorSequences = CursorSequences::kDecscusr);

  OutputEncoding Encoding() const { return encoding_; }
  // Changes the output encoding; the next Render draws again only the cells whose bytes
  // differ in the new one (on the main screen, the title's line).
  void SetEncoding(OutputEncoding encoding);
  // While it is not known whether the terminal decodes the encoding (the start-up probe has
  // not answered), a glyph with a byte 128-159 in it, a C1 control to an 8-bit terminal,
  // goes out as its ASCII look-alike. Once known, the next Render draws those cells again.
  void SetProvisional(Provisional provisional);
  // The encoding whose hand-back bytes end what this renderer sends: while provisional,
  // Latin-1's, which also leave the line-drawing set, wherever that set may be on.
  OutputEncoding HandBackEncoding() const {
    return provisional_ == Provisional::kYes ? OutputEncoding::kLatin1 : encoding_;
  }
  void SetPaintOrder(PaintOrder order) { order_ = order; }
  // Forgets what the terminal shows (it was resumed, a write failed): the next
  // Render clears the terminal and draws every cell.
  void Invalidate() { valid_ = false; }

  // Appends to `out` what brings a terminal of `size` from what it last showed to
  // `screen`: the 80x25 screen at the top left, only what fits. The first call
  // (and the first after Invalidate or a size change) clears the terminal and turns
  // autowrap off: where the terminal erases in the current background, in the colours of
  // most blank cells (black on a terminal larger than the screen, which shows black beyond
  // it) and then draws what differs from that; elsewhere in black, and draws every cell.
  // A difference that would cost more than such a repaint is sent as the repaint.
  // An unchanged screen appends nothing; nor does a blank cell whose only change is its
  // foreground, which cannot be seen (unless the cursor has just come onto it). Where the
  // terminal has them, erase sequences stand for runs of blanks and a row whose change is a
  // shift of what it shows is shifted by inserting or deleting characters, whichever is
  // shortest. The cells go out in the cheaper of two orders: row by row, or one colour at a
  // time (every cell of one pen in one pass, joined by short moves); the terminal shows the
  // same cells either way.
  void Render(const ScreenState& screen, TerminalSize size, std::string& out);
  // Appends what hands the terminal back (HandBackBytes), the cursor left where the
  // model's cursor is, or as near as fits, when everything from there on is blank and black;
  // else at the start of a new line below the last row that shows anything
  // (HandBackBelowRow). From there on, and beyond the screen's last column on a wider
  // terminal, the terminal is erased in its own colours. What the terminal shows is then
  // unknown: a Render after it starts from a cleared terminal.
  void HandBack(std::string& out);
  // The row below which the hand-back starts a new line: the last one that shows anything,
  // when something shows after the cursor; 0 when the cursor stays where it is.
  int HandBackBelowRow() const;

  // The bytes a code goes out as, in the DEC line-drawing set where LineDrawing says so;
  // never a control code, never a byte 128-159 outside UTF-8.
  std::string_view Glyph(std::uint8_t code) const { return glyphs_[code].View(); }
  bool LineDrawing(std::uint8_t code) const { return glyphs_[code].lineDrawing; }

 private:
  // Characters inserted (ICH) or deleted (DCH) in one row: either from `at` to the end of
  // the line, or only within at..end, by a delete at one end of that span and an insert at
  // the other.
  struct Shift {
    int at = 0;
    int end = 0;  // last column that moves; 0: the whole rest of the line
    int count = 0;
    bool insert = false;
    // Within a span: the cursor saved at `at` (DECSC) and restored there (DECRC) instead of
    // moved back across the span.
    bool saveCursor = false;
  };
  // Everything a trial of a whole update may change, to be put back.
  struct Snapshot {
    std::array<Cell, kScreenColumns * kScreenRows> shown{};
    std::bitset<kScreenColumns * kScreenRows> stale;
    int cursorColumn = 0;
    int cursorRow = 0;
    bool penKnown = false;
    Pen pen{};
    bool lineDrawing = false;
    int cursorStyle = -1;
    int cursorVisible = -1;
    int finalColumn = 1;
    int finalRow = 1;
  };
  // The rows an update draws: which ones the terminal shows as they are, the blank end of
  // each, and the first row from which the rest of the screen is blank in one background.
  struct RowPlan;
  // What a trial of one row's update may change, to be put back.
  struct RowState {
    std::array<Cell, kScreenColumns> cells{};
    std::bitset<kScreenColumns> stale;
    int cursorColumn = 0;
    int cursorRow = 0;
    bool penKnown = false;
    Pen pen{};
    bool lineDrawing = false;
  };
  // The blanks at the end of a row of the model: from `start` on, all in background `bg`.
  struct BlankTail {
    int start = 0;
    int bg = -1;
  };

  // Whether a row's update may erase the blank rest of the screen from it on at once.
  enum class RestOfScreen : std::uint8_t { kKeep, kMayErase };
  // How far an erase reaches: to a column of its row, or on to the end of the screen.
  enum class EraseReach : std::uint8_t { kRow, kToScreenEnd };

  Snapshot Save() const;
  void Restore(const Snapshot& snapshot);
  // Changes the glyph table; the cells whose bytes differ in the new one are drawn again.
  void ChangeGlyphs(const GlyphTable& glyphs);
  // The two orders of drawing what differs: row by row (with shifts), and one pen at a time.
  void DrawInRowOrder(const ScreenState& screen, const RowPlan& plan, bool cleared,
                      std::string& out);
  // The cheaper of the two orders (or the one chosen), the cursor placed at the end.
  void DrawInCheaperOrder(const ScreenState& screen, const RowPlan& plan, bool cleared,
                          TerminalSize size, std::string& out);
  // The colour order ends with the cursor placed, as the orders of its passes are weighed.
  void DrawInColourOrder(const ScreenState& screen, const RowPlan& plan, TerminalSize size,
                         std::string& out);
  void DrawPasses(const ScreenState& screen, const RowPlan& plan,
                  const std::array<std::uint8_t, 256>& sorted, std::size_t pens, std::string& out);
  // The cell under the cursor in its own foreground, the cursor there, its visibility and
  // style.
  void PlaceCursor(const ScreenState& screen, TerminalSize size, std::string& out);
  // Clears the terminal for a full repaint; what it then shows is recorded.
  void Clear(const ScreenState& screen, TerminalSize size, std::string& out);
  // The attribute most blank cells have, which the terminal is cleared in.
  std::uint8_t ClearAttribute(const ScreenState& screen, TerminalSize size) const;
  // Whether the cell must be drawn: unknown, or looking other than the model.
  bool NeedsDraw(const ScreenState& screen, int column, int row) const;
  // Whether a blank's foreground counts at the cell: the cursor is on it and has just come
  // there (a blank that only changed its unseen colour under a cursor that stayed is not
  // drawn again).
  UnderCursor CursorCounts(const ScreenState& screen, int column, int row) const;
  // Draws what differs in one row; where `rest` allows, the blank rest of the screen from this
  // row on may be erased at once (then true is returned and nothing more needs drawing).
  // While a pass of the colour order runs (onlyAttr_ >= 0), only the cells of its pen are
  // drawn, blanks of its background among them.
  bool DrawRow(const ScreenState& screen, int row, BlankTail tail, RestOfScreen rest,
               std::string& out);
  // One erase sequence at (column, row) in background `bg`; the erased cells are recorded
  // up to column `last` of this row, and with kToScreenEnd every row below as well.
  void Erase(int column, int row, int bg, std::string_view sequence, int last, EraseReach reach,
             std::string& out);
  // Shifts the row by inserting or deleting characters where that costs fewer bytes.
  void ShiftRow(const ScreenState& screen, int row, BlankTail tail, std::string& out);
  bool ShiftFits(const Shift& shift, int row) const;
  void ApplyShift(const Shift& shift, int row, std::string& out);
  // The cell that inserted and erased cells show: blank in the current background, or
  // unknown where the terminal erases in its own.
  void FillShown(int column, int row);
  RowState SaveRow(int row) const;
  void RestoreRow(const RowState& state, int row);
  void Record(int column, int row, const Cell& cell);
  Pen PenFor(std::uint8_t attr) const { return brind::PenFor(attr, depth_); }
  void SetPen(const Pen& pen, std::string& out);
  // Appends a code's glyph, switching between the ASCII and the line-drawing set as it needs.
  void PutGlyph(std::uint8_t code, std::string& out);
  // Moves the terminal cursor to (column, row) the cheapest way.
  void MoveCursor(int column, int row, std::string& out);
  // Bytes of moving along row `row` from column `from` to `to` without leaving it;
  // `emit` appends them when set.
  int HorizontalMove(int from, int to, int row, std::string* emit);
  // Whether the terminal may show something at the cell other than a black blank.
  bool ShowsSomething(int column, int row) const;
  // Whether every cell from the final cursor position to the end is a black blank.
  bool RestIsBlank() const;
  // Bytes of writing the cells from..to-1 of row `row` again, which leaves the cursor at
  // `to`; a very large number when that would need another pen.
  int RewriteCost(int from, int to, int row) const;

  static std::size_t Index(int column, int row) {
    return static_cast<std::size_t>((row - 1) * kScreenColumns + column - 1);
  }
  Cell& Shown(int column, int row) { return shown_[Index(column, row)]; }
  const Cell& Shown(int column, int row) const { return shown_[Index(column, row)]; }
  int Columns() const { return std::min(kScreenColumns, size_.columns); }
  int Rows() const { return std::min(kScreenRows, size_.rows); }

  OutputEncoding encoding_;
  ColorDepth depth_;
  CursorBlink cursor_;
  TerminalEditing editing_;
  CursorSequences cursorSequences_;
  Provisional provisional_ = Provisional::kNo;
  PaintOrder order_ = PaintOrder::kCheaper;
  GlyphTable glyphs_{};

  // What the terminal shows, as far as it is known.
  bool valid_ = false;  // false: unknown, the next Render starts from a cleared terminal
  TerminalSize size_{};
  std::array<Cell, kScreenColumns * kScreenRows> shown_{};
  std::bitset<kScreenColumns * kScreenRows> stale_;  // cells whose content is not known
  int cursorColumn_ = 0;  // the terminal's cursor, 1-based; 0 when unknown
  int cursorRow_ = 0;
  bool penKnown_ = false;
  Pen pen_{};
  bool lineDrawing_ = false;  // the terminal draws ASCII with the DEC line-drawing set
  int cursorStyle_ = -1;      // cursor style number last set; -1 unknown
  int cursorVisible_ = -1;    // 1 shown, 0 hidden, -1 unknown
  int finalColumn_ = 1;       // where the cursor goes at the end: the model's, as near as fits
  int finalRow_ = 1;
  std::string trial_;        // the bytes of one way of updating a row, to compare their lengths
  std::string alternative_;  // the bytes of the other order of an update
  std::string orderTrial_;   // the bytes of one order of the colour passes
  std::string repaint_;      // the bytes of a repaint, weighed against a difference
  Snapshot bestOrder_;       // what the shortest order of the passes leaves
  // The pen (as an attribute) each cell is drawn with in the colour order; onlyAttr_ the one
  // of the pass that runs, -1 outside one.
  std::array<std::uint8_t, kScreenColumns * kScreenRows> passOf_{};
  int onlyAttr_ = -1;
  std::bitset<kScreenColumns * kScreenRows> later_;  // cells a later pass draws
  // Where the cursor was left by the last update; 0 when unknown. Whether this update leaves
  // it there, and what the cell under it showed before.
  int lastCursorColumn_ = 0;
  int lastCursorRow_ = 0;
  bool cursorStayed_ = false;
  Cell cursorCellBefore_{};
};

}  // namespace brind
