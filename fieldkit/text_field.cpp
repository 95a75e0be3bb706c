// The one-line text field editor: overwrite and insert modes, cursor keys, Ctrl-Y.
#include "fieldkit/text_field.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "config/text_rules.h"
#include "console/console.h"
#include "console/keys.h"
#include "console/screen.h"

namespace brind {
namespace {

using key::kBackspace;
using key::kCtrlY;
using key::kDelete;
using key::kEnd;
using key::kEnter;
using key::kHome;
using key::kInsert;
using key::kLeft;
using key::kRight;

// The field never writes into the last column: a character there would wrap the
// cursor to the next row, after which its column no longer describes a place in
// the text. Output stops before it, and the cursor stays left of it.
constexpr int kLastFieldColumn = kScreenColumns - 1;

// Writes as much of text as fits before the last column of the screen. Every
// byte shows as its glyph, so that each takes exactly one cell: a stored text
// holding 8, 10 or 13 cannot move the cursor away from the place it describes.
void PutClipped(std::string_view text) {
  const int room = std::max(0, kLastFieldColumn + 1 - CursorColumn());
  PutGlyphs(text.substr(0, std::min(text.size(), static_cast<std::size_t>(room))));
}

void PutCharClipped(std::uint8_t ch) {
  if (CursorColumn() <= kLastFieldColumn) PutChar(ch);
}

void Spaces(int count) {
  const Text blank = PadRight(Text(), static_cast<std::int16_t>(std::clamp(count, 0, 255)));
  PutClipped(blank.Chars());
}

// The working text with the edits the keys make; positions count from 1.
class FieldText {
 public:
  explicit FieldText(const Text& initial) { text_.Assign(initial.Chars()); }

  std::size_t Length() const { return text_.Length(); }
  const Text& Value() const { return text_; }
  // The characters from position pos to the end (nothing when pos > Length()).
  std::string_view From(std::size_t pos) const {
    const std::string_view chars = text_.Chars();
    return pos > chars.size() ? std::string_view() : chars.substr(pos - 1);
  }

  void Clear() { text_.Assign({}); }

  void Remove(std::size_t pos) {
    const std::size_t n = Length();
    if (pos < 1 || pos > n) return;
    for (std::size_t i = pos; i < n; ++i) text_.bytes[i - 1] = text_.bytes[i];
    text_.length = static_cast<std::uint8_t>(n - 1);
  }

  void Insert(std::size_t pos, std::uint8_t ch) {
    const std::size_t n = Length();
    if (pos < 1 || pos > n + 1 || n >= Text::kCapacity) return;
    for (std::size_t i = n; i >= pos; --i) text_.bytes[i] = text_.bytes[i - 1];
    text_.bytes[pos - 1] = ch;
    text_.length = static_cast<std::uint8_t>(n + 1);
  }

  void Replace(std::size_t pos, std::uint8_t ch) {
    if (pos >= 1 && pos <= Length()) text_.bytes[pos - 1] = ch;
  }

 private:
  Text text_;
};

class Field {
 public:
  Field(const Text& initial, std::int16_t width, int startColumn)
      : text_(initial),
        width_(width),
        start_(startColumn),
        lastColumn_(std::max(startColumn, kLastFieldColumn)) {}

  // Shows the initial text whole, as far as the screen allows; the cursor ends after it.
  void ShowInitial() {
    PutClipped(text_.From(1));
    KeepCursorInField();
  }

  const Text& Value() const { return text_.Value(); }

  void Handle(std::uint8_t key) {
    if (key == key::kExtended) {
      HandleExtended(GetKey());
      return;
    }
    if (key == kBackspace) {
      Backspace();
      return;
    }
    if (key == kCtrlY) {
      ClearField();
      return;
    }
    if (IsTextCharacter(key)) Type(key);
  }

