// Batch mode: list lines, titles, option texts, the end of a problem, the
// defaults from the command line, and whole lists run against a stand-in
// child that logs the file it was given. String literals are Shift-JIS at
// run time, as the list lines are once read; messages are compared in the
// UTF-8 form the console writer gives them here.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "batch.h"
#include "console.h"
#include "options.h"
#include "outfile.h"
#include "run_state.h"
#include "textfile.h"
#include "vorn_run.h"

namespace {

using vorn_run::read_file;
using vorn_run::utf8;
using vorn_run::write_file;

class ContainsText : public testing::MatcherInterface<const std::string&> {
 public:
  explicit ContainsText(std::string text) : text_(std::move(text)) {}
  bool MatchAndExplain(const std::string& s, testing::MatchResultListener*) const override {
    return s.find(text_) != std::string::npos;
  }
  void DescribeTo(std::ostream* os) const override { *os << "contains \"" << text_ << "\""; }

 private:
  std::string text_;
};

testing::Matcher<const std::string&> has_text(const std::string& text) {
  return testing::MakeMatcher(new ContainsText(text));
}

// The non-empty texts of both sets, defaults "d" and this problem "p", as
// "dO=/Ox|pL=/L3", in the order O L E R(ocks) P(its) H T X.
std::string dump_texts() {
  std::string out;
  auto add = [&out](char set, char name, const char* text) {
    if (!text[0]) return;
    if (!out.empty()) out += "|";
    out += std::string(1, set) + name + "=" + text;
  };
  for (char set : {'d', 'p'}) {
    const ListTexts& t = set == 'd' ? list_defaults : list_problem;
    add(set, 'O', t.o);
    add(set, 'L', t.l);
    add(set, 'E', t.e);
    add(set, 'R', t.rocks);
    add(set, 'P', t.pits);
    add(set, 'H', t.h);
    add(set, 'T', t.t);
    add(set, 'X', t.x);
  }
  return out;
}

void reset_batch_state() {
  cl_max_solutions = max_solutions = 10;
  cl_time_limit = time_limit = 0;
  cl_nsam = cl_nssm = nsam = nssm = 0;
  cl_verbose_level = verbose_level = 0;
  trace_level = 0;
  long_move_list = total_memory_mode = glyph_set_z = glyph_set_k = 0;
  out_utf8 = 0;
  cl_out_name[0] = 0;
  exe_path[0] = 0;
  memset(&list_defaults, 0, sizeof list_defaults);
  clear_list_problem();
}

class BatchTest : public testing::Test {
 protected:
  std::string dir;

  std::string saved_tmpdir;
  bool had_tmpdir = false;

  // The work files go to a directory of the test's own.
  void SetUp() override {
    char pattern[] = "/tmp/vorn_batch_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    std::filesystem::create_directory(work_dir());
    const char* tmpdir = getenv("TMPDIR");
    had_tmpdir = tmpdir != nullptr;
    if (tmpdir) saved_tmpdir = tmpdir;
    setenv("TMPDIR", work_dir().c_str(), 1);
    con_select_encoding("UTF-8");
    reset_batch_state();
  }
  void TearDown() override {
    reset_batch_state();
    if (had_tmpdir)
      setenv("TMPDIR", saved_tmpdir.c_str(), 1);
    else
      unsetenv("TMPDIR");
    std::filesystem::remove_all(dir);
  }

  std::string path(const std::string& name) const { return dir + "/" + name; }
  std::string work_dir() const { return dir + "/work"; }
  // Names left in the work files' directory.
  std::vector<std::string> work_files() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(work_dir()))
      names.push_back(e.path().filename().string());
    return names;
  }

  // A stand-in for the program: logs its arguments, the work file as WORK
  // when it is a work file in TMPDIR, then the file it was given; refuses
  // a problem whose file holds "REFUSE".
  std::string make_child(const std::string& name) const {
    std::string child = path(name);
    write_file(child,
               "#!/bin/sh\n"
               "f=\"$1\"\n"
               "case \"$f\" in \"$TMPDIR\"/vorn_in_??????.txt) w=WORK;; *) w=\"$f\";; esac\n"
               "{ printf '=== %s %s' \"$#\" \"$w\"; shift; for a; do\n"
               "    case \"$a\" in \"$TMPDIR\"/vorn_json_??????.json) r=\"$a\"; a=RESULT;; esac\n"
               "    printf ' %s' \"$a\"; done; printf '\\n';\n"
               "  cat \"$f\"; } >> '" + path("log") + "'\n"
               // The result the driver reads back: a refusal, or a sound mate.
               "if grep -q REFUSE \"$f\"; then\n"
               "  echo '{\"verdict\":\"refused\",\"exit_code\":1,\"refusal\":{\"message\":\"no\",\"line\":1}}' > \"$r\"\n"
               "  exit 1\n"
               "fi\n"
               "echo '{\"verdict\":\"mate\",\"soundness\":\"sound\",\"exit_code\":0}' > \"$r\"\n"
               "exit 0\n");
    chmod(child.c_str(), 0755);
    return child;
  }
};

