// Batch mode of the built program as a shell or a terminal runs it: two
// batches in one directory, an output name the list's code cannot hold,
// a program deep in the file tree, a driver killed or stopped by signals
// and Ctrl+C while a child searches, and the terminal mode left behind.
// String literals are Shift-JIS at run time; the console text is UTF-8.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pty_session.h"
#include "vorn_run.h"

namespace {

using pty_session::Session;
using vorn_run::utf8;

const std::string EASY = "55金 , 51玉 #3\n";
const std::string REPORT_END = "以上\n\n";
const std::string STOP_LINES = utf8("●シグナル受信 - SIGINT...\n●中断...\n");
const std::string CLOSING_HEAD = utf8("○バッチモード実行を中断しました（");
// The long searches of the terminal tests are held to 3 GB of address
// space; the sanitizers' shadow memory needs more than any such limit.
#if defined(__SANITIZE_ADDRESS__)
const rlim_t BATCH_ADDRESS_SPACE = RLIM_INFINITY;
#else
const rlim_t BATCH_ADDRESS_SPACE = (rlim_t)3 << 30;
#endif

// The opening position as a helpmate in 7 with quiet moves allowed, on one
// list line: the walk finds nothing for hours.
std::string long_list_line(const std::string& title) {
  std::string text = vorn_run::read_file(std::string(VORN_SOURCE_DIR) + "/tests/data/opening.txt");
  std::vector<std::string> lines;
  for (size_t at = 0, end; at < text.size(); at = end + 1) {
    end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
  }
  if (lines.size() < 3) return "";
  return "\"" + title + "\" " + utf8("非王手可協力 ") + lines[1] + " " + lines[2] + " #7\n";
}

using vorn_run::count_of;

// The list of one batch: count easy problems titled prefix1, prefix2, ...
std::string easy_list(const std::string& prefix, int count) {
  std::string list;
  for (int i = 1; i <= count; i++) list += "\"" + prefix + std::to_string(i) + "\" " + EASY;
  return list;
}

// The titles of the reports in an output file, in order, joined by " ".
std::string report_titles(const std::string& report) {
  std::string titles;
  const std::string head = "vorn 0.02.008 (linux) - ";
  for (size_t at = report.find(head); at != std::string::npos; at = report.find(head, at + 1)) {
    size_t title = report.find("\n\n", at);
    size_t end = title == std::string::npos ? title : report.find('\n', title + 2);
    if (end == std::string::npos) break;
    if (!titles.empty()) titles += " ";
    titles.append(report, title + 2, end - title - 2);
  }
  return titles;
}

// Two batches in one directory at once, rounds times: each child solves
// its own batch's problem, each output file holds its batch's reports in
// order and whole, and no work file is left in the working directory or in
// TMPDIR.
void run_two_batches(int rounds) {
  vorn_run::TempDir dir;
  vorn_run::write_file(dir / "a.txt", easy_list("A", 5));
  vorn_run::write_file(dir / "b.txt", easy_list("B", 5));
  std::string expected_a, expected_b;
  for (int round = 0; round < rounds; round++) {
    expected_a += std::string(expected_a.empty() ? "" : " ") + "A1 A2 A3 A4 A5";
    expected_b += std::string(expected_b.empty() ? "" : " ") + "B1 B2 B3 B4 B5";
    vorn_run::Result a, b;
    pid_t other = fork();
    if (other == 0) {
      vorn_run::Result r = vorn_run::run(dir.path(), VORN_BINARY, {"b.txt", "/EBATCH", "/Ob.vno"});
      _exit(r.exited ? r.status : 100);
    }
    a = vorn_run::run(dir.path(), VORN_BINARY, {"a.txt", "/EBATCH", "/Oa.vno"});
    int status = 0;
    waitpid(other, &status, 0);
    ASSERT_EQ(a.status, 0) << "round " << round << a.err;
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
  }
  std::string report_a = vorn_run::read_file(dir / "a.vno");
  std::string report_b = vorn_run::read_file(dir / "b.vno");
  EXPECT_EQ(report_titles(report_a), expected_a);
  EXPECT_EQ(report_titles(report_b), expected_b);
  EXPECT_EQ(count_of(report_a, REPORT_END), 5u * rounds);
  EXPECT_EQ(count_of(report_b, REPORT_END), 5u * rounds);
  EXPECT_EQ(vorn_run::list_directory(dir.path()),
            (std::set<std::string>{"a.txt", "a.vno", "b.txt", "b.vno"}));
}

TEST(BatchRun, TwoBatchesInOneDirectoryKeepTheirOwnProblems) { run_two_batches(4); }

TEST(BatchRunSlow, HundredPairsOfBatchesInOneDirectory) { run_two_batches(100); }

// A working directory that cannot be written holds no work file: the
// batch runs all the same.
TEST(BatchRun, ReadOnlyWorkingDirectory) {
  if (geteuid() == 0) GTEST_SKIP() << "the superuser writes any directory";
  vorn_run::TempDir dir;
  vorn_run::write_file(dir / "list.txt", easy_list("R", 2));
  chmod(dir.path().c_str(), 0555);
  vorn_run::Result r = vorn_run::run(dir.path(), VORN_BINARY, {"list.txt", "/EBATCH"});
  chmod(dir.path().c_str(), 0755);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(count_of(r.out, utf8("中将棋最善詰 3手")), 2u);
}

// An output name of 190 bytes of UTF-8, as typed: every child writes its
// report into the file of that very name.
TEST(BatchRun, LongNonAsciiOutputNameReachesEveryChild) {
  vorn_run::TempDir dir;
  vorn_run::write_file(dir / "list.txt", easy_list("N", 2));
  std::string name;
  for (int i = 0; i < 10; i++) name += utf8("詰将棋の解答");
  name += ".vno";
  ASSERT_GT(name.size(), 180u);
  vorn_run::Result r = vorn_run::run(dir.path(), VORN_BINARY, {"list.txt", "/EBATCH", "-O" + name});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(report_titles(vorn_run::read_file(dir / name)), "N1 N2");
}

// The program installed at a path of more than 300 bytes starts its
// children by that whole path.
TEST(BatchRun, ProgramDeepInTheFileTreeStartsItsChildren) {
  vorn_run::TempDir dir;
  std::string deep = dir.path();
  for (const char* part : {"a", "b", "c"}) deep += "/" + std::string(100, *part);
  std::filesystem::create_directories(deep);
  std::string program = deep + "/vorn";
  std::filesystem::copy_file(VORN_BINARY, program);
  chmod(program.c_str(), 0755);
  ASSERT_GT(program.size(), 300u);
  vorn_run::write_file(dir / "list.txt", easy_list("D", 2));
  vorn_run::Result r = vorn_run::run(dir.path(), program, {"list.txt", "/EBATCH", "/Od.vno"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(report_titles(vorn_run::read_file(dir / "d.vno")), "D1 D2");
}

// ---- On a terminal ------------------------------------------------------------------

// A batch on a pseudo-terminal: the list is a long search titled "long"
// (twice when asked) and an easy problem titled "easy".
class BatchTerminal {
 public:
  vorn_run::TempDir dir;
  Session s;

  bool start(int long_problems, const std::vector<std::string>& more_args = {}) {
    std::string list;
    for (int i = 1; i <= long_problems; i++) list += long_list_line("long" + std::to_string(i));
    list += "\"easy\" " + utf8(EASY);
    vorn_run::write_file(dir / "list.txt", list);
    std::vector<std::string> args{"list.txt", "/EBATCH", "/Oout.vno"};
    args.insert(args.end(), more_args.begin(), more_args.end());
    return s.open_terminal() && s.start_program(VORN_BINARY, dir.path(), args, BATCH_ADDRESS_SPACE);
  }

  // Waits until the child of the problem titled title searches: it has
  // hidden the cursor and then shown a progress line.
  bool child_searching(const std::string& title, size_t from = 0) {
    size_t at = s.wait_for(utf8("\n") + title + "\n", from, 20);
    if (at != std::string::npos) at = s.wait_for("\x1b[?25l", at, 20);
    return at != std::string::npos && s.wait_for(utf8("解析局面数"), at, 20) != std::string::npos;
  }

  // The process id of the running child, or 0.
  pid_t child() const {
    std::string p = std::to_string(s.pid());
    std::string children = vorn_run::read_file("/proc/" + p + "/task/" + p + "/children");
    return children.empty() ? 0 : (pid_t)std::stol(children);
  }
};

bool process_gone(pid_t pid, double timeout) {
  double t0 = pty_session::now_seconds();
  while (pty_session::seconds_since(t0) < timeout) {
    std::string stat = vorn_run::read_file("/proc/" + std::to_string(pid) + "/stat");
    size_t close = stat.rfind(')');
    if (stat.empty() || (close != std::string::npos && stat.compare(close + 2, 1, "Z") == 0)) return true;
    usleep(20000);
  }
  return false;
}

// A driver killed outright takes its searching child along, and the child
// puts the terminal back into the mode the user had.
TEST(BatchTerminal, KilledDriverEndsItsChildAndTheTerminalModeIsTheUsers) {
  BatchTerminal b;
  if (!b.start(1)) GTEST_SKIP() << "no pseudo-terminal";
  ASSERT_TRUE(b.child_searching("long1")) << b.s.console();
  pid_t child = b.child();
  ASSERT_GT(child, 0);
  kill(b.s.pid(), SIGKILL);
  b.s.wait_end(10);
  bool gone = process_gone(child, 10);
  if (!gone) kill(child, SIGKILL);
  EXPECT_TRUE(gone) << "the child outlived the driver";
  EXPECT_TRUE(b.s.mode_restored());
}

// SIGTERM or SIGHUP sent to the driver stop the whole batch in order: the
// searching child ends its report with its stop line, no further problem
// runs, and the closing line names the signal and the problems run.
TEST(BatchTerminal, TermOrHangupStopsTheWholeBatch) {
  for (int sig : {SIGTERM, SIGHUP}) {
    BatchTerminal b;
    if (!b.start(1)) GTEST_SKIP() << "no pseudo-terminal";
    ASSERT_TRUE(b.child_searching("long1")) << b.s.console();
    kill(b.s.pid(), sig);
    ASSERT_TRUE(b.s.wait_end(30));
    std::string name = sig == SIGTERM ? "SIGTERM" : "SIGHUP";
    std::string console = b.s.console();
    EXPECT_TRUE(b.s.exited_with(9)) << name;
    size_t stop = console.find(STOP_LINES);
    EXPECT_NE(stop, std::string::npos) << name << console;
    EXPECT_NE(console.find(CLOSING_HEAD + name + utf8("）。実行した問題は1問です。\n"), stop), std::string::npos)
        << name << console;
    EXPECT_EQ(console.find("easy"), std::string::npos) << name;
    std::string report = vorn_run::read_file(b.dir / "out.vno");
    EXPECT_NE(report.find("●中断...\n"), std::string::npos) << name;
    EXPECT_TRUE(b.s.mode_restored()) << name;
  }
}

// One Ctrl+C typed, or the interrupt signal sent to the driver by kill,
// stops the running problem only; the batch goes on with the next.
TEST(BatchTerminal, OneInterruptStopsOnlyTheCurrentProblem) {
  for (bool by_kill : {false, true}) {
    BatchTerminal b;
    if (!b.start(1)) GTEST_SKIP() << "no pseudo-terminal";
    ASSERT_TRUE(b.child_searching("long1")) << b.s.console();
    if (by_kill)
      kill(b.s.pid(), SIGINT);
    else
      b.s.send("\x03");
    ASSERT_TRUE(b.s.wait_end(30)) << by_kill;
    std::string console = b.s.console();
    // The stopped problem counts as failed in the exit status.
    EXPECT_TRUE(b.s.exited_with(1)) << by_kill;
    size_t stop = console.find(STOP_LINES);
    ASSERT_NE(stop, std::string::npos) << console;
    EXPECT_NE(console.find(utf8("\neasy\n"), stop), std::string::npos) << console;
    EXPECT_EQ(console.find(CLOSING_HEAD), std::string::npos) << by_kill;
    EXPECT_TRUE(b.s.mode_restored()) << by_kill;
  }
}

// A second Ctrl+C within two seconds of the first stops the whole batch.
// It reaches the next child, which stops too, or, typed between two
// children, the driver, which starts no other: nothing follows either way.
TEST(BatchTerminal, SecondCtrlCWithinTwoSecondsStopsTheWholeBatch) {
  BatchTerminal b;
  if (!b.start(2)) GTEST_SKIP() << "no pseudo-terminal";
  ASSERT_TRUE(b.child_searching("long1")) << b.s.console();
  b.s.send("\x03");
  double first = pty_session::now_seconds();
  size_t stop = b.s.wait_for(STOP_LINES, 0, 10);
  ASSERT_NE(stop, std::string::npos) << b.s.console();
  usleep(300000);
  b.s.send("\x03");
  ASSERT_TRUE(b.s.wait_end(30));
  ASSERT_LT(pty_session::seconds_since(first), 30.0);
  std::string console = b.s.console();
  EXPECT_TRUE(b.s.exited_with(9));
  size_t stops = count_of(console, STOP_LINES);
  EXPECT_TRUE(stops == 1 || stops == 2) << console;
  std::string closing = CLOSING_HEAD + utf8("SIGINT）。実行した問題は") + std::to_string(stops) + utf8("問です。\n");
  EXPECT_NE(console.find(closing), std::string::npos) << console;
  EXPECT_EQ(count_of(console, utf8("\nlong2\n")), stops - 1) << console;
  EXPECT_EQ(console.find("easy"), std::string::npos);
  EXPECT_TRUE(b.s.mode_restored());
}

}  // namespace

namespace {

// Two problems at once on a terminal: one status line shows both running
// children's progress; one Ctrl+C reaches both searches, which stop, and
// the batch goes on with the next problem; the reports stand in list
// order.
TEST(BatchTerminal, TwoAtOnceShowOneStatusLineAndOneCtrlCStopsBoth) {
  BatchTerminal b;
  if (!b.start(2, {"-j", "2"})) GTEST_SKIP() << "no pseudo-terminal";
  size_t status = b.s.wait_for("[2] " + utf8("解析時間："), 0, 30);
  ASSERT_NE(status, std::string::npos) << b.s.console();
  EXPECT_NE(b.s.console().rfind("[1] " + utf8("解析時間："), status), std::string::npos) << b.s.console();
  b.s.send("\x03");
  ASSERT_TRUE(b.s.wait_end(30)) << b.s.console();
  std::string console = b.s.console();
  EXPECT_TRUE(b.s.exited_with(1));
  EXPECT_EQ(count_of(console, STOP_LINES), 2u) << console;
  size_t long1 = console.find(utf8("\nlong1\n")), long2 = console.find(utf8("\nlong2\n"));
  size_t easy = console.find(utf8("\neasy\n"));
  ASSERT_NE(easy, std::string::npos) << console;
  EXPECT_LT(long1, long2);
  EXPECT_LT(long2, easy);
  EXPECT_EQ(console.find(CLOSING_HEAD), std::string::npos);
  EXPECT_TRUE(b.s.mode_restored());
}

}  // namespace