 private:
  int Column() const { return CursorColumn(); }
  // The cursor offset, kept within the text so that no edit reaches outside it.
  std::size_t Offset() const {
    const int offset = std::clamp(Column() - start_, 0, static_cast<int>(text_.Length()));
    return static_cast<std::size_t>(offset);
  }
  void Move(int column) { MoveTo(std::min(column, lastColumn_), CursorRow()); }
  void KeepCursorInField() {
    if (Column() > lastColumn_) MoveTo(lastColumn_, CursorRow());
  }
  // Redraws the characters from position pos to the end at the cursor.
  void RedrawFrom(std::size_t pos) { PutClipped(text_.From(pos)); }

  void Backspace() {
    const std::size_t offset = Offset();
    if (offset < 1) return;
    const int column = Column();
    text_.Remove(offset);
    Move(column - 1);
    RedrawFrom(offset);
    PutCharClipped(' ');
    Move(column - 1);
  }

  void ClearField() {
    text_.Clear();
    Move(start_);
    Spaces(width_);
    Move(start_);
  }

  // A character is taken while the text is shorter than the field; a full field
  // takes it only in overwrite mode over a character, which it replaces.
  bool Accepts(std::size_t offset) const {
    const std::size_t length = text_.Length();
    const std::size_t room =
        std::min<std::size_t>(static_cast<std::size_t>(std::max<int>(width_, 0)), Text::kCapacity);
    if (length < room) return true;
    return !insert_ && offset < length;
  }

  void Type(std::uint8_t ch) {
    const std::size_t offset = Offset();
    if (!Accepts(offset)) return;
    const int column = Column();
    if (offset < text_.Length()) {
      if (insert_) {
        text_.Insert(offset + 1, ch);
      } else {
        text_.Replace(offset + 1, ch);
      }
      RedrawFrom(offset + 1);
      Move(column + 1);
      return;
    }
    PutCharClipped(ch);
    text_.Insert(offset + 1, ch);
    KeepCursorInField();
  }

  void Delete() {
    const std::size_t offset = Offset();
    const int column = Column();
    if (offset >= 1) {
      text_.Remove(offset + 1);
      Move(column - 1);
      RedrawFrom(offset);
      PutCharClipped(' ');
      Move(column);
      return;
    }
    text_.Remove(1);
    RedrawFrom(1);
    PutCharClipped(' ');
    Move(column);
  }

  void HandleExtended(std::uint8_t scan) {
    const int column = Column();
    const int length = static_cast<int>(text_.Length());
    switch (scan) {
      case kHome:
        Move(start_);
        return;
      case kEnd:
        Move(start_ + length);
        return;
      case kInsert:
        insert_ = !insert_;
        if (insert_) {
          CursorShort();
        } else {
          CursorTall();
        }
        return;
      case kDelete:
        Delete();
        return;
      case kLeft:
        if (column > start_) Move(column - 1);
        return;
      case kRight:
        if (column < start_ + width_ && column < start_ + length) Move(column + 1);
        return;
      default:
        return;
    }
  }

  FieldText text_;
  int width_;
  int start_;
  int lastColumn_;  // the cursor never goes past this column
  bool insert_ = false;
};

}  // namespace

void CursorTall() {
  SetCursorShape(1, 5);
}
void CursorShort() {
  SetCursorShape(4, 5);
}

Text PadRight(const Text& text, std::int16_t width) {
  Text result;
  result.Assign(text.Chars());
  while (static_cast<int>(result.Length()) < width && result.Append(' ')) {
  }
  return result;
}

Text EditText(Text initial, std::int16_t width) {
  CursorTall();

  // Blank the field and go back to its first cell.
  const int first = CursorColumn();
  Spaces(width);
  MoveTo(first, CursorRow());

  Field field(initial, width, CursorColumn());
  field.ShowInitial();

  for (;;) {
    if (!KeyWaiting()) continue;
    const std::uint8_t key = GetKey();
    if (key == kEnter) break;
    field.Handle(key);
  }

  const Text result = field.Value();
  NewLine();
  CursorShort();
  return result;
}

}  // namespace brind
