// Whole-file reads and writes for tests.
#include "tests/support/files.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace brind::test {

std::optional<Bytes> ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  // An existing but empty file passes this check and gives an empty Bytes, so a test can tell it
  // from a missing one.
  if (!in) return std::nullopt;
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

bool WriteFile(const std::string& name, const Bytes& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // After a failed open the write does nothing and the stream stays failed, so this one check
  // covers both steps.
  return static_cast<bool>(out);
}

std::string ReadText(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void WriteText(const std::string& name, const std::string& text) {
  // The temporary stream closes at the end of this statement, so the text is flushed before the
  // caller goes on.
  std::ofstream(name, std::ios::binary | std::ios::trunc) << text;
}

std::vector<std::string> DirectoryEntries(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace brind::test