// Runs the list in the test's directory with exe_path set to child; the
// process ends inside run_batch. The C locale gives the children the
// driver's language (Japanese), so no --lang is added to their arguments.
[[noreturn]] void run_list_in(const std::string& dir, const std::string& list, const std::string& child) {
  if (chdir(dir.c_str()) != 0) _exit(3);
  setenv("LC_ALL", "C", 1);
  snprintf(exe_path, sizeof exe_path, "%s", child.c_str());
  FILE* stream = open_text_file(list.c_str(), "rt");
  if (!stream) _exit(4);
  run_batch(stream);
}

// ---- read_list_line --------------------------------------------------------------

struct LineCase {
  const char* name;
  std::string bytes;
  std::string cleaned;
};

TEST_F(BatchTest, ListLinesLoseBlanksLineEndsAndComments) {
  const std::vector<LineCase> cases = {
      {"blanks and tabs around", "  \t55と 56金 \t \n", "55と 56金"},
      {"comment after a board line", "55と ; comment\n", "55と"},
      {"comment only", "; comment\n", ""},
      {"empty", "\n", ""},
      {"CR LF", "/L3\r\n", "/L3"},
      {"semicolon inside a title, comment behind it", "「a;b」 ; c\n", "「a;b」"},
      {"semicolon inside a title, later one kept", "「a;b」 55と ;c\n", "「a;b」 55と ;c"},
      {"title closed before the semicolon", "「ab」 55と ; c\n", "「ab」 55と"},
      {"double-quoted title", "\"x;y\";z\n", "\"x;y\""},
      {"BEL title", "\a\ax;y\a\a 55と\n", "\a\ax;y\a\a 55と"},
      {"unclosed title", "「a;b\n", "「a"},
      // The closing bytes 0x81 0x76 also stand across the character 0x88 0x81
      // and the letter v; only the real closing delimiter counts.
      {"closing delimiter found by characters", "「\x88\x81v;」 ;c\n", "「\x88\x81v;」"},
      {"last line without line end", "58玉 #5", "58玉 #5"},
  };
  for (const LineCase& c : cases) {
    std::string file = path("line.txt");
    write_file(file, c.bytes);
    FILE* stream = fopen(file.c_str(), "r");
    ASSERT_NE(stream, nullptr);
    char buffer[BATCH_LINE_SIZE];
    int n = read_list_line(buffer, sizeof buffer, stream);
    EXPECT_EQ(std::string(buffer), c.cleaned) << c.name;
    EXPECT_EQ(n, (int)c.cleaned.size()) << c.name;
    fclose(stream);
  }
}

TEST_F(BatchTest, ListEndsWithMinusOneAfterTheLastLine) {
  std::string file = path("two.txt");
  write_file(file, "a\nb\n");
  FILE* stream = open_text_file(file.c_str(), "rt");
  ASSERT_NE(stream, nullptr);
  char buffer[BATCH_LINE_SIZE];
  EXPECT_EQ(read_list_line(buffer, sizeof buffer, stream), 1);
  EXPECT_EQ(read_list_line(buffer, sizeof buffer, stream), 1);
  EXPECT_STREQ(buffer, "b");
  EXPECT_EQ(read_list_line(buffer, sizeof buffer, stream), -1);
  // The stream was closed and its slot freed.
  EXPECT_EQ(text_file_encoding(stream), -1);
}

TEST_F(BatchTest, Utf8ListLinesArriveInShiftJis) {
  std::string file = path("utf8.txt");
  write_file(file, utf8(u8"「第一問」 55と 56金 , 58玉 #3 ; 最善詰\n"));
  FILE* stream = open_text_file(file.c_str(), "rt");
  ASSERT_NE(stream, nullptr);
  char buffer[BATCH_LINE_SIZE];
  read_list_line(buffer, sizeof buffer, stream);
  EXPECT_STREQ(buffer, "「第一問」 55と 56金 , 58玉 #3");
  close_text_file(stream);
}

