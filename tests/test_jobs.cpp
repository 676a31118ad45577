// Several problems at once (-j): the reports reach the console and the
// output file whole and in the order of the list, whichever child ends
// first; refused, crashed and stopped children are counted as with one
// child at a time; the memory limit is shared. String literals are
// Shift-JIS at run time; the console text is UTF-8.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "reader.h"
#include "summary_mask.h"
#include "vorn_run.h"

namespace {

using vorn_run::utf8;

const std::string SOURCE_DIR = VORN_SOURCE_DIR;
const std::string EASY = "55金 , 51玉 #3\n";
const std::string REFUSED = "garbage\n";
const std::string STOP_LINES = utf8("●シグナル受信 - SIGINT...\n●中断...\n");

// The quick problems of the benchmark, in its order.
const std::vector<std::string> BENCH_QUICK = {
    "examples/mate1.txt",           "examples/mate3.txt",        "examples/mate5.txt",
    "examples/mate7.txt",           "examples/tumechu1.txt",     "examples/tsukuri10.txt",
    "examples/tumechu41.txt",       "examples/kinu32.txt",       "bench/problems/kinu01_11.txt",
    "examples/kinu01.txt",          "bench/problems/horse15.txt", "examples/helpmate3.txt",
    "examples/helpmate4.txt",       "examples/helpstalemate3.txt", "bench/problems/help_gs6.txt",
};

std::string base_name(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// The problem files copied into dir; their names, in order.
std::vector<std::string> copy_problems(const vorn_run::TempDir& dir, const std::vector<std::string>& paths) {
  std::vector<std::string> names;
  for (const std::string& path : paths) {
    vorn_run::write_file(dir / base_name(path), vorn_run::read_file(SOURCE_DIR + "/" + path));
    names.push_back(base_name(path));
  }
  return names;
}

vorn_run::Result run_with(const vorn_run::TempDir& dir, std::vector<std::string> args,
                          const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return vorn_run::run(dir.path(), VORN_BINARY, args);
}

// The text of a run masked before its summary, and the summary without
// its times.
std::string comparable(const std::string& text) {
  size_t at = text.rfind(utf8(SUMMARY_HEAD));
  std::string shown = masked(text.substr(0, at));
  for (const std::string& line : without_times(summary_lines(text))) shown += line + "\n";
  return shown;
}

// The first line where two texts differ, for the message of a failure.
std::string first_difference(const std::string& a, const std::string& b) {
  size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) at++;
  size_t start = a.rfind('\n', at);
  start = start == std::string::npos ? 0 : start + 1;
  return "at byte " + std::to_string(at) + ":\n" + a.substr(start, at - start + 80) + "\n---\n" +
         b.substr(start, at - start + 80);
}

void expect_same_text(const std::string& many, const std::string& one) {
  const std::string a = comparable(many), b = comparable(one);
  EXPECT_TRUE(a == b) << first_difference(a, b);
}

void expect_same_run(const vorn_run::Result& one, const vorn_run::Result& many) {
  EXPECT_EQ(many.status, one.status);
  EXPECT_EQ(many.err, one.err);
  expect_same_text(many.out, one.out);
}

// The bench problems four at a time print what they print one at a time,
// on the console and in the output file, in the same order.
TEST(Jobs, BenchProblemsFourAtATimeGiveTheReportsOfOneAtATime) {
  vorn_run::TempDir one_dir, many_dir;
  std::vector<std::string> names = copy_problems(one_dir, BENCH_QUICK);
  copy_problems(many_dir, BENCH_QUICK);
  vorn_run::Result one = run_with(one_dir, names, {"-Oall.vno"});
  vorn_run::Result many = run_with(many_dir, names, {"-Oall.vno", "-j", "4"});
  ASSERT_EQ(one.status, 0) << one.err;
  ASSERT_EQ(summary_lines(one.out).size(), BENCH_QUICK.size() + 4) << one.out;
  expect_same_run(one, many);
  std::string one_file = utf8(vorn_run::read_file(one_dir / "all.vno"));
  std::string many_file = utf8(vorn_run::read_file(many_dir / "all.vno"));
  expect_same_text(many_file, one_file);
  // Nothing of the children is left behind.
  EXPECT_EQ(many.files, one.files);
}

// The summary row's seconds.
double row_seconds(const std::string& row) {
  std::smatch m;
  static const std::regex seconds(" ([0-9]+\\.[0-9]) +[0-9]+\\.[0-9]M$");
  return std::regex_search(row, m, seconds) ? std::stod(m[1]) : -1;
}

// A list whose first problem takes longer than the three after it: with
// four at a time they end first, yet every report stands in list order.
TEST(Jobs, BatchListInListOrderWhenALaterProblemEndsFirst) {
  vorn_run::TempDir one_dir, many_dir;
  const std::string list = "「三香17手」 77角 C3と C6奔 , A2玉 B5香 85香 75香 C5歩 #17\n"
                           "\"E1\" " + EASY + "\"E2\" " + EASY + "\"E3\" " + EASY;
  vorn_run::write_file(one_dir / "list.txt", list);
  vorn_run::write_file(many_dir / "list.txt", list);
  vorn_run::Result one = run_with(one_dir, {"list.txt", "/EBATCH", "/Oall.vno"}, {});
  vorn_run::Result many = run_with(many_dir, {"list.txt", "/EBATCH", "/Oall.vno"}, {"-j4"});
  ASSERT_EQ(one.status, 0) << one.err;
  expect_same_run(one, many);
  expect_same_text(utf8(vorn_run::read_file(many_dir / "all.vno")), utf8(vorn_run::read_file(one_dir / "all.vno")));
  std::vector<std::string> rows = summary_lines(many.out);
  ASSERT_EQ(rows.size(), 8u) << many.out;
  // All four started together: the first ran longest, so it ended last.
  double first = row_seconds(rows[2]);
  for (int r = 3; r <= 5; r++) EXPECT_GT(first, row_seconds(rows[r]) + 0.05) << rows[2] << "\n" << rows[r];
  size_t long_report = many.out.find(utf8("三香17手"));
  size_t easy_report = many.out.find("E1");
  EXPECT_LT(long_report, easy_report);
}

// A list line /O sends its problem's report to a file of its own, the
// others go to the command line's file: several at once, each file gets
// what it gets one at a time.
TEST(Jobs, EachReportReachesTheOutputFileItsProblemNames) {
  vorn_run::TempDir one_dir, many_dir;
  const std::string list = "/Oown.vno\n\"P1\" " + EASY + "\"P2\" " + EASY + "\"P3\" " + EASY;
  vorn_run::write_file(one_dir / "list.txt", list);
  vorn_run::write_file(many_dir / "list.txt", list);
  vorn_run::Result one = run_with(one_dir, {"list.txt", "/EBATCH", "/Oall.vno"}, {});
  vorn_run::Result many = run_with(many_dir, {"list.txt", "/EBATCH", "/Oall.vno"}, {"-j", "3"});
  expect_same_run(one, many);
  for (const char* name : {"own.vno", "all.vno"}) {
    std::string expected = utf8(vorn_run::read_file(one_dir / name));
    ASSERT_FALSE(expected.empty()) << name;
    expect_same_text(utf8(vorn_run::read_file(many_dir / name)), expected);
  }
  EXPECT_NE(utf8(vorn_run::read_file(many_dir / "own.vno")).find("\nP1\n"), std::string::npos);
  EXPECT_EQ(utf8(vorn_run::read_file(many_dir / "own.vno")).find("\nP2\n"), std::string::npos);
  EXPECT_EQ(many.files, one.files);
}

// A file of /proc, empty when the process has gone.
std::string proc_file(const std::string& path) {
  std::string text;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return text;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
  fclose(f);
  return text;
}

// The command line of a process, its arguments joined by blanks.
std::string command_line(const std::string& pid) {
  std::string text = proc_file("/proc/" + pid + "/cmdline");
  for (char& c : text)
    if (c == 0) c = ' ';
  return text;
}

// The processes whose command line holds every one of parts.
std::vector<pid_t> processes_with(const std::vector<std::string>& parts) {
  std::vector<pid_t> found;
  DIR* proc = opendir("/proc");
  if (!proc) return found;
  for (struct dirent* e; (e = readdir(proc));) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    std::string line = command_line(e->d_name);
    bool all = true;
    for (const std::string& part : parts) all = all && line.find(part) != std::string::npos;
    if (all) found.push_back((pid_t)atol(e->d_name));
  }
  closedir(proc);
  return found;
}

