// The built program at the limits of its machine: an output file that
// cannot take what is written, wherever in the report that happens, and an
// address space too small for the search.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "vorn_run.h"

namespace {

using vorn_run::utf8;

const std::string WRITE_ERROR = "\n\n★出力ファイル書込みエラー...\n\n";
const std::string EXAMPLE = std::string(VORN_SOURCE_DIR) + "/examples/tumechu1.txt";

struct DevFullCase {
  const char* name;
  std::string problem;
  std::vector<std::string> args;
  int status;
  std::string err;
};

// The output file is /dev/full: the header is the first text written, and
// its failure ends the run with code 2 whether a search follows or not. A
// problem refused before anything reaches the file stays a refusal.
TEST(OutputWriteError, DevFullEndsWithCodeTwo) {
  const std::string board = "#3\n55金 , 51玉\n.\n";
  const std::string example = vorn_run::read_file(EXAMPLE);
  ASSERT_FALSE(example.empty());
  const DevFullCase cases[] = {
      {"o_line_without_search", "/O/dev/full\n" + board, {"p.txt", "/L0"}, 2, WRITE_ERROR},
      {"o_line_with_search", "/O/dev/full\n" + example, {"p.txt"}, 2, WRITE_ERROR},
      {"o_option_with_search", example, {"p.txt", "-O/dev/full"}, 2, WRITE_ERROR},
      {"refused_before_the_file_header", "/O/dev/full\n#3\n55金 , 51金\n.\n", {"p.txt", "/L0"}, 1,
       "▲受方王属性駒なし...\n\n"},
  };
  for (const DevFullCase& c : cases) {
    vorn_run::TempDir dir;
    vorn_run::write_file(dir / "p.txt", c.problem);
    vorn_run::Result r = vorn_run::run(dir.path(), VORN_BINARY, c.args);
    EXPECT_TRUE(r.exited) << c.name << " signal " << r.signal;
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.err, utf8(c.err)) << c.name;
  }
}

// Where the report is cut: the start of every paragraph (the date line,
// the title, the caption, each diagram, the statistics, the move list,
// the remarks, the status line, the closing line), every line of the last
// twelve, and the report's last byte.
std::vector<size_t> cut_points(const std::string& text) {
  std::vector<size_t> lines{0};
  for (size_t i = 0; i + 1 < text.size(); i++)
    if (text[i] == '\n') lines.push_back(i + 1);
  std::set<size_t> cuts{text.size() - 1};
  for (size_t k = 0; k < lines.size(); k++) {
    bool paragraph = lines[k] < 2 || text.compare(lines[k] - 2, 2, "\n\n") == 0;
    if (paragraph || k + 12 >= lines.size()) cuts.insert(lines[k]);
  }
  return std::vector<size_t>(cuts.begin(), cuts.end());
}

// A file size limit lets the output file take only its first n bytes: the
// write that passes the limit fails, be it the header, a message, the
// solution, the status line or the closing line, and every such run ends
// with code 2 and the message, the file holding exactly what fitted. A
// limit that holds the whole report changes nothing.
TEST(OutputWriteError, FileSizeLimitAnywhereInTheReportEndsWithCodeTwo) {
  vorn_run::TempDir full_dir;
  vorn_run::Result full = vorn_run::run(full_dir.path(), VORN_BINARY, {EXAMPLE, "/Oout.txt"});
  ASSERT_EQ(full.status, 0) << full.err;
  const std::string report = vorn_run::read_file(full_dir / "out.txt");
  const std::string closing = "以上\n\n";
  ASSERT_GT(report.size(), closing.size());
  ASSERT_EQ(report.substr(report.size() - closing.size()), closing);

  for (size_t cut : cut_points(report)) {
    vorn_run::TempDir dir;
    vorn_run::Limits limits;
    limits.file_size = cut;
    vorn_run::Result r = vorn_run::run(dir.path(), VORN_BINARY, {EXAMPLE, "/Oout.txt"}, limits);
    EXPECT_TRUE(r.exited) << "cut " << cut << " signal " << r.signal;
    EXPECT_EQ(r.status, 2) << "cut " << cut << "\n" << r.err;
    EXPECT_EQ(r.err, utf8(WRITE_ERROR)) << "cut " << cut;
    if (cut == 0) {
      EXPECT_EQ(r.files.count("out.txt"), 0u) << "an empty output file is removed";
    } else {
      EXPECT_EQ(vorn_run::read_file(dir / "out.txt").size(), cut);
    }
  }

  vorn_run::TempDir dir;
  vorn_run::Limits limits;
  limits.file_size = report.size();
  vorn_run::Result r = vorn_run::run(dir.path(), VORN_BINARY, {EXAMPLE, "/Oout.txt"}, limits);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(vorn_run::read_file(dir / "out.txt").size(), report.size());
}

