// show's lines and JSON with the swatches of the colours, and get's line.
#include "brindcfg/output.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "brindcfg/settings.h"
#include "termrules/color_depth.h"
#include "termrules/vga_palette.h"

namespace brind {
namespace {

std::string_view Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// Two cells in the colour on a colour terminal, in the colours cfgedit would send it
// (ChooseColorDepth): 24-bit colour, the 256-colour palette, else the sixteen colours.
std::string Swatch(int color) {
  const std::string_view term = Variable("TERM");
  if (term.empty() || term == "dumb") return {};
  const auto index = static_cast<std::size_t>(color);
  char sgr[32];
  switch (ChooseColorDepth(term, Variable("COLORTERM"), Variable(kColorsVariable))) {
    case ColorDepth::kRgb: {
      const Rgb& rgb = kVgaPalette[index];
      std::snprintf(sgr, sizeof sgr, "\x1b[48;2;%d;%d;%dm", rgb.red, rgb.green, rgb.blue);
      break;
    }
    case ColorDepth::k256:
      std::snprintf(sgr, sizeof sgr, "\x1b[48;5;%dm", kVga256[index]);
      break;
    case ColorDepth::kSixteen:
    case ColorDepth::kEight:
      // A background has no bold: the bright ones as SGR 100-107 on eight-colour terminals too.
      std::snprintf(sgr, sizeof sgr, "\x1b[%dm", (color < 8 ? 40 : 100) + AnsiColor(color));
      break;
  }
  return std::string(sgr) + "  \x1b[0m";
}

}  // namespace

std::string ShowLines(const ConfigRecord& record, Swatches swatches) {
  std::string out;
  for (const Setting& setting : kSettings) {
    std::string line(setting.name);
    const std::string value = FormatValue(record, setting, TextForm::kShown);
    if (!value.empty()) {
      line.resize(18, ' ');
      line += value;
    }
    if (setting.kind == SettingKind::kColor) {
      const int color = ColorOf(record, setting);
      if (!ColorName(color).empty()) {
        line += " (";
        line += ColorName(color);
        line += ')';
      }
      if (const std::string swatch =
              swatches == Swatches::kYes && color >= 0 && color <= 15 ? Swatch(color) : "";
          !swatch.empty()) {
        line += ' ';
        line += swatch;
      }
    }
    out += line + "\n";
  }
  return out;
}

std::string ShowJson(const ConfigRecord& record) {
  std::string out = "{\n";
  for (std::size_t i = 0; i < kSettings.size(); ++i) {
    out += "  \"" + std::string(kSettings[i].name) +
           "\": " + FormatValue(record, kSettings[i], TextForm::kJson);
    out += i + 1 < kSettings.size() ? ",\n" : "\n";
  }
  return out + "}\n";
}

std::string GetLine(const ConfigRecord& record, const Setting& setting) {
  return FormatValue(record, setting, TextForm::kShown) + "\n";
}

}  // namespace brind
