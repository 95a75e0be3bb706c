// Files of the current directory for tests: read and written whole, outside the code under test.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tests/support/record_bytes.h"

namespace brind::test {

// The bytes of a file; nothing when it cannot be opened.
std::optional<Bytes> ReadFile(const std::string& name);
// Creates or truncates the file with exactly these bytes; false when that failed.
bool WriteFile(const std::string& name, const Bytes& bytes);
// The same as text, for files compared with string literals; empty when missing.
std::string ReadText(const std::string& name);
void WriteText(const std::string& name, const std::string& text);
// The names in a directory (the current one by default), in byte order.
std::vector<std::string> DirectoryEntries(const std::string& directory = ".");

}  // namespace brind::test
