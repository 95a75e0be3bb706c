// Screens as text for comparisons with literal rows, and the screens of a run by name.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "console/memory_backend.h"
#include "console/screen.h"

namespace brind::test {

// One row (1-based) as code page 437 bytes, all 80 cells.
std::string RowText(const ScreenState& screen, int row);
// The whole screen: its 25 rows, each followed by a line end, so that a failed
// comparison shows every row.
std::string ScreenText(const ScreenState& screen);
// One row of attributes, a character per cell from the legend; '?' for others.
std::string AttrRow(const ScreenState& screen, int row, const std::map<std::uint8_t, char>& legend);
// Text placed at 1-based columns on a blank 80-column row.
std::string Row(std::initializer_list<std::pair<int, std::string>> pieces, char fill = ' ');

// The screen shown while the program waited for the key that follows `keys` (as
// given to AddKeys): "the screen after C and Space". For runs whose every wait is
// a key read, one screen per key.
const ScreenState& ScreenAfterKeys(const MemoryBackend& backend, std::string_view keys);
// The screen shown just before the last one: the one that stood during a closing pause.
const ScreenState& ScreenBeforeTheLast(const MemoryBackend& backend);

}  // namespace brind::test
