// Names of the current directory resolved without regard to letter case.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "files/step_result.h"

namespace brind {

// Every entry of the directory whose name equals `name` without regard to letter
// case, in byte order. Two or more mean the name is ambiguous: the steps refuse it.
std::vector<std::string> CaseTwins(std::string_view name);
// The name in the current directory that `name` reaches: the one entry that
// matches without regard to letter case, else the name as written. Empty when
// two or more entries match.
std::string ResolveName(std::string_view name);
// Fails with 5 (pending, step kResolve) when any of the names is ambiguous, so
// that a program can refuse before it touches a file; no disk step is counted.
StepDone RefuseCaseTwins(std::initializer_list<std::string_view> names);

// For the file layer's steps.
// Resolves the name of a step into `path`; fails the step with 5 when it is ambiguous.
bool ResolveForStep(std::string_view name, FileStep step, std::string& path);
bool SameIgnoringCase(std::string_view a, std::string_view b);
// The directory part of a path: "." for a bare name.
std::string DirectoryOf(const std::string& path);

}  // namespace brind
