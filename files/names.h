// Names of a directory resolved without regard to letter case.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "files/entries.h"
#include "files/step_result.h"

namespace brind {

// The entries of a name's directory that equal its last component without regard to
// letter case, in byte order, each as a path like the name. Two or more mean the name
// is ambiguous: the steps refuse it. Where the directory may be searched but not
// listed, the spellings a DOS or Unix tool would have written (as given, upper case,
// lower case, capitalised, capitalised with an upper-case extension) are looked up
// instead and `unlistable` is set.
struct Twins {
  std::vector<std::string> names;
  bool unlistable = false;
};
Twins FindTwins(const Start& start, std::string_view name);
std::vector<std::string> CaseTwins(std::string_view name);
// The name that `name` reaches: the one entry that matches without regard to letter
// case, else the name as written. Empty when two or more entries match.
std::string ResolveName(std::string_view name);
// Fails with 5 (pending, step kResolve) when any of the names is ambiguous, so
// that a program can refuse before it touches a file; no disk step is counted.
StepDone RefuseCaseTwins(std::initializer_list<std::string_view> names);

// For the file layer's steps.
// Resolves the name of a step into `path`; fails the step with 5 when it is ambiguous,
// and when its directory cannot be listed and none of the spellings looked up is there:
// the letter case of the name cannot be checked, so nothing is created under it.
// `caseMatters` false: a name of the program's own (a new file that replaces whatever
// has its name) is taken as written there.
bool ResolveForStep(const Start& start, std::string_view name, FileStep step, std::string& path,
                    std::string_view shownName = {}, bool caseMatters = true);
bool SameIgnoringCase(std::string_view a, std::string_view b);
// The directory part of a path: "." for a bare name.
std::string DirectoryOf(const std::string& path);
// The last component of a path.
std::string BaseOf(const std::string& path);

}  // namespace brind
