// The option scanner, the option handlers, the command line and the run
// sequence of the built program. Messages are compared in their UTF-8 form
// (u8 literals), the form the console writer gives them here.
#include <gtest/gtest.h>


#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "console.h"
#include "options.h"
#include "outfile.h"
#include "run_state.h"
#include "textfile.h"
#include "vorn_run.h"

namespace {

using vorn_run::utf8;
using vorn_run::write_file;

// Puts every global the options touch back to its value at start.
void reset_option_state() {
  run_mode = RM_IDLE;
  // The cl_ variables are copies that a handler sets when it is called with force. Both have to go
  // back, or a limit from one test would show up in the next.
  max_solutions = cl_max_solutions = 10;
  time_limit = cl_time_limit = 0;
  trace_level = 0;
  verbose_level = cl_verbose_level = 0;
  debug_bits = 0;
  long_move_list = first_mate_display = total_memory_mode = 0;
  glyph_set_z = glyph_set_k = 0;
  // -1 means that no indentation was asked for. It has to differ from 0, which "/XI0" sets as a
  // real value.
  indent_step = -1;
  nsam = nssm = cl_nsam = cl_nssm = 0;
  batch_flag = 0;
  goal_square = NO_SQUARE;
  ymp_from = ymp_to = NO_SQUARE;
  ymp_cycle = ymp_margin = 0;
  h_flags = 0;
  memset(cell_map, 0, sizeof cell_map);
  out_utf8 = 0;
  // A plain fclose is enough here, without the removal of empty files that close_output_file does,
  // because TearDown deletes the whole directory.
  if (out_fp) fclose(out_fp);
  // Cleared so that the next reset does not close the same stream twice.
  out_fp = nullptr;
  out_name[0] = in_name[0] = cl_out_name[0] = 0;
}

// A writable argument vector with "vorn" in front and a null at the end.
struct Args {
  // texts owns the characters and argv points into them. A copied Args would still point into the
  // original, so pass it by reference, as scan_all does.
  std::vector<std::string> texts;
  std::vector<char*> argv;
  explicit Args(std::vector<std::string> words) : texts(std::move(words)) {
    texts.insert(texts.begin(), "vorn");
    // The pointers are taken after "vorn" has been inserted. Inserting moves the strings, and
    // short ones keep their characters inside the object, so earlier pointers would dangle.
    for (auto& t : texts) argv.push_back(t.data());
    argv.push_back(nullptr);
  }
  // Counts the program name but not the closing null, as main receives it.
  int argc() const { return (int)texts.size(); }
  char** data() { return argv.data(); }
};

// EXPECT_EXIT reads a plain string as a regular expression. The messages contain brackets, dots
// and other special characters, so this matcher searches for them literally.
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

testing::Matcher<const std::string&> has_text(const char8_t* text) {
  // MakeMatcher takes ownership of the object, so nothing has to delete it.
  return testing::MakeMatcher(new ContainsText(utf8(text)));
}

// Each test runs in a fresh directory, since the default output file is
// created in the current one.
class OptionsTest : public testing::Test {
 protected:
  std::string dir;
  std::filesystem::path home;

