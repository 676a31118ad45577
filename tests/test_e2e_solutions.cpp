// Runs of the built program on best-play problems composed for each kind of
// solution report: a unique mate, a variation, a cook, a last-move cook, a
// non-unique order, a capture order, a shorter mate hidden by the length,
// the switches NSAM, NSSM, the long move list, the first mate shown at once
// and a solution limit that the cooks reach; the trace after the first mate. The output file is
// compared whole (date, times and position counts normalised) with the
// expected file worked out by hand; the console is checked for the phase
// messages in their order. The classic problems of examples/ must give
// their published length.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "vorn_run.h"

namespace {

const std::string SOURCE_DIR = VORN_SOURCE_DIR;
const std::string DATA = SOURCE_DIR + "/tests/data/solutions/";

struct SolvedRun {
  vorn_run::Result result;
  std::string file;  // the output file, in UTF-8
};

// Runs the program on the problem with /O (the default output file) and the
// extra arguments in a fresh directory.
SolvedRun solve(const std::string& problem, const std::vector<std::string>& extra) {
  vorn_run::TempDir dir;
  std::vector<std::string> args = {problem, "/O"};
  args.insert(args.end(), extra.begin(), extra.end());
  SolvedRun run;
  run.result = vorn_run::run(dir.path(), VORN_BINARY, args);
  run.file = vorn_run::convert(vorn_run::read_file(dir / "VN000.VNO"), "CP932", "UTF-8");
  return run;
}

using vorn_run::utf8;

// The date of the header, the times and the counts of positions depend on
// the run; the search depth in the statistics line on how far the search
// went. Works on UTF-8 text; the literals of this file are Shift-JIS.
std::string normalised(const std::string& text) {
  std::string s = std::regex_replace(
      text, std::regex(" - [A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9:]{8} [0-9]{4}\n"),
      " - DATE\n");
  s = std::regex_replace(s, std::regex(utf8("解析時間：") + "[^\n]*?" + utf8("秒  ")),
                         utf8("解析時間：T  "));
  s = std::regex_replace(s, std::regex(utf8("展開局面数：") + "[0-9,]+"), utf8("展開局面数：N"));
  return std::regex_replace(s, std::regex(utf8("到達深度：") + "[0-9]+"), utf8("到達深度：D"));
}

// The phase messages of the console: the lines ending in "...".
std::vector<std::string> messages(const std::string& console) {
  std::vector<std::string> found;
  std::regex line("[^\n]*\\.\\.\\.(?=\n)");
  for (std::sregex_iterator it(console.begin(), console.end(), line), end; it != end; ++it)
    found.push_back(it->str());
  return found;
}

std::vector<std::string> utf8_list(const std::vector<std::string>& sjis) {
  std::vector<std::string> list;
  for (const std::string& text : sjis) list.push_back(utf8(text));
  return list;
}

struct SolutionCase {
  const char* problem;
  std::vector<std::string> extra;
  const char* expected;
  std::vector<std::string> phases;
};

std::ostream& operator<<(std::ostream& out, const SolutionCase& c) {
  return out << c.expected;
}

const std::vector<std::string> THREE_PLY_PHASES = {
    "3手詰を検出しました...", "早詰の有無を確認します...", "変化別詰・非限定を除去します...",
    "余詰の有無を確認します..."};

const SolutionCase CASES[] = {
    {"unique", {}, "unique", THREE_PLY_PHASES},
    {"unique", {"/XC"}, "unique_long", THREE_PLY_PHASES},
    {"unique",
     {"/XT"},
     "unique_first",
     {"3手詰を検出しました...", "最初に検出した詰手順を表示します...",
      "変化別詰・非限定を除去します...", "早詰の有無を確認します...",
      "変化別詰・非限定を除去します...", "余詰の有無を確認します..."}},
    {"variation",
     {},
     "variation",
     {"5手詰を検出しました...", "早詰の有無を確認します...", "検査深度 3 で変化早詰を除去します...",
      "変化別詰・非限定を除去します...", "余詰の有無を確認します..."}},
    {"cook", {}, "cook", THREE_PLY_PHASES},
    {"cook", {"/L2"}, "cook_limit", THREE_PLY_PHASES},
    {"cook",
     {"/ENSAM"},
     "cook_nsam",
     {"3手詰を検出しました...", "早詰の有無を確認します...", "変化別詰・非限定を除去します..."}},
    {"last_move_cook", {}, "last_move_cook", THREE_PLY_PHASES},
    {"nonunique", {}, "nonunique", THREE_PLY_PHASES},
    {"capture_order", {}, "capture_order", THREE_PLY_PHASES},
    {"shorter",
     {},
     "shorter",
     {"5手詰を検出しました...", "早詰の有無を確認します...", "3手の早詰を検出しました...",
      "1手以下の早詰の有無を確認します...", "変化別詰・非限定を除去します..."}},
    {"shorter",
     {"/ENSSM"},
     "shorter_nssm",
     {"5手詰を検出しました...", "検査深度 3 で変化早詰を除去します...",
      "変化別詰・非限定を除去します..."}},
};

class SolutionReport : public ::testing::TestWithParam<SolutionCase> {};

TEST_P(SolutionReport, OutputFileAndPhasesAsWorkedOut) {
  const SolutionCase& c = GetParam();
  SolvedRun run = solve(DATA + c.problem + ".txt", c.extra);
  ASSERT_TRUE(run.result.exited);
  EXPECT_EQ(run.result.status, 0);
  EXPECT_EQ(run.result.err, "");
  std::string expected = vorn_run::read_file(DATA + c.expected + ".out");
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(normalised(run.file), expected);
  EXPECT_EQ(messages(run.result.out), utf8_list(c.phases)) << run.result.out;
}

INSTANTIATE_TEST_SUITE_P(Composed, SolutionReport, ::testing::ValuesIn(CASES));

using vorn_run::count_of;

// The trace stops at the first mate unless /XX100 keeps it on; the phases
// after the proof expand nodes of their own.
TEST(SolutionTrace, StopsAtTheFirstMateUnlessKeptOn) {
  SolvedRun first = solve(DATA + "unique.txt", {"/XX1"});
  SolvedRun kept = solve(DATA + "unique.txt", {"/XX101"});
  std::string first_file = normalised(first.file), kept_file = normalised(kept.file);
  std::string node_line = utf8("【深化】");
  size_t during_search = count_of(first_file, node_line);
  EXPECT_GT(during_search, 0);
  EXPECT_GT(count_of(kept_file, node_line), during_search);
  // The main search traces the same in both runs.
  size_t last = first_file.rfind(node_line);
  EXPECT_EQ(first_file.substr(0, last), kept_file.substr(0, last));
}

// ---- Classic problems -----------------------------------------------------------

struct ClassicCase {
  const char* problem;
  int length;
};

std::ostream& operator<<(std::ostream& out, const ClassicCase& c) { return out << c.problem; }

// The published solution is a comment line of the problem file.
std::vector<std::string> published_solution(const std::string& problem) {
  std::smatch m;
  std::string text = vorn_run::read_file(problem);
  if (!std::regex_search(text, m, std::regex("; published solution: ([^\n]*)\n"))) return {};
  return vorn_run::words(m[1]);
}

// The moves of the first printed solution, and the length after them.
std::vector<std::string> first_printed_line(const std::string& file, int* length) {
  std::smatch m;
  if (!std::regex_search(file, m, std::regex("\n\n((?:[^\n]+\n)*?[^\n]*)" + utf8("まで ") + "([0-9]+)" + utf8("手") + "\n")))
    return {};
  *length = std::stoi(m[2]);
  return vorn_run::words(m[1]);
}

// A remark of the report about the move of ply k.
bool remark_names(const std::string& file, int k, int length, const std::string& move) {
  std::string ply = std::to_string(k) + "手目〔";
  std::string heads[] = {utf8("変化：" + ply), utf8("非限定：" + ply), utf8("余詰：" + ply),
                         k == length - 1 ? utf8("最終手前変化〔") : "-",
                         k == length ? utf8("最終手余詰〔") : "-"};
  std::istringstream lines(file);
  for (std::string line; std::getline(lines, line);)
    for (const std::string& head : heads)
      if (line.rfind(head, 0) == 0 && line.find(move) != std::string::npos) return true;
  return false;
}

class ClassicProblem : public ::testing::TestWithParam<ClassicCase> {};

// The program picks its own main line among the lines of the solution: the
// published line is either that line or reported, at the first move where
// it leaves it, by a remark on that move.
TEST_P(ClassicProblem, PublishedLengthAndLineAndTheRunCompletes) {
  const ClassicCase& c = GetParam();
  std::string problem = SOURCE_DIR + "/examples/" + c.problem;
  std::vector<std::string> published = published_solution(problem);
  ASSERT_EQ((int)published.size(), c.length);
  SolvedRun run = solve(problem, {});
  ASSERT_TRUE(run.result.exited);
  EXPECT_EQ(run.result.status, 0);
  std::string length = std::to_string(c.length);
  EXPECT_NE(run.result.out.find(utf8(length + "手詰を検出しました...")), std::string::npos);
  EXPECT_EQ(run.file.find(utf8("早詰")), std::string::npos);
  int printed_length = 0;
  std::vector<std::string> printed = first_printed_line(run.file, &printed_length);
  EXPECT_EQ(printed_length, c.length);
  ASSERT_EQ((int)printed.size(), c.length) << run.file;
  EXPECT_EQ(printed[0], published[0]);
  int k = 0;
  while (k < c.length && printed[k] == published[k]) k++;
  if (k < c.length) {
    EXPECT_TRUE(remark_names(run.file, k + 1, c.length, published[k]))
        << "ply " << k + 1 << " " << published[k] << "\n" << run.file;
  }
  EXPECT_TRUE(std::regex_search(run.file, std::regex(utf8("  検討完了\n\n以上\n\n") + "$")))
      << run.file;
}

const ClassicCase CLASSICS[] = {
    {"tumechu1.txt", 5}, {"tumechu41.txt", 9}, {"kinu01.txt", 7},
    {"kinu32.txt", 9},   {"tsukuri10.txt", 5},
};

INSTANTIATE_TEST_SUITE_P(Examples, ClassicProblem, ::testing::ValuesIn(CLASSICS));

}  // namespace
