// The report header: option summary, rule and problem captions, board
// diagrams in their single and pair forms.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "console.h"
#include "outfile.h"
#include "pieces.h"
#include "reader.h"
#include "report.h"
#include "run_state.h"
#include "textfile.h"
#include "workareas.h"
#include "vorn_run.h"

namespace {

// Checks the text of the report header by setting the program's globals, running a print routine
// and comparing its bytes with literals. One pair of helpers catches what a routine writes to a
// temporary file or to standard output, and console text is turned back to Shift-JIS so that both
// can be held against the same literals. The print routines take their options from globals, so
// the fixtures save these, set known values and restore them afterwards. Boards are filled cell by
// cell at index (file - 1) * 12 + rank - 1, so square 51 is index 48.
constexpr int S(int file, int rank) { return (file - 1) * 12 + rank - 1; }

// Every global the header reads, saved and put back around each test.
struct SavedState {
  uint32_t mate_kind, rule_flags, h_flags, escape_table_flags;
  uint16_t mate_length, seq_from, seq_to;
  int32_t max_solutions, time_limit, ymp_cycle, ymp_margin, screen_width;
  uint8_t nsam, nssm, goal_square, ymp_from, ymp_to, total_memory_mode, verbose_level;
  unsigned char out_utf8;
  FILE* out_fp;
  int diagram_pair_mode, warning_count, warning_printed;
  // Only the pointer is kept, not the positions behind it; a test may aim it at an array that dies
  // with the fixture.
  Position** path_positions;
  char problem_title[256];
  char warning_lines[WARNING_SLOTS][WARNING_TEXT_SIZE];
};

// The braces fill the members by position, so their order must follow the declaration in
// SavedState. Swapping two neighbours of one type, such as seq_from and seq_to, would still
// compile and would restore the wrong values.
void save_state(SavedState* s) {
  *s = {mate_kind, rule_flags, h_flags, escape_table_flags, mate_length, seq_from, seq_to,
        max_solutions, time_limit, ymp_cycle, ymp_margin, screen_width, nsam, nssm, goal_square,
        ymp_from, ymp_to, total_memory_mode, verbose_level, out_utf8, out_fp, diagram_pair_mode,
        warning_count, warning_printed, path_positions, {}, {}};
  // Arrays cannot be initialised from other arrays, so the two text buffers start empty in the
  // braces and are copied here.
  memcpy(s->problem_title, problem_title, sizeof problem_title);
  memcpy(s->warning_lines, warning_lines, sizeof warning_lines);
}

// Needs a state filled by save_state. A global added to SavedState must be added here too, or a
// test's value for it leaks into the next test.
void restore_state(const SavedState& s) {
  mate_kind = s.mate_kind;
  rule_flags = s.rule_flags;
  h_flags = s.h_flags;
  escape_table_flags = s.escape_table_flags;
  mate_length = s.mate_length;
  seq_from = s.seq_from;
  seq_to = s.seq_to;
  max_solutions = s.max_solutions;
  time_limit = s.time_limit;
  ymp_cycle = s.ymp_cycle;
  ymp_margin = s.ymp_margin;
  screen_width = s.screen_width;
  nsam = s.nsam;
  nssm = s.nssm;
  goal_square = s.goal_square;
  ymp_from = s.ymp_from;
  ymp_to = s.ymp_to;
  total_memory_mode = s.total_memory_mode;
  verbose_level = s.verbose_level;
  out_utf8 = s.out_utf8;
  out_fp = s.out_fp;
  diagram_pair_mode = s.diagram_pair_mode;
  warning_count = s.warning_count;
  warning_printed = s.warning_printed;
  path_positions = s.path_positions;
  memcpy(problem_title, s.problem_title, sizeof problem_title);
  memcpy(warning_lines, s.warning_lines, sizeof warning_lines);
}

// The defaults of a run before any option is read.
void default_options() {
  // With these values the option summary is empty, as the "defaults" case of OptionSummaryLines
  // checks; changing one here would add its option to the expected header texts.
  max_solutions = 10;
  time_limit = 0;
  nsam = nssm = 0;
  h_flags = 0;
  // NO_SQUARE marks a hint without a square. A test that sets only the hint flags in h_flags
  // therefore still gets no /H line.
  goal_square = ymp_from = ymp_to = NO_SQUARE;
  ymp_cycle = ymp_margin = 0;
  escape_table_flags = 0;
  total_memory_mode = 0;
  out_utf8 = 0;
  verbose_level = 0;
}

std::string read_all(FILE* f) {
  // Buffered text must reach the file before the position moves back to the start. When the text
  // came in through a duplicated descriptor, rewind still works, because duplicates share one file
  // offset.
  fflush(f);
  rewind(f);
  std::string text;
  char chunk[4096];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, n);
  return text;
}