  void SetUp() override {
    // mkdtemp writes the generated name over the X characters, hence a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/vorn_options_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    // Remember the old directory before leaving it; TearDown needs it to get back.
    home = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    // The expected messages are UTF-8, so the console encoding is fixed here and does not depend
    // on the terminal of the test run.
    con_select_encoding("UTF-8");
    reset_option_state();
    // An input file for the command-line tests, which need it to open but do not solve it.
    write_file("p.txt", "#1\n");
  }
  void TearDown() override {
    // Closes an output file that is still open before its directory is deleted.
    reset_option_state();
    // Leave the directory before removing it, or the process would stay in one that no longer
    // exists.
    std::filesystem::current_path(home);
    std::filesystem::remove_all(dir);
  }
};

// ---- Scanner --------------------------------------------------------------

struct Token {
  // Besides the option letters there are two special values: '*' for a file name and '?' for a
  // word that is refused, with the word as the argument.
  int letter;
  std::string argument;
};

std::vector<Token> scan_all(Args& args, const char* letters = OPT_SPEC) {
  std::vector<Token> tokens;
  // The scanner keeps its place between calls, so each new argument vector needs a restart first.
  start_option_scan();
  for (int letter; (letter = next_option(args.data(), letters)) != OPT_END;) {
    // The argument is copied into a string at once, because the scanner cuts the words while it
    // reads them and restores them afterwards.
    tokens.push_back({letter, option_argument});
    // Ends the loop after 21 tokens, so a scanner that never reaches OPT_END fails the test
    // instead of hanging it.
    if (tokens.size() > 20) break;
  }
  return tokens;
}

struct ScanCase {
  std::vector<std::string> words;
  std::vector<Token> tokens;
};

// A "/" word may hold several options and splits at the next "/", so "/L5/T" gives L with "5" and
// T with its default "2". A "-" word is one option to its end, which lets "-O/tmp/Out/x.vno" carry
// a path. Option arguments come out in upper case, file names as typed.
TEST_F(OptionsTest, ScannerSplitsSlashOptionsAndKeepsFileNamesWhole) {
  const ScanCase cases[] = {
      {{"/L5/T"}, {{'L', "5"}, {'T', "2"}}},
      {{"p.txt", "/O"}, {{'*', "p.txt"}, {'O', "VN000.VNO"}}},
      {{"/Ofile.out"}, {{'O', "FILE.OUT"}}},
      {{"/xv3i2z"}, {{'X', "V3I2Z"}}},
      {{"/X"}, {{'X', " "}}},
      {{"/T-", "/T5"}, {{'T', "-"}, {'T', "5"}}},
      {{"/EROCK=(11,12)/LT=2H"}, {{'E', "ROCK=(11,12)"}, {'L', "T=2H"}}},
      {{"Dir/Sub.txt"}, {{'*', "Dir/Sub.txt"}}},
      {{"-L5", "-T", "-XV2"}, {{'L', "5"}, {'T', "2"}, {'X', "V2"}}},
      {{"-O/tmp/Out/x.vno"}, {{'O', "/TMP/OUT/X.VNO"}}},
      {{"-O"}, {{'O', "VN000.VNO"}}},
      {{"/Iname"}, {{'I', "NAME"}}},
      {{"/L"}, {{'?', "/L"}}},
      {{"/Q5/T"}, {{'?', "/Q5"}, {'T', "2"}}},
      {{"-Q/T"}, {{'?', "-Q/T"}}},
      {{"-"}, {{'*', "-"}}},  // standard input
      {{"/"}, {{'?', "/"}}},
      {{"/V"}, {{'?', "/V"}}},  // a letter of a bracketed default is no option
      // no second "/", or a first part that names no directory: options
      {{"/tmp"}, {{'T', "MP"}}},
      {{"/Tmp/x"}, {{'T', "MP"}, {'X', " "}}},
  };
  for (const auto& c : cases) {
    Args args(c.words);
    auto tokens = scan_all(args);
    // A fatal check, since the loop below indexes both lists by the same number.
    ASSERT_EQ(tokens.size(), c.tokens.size()) << c.words[0];
    for (size_t i = 0; i < tokens.size(); i++) {
      EXPECT_EQ(tokens[i].letter, c.tokens[i].letter) << c.words[0] << " #" << i;
      EXPECT_EQ(tokens[i].argument, c.tokens[i].argument) << c.words[0] << " #" << i;
    }
  }
}

// While scanning, "/l5/t/x" is cut into three options. Afterwards the word is whole again, though
// in upper case, and a further call keeps answering OPT_END.
TEST_F(OptionsTest, ScannerRestoresTheCutArguments) {
  Args args({"/l5/t/x"});
  scan_all(args);
  EXPECT_STREQ(args.data()[1], "/L5/T/X");
  EXPECT_EQ(next_option(args.data(), OPT_SPEC), OPT_END);
}

TEST_F(OptionsTest, ScannerTakesAbsolutePathsAsFileNames) {
  // An existing file, a missing one under an existing first directory
  // (the directory of the test is under /tmp), and an existing directory.
  std::string path = dir + "/Prob.txt";
  write_file(path, "#1\n");
  // The names are an existing file, two missing ones and the directory itself. Each must come back
  // as one '*' token with its case kept, not as options cut at the slashes.
  for (const std::string& name : {path, dir + "/missing.txt", std::string("/tmp/no_such_dir/Typo.txt"), dir}) {
    Args args({name});
    auto tokens = scan_all(args);
    ASSERT_EQ(tokens.size(), 1u) << name;
    EXPECT_EQ(tokens[0].letter, '*') << name;
    EXPECT_EQ(tokens[0].argument, name);
  }
}

// Two of the six words break the specification: "/Ax" gives A an argument it does not take, and
// "/B" lacks the one it needs. Both come back as '?', and the scan goes on behind them.
TEST_F(OptionsTest, ScannerHonoursItsSpecificationString) {
  // A lone letter takes no argument; ":" requires one; "[...]" gives a default.
  Args args({"/A", "/Ax", "/Bv", "/B", "/C", "/Cw"});
  auto tokens = scan_all(args, "AB:C[dflt]");
  ASSERT_EQ(tokens.size(), 6u);
  EXPECT_EQ(tokens[0].letter, 'A');
  EXPECT_EQ(tokens[1].letter, '?');
  EXPECT_EQ(tokens[2].letter, 'B');
  EXPECT_EQ(tokens[2].argument, "V");
  EXPECT_EQ(tokens[3].letter, '?');
  EXPECT_EQ(tokens[4].argument, "dflt");
  EXPECT_EQ(tokens[5].argument, "W");
}

TEST_F(OptionsTest, ScannerStopsWithCode2OnAnUnclosedBracket) {
  Args args({"/B"});
  start_option_scan();
  // The specification is at fault here and not the user's words, so the process ends with its own
  // code 2 instead of returning '?'.
  EXPECT_EXIT(next_option(args.data(), "A[xy B"), testing::ExitedWithCode(2), "");
}

// ---- /L ---------------------------------------------------------------------

struct LimitCase {
  const char* text;
  int32_t solutions;
  int32_t seconds;
};

// A bare number is the count of solutions. T= is a time in minutes unless H follows, so T=90 is
// 5400 seconds and T=2H is 7200. The two parts may come in either order, and too large values stop
// at INT_MAX.
TEST_F(OptionsTest, LimitsTakeSolutionsAndTime) {
  const LimitCase cases[] = {
      {"5", 5, 0},
      {"0", 0, 0},
      {"T=2H", 10, 7200},
      {"T=30,3", 3, 1800},
      {"T=30M", 10, 1800},
      {"T=90", 10, 5400},
      {"5,T=2H", 5, 7200},
      {"12T=1H", 12, 3600},
      {"T=2H 5", 5, 7200},
      {"99999999999", INT_MAX, 0},
      {"T=9999999H", 10, INT_MAX},
      {"3 ; three solutions", 3, 0},
      // only the first 31 bytes count
      {",,,,,,,,,,,,,,,,,,,,,,,,,,,,,,5", 5, 0},
  };
  for (const auto& c : cases) {
    // Start each case from the defaults, so a part that the text leaves out shows 10 solutions or
    // 0 seconds.
    reset_option_state();
    EXPECT_EQ(option_l(c.text, 0), 1) << c.text;
    EXPECT_EQ(max_solutions, c.solutions) << c.text;
    EXPECT_EQ(time_limit, c.seconds) << c.text;
    // Force is 0, as for an option line in a problem file, so the command line's copies must not
    // move.
    EXPECT_EQ(cl_max_solutions, 10) << c.text;
    EXPECT_EQ(cl_time_limit, 0) << c.text;
  }
}

// Texts that set no limit, or a limit that means nothing.
const char* const BAD_LIMITS[] = {
    "X",   "X7Y",   "T=0",  "T=ABC", "-1",  "T=-5",  "T=",     "T=5X", "5,6",
    "T=1,T=2", ",",  "5;", "T=2H;", "5 6", "T5",    "T=5HM", ",,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,5",
};

TEST_F(OptionsTest, LimitsRefuseTextsThatMeanNothing) {
  for (const char* text : BAD_LIMITS) {
    reset_option_state();
    // In this mode the text counts as part of the command line, so a bad one is an error with
    // result 0.
    run_mode = RM_OPTIONS;
    // Values other than the defaults, so that a handler that reset or half applied a text such as
    // "T=1,T=2" would be noticed.
    max_solutions = 4;
    time_limit = 60;
    testing::internal::CaptureStderr();
    EXPECT_EQ(option_l(text, 1), 0) << text;
    // The message quotes the text as the handler keeps it, cut to 31 bytes.
    std::string shown = std::string(text).substr(0, 31);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), utf8(u8"◆オプション文字「/L") + shown + utf8(u8"」エラー...\n\n"))
        << text;
    EXPECT_EQ(max_solutions, 4) << text;
    EXPECT_EQ(time_limit, 60) << text;
    EXPECT_EQ(cl_max_solutions, 10) << text;
    EXPECT_EQ(cl_time_limit, 0) << text;
  }
}

TEST_F(OptionsTest, LimitsThatMeanNothingInAProblemFileAreIgnoredWithANotice) {
  for (const char* text : BAD_LIMITS) {
    reset_option_state();
    testing::internal::CaptureStderr();
    // After the reset the mode is idle, so the same texts now count as lines of a problem file:
    // result 1, a notice with ☆ instead of ◆, and the defaults stay.
    EXPECT_EQ(option_l(text, 0), 1) << text;
    std::string shown = std::string(text).substr(0, 31);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), utf8(u8"☆オプション「/L") + shown + utf8(u8"」を無視しました...\n\n"))
        << text;
    EXPECT_EQ(max_solutions, 10) << text;
    EXPECT_EQ(time_limit, 0) << text;
  }
}

TEST_F(OptionsTest, LimitsWithForceAlsoSetTheCopies) {
  option_l("T=1H,7", 1);
  EXPECT_EQ(cl_max_solutions, 7);
  EXPECT_EQ(cl_time_limit, 3600);
  // The later call without force changes the working limit from 7 to 3 and leaves the copy at 7.
  option_l("3", 0);
  EXPECT_EQ(max_solutions, 3);
  EXPECT_EQ(cl_max_solutions, 7);
  EXPECT_EQ(cl_time_limit, 3600);
}

// ---- /T ---------------------------------------------------------------------

TEST_F(OptionsTest, TraceLevels) {
  // No text means level 2 and "-" means 0. Digits are read up to the first other character, so
  // "12x" is 12, and values beyond 65535 are held there.
  const struct {
    const char* text;
    int level;
  } cases[] = {{"", 2}, {"-", 0}, {"5", 5}, {"12x", 12}, {"0", 0}, {"99999", 65535}};
  for (const auto& c : cases) {
    // A value that no case expects, so a handler that leaves the level alone cannot pass, not even
    // where 0 is the answer.
    trace_level = 77;
    EXPECT_EQ(option_t(c.text), 1) << c.text;
    EXPECT_EQ(trace_level, c.level) << c.text;
  }
}

