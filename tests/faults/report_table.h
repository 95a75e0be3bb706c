// Collects what the fault tables observed and renders it as a markdown table.
#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace brind::faults {

// One failing step, tried with several error numbers.
struct ObservedStep {
  int step = 0;
  std::string name;
  std::set<std::string> exitCodes;  // "the error number" or the codes seen
  std::set<std::string> reports;    // with the error number written as NNN
  std::set<std::string> screens;
  std::vector<std::set<std::string>> files;  // per file column, what the runs left
};

class ReportTable {
 public:
  explicit ReportTable(std::vector<std::string> fileColumns)
      : fileColumns_(std::move(fileColumns)) {}

  // Records one run of step `step` failing with `error`.
  void Add(int step, const std::string& name, int error, int exitCode, const std::string& report,
           const std::string& screen, const std::vector<std::string>& files);
  std::string Markdown() const;

 private:
  std::vector<std::string> fileColumns_;
  std::vector<ObservedStep> steps_;
};

}  // namespace brind::faults