// What the routine writes into the output file.
std::string file_output(const std::function<void(FILE*)>& write) {
  FILE* f = tmpfile();
  // The routine gets the same stream as argument and as out_fp, which is the situation of a run
  // writing its output file. The pointer is cleared after fclose so that no later print meets a
  // closed stream.
  out_fp = f;
  write(f);
  std::string text = read_all(f);
  fclose(f);
  out_fp = nullptr;
  return text;
}

// What the routine writes to standard output, taken back to Shift-JIS.
std::string console_output(const std::function<void(FILE*)>& write) {
  // Text already waiting in the stdout buffer, such as the test runner's own lines, has to leave
  // before descriptor 1 is redirected, or it would land in the captured text.
  fflush(stdout);
  FILE* f = tmpfile();
  // The duplicate keeps the real standard output open while descriptor 1 points at the temporary
  // file; it is the only way back afterwards.
  int saved = dup(1);
  dup2(fileno(f), 1);
  // Fixes the console encoding, since the conversion below reads the captured bytes as UTF-8.
  con_select_encoding("UTF-8");
  write(stdout);
  dup2(saved, 1);
  close(saved);
  std::string utf8 = read_all(f);
  fclose(f);
  // Shift-JIS needs no more bytes than UTF-8 for the same text (a kanji takes 2 instead of 3), so
  // the input size is enough. The extra byte keeps the buffer non-empty when nothing was printed.
  std::vector<char> sjis(utf8.size() + 1);
  long n = utf8_to_sjis(utf8.data(), utf8.size(), sjis.data(), sjis.size());
  // A failed conversion returns the raw text behind a marker, so the comparison fails and shows
  // what was printed.
  return n < 0 ? "(not convertible) " + utf8 : std::string(sjis.data(), (size_t)n);
}

using vorn_run::split_lines;

std::string joined(const std::vector<const char*>& lines) {
  std::string text;
  for (const char* line : lines) text += std::string(line) + "\n";
  return text;
}

// A cell is a side flag combined with a piece code, or CELL_PIT or CELL_ROCK alone. Cells left at
// zero by Position{} are drawn as ・.
void place(Position* p, int square, int cell) { p->board[square] = (uint8_t)cell; }

// Defender's lance c1 and king 51, attacker's pawn 53, defender's prince a5,
// defender's lion 87, attacker's promoted-kirin lion 39, pit cC, attacker's
// king 6C, rock 1C.
Position left_position() {
  Position p{};
  place(&p, S(12, 1), SIDE_DEFENDER | CODE_LANCE);
  place(&p, S(5, 1), SIDE_DEFENDER | CODE_KING);
  place(&p, S(5, 3), SIDE_ATTACKER | CODE_PAWN);
  place(&p, S(10, 5), SIDE_DEFENDER | CODE_PRINCE);
  place(&p, S(8, 7), SIDE_DEFENDER | CODE_LION);
  place(&p, S(3, 9), SIDE_ATTACKER | CODE_LION2);
  place(&p, S(12, 12), CELL_PIT);
  place(&p, S(6, 12), SIDE_ATTACKER | CODE_KING);
  place(&p, S(1, 12), CELL_ROCK);
  return p;
}

// Defender's king 52, attacker's gold 53 and lion 44.
Position right_position() {
  Position p{};
  place(&p, S(5, 2), SIDE_DEFENDER | CODE_KING);
  // Code 8 is the Gold, drawn as 金 in row 三 of the right-hand board.
  place(&p, S(5, 3), SIDE_ATTACKER | 8);
  place(&p, S(4, 4), SIDE_ATTACKER | CODE_LION);
  return p;
}