TEST_F(OptionsTest, TraceRefusesOtherText) {
  trace_level = 3;
  testing::internal::CaptureStderr();
  EXPECT_EQ(option_t("X"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), utf8(u8"◆/Tオプションエラー...\n\n"));
  // A refused text keeps the level that was set before.
  EXPECT_EQ(trace_level, 3);
}

// ---- /X ---------------------------------------------------------------------

struct SwitchState {
  // Plain ints throughout, so the struct has no padding. The memcmp in operator== relies on that;
  // a member of another size could bring in bytes with no defined value.
  int long_list, first_mate, total_memory, glyph_z, glyph_k, utf8_out, verbose, indent, debug;
};

SwitchState switches_now() {
  return {long_move_list, first_mate_display, total_memory_mode, glyph_set_z, glyph_set_k,
          out_utf8,       verbose_level,      indent_step,       debug_bits};
}

bool operator==(const SwitchState& a, const SwitchState& b) { return memcmp(&a, &b, sizeof a) == 0; }

// The test library calls this to print a state in a failure message. The letters are those of the
// /X switches, so the difference reads like an option text.
void PrintTo(const SwitchState& s, std::ostream* os) {
  *os << "C" << s.long_list << " T" << s.first_mate << " M" << s.total_memory << " Z" << s.glyph_z << " K"
      << s.glyph_k << " U" << s.utf8_out << " V" << s.verbose << " I" << s.indent << " X" << s.debug;
}

TEST_F(OptionsTest, SwitchLetters) {
  // With 62 commas a following C is byte 63 and still counts. One comma more makes it byte 64,
  // where the text has already been cut off.
  const std::string many_commas(62, ',');
  const struct {
    std::string text;
    SwitchState state;
  } cases[] = {
      {"V3I2Z", {0, 0, 0, 1, 0, 0, 3, 2, 0}},
      {"v3i2z", {0, 0, 0, 1, 0, 0, 3, 2, 0}},
      {"C,T,M,K", {1, 1, 1, 0, 1, 0, 0, -1, 0}},
      {"U", {0, 0, 0, 0, 0, 1, 0, -1, 0}},
      {"I", {0, 0, 0, 0, 0, 0, 0, 4, 0}},
      {"I0", {0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"I8", {0, 0, 0, 0, 0, 0, 0, 8, 0}},
      {"IC", {1, 0, 0, 0, 0, 0, 0, 4, 0}},
      {"V", {0, 0, 0, 0, 0, 0, 1, -1, 0}},
      {"V9", {0, 0, 0, 0, 0, 0, 9, -1, 0}},
      {" ", {0, 0, 0, 0, 0, 0, 0, -1, 0}},  // the default argument of /X
      {"C U, Z", {1, 0, 0, 1, 0, 1, 0, -1, 0}},
      {"CU ; comment", {1, 0, 0, 0, 0, 1, 0, -1, 0}},
      {"XA5", {0, 0, 0, 0, 0, 0, 0, -1, 0xA5}},
      {"X1,X2", {0, 0, 0, 0, 0, 0, 0, -1, 3}},
      {"xffZ", {0, 0, 0, 1, 0, 0, 0, -1, 0xFF}},
      {many_commas + "C", {1, 0, 0, 0, 0, 0, 0, -1, 0}},
      {many_commas + ",C", {0, 0, 0, 0, 0, 0, 0, -1, 0}},  // beyond 63 bytes
  };
  for (const auto& c : cases) {
    reset_option_state();
    EXPECT_EQ(option_x(c.text.c_str(), 0), 1) << c.text;
    // The whole state is compared, so a letter that also touched another switch would fail.
    EXPECT_EQ(switches_now(), c.state) << c.text;
  }
}

// One wrong character refuses the text, even where the letters before it are valid, as in "CQ". In
// the double-byte case 0x43 is the second half of a character and must not be taken for the switch
// C.
TEST_F(OptionsTest, SwitchTextsWithOtherLettersAreRefused) {
  const std::string many_commas(62, ',');
  const struct {
    std::string text, shown;
  } cases[] = {
      {"Q", "Q"},
      {"CQ", "CQ"},
      {"I9", "I9"},    // 9 is no indentation digit, and no letter
      {"I1C", "I1C"},
      {"V0", "V0"},
      {"\"c\"T", "\"c\"T"},  // quoted text keeps its case, and is no letter
      {"\x83\x43", utf8(u8"イ")},  // a double-byte character whose second byte is "C"
      {"C;U", "C;U"},
      {many_commas + "?C", many_commas + "?"},  // the first 63 bytes
  };
  for (const auto& c : cases) {
    reset_option_state();
    testing::internal::CaptureStderr();
    // The mode is idle here and the result is still 0 with the ◆ message. Unlike /L and /E, /X
    // does not turn a bad text into an ignored line.
    EXPECT_EQ(option_x(c.text.c_str(), 1), 0) << c.text;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), utf8(u8"◆オプション文字「/X") + c.shown + utf8(u8"」エラー...\n\n"))
        << c.text;
  }
}

TEST_F(OptionsTest, SwitchXEndsItsNumberAtTheNextNonDigit) {
  // X is not a hex digit, so it ends the number 0 and starts a second one, 1.
  EXPECT_EQ(option_x("X0X1", 0), 1);
  EXPECT_EQ(debug_bits, 1);
}

TEST_F(OptionsTest, SwitchVerbosityCopyOnlyWithForce) {
  // Without force the level changes and its copy does not; the call with force below sets both.
  option_x("V4", 0);
  EXPECT_EQ(cl_verbose_level, 0);
  option_x("V5", 1);
  EXPECT_EQ(verbose_level, 5);
  EXPECT_EQ(cl_verbose_level, 5);
}

// A missing or bad number has its own message, apart from the one for unknown letters. "CX" shows
// that a valid switch in front makes no difference.
TEST_F(OptionsTest, SwitchXNeedsAHexNumber) {
  for (const char* text : {"X", "XG", "CX", "X-1"}) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(option_x(text, 0), 0) << text;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), utf8(u8"◆/XXx[xxx]オプション値エラー...\n\n")) << text;
  }
}

// ---- /H ---------------------------------------------------------------------

TEST_F(OptionsTest, HintsGoalAndPiecePath) {
  // Squares are read as file, then rank, both as hex digits from 1 to C: "55" is 4 * 12 + 4 = 52,
  // "1C" is 11 and "C1" is 132.
  EXPECT_EQ(option_h("YGG=55"), 1);
  EXPECT_EQ(goal_square, 4 * 12 + 4);
  EXPECT_EQ(h_flags, HF_YGG);
  EXPECT_EQ(option_h("YMP=(1C,C1,2,0)"), 1);
  EXPECT_EQ(ymp_from, 11);
  EXPECT_EQ(ymp_to, 11 * 12);
  EXPECT_EQ(ymp_cycle, 2);
  EXPECT_EQ(ymp_margin, 0);
  // The second call adds its flag and keeps the first, so hints from several /H options build up.
  EXPECT_EQ(h_flags, HF_YGG | HF_YMP);
}

// Without the closing bracket the margin ends at the blank. Cycle and margin are decimal, so 12 is
// twelve, while the goal "AB" is in hex digits: file 10, rank 11, square 118.
TEST_F(OptionsTest, HintsBothInOneTextAndWithoutClosingBracket) {
  EXPECT_EQ(option_h("YMP=(11,CC,3,12 YGG=AB"), 1);
  EXPECT_EQ(ymp_from, 0);
  EXPECT_EQ(ymp_to, 143);
  EXPECT_EQ(ymp_cycle, 3);
  EXPECT_EQ(ymp_margin, 12);
  EXPECT_EQ(goal_square, 9 * 12 + 10);
}

