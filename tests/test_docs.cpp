// The README, the manual page and --help against the program: the claims
// that can be checked are checked here, so that the documents cannot drift
// from what the program does.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "vorn_run.h"

namespace {

using vorn_run::read_file;
using vorn_run::write_file;

// The documents are UTF-8, and so is the console text under the C locale;
// the literals of this file are Shift-JIS unless written u8.
std::string u8s(const char8_t* text) { return reinterpret_cast<const char*>(text); }

std::string source_path(const std::string& name) { return std::string(VORN_SOURCE_DIR) + "/" + name; }

std::string readme() { return read_file(source_path("README.md")); }

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The text of a README section, from its heading line to the next heading
// of the same or a higher level.
std::string readme_section(const std::string& heading) {
  std::string text = readme();
  size_t start = text.find("\n" + heading + "\n");
  if (start == std::string::npos) return "";
  size_t level = heading.find(' ');
  std::string next = "\n" + heading.substr(0, level) + " ";
  size_t end = text.find(next, start + heading.size() + 1);
  std::string cut = text.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
  // A higher-level heading inside ends the section as well.
  for (size_t l = level - 1; l >= 2; l--) {
    size_t higher = cut.find("\n" + std::string(l, '#') + " ");
    if (higher != std::string::npos) cut.resize(higher);
  }
  return cut;
}

// The cells of the table rows of a Markdown text, header and rule left out.
std::vector<std::vector<std::string>> table_rows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  bool header = true;
  for (const std::string& line : split_lines(text)) {
    if (line.rfind("|", 0) != 0) {
      header = true;
      continue;
    }
    if (line.rfind("|---", 0) == 0) continue;
    if (header) {
      header = false;
      continue;
    }
    std::vector<std::string> cells;
    size_t at = 1;
    while (at < line.size()) {
      size_t bar = line.find('|', at);
      // A bar inside backquotes belongs to the cell.
      size_t quote = line.find('`', at);
      while (quote != std::string::npos && bar != std::string::npos && quote < bar) {
        size_t close = line.find('`', quote + 1);
        if (close == std::string::npos) break;
        if (close > bar) bar = line.find('|', close);
        quote = line.find('`', close + 1);
      }
      if (bar == std::string::npos) break;
      std::string cell = line.substr(at, bar - at);
      while (!cell.empty() && cell.front() == ' ') cell.erase(0, 1);
      while (!cell.empty() && cell.back() == ' ') cell.pop_back();
      cells.push_back(cell);
      at = bar + 1;
    }
    rows.push_back(cells);
  }
  return rows;
}

std::set<int> numbers_in(const std::string& text) {
  std::set<int> numbers;
  std::regex number("[0-9]+");
  for (std::sregex_iterator i(text.begin(), text.end(), number), end; i != end; ++i)
    numbers.insert(std::stoi(i->str()));
  return numbers;
}

vorn_run::Result run_vorn(const vorn_run::TempDir& dir, const std::vector<std::string>& args) {
  return vorn_run::run(dir.path(), VORN_BINARY, args);
}

std::string help_text() {
  vorn_run::TempDir dir;
  return run_vorn(dir, {"--help"}).out;
}

// ---- --help -------------------------------------------------------------------

// The example problem of --help, cut from its explanations (a run of three
// blanks), is a problem file that solves.
TEST(DocsHelp, ExampleProblemSolves) {
  std::vector<std::string> lines = split_lines(help_text());
  std::string problem;
  bool in_example = false;
  for (const std::string& line : lines) {
    if (line.find(u8s(u8"の例:")) != std::string::npos) {
      in_example = true;
      continue;
    }
    if (!in_example) continue;
    if (line.rfind("  ", 0) != 0 || line[2] == ' ') continue;
    std::string item = line.substr(2, line.find("   ") - 2);
    problem += item + "\n";
    if (item == ".") break;
  }
  ASSERT_NE(problem.find("\n.\n"), std::string::npos) << problem;
  vorn_run::TempDir dir;
  write_file(dir / "example.txt", problem);
  vorn_run::Result r = run_vorn(dir, {"example.txt"});
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find(u8s(u8"不詰")), std::string::npos) << problem << r.out;
  EXPECT_NE(r.out.find(u8s(u8"まで 3手")), std::string::npos) << problem << r.out;
  EXPECT_NE(r.out.find(u8s(u8"全検完了")), std::string::npos) << r.out;
}

// The exit codes --help names are those of the README's exit-code tables,
// the verdict codes of --status among them.
TEST(DocsHelp, ExitCodesAreTheReadmes) {
  std::string help = help_text();
  size_t start = help.find(u8s(u8"終了コード:"));
  ASSERT_NE(start, std::string::npos);
  std::set<int> help_codes = numbers_in(help.substr(start));
  std::set<int> readme_codes;
  for (const auto& row : table_rows(readme_section("## Exit codes"))) readme_codes.insert(std::stoi(row.at(0)));
  EXPECT_EQ(help_codes, readme_codes);
  for (int code : {0, 1, 2, 6, 9, 10, 11, 12, 13, 255}) EXPECT_TRUE(help_codes.count(code)) << code;
}

}  // namespace