const char* const HEADER = "    ｃ ｂ ａ ９ ８ ７ ６ ５ ４ ３ ２ １";
const char* const FRAME = "  +------------------------------------+";

// Files run from c on the left to 1 on the right, so the Lance on c1 opens the first row and the
// King on 51 is its eighth cell. The character before a piece tells the sides apart: v for the
// defender's pieces, ~ for the defender's King and Prince, _ for the attacker's King, a blank for
// the attacker's other pieces. The last, empty entry stands for the blank line after the diagram.
const std::vector<const char*> LEFT_SINGLE = {
    HEADER,
    FRAME,
    "一|v香 ・ ・ ・ ・ ・ ・~玉 ・ ・ ・ ・|一",
    "二| ・ ・ ・ ・ ・ ・ ・ ・ ・ ・ ・ ・|二",
    "三| ・ ・ ・ ・ ・ ・ ・ 歩 ・ ・ ・ ・|三",
    "四| ・ ・ ・ ・ ・ ・ ・ ・ ・ ・ ・ ・|四",
    "五| ・ ・~太 ・ ・ ・ ・ ・ ・ ・ ・ ・|五",
    "六| ・ ・ ・ ・ ・ ・ ・ ・ ・ ・ ・ ・|六",
    "七| ・ ・ ・ ・v獅 ・ ・ ・ ・ ・ ・ ・|七",
    "八| ・ ・ ・ ・ ・ ・ ・ ・ ・ ・ ・ ・|八",
    "九| ・ ・ ・ ・ ・ ・ ・ ・ ・ 師 ・ ・|九",
    "Ａ| ・ ・ ・ ・ ・ ・ ・ ・ ・ ・ ・ ・|Ａ",
    "Ｂ| ・ ・ ・ ・ ・ ・ ・ ・ ・ ・ ・ ・|Ｂ",
    "Ｃ| ○ ・ ・ ・ ・ ・_王 ・ ・ ・ ・ ●|Ｃ",
    FRAME,
    HEADER,
    "",
};

// 詰上図 stands over the left board, final_diagram, and 開始図 over the right one, start_diagram. It is
// kept out of PAIR_WIDE because a pair with another position on the left is printed without it.
const char* const PAIR_TITLE = "    詰上図                                  開始図";
const char* const PAIR_HEADER =
    "    ｃ ｂ ａ ９ ８ ７ ６ ５ ４ ３ ２ １     ｃ ｂ ａ ９ ８ ７ ６ ５ ４ ３ ２ １";
const char* const PAIR_FRAME =
    "  +------------------------------------+  +------------------------------------+";

// The rank label between the boards serves both, which makes a row 2+1+36+1 + 2 + 1+36+1+2 = 82
// bytes.
const std::vector<const char*> PAIR_WIDE = {
    PAIR_HEADER,
    PAIR_FRAME,
    "一|v香 ・ ・ ・ ・ ・ ・~玉 ・ ・ ・ ・|一| ・ ・ ・ ・ ・ ・ ・ ・ ・ ・ ・ ・|一",
    "二| ・ ・ ・ ・ ・ ・ ・ ・ ・ ・ ・ ・|二| ・ ・ ・ ・ ・ ・ ・~玉 ・ ・ ・ ・|二",
    "三| ・ ・ ・ ・ ・ ・ ・ 歩 ・ ・ ・ ・|三| ・ ・ ・ ・ ・ ・ ・ 金 ・ ・ ・ ・|三",
    "四| ・ ・ ・ ・ ・ ・ ・ ・ ・ ・ ・ ・|四| ・ ・ ・ ・ ・ ・ ・ ・ 獅 ・ ・ ・|四",
    "五| ・ ・~太 ・ ・ ・ ・ ・ ・ ・ ・ ・|五| ・ ・ ・ ・ ・ ・ ・ ・ ・ ・ ・ ・|五",
    "六| ・ ・ ・ ・ ・ ・ ・ ・ ・ ・ ・ ・|六| ・ ・ ・ ・ ・ ・ ・ ・ ・ ・ ・ ・|六",
    "七| ・ ・ ・ ・v獅 ・ ・ ・ ・ ・ ・ ・|七| ・ ・ ・ ・ ・ ・ ・ ・ ・ ・ ・ ・|七",
    "八| ・ ・ ・ ・ ・ ・ ・ ・ ・ ・ ・ ・|八| ・ ・ ・ ・ ・ ・ ・ ・ ・ ・ ・ ・|八",
    "九| ・ ・ ・ ・ ・ ・ ・ ・ ・ 師 ・ ・|九| ・ ・ ・ ・ ・ ・ ・ ・ ・ ・ ・ ・|九",
    "Ａ| ・ ・ ・ ・ ・ ・ ・ ・ ・ ・ ・ ・|Ａ| ・ ・ ・ ・ ・ ・ ・ ・ ・ ・ ・ ・|Ａ",
    "Ｂ| ・ ・ ・ ・ ・ ・ ・ ・ ・ ・ ・ ・|Ｂ| ・ ・ ・ ・ ・ ・ ・ ・ ・ ・ ・ ・|Ｂ",
    "Ｃ| ○ ・ ・ ・ ・ ・_王 ・ ・ ・ ・ ●|Ｃ| ・ ・ ・ ・ ・ ・ ・ ・ ・ ・ ・ ・|Ｃ",
    PAIR_FRAME,
    PAIR_HEADER,
    "",
};