TEST_F(OptionsTest, HintsTakeSeparatorsAndAComment) {
  EXPECT_EQ(option_h(" YGG=55, YMP=(11,22,1,1) ; the gold"), 1);
  EXPECT_EQ(goal_square, 52);
  EXPECT_EQ(ymp_to, 13);
}

// These texts fail on their form and get the general message, which quotes the text. A known
// keyword with a bad value gets the message of that keyword, as the next test shows.
TEST_F(OptionsTest, HintsRefuseTextsBesideTheirKeywords) {
  // A keyword without its "=", an unknown one, a keyword given twice,
  // anything after a hint.
  const char* const cases[] = {"YGG55",          "YMP(11,22,1,1)", "YGG", "XYZ",
                               "YGG=55,YGG=66",  "YGG=555",        "YMP=(11,22,1,1))",
                               "YMP=(11,22,1,1)X", "YGG=55;"};
  for (const char* text : cases) {
    reset_option_state();
    testing::internal::CaptureStderr();
    EXPECT_EQ(option_h(text), 0) << text;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), utf8(u8"◆オプション文字「/H") + text + utf8(u8"」エラー...\n\n"))
        << text;
  }
}

// A square needs two digits from 1 to C, so "5D" and "05" fail. A cycle of 0 is refused although a
// margin of 0 is valid.
TEST_F(OptionsTest, HintsRefuseBadTexts) {
  const std::string ygg = utf8(u8"◆/Hオプション〔YGG=goal〕エラー...\n\n");
  const std::string ymp = utf8(u8"◆/Hオプション〔YMP=(from,to,cycle,margin)〕エラー...\n\n");
  const struct {
    const char* text;
    const std::string& message;
  } cases[] = {
      {"YGG=5D", ygg}, {"YGG=", ygg}, {"YGG=05", ygg},
      {"YMP=11,22,1,1)", ymp}, {"YMP=(11,22,0,1)", ymp}, {"YMP=(11,22,1,)", ymp},
      {"YMP=(11,22,1)", ymp},  {"YMP=(11;22,1,1)", ymp}, {"YMP=(11,2D,1,1)", ymp},
      {"YMP=(11,22,,1)", ymp}, {"YMP=(", ymp},
  };
  for (const auto& c : cases) {
    reset_option_state();
    testing::internal::CaptureStderr();
    EXPECT_EQ(option_h(c.text), 0) << c.text;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message) << c.text;
    // "(11,22,1,)" has two good squares before the fault. They must not be stored, so the values
    // are taken over once the whole bracket has been read.
    EXPECT_EQ(ymp_from, NO_SQUARE) << c.text;
    EXPECT_EQ(goal_square, NO_SQUARE) << c.text;
    EXPECT_EQ(h_flags & HF_YMP, 0u) << c.text;
  }
}

TEST_F(OptionsTest, HintsCutTheirTextAt127Bytes) {
  // Underscores count as separators, so they can push the hint towards the limit without changing
  // its meaning.
  std::string text(120, '_');
  EXPECT_EQ(option_h((text + "YGG=55").c_str()), 1);   // ends at byte 126
  EXPECT_EQ(goal_square, 52);
  reset_option_state();
  testing::internal::CaptureStderr();
  // 122 underscores and six characters make 128 bytes. The last 5 falls off, and "YGG=5" is no
  // complete square.
  EXPECT_EQ(option_h((text + "__YGG=55").c_str()), 0);  // the square is cut off
  testing::internal::GetCapturedStderr();
}

// ---- /E ---------------------------------------------------------------------

std::vector<int> cells_with(uint8_t code) {
  // Squares are gathered in ascending order, so the expected lists must be sorted too, whatever
  // the order in the option text.
  std::vector<int> squares;
  for (int sq = 0; sq < BOARD_SQUARES; sq++)
    if (cell_map[sq] == code) squares.push_back(sq);
  return squares;
}

// "=" replaces the earlier rocks, while "+=" or a "+" at the start of the list adds to them.
// "ROCK-" removes them all. The three kinds of bracket mean the same.
TEST_F(OptionsTest, RocksReplacedAddedAndRemoved) {
  option_e("ROCK=(11,12)", 0);
  EXPECT_EQ(cells_with(CELL_ROCK), (std::vector<int>{0, 1}));
  option_e("ROCK+=13", 0);
  EXPECT_EQ(cells_with(CELL_ROCK), (std::vector<int>{0, 1, 2}));
  option_e("ROCK=[+21]", 0);
  option_e("ROCK=+22 23", 0);
  EXPECT_EQ(cells_with(CELL_ROCK), (std::vector<int>{0, 1, 2, 12, 13, 14}));
  option_e("ROCK={CC}", 0);
  EXPECT_EQ(cells_with(CELL_ROCK), (std::vector<int>{143}));
  option_e("ROCK-", 0);
  EXPECT_EQ(cells_with(CELL_ROCK), std::vector<int>{});
}

TEST_F(OptionsTest, PitsAreKeptApartFromRocks) {
  // Squares need no separator, as each takes two characters: "1112" is 11 and 12. The P of PIT is
  // no square digit and ends the list.
  option_e("ROCK=1112PIT=55,56", 0);
  EXPECT_EQ(cells_with(CELL_ROCK), (std::vector<int>{0, 1}));
  EXPECT_EQ(cells_with(CELL_PIT), (std::vector<int>{52, 53}));
  option_e("PIT=57", 0);
  EXPECT_EQ(cells_with(CELL_PIT), (std::vector<int>{54}));
  // Replacing the pits must leave the rocks, which share the same cell map.
  EXPECT_EQ(cells_with(CELL_ROCK), (std::vector<int>{0, 1}));
  option_e("PIT-", 0);
  EXPECT_EQ(cells_with(CELL_PIT), std::vector<int>{});
  EXPECT_EQ(cells_with(CELL_ROCK), (std::vector<int>{0, 1}));
}

// A closing bracket ends the list, so NSAM may follow it directly and is read as a keyword.
TEST_F(OptionsTest, SquareListsEndWithTheirClosingBracket) {
  EXPECT_EQ(option_e("ROCK=(11)NSAM,PIT=[12 13] NSSM", 0), 1);
  EXPECT_EQ(cells_with(CELL_ROCK), std::vector<int>{0});
  EXPECT_EQ(cells_with(CELL_PIT), (std::vector<int>{1, 2}));
  EXPECT_EQ(nsam, 1);
  EXPECT_EQ(nssm, 1);
  EXPECT_EQ(option_e("ROCK+={21, 22", 0), 1);  // the closing bracket may be left out
  EXPECT_EQ(cells_with(CELL_ROCK), (std::vector<int>{0, 12, 13}));
}