// A character without a Shift-JIS form is dropped with a comment; in the
// rest of a line it refuses the list, with the line's number.
TEST_F(BatchTest, UnconvertibleCharacterOutsideACommentIsRefused) {
  std::string file = path("utf8.txt");
  write_file(file, utf8(u8"; 最善詰 by Zoë 😀\n「第一問」 55と , 58玉 #3 ; Zoë\n「Zoë」 55と , 58玉 #3\n"));
  FILE* stream = open_text_file(file.c_str(), "rt");
  ASSERT_NE(stream, nullptr);
  char buffer[BATCH_LINE_SIZE];
  EXPECT_EQ(read_list_line(buffer, sizeof buffer, stream), 0);
  read_list_line(buffer, sizeof buffer, stream);
  EXPECT_STREQ(buffer, "「第一問」 55と , 58玉 #3");
  EXPECT_EXIT(read_list_line(buffer, sizeof buffer, stream), testing::ExitedWithCode(1),
              has_text(utf8(u8"★コード変換エラー (from Unicode to Shift-JIS)：バッチリスト3行目...\n"
                            u8"「Zo〓」 55と , 58玉 #3\n    ▲\n")));
  close_text_file(stream);
}

TEST_F(BatchTest, LineTooLongForTheBufferIsRefused) {
  std::string file = path("long.txt");
  write_file(file, std::string(BATCH_LINE_SIZE - 2, 'x') + "\n#1\n");
  FILE* stream = fopen(file.c_str(), "r");
  ASSERT_NE(stream, nullptr);
  char buffer[BATCH_LINE_SIZE];
  EXPECT_EQ(read_list_line(buffer, sizeof buffer, stream), BATCH_LINE_SIZE - 2);
  fclose(stream);
  write_file(file, std::string(BATCH_LINE_SIZE - 1, 'x') + "\n#1\n");
  EXPECT_EXIT(
      {
        FILE* s = fopen(file.c_str(), "r");
        read_list_line(buffer, sizeof buffer, s);
      },
      testing::ExitedWithCode(1), has_text(utf8(u8"★バッチリストの行が長過ぎます（1022バイトまで）...\n")));
}

// ---- take_list_title -----------------------------------------------------------------

TEST_F(BatchTest, TitlesAreTakenFromTheStartOfTheLine) {
  struct Case {
    std::string line;
    std::string title;
    std::string rest;
  };
  const std::vector<Case> cases = {
      {"「例題」 55と", "例題", "55と"},
      {"\"abc\"\t/L3", "abc", "/L3"},
      {"『x』", "x", ""},
      {"\"\" 55と", "", "55と"},
      {"「open 55と", "", "「open 55と"},
      {"55と 「a」", "", "55と 「a」"},
      // A BEL pair is left to the child's reader.
      {"\a\aT\a\a 55と", "", "\a\aT\a\a 55と"},
      {"  \"a\"", "", "\"a\""},
  };
  for (const Case& c : cases) {
    problem_title[0] = 0;
    const char* rest = take_list_title(c.line.c_str());
    EXPECT_EQ(std::string(problem_title), c.title) << c.line;
    EXPECT_EQ(std::string(rest), c.rest) << c.line;
  }
}

TEST_F(BatchTest, LongTitleIsCutWithoutSplittingACharacter) {
  std::string chars;
  for (int i = 0; i < 300; i++) chars += "あ";
  const std::string line = "「" + chars + "」 55と";
  const char* rest = take_list_title(line.c_str());
  EXPECT_STREQ(rest, "55と");
  EXPECT_EQ(std::string(problem_title), chars.substr(0, 254));
}

// ---- take_list_options -------------------------------------------------------------------