// The narrow pair: no closing "+" on the frames, no right-hand rank labels.
std::vector<std::string> narrow_of(const std::vector<const char*>& wide) {
  // Every line with text comes out at 79 bytes: a frame of 80 loses its last "+", a row of 82
  // loses "|" and a two-byte label, and the header line already has 79. The empty last line passes
  // through unchanged.
  std::vector<std::string> lines;
  for (const char* line : wide) {
    std::string s = line;
    if (s == PAIR_FRAME)
      s.pop_back();
    else if (s.size() == 82)
      s.resize(79);
    lines.push_back(s);
  }
  return lines;
}

class ReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tables are shared by the whole process, so they are built only when an earlier test has
    // not done it.
    if (!piece_info[CODE_PAWN]) build_move_tables();
    // Has to come before default_options, or TearDown would put back the defaults instead of the
    // values found.
    save_state(&saved);
    default_options();
    out_fp = nullptr;
    diagram_pair_mode = 0;
    // Below the 84 columns that a wide pair needs, so a console pair is narrow unless the test
    // widens the screen.
    screen_width = 80;
  }
  void TearDown() override { restore_state(saved); }
  SavedState saved;
};

// （受先） follows even lengths, 複玉 comes before 非王手可, and when two kinds are set MATE_BEST wins over
// MATE_HELP and MATE_HELP_STALE over MATE_HELP. With no kind, 複玉 is still printed, but 非王手可 and
// （受先） are not.
TEST_F(ReportTest, RuleCaptionsOfEveryKindAndRule) {
  struct Case {
    uint32_t kind, rules;
    uint16_t length;
    const char* caption;
  } cases[] = {
      {MATE_BEST, 0, 17, "中将棋最善詰"},
      {MATE_BEST, RULE_QUIET_MOVES, 3, "中将棋非王手可最善詰"},
      {MATE_BEST, RULE_SEVERAL_ROYALS, 4, "中将棋複玉最善詰（受先）"},
      {MATE_HELP, 0, 5, "中将棋協力詰"},
      {MATE_HELP, RULE_QUIET_MOVES, 4, "中将棋非王手可協力詰（受先）"},
      {MATE_HELP, RULE_SEVERAL_ROYALS | RULE_QUIET_MOVES, 1, "中将棋複玉非王手可協力詰"},
      {MATE_HELP_STALE, 0, 1, "中将棋協力ステイルメイト"},
      {MATE_HELP_STALE, RULE_SEVERAL_ROYALS | RULE_QUIET_MOVES, 6,
       "中将棋複玉非王手可協力ステイルメイト（受先）"},
      {MATE_BEST | MATE_HELP, 0, 3, "中将棋最善詰"},
      {MATE_HELP | MATE_HELP_STALE, 0, 3, "中将棋協力ステイルメイト"},
      {0, RULE_QUIET_MOVES, 2, "中将棋"},
      {0, RULE_SEVERAL_ROYALS, 2, "中将棋複玉"},
  };
  for (const auto& c : cases) {
    mate_kind = c.kind;
    rule_flags = c.rules;
    mate_length = c.length;
    char buffer[128];
    build_rule_caption(buffer);
    EXPECT_STREQ(buffer, c.caption) << std::hex << c.kind << " " << c.rules << std::dec << " "
                                    << c.length;
  }
}

