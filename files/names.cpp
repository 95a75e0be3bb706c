// Name resolution: one directory entry per name, found without regard to letter case.
#include "files/names.h"

#include <dirent.h>

#include <algorithm>

#include "files/system_calls.h"

namespace brind {
namespace {

// Folds only A to Z, whatever the locale: bytes outside ASCII must match exactly, so names that
// differ in the case of an accented letter are no twins.
char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

std::string TwinsText(const std::vector<std::string>& twins) {
  std::string text;
  for (std::size_t i = 0; i < twins.size(); ++i) {
    // Two names read "A and a"; with three, a comma follows the first and "and" precedes the last.
    if (i > 0) text += i + 1 == twins.size() ? " and " : ", ";
    text += twins[i];
  }
  return text + " differ only in letter case; rename or remove all but one";
}

}  // namespace

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // "a/b/c" gives "a/b"; for "/x" the part before the slash is empty, so the root is named
  // outright.
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool ResolveForStep(std::string_view name, FileStep step, std::string& path) {
  path = ResolveName(name);
  // An empty path means ambiguity only when the name was not empty; an empty name passes on as an
  // empty path.
  if (!path.empty() || name.empty()) return true;
  FailStep(step, 5, name, TwinsText(CaseTwins(name)));
  return false;
}

std::vector<std::string> CaseTwins(std::string_view name) {
  std::vector<std::string> twins;
  const std::string path(name);
  const std::size_t slash = path.rfind('/');
  // Only the last component is matched without regard to case; the directory part is used as
  // written.
  const std::string_view base = slash == std::string::npos ? name : name.substr(slash + 1);
  DIR* dir = System().OpenDir(DirectoryOf(path).c_str());
  // A directory that cannot be opened counts as having no match, so ResolveName returns the name
  // as written.
  if (dir == nullptr) return twins;
  while (const dirent* entry = System().ReadDir(dir)) {
    const std::string_view candidate(entry->d_name);
    if (SameIgnoringCase(candidate, base)) twins.emplace_back(candidate);
  }
  System().CloseDir(dir);
  // Directory order is arbitrary; sorting keeps the failure text stable.
  std::sort(twins.begin(), twins.end());
  if (slash != std::string::npos)
    for (std::string& twin : twins) twin = path.substr(0, slash + 1) + twin;
  return twins;
}

std::string ResolveName(std::string_view name) {
  if (name.empty()) return {};
  std::vector<std::string> twins = CaseTwins(name);
  // An exact spelling among the twins does not win.
  if (twins.size() > 1) return {};
  return twins.empty() ? std::string(name) : std::move(twins.front());
}

StepDone RefuseCaseTwins(std::initializer_list<std::string_view> names) {
  for (std::string_view name : names) {
    const std::vector<std::string> twins = CaseTwins(name);
    if (twins.size() > 1) {
      FailStep(FileStep::kResolve, 5, name, TwinsText(twins));
      // Stops at the first ambiguous name; the caller learns of it from the pending error, as both
      // returns are alike.
      return {};
    }
  }
  return {};
}

}  // namespace brind