TEST_F(BatchTest, OptionLinesSetDefaultsOrThisProblemsTexts) {
  struct Case {
    std::vector<std::string> lines;
    std::string texts;
  };
  const std::vector<Case> cases = {
      // O: a double slash sets both; the name keeps its capitalisation.
      {{"//Oout.TXT"}, "dO=/Oout.TXT|pO=/Oout.TXT"},
      {{"//Oa.txt", "/ob.txt"}, "dO=/Oa.txt|pO=/ob.txt"},
      {{"//Oa.txt", "//O-"}, ""},
      {{"//Oa.txt", "/O-"}, "dO=/Oa.txt"},
      // L
      {{"//l3"}, "dL=/L3|pL=/L3"},
      {{"/Lt=30,3"}, "pL=/LT=30,3"},
      {{"//L3", "/L-"}, "dL=/L3"},
      {{"/L3 /ENSAM"}, "pL=/L3 /ENSAM"},
      // E: lines add up, the default keeps its double slash.
      {{"//ENSAM", "//Enssm"}, "dE=//ENSAM\n//ENSSM"},
      {{"//ENSAM", "//E-"}, ""},
      {{"//ENSAM", "/E-"}, "dE=//ENSAM"},
      {{"/Ensam", "/ENSSM"}, "pE=/ENSAM\n/ENSSM"},
      {{"/ENSAM", "/E-"}, ""},
      {{"/EMOVES=Abc", "/Emoves=Abc"}, "pE=/EMOVES=Abc\n/Emoves=Abc"},
      {{"/ENSAM ROCK=11"}, "pE=/ENSAM ROCK=11"},
      // Rocks and pits: replacing and adding forms.
      {{"/erock=11", "/EROCK+=12", "/EROCK=+13", "/EROCK=(+14)"},
       "pR=/EROCK=11\n/EROCK+=12\n/EROCK=+13\n/EROCK=(+14)"},
      {{"/EROCK+=12"}, "pR=/EROCK+=12"},
      {{"/EROCK=11", "/EROCK=(21,22)"}, "pR=/EROCK=(21,22)"},
      {{"/EROCK=11", "/EROCK-"}, "pR=/EROCK-"},
      {{"/EPIT=33", "/EPIT+=34", "/EROCK=11"}, "pR=/EROCK=11|pP=/EPIT=33\n/EPIT+=34"},
      {{"/EPIT-"}, "pP=/EPIT-"},
      // H adds up; T and X.
      {{"/HYGG=55", "/Hymp=(11,22,1,0)"}, "pH=/HYGG=55\n/HYMP=(11,22,1,0)"},
      {{"/HYGG=55 /T2"}, "pH=/HYGG=55 /T2|pT=/T2"},
      {{"//T3"}, "dT=/T3|pT=/T3"},
      {{"//T3", "/T-"}, "dT=/T3"},
      {{"//T3", "//T-"}, ""},
      {{"//xc", "/XZ"}, "dX=/XC|pX=/XZ"},
      {{"//XC", "//X-"}, ""},
      {{"//XC", "/X-"}, "dX=/XC"},
      // Quoted stretches keep their letters.
      {{"/xv\"ab\"c"}, "pX=/XV\"ab\"C"},
      {{"/Ifile"}, ""},
  };
  for (const Case& c : cases) {
    memset(&list_defaults, 0, sizeof list_defaults);
    clear_list_problem();
    std::string shown;
    for (const std::string& line : c.lines) {
      take_list_options(line.c_str());
      shown += line + " ";
    }
    EXPECT_EQ(dump_texts(), c.texts) << shown;
  }
}

TEST_F(BatchTest, OptionTextsHoldAtMost255Bytes) {
  std::string longest = "/E" + std::string(BATCH_TEXT_SIZE - 3, 'A');
  take_list_options(longest.c_str());
  EXPECT_EQ(std::string(list_problem.e), longest);
  EXPECT_EXIT(take_list_options((longest + "A").c_str()), testing::ExitedWithCode(1),
              has_text(utf8(u8"★バッチリストのオプション行が長過ぎます（255バイトまで）...\n")));
}

