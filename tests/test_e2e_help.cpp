// Runs of the built program on helpmates and help-stalemates: the solutions
// written to the output file (diagram pair, move list, long list), the
// limit and the status line, against texts worked out by hand in
// tests/data/help (UTF-8; each statistics line written STATS(solutions)).
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "help_fixture.h"
#include "vorn_run.h"

namespace {

const std::string HELP_DATA = std::string(VORN_SOURCE_DIR) + "/tests/data/help/";

using vorn_run::read_file;
using vorn_run::utf8;

struct ProgramRun {
  int exit_code = -1;
  std::string out_file, console, errors;
};

// The program on a problem of tests/data/help in a fresh directory, with
// /Oout.txt and the extra arguments, under the C locale (console in UTF-8).
ProgramRun run_program(const std::string& problem, const std::string& extra = "") {
  const vorn_run::TempDir dir;
  std::vector<std::string> args{HELP_DATA + problem, "/Oout.txt"};
  for (const std::string& word : vorn_run::words(extra)) args.push_back(word);
  const vorn_run::Result run = vorn_run::run(dir.path(), VORN_BINARY, args);
  ProgramRun r;
  r.exit_code = run.exited ? run.status : -1;
  r.out_file = vorn_run::convert(read_file(dir / "out.txt"), "CP932", "UTF-8");
  r.console = run.out;
  r.errors = run.err;
  return r;
}

// What follows the problem's own diagram, each statistics line written as
// STATS and its solution count.
std::string after_header(const std::string& text) {
  const std::string end_of_diagram = utf8(
      "  +------------------------------------+\n"
      "    ｃ ｂ ａ ９ ８ ７ ６ ５ ４ ３ ２ １\n\n");
  const size_t at = text.find(end_of_diagram);
  if (at == std::string::npos) return "(no problem diagram)\n" + text;
  static const std::regex stats(utf8("解析時間：[^\n]*?  検出解数：([0-9]+)(  [0-9,]+MB)?"));
  return std::regex_replace(text.substr(at + end_of_diagram.size()), stats, "STATS($1)");
}

struct HelpRun {
  const char* problem;
  const char* extra;
  const char* caption;
  const char* expected;
  const char* errors;
};

const HelpRun HELP_RUNS[] = {
    {"helpmate3.txt", "/XC", "中将棋協力詰 3手\n\n", "helpmate3.out", ""},
    {"stalemate3.txt", "", "中将棋協力ステイルメイト 3手\n\n", "stalemate3.out", ""},
    {"helpmate4.txt", "", "中将棋協力詰（受先） 4手\n\n", "helpmate4.out", ""},
    {"limit.txt", "", "中将棋協力詰 3手\n\n", "limit.out",
     "○解数が指定された上限に達しました...\n\n"},
};

// The data problems as cells, and their solution lines as the plain
// enumerator prints them.
struct DataProblem {
  const char* cells;
  uint32_t kind;
  int length;
  uint32_t rules;
  std::vector<std::string> lines;
};

}  // namespace

TEST(HelpEndToEndTest, SolutionsStatusAndClosingLineOfTheOutputFile) {
  for (const HelpRun& c : HELP_RUNS) {
    SCOPED_TRACE(c.problem);
    const ProgramRun r = run_program(c.problem, c.extra);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.errors, utf8(c.errors));
    EXPECT_NE(r.out_file.find(utf8(c.caption)), std::string::npos);
    EXPECT_EQ(after_header(r.out_file), read_file(HELP_DATA + c.expected));
  }
}

// A problem without a kind (a rule alone names none) is refused before
// anything is searched or written.
TEST(HelpEndToEndTest, ProblemWithoutKindIsRefused) {
  const ProgramRun r = run_program("nokind.txt");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.errors, utf8("▲詰種類未指定...\n\n"));
  EXPECT_EQ(r.out_file, "");
}

// The opening position as a helpmate (King and Drunk Elephant make it 複玉):
// no attacker move gives check, so the walk ends at the problem position.
TEST(HelpEndToEndTest, OpeningPositionHasNoCheckingMove) {
  const ProgramRun r = run_program("../opening.txt");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.errors, "");
  EXPECT_NE(r.out_file.find(utf8("中将棋複玉協力詰 5手\n\n")), std::string::npos);
  EXPECT_EQ(after_header(r.out_file), read_file(HELP_DATA + "unsolved.out"));
  EXPECT_NE(r.console.find(utf8("解析局面数：1  検出解数：0  全検完了")), std::string::npos);
}

TEST(HelpEndToEndTest, ConsoleShowsTheSolutionAndTheStatus) {
  const ProgramRun r = run_program("helpmate4.txt");
  EXPECT_NE(r.console.find(utf8("    詰上図")), std::string::npos);
  EXPECT_NE(r.console.find(utf8("25玉<34 24鷹<21 16玉<25 11飛<31 まで 4手\n\n")), std::string::npos);
  EXPECT_NE(r.console.find(utf8("  全検完了\n")), std::string::npos);
  EXPECT_NE(r.console.find(utf8("受方逃れ局面データ：")), std::string::npos);
}

TEST(HelpEndToEndTest, DataProblemsAgreeWithThePlainEnumerator) {
  const DataProblem problems[] = {
      {"44金 14鷲 , 21玉", MATE_HELP, 3, 0, {"11鷲<14 32玉<21 33金<44 まで 3手"}},
      {"24奔 , 12玉 43穽 23岩 44穽", MATE_HELP_STALE, 3, 0, {"42奔<24 11玉<12 32奔<42 まで 3手"}},
      {"31飛 21鷹 , 34玉 24銀", MATE_HELP, 4, 0, {"25玉<34 24鷹<21 16玉<25 11飛<31 まで 4手"}},
      {"13金 23銀 , 11玉", MATE_HELP, 3, 0,
       {"早詰 22銀<23 まで 1手", "早詰 12銀<23 まで 1手", "早詰 22金<13 まで 1手",
        "早詰 12金<13 まで 1手"}},
      {"44金 14鷲 , 21玉", 0, 3, RULE_QUIET_MOVES, {}},
  };
  HelpBench bench;
  for (const DataProblem& d : problems) {
    SCOPED_TRACE(d.cells);
    HelpProblem pr{d.cells, d.kind, d.length, d.rules};
    pr.as_read = true;
    bench.set_up(pr);
    Enumerator plain;
    plain.run((Position*)bench.root->chain);
    EXPECT_EQ(plain.found, d.lines);
  }
}