pid_t parent_of(pid_t pid) {
  std::string text = proc_file("/proc/" + std::to_string(pid) + "/stat");
  size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  int ppid = 0;
  char state = 0;
  sscanf(text.c_str() + close + 1, " %c %d", &state, &ppid);
  return ppid;
}

// Waits until count children run on files named with marker (a child's
// command line names its result file), then lets them search for a
// second; their process ids, or none after 60 seconds.
std::vector<pid_t> wait_for_children(const std::string& marker, size_t count) {
  for (int i = 0; i < 3000; i++) {
    std::vector<pid_t> found = processes_with({marker, "vorn_json_"});
    if (found.size() >= count) {
      sleep(1);
      return found;
    }
    usleep(20000);
  }
  return {};
}

// The opening position as a helpmate in 7 with quiet moves allowed: the
// walk finds nothing for hours.
std::string long_problem() {
  std::string text = vorn_run::read_file(SOURCE_DIR + "/tests/data/opening.txt");
  return utf8("非王手可協力7\n") + text.substr(text.find('\n') + 1);
}

// A refused problem and a child that crashes among four at a time: the
// others are solved, the run exits 1 and the summary names both.
TEST(Jobs, RefusedAndCrashedChildrenAreNamedInTheSummary) {
  vorn_run::TempDir dir;
  const std::string marker = "crash_" + std::to_string(getpid()) + ".txt";
  vorn_run::write_file(dir / "bad.txt", REFUSED);
  vorn_run::write_file(dir / marker, long_problem());
  std::vector<std::string> names = copy_problems(dir, {"examples/mate1.txt", "examples/mate3.txt"});
  std::thread crash([&] {
    // Killed outright: a crash that no handler (nor a sanitizer) takes.
    for (pid_t child : wait_for_children(marker, 1)) kill(child, SIGKILL);
  });
  vorn_run::Result r = run_with(dir, {names[0], "bad.txt", marker, names[1]}, {"-j", "4"});
  crash.join();
  EXPECT_EQ(r.status, 1);
  std::vector<std::string> lines = summary_lines(r.out);
  ASSERT_EQ(lines.size(), 11u) << r.out;
  EXPECT_NE(lines[3].find(utf8("拒否")), std::string::npos) << lines[3];
  EXPECT_EQ(lines[4], utf8("      ▲駒位置指定エラー（1行目）"));
  EXPECT_NE(lines[5].find(utf8("異常終了")), std::string::npos) << lines[5];
  EXPECT_EQ(lines[6], utf8("      ★シグナル9で終了しました"));
  EXPECT_EQ(lines[lines.size() - 2], utf8("★拒否・失敗した問題: 2、3"));
  // The problems after the crash are solved and reported in their place.
  EXPECT_LT(r.out.find(utf8("一手詰")), r.out.find(utf8("三手詰")));
}

