// Placeholder: the converter.
#include "converter.h"

#include "record_file.h"

namespace brind {
bool FileExists(std::string_view) { return false; }
void RunConverter() { EndProgram(0); }
}  // namespace brind