// A refused /E text changes nothing: not the cells placed before the bad
// part, nor the switches.
TEST_F(OptionsTest, ExtendedSettingsRefuseTextsThatMeanNothing) {
  const char* const cases[] = {"ROCK=(ZZ)", "ROCK=(11,1D,12)", "FOO",        "NSAMX",
                               "ROCK=(11]", "ROCK=11,ROCK=12", "BATCH,NSAM,ROCK", "PIT+=(11))",
                               "ND;",       "ROCK"};
  for (const char* text : cases) {
    reset_option_state();
    // A pit that is already there shows whether a refused text clears the map. "PIT+=(11))" and
    // "ROCK=(11,1D,12)" both name a good square before they fail.
    cell_map[5] = CELL_PIT;
    run_mode = RM_OPTIONS;
    testing::internal::CaptureStderr();
    // Even with force the copies stay at 0, as the sum below checks.
    EXPECT_EQ(option_e(text, 1), 0) << text;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), utf8(u8"◆オプション文字「/E") + text + utf8(u8"」エラー...\n\n"))
        << text;
    EXPECT_EQ(cells_with(CELL_ROCK), std::vector<int>{}) << text;
    EXPECT_EQ(cells_with(CELL_PIT), std::vector<int>{5}) << text;
    EXPECT_EQ(nsam + nssm + cl_nsam + cl_nssm + batch_flag, 0) << text;

    // An option line of a problem file is ignored with a notice.
    run_mode = RM_IDLE;
    testing::internal::CaptureStderr();
    // The same text without force and in idle mode is skipped: the caller sees success, the user a
    // notice, and the settings stay.
    EXPECT_EQ(option_e(text, 0), 1) << text;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), utf8(u8"☆オプション「/E") + text + utf8(u8"」を無視しました...\n\n"))
        << text;
    EXPECT_EQ(cells_with(CELL_PIT), std::vector<int>{5}) << text;
    EXPECT_EQ(nsam + batch_flag, 0) << text;
  }
}

// ND in batch mode ends the process at once. The text has to be checked to its end before anything
// is carried out; otherwise "ND,X" would end the test program here instead of returning 0.
TEST_F(OptionsTest, RefusedEndUnderBatchDoesNotEnd) {
  batch_flag = 1;
  run_mode = RM_OPTIONS;
  testing::internal::CaptureStderr();
  EXPECT_EQ(option_e("ND,X", 0), 0);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(batch_flag, 1);
}

TEST_F(OptionsTest, SwitchesOfExtendedSettings) {
  option_e("NSAM,NSSM", 0);
  EXPECT_EQ(nsam, 1);
  EXPECT_EQ(nssm, 1);
  EXPECT_EQ(cl_nsam, 0);
  EXPECT_EQ(cl_nssm, 0);
  // With force a "-" clears the copy as well as the switch, and NSAM, which is not named, stays
  // on.
  option_e("NSSM-", 1);
  EXPECT_EQ(nssm, 0);
  EXPECT_EQ(nsam, 1);
  option_e("NSAM", 1);
  EXPECT_EQ(cl_nsam, 1);
  option_e("NSAM-", 1);
  EXPECT_EQ(nsam, 0);
  EXPECT_EQ(cl_nsam, 0);
  option_e("ND", 0);  // without BATCH nothing happens
  // Set after the ND above, because with the batch flag on that call would have ended the process.
  option_e("BATCH", 0);
  EXPECT_EQ(batch_flag, 1);
}

TEST_F(OptionsTest, EndUnderBatchStopsWithCode0) {
  // BATCH takes effect before ND in the same text, so one option is enough to end the run.
  EXPECT_EXIT(option_e("BATCH,ND", 0), testing::ExitedWithCode(0), "");
}

// ---- The command line ---------------------------------------------------------

TEST_F(OptionsTest, CommandLineSetsTheRunState) {
  Args args({"p.txt", "/L5", "/T", "/XV2", "/EROCK=11", "/HYGG=55", "/LT=2H"});
  FILE* in = read_command_line(args.argc(), args.data());
  ASSERT_NE(in, nullptr);
  // The caller owns the returned stream and has to close it.
  close_text_file(in);
  EXPECT_STREQ(in_name, "p.txt");
  // The mode that makes the handlers strict lasts while the words are read; afterwards it is idle
  // again.
  EXPECT_EQ(run_mode, RM_IDLE);
  EXPECT_EQ(max_solutions, 5);
  EXPECT_EQ(cl_max_solutions, 5);
  EXPECT_EQ(time_limit, 7200);
  EXPECT_EQ(cl_time_limit, 7200);
  EXPECT_EQ(trace_level, 2);
  EXPECT_EQ(cl_verbose_level, 2);
  EXPECT_EQ(cell_map[0], CELL_ROCK);
  EXPECT_EQ(goal_square, 52);
  EXPECT_EQ(out_fp, nullptr);
}

// A plain word and /I both set the input name, and the last one wins. "missing.txt" before "b.txt"
// raises no error, so the file is opened after all words have been read. The names keep their case
// although the scanner puts option arguments in upper case.
TEST_F(OptionsTest, CommandLineFindsTheFileNameAnywhere) {
  std::filesystem::create_directory("Sub");
  write_file("Sub/Q.txt", "#1\n");
  write_file("b.txt", "#1\n");
  const struct {
    std::vector<std::string> words;
    std::string name;
  } cases[] = {
      {{"/L5", "p.txt"}, "p.txt"},
      {{"-L5", "p.txt", "-T"}, "p.txt"},
      {{"missing.txt", "b.txt"}, "b.txt"},  // the last plain word wins
      {{"Sub/Q.txt"}, "Sub/Q.txt"},
      {{"/Ib.txt/L3"}, "b.txt"},            // "/" options end at the next "/"
      {{"-ISub/Q.txt"}, "Sub/Q.txt"},
      {{"p.txt", "/Ib.txt"}, "b.txt"},
      {{dir + "/Sub/Q.txt", "/L3"}, dir + "/Sub/Q.txt"},
  };
  for (const auto& c : cases) {
    reset_option_state();
    Args args(c.words);
    FILE* in = read_command_line(args.argc(), args.data());
    EXPECT_NE(in, nullptr) << c.words[0];
    if (in) close_text_file(in);
    EXPECT_EQ(std::string(in_name), c.name) << c.words[0];
  }
}

// The output name also keeps the case in which it was typed. "/" options end at the next slash, so
// a path with directories needs the "-O" form.
TEST_F(OptionsTest, CommandLineOpensTheOutputFile) {
  const struct {
    std::vector<std::string> words;
    std::string name;
  } cases[] = {
      {{"p.txt", "/O"}, "VN000.VNO"},
      {{"/O", "p.txt"}, "VN000.VNO"},
      {{"p.txt", "/OMixed.Vno"}, "Mixed.Vno"},
      {{"p.txt", "-OCase.Out"}, "Case.Out"},
      {{"p.txt", "-O"}, "VN000.VNO"},
      {{"p.txt", "-O" + dir + "/abs.out"}, dir + "/abs.out"},
      {{"p.txt", "/L5/Oslash.out/T"}, "slash.out"},
      {{"p.txt", "/Ofirst.out", "/Osecond.out"}, "second.out"},
  };
  for (const auto& c : cases) {
    // Closes the output file of the previous case before the next one is opened.
    reset_option_state();
    Args args(c.words);
    FILE* in = read_command_line(args.argc(), args.data());
    ASSERT_NE(in, nullptr);
    close_text_file(in);
    EXPECT_NE(out_fp, nullptr) << c.name;
    EXPECT_EQ(std::string(out_name), c.name);
    EXPECT_EQ(std::string(cl_out_name), c.name);
    EXPECT_TRUE(std::filesystem::exists(c.name)) << c.name;
  }
  // Of two /O options the last counts, and the file of the first is never created, so opening
  // waits for the end of the words.
  EXPECT_FALSE(std::filesystem::exists("first.out"));
}

// With no input file there is nothing to run: the result is null, and neither an output file nor
// the batch flag is left, even after "/EBATCH".
TEST_F(OptionsTest, CommandLineWithoutInputFile) {
  const std::vector<std::string> cases[] = {{}, {"/L5"}, {"-T", "/XV2"}, {"/EBATCH"}};
  for (const auto& words : cases) {
    reset_option_state();
    Args args(words);
    EXPECT_EQ(read_command_line(args.argc(), args.data()), nullptr);
    EXPECT_EQ(run_mode, RM_IDLE);
    EXPECT_EQ(batch_flag, 0);
    EXPECT_EQ(out_fp, nullptr);
  }
}