// A range is printed when seq_to is not zero. A seq_from of 0 makes it start at the mate length:
// length 2 with 0 to 8 reads 2-8. Numbers from 1,000 up get a thousands comma, both in the range
// and in the length.
TEST_F(ReportTest, ProblemCaptionsWithLengthAndSequentialRange) {
  struct Case {
    uint32_t kind;
    uint16_t length, from, to;
    const char* text;
  } cases[] = {
      {MATE_BEST, 17, 0, 0, "中将棋最善詰 17手\n\n"},
      {MATE_HELP, 1, 0, 15, "中将棋協力詰 1手（順次検索：1-15）\n\n"},
      {MATE_HELP, 2, 0, 8, "中将棋協力詰（受先） 2手（順次検索：2-8）\n\n"},
      {MATE_HELP, 3, 3, 9, "中将棋協力詰 3手（順次検索：3-9）\n\n"},
      {MATE_HELP_STALE, 1, 0, 1001, "中将棋協力ステイルメイト 1手（順次検索：1-1,001）\n\n"},
      {MATE_BEST, 60000, 0, 0, "中将棋最善詰（受先） 60,000手\n\n"},
  };
  for (const auto& c : cases) {
    mate_kind = c.kind;
    rule_flags = 0;
    mate_length = c.length;
    seq_from = c.from;
    seq_to = c.to;
    EXPECT_EQ(file_output(print_problem_caption), c.text) << c.length << " " << c.to;
  }
}

// time_limit is in seconds: 7200 prints as 2H, while 5400 is no whole number of hours and prints
// as 90M, as does 5459, since the odd seconds are dropped. Squares print the file in lower case
// and the rank in upper case beyond 9, so file 10, rank 11 is aB.
TEST_F(ReportTest, OptionSummaryLines) {
  struct Case {
    const char* what;
    std::function<void()> set;
    const char* text;
  } cases[] = {
      {"defaults", [] {}, ""},
      {"solutions and hours", [] { max_solutions = 5, time_limit = 7200; }, "/L5,T=2H\n"},
      {"minutes", [] { time_limit = 90 * 60; }, "/LT=90M\n"},
      {"minutes rounded down", [] { time_limit = 90 * 60 + 59; }, "/LT=90M\n"},
      {"no search", [] { max_solutions = 0; }, "/L0\n"},
      {"both skips", [] { nsam = nssm = 1; }, "/ENSAM,NSSM\n"},
      {"shorter mates skipped", [] { nssm = 1; }, "/ENSSM\n"},
      {"goal", [] { h_flags = HF_YGG, goal_square = S(5, 5); }, "/HYGG=55\n"},
      {"piece route",
       [] {
         h_flags = HF_YMP, ymp_from = S(1, 1), ymp_to = S(12, 12);
         ymp_cycle = 3, ymp_margin = 0;
       },
       "/HYMP=(11,cC,3,0)\n"},
      {"goal and route",
       [] {
         h_flags = HF_YGG | HF_YMP, goal_square = S(10, 11);
         ymp_from = S(2, 3), ymp_to = S(4, 5), ymp_cycle = 2, ymp_margin = 11;
       },
       "/HYGG=aB,YMP=(23,45,2,11)\n"},
      {"hints cancelled for best play", [] { h_flags = HF_YGG | HF_YMP; }, ""},
      {"switches", [] { escape_table_flags = 0x8, total_memory_mode = 1, out_utf8 = 1; },
       "/XA,M,U\n"},
      {"memory mode only", [] { escape_table_flags = 0xf0000000u, total_memory_mode = 1; }, "/XM\n"},
      {"utf-8 only", [] { out_utf8 = 1; }, "/XU\n"},
      {"all lines in order",
       [] {
         // Set in a different order from the printed one, to show that the lines follow a fixed
         // order L, E, H, X.
         out_utf8 = 1, nsam = 1, max_solutions = 3, h_flags = HF_YGG, goal_square = S(1, 12);
       },
       "/L3\n/ENSAM\n/HYGG=1C\n/XU\n"},
  };
  for (const auto& c : cases) {
    // Each case changes only the globals it names, so the previous case's values must be cleared
    // first.
    default_options();
    c.set();
    // Starts at a value no line count can have, so a count that was never assigned fails the
    // comparison below.
    int lines = -1;
    std::string text = file_output([&](FILE* f) { lines = print_option_summary(f); });
    EXPECT_EQ(text, c.text) << c.what;
    EXPECT_EQ(lines, (int)split_lines(c.text).size()) << c.what;
  }
}

