// The markdown table of observed fault runs.
#include "tests/faults/report_table.h"

#include <cstdio>

namespace brind::faults {
namespace {

// Builds a markdown table from fault runs that are fed in one at a time. Add folds consecutive
// runs with the same step and name into one row, whose sets drop repeated outcomes, and Markdown
// joins each set into a cell in sorted order. Runs of one step must arrive together, because a
// step that comes back later gets a second row.
std::string Join(const std::set<std::string>& items, const char* separator) {
  std::string text;
  for (const std::string& item : items) {
    if (!text.empty()) text += separator;
    text += item;
  }
  return text;
}

// The report with the three digits of the error number written as NNN.
std::string Generalised(const std::string& report, int error) {
  char digits[8];
  // Zero padding matters for the search: error 5 is looked up as 005, so "error 005" becomes
  // "error NNN" and equal reports for different errors merge.
  std::snprintf(digits, sizeof digits, "%03d", error);
  std::string text = report;
  const std::size_t at = text.find(digits);
  if (at != std::string::npos) text.replace(at, 3, "NNN");
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text.empty() ? "none" : "`" + text + "`";
}

}  // namespace

void ReportTable::Add(int step, const std::string& name, int error, int exitCode,
                      const std::string& report, const std::string& screen,
                      const std::vector<std::string>& files) {
  if (steps_.empty() || steps_.back().step != step || steps_.back().name != name) {
    steps_.push_back(ObservedStep{step, name, {}, {}, {}, {}});
    // Gives the row one set per file column, so its cells match the header even when a run passes
    // fewer files.
    steps_.back().files.resize(fileColumns_.size());
  }
  ObservedStep& s = steps_.back();
  // Exits of 2 for error 2 and 5 for error 5 thus share one entry.
  s.exitCodes.insert(exitCode == error ? "the error number" : std::to_string(exitCode));
  s.reports.insert(Generalised(report, error));
  s.screens.insert(screen);
  for (std::size_t i = 0; i < files.size() && i < s.files.size(); ++i) s.files[i].insert(files[i]);
}

std::string ReportTable::Markdown() const {
  std::string md = "| # | failing step | exit code | report on standard output | screen |";
  std::string rule = "| ---: | --- | --- | --- | --- |";
  for (const std::string& column : fileColumns_) {
    md += " " + column + " |";
    rule += " --- |";
  }
  md += "\n" + rule + "\n";
  for (const ObservedStep& s : steps_) {
    md += "| " + std::to_string(s.step) + " | " + s.name + " | " + Join(s.exitCodes, ", ") + " | " +
          Join(s.reports, "; ") + " | " + Join(s.screens, "; ") + " |";
    // Runs that left different files are listed one after the other.
    for (const std::set<std::string>& column : s.files) md += " " + Join(column, " / ") + " |";
    md += "\n";
  }
  return md;
}

}  // namespace brind::faults
