// What show and get print: every setting one a line, with colour names and swatches, or as
// JSON; one setting's value.
#pragma once

#include <string>

#include "config/record.h"
#include "config/settings.h"

namespace brind {

// Swatches: whether a colour's line ends with two cells in that colour, on a colour terminal.
enum class Swatches : bool { kNo, kYes };

// "name              value", a colour with its name in parentheses and, with swatches,
// the two cells after it.
std::string ShowLines(const ConfigRecord& record, Swatches swatches);

// One JSON object of every setting, in record order.
std::string ShowJson(const ConfigRecord& record);

// The value of one setting, and a line end.
std::string GetLine(const ConfigRecord& record, const Setting& setting);

}  // namespace brind
