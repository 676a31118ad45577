// The parts of a run of several problems that tests compare: the summary
// lines, the summary without its times and memory, and a report with its
// times, date and progress lines masked.
#pragma once

#include <regex>
#include <string>
#include <vector>

#include "report_mask.h"
#include "vorn_run.h"

inline const std::string SUMMARY_HEAD = "○集計（";

// A report made comparable across runs: times and the output file's date
// masked, progress lines left out.
inline std::string masked(const std::string& text) {
  static const std::regex date("(vorn [^\n]* - )[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]{2} [0-9:]{8} [0-9]{4}");
  return masked_report(std::regex_replace(text, date, "$1#"));
}

// The summary lines of a console text or output file: from its head on.
inline std::vector<std::string> summary_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = text.rfind(vorn_run::utf8(SUMMARY_HEAD));
  if (at == std::string::npos) return lines;
  for (size_t end; at < text.size(); at = end + 1) {
    end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
  }
  return lines;
}

// The summary lines without the seconds and memory of each row and of the
// totals, which differ from run to run.
inline std::vector<std::string> without_times(std::vector<std::string> lines) {
  static const std::regex row(" +[0-9]+\\.[0-9] +[0-9]+\\.[0-9]M$");
  static const std::regex totals(vorn_run::utf8("  計 [0-9.]+秒  最大 [0-9.]+M$"));
  for (std::string& line : lines) line = std::regex_replace(std::regex_replace(line, row, " #"), totals, " #");
  return lines;
}
