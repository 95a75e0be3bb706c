// cfgconvert: the legacy configuration converter.
#pragma once

#include <string_view>

namespace brind {

// True when the named file exists and can be opened for reading and writing.
bool FileExists(std::string_view name);
// The whole run on a started console; ends the program (exit code 0 after each outcome).
[[noreturn]] void RunConverter();

}  // namespace brind
