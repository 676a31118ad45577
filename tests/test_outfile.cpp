// The output file shared by runs of the built program: a run removes only
// the empty file it created itself, runs appending to one file write their
// reports whole, one file holds one encoding, and under /X U text that has
// no UTF-8 form is replaced. String literals are Shift-JIS at run time.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "outfile.h"
#include "vorn_run.h"

namespace {

using vorn_run::utf8;

const std::string SOLVABLE = "#3\n55金 , 51玉\n.\n";
const std::string REFUSED = "#3\n55金 , 51金\n.\n";  // no royal piece
const std::string REPORT_HEAD = std::string("vorn ") + "0.02.008 (linux) - ";
const std::string REPORT_END = "以上\n\n";

// Starts the program in dir under the C locale, its console into files;
// returns its process id.
pid_t start_program(const std::string& dir, const std::vector<std::string>& args, const std::string& tag) {
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    int in = open("/dev/null", O_RDONLY);
    int out = open((tag + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open((tag + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    setenv("LC_ALL", "C", 1);
    std::vector<char*> argv = vorn_run::argument_vector(VORN_BINARY, args);
    alarm(120);
    execv(VORN_BINARY, argv.data());
    _exit(127);
  }
  return pid;
}

int wait_code(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -100 - WTERMSIG(status);
}

// Waits until the process has the file open; false after ten seconds.
bool wait_until_open(pid_t pid, const std::string& path) {
  std::string fd_dir = "/proc/" + std::to_string(pid) + "/fd";
  for (int i = 0; i < 50000; i++) {
    DIR* d = opendir(fd_dir.c_str());
    if (!d) return false;
    bool found = false;
    while (dirent* e = readdir(d)) {
      char target[4096];
      ssize_t n = readlinkat(dirfd(d), e->d_name, target, sizeof target - 1);
      if (n > 0 && std::string(target, (size_t)n) == path) found = true;
    }
    closedir(d);
    if (found) return true;
    usleep(200);
  }
  return false;
}

using vorn_run::count_of;

// Two runs name one output file that does not exist yet. The first
// creates it and is held while it reads its long problem file, the second
// opens the file it now finds and is held too; then the first is refused
// and ends, the second solves. The report of the second is in the file
// by that name.
TEST(OutputFile, RefusedRunLeavesTheFileAnotherRunOpened) {
  vorn_run::TempDir dir;
  const std::string comments = [] {
    std::string text;
    for (int i = 0; i < 2000000; i++) text += ";comment\n";
    return text;
  }();
  vorn_run::write_file(dir / "a.txt", comments + REFUSED);
  vorn_run::write_file(dir / "b.txt", comments + SOLVABLE);
  pid_t first = start_program(dir.path(), {"/Oout.txt", "a.txt"}, "first");
  ASSERT_TRUE(wait_until_open(first, dir / "out.txt"));
  kill(first, SIGSTOP);
  pid_t second = start_program(dir.path(), {"/Oout.txt", "b.txt"}, "second");
  ASSERT_TRUE(wait_until_open(second, dir / "out.txt"));
  kill(second, SIGSTOP);
  ASSERT_EQ(vorn_run::read_file(dir / "out.txt"), "") << "the second run wrote before it was held";
  kill(first, SIGCONT);
  EXPECT_EQ(wait_code(first), 1);
  kill(second, SIGCONT);
  EXPECT_EQ(wait_code(second), 0) << vorn_run::read_file(dir / "second.err");
  std::string report = vorn_run::read_file(dir / "out.txt");
  EXPECT_EQ(report.find(REPORT_HEAD), 0u);
  EXPECT_EQ(count_of(report, REPORT_END), 1u);
}

// A refused run removes the empty file it created, and leaves alone an
// empty file that was there before it.
TEST(OutputFile, RefusedRunRemovesOnlyTheEmptyFileItCreated) {
  const struct {
    const char* name;
    bool there_before;
    bool left;
  } cases[] = {{"created_by_the_run", false, false}, {"there_before", true, true}};
  for (const auto& c : cases) {
    vorn_run::TempDir dir;
    vorn_run::write_file(dir / "p.txt", REFUSED);
    if (c.there_before) vorn_run::write_file(dir / "out.txt", "");
    vorn_run::Result r = vorn_run::run(dir.path(), VORN_BINARY, {"p.txt", "/Oout.txt"});
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.files.count("out.txt"), c.left ? 1u : 0u) << c.name;
  }
}

// Reports of the lone run: its text without the date line and the
// statistics line, which differ from run to run.
std::string steady_lines(const std::string& report) {
  std::string kept;
  size_t at = 0;
  while (at < report.size()) {
    size_t end = report.find('\n', at);
    end = end == std::string::npos ? report.size() : end + 1;
    std::string line = report.substr(at, end - at);
    if (line.rfind(REPORT_HEAD, 0) != 0 && line.rfind("解析時間", 0) != 0) kept += line;
    at = end;
  }
  return kept;
}

// Every report in text is whole: each starts with the header line, ends
// with the closing line, and equals the lone run's report in its steady
// lines. Returns the number of reports, or -1 at the first broken one.
int whole_reports(const std::string& text, const std::string& lone) {
  int count = 0;
  size_t at = 0;
  while (at < text.size()) {
    if (text.compare(at, REPORT_HEAD.size(), REPORT_HEAD) != 0) return -1;
    size_t end = text.find(REPORT_END, at);
    if (end == std::string::npos) return -1;
    end += REPORT_END.size();
    if (steady_lines(text.substr(at, end - at)) != lone) return -1;
    count++;
    at = end;
  }
  return count;
}

// Two runs at a time append to one file, rounds times: nothing is lost and
// no report is cut by the other's.
void append_concurrently(int rounds) {
  vorn_run::TempDir dir;
  const std::string problem = std::string(VORN_SOURCE_DIR) + "/examples/kinu01.txt";
  vorn_run::Result lone = vorn_run::run(dir.path(), VORN_BINARY, {problem, "/Olone.txt"});
  ASSERT_EQ(lone.status, 0) << lone.err;
  const std::string lone_report = steady_lines(vorn_run::read_file(dir / "lone.txt"));
  for (int i = 0; i < rounds; i++) {
    pid_t a = start_program(dir.path(), {problem, "/Oshared.txt"}, "a");
    pid_t b = start_program(dir.path(), {problem, "/Oshared.txt"}, "b");
    ASSERT_EQ(wait_code(a), 0) << "round " << i;
    ASSERT_EQ(wait_code(b), 0) << "round " << i;
  }
  EXPECT_EQ(whole_reports(vorn_run::read_file(dir / "shared.txt"), lone_report), 2 * rounds);
}

TEST(OutputFile, ConcurrentRunsAppendWholeReports) { append_concurrently(15); }

TEST(OutputFileSlow, HundredConcurrentPairsAppendWholeReports) { append_concurrently(100); }

// A file already written in one encoding takes no text in the other: the
// second run is refused with code 1 before it writes anything. A file of
// plain ASCII takes either.
TEST(OutputFile, FileInTheOtherEncodingIsRefused) {
  const std::string to_utf8 = "◆出力ファイル「out.txt」はUTF-8で書かれています（/XU を付けてください）...\n\n";
  const std::string to_sjis =
      "◆出力ファイル「out.txt」はShift-JISで書かれています（/XU を外してください）...\n\n";
  const struct {
    const char* name;
    std::string before;  // the file's bytes before the run; "" none
    bool utf8_run;
    int status;
    std::string err;
  } cases[] = {
      {"sjis_file_utf8_run", "詰\n", true, 1, to_sjis},
      {"utf8_file_plain_run", utf8("詰\n"), false, 1, to_utf8},
      {"utf8_file_with_mark_plain_run", "\xEF\xBB\xBF" "abc\n", false, 1, to_utf8},
      {"sjis_file_plain_run", "詰\n", false, 0, ""},
      {"utf8_file_utf8_run", utf8("詰\n"), true, 0, ""},
      {"ascii_file_utf8_run", "notes\n", true, 0, ""},
      {"ascii_file_plain_run", "notes\n", false, 0, ""},
  };
  for (const auto& c : cases) {
    vorn_run::TempDir dir;
    vorn_run::write_file(dir / "p.txt", SOLVABLE);
    vorn_run::write_file(dir / "out.txt", c.before);
    std::vector<std::string> args{"p.txt", "/Oout.txt"};
    if (c.utf8_run) args.push_back("/XU");
    vorn_run::Result r = vorn_run::run(dir.path(), VORN_BINARY, args);
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.err, utf8(c.err)) << c.name;
    std::string after = vorn_run::read_file(dir / "out.txt");
    if (c.status != 0) {
      EXPECT_EQ(after, c.before) << c.name;
    } else {
      EXPECT_EQ(after.find(c.before), 0u) << c.name;
      EXPECT_EQ(count_of(after, c.utf8_run ? utf8(REPORT_END) : REPORT_END), 1u) << c.name;
    }
  }
}

// Under /X U a title holding a pair that Shift-JIS does not map (0x85 0x40)
// reaches the file as "?", the rest of its line converted: the file is
// UTF-8 throughout.
TEST(OutputFile, UnconvertibleTextIsReplacedInAUtf8File) {
  vorn_run::TempDir dir;
  vorn_run::write_file(dir / "p.txt", "\"詰将棋\x85\x40題\"\n" + SOLVABLE);
  vorn_run::Result r = vorn_run::run(dir.path(), VORN_BINARY, {"p.txt", "/Oout.txt", "/XU", "/L0"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string report = vorn_run::read_file(dir / "out.txt");
  EXPECT_NE(report.find(utf8("\n詰将棋") + "?" + utf8("題\n")), std::string::npos);
  EXPECT_NE(vorn_run::convert(report, "UTF-8", "UTF-16LE"), "(not convertible)");
}

TEST(OutputFile, TextIsClassifiedByItsFirstBytesAboveAscii) {
  const struct {
    std::string bytes;
    int encoding;
  } cases[] = {
      {"", OUT_TEXT_PLAIN},
      {"plain text\n", OUT_TEXT_PLAIN},
      {utf8("詰め"), OUT_TEXT_UTF8},
      {utf8("詰め").substr(0, 4), OUT_TEXT_UTF8},  // a sequence cut by the end
      {"詰め", OUT_TEXT_SJIS},
      {"abc ｱ", OUT_TEXT_SJIS},  // a one-byte kana
      {"\xEF\xBB\xBF", OUT_TEXT_UTF8},
  };
  for (const auto& c : cases)
    EXPECT_EQ(classify_output_text((const unsigned char*)c.bytes.data(), c.bytes.size()), c.encoding)
        << c.bytes;
}

}  // namespace
