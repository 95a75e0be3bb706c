// The lines on standard error and the names of files in them.
#include "brindcfg/run_result.h"

#include "brindcfg/locale_text.h"

namespace brind {

void Say(RunResult& result, std::string_view message) {
  result.err += "brindcfg: " + std::string(message) + "\n";
}

std::string InDirectory(const std::optional<std::string>& directory, std::string_view name) {
  std::string path;
  if (directory && !directory->empty()) {
    path = *directory;
    if (!path.ends_with('/')) path += '/';
  }
  path += name;
  return Printable(path);
}

}  // namespace brind
