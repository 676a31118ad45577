// The console text of two runs made comparable, as bench/compare makes it:
// the times of the statistics lines masked, and the progress lines (those
// ending in the memory figure, drawn when the clock says) left out.
#pragma once

#include <regex>
#include <sstream>
#include <string>

#include "vorn_run.h"

inline std::string masked_report(const std::string& text) {
  static const std::regex seconds(vorn_run::utf8("解析時間：") + "[0-9]+" + vorn_run::utf8("秒"));
  static const std::regex progress(vorn_run::utf8("解析時間：") + ".*MB\r?");
  std::istringstream in(text);
  std::string out;
  for (std::string line; std::getline(in, line);) {
    if (std::regex_match(line, progress)) continue;
    out += std::regex_replace(line, seconds, vorn_run::utf8("解析時間：#秒")) + "\n";
  }
  return out;
}