// SIGTERM stops every running child as Ctrl+C would, each report ending
// with its stop lines, and then the whole batch with code 9.
TEST(Jobs, TermStopsEveryRunningChildAndTheBatch) {
  vorn_run::TempDir dir;
  const std::string marker = "term_" + std::to_string(getpid());
  vorn_run::write_file(dir / (marker + "a.txt"), long_problem());
  vorn_run::write_file(dir / (marker + "b.txt"), long_problem());
  std::vector<std::string> names = copy_problems(dir, {"examples/mate1.txt"});
  std::thread term([&] {
    std::vector<pid_t> children = wait_for_children(marker, 2);
    if (!children.empty()) kill(parent_of(children[0]), SIGTERM);
  });
  vorn_run::Result r =
      run_with(dir, {marker + "a.txt", marker + "b.txt", names[0]}, {"-j", "2", "-Oall.vno"});
  term.join();
  EXPECT_EQ(r.status, 9);
  size_t first = r.out.find(STOP_LINES);
  ASSERT_NE(first, std::string::npos) << r.out;
  EXPECT_NE(r.out.find(STOP_LINES, first + 1), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(utf8("○バッチモード実行を中断しました（SIGTERM）。実行した問題は2問です。")), std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find(utf8("一手詰")), std::string::npos);
  std::string file = utf8(vorn_run::read_file(dir / "all.vno"));
  first = file.find(STOP_LINES);
  ASSERT_NE(first, std::string::npos) << file;
  EXPECT_NE(file.find(STOP_LINES, first + 1), std::string::npos) << file;
}

// Each child gets the memory limit divided by the problems at once (the
// figure stands in seven columns).
TEST(Jobs, EachChildGetsItsShareOfTheMemoryLimit) {
  vorn_run::TempDir dir;
  std::vector<std::string> names = copy_problems(dir, {"examples/mate1.txt", "examples/mate3.txt"});
  for (auto [jobs, shown] : {std::pair{"1", "    200"}, std::pair{"2", "    100"}, std::pair{"4", "     50"}}) {
    vorn_run::Result r = run_with(dir, names, {"--memory=200M", "/XV", "-j", jobs});
    const std::string line = utf8("使用制限値：") + shown + utf8("MB（指定）\n");
    size_t first = r.out.find(line);
    ASSERT_NE(first, std::string::npos) << jobs << "\n" << r.out;
    EXPECT_NE(r.out.find(line, first + 1), std::string::npos) << jobs;
  }
}