TEST_F(OptionsTest, CommandLineAsksForBatchMode) {
  Args args({"p.txt", "/EBATCH", "/L7"});
  FILE* in = read_command_line(args.argc(), args.data());
  ASSERT_NE(in, nullptr);
  close_text_file(in);
  // A batch run is reported through run_mode, which the caller has to look at after a successful
  // read.
  EXPECT_EQ(run_mode, RM_BATCH);
  EXPECT_EQ(batch_flag, 1);
  EXPECT_EQ(cl_max_solutions, 7);
}

TEST_F(OptionsTest, CommandLineSwitchesTheOutputFileToUtf8) {
  Args args({"p.txt", "-XU"});
  FILE* in = read_command_line(args.argc(), args.data());
  ASSERT_NE(in, nullptr);
  close_text_file(in);
  EXPECT_EQ(out_utf8, 1);
}

// Shared by the tests that call the reader directly and those that run the built program.
struct RefusalCase {
  std::vector<std::string> words;
  const char8_t* message;
};

// Each refusal ends the process, so EXPECT_EXIT runs it in a child. An argument has to stand in
// the same word as its option: "/I" followed by "p.txt" counts as missing. An empty word is a file
// name that cannot be opened.
TEST_F(OptionsTest, CommandLineRefusalsEndWithCode1) {
  const RefusalCase cases[] = {
      {{"missing.txt"}, u8"◆入力ファイル「missing.txt」オープンエラー（ファイルがありません）...\n\n"},
      {{""}, u8"◆入力ファイル「」オープンエラー（ファイルがありません）...\n\n"},
      {{"/Imissing.txt"}, u8"◆入力ファイル「missing.txt」オープンエラー（ファイルがありません）...\n\n"},
      {{"問題.txt"}, u8"◆入力ファイル「問題.txt」オープンエラー（ファイルがありません）...\n\n"},
      {{"/tmp/no_such_dir/Typo.txt"}, u8"◆入力ファイル「/tmp/no_such_dir/Typo.txt」オープンエラー（ファイルがありません）...\n\n"},
      {{"p.txt", "/tmp/no_such_dir/x"}, u8"◆入力ファイル「/tmp/no_such_dir/x」オープンエラー（ファイルがありません）...\n\n"},
      {{"p.txt", "-Ono/such/dir.out"}, u8"◆出力ファイル「no/such/dir.out」オープンエラー...\n\n"},
      {{"p.txt", "/Q"}, u8"◆オプション文字「/Q」エラー...\n\n"},
      {{"p.txt", "/l5/q7"}, u8"◆オプション文字「/Q7」エラー...\n\n"},
      {{"p.txt", "-q"}, u8"◆オプション文字「-Q」エラー...\n\n"},
      {{"p.txt", "--verbose"}, u8"◆オプション文字「--VERBOSE」エラー...\n\n"},
      {{"p.txt", "/Tmp/no_such_dir/x"}, u8"◆/Tオプションエラー...\n\n"},
      {{"p.txt", "/L"}, u8"◆オプション引数なし...\n\n"},
      {{"p.txt", "-E"}, u8"◆オプション引数なし...\n\n"},
      {{"/I", "p.txt"}, u8"◆オプション引数なし...\n\n"},
      {{"p.txt", "/H"}, u8"◆オプション文字「/H」エラー...\n\n"},
      {{"p.txt", "/TX"}, u8"◆/Tオプションエラー...\n\n"},
      {{"p.txt", "/XX"}, u8"◆/XXx[xxx]オプション値エラー...\n\n"},
      {{"p.txt", "/HYGG=0"}, u8"◆/Hオプション〔YGG=goal〕エラー...\n\n"},
      {{"p.txt", "/HYMP=(11)"}, u8"◆/Hオプション〔YMP=(from,to,cycle,margin)〕エラー...\n\n"},
  };
  for (const auto& c : cases) {
    reset_option_state();
    Args args(c.words);
    EXPECT_EXIT(read_command_line(args.argc(), args.data()), testing::ExitedWithCode(1), has_text(c.message))
        << c.words.back();
  }
}

TEST_F(OptionsTest, CommandLineRefusesFileNamesLongerThanTheirField) {
  // The longest name that fits leaves one byte of its field for the terminator; too_long is one
  // byte longer.
  const std::string fits(OPT_NAME_SIZE - 1, 'n');
  const std::string too_long(OPT_NAME_SIZE, 'n');
  const auto refusal = has_text(u8"◆ファイル名が長過ぎます（287バイトまで）...\n\n");
  Args fitting({fits});
  // This name passes the length check and fails later, when the file is opened. The different
  // message shows which check was reached.
  EXPECT_EXIT(read_command_line(fitting.argc(), fitting.data()), testing::ExitedWithCode(1),
              has_text(u8"オープンエラー"));
  for (const auto& words : std::vector<std::vector<std::string>>{
           {too_long}, {"p.txt", "-O" + too_long}, {"/I" + too_long}, {"p.txt", "/L5/O" + too_long + "/T"}}) {
    Args args(words);
    EXPECT_EXIT(read_command_line(args.argc(), args.data()), testing::ExitedWithCode(1), refusal);
  }
}

TEST_F(OptionsTest, RefusedCommandLineLeavesNoEmptyOutputFile) {
  Args args({"p.txt", "/O", "/Q"});
  EXPECT_EXIT(read_command_line(args.argc(), args.data()), testing::ExitedWithCode(1), "");
  // The child that was refused worked in the same directory, so a file it had left behind would be
  // found here.
  EXPECT_FALSE(std::filesystem::exists("VN000.VNO"));
}

TEST_F(OptionsTest, OutputFileIsRemovedOnlyWhenEmpty) {
  // close_output_file takes no argument, so the name of the file it may remove is set in the
  // global beforehand.
  strcpy(out_name, "empty.out");
  ASSERT_NE(open_output_file(out_name), nullptr);
  EXPECT_EQ(close_output_file(), 1);
  EXPECT_EQ(out_fp, nullptr);
  EXPECT_FALSE(std::filesystem::exists("empty.out"));
  strcpy(out_name, "full.out");
  ASSERT_NE(open_output_file(out_name), nullptr);
  // One byte is enough to keep the file. In both cases the result is 1, so it does not tell
  // whether the file was removed.
  out_printf("x");
  EXPECT_EQ(close_output_file(), 1);
  EXPECT_EQ(vorn_run::read_file("full.out"), "x");
}

// The two words count anywhere on the line but must match exactly: "--helpme" and "-H" go on to
// the normal reading of options.
TEST_F(OptionsTest, InfoRequests) {
  const struct {
    std::vector<std::string> words;
    int request;
  } cases[] = {
      {{"--help"}, REQ_HELP}, {{"p.txt", "--version"}, REQ_VERSION}, {{}, REQ_RUN},
      {{"-H"}, REQ_RUN},      {{"--helpme"}, REQ_RUN},
  };
  for (const auto& c : cases) {
    Args args(c.words);
    EXPECT_EQ(info_request(args.argc(), args.data()), c.request);
  }
}

// ---- The built program --------------------------------------------------------

struct RunResult {
  // -1 stands for a program that did not end by an exit of its own, for example one stopped by a
  // signal, so it cannot be taken for a real exit code.
  int code;
  std::string out, err;
};

