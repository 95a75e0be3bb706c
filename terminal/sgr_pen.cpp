// SGR parameters for the VGA colours at each colour depth, and the shorter of two ways to a pen.
#include "terminal/sgr_pen.h"

#include <array>
#include <cstddef>

#include "terminal/escape_sequences.h"
#include "termrules/vga_palette.h"

namespace brind {
namespace {

// A short list of SGR parameters, built before it is known which form is shorter.
struct SgrParams {
  std::array<char, 64> text{};
  std::size_t length = 0;
  void Add(int n) {
    if (length + 11 > text.size()) return;  // never reached: at most 13 numbers of 3 digits
    if (length > 0) text[length++] = ';';
    length += WriteDigits(n, text.data() + length);
  }
};

enum class Layer : std::uint8_t { kForeground, kBackground };

void AddColor(SgrParams& params, int color, Layer layer, ColorDepth depth) {
  const bool background = layer == Layer::kBackground;
  switch (depth) {
    case ColorDepth::kEight:
      params.Add((background ? 40 : 30) + AnsiColor(color & 7));
      return;
    case ColorDepth::kSixteen:
      params.Add((background ? 40 : (color & 8) != 0 ? 90 : 30) + AnsiColor(color & 7));
      return;
    case ColorDepth::k256:
      params.Add(background ? 48 : 38);
      params.Add(5);
      params.Add(kVga256[static_cast<std::size_t>(color & 15)]);
      return;
    case ColorDepth::kRgb: {
      const Rgb& rgb = kVgaPalette[static_cast<std::size_t>(color & 15)];
      params.Add(background ? 48 : 38);
      params.Add(2);
      params.Add(rgb.red);
      params.Add(rgb.green);
      params.Add(rgb.blue);
      return;
    }
  }
}

void AppendSgr(const SgrParams& params, std::string& out) {
  out += "\x1b[";
  out.append(params.text.data(), params.length);
  out += 'm';
}

}  // namespace

void AppendPenChange(const Pen* from, const Pen& to, ColorDepth depth, std::string& out) {
  // With eight colours a bright foreground is its dark one, made bright by bold.
  const int fgMask = depth == ColorDepth::kEight ? 7 : 15;

  SgrParams full;
  full.Add(0);
  AddColor(full, to.fg, Layer::kForeground, depth);
  AddColor(full, to.bg, Layer::kBackground, depth);
  if (to.blink) full.Add(5);
  if (to.bold) full.Add(1);

  const SgrParams* chosen = &full;
  SgrParams delta;
  if (from != nullptr) {
    if (to.blink != from->blink) delta.Add(to.blink ? 5 : 25);
    if (to.bold != from->bold) delta.Add(to.bold ? 1 : 22);
    if (from->fg < 0 || (to.fg & fgMask) != (from->fg & fgMask))
      AddColor(delta, to.fg, Layer::kForeground, depth);
    if (to.bg != from->bg) AddColor(delta, to.bg, Layer::kBackground, depth);
    if (delta.length <= full.length) chosen = &delta;
  }
  AppendSgr(*chosen, out);
}

void AppendResetOnBlack(ColorDepth depth, std::string& out) {
  SgrParams black;
  black.Add(0);
  AddColor(black, 0, Layer::kBackground, depth);
  AppendSgr(black, out);
}

}  // namespace brind