// The length a problem's text announces, the driver's estimate of its work:
// the first kind token or end item that names one, comments left out.
TEST(Jobs, AnnouncedLengthOfAProblemLine) {
  struct Case {
    const char* line;
    int length;
    int help;
  };
  const Case cases[] = {
      {"#37", 37, 0},
      {"12猪 73酔 B4と , 82飛 52盲 #19", 19, 0},
      {"55金 , 51玉 ##5-7", 5, 0},
      {"H#6", 6, 1},
      {"h=3 55金 , 51玉", 3, 1},
      {"非王手可協力7", 7, 1},
      {"協力ステイルメイト4", 4, 1},
      {"協力詰5", 5, 1},
      {"最善詰9", 9, 0},
      {"中将棋 最善11", 11, 0},
      {"55金 , 51玉 ; #9 in the comment", 0, 0},
      {"複玉 55金 , 51玉", 0, 0},
      {"#", 0, 0},
  };
  for (const Case& c : cases) {
    int help = -1;
    EXPECT_EQ(announced_length_hint(c.line, &help), c.length) << utf8(c.line);
    if (c.length) {
      EXPECT_EQ(help, c.help) << utf8(c.line);
    }
  }
}

// Several at once, the problems that announce the most work start first:
// the two long ones take both places while the mates in one and three,
// first in the list, wait, so a stop then finds two problems run and the
// short ones never started.
TEST(Jobs, TheLongestProblemsStartFirst) {
  vorn_run::TempDir dir;
  const std::string marker = "order_" + std::to_string(getpid());
  vorn_run::write_file(dir / (marker + "a.txt"), long_problem());
  vorn_run::write_file(dir / (marker + "b.txt"), long_problem());
  std::vector<std::string> names = copy_problems(dir, {"examples/mate1.txt", "examples/mate3.txt"});
  std::thread term([&] {
    std::vector<pid_t> children = wait_for_children(marker, 2);
    if (!children.empty()) kill(parent_of(children[0]), SIGTERM);
  });
  vorn_run::Result r = run_with(dir, {names[0], names[1], marker + "a.txt", marker + "b.txt"}, {"-j", "2"});
  term.join();
  EXPECT_EQ(r.status, 9);
  EXPECT_NE(r.out.find(utf8("○バッチモード実行を中断しました（SIGTERM）。実行した問題は2問です。")), std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find(utf8("一手詰")), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find(utf8("三手詰")), std::string::npos) << r.out;
}

// A batch list is read ahead, so that its longest problems start first as
// well; the reports still come in the order of the list.
TEST(Jobs, BatchListStartsItsLongestProblemsFirst) {
  vorn_run::TempDir dir;
  const std::string marker = "ahead_" + std::to_string(getpid());
  const std::string work = dir / marker;
  ASSERT_EQ(mkdir(work.c_str(), 0700), 0);
  // The opening's two board lines as one list problem, the second a
  // continuation of the first.
  std::vector<std::string> lines = vorn_run::split_lines(
      vorn_run::convert(vorn_run::read_file(SOURCE_DIR + "/tests/data/opening.txt"), "UTF-8", "CP932"));
  ASSERT_GE(lines.size(), 3u);
  const std::string board = "非王手可H#7 " + lines[1] + " \\\n" + lines[2] + " .\n";
  const std::string list = "\"E1\" " + EASY + "\"E2\" " + EASY + "\"L1\" " + board + "\"L2\" " + board;
  vorn_run::write_file(dir / "list.txt", list);
  std::thread term([&] {
    std::vector<pid_t> children = wait_for_children(marker, 2);
    if (!children.empty()) kill(parent_of(children[0]), SIGTERM);
  });
  vorn_run::Result r = vorn_run::run(dir.path(), VORN_BINARY, {"list.txt", "/EBATCH", "-j", "2"}, vorn_run::Limits(),
                                     {"TMPDIR=" + work});
  term.join();
  EXPECT_EQ(r.status, 9);
  EXPECT_NE(r.out.find(utf8("○バッチモード実行を中断しました（SIGTERM）。実行した問題は2問です。")), std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("E1"), std::string::npos) << r.out;
}

// -j takes a number of problems at once up to 256, 0 for the cores, and
// refuses anything else before it starts.
TEST(Jobs, JobsOptionForms) {
  vorn_run::TempDir dir;
  std::vector<std::string> names = copy_problems(dir, {"examples/mate1.txt", "examples/mate3.txt"});
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string refused;
  };
  const std::vector<Case> cases = {
      {{"-j", "2"}, 0, ""},          {{"-j3"}, 0, ""},         {{"/J2"}, 0, ""},
      {{"-j0"}, 0, ""},              {{"-j", "256"}, 0, ""},   {{"-j257"}, 1, "257"},
      {{"-j", "x"}, 1, "x"},         {{"-j-1"}, 1, "-1"},      {{"-j"}, 1, ""},
  };
  for (const Case& c : cases) {
    vorn_run::Result r = run_with(dir, names, c.args);
    EXPECT_EQ(r.status, c.status) << c.args[0] << r.err;
    if (c.status == 0) {
      EXPECT_EQ(summary_lines(r.out).size(), 6u) << c.args[0] << r.out;
      continue;
    }
    EXPECT_EQ(r.err, utf8("◆-j オプション値「" + c.refused + "」エラー（0〜256）...\n\n")) << c.args[0];
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace
