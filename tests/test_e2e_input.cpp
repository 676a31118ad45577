// Whole-output runs of the built program on problem files with /L0: the
// output file and standard output of each run against texts worked out by
// hand in tests/data/e2e (UTF-8, the date of the first line written DATE).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "run_state.h"
#include "vorn_run.h"

namespace {

const std::string DATA_DIR = std::string(VORN_SOURCE_DIR) + "/tests/data/e2e/";

using vorn_run::convert;
using vorn_run::read_file;
using vorn_run::utf8;

// Replaces the ctime text of the first line by DATE; a first line of any
// other form is left as it is, so that the comparison shows it.
std::string normalise_date(const std::string& text) {
  static const std::regex date(
      "^(vorn [^\n]* - )[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} "
      "[0-9]{4}\n");
  return std::regex_replace(text, date, "$1DATE\n", std::regex_constants::format_first_only);
}

struct RunResult {
  int exit_code;
  std::string out_file;  // empty when no output file was left
  bool out_file_left;
  std::string stdout_text, stderr_text;
};

// Runs vorn in a fresh directory with the problem, /Oout.txt, /L0 and the
// extra arguments, under the C locale (console text in UTF-8).
RunResult run_vorn(const std::string& problem, const std::string& extra) {
  vorn_run::TempDir dir;
  std::vector<std::string> args{problem, "/Oout.txt", "/L0"};
  for (const std::string& word : vorn_run::words(extra)) args.push_back(word);
  vorn_run::Result run = vorn_run::run(dir.path(), VORN_BINARY, args);
  RunResult r;
  r.exit_code = run.exited ? run.status : -1;
  r.out_file_left = vorn_run::file_exists(dir / "out.txt");
  r.out_file = r.out_file_left ? read_file(dir / "out.txt") : "";
  r.stdout_text = run.out;
  r.stderr_text = run.err;
  return r;
}

std::string banner() {
  return std::string(PROGRAM_NAME) + " " + PROGRAM_VERSION + " - " + PROGRAM_COPYRIGHT + "\n\n";
}

// The console copy of a file report: the banner instead of the date line,
// the statistics line of the set-up and the empty line of a run without a
// search instead of "以上".
std::string console_of(const std::string& file_text, const std::string& stats) {
  size_t body = file_text.find("\n\n");
  std::string closing = utf8("以上\n\n");
  if (body == std::string::npos || file_text.size() < closing.size()) return "(no body)";
  size_t end = file_text.size() - closing.size();
  if (file_text.compare(end, closing.size(), closing) != 0) return "(no closing line)";
  return banner() + file_text.substr(body + 2, end - body - 2) + stats + "\n";
}

const char* const BEST_STATS = "解析時間：0秒  展開局面数：0  到達深度：0";
const char* const HELP_STATS = "解析時間：0秒  解析局面数：0  検出解数：0";

struct E2eCase {
  const char* name;     // <name>.out is the expected output file
  const char* problem;  // relative to the source directory
  const char* extra;    // further arguments
  bool file_in_utf8;    // the output file is UTF-8 (/XU), else Shift-JIS
  const char* stats;
};

const E2eCase CASES[] = {
    {"all_pieces", "tests/data/e2e/all_pieces.txt", "/XU", true, BEST_STATS},
    {"helpmate", "tests/data/e2e/helpmate.txt", "/XU", true, HELP_STATS},
    {"stalemate", "tests/data/e2e/stalemate.txt", "", false, HELP_STATS},
    {"warnings", "tests/data/e2e/warnings.txt", "/XU", true, BEST_STATS},
    {"quiet_moves", "tests/data/e2e/quiet_moves.txt", "/XU", true, BEST_STATS},
    {"kinu32", "examples/kinu32.txt", "/XU", true, BEST_STATS},
};

class E2eInputTest : public ::testing::TestWithParam<E2eCase> {};

TEST_P(E2eInputTest, OutputFileAndConsole) {
  const E2eCase& c = GetParam();
  std::string expected = read_file(DATA_DIR + c.name + ".out");
  ASSERT_FALSE(expected.empty()) << c.name;
  RunResult r = run_vorn(std::string(VORN_SOURCE_DIR) + "/" + c.problem, c.extra);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.stderr_text, "");
  ASSERT_TRUE(r.out_file_left);
  std::string file_text = c.file_in_utf8 ? r.out_file : convert(r.out_file, "CP932", "UTF-8");
  EXPECT_EQ(normalise_date(file_text), expected);
  EXPECT_EQ(r.stdout_text, console_of(expected, utf8(c.stats)));
}

INSTANTIATE_TEST_SUITE_P(Problems, E2eInputTest, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<E2eCase>& info) {
                           return std::string(info.param.name);
                         });

// A problem refused after the console header: the header stays on the
// console, the message goes to standard error, and the output file, still
// empty, is removed.
TEST(E2eInputRefusal, HeaderOnConsoleOnlyAndNoOutputFileLeft) {
  RunResult r = run_vorn(DATA_DIR + "no_royal.txt", "/XU");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_FALSE(r.out_file_left);
  EXPECT_EQ(r.stdout_text, banner() + read_file(DATA_DIR + "no_royal.stdout"));
  EXPECT_EQ(r.stderr_text, utf8("▲受方王属性駒なし...\n\n"));
}

}  // namespace