TEST_F(BatchTest, AddedTextsBeyondTheirFieldsAreRefused) {
  const std::string e_message = utf8(u8"★/Eオプションデータ長エラー...\n");
  // 200 + line break + 54 bytes fill the 255 bytes of the default E.
  std::string first = "//E" + std::string(197, 'A');
  std::string second = "//E" + std::string(51, 'B');
  take_list_options(first.c_str());
  take_list_options(second.c_str());
  EXPECT_EQ(strlen(list_defaults.e), 255u);
  EXPECT_EXIT(take_list_options("//EC"), testing::ExitedWithCode(1), has_text(e_message));

  struct Case {
    std::vector<std::string> lines;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"/ENSAM" + std::string(150, ' '), "/ENSSM" + std::string(100, ' ')}, e_message},
      {{"/EROCK=11" + std::string(150, ' '), "/EROCK+=12" + std::string(100, ' ')}, e_message},
      {{"/EPIT=11" + std::string(150, ' '), "/EPIT+=12" + std::string(100, ' ')}, e_message},
      {{"/L" + std::string(30, '1')}, utf8(u8"★/Lオプションデータ長エラー...\n")},
      {{"/HYGG=55" + std::string(60, ' '), "/HYGG=56" + std::string(60, ' ')},
       utf8(u8"★/Hオプションデータ長エラー...\n")},
      {{"//T" + std::string(30, '1')}, utf8(u8"★/Tオプションデータ長エラー...\n")},
      {{"/X" + std::string(30, 'C')}, utf8(u8"★/Xオプションデータ長エラー...\n")},
  };
  for (const Case& c : cases) {
    clear_list_problem();
    EXPECT_EXIT(
        {
          for (const std::string& line : c.lines) take_list_options(line.c_str());
        },
        testing::ExitedWithCode(1), has_text(c.message))
        << c.lines[0];
  }
  // The longest fitting L text.
  clear_list_problem();
  take_list_options(("/L" + std::string(29, '1')).c_str());
  EXPECT_EQ(strlen(list_problem.l), 31u);
}

// ---- The end of a problem ----------------------------------------------------------------