// Runs a program in the current directory under C.UTF-8 and the further
// settings in env ("NAME=value", blank-separated).
RunResult run_program(const std::string& program, const std::vector<std::string>& words,
                      const std::string& env = "") {
  // The locale is fixed so that the program writes UTF-8, whatever the locale of the test run is.
  std::vector<std::string> settings{"LC_ALL=C.UTF-8"};
  for (const std::string& setting : vorn_run::words(env)) settings.push_back(setting);
  vorn_run::Result run = vorn_run::run(".", program, words, vorn_run::Limits(), settings);
  return {run.exited ? run.status : -1, run.out, run.err};
}

RunResult run_vorn(const std::vector<std::string>& words) { return run_program(VORN_BINARY, words); }

// Built from the program's own constants, so a new version or notice needs no change in the tests
// that compare it.
std::string banner() {
  return std::string(PROGRAM_NAME) + " " + PROGRAM_VERSION + " - " + PROGRAM_COPYRIGHT + "\n\n";
}

TEST_F(OptionsTest, ProgramVersionAndHelp) {
  RunResult version = run_vorn({"--version"});
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out, std::string("vorn ") + PROGRAM_VERSION + "\n");
  // This one spells the version out, so it has to be edited together with PROGRAM_VERSION.
  EXPECT_EQ(version.out.rfind("vorn 0.02.008 (", 0), 0u);
  EXPECT_EQ(version.err, "");

  RunResult help = run_vorn({"p.txt", "--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_NE(help.out.find(utf8(u8"使い方: vorn 問題ファイル")), std::string::npos);
  for (const char* item : {"/I", "/O[", "/Ln", "/LT=", "/E", "/H", "/T[n]", "/X", "U ", "--version", "VN000.VNO", "COLUMNS"})
    EXPECT_NE(help.out.find(item), std::string::npos) << item;
  // A request for help is answered before the input file is treated, so "p.txt" on the same line
  // starts nothing.
  EXPECT_FALSE(std::filesystem::exists("VN000.VNO"));
}

using vorn_run::perft_binary;

// vorn-perft answers --help and --version as vorn does, wherever they stand,
// and reads no file named so.
TEST_F(OptionsTest, PerftVersionAndHelp) {
  const std::string version = std::string("vorn-perft ") + PROGRAM_VERSION + "\n";
  const std::string banner = std::string("vorn-perft ") + PROGRAM_VERSION + " - " + PROGRAM_COPYRIGHT + "\n\n";
  for (const std::vector<std::string>& words :
       std::vector<std::vector<std::string>>{{"--version"}, {"missing.txt", "--version"}}) {
    RunResult r = run_program(perft_binary(), words);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, version);
    EXPECT_EQ(r.err, "");
  }
  RunResult help = run_program(perft_binary(), {"p.txt", "3", "--help"});
  EXPECT_EQ(help.code, 0) << help.err;
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.out.rfind(banner + utf8(u8"使い方: vorn-perft 問題ファイル [深さ]\n"), 0), 0u) << help.out;
  for (const char* item : {"1-64", "perft", "--help", "--version"})
    EXPECT_NE(help.out.find(item), std::string::npos) << item;
  // The line has a problem file and a depth of 3, which would normally start a count; the request
  // for help must win over it.
  EXPECT_EQ(help.out.find("perft 1:"), std::string::npos) << "no moves counted";
}

// The licence file carries the banner's copyright notice, and the README
// names the licence.
TEST_F(OptionsTest, LicenceMatchesTheBanner) {
  std::string licence = vorn_run::read_file(std::string(VORN_SOURCE_DIR) + "/LICENSE");
  // rfind with position 0 tests for a beginning. The text must be the title, a blank line, the
  // banner's notice and another blank line, so a changed PROGRAM_COPYRIGHT needs the licence file
  // changed too.
  EXPECT_EQ(licence.rfind("MIT License\n\n" + std::string(PROGRAM_COPYRIGHT) + "\n\n", 0), 0u) << licence;
  EXPECT_NE(licence.find("THE SOFTWARE IS PROVIDED \"AS IS\""), std::string::npos);
  std::string readme = vorn_run::read_file(std::string(VORN_SOURCE_DIR) + "/README.md");
  EXPECT_NE(readme.find("MIT licence: see `LICENSE`"), std::string::npos);
}

TEST_F(OptionsTest, ProgramWithoutArgumentsShowsTheBannerOnly) {
  RunResult r = run_vorn({});
  // Running without a problem counts as a failure, although the banner is shown.
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, banner());
  EXPECT_NE(r.err.find("vorn --help"), std::string::npos);
  // The first line break is also the last character, which proves that there is one line and that
  // it is complete.
  EXPECT_EQ(r.err.find("\n"), r.err.size() - 1);  // one line
}

TEST_F(OptionsTest, ProgramRefusals) {
  const RefusalCase cases[] = {
      {{"missing.txt", "/O"}, u8"◆入力ファイル「missing.txt」オープンエラー（ファイルがありません）...\n\n"},
      {{"/tmp/no_such_dir/Typo.txt", "/O"}, u8"◆入力ファイル「/tmp/no_such_dir/Typo.txt」オープンエラー（ファイルがありません）...\n\n"},
      {{"p.txt", "/O", "/Q"}, u8"◆オプション文字「/Q」エラー...\n\n"},
      {{"p.txt", "-O", "/L"}, u8"◆オプション引数なし...\n\n"},
  };
  for (const auto& c : cases) {
    RunResult r = run_vorn(c.words);
    EXPECT_EQ(r.code, 1) << c.words[0];
    // The banner still goes to standard output before the refusal, and the message itself to
    // standard error.
    EXPECT_EQ(r.out, banner());
    EXPECT_NE(r.err.find(utf8(c.message)), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists("VN000.VNO"));
  }
}

// A helpmate in 5 with the attacker's と on 55 and 金 on 56 and the
// defender's king on 58, written in UTF-8.
const char8_t* const HELPMATE_5 = u8"「例題」協力5\n55と 56金 , 58玉\n.\n";

