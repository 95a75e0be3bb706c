// Name resolution: one directory entry per name, found without regard to letter case.
#include "files/names.h"

#include <dirent.h>
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "files/publish.h"
#include "files/system_calls.h"

namespace brind {
namespace {

// Matches a name against the entries of its directory with ASCII letter case ignored, and turns
// the outcome into one path, a refusal or the name as written. FindTwins does the disk work: it
// opens the directory, lists it, probes a few likely spellings where listing is not permitted, and
// may complete an interrupted rename. The other resolvers build on it and decide what zero, one or
// several matches mean. Nothing is cached, so each call reads the directory anew.
char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}
char Upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

std::string TwinsText(const std::vector<std::string>& twins) {
  std::string text;
  for (std::size_t i = 0; i < twins.size(); ++i) {
    // Three names come out as "A, B and C": at i = 1 the separator is a comma, at i = 2 it is the
    // last one.
    if (i > 0) text += i + 1 == twins.size() ? " and " : ", ";
    text += twins[i];
  }
  return text + " differ only in letter case; rename or remove all but one";
}

// The spellings of `base` that DOS and Unix tools write: as given, BRIND.CFG,
// brind.cfg, Brind.cfg and Brind.CFG.
std::vector<std::string> Spellings(const std::string& base) {
  std::string upper = base;
  std::string lower = base;
  std::transform(base.begin(), base.end(), upper.begin(), Upper);
  std::transform(base.begin(), base.end(), lower.begin(), Lower);
  std::string capitalised = lower;
  if (!capitalised.empty()) capitalised[0] = Upper(capitalised[0]);
  std::string upperExtension = capitalised;
  // An offset found in `base` fits the other spellings too, because changing case byte by byte
  // keeps the length. "my.Cfg" yields my.Cfg, MY.CFG, my.cfg, My.cfg and My.CFG.
  if (const std::size_t dot = base.rfind('.'); dot != std::string::npos)
    std::transform(upperExtension.begin() + static_cast<std::ptrdiff_t>(dot), upperExtension.end(),
                   upperExtension.begin() + static_cast<std::ptrdiff_t>(dot), Upper);
  std::vector<std::string> all = {base, upper, lower, capitalised, upperExtension};
  std::vector<std::string> unique;
  for (std::string& s : all)
    if (std::find(unique.begin(), unique.end(), s) == unique.end()) unique.push_back(std::move(s));
  return unique;
}

// The spellings of `base` that are entries of the directory `dir`, one per entry.
std::vector<std::string> LookUpSpellings(int dir, const std::string& base) {
  std::vector<std::string> found;
  std::vector<std::pair<dev_t, ino_t>> seen;
  for (const std::string& spelling : Spellings(base)) {
    struct stat st;
    // A symbolic link counts as an entry itself, even when its target is missing.
    if (System().FStatAt(dir, spelling.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (std::find(seen.begin(), seen.end(), std::pair{st.st_dev, st.st_ino}) != seen.end())
      continue;  // one entry under several spellings: a file system that folds case
    seen.emplace_back(st.st_dev, st.st_ino);
    found.push_back(spelling);
  }
  return found;
}

}  // namespace

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Bytes outside A-Z and a-z must be identical, so accented letters in UTF-8 still differ by
  // case.
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // For "/x" the part before the slash is empty, so the root is named explicitly.
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

Twins FindTwins(const Start& start, std::string_view name) {
  Twins twins;
  const std::string path(name);
  const std::size_t slash = path.rfind('/');
  const std::string base = BaseOf(path);
  EntryProblem problem;
  const int dir = OpenDirectory(start, DirectoryOf(path), problem);
  if (dir < 0) return twins;
  // The directory stream takes over this second descriptor and CloseDir closes it; `dir` must stay
  // open for the spelling lookup and the restoring rename.
  const int listed = System().OpenAt(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  DIR* entries = listed >= 0 ? System().FdOpenDir(listed) : nullptr;
  if (entries == nullptr) {
    // Saved before Close, which may overwrite errno.
    const int err = errno;
    if (listed >= 0) System().Close(listed);
    if (err == EACCES || err == EPERM) {
      twins.unlistable = true;
      twins.names = LookUpSpellings(dir, base);
    }
  } else {
    std::string halfway;
    while (const dirent* entry = System().ReadDir(entries)) {
      const std::string_view candidate(entry->d_name);
      if (SameIgnoringCase(candidate, base)) twins.names.emplace_back(candidate);
      if (halfway.empty() && IsStaleHalfwayName(candidate, base)) halfway = candidate;
    }
    System().CloseDir(entries);
    // A change of letter case stopped between its two renames: the record is put back.
    if (twins.names.empty() && !halfway.empty() && RestoreHalfwayRename(dir, halfway, base))
      twins.names.push_back(base);
  }
  System().Close(dir);
  // Listing order is arbitrary; sorting keeps messages about ambiguous names stable.
  std::sort(twins.names.begin(), twins.names.end());
  // Gives back the caller's directory prefix: "etc/BRIND.CFG" matched by Brind.cfg becomes
  // "etc/Brind.cfg".
  if (slash != std::string::npos)
    for (std::string& twin : twins.names) twin = path.substr(0, slash + 1) + twin;
  return twins;
}

std::vector<std::string> CaseTwins(std::string_view name) {
  return FindTwins(Start{}, name).names;
}

std::string ResolveName(std::string_view name) {
  if (name.empty()) return {};
  std::vector<std::string> twins = CaseTwins(name);
  // An empty result therefore means either an empty name or an ambiguous one.
  if (twins.size() > 1) return {};
  return twins.empty() ? std::string(name) : std::move(twins.front());
}

bool ResolveForStep(const Start& start, std::string_view name, FileStep step, std::string& path,
                    std::string_view shownName, bool caseMatters) {
  const std::string_view shown = shownName.empty() ? name : shownName;
  // Cleared first, so a refusal never leaves an old path behind; an empty name succeeds with an
  // empty path.
  path.clear();
  if (name.empty()) return true;
  Twins twins = FindTwins(start, name);
  if (twins.names.size() == 1) {
    path = std::move(twins.names.front());
    return true;
  }
  if (twins.names.size() > 1) {
    FailStep(step, 5, shown, TwinsText(twins.names));
    return false;
  }
  // Reached only when no spelling was found; a single hit has already been accepted above.
  if (twins.unlistable && caseMatters) {
    FailStep(step, 5, shown,
             "its directory cannot be listed (Permission denied), so the letter case of the "
             "name cannot be checked; nothing was done");
    return false;
  }
  path.assign(name);
  return true;
}

StepDone RefuseCaseTwins(std::initializer_list<std::string_view> names) {
  for (std::string_view name : names) {
    const std::vector<std::string> twins = CaseTwins(name);
    // Stops at the first ambiguous name, so one failure is reported. The return value is the same
    // either way: the outcome travels through FailStep.
    if (twins.size() > 1) {
      FailStep(FileStep::kResolve, 5, name, TwinsText(twins));
      return {};
    }
  }
  return {};
}

}  // namespace brind
