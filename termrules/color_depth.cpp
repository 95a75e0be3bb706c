// The colour depth from TERM, COLORTERM and BRIND_COLORS.
#include "termrules/color_depth.h"

#include "termrules/terminal_names.h"

namespace brind {
namespace {

// The Linux and BSD consoles and the BBS family have the VGA palette and know bright
// foregrounds as bold; the VT100/VT220 family knows only eight colours.
bool EightColours(std::string_view term) {
  return IsBbsClient(term) || StartsWithAny(term, {"linux", "cons", "vt"});
}

}  // namespace

ColorDepth ChooseColorDepth(std::string_view term, std::string_view colorTerm,
                            std::string_view colors) {
  if (colors == "16") return ColorDepth::kSixteen;
  if (colors == "256") return ColorDepth::k256;
  if (EqualsLowercase(colors, "24bit")) return ColorDepth::kRgb;
  // Their palette is the VGA one already; a COLORTERM inherited from another terminal says
  // nothing about them.
  if (EightColours(term)) return ColorDepth::kEight;
  if (colorTerm == "truecolor" || colorTerm == "24bit") return ColorDepth::kRgb;
  if (term.find("256col") != std::string_view::npos) return ColorDepth::k256;
  return ColorDepth::kSixteen;
}

}  // namespace brind