bool ends_with(const std::string& text, const std::string& end) {
  // The size test comes first: for a shorter text the subtraction would wrap around and compare
  // would throw.
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST_F(OptionsTest, ProgramWithoutSearchClosesTheOutputFile) {
  write_file("prob.txt", utf8(HELPMATE_5));
  // With a limit of 0 solutions the program reads and reports the problem without searching, which
  // keeps these runs short.
  RunResult r = run_vorn({"prob.txt", "/O", "/L0"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out.rfind(banner(), 0), 0u);
  EXPECT_NE(r.out.find(utf8(u8"例題")), std::string::npos);
  std::string file = vorn_run::read_file("VN000.VNO");
  EXPECT_EQ(file.rfind(std::string(PROGRAM_NAME) + " " + PROGRAM_VERSION + " - ", 0), 0u);
  EXPECT_TRUE(ends_with(file, "以上\n\n"));  // Shift-JIS, as the literal is

  // The file is appended to, and the options may come before the file name.
  r = run_vorn({"-L0", "-O", "prob.txt"});
  EXPECT_EQ(r.code, 0) << r.err;
  std::string twice = vorn_run::read_file("VN000.VNO");
  EXPECT_EQ(twice.substr(0, file.size()), file);
  EXPECT_TRUE(ends_with(twice, "以上\n\n"));
  // Checking the ending is not enough, since an unchanged file would also end with 以上. The growth
  // shows that a second report was written.
  EXPECT_GT(twice.size(), file.size() + 20);
}

TEST_F(OptionsTest, ProgramWritesTheOutputFileInUtf8OnRequest) {
  write_file("prob.txt", utf8(HELPMATE_5));
  RunResult r = run_vorn({"prob.txt", "-OMixed.Out", "/L0", "/XU"});
  EXPECT_EQ(r.code, 0) << r.err;
  std::string file = vorn_run::read_file("Mixed.Out");
  // Without /XU this ending would be in Shift-JIS, as in the test above.
  EXPECT_TRUE(ends_with(file, utf8(u8"以上\n\n")));
  EXPECT_NE(file.find(utf8(u8"例題")), std::string::npos);
}

TEST_F(OptionsTest, ProgramRefusingAProblemLeavesNoOutputFile) {
  // This problem has no king for the defender, so it is refused after the command line with its /O
  // has been accepted.
  write_file("prob.txt", utf8(u8"協力5\n55と\n.\n"));
  RunResult r = run_vorn({"prob.txt", "/O", "/L0"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find(utf8(u8"▲受方王属性駒なし...\n\n")), std::string::npos) << r.err;
  // No report was written, so no empty output file may stay behind.
  EXPECT_FALSE(std::filesystem::exists("VN000.VNO"));
}

// /O lines of a problem file: the name as the file writes it, up to a
// comment and without trailing blanks; alone, the default name.
TEST_F(OptionsTest, ProgramTakesTheNameOfAnOutputLineAsWritten) {
  const struct {
    std::string line;  // UTF-8
    std::string name;
  } cases[] = {
      {utf8(u8"/O出力.txt"), utf8(u8"出力.txt")},
      {utf8(u8"/O出力.txt ; the report"), utf8(u8"出力.txt")},
      {"/Oout.txt   ", "out.txt"},
      {"/O", "VN000.VNO"},
      {"/O   ", "VN000.VNO"},
      {"/O ; the default", "VN000.VNO"},
      {"/Oa;b.txt", "a;b.txt"},
  };
  for (const auto& c : cases) {
    // Each case starts with an empty directory, so the names found later come from this run alone.
    std::filesystem::remove_all("files");
    std::filesystem::create_directory("files");
    write_file("files/prob.txt", c.line + "\n" + utf8(HELPMATE_5));
    // The program runs in the current directory and creates its output there, so the test moves
    // into the fresh one for the call and back before it uses relative paths again.
    std::filesystem::current_path("files");
    RunResult r = run_vorn({"prob.txt", "/L0"});
    std::filesystem::current_path("..");
    EXPECT_EQ(r.code, 0) << c.line << r.err;
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("files"))
      names.insert(entry.path().filename().string());
    // Comparing the whole set also catches a second file under a wrong name, such as one with the
    // comment or the trailing blanks in it.
    EXPECT_EQ(names, (std::set<std::string>{c.name, "prob.txt"})) << c.line;
    EXPECT_TRUE(ends_with(vorn_run::read_file("files/" + c.name), "以上\n\n")) << c.line;
  }
}

// A Shift-JIS file writes its name in Shift-JIS: the bytes are kept.
TEST_F(OptionsTest, ProgramKeepsTheBytesOfAShiftJisOutputLine) {
  // The escapes are the Shift-JIS bytes of the name, and the rest of the literal is in the same
  // encoding, so the file as a whole is valid Shift-JIS.
  write_file("prob.txt", "/O\x8f\x6f\x97\xcd.txt\n協力5\n55と 56金 , 58玉\n.\n");  // 出力.txt
  RunResult r = run_vorn({"prob.txt", "/L0"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(std::filesystem::exists("\x8f\x6f\x97\xcd.txt"));
}

// A UTF-8 batch list: the child's file is UTF-8 as well, so the names of
// the list's /O lines reach the child as written, and the command line's
// name, typed on a UTF-8 terminal, as typed.
TEST_F(OptionsTest, BatchListGivesOutputNamesAsWritten) {
  // The list holds one /O line and two problems, the first with a title. The typed name on the
  // command line is a second output file, separate from the one named in the list.
  write_file("list.txt", utf8(u8"/O結果.txt\n「第一問」最善 55と 56金 , 58玉 #3\n最善 55と 56金 , 58玉 #3\n"));
  const std::string typed = "-O" + utf8(u8"名前.out");
  RunResult r = run_vorn({"list.txt", "/EBATCH", "/L0", typed});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(ends_with(vorn_run::read_file(utf8(u8"結果.txt")), "以上\n\n"));
  // The command line's file ends with the summary of the two problems.
  EXPECT_NE(vorn_run::read_file(utf8(u8"名前.out")).find("以上\n\n○集計（2問）\n"), std::string::npos);
}

// Output is appended to an existing file, so writing to the list would change the problems that
// are still to be read. Comparing the file with its first contents shows that not a byte was
// added.
TEST_F(OptionsTest, BatchListMayNotNameItselfForOutput) {
  const std::string list = utf8(u8"/Olist.txt\n55と 56金 , 58玉 #3\n");
  write_file("list.txt", list);
  RunResult r = run_vorn({"list.txt", "/EBATCH", "/L0"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find(utf8(u8"◆出力ファイル「list.txt」は入力ファイルと同じです...\n\n")), std::string::npos) << r.err;
  EXPECT_EQ(vorn_run::read_file("list.txt"), list);
  // The same rule holds for a name given on the command line, even though the list's own /O line
  // names that file as well.
  r = run_vorn({"list.txt", "/EBATCH", "/L0", "/Olist.txt"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(vorn_run::read_file("list.txt"), list);
}

// Off a terminal the diagram pair is cut only when COLUMNS asks for fewer
// than 84 columns; below 80 the run is refused as on a narrow terminal.
TEST_F(OptionsTest, ProgramDiagramPairOffATerminal) {
  const std::string problem = std::string(VORN_SOURCE_DIR) + "/examples/pit3.txt";
  // The upper edge of two boards side by side, up to the last dash of the right one. With its
  // closing "+" the line is 80 columns wide, and the rank labels stand beyond that.
  const std::string frame = "  +" + std::string(36, '-') + "+  +" + std::string(36, '-');
  // The label 一 at the end of one row, followed by 二 at the start of the next. This pair is found
  // when the right board keeps its outer labels.
  const std::string right_labels = utf8(u8"|一\n二|");
  const struct {
    std::string env;
    bool whole;
  } cases[] = {{"", true}, {"COLUMNS=84", true}, {"COLUMNS=83", false}, {"COLUMNS=80", false}, {"COLUMNS=x", true}};
  // 84 columns show the pair whole, 83 and 80 cut it, and a value that is no number counts as none
  // given.
  for (const auto& c : cases) {
    RunResult r = run_program(VORN_BINARY, {problem}, c.env);
    EXPECT_EQ(r.code, 0) << c.env << r.err;
    ASSERT_NE(r.out.find(utf8(u8"詰上図")), std::string::npos) << c.env;
    // In a whole diagram the "+" ends the line; in a cut one the line ends right after the dashes.
    // Exactly one of the two must be found in each case.
    EXPECT_EQ(r.out.find(frame + "+\n") != std::string::npos, c.whole) << c.env;
    EXPECT_EQ(r.out.find(frame + "\n") != std::string::npos, !c.whole) << c.env;
    size_t pair = r.out.find(utf8(u8"詰上図"));
    // The search starts at the final diagram, so a label in earlier output cannot satisfy it.
    EXPECT_EQ(r.out.find(right_labels, pair) != std::string::npos, c.whole) << c.env;
  }
  RunResult narrow = run_program(VORN_BINARY, {problem}, "COLUMNS=79");
  // One column below the limit the program stops with its own code 9 and has not even written the
  // banner.
  EXPECT_EQ(narrow.code, 9);
  EXPECT_EQ(narrow.out, "");
  EXPECT_EQ(narrow.err, utf8(u8"★スクリーン幅は80以上必要...\n"));
}

}  // namespace