// A shell's "ulimit -f" before the program: the write that passes the
// limit gives the write error message and code 2, the file holding the
// one block the limit allows (512 bytes in some shells, 1024 in others).
TEST(OutputWriteError, ShellFileSizeLimitEndsWithCodeTwo) {
  vorn_run::TempDir dir;
  const std::string command = "ulimit -f 1; exec '" + std::string(VORN_BINARY) + "' '" + EXAMPLE + "' /Oout.txt";
  vorn_run::Result r = vorn_run::run(dir.path(), "/bin/sh", {"-c", command});
  EXPECT_TRUE(r.exited) << "signal " << r.signal;
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, utf8(WRITE_ERROR));
  size_t kept = vorn_run::read_file(dir / "out.txt").size();
  EXPECT_TRUE(kept == 512 || kept == 1024) << kept;
}

// A problem whose tree outgrows one block of nodes, however it is swept.
const std::string TUMECHU17 = std::string(VORN_SOURCE_DIR) + "/bench/long/tumechu17.txt";
const std::string STOP_MESSAGE = "●シグナル受信 - MEMSHORT...\n●中断...\n\n";

// Under a memory limit of one node block the sweeps of tumechu17's tree
// soon free too little and the search stops: the area is named on standard
// error (after the two line ends of a search under way) with the sweep's
// shortfall (a 32nd of the block's 100,000 nodes), the statistics and the
// stop message with MEMSHORT reach the console and the output file, which
// gets no closing line, the memory figures count the sweeps, and the code
// is 9.
TEST(MemoryShortageSlow, ASweepThatFreesTooLittleStopsTheSearchWithMemshort) {
  vorn_run::TempDir dir;
  const std::vector<std::string> args = {TUMECHU17, "--memory=8M", "/Oout.txt"};
  vorn_run::Result r = vorn_run::run(dir.path(), VORN_BINARY, args);
  EXPECT_TRUE(r.exited) << "signal " << r.signal;
  EXPECT_EQ(r.status, 9) << r.err;
  EXPECT_EQ(r.err.rfind(utf8("\n\n★"), 0), 0u) << r.err;
  EXPECT_NE(r.err.find(utf8("★ノード構造体領域メモリ割当てエラー...\n空メモリ：8MB  要求メモリ：")),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find(utf8("\n領域回収で解放できたノード：")), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(utf8("（続行には 3,125 必要）\n")), std::string::npos) << r.err;
  EXPECT_NE(r.out.find(utf8(STOP_MESSAGE)), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(utf8("　使用制限値：8MB\n　領域回収数：")), std::string::npos) << r.out;
  std::string file = vorn_run::read_file(dir / "out.txt");
  ASSERT_GT(file.size(), STOP_MESSAGE.size());
  EXPECT_EQ(file.substr(file.size() - STOP_MESSAGE.size()), STOP_MESSAGE);
  EXPECT_EQ(file.find("以上"), std::string::npos);

  // The statistics line of the stop is the first text written after the
  // header; when the output file cannot take it, the write error wins:
  // code 2, not 9.
  size_t header_size = file.find("解析時間");
  ASSERT_NE(header_size, std::string::npos);
  vorn_run::TempDir full_dir;
  vorn_run::Limits limits;
  limits.file_size = header_size;
  r = vorn_run::run(full_dir.path(), VORN_BINARY, args, limits);
  EXPECT_TRUE(r.exited) << "signal " << r.signal;
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find(utf8("メモリ割当てエラー...\n")), std::string::npos) << r.err;
  ASSERT_GE(r.err.size(), utf8(WRITE_ERROR).size());
  EXPECT_EQ(r.err.substr(r.err.size() - utf8(WRITE_ERROR).size()), utf8(WRITE_ERROR));
  EXPECT_EQ(vorn_run::read_file(full_dir / "out.txt").size(), header_size);
}

}  // namespace