namespace {

// Runs the shell command (bash, for process substitution) in a fresh
// directory holding the files given; VORN in the command stands for the
// program. Returns the output file without its date line and with its
// statistics lines masked, and standard output with their times masked.
struct ShellRun {
  int exit_code;
  std::string out_file, stdout_text, stderr_text;
};

ShellRun run_shell(const std::vector<std::pair<std::string, std::string>>& files,
                   const std::string& command) {
  vorn_run::TempDir temp;
  const std::string& dir = temp.path();
  for (const auto& f : files) vorn_run::write_file(temp / f.first, f.second);
  std::string body = std::regex_replace(command, std::regex("VORN"), std::string("'") + VORN_BINARY + "'");
  std::string script = temp / "run.sh";
  vorn_run::write_file(script, "export LC_ALL=C\ncd '" + dir + "' || exit 126\n{ " + body +
                                   "; } >stdout.txt 2>stderr.txt\n");
  int status = system(("bash '" + script + "' </dev/null").c_str());
  ShellRun r;
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::string out = read_file(temp / "out.txt");
  r.out_file = out.substr(out.find('\n') == std::string::npos ? out.size() : out.find('\n') + 1);
  // The output file is Shift-JIS: a statistics line is masked as a whole,
  // since a busy machine may take a second more in one run than another.
  for (size_t at = r.out_file.find("解析時間"); at != std::string::npos; at = r.out_file.find("解析時間", at)) {
    size_t end = r.out_file.find('\n', at);
    r.out_file.replace(at, end == std::string::npos ? std::string::npos : end - at, "TIME");
    at += 4;
  }
  static const std::regex time(utf8("解析時間：[0-9時間分 ]*秒"));
  r.stdout_text = std::regex_replace(read_file(temp / "stdout.txt"), time, "TIME");
  r.stderr_text = read_file(temp / "stderr.txt");
  return r;
}

// A problem in Shift-JIS, and the same problem in UTF-8 after a comment of
// 2 KB of ASCII, after a comment with characters that have no Shift-JIS
// form, on standard input and through process substitution: every run
// solves it and prints the same bytes.
TEST(E2eInputSources, EveryFormOfTheProblemSolvesAlike) {
  const std::string problem = "「三手詰」\n#3\n53と 26獅 ,\n32玉 33猛\n.\n";
  const std::string in_utf8 = utf8(problem.c_str());
  const std::string long_head = "; " + std::string(2100, 'x') + "\n" + in_utf8;
  const std::string emoji = "; composed by Zo\xc3\xab \xf0\x9f\x98\x80\n" + in_utf8;
  const std::vector<std::pair<std::string, std::string>> files = {
      {"p.txt", problem}, {"long.txt", long_head}, {"emoji.txt", emoji}};
  ShellRun plain = run_shell(files, "VORN p.txt /Oout.txt");
  ASSERT_EQ(plain.exit_code, 0) << plain.stderr_text;
  EXPECT_NE(plain.out_file.find("まで 3手"), std::string::npos) << utf8(plain.out_file.c_str());
  const char* const commands[] = {
      "VORN long.txt /Oout.txt",
      "VORN emoji.txt /Oout.txt",
      "VORN - /Oout.txt <p.txt",
      "cat long.txt | VORN - /Oout.txt",
      "cat emoji.txt | VORN /dev/stdin /Oout.txt",
      "VORN <(cat long.txt) /Oout.txt",
  };
  for (const char* command : commands) {
    SCOPED_TRACE(command);
    ShellRun r = run_shell(files, command);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.stderr_text, "");
    EXPECT_EQ(r.out_file, plain.out_file);
    EXPECT_EQ(r.stdout_text, plain.stdout_text);
  }
}

// Inputs that are no problem file are refused with the open error and its
// reason; a FIFO is read once, without hanging.
TEST(E2eInputSources, OpenErrorsGiveTheirReason) {
  struct Case {
    const char* command;
    const char* err;
  } cases[] = {
      {"mkdir d && VORN d", "◆入力ファイル「d」オープンエラー（ディレクトリです）...\n\n"},
      {"VORN /dev/null", "◆入力ファイル「/dev/null」オープンエラー（空のファイルです）...\n\n"},
      {"VORN - </dev/null", "◆入力ファイル「-」オープンエラー（空のファイルです）...\n\n"},
      {"VORN missing.txt", "◆入力ファイル「missing.txt」オープンエラー（ファイルがありません）...\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    ShellRun r = run_shell({}, c.command);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.stderr_text, utf8(c.err));
  }
  ShellRun fifo = run_shell({{"p.txt", "#3\n55金 , 51玉\n.\n"}},
                            "mkfifo f && (cat p.txt >f &) && timeout 20 VORN f /L0 /Oout.txt");
  EXPECT_EQ(fifo.exit_code, 0) << fifo.stderr_text;
  EXPECT_NE(fifo.out_file.find("最善詰"), std::string::npos) << fifo.out_file;
}

}  // namespace

namespace {

// --help says where a ";" starts a comment as the reader takes it (the
// table of bad inputs holds the runs): at the start of a line and behind a
// title, never in the middle of a kind or board line. It names "-" for
// standard input as well.
TEST(E2eInputSources, HelpSaysWhereACommentStarts) {
  ShellRun r = run_shell({}, "VORN --help");
  EXPECT_EQ(r.exit_code, 0);
  for (const char* text : {"\";\" で始まる行は注釈。題名の後の \";\" からも行末まで注釈",
                           "種類・盤面の行の途中の \";\" は駒の誤り", "問題ファイル名 - は標準入力"})
    EXPECT_NE(r.stdout_text.find(utf8(text)), std::string::npos) << utf8(text);
  EXPECT_EQ(r.stdout_text.find(utf8("\";\" から行末は注釈")), std::string::npos);
}

}  // namespace