TEST_F(BatchTest, ProblemEndsAtALengthAfterHashEqualsOrAt) {
  struct Case {
    std::string text;
    int ends;
  };
  const std::vector<Case> cases = {
      {"55と 56金 , 58玉 #5", 1},
      {"55と 56金 , 58玉 #", 0},
      {"#a5", 0},
      {"##3-9", 1},
      {"55と #-3", 1},
      {"#5 #x", 0},
      {"5#", 0},
      {"H#5 55と", 1},
      {"協力5 55と", 0},
      {"H=5 55と", 1},
      {"H=-2", 1},
      {"H= 55と =5", 0},
      {"=-", 0},
      {"55と @3", 1},
      {"@-3", 0},
      {"@x @3", 0},
      // The second byte of the full-width blank is 0x40, not an at sign.
      {"55と\x81\x40" "5", 0},
      {"", 0},
      {"55と", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(list_problem_ends(c.text.c_str()), c.ends) << c.text;
}

// ---- Defaults from the command line -----------------------------------------------------------

TEST_F(BatchTest, DefaultsComeFromTheCommandLineCopies) {
  struct Case {
    const char* name;
    void (*set)();
    std::string texts;
  };
  const std::vector<Case> cases = {
      {"nothing given", [] {}, ""},
      {"values of this run only", [] { max_solutions = 7; nsam = 1; verbose_level = 2; }, ""},
      {"solutions", [] { cl_max_solutions = 7; }, "dL=/L7"},
      {"no search", [] { cl_max_solutions = 0; }, "dL=/L0"},
      {"time", [] { cl_time_limit = 1800; }, "dL=/LT=30M"},
      {"solutions and hours", [] { cl_max_solutions = 3; cl_time_limit = 7200; }, "dL=/L3,T=120M"},
      {"NSSM", [] { cl_nssm = 1; }, "dE=/ENSSM"},
      {"NSAM", [] { cl_nsam = 1; }, "dE=/ENSAM"},
      {"both switches", [] { cl_nsam = cl_nssm = 1; }, "dE=/ENSSM,NSAM"},
      {"trace", [] { trace_level = 2; }, "dT=/T2"},
      {"X letters",
       [] { long_move_list = total_memory_mode = glyph_set_z = out_utf8 = 1; cl_verbose_level = 1; },
       "dX=/XC,M,V,Z,U"},
      {"verbosity with its digit", [] { cl_verbose_level = 3; }, "dX=/XV3"},
      {"K is not passed on", [] { glyph_set_k = 1; }, ""},
      {"output file", [] { strcpy(cl_out_name, "Out.vno"); }, "dO=/OOut.vno"},
  };
  for (const Case& c : cases) {
    reset_batch_state();
    c.set();
    build_list_defaults();
    EXPECT_EQ(dump_texts(), c.texts) << c.name;
  }
}

TEST_F(BatchTest, OutputNameTooLongForTheOTextIsRefused) {
  std::string name(BATCH_TEXT_SIZE - 3, 'n');
  strcpy(cl_out_name, name.c_str());
  build_list_defaults();
  EXPECT_EQ(std::string(list_defaults.o), "/O" + name);
  strcat(cl_out_name, "n");
  EXPECT_EXIT(build_list_defaults(), testing::ExitedWithCode(1),
              has_text(utf8(u8"★/Oオプションデータ長エラー...\n")));
}

// ---- Whole lists ---------------------------------------------------------------------------------

std::string data_list(const char* name) {
  return std::string(VORN_SOURCE_DIR) + "/tests/data/batch/" + name;
}

TEST_F(BatchTest, EachProblemReachesItsChildWithItsOptionLines) {
  // The command line gave /ENSAM /XV2 /Oout.vno; the path of the program
  // holds a blank, which no shell sees.
  std::string child = make_child("fake vorn");
  cl_nsam = 1;
  cl_verbose_level = 2;
  strcpy(cl_out_name, "out.vno");
  EXPECT_EXIT(run_list_in(dir, data_list("three_problems.txt"), child), testing::ExitedWithCode(0), "");
  std::string expected =
      "=== 4 WORK --json RESULT -Oout.vno\n"
      "\"第一問\"\n"
      "/L5\n"
      "/ENSAM\n"
      "/T1\n"
      "/XV2\n"
      "55と 56金 , 58玉 #3\n"
      "=== 3 WORK --json RESULT\n"
      "\"second\"\n"
      "/Oother.VNO\n"
      "/L3\n"
      "/ENSAM\n"
      "/EROCK=11\n"
      "/EROCK+=12\n"
      "/T1\n"
      "/XV2\n"
      "55と \\\n"
      "56金 , 58玉 #1\n"
      "=== 4 WORK --json RESULT -Oout.vno\n"
      "\"協力\"\n"
      "/L3\n"
      "/ENSSM\n"
      "/HYGG=57\n"
      "/T1\n"
      "/XC\n"
      "協力 55と 56金 , 58玉 #2\n";
  EXPECT_EQ(read_file(path("log")), expected);
  // Each work file is removed once its child has ended.
  EXPECT_EQ(work_files(), std::vector<std::string>{});
}

TEST_F(BatchTest, FailingChildDoesNotStopTheBatch) {
  // The command line gave /L7; the first problem refuses its file, which
  // the batch's exit status tells once the list is done.
  std::string child = make_child("child.sh");
  cl_max_solutions = 7;
  EXPECT_EXIT(run_list_in(dir, data_list("one_at_a_time.txt"), child), testing::ExitedWithCode(1), "");
  std::string expected =
      "=== 3 WORK --json RESULT\n"
      "\"one REFUSE\"\n/L3\n11玉 , 55玉 #1\n"
      "=== 3 WORK --json RESULT\n"
      "「\"two\"」\n/L7\n11玉 , 55玉 #1\n"
      "=== 3 WORK --json RESULT\n"
      "\"three\"\n/L4\n11玉 , 55玉 #1\n"
      "=== 3 WORK --json RESULT\n"
      "\"four\"\n/L4\n11玉 , 55玉 #1\n";
  EXPECT_EQ(read_file(path("log")), expected);
  // The list ended inside the fifth problem, which did not run; its work
  // file is removed all the same.
  EXPECT_EQ(work_files(), std::vector<std::string>{});
}

TEST_F(BatchTest, ContinuationEndsAtAnEmptyLineOrTheEndOfTheList) {
  std::string child = make_child("child.sh");
  std::string list = path("list.txt");
  write_file(list,
             "55と 56金 \\\n"
             "\n"
             "/L2\n"
             ", 58玉 #1\n"
             "11玉 \\\n"
             ", 55玉 #1\n");
  // The empty line ends the continuation, the problem goes on; /L2 comes
  // too late for it and is dropped with the problem's texts.
  EXPECT_EXIT(run_list_in(dir, list, child), testing::ExitedWithCode(0), "");
  EXPECT_EQ(read_file(path("log")),
            "=== 3 WORK --json RESULT\n55と 56金 \\\n, 58玉 #1\n"
            "=== 3 WORK --json RESULT\n11玉 \\\n, 55玉 #1\n");

  write_file(list, "//L2\n11玉 \\\n");
  std::filesystem::remove(path("log"));
  EXPECT_EXIT(run_list_in(dir, list, child), testing::ExitedWithCode(0), "");
  EXPECT_FALSE(std::filesystem::exists(path("log")));
  EXPECT_EQ(work_files(), std::vector<std::string>{});

  write_file(list, "11玉 \\\n/end\n, 55玉 #1\n");
  EXPECT_EXIT(run_list_in(dir, list, child), testing::ExitedWithCode(0), "");
  EXPECT_FALSE(std::filesystem::exists(path("log")));
}

TEST_F(BatchTest, TitleWithDoubleQuotesIsWrittenWithOtherDelimiters) {
  std::string child = make_child("child.sh");
  std::string list = path("list.txt");
  write_file(list,
             "「a\"b」 11玉 , 55玉 #1\n"
             "『「a」\"b\"』 11玉 , 55玉 #1\n");
  EXPECT_EXIT(run_list_in(dir, list, child), testing::ExitedWithCode(0), "");
  EXPECT_EQ(read_file(path("log")),
            "=== 3 WORK --json RESULT\n「a\"b」\n11玉 , 55玉 #1\n"
            "=== 3 WORK --json RESULT\n『「a」\"b\"』\n11玉 , 55玉 #1\n");
}

TEST_F(BatchTest, ChildThatCannotStartEndsTheBatch) {
  std::string list = path("list.txt");
  write_file(list, "11玉 , 55玉 #1\n11玉 , 55玉 #1\n");
  EXPECT_EXIT(run_list_in(dir, list, path("missing")), testing::ExitedWithCode(1),
              has_text(utf8(u8"★") + path("missing") + utf8(u8" 起動時エラー... [2]\n\n")));
  std::string plain = path("plain");
  write_file(plain, "not a program\n");
  chmod(plain.c_str(), 0644);
  EXPECT_EXIT(run_list_in(dir, list, plain), testing::ExitedWithCode(1),
              has_text(utf8(u8"★") + plain + utf8(u8" 起動時エラー... [13]\n\n")));
}

TEST_F(BatchTest, ProblemFileThatCannotBeCreatedEndsTheBatch) {
  std::string child = make_child("child.sh");
  std::string list = path("list.txt");
  write_file(list, "11玉 , 55玉 #1\n");
  std::string missing = path("missing");
  setenv("TMPDIR", missing.c_str(), 1);
  EXPECT_EXIT(run_list_in(dir, list, child), testing::ExitedWithCode(1),
              has_text(utf8(u8"★バッチ処理用入力ファイル ") + missing +
                       utf8(u8"/vorn_in_XXXXXX.txt オープンエラー...\n")));
  EXPECT_FALSE(std::filesystem::exists(path("log")));
}

// Past the file size limit the work file cannot take its problem of more
// than 600 bytes (the limit leaves room for the messages), given on three
// board lines that each fit.
TEST_F(BatchTest, ProblemFileThatCannotBeWrittenEndsTheBatch) {
  std::string child = make_child("child.sh");
  std::string list = path("list.txt");
  std::string board;
  for (int i = 0; i < 150; i++) board += i % 50 == 49 ? "11玉\n" : "11玉 ";
  write_file(list, board + ", 55玉 #1\n");
  auto run_limited = [&] {
    struct rlimit small = {600, 600};
    setrlimit(RLIMIT_FSIZE, &small);
    run_list_in(dir, list, child);
  };
  EXPECT_EXIT(run_limited(), testing::ExitedWithCode(1),
              utf8(u8"★バッチ処理用入力ファイル ") + work_dir() + "/vorn_in_[A-Za-z0-9]{6}[.]txt " +
                  utf8(u8"書込みエラー"));
  EXPECT_FALSE(std::filesystem::exists(path("log")));
  EXPECT_EQ(work_files(), std::vector<std::string>{});
}

// A vorn_in.txt in the working directory, here a link to a file of the
// user's, is neither followed nor written.
TEST_F(BatchTest, WorkFileIsNoFileOfTheWorkingDirectory) {
  std::string child = make_child("child.sh");
  std::string list = path("list.txt");
  write_file(list, "11玉 , 55玉 #1\n");
  write_file(path("precious.txt"), "keep me\n");
  std::filesystem::create_symlink("precious.txt", path("vorn_in.txt"));
  EXPECT_EXIT(run_list_in(dir, list, child), testing::ExitedWithCode(0), "");
  EXPECT_EQ(read_file(path("precious.txt")), "keep me\n");
  EXPECT_EQ(read_file(path("log")), "=== 3 WORK --json RESULT\n11玉 , 55玉 #1\n");
}

TEST_F(BatchTest, ContinuedLineBeyondItsBufferIsRefused) {
  std::string child = make_child("child.sh");
  std::string list = path("list.txt");
  std::string line = std::string(400, ' ') + "11玉 \\\n";
  std::string bytes;
  for (int i = 0; i < BATCH_COLLECT_SIZE / 400 + 1; i++) bytes += "x" + line;
  write_file(list, bytes + ", 55玉 #1\n");
  EXPECT_EXIT(run_list_in(dir, list, child), testing::ExitedWithCode(1),
              has_text(utf8(u8"★バッチリストの継続行が長過ぎます（8191バイトまで）...\n")));
  EXPECT_FALSE(std::filesystem::exists(path("log")));
}

// A board line whose items reach past the bytes the child's reader scans
// is refused in the list, with its line number; blanks past them, or an
// end item before them, are harmless.
TEST_F(BatchTest, BoardLineTheChildWouldCutIsRefusedWithItsNumber) {
  std::string child = make_child("child.sh");
  std::string list = path("list.txt");
  const std::string far = std::string(600, ' ');
  struct Case {
    std::string bytes;
    int line;  // 0: the list runs
  } cases[] = {
      {"; first\n/L3\n11玉 ," + far + "55玉 #1\n", 3},
      {"\"t\" 11玉 \\\n22金" + far + ", 55玉 #1\n", 2},
      {"11玉 , 55玉 #1" + far + "\n", 0},
      {"11玉 , 55玉 #1" + far + "22金\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    write_file(list, c.bytes);
    if (c.line == 0) {
      EXPECT_EXIT(run_list_in(dir, list, child), testing::ExitedWithCode(0), "");
      continue;
    }
    EXPECT_EXIT(run_list_in(dir, list, child), testing::ExitedWithCode(1),
                has_text(utf8(u8"★バッチリストの") + std::to_string(c.line) +
                         utf8(u8"行目が長過ぎます（盤面の行は512バイトまで）...\n")));
  }
}


// ---- The built program ---------------------------------------------------------------------------

// Runs the built program in dir under C.UTF-8; returns its exit code
// (-1 when a signal ended it).
int run_program(const std::string& dir, const std::vector<std::string>& words, vorn_run::Result* run) {
  *run = vorn_run::run(dir, VORN_BINARY, words, vorn_run::Limits(), {"LC_ALL=C.UTF-8"});
  return run->exited ? run->status : -1;
}

using vorn_run::count_of;

TEST_F(BatchTest, ProgramSolvesTheListInChildren) {
  write_file(path("list.txt"),
             "; the command line gives /L0: every child reads its problem, none searches\n"
             "\"one\" #3 55と 56金 , 58玉 .\n"
             "\"refused\" 最善 55と 56金 #1\n"
             "\"two\" 協力 55と , 58玉 #2\n"
             "/END\n"
             "\"three\" 55と , 58玉 #1\n");
  // The refused problem makes the exit status 1.
  vorn_run::Result run;
  EXPECT_EQ(run_program(dir, {"list.txt", "/EBATCH", "/O", "/L0"}, &run), 1);
  const std::string& out = run.out;
  std::string banner = std::string(PROGRAM_NAME) + " " + PROGRAM_VERSION + " - " + PROGRAM_COPYRIGHT + "\n\n";
  EXPECT_EQ(out.find(utf8(u8"○バッチモード実行を開始します。\n\n")), out.find("\n\n") + 2);
  // The batch driver and one child for each problem before /END.
  EXPECT_EQ(count_of(out, banner), 4u);
  EXPECT_EQ(count_of(out, "three"), 0u);
  EXPECT_NE(run.err.find(utf8(u8"▲受方王属性駒なし...\n\n")), std::string::npos);
  // The children share the output file; the refused problem left nothing
  // but its row of the summary, which names its list line.
  std::string report = read_file(path("VN000.VNO"));
  const size_t summary = report.find("○集計（3問）\n");
  ASSERT_NE(summary, std::string::npos);
  EXPECT_NE(report.find("   2  リスト3行目 ", summary), std::string::npos);
  EXPECT_NE(report.find("\n      ▲受方王属性駒なし", summary), std::string::npos);
  report.resize(summary);
  EXPECT_LT(report.find("one"), report.find("two"));
  EXPECT_EQ(count_of(report, "以上"), 2u);
  EXPECT_EQ(count_of(report, "refused"), 0u);
  EXPECT_EQ(work_files(), std::vector<std::string>{});
}

}  // namespace