namespace {

// Three Lances: no mate in 13 after about 220,000 positions, which take a
// third node block (6.4 MB each, 1.9 MB for the position block).
const std::string LANCES = "「三香13手」\n#13\n77角 C3と C6奔 ,\nA2玉 B5香 85香 75香 C5歩\n.\n";

struct MemoryLimitCase {
  const char* name;
  std::vector<std::string> args;
  const char* environment;  // the value of VORN_MEMORY, or none
  bool swept;
};

// The limit comes from --memory or VORN_MEMORY, the option before the
// variable: 8 MiB holds the first node block and the position block, not
// the second node block, so the search, which needs more than one block of
// nodes, sweeps the pool and goes on, and ends with the verdict it has
// without a limit; the memory figures then count the sweeps. The closing
// memory figures show the limit only when the user set one.
TEST(MemoryLimit, ASmallLimitSweepsWhereNoneDoesNot) {
  const MemoryLimitCase cases[] = {
      {"no limit", {"p.txt"}, nullptr, false},
      {"large option", {"p.txt", "--memory=1G"}, nullptr, false},
      {"option", {"p.txt", "--memory=8M"}, nullptr, true},
      {"option in bytes", {"p.txt", "--memory=8388608"}, nullptr, true},
      {"variable", {"p.txt"}, "8m", true},
      {"option over variable", {"p.txt", "--memory=8M"}, "1G", true},
      {"variable under option", {"p.txt", "--memory=1G"}, "8M", false},
  };
  for (const MemoryLimitCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.environment)
      setenv("VORN_MEMORY", c.environment, 1);
    else
      unsetenv("VORN_MEMORY");
    vorn_run::TempDir dir;
    vorn_run::write_file(dir / "p.txt", LANCES);
    vorn_run::Result r = vorn_run::run(dir.path(), VORN_BINARY, c.args);
    unsetenv("VORN_MEMORY");
    EXPECT_TRUE(r.exited) << "signal " << r.signal;
    bool user_limit = c.args.size() > 1 || c.environment;
    EXPECT_EQ(r.out.find(utf8("使用制限値")) != std::string::npos, user_limit) << r.out;
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find(utf8("不詰\n\n解析時間：")), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(utf8("検討完了")), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(utf8("　領域回収数：")) != std::string::npos, c.swept) << r.out;
    if (c.swept) {
      EXPECT_NE(r.out.find(utf8("　使用制限値：8MB\n　領域回収数：")), std::string::npos) << r.out;
    }
  }
}

// Under /XV the memory report marks the limit as the user's.
TEST(MemoryLimit, TheMemoryReportMarksTheUsersLimit) {
  unsetenv("VORN_MEMORY");
  vorn_run::TempDir dir;
  vorn_run::write_file(dir / "p.txt", "#3\n55金 , 51玉\n.\n");
  vorn_run::Result r = vorn_run::run(dir.path(), VORN_BINARY, {"p.txt", "--memory=64M", "/XV"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(utf8("使用制限値：     64MB（指定）\n")), std::string::npos) << r.out;
  r = vorn_run::run(dir.path(), VORN_BINARY, {"p.txt", "/XV"});
  EXPECT_EQ(r.out.find(utf8("（指定）")), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(utf8("使用制限値：")), std::string::npos) << r.out;
}

// A size that is not one refuses the run with code 1 before any search.
TEST(MemoryLimit, BadSizesAreRefused) {
  struct Refusal {
    std::vector<std::string> args;
    const char* environment;
    std::string message;
  } cases[] = {
      {{"p.txt", "--memory=12X"}, nullptr, "◆--memory オプション値「12X」エラー...\n\n"},
      {{"p.txt", "--memory=0"}, nullptr, "◆--memory オプション値「0」エラー...\n\n"},
      {{"p.txt", "--memory="}, nullptr, "◆--memory オプション値「」エラー...\n\n"},
      {{"p.txt"}, "1.5G", "◆環境変数 VORN_MEMORY の値「1.5G」エラー...\n\n"},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.message);
    if (c.environment) setenv("VORN_MEMORY", c.environment, 1);
    vorn_run::TempDir dir;
    vorn_run::write_file(dir / "p.txt", "#3\n55金 , 51玉\n.\n");
    vorn_run::Result r = vorn_run::run(dir.path(), VORN_BINARY, c.args);
    unsetenv("VORN_MEMORY");
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(utf8(c.message)), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find(utf8("解析時間")), std::string::npos) << r.out;
  }
}

}  // namespace