TEST_F(ReportTest, SingleDiagramRowsOfFortyTwoBytes) {
  Position p = left_position();
  std::string text = file_output([&](FILE* f) { print_board_diagram(&p, f); });
  EXPECT_EQ(text, joined(LEFT_SINGLE));
  std::vector<std::string> lines = split_lines(text);
  // A row is 2 + 1 + 12 * 3 + 1 + 2 = 42 bytes, counting two bytes per Japanese character; this
  // holds only while the literals are compiled as Shift-JIS. Rows follow the header and the frame,
  // hence indexes 2 to 13.
  for (size_t i = 2; i < 14; i++) EXPECT_EQ(lines[i].size(), 42u) << lines[i];
  EXPECT_EQ(console_output([&](FILE* f) { print_board_diagram(&p, f); }), joined(LEFT_SINGLE));
}

// screen_width is still 80 here, so the wide form shows that the file ignores the console's width.
TEST_F(ReportTest, PairDiagramIsWideInTheFile) {
  final_diagram = left_position();
  start_diagram = right_position();
  diagram_pair_mode = 1;
  std::string text = file_output([](FILE* f) { print_board_diagram(&final_diagram, f); });
  std::string expected = std::string(PAIR_TITLE) + "\n" + joined(PAIR_WIDE);
  EXPECT_EQ(text, expected);
  std::vector<std::string> lines = split_lines(text);
  for (size_t i = 3; i < 15; i++) EXPECT_EQ(lines[i].size(), 82u) << lines[i];
}

// Pins the switch between the forms: at 83 columns the 82-byte rows are still cut to 79, at 84
// they are printed whole.
TEST_F(ReportTest, PairDiagramOnConsolesNarrowAndWide) {
  final_diagram = left_position();
  start_diagram = right_position();
  diagram_pair_mode = 1;
  auto print = [](FILE* f) { print_board_diagram(&final_diagram, f); };
  std::string narrow = std::string(PAIR_TITLE) + "\n";
  for (const std::string& line : narrow_of(PAIR_WIDE)) narrow += line + "\n";
  screen_width = 83;
  std::string text = console_output(print);
  EXPECT_EQ(text, narrow);
  std::vector<std::string> lines = split_lines(text);
  for (size_t i = 2; i < 16; i++) EXPECT_EQ(lines[i].size(), 79u) << lines[i];
  EXPECT_EQ(lines[3], "一|v香 ・ ・ ・ ・ ・ ・~玉 ・ ・ ・ ・|一| ・ ・ ・ ・ ・ ・ ・ ・ ・ ・ ・ ・");
  screen_width = 84;
  EXPECT_EQ(console_output(print), std::string(PAIR_TITLE) + "\n" + joined(PAIR_WIDE));
}

// final_diagram is emptied, so the pieces on the left can only come from the position passed in.
// The right board is still start_diagram.
TEST_F(ReportTest, PairModeWithAnotherPositionHasNoTitle) {
  Position other = left_position();
  final_diagram = Position{};
  start_diagram = right_position();
  diagram_pair_mode = 1;
  std::string text = file_output([&](FILE* f) { print_board_diagram(&other, f); });
  EXPECT_EQ(text, joined(PAIR_WIDE));
}

