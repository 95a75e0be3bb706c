// Renders the real screens of cfgedit and cfgconvert to SVG pictures, from the cells a
// pseudo-terminal shows when the programs run in it:
//
//   brind_screenshot <output directory>
//
// writes cfgedit.svg (the main screen on a fresh BRIND.CFG, waiting at "Select : ")
// and cfgconvert.svg (the screen after converting a v1.01x BRIND.CFG).
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/pty_session.h"

namespace brind::e2e {
namespace {

constexpr int kRows = 25;
constexpr int kColumns = 80;
constexpr int kCellWidth = 10;
constexpr int kCellHeight = 20;
constexpr int kBaseline = 15;  // from the top of a cell

// The sixteen PC text colours.
constexpr const char* kPalette[16] = {
    "#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA", "#AA5500", "#AAAAAA",
    "#555555", "#5555FF", "#55FF55", "#55FFFF", "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF"};

// The terminal's default colours are shown as light grey on black.
const char* Foreground(int colour) {
  return kPalette[colour >= 0 && colour < 16 ? colour : 7];
}
const char* Background(int colour) {
  return kPalette[colour >= 0 && colour < 16 ? colour : 0];
}

struct Picture {
  std::string title;
  std::vector<std::vector<ScreenCell>> cells;  // [row][column], 0-based
  bool cursor = false;
  int cursorRow = 1;
  int cursorColumn = 1;
  int cursorShape = 1;
};

Picture Capture(const PtySession& session, std::string title, bool withCursor) {
  Picture picture;
  picture.title = std::move(title);
  for (int r = 1; r <= kRows; ++r) {
    std::vector<ScreenCell> row;
    for (int c = 1; c <= kColumns; ++c) row.push_back(session.Cell(r, c));
    picture.cells.push_back(std::move(row));
  }
  picture.cursor = withCursor && session.CursorVisible();
  picture.cursorRow = session.CursorRow();
  picture.cursorColumn = session.CursorColumn();
  picture.cursorShape = session.CursorShape();
  return picture;
}

std::string Escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Box lines and the square are drawn as shapes, so that lines join across cells
// whatever font the viewer has.
bool DrawnAsShape(const std::string& text) {
  return text == "\u2500" || text == "\u2502" || text == "\u25A0";
}

void Shape(std::ostream& out, const std::string& text, int x, int y, const char* fill) {
  if (text == "\u2500") {
    out << "<rect x=\"" << x << "\" y=\"" << y + kCellHeight / 2 - 1 << "\" width=\"" << kCellWidth
        << "\" height=\"2\" fill=\"" << fill << "\"/>\n";
  } else if (text == "\u2502") {
    out << "<rect x=\"" << x + kCellWidth / 2 - 1 << "\" y=\"" << y << "\" width=\"2\" height=\""
        << kCellHeight << "\" fill=\"" << fill << "\"/>\n";
  } else {
    out << "<rect x=\"" << x + 2 << "\" y=\"" << y + 6 << "\" width=\"6\" height=\"6\" fill=\""
        << fill << "\"/>\n";
  }
}

std::string Svg(const Picture& picture) {
  const int width = kColumns * kCellWidth;
  const int height = kRows * kCellHeight;
  std::ostringstream out;
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height
      << "\" viewBox=\"0 0 " << width << ' ' << height << "\" xml:space=\"preserve\""
      << " font-family=\"'DejaVu Sans Mono', 'Liberation Mono', Consolas, monospace\""
      << " font-size=\"16.6\">\n"
      << "<title>" << Escaped(picture.title) << "</title>\n"
      << "<desc>" << kColumns << "x" << kRows
      << " text screen; blinking cells are underlined.</desc>\n"
      << "<rect width=\"" << width << "\" height=\"" << height << "\" fill=\"" << kPalette[0]
      << "\"/>\n";

  // Backgrounds: one rectangle per run of cells of the same colour, black left out.
  for (int r = 0; r < kRows; ++r) {
    const auto& row = picture.cells[static_cast<std::size_t>(r)];
    for (int c = 0; c < kColumns;) {
      const std::string colour = Background(row[static_cast<std::size_t>(c)].bg);
      int end = c + 1;
      while (end < kColumns && Background(row[static_cast<std::size_t>(end)].bg) == colour) ++end;
      if (colour != kPalette[0]) {
        out << "<rect x=\"" << c * kCellWidth << "\" y=\"" << r * kCellHeight << "\" width=\""
            << (end - c) * kCellWidth << "\" height=\"" << kCellHeight << "\" fill=\"" << colour
            << "\"/>\n";
      }
      c = end;
    }
  }

  // Text: one element per run of characters of the same colour and blink, every
  // character placed on its own cell.
  for (int r = 0; r < kRows; ++r) {
    const auto& row = picture.cells[static_cast<std::size_t>(r)];
    const int y = r * kCellHeight;
    for (int c = 0; c < kColumns;) {
      const ScreenCell& first = row[static_cast<std::size_t>(c)];
      if (first.text == " " || first.text.empty()) {
        ++c;
        continue;
      }
      if (DrawnAsShape(first.text)) {
        Shape(out, first.text, c * kCellWidth, y, Foreground(first.fg));
        ++c;
        continue;
      }
      // The run ends at a shape, another colour, or the last non-blank cell.
      int end = c;
      int lastInk = c;
      while (end < kColumns) {
        const ScreenCell& cell = row[static_cast<std::size_t>(end)];
        if (DrawnAsShape(cell.text) || Foreground(cell.fg) != Foreground(first.fg) ||
            cell.blink != first.blink) {
          break;
        }
        if (cell.text != " " && !cell.text.empty()) lastInk = end;
        ++end;
      }
      std::string text;
      std::string xs;
      for (int i = c; i <= lastInk; ++i) {
        const ScreenCell& cell = row[static_cast<std::size_t>(i)];
        if (cell.text.empty()) continue;  // the right half of a wide character
        text += cell.text;
        if (!xs.empty()) xs += ' ';
        xs += std::to_string(i * kCellWidth);
      }
      out << "<text x=\"" << xs << "\" y=\"" << y + kBaseline << "\" fill=\""
          << Foreground(first.fg) << '"' << (first.blink ? " text-decoration=\"underline\"" : "")
          << '>' << Escaped(text) << "</text>\n";
      c = lastInk + 1;
    }
  }

  if (picture.cursor) {
    const int x = (picture.cursorColumn - 1) * kCellWidth;
    const int y = (picture.cursorRow - 1) * kCellHeight;
    const bool underline = picture.cursorShape == 2;
    out << "<rect x=\"" << x << "\" y=\"" << (underline ? y + kCellHeight - 4 : y) << "\" width=\""
        << kCellWidth << "\" height=\"" << (underline ? 3 : kCellHeight) << "\" fill=\""
        << kPalette[7] << "\" opacity=\"" << (underline ? "1" : "0.6") << "\"/>\n";
  }
  out << "</svg>\n";
  return out.str();
}

void Write(const std::string& path, const std::string& content) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << content;
  if (!file.flush()) throw std::runtime_error("cannot write " + path);
  std::cout << "wrote " << path << '\n';
}

[[noreturn]] void Failed(const PtySession& session, const std::string& what) {
  throw std::runtime_error(what + "; the screen was:\n" + session.ScreenText());
}

// cfgedit on a directory without BRIND.CFG: it creates the default record and waits
// at "Select : ". Ctrl-Break (SIGTERM) ends it without saving.
Picture EditorScreen() {
  TempDir dir;
  SessionOptions options;
  options.program = CfgEditPath();
  options.directory = dir.path();
  PtySession session(options);
  // The main screen is complete once the cursor waits after "Select : ".
  const bool ready = session.WaitFor([&] {
    return session.RowText(10).starts_with("Select : ") && session.CursorRow() == 10 &&
           session.CursorColumn() == 10;
  });
  if (!ready) Failed(session, "cfgedit showed no main screen");
  session.Pump(100ms);
  Picture picture = Capture(session, "cfgedit: the main screen", true);
  session.Signal(SIGTERM);
  session.WaitExit();
  return picture;
}

// cfgconvert on a 111-byte BRIND.CFG: the banner, the two progress lines, the closing line.
Picture ConverterScreen() {
  TempDir dir;
  std::vector<unsigned char> legacy(111, 0);
  const auto place = [&](std::size_t at, std::string_view text) {
    legacy[at] = static_cast<unsigned char>(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
      legacy[at + 1 + i] = static_cast<unsigned char>(text[i]);
    }
  };
  place(0, "NoName SysOp");
  place(51, "NoName BBS");
  legacy[102] = 1;
  const unsigned char colours[8] = {15, 0, 11, 0, 9, 0, 1, 0};
  std::copy(std::begin(colours), std::end(colours), legacy.begin() + 103);
  dir.Write("BRIND.CFG", legacy);

  SessionOptions options;
  options.program = CfgConvertPath();
  options.directory = dir.path();
  PtySession session(options);
  const std::optional<int> code = session.WaitExit(10s);
  session.Pump(100ms);
  if (code != 0) Failed(session, "cfgconvert did not end with exit code 0");
  if (!session.WaitForScreen(" Done!", 1s)) Failed(session, "cfgconvert did not convert");
  const std::optional<std::vector<unsigned char>> converted = dir.Read("BRIND.CFG");
  if (!converted || converted->size() != 183) Failed(session, "BRIND.CFG was not converted");
  return Capture(session, "cfgconvert: after a conversion", false);
}

}  // namespace
}  // namespace brind::e2e

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: brind_screenshot <output directory>\n";
    return 2;
  }
  const std::string directory = argv[1];
  try {
    using namespace brind::e2e;
    Write(directory + "/cfgedit.svg", Svg(EditorScreen()));
    Write(directory + "/cfgconvert.svg", Svg(ConverterScreen()));
  } catch (const std::exception& e) {
    std::cerr << "brind_screenshot: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