class ReportHeaderTest : public ReportTest {
 protected:
  void SetUp() override {
    // The base must run first: it saves path_positions before the pointer is moved to this
    // fixture's own array, and the inherited TearDown puts it back while that array still exists.
    ReportTest::SetUp();
    root = left_position();
    roots[0] = &root;
    path_positions = roots;
    mate_kind = MATE_BEST;
    rule_flags = 0;
    mate_length = 3;
    seq_from = seq_to = 0;
    problem_title[0] = 0;
    // -1 is the state without warnings; store_warning adds to it from there.
    warning_count = -1;
    warning_printed = 0;
  }
  Position root;
  Position* roots[1];
};

TEST_F(ReportHeaderTest, DefaultsGiveCaptionAndDiagramOnly) {
  std::string text = console_output(print_report_header);
  EXPECT_EQ(text, "中将棋最善詰 3手\n\n" + joined(LEFT_SINGLE));
}

// Each section is followed by a blank line. The console goes first and leaves warning_printed at
// 1, so the file output also shows that the warnings are printed there again.
TEST_F(ReportHeaderTest, FullHeaderInTheFileAndOnTheConsole) {
  max_solutions = 5;
  nsam = 1;
  strcpy(problem_title, "詰め中将棋 第1図");
  store_warning("☆攻方歩の数が標準を超えています...");
  store_warning("☆5筋にニ歩が存在します...");
  std::string body = "/L5\n/ENSAM\n\n"
                     "☆攻方歩の数が標準を超えています...\n"
                     "☆5筋にニ歩が存在します...\n\n"
                     "詰め中将棋 第1図\n\n"
                     "中将棋最善詰 3手\n\n" +
                     joined(LEFT_SINGLE);
  EXPECT_EQ(console_output(print_report_header), body);
  EXPECT_EQ(warning_printed, 1);
  std::string text = file_output(print_report_header);
  size_t end = text.find('\n');
  // Must stop the test here, because substr with npos as its start would throw.
  ASSERT_NE(end, std::string::npos);
  // Only the form of the date can be checked, since the time changes with each run. It is laid out
  // as ctime does it, with a one-digit day padded by a blank.
  std::regex date_line("vorn 0\\.02\\.008 \\([^)]*\\) - [A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] "
                       "[0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}");
  EXPECT_TRUE(std::regex_match(text.substr(0, end), date_line)) << text.substr(0, end);
  // The remainder still starts with the newline ending the date line, so the second one is the
  // blank line before the body.
  EXPECT_EQ(text.substr(end), "\n\n" + body);
}

// Warnings 10 and 11 are dropped without a notice. With no option lines the text starts directly
// with the first warning, without a blank line above it.
TEST_F(ReportHeaderTest, OnlyTheFirstTenWarningsArePrinted) {
  for (int i = 0; i < 12; i++) store_warning(("☆" + std::to_string(i)).c_str());
  std::string expected;
  for (int i = 0; i < 10; i++) expected += "☆" + std::to_string(i) + "\n";
  expected += "\n中将棋最善詰 3手\n\n" + joined(LEFT_SINGLE);
  EXPECT_EQ(console_output(print_report_header), expected);
}

TEST_F(ReportHeaderTest, MemoryReportInTheFileUnderVerbosity) {
  verbose_level = 1;
  std::string text = file_output(print_report_header);
  std::vector<std::string> lines = split_lines(text);
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[1], "");
  // rfind with position 0 tests for a prefix; the memory figures behind the labels differ from
  // machine to machine and are left unchecked.
  EXPECT_EQ(lines[2].rfind("搭載メモリ：", 0), 0u) << lines[2];
  EXPECT_EQ(lines[3].rfind("空きメモリ：", 0), 0u) << lines[3];
  EXPECT_EQ(lines[4].rfind("使用制限値：", 0), 0u) << lines[4];
  EXPECT_EQ(lines[5], "");
  EXPECT_EQ(lines[6], "中将棋最善詰 3手");
  // The same verbosity adds nothing on the console: the memory lines belong to the file alone.
  std::string console = console_output(print_report_header);
  EXPECT_EQ(console, "中将棋最善詰 3手\n\n" + joined(LEFT_SINGLE));
}

}  // namespace
