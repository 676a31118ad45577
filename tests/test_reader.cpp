// The problem reader: line classes, options in the file, titles, kind tokens,
// cells and end items, the refusals with their messages, and the set-up.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <string>

#include "board_fixture.h"
#include "console.h"
#include "node.h"
#include "options.h"
#include "pieces.h"
#include "reader.h"
#include "report.h"
#include "run_state.h"
#include "setup.h"
#include "textfile.h"
#include "workareas.h"
#include "vorn_run.h"

namespace {

using vorn_run::utf8;

int sq(int file, int rank) { return square_at(file, rank); }

// Piece records, display texts and withheld-slot tables as other suites
// expect them; a problem read here may change all three.
struct CatalogueSnapshot {
  PieceInfo info[CODE_COUNT];
  const char* text[256];
  uint8_t** steps[2][CODE_COUNT];
  uint8_t*** rays[2][CODE_COUNT];
  uint8_t** reach[CODE_COUNT];
};

// One snapshot serves the whole suite: SetUp overwrites it and TearDown reads it back, so saves
// cannot be nested.
CatalogueSnapshot saved_catalogue;

// Records are copied by value, but the text, step, ray and reach tables are copied as pointers, so
// what they point to is not saved. Codes without a record are skipped, since there is nothing to
// dereference.
void save_catalogue() {
  for (int c = 0; c < CODE_COUNT; c++)
    if (piece_info[c]) saved_catalogue.info[c] = *piece_info[c];
  memcpy(saved_catalogue.text, cell_text, sizeof saved_catalogue.text);
  memcpy(saved_catalogue.steps, step_targets, sizeof saved_catalogue.steps);
  memcpy(saved_catalogue.rays, slide_rays, sizeof saved_catalogue.rays);
  memcpy(saved_catalogue.reach, reach_board, sizeof saved_catalogue.reach);
}

// The rebuild runs first so that whatever it writes is then replaced by the saved values. In the
// opposite order the rebuild would have the last word over the restored records and pointers.
void restore_catalogue() {
  build_piece_catalogue();
  for (int c = 0; c < CODE_COUNT; c++)
    if (piece_info[c]) *piece_info[c] = saved_catalogue.info[c];
  memcpy(cell_text, saved_catalogue.text, sizeof saved_catalogue.text);
  memcpy(step_targets, saved_catalogue.steps, sizeof saved_catalogue.steps);
  memcpy(slide_rays, saved_catalogue.rays, sizeof saved_catalogue.rays);
  memcpy(reach_board, saved_catalogue.reach, sizeof saved_catalogue.reach);
}

// Tests that read several problems call this between reads, because SetUp runs once per test and
// options, title, kind and warnings stay in globals. It clears out_fp without closing it, so an
// open output file has to be closed beforehand.
void reset_run_state() {
  mate_kind = 0;
  rule_flags = 0;
  mate_length = seq_from = seq_to = first_length = 0;
  max_solutions = cl_max_solutions = 10;
  time_limit = cl_time_limit = 0;
  trace_level = 0;
  verbose_level = cl_verbose_level = 0;
  debug_bits = 0;
  long_move_list = first_mate_display = total_memory_mode = 0;
  glyph_set_z = glyph_set_k = 0;
  nsam = nssm = cl_nsam = cl_nssm = 0;
  batch_flag = 0;
  goal_square = ymp_from = ymp_to = NO_SQUARE;
  ymp_cycle = ymp_margin = 0;
  h_flags = 0;
  memset(cell_map, 0, sizeof cell_map);
  escape_table_flags = 0;
  out_fp = nullptr;
  out_name[0] = 0;
  cl_out_name[0] = 0;
  problem_title[0] = 0;
  // The count is the index of the last warning, not a total: -1 means none, 0 means that
  // warning_lines[0] is filled, and 1 that two lines are.
  warning_count = -1;
  warning_printed = 0;
  // The pointers are only dropped, not freed. HelpmateSetUp expects null here, which a pointer
  // left over from a best-play problem would spoil.
  pn_threshold = dn_threshold = nullptr;
}

// Fixture for tests that call the reader in this process. Each test feeds text through read(),
// which returns the reader's result and leaves the messages in err, and then checks the global run
// state and the root position.
class ReaderTest : public ::testing::Test {
 protected:
  // The tables must exist before the snapshot is taken, and the snapshot must precede the first
  // read, since options and withheld pieces in a problem alter the catalogue. Choosing UTF-8 makes
  // the messages comparable with the utf8() literals.
  void SetUp() override {
    fixture_tables();
    save_catalogue();
    reset_run_state();
    setup_quiet = 1;
    con_select_encoding("UTF-8");
  }
  // The output file is closed before the reset, which would otherwise lose the only handle to it
  // here.
  void TearDown() override {
    if (out_fp) fclose(out_fp);
    reset_run_state();
    setup_quiet = 0;
    restore_catalogue();
  }

  // Reads the problem text (Shift-JIS) and keeps what went to standard error.
  int read(const std::string& text) {
    // A temporary file has no lasting name and vanishes when closed, so nothing is left behind
    // even if a test fails. The rewind is required between writing and reading the same stream.
    FILE* f = tmpfile();
    fwrite(text.data(), 1, text.size(), f);
    rewind(f);
    testing::internal::CaptureStderr();
    int ok = load_problem(f);
    // err is replaced at each read, so a test that reads twice sees the messages of the latest
    // read alone.
    err = testing::internal::GetCapturedStderr();
    fclose(f);
    return ok;
  }

  // Set-up puts the problem's starting position at ply 0; look at it after a successful read, as a
  // refused problem may not have got that far.
  Position* root() { return path_positions[0]; }
  uint8_t cell(int file, int rank) { return root()->board[sq(file, rank)]; }

  std::string err;
};

// ---- Reading --------------------------------------------------------------------

TEST_F(ReaderTest, ThreeLineExample) {
  ASSERT_EQ(read("「例題」協力5\n55と 56金 , 58玉\n.\n"), 1) << err;
  EXPECT_EQ(err, "");
  EXPECT_EQ(mate_kind, MATE_HELP);
  EXPECT_EQ(mate_length, 5);
  EXPECT_EQ(first_length, 5);
  EXPECT_EQ(ply_capacity, 5);
  EXPECT_STREQ(problem_title, "例題");
  // A cell is the side combined with the piece code. The comma switches from the attacker's pieces
  // to the defender's, which is why the third cell carries the other side.
  EXPECT_EQ(cell(5, 5), SIDE_ATTACKER | 33);
  EXPECT_EQ(cell(5, 6), SIDE_ATTACKER | 8);
  EXPECT_EQ(cell(5, 8), SIDE_DEFENDER | CODE_KING);
  int pieces = 0;
  // Counting the whole board shows that the three cells were placed and nothing else was.
  for (int s = 0; s < BOARD_SQUARES; s++) pieces += root()->board[s] != CELL_EMPTY;
  EXPECT_EQ(pieces, 3);
  EXPECT_EQ(root()->mover, 0) << "the attacker moves first";
  EXPECT_EQ(root()->defender_royal, sq(5, 8));
  EXPECT_EQ(root()->attacker_royal, NO_SQUARE);
  EXPECT_EQ(rule_flags, 0u) << "no side keeps two royals";
}

TEST_F(ReaderTest, HashTokenIsAKindFirstAndAnEndItemAfterACell) {
  ASSERT_EQ(read("#17\n55と , 58玉 .\n"), 1) << err;
  EXPECT_EQ(mate_kind, MATE_BEST);
  EXPECT_EQ(mate_length, 17);

  reset_run_state();
  ASSERT_EQ(read("最善\n55と , 58玉 #17\n"), 1) << err;
  EXPECT_EQ(mate_kind, MATE_BEST);
  EXPECT_EQ(mate_length, 17);

  // The end item's 17 replaces the 3 of the kind token, while the kind stays as named. The 55金
  // after it would be refused as a duplicate of 55と if reading went on.
  reset_run_state();
  ASSERT_EQ(read("協力3\n55と , 58玉 #17 55金\n"), 1) << err;
  EXPECT_EQ(mate_kind, MATE_HELP);
  EXPECT_EQ(mate_length, 17);
  EXPECT_EQ(cell(5, 5), SIDE_ATTACKER | 33) << "reading ends at the end item";
}

// With a single bound the search starts at 1 or 2, whichever has the parity of the end: ##9 starts
// at 1 and ##8 at 2, both leaving seq_from at 0. With two bounds, as in ##3-9, it starts at the
// first.
TEST_F(ReaderTest, SequentialEndItems) {
  struct Case {
    const char* end;
    int length, from, to;
  } cases[] = {{"##9", 1, 0, 9}, {"##8", 2, 0, 8}, {"##3-9", 3, 3, 9}};
  for (const Case& c : cases) {
    reset_run_state();
    ASSERT_EQ(read(std::string("最善\n55と , 58玉 ") + c.end + "\n"), 1) << c.end << err;
    EXPECT_EQ(mate_length, c.length) << c.end;
    EXPECT_EQ(first_length, c.length) << c.end;
    EXPECT_EQ(seq_from, c.from) << c.end;
    EXPECT_EQ(seq_to, c.to) << c.end;
    // The per-ply capacity follows the longest length of the range, not the first one searched.
    EXPECT_EQ(ply_capacity, c.to) << c.end;
    // An odd length starts with the attacker, shown by mover 0. An even one starts with the
    // defender, shown by MOVER_ATTACKER, so the field names the side that is not to move.
    EXPECT_EQ(root()->mover, (c.length & 1) ? 0 : MOVER_ATTACKER) << c.end;
  }
}

TEST_F(ReaderTest, RangeInTheKindToken) {
  // The lower bound serves both as seq_from and as the first length, the upper one sizes the
  // per-ply storage.
  ASSERT_EQ(read("協力5-9\n55と , 58玉 .\n"), 1) << err;
  EXPECT_EQ(seq_from, 5);
  EXPECT_EQ(seq_to, 9);
  EXPECT_EQ(mate_length, 5);
  EXPECT_EQ(ply_capacity, 9);
}

// ... and a problem left without a kind is refused once its board is read.
TEST_F(ReaderTest, RuleOnlyLineResetsTheKind) {
  // The second line names a rule but no kind, so it clears the help kind of the first line. The
  // length 5 survives, which is why the message complains of the kind and not of the length.
  EXPECT_EQ(read("協力5\n非王手可\n55と , 58玉 .\n"), 0);
  EXPECT_EQ(mate_kind, 0u);
  EXPECT_EQ(rule_flags, RULE_QUIET_MOVES);
  EXPECT_EQ(mate_length, 5);
  EXPECT_EQ(err, utf8("▲詰種類未指定...\n\n"));
}

// Kind names may be Japanese or Western, in either case, with a rule name in front, and with or
// without 詰 or # before the number. The rule column is compared with the whole of rule_flags, so
// an unexpected extra flag fails too.
TEST_F(ReaderTest, KindNames) {
  struct Case {
    const char* line;
    uint32_t kind, rule;
    int length;
  } cases[] = {
      {"H#5", MATE_HELP, 0, 5},
      {"h=4", MATE_HELP_STALE, 0, 4},
      {"協力ステイルメイト3", MATE_HELP_STALE, 0, 3},
      {"最善7", MATE_BEST, 0, 7},
      {"中将棋協力5", MATE_HELP, 0, 5},
      {"チェス式協力3", MATE_HELP, RULE_QUIET_MOVES, 3},
      {"!nmo#3", MATE_BEST, RULE_QUIET_MOVES, 3},
      {"非王手可協力17", MATE_HELP, RULE_QUIET_MOVES, 17},
      {"協力#5", MATE_HELP, 0, 5},
      // The kind words the report prints.
      {"最善詰9", MATE_BEST, 0, 9},
      {"協力詰3", MATE_HELP, 0, 3},
      {"中将棋協力詰4", MATE_HELP, 0, 4},
      {"非王手可最善詰#7", MATE_BEST, RULE_QUIET_MOVES, 7},
      {"#5 55金", MATE_BEST, 0, 5},
  };
  for (const Case& c : cases) {
    reset_run_state();
    ASSERT_EQ(read(std::string(c.line) + "\n56と , 58玉 .\n"), 1) << c.line << err;
    EXPECT_EQ(mate_kind, c.kind) << c.line;
    EXPECT_EQ(rule_flags, c.rule) << c.line;
    EXPECT_EQ(mate_length, c.length) << c.line;
  }
  // This looks at the last problem read, so the row with 55金 has to remain the last one in the
  // table.
  EXPECT_EQ(cell(5, 5), SIDE_ATTACKER | 8) << "the cells after a kind token are read";
}

// Digits count as a length after a kind name, as in 非王手可協力17, but not after a rule name. Here both
// the kind and the rule are taken, and the problem fails for want of a length.
TEST_F(ReaderTest, LengthAfterARuleNameIsNotRead) {
  EXPECT_EQ(read("協力非王手可17\n55と , 58玉 .\n"), 0);
  EXPECT_EQ(err, utf8("▲詰手数未指定...\n\n"));
  EXPECT_EQ(mate_kind, MATE_HELP);
  EXPECT_EQ(rule_flags & RULE_QUIET_MOVES, RULE_QUIET_MOVES);
}

// A variant name is accepted in front of a kind, as in 中将棋協力5. Alone it makes the line a board
// line, which fails at its first character, so the marker stands in column 0.
TEST_F(ReaderTest, ChuShogiAloneIsNoKindLine) {
  EXPECT_EQ(read("中将棋\n55と , 58玉 .\n"), 0);
  EXPECT_EQ(err, utf8("▲駒位置指定エラー...\n中将棋\n▲\n"));
}

// The flag is set when one side has two royals, and a 酔 or a 太 beside the king counts as the
// second. One royal or three on a side leave it clear, and the problem is still read.
TEST_F(ReaderTest, SeveralRoyals) {
  struct Case {
    const char* cells;
    bool kept;
  } cases[] = {
      {"55王 56王 , 11玉", true},  {"55王 , 11玉 12酔", true}, {"55王 , 11玉 12太", true},
      {"55王 , 11玉", false},       {"55王 56王 57王 , 11玉", false},
  };
  for (const Case& c : cases) {
    reset_run_state();
    ASSERT_EQ(read(std::string("協力3\n") + c.cells + " .\n"), 1) << c.cells << err;
    EXPECT_EQ((rule_flags & RULE_SEVERAL_ROYALS) != 0, c.kept) << c.cells;
  }
}

// Four pairs of delimiters enclose a title, and the kind may follow on the same line. Blanks at
// the edges are dropped, so a title of blanks becomes empty. The first closing delimiter ends the
// title: 「半」端」 gives 半, and the kind behind the remainder is still found.
TEST_F(ReaderTest, TitleDelimiters) {
  struct Case {
    const char* line;
    const char* title;
  } cases[] = {
      {"\a\aBel 題\a\a協力3", "Bel 題"}, {"\"Quote\"協力3", "Quote"},
      {"「鉤」協力3", "鉤"},             {"『二重』 協力3", "二重"},
      {"「　 」協力3", ""},              {"「半」端」協力3", "半"},
  };
  for (const Case& c : cases) {
    reset_run_state();
    ASSERT_EQ(read(std::string(c.line) + "\n55と , 58玉 .\n"), 1) << c.line << err;
    EXPECT_STREQ(problem_title, c.title) << c.line;
    EXPECT_EQ(mate_kind, MATE_HELP) << c.line;
  }
}

TEST_F(ReaderTest, TitleOnItsOwnLineAndCommentAfterIt) {
  // The line 最善 gives a kind without a length, which is allowed because the end item #3 supplies
  // it.
  ASSERT_EQ(read("「題」  ;協力3\n最善\n55と , 58玉 #3\n"), 1) << err;
  EXPECT_STREQ(problem_title, "題");
  EXPECT_EQ(mate_kind, MATE_BEST) << "the kind after the semicolon is a comment";
}

TEST_F(ReaderTest, LongTitleIsCutAtACharacter) {
  // Each wide character takes two bytes, so 150 of them make 300. A title holds at most 255 bytes,
  // and the 128th character would end at byte 256, so the cut falls after 127 characters, at 254.
  // Single-byte text fills all 255.
  std::string wide;
  for (int i = 0; i < 150; i++) wide += "Ａ";
  ASSERT_EQ(read("「" + wide + "」協力3\n55と , 58玉 .\n"), 1) << err;
  EXPECT_EQ(strlen(problem_title), 254u);
  reset_run_state();
  ASSERT_EQ(read("「" + std::string(300, 'a') + "」協力3\n55と , 58玉 .\n"), 1) << err;
  EXPECT_EQ(std::string(problem_title), std::string(255, 'a'));
}

// The marker column counts bytes. 「例題 takes six, so the marker at offset 6 points at the quote the
// reader appended. In the second problem the title stops at the blank, and offset 6 is the E of
// END, already capitalised.
TEST_F(ReaderTest, TitleWithoutClosingDelimiterFailsAtTheAddedQuote) {
  EXPECT_EQ(read("「例題\n55と , 58玉 .\n"), 0);
  EXPECT_EQ(err, utf8("▲駒位置指定エラー...\n「例題\"\n      ▲\n"));
  EXPECT_STREQ(problem_title, "例題");
  reset_run_state();
  EXPECT_EQ(read("\"open end\n"), 0);
  EXPECT_EQ(err, utf8("▲駒位置指定エラー...\n\"open END\"\n      ▲\n"));
  EXPECT_STREQ(problem_title, "open");
}

TEST_F(ReaderTest, OptionEAfterCellsRemovesThem) {
  // An option line is accepted between board lines. /E empties the board, so 55 and 66 are free
  // again, and the rest of its text, NSAM, sets nsam. Reading then continues, and the comma still
  // switches sides for 58玉.
  ASSERT_EQ(read("協力3\n55と 66金\n/ENSAM\n, 58玉 .\n"), 1) << err;
  EXPECT_EQ(cell(5, 5), CELL_EMPTY);
  EXPECT_EQ(cell(6, 6), CELL_EMPTY);
  EXPECT_EQ(cell(5, 8), SIDE_DEFENDER | CODE_KING);
  EXPECT_EQ(nsam, 1);
}

// Rocks set by an option stay on the board when the cells are read, so a piece on the same square
// is a duplicate. /XZ changes a display text in the shared catalogue, one of the things TearDown
// has to put back.
TEST_F(ReaderTest, RocksOfOptionEAndTheGlyphSet) {
  ASSERT_EQ(read("/erock=(33)\n/XZ\n協力2\n55豹 , C1玉 .\n"), 1) << err;
  EXPECT_EQ(cell(3, 3), CELL_ROCK);
  EXPECT_EQ(cell(5, 5), SIDE_ATTACKER | 5);
  EXPECT_STREQ(cell_text[5], "豹");
  reset_run_state();
  EXPECT_EQ(read("/EROCK=(55)\n協力3\n55金\n"), 0);
  EXPECT_EQ(err, utf8("▲駒位置重複...\n55金\n▲\n"));
}

TEST_F(ReaderTest, OptionLinesAndTheirForce) {
  // The // form also sets the cl_ value, while a single / changes just the current one: after //L5
  // and /l7 the two are 5 and 7. The other lines show options, a bare slash, a comment and blanks
  // passing without a message.
  ASSERT_EQ(read("//L5\n/l7\n/Ifile\n/Q\n/\n; comment\n   \n協力3\n55と , 58玉 .\n"), 1) << err;
  EXPECT_EQ(max_solutions, 7);
  EXPECT_EQ(cl_max_solutions, 5);
  reset_run_state();
  // Compare /XX in Refusals, where a bad value ends reading; here the message is written and the
  // following lines still take effect.
  ASSERT_EQ(read("/Tq\n/x,v3\n協力3\n55と , 58玉 .\n"), 1) << err;
  EXPECT_EQ(err, utf8("◆/Tオプションエラー...\n\n")) << "a bad /T value does not stop reading";
  EXPECT_EQ(verbose_level, 3);
}

TEST_F(ReaderTest, OutputFileNameKeepsItsCapitalisation) {
  // mkdtemp writes the final name into this array, so it must be writable and not a pointer to a
  // literal.
  char dir[] = "/tmp/vorn_reader_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string first = std::string(dir) + "/Out_A.txt", second = std::string(dir) + "/Out_B.txt";
  // Lines are capitalised for parsing, so the mixed-case names show that the file name is exempt.
  // The file is opened while the problem is read, which is why it can be checked on disk at once.
  ASSERT_EQ(read("//O" + first + "\n/o" + second + "\n協力3\n55と , 58玉 .\n"), 1) << err;
  EXPECT_EQ(std::string(out_name), first);
  EXPECT_EQ(std::string(cl_out_name), first);
  ASSERT_NE(out_fp, nullptr);
  struct stat st;
  EXPECT_EQ(stat(first.c_str(), &st), 0);
  EXPECT_NE(stat(second.c_str(), &st), 0) << "a second /O line is ignored";
  // The handle is cleared after closing because TearDown closes any that is still set.
  fclose(out_fp);
  out_fp = nullptr;
  remove(first.c_str());
  rmdir(dir);
}

// The longest text wins: PT is a pit, yet PTO and PTS are pieces. Several texts may share a code,
// and two blanks or ・ mean an empty square. In the numbers, PTO is 33 against 1 for FU, and PTS 52
// against 20 for SZ, 32 more in both.
TEST_F(ReaderTest, PieceTexts) {
  struct Case {
    const char* text;
    int cell;
  } cases[] = {
      {"と", SIDE_ATTACKER | 33},  {"PTO", SIDE_ATTACKER | 33}, {"pto", SIDE_ATTACKER | 33},
      {"PT", CELL_PIT},            {"PTS", SIDE_ATTACKER | 52}, {"太", SIDE_ATTACKER | 52},
      {"FU", SIDE_ATTACKER | 1},   {"歩", SIDE_ATTACKER | 1},   {"豹", SIDE_ATTACKER | 5},
      {"MH", SIDE_ATTACKER | 5},   {"虎", SIDE_ATTACKER | 9},   {"醉", SIDE_ATTACKER | 20},
      {"象", SIDE_ATTACKER | 20},  {"卒", SIDE_ATTACKER | 34},  {"卆", SIDE_ATTACKER | 34},
      {"豕", SIDE_ATTACKER | 34},  {"PSZ", SIDE_ATTACKER | 34}, {"GY", SIDE_ATTACKER | 21},
      {"玉", SIDE_ATTACKER | 21},  {"王", SIDE_ATTACKER | 21},  {"RK", CELL_ROCK},
      {"●", CELL_ROCK},           {"岩", CELL_ROCK},           {"穽", CELL_PIT},
      {"○", CELL_PIT},            {"・", CELL_EMPTY},          {"  ", CELL_EMPTY},
      {"鷲", SIDE_ATTACKER | 47},  {"PHJ", SIDE_ATTACKER | 47}, {"師", SIDE_ATTACKER | 48},
      {"PSS", SIDE_ATTACKER | 48}, {"本", SIDE_ATTACKER | 49},  {"PHO", SIDE_ATTACKER | 49},
      {"ヒ", SIDE_ATTACKER | 40},  {"PHI", SIDE_ATTACKER | 40}, {"HI", SIDE_ATTACKER | 13},
      {"マ", SIDE_ATTACKER | 44},  {"リ", SIDE_ATTACKER | 45},  {"ク", SIDE_ATTACKER | 37},
      {"黄", SIDE_ATTACKER | 38},  {"立", SIDE_ATTACKER | 39},  {"鹿", SIDE_ATTACKER | 41},
      {"猪", SIDE_ATTACKER | 42},  {"牛", SIDE_ATTACKER | 43},  {"鷹", SIDE_ATTACKER | 46},
      {"鯨", SIDE_ATTACKER | 36},  {"白", SIDE_ATTACKER | 35},  {"駒", SIDE_ATTACKER | 35},
      {"HE", SIDE_ATTACKER | 4},   {"KY", SIDE_ATTACKER | 3},   {"RY", SIDE_ATTACKER | 15},
      {"UM", SIDE_ATTACKER | 14},  {"HN", SIDE_ATTACKER | 18},  {"SS", SIDE_ATTACKER | 19},
      {"KR", SIDE_ATTACKER | 16},  {"HO", SIDE_ATTACKER | 17},  {"OG", SIDE_ATTACKER | 10},
      {"JG", SIDE_ATTACKER | 11},  {"KA", SIDE_ATTACKER | 12},  {"CN", SIDE_ATTACKER | 2},
      {"DO", SIDE_ATTACKER | 6},   {"GI", SIDE_ATTACKER | 7},   {"KI", SIDE_ATTACKER | 8},
      {"MK", SIDE_ATTACKER | 9},   {"OU", SIDE_ATTACKER | 21},  {"SZ", SIDE_ATTACKER | 20},
      {"酔", SIDE_ATTACKER | 20},  {"PHK", SIDE_ATTACKER | 35}, {"PKG", SIDE_ATTACKER | 36},
      {"PKA", SIDE_ATTACKER | 37}, {"POG", SIDE_ATTACKER | 38}, {"PJG", SIDE_ATTACKER | 39},
      {"PHR", SIDE_ATTACKER | 41}, {"PHC", SIDE_ATTACKER | 42}, {"PHG", SIDE_ATTACKER | 43},
      {"PUM", SIDE_ATTACKER | 44}, {"PRY", SIDE_ATTACKER | 45}, {"PTK", SIDE_ATTACKER | 46},
  };
  for (const Case& c : cases) {
    reset_run_state();
    // The even length gives the defender the first move, so a piece on 55 that attacks the king
    // would not get the problem refused. Rank 5 also keeps the code as written; a piece in its
    // promotion zone gets a withheld slot instead.
    ASSERT_EQ(read(std::string("協力2\n55") + c.text + " , C1玉 .\n"), 1) << c.text << err;
    EXPECT_EQ(cell(5, 5), c.cell) << c.text;
  }
}

TEST_F(ReaderTest, EmptySquareTextLeavesTheSquareFree) {
  // The two blanks after 55 are its piece text, not a separator. ・ on 57 leaves that square free,
  // so 57銀 after it is no duplicate.
  ASSERT_EQ(read("協力2\n55  56金 57・ 57銀 , C1玉 .\n"), 1) << err;
  EXPECT_EQ(cell(5, 5), CELL_EMPTY);
  EXPECT_EQ(cell(5, 6), SIDE_ATTACKER | 8);
  EXPECT_EQ(cell(5, 7), SIDE_ATTACKER | 7);
}

TEST_F(ReaderTest, DefenderPiecesAfterTheCommaOnLaterLines) {
  // The comma holds across line ends until the board is finished. The C++ literal's double
  // backslash is a single one in the problem, and it separates two cells. File letters continue
  // after 9, so b9 is file 11.
  ASSERT_EQ(read("協力3\n55と ,\n58玉\\57金 b9pto\n.\n"), 1) << err;
  EXPECT_EQ(cell(5, 8), SIDE_DEFENDER | CODE_KING);
  EXPECT_EQ(cell(5, 7), SIDE_DEFENDER | 8);
  EXPECT_EQ(cell(11, 9), SIDE_DEFENDER | 33) << "lower-case squares and codes are read";
}

// Only the first 512 bytes of a board line are scanned for items: a line
// with more than blanks beyond them is refused with its number, never cut,
// unless an end item stands before (what follows it is never read).
TEST_F(ReaderTest, ItemsBeyondByte512AreRefusedNeverCut) {
  // 55と and 66金 take four bytes each, so with 504 blanks the second cell ends exactly at byte 512.
  std::string line = "55と" + std::string(504, ' ') + "66金";
  ASSERT_EQ(line.size(), 512u);
  ASSERT_EQ(read("協力3\n" + line + std::string(300, ' ') + "\n, 58玉 .\n"), 1) << err;
  EXPECT_EQ(cell(6, 6), SIDE_ATTACKER | 8) << "a cell ending at byte 512 is read";
  reset_run_state();
  // Had the text beyond the end item been read, 77 would be occupied and #5 would have changed the
  // length from 3.
  ASSERT_EQ(read("協力3\n55と , 58玉 ." + std::string(600, ' ') + "77金 #5\n"), 1) << err;
  EXPECT_EQ(cell(7, 7), CELL_EMPTY);
  EXPECT_EQ(mate_length, 3) << "the end item before byte 512 ends the board";

  const std::string too_long = "▲2行目が長過ぎます（512バイトまで）...\n\n";
  // The second line starts its last cell after 4 + 505 = 509 bytes, so it ends at byte 513. The
  // third shows that title bytes count towards the limit, although they are not board items.
  const std::string lines[] = {
      line + " 77金 #5",                                   // a cell after byte 512
      "55と" + std::string(505, ' ') + "66金",             // a cell across byte 512
      "「" + std::string(600, 'T') + "」 55と , 58玉 .",  // a title pushes the cells out
  };
  for (const std::string& l : lines) {
    reset_run_state();
    EXPECT_EQ(read("協力3\n" + l + "\n, 58玉 .\n"), 0) << l;
    EXPECT_EQ(err, utf8(too_long)) << l;
  }
}

// A line longer than the line buffer is refused with its number, unless it
// is a comment or blank; a comment after a title may be as long.
TEST_F(ReaderTest, LinesLongerThanTheBuffer) {
  const std::string too_long = "▲3行目が長過ぎます（1023バイトまで）...\n\n";
  struct Case {
    std::string line;
    bool read;
  } cases[] = {
      {"; " + std::string(3000, 'x'), true},
      {std::string(3000, ' '), true},
      {std::string(1500, ' ') + "; comment", true},
      {"「題」 ;" + std::string(3000, 'x'), true},
      {std::string(1000, ' ') + "/L" + std::string(2000, '7'), false},
      {std::string(1500, ' ') + "x", false},
      {"/O" + std::string(1500, 'n'), false},
  };
  // What decides is whether the overlong line holds anything but blanks or a comment. The /L line
  // fails although its option starts within the first 1023 bytes, since its number would be cut.
  for (const Case& c : cases) {
    reset_run_state();
    EXPECT_EQ(read("; first\n協力3\n" + c.line + "\n55と , 58玉 .\n"), c.read ? 1 : 0) << c.line;
    EXPECT_EQ(err, c.read ? "" : utf8(too_long)) << c.line;
  }
  // 1023 bytes are read whole, whatever the line end; the next line is read
  // as a line of its own.
  const std::string full = "56金" + std::string(1019, ' ');
  for (const std::string end : {"\n", "\r\n"}) {
    for (const std::string& line : {full, full.substr(0, 1022)}) {
      reset_run_state();
      ASSERT_EQ(read("協力3\n" + line + end + "55と , 58玉 .\n"), 1) << line.size() << err;
      EXPECT_EQ(cell(5, 6), SIDE_ATTACKER | 8);
      EXPECT_EQ(cell(5, 5), SIDE_ATTACKER | 33);
    }
  }
  // One byte more, and not a blank, tips the same line over the limit.
  reset_run_state();
  EXPECT_EQ(read("協力3\n" + full + "x\n55と , 58玉 .\n"), 0);
  EXPECT_EQ(err, utf8("▲2行目が長過ぎます（1023バイトまで）...\n\n"));
}

// A semicolon opens a comment at the start of a line or after a title. After a cell it is read as
// the next cell and fails at offset 5, past the four bytes of 55と and the blank.
TEST_F(ReaderTest, SemicolonInsideABoardLineIsACell) {
  EXPECT_EQ(read("協力3\n55と ;x\n"), 0);
  EXPECT_EQ(err, utf8("▲駒位置指定エラー...\n55と ;X\n     ▲\n"));
}

// The echoed line shows what capitalisation did: text between two quotes is left alone, but a
// quote that is never closed protects nothing, so "ab becomes "AB.
TEST_F(ReaderTest, QuotedStretchKeepsItsCase) {
  EXPECT_EQ(read("協力3\n55金 \"ab\" cd\n"), 0);
  EXPECT_EQ(err, utf8("▲駒位置指定エラー...\n55金 \"ab\" CD\n     ▲\n"));
  reset_run_state();
  EXPECT_EQ(read("協力3\n55金 \"ab\n"), 0);
  EXPECT_EQ(err, utf8("▲駒位置指定エラー...\n55金 \"AB\n     ▲\n"));
}

// ---- Refusals ---------------------------------------------------------------------

TEST_F(ReaderTest, Refusals) {
  // The length limit is 60000; negative numbers and numbers too big for an integer get the same
  // message as 60001. A range must rise, so 9-9 and 9-3 both fail. Rank D lies past C, the
  // twelfth, and a tab does not separate cells. The check tests depend on the turn: length 3
  // refuses a defender king already attacked, length 2 an attacker king.
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"協力3\n55金 , 58玉\n", "◆入力データ未完了...\n\n"},
      {"", "◆入力データ未完了...\n\n"},
      {"#70000\n", "▲詰手数大き過ぎ...\n\n"},
      {"協力60001\n", "▲詰手数大き過ぎ...\n\n"},
      {"協力3-99999999999999999999\n", "▲詰手数大き過ぎ...\n\n"},
      {"55金 , 58玉 #60001\n", "▲詰手数大き過ぎ...\n\n"},
      {"55金 , 58玉 #-5\n", "▲詰手数大き過ぎ...\n\n"},
      {"55金 , 58玉 ##-3-9\n", "▲詰手数大き過ぎ...\n\n"},
      {"55金 , 58玉 ##9-9\n", "▲順次検索指定エラー...\n\n"},
      {"55金 , 58玉 ##9-3\n", "▲順次検索指定エラー...\n\n"},
      {"協力3-3\n", "▲順次検索指定エラー...\n\n"},
      {"55金 , 58玉 .\n", "▲詰手数未指定...\n\n"},
      {"協力3\n5D金 , 58玉 .\n", "▲駒位置指定エラー...\n5D金 , 58玉 .\n▲\n"},
      {"協力3\n5\n", "▲駒位置指定エラー...\n5\n▲\n"},
      {"協力3\n55金\t56金\n", "▲駒位置指定エラー...\n55金\t56金\n    ▲\n"},
      {"協力3\n55金 55銀\n", "▲駒位置重複...\n55金 55銀\n     ▲\n"},
      {"協力3\n   55xx\n", "▲盤駒エラー（駒字／面）...\n   55XX\n     ▲\n"},
      {"協力3\n55\n", "▲盤駒エラー（駒字／面）...\n55\n  ▲\n"},
      {"協力3\n55金 .\n", "▲受方王属性駒なし...\n\n"},
      {"協力3\n56金 , 57玉 .\n", "▲攻方手番：受方玉既王手...\n\n"},
      {"協力2\n55王 , 54金 11玉 .\n", "▲受方手番：攻方王既王手...\n\n"},
      {"最善\n55金 , 11玉 #0\n", "▲詰手数エラー...\n\n"},
      {"/HYMP=(55,56,1,0)\n協力3\n56金 , 11玉 .\n",
       "◆/Hオプション〔YMP=(from,to,cycle,margin)〕エラー...\n\n"},
      {"/HYGG=ZZ\n協力3\n", "◆/Hオプション〔YGG=goal〕エラー...\n\n"},
      {"/XX\n協力3\n", "◆/XXx[xxx]オプション値エラー...\n\n"},
      {"/O/nonexistent-dir/Out.txt\n", "★出力ファイル /nonexistent-dir/Out.txt オープンエラー...\n\n"},
  };
  // Texts are compared whole, so the marker's column is tested as well. A bad or duplicate square
  // is marked at its start, a bad piece text two bytes later: 55XX after three blanks is marked at
  // offset 5.
  for (const Case& c : cases) {
    reset_run_state();
    EXPECT_EQ(read(c.text), 0) << c.text;
    EXPECT_EQ(err, utf8(c.message)) << c.text;
  }
}

TEST_F(ReaderTest, BinaryJunkAndOverlongLinesAreRefusedCleanly) {
  std::string junk;
  // Because 37 is odd, the bytes run through all 256 values before repeating, line ends among
  // them. Zero is replaced, and so is the slash, so that no line of junk can be taken for an
  // option and open a file, for instance.
  for (int i = 0; i < 4000; i++) {
    int byte = (i * 37 + 11) % 256;
    junk += (char)(byte == 0 || byte == '/' ? 'x' : byte);
  }
  EXPECT_EQ(read(junk), 0);
  EXPECT_FALSE(err.empty());
  std::string many;
  for (int i = 0; i < 3000; i++) many += "「";
  EXPECT_EQ(read(many + "\n"), 0);
  EXPECT_FALSE(err.empty());
  // A normal problem after the two refusals shows that they leave the reader usable, here without
  // a reset in between.
  EXPECT_EQ(read("協力3\n" + std::string(3000, ' ') + "\n55と , 58玉 .\n"), 1) << err;
}

TEST(ReaderDeathTest, EndOfFileInBatchModeEndsQuietly) {
  // load_problem ends the process itself in batch mode, so it has to run in the child of a death
  // test. Outside batch mode the same input returns 0 with the message of the first row of
  // Refusals.
  EXPECT_EXIT(
      {
        fixture_tables();
        batch_flag = 1;
        FILE* f = tmpfile();
        fputs("協力3\n55金\n", f);
        rewind(f);
        load_problem(f);
      },
      ::testing::ExitedWithCode(0), "");
}

// ---- Set-up -----------------------------------------------------------------------

TEST_F(ReaderTest, BestPlaySetUp) {
  // All bits are set beforehand so that the exact value below proves the set-up assigns the flags
  // instead of adding to them.
  escape_table_flags = 0xffffffffu;
  ASSERT_EQ(read("/HYGG=55\n/HYMP=(11,55,1,0)\n#3\n56金 , 11玉 .\n"), 1) << err;
  EXPECT_EQ(escape_table_flags, 0x8u);
  // Best play does not use the YGG and YMP goals, so the set-up resets what the two option lines
  // stored and reports each one as a warning.
  EXPECT_EQ(goal_square, NO_SQUARE);
  EXPECT_EQ(ymp_from, NO_SQUARE);
  EXPECT_EQ(ymp_to, NO_SQUARE);
  EXPECT_EQ(ymp_cycle, 0);
  EXPECT_EQ(h_flags, 0u);
  EXPECT_EQ(root()->target_square, NO_SQUARE);
  ASSERT_EQ(warning_count, 1);
  EXPECT_STREQ(warning_lines[0], "◇最善系では /Hオプション〔YGG〕は無効です...\n");
  EXPECT_STREQ(warning_lines[1], "◇最善系では /Hオプション〔YMP〕は無効です...\n");
  // Best play needs a position for each ply entry. Comparing neighbours catches entries that share
  // one.
  for (size_t k = 1; k < per_ply_entries(3); k++) {
    ASSERT_NE(path_positions[k], nullptr) << k;
    EXPECT_NE(path_positions[k], path_positions[k - 1]);
  }
  EXPECT_NE(pn_threshold, nullptr);
  EXPECT_NE(dn_threshold, nullptr);
  EXPECT_EQ(path_nodes[0], root_node);
  EXPECT_EQ(root_node->chain, root());
  // The keys are recomputed on a copy, so the root's own values stay untouched for the comparison.
  // The test against zero keeps the equalities from passing on keys that were never computed.
  Position copy = *root();
  compute_position_keys(&copy);
  EXPECT_NE(copy.attacker_key, 0u);
  EXPECT_EQ(root()->attacker_key, copy.attacker_key);
  EXPECT_EQ(root()->defender_key, copy.defender_key);
  EXPECT_EQ(root_node->attacker_key, copy.attacker_key);
  EXPECT_EQ(root_node->defender_key, copy.defender_key);
  EXPECT_TRUE(piece_info[CODE_LANCE]->piece_flags & KF_PROMOTE_ALWAYS);
}

// The counterpart to BestPlaySetUp: the YMP option stays in force, with its first square as the
// root's target. Positions past the root and the threshold arrays are not allocated, and the root
// node keeps zero keys although the root position has its own.
TEST_F(ReaderTest, HelpmateSetUp) {
  ASSERT_EQ(read("/HYMP=(11,55,2,1)\n協力3\n56金 , 11玉 .\n"), 1) << err;
  EXPECT_EQ(escape_table_flags, 0xf0000000u);
  EXPECT_EQ(path_positions[1], nullptr);
  EXPECT_EQ(pn_threshold, nullptr);
  EXPECT_EQ(root_node->attacker_key, 0u);
  EXPECT_NE(root()->attacker_key, 0u);
  EXPECT_EQ(root()->target_square, sq(1, 1));
  EXPECT_EQ(ymp_to, sq(5, 5));
  // table_codes is a list ended by 255. None of its codes may carry the always-promote flag, which
  // best play does set for the lance.
  for (const uint8_t* code = table_codes; *code != 255; code++)
    EXPECT_FALSE(piece_info[*code]->piece_flags & KF_PROMOTE_ALWAYS) << int(*code);
  EXPECT_EQ(root()->attack_status & (DEFENDER_CHECKED | ATTACKER_CHECKED), 0);
}

// A board that names no kind takes best play from a "#" end item, as batch
// lists write their problems; ended by "." it is refused before its set-up.
TEST_F(ReaderTest, ProblemWithoutKindTakesItFromTheEndItem) {
  // A rule-only line before the cells still counts, so the second row combines the quiet-move rule
  // with the kind from the end item. ##5 gives length 1, as the first odd length of its range.
  struct Case {
    const char* text;
    uint32_t quiet;
    int length;
  } cases[] = {
      {"55と , 58玉 #3\n", 0, 3},
      {"非王手可\n55と , 58玉 #3\n", RULE_QUIET_MOVES, 3},
      {"「題」 55と , 58玉 ##5\n", 0, 1},
  };
  for (const Case& c : cases) {
    reset_run_state();
    ASSERT_EQ(read(c.text), 1) << c.text << err;
    EXPECT_EQ(mate_kind, MATE_BEST) << c.text;
    EXPECT_EQ(rule_flags & RULE_QUIET_MOVES, c.quiet) << c.text;
    EXPECT_EQ(mate_length, c.length) << c.text;
  }
  reset_run_state();
  EXPECT_EQ(read("協力5\n非王手可\n55と , 58玉 .\n"), 0);
  EXPECT_EQ(err, utf8("▲詰種類未指定...\n\n"));
}

TEST_F(ReaderTest, PiecesInTheirZoneAreWithheldAtSetUp) {
  ASSERT_EQ(read("協力3\n52金 , 11玉 .\n"), 1) << err;
  // The gold on rank 2 stands in its promotion zone, so the board holds the code of a withheld
  // slot instead of 8. The kind is found through true_code, and code that compares raw cells has
  // to allow for this.
  int code = cell(5, 2) & CODE_MASK;
  EXPECT_EQ(cell(5, 2) & SIDE_MASK, SIDE_ATTACKER);
  EXPECT_TRUE(piece_info[code]->piece_flags & KF_WITHHELD);
  EXPECT_EQ(piece_info[code]->true_code, 8);
  ASSERT_EQ(warning_count, 0);
  EXPECT_STREQ(warning_lines[0], "◇52金は成保留駒です...");
}

TEST_F(ReaderTest, LongestLength) {
  // 60000 is the largest length accepted. The sizes follow from it: 60000 + 30 ply entries, and
  // 60008 rows of 32 bytes for the edit area.
  ASSERT_EQ(read("#60000\n56金 , 11玉 .\n"), 1) << err;
  EXPECT_EQ(mate_length, 60000);
  EXPECT_EQ(ply_capacity, 60000);
  EXPECT_EQ(per_ply_entries(ply_capacity), 60030u);
  EXPECT_EQ(edit_area_bytes(ply_capacity), 60008u * 32);
  ASSERT_NE(path_positions[60029], nullptr);
  EXPECT_NE(path_positions[60029], path_positions[60028]);
  // These writes touch the last element of each array, so an allocation that is too short shows up
  // as a crash or under a memory checker. The threshold arrays reach one index further than the
  // others, to 60030.
  path_nodes[60029] = root_node;
  last_line_moves[60029] = NO_MOVE;
  move_list_buffer[60008 * 32 - 1] = 0;
  pn_threshold[60030] = dn_threshold[60030] = 1;
}

// ---- The program ------------------------------------------------------------------

struct RunResult {
  std::string out, err;
  int status;
};

// Runs a built program in dir with the given arguments, in the C locale so
// that its Shift-JIS text comes out as UTF-8.
RunResult run_in(const std::string& dir, const std::string& program, const std::vector<std::string>& args) {
  vorn_run::Result run = vorn_run::run(dir, program, args);
  // A program that did not exit normally gets -1, which cannot be mistaken for the 0 or 1 the
  // tests expect.
  return {run.out, run.err, run.exited ? run.status : -1};
}

using vorn_run::perft_binary;

// Fixture for tests that run the built programs. Each test has its own directory, used as the
// working directory of the runs, so relative names such as p.txt and out.txt stay apart and are
// removed together.
class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char buffer[] = "/tmp/vorn_program_XXXXXX";
    ASSERT_NE(mkdtemp(buffer), nullptr);
    dir = buffer;
  }
  void TearDown() override {
    std::string command = "rm -rf '" + dir + "'";
    EXPECT_EQ(system(command.c_str()), 0);
  }
  void write(const std::string& name, const std::string& text) { vorn_run::write_file(dir + "/" + name, text); }
  std::string dir;
};

TEST_F(ProgramTest, RefusedProblemsEndWithCodeOne) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"協力3\n55xx\n", "▲盤駒エラー（駒字／面）...\n55XX\n  ▲\n"},
      {"協力3\n55金\n", "◆入力データ未完了...\n\n"},
      {"55金 , 58玉 ##9-3\n", "▲順次検索指定エラー...\n\n"},
      {"/XX\n", "◆/XXx[xxx]オプション値エラー...\n\n"},
      {"協力3\n56金 , 57玉 .\n", "▲攻方手番：受方玉既王手...\n\n"},
  };
  for (const Case& c : cases) {
    write("p.txt", c.text);
    // These inputs also appear in the reader's tests; here the exit code and the complete standard
    // error of the whole program are checked.
    RunResult r = run_in(dir, VORN_BINARY, {"p.txt", "/L0"});
    EXPECT_EQ(r.status, 1) << c.text;
    EXPECT_EQ(r.err, utf8(c.message)) << c.text;
  }
}

// The header reaches the console before the last checks, but not the file.
TEST_F(ProgramTest, MissingDefenderRoyalFailsAfterTheHeader) {
  write("p.txt", "/Oout.txt\n「題目」協力3\n55金 .\n");
  RunResult r = run_in(dir, VORN_BINARY, {"p.txt", "/L0"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, utf8("▲受方王属性駒なし...\n\n"));
  // The header is searched for, not compared, because the program may print more around it.
  EXPECT_NE(r.out.find(utf8("題目\n\n中将棋協力詰 3手")), std::string::npos) << r.out;
  struct stat st;
  EXPECT_NE(stat((dir + "/out.txt").c_str(), &st), 0) << "the empty output file is removed";
}

TEST_F(ProgramTest, PerftListsTheMovesAndCountsSequences) {
  // The defender moves first, as the length is even. Its king on 11 has 3 moves, and the king in
  // the opposite corner answers with 3, giving 9. From 12, 21 and 22 the first king then has 5, 5
  // and 8 moves, and (5 + 5 + 8) * 3 = 54.
  write("kings.txt", "協力2\nCC王 , 11玉 .\n");
  RunResult r = run_in(dir, perft_binary(), {"kings.txt", "3"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, utf8("12玉<11\n21玉<11\n22玉<11\nperft 1: 3\nperft 2: 9\nperft 3: 54\n"));
}

TEST_F(ProgramTest, PerftOfTheOpeningPosition) {
  RunResult r = run_in(dir, perft_binary(), {std::string(VORN_SOURCE_DIR) + "/tests/data/opening.txt", "3"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  std::istringstream lines(r.out);
  std::string line;
  // The output has 39 lines: 36 first moves and three totals. The second total, 1296, is 36 * 36,
  // as each opening move leaves the other side its own 36.
  std::string moves[39];
  int n = 0;
  while (std::getline(lines, line) && n < 39) moves[n++] = line;
  ASSERT_EQ(n, 39) << r.out;
  EXPECT_EQ(moves[0], utf8("18歩<19"));
  EXPECT_EQ(moves[1], utf8("28歩<29"));
  EXPECT_EQ(moves[2], utf8("2B竪<2A"));
  EXPECT_EQ(moves[36], "perft 1: 36");
  EXPECT_EQ(moves[37], "perft 2: 1296");
  EXPECT_EQ(moves[38], "perft 3: 47955");
  EXPECT_FALSE(std::getline(lines, line));
}

TEST_F(ProgramTest, SlowPerftOfTheOpeningPositionToDepthFour) {
  RunResult r = run_in(dir, perft_binary(), {std::string(VORN_SOURCE_DIR) + "/tests/data/opening.txt", "4"});
  EXPECT_EQ(r.status, 0);
  // Just the end of the output is checked; the move list and the smaller totals are covered by the
  // test to depth three.
  EXPECT_NE(r.out.find("perft 3: 47955\nperft 4: 1774899\n"), std::string::npos) << r.out;
}

// Both programs must refuse a bad problem and a missing file with the same text. Wrong arguments,
// namely none, a depth of 0 or x, or one too many, give status 1 and nothing on standard output.
TEST_F(ProgramTest, PerftRefusesLikeVorn) {
  write("bad.txt", "協力3\n55金 55銀\n");
  RunResult perft = run_in(dir, perft_binary(), {"bad.txt"});
  RunResult vorn = run_in(dir, VORN_BINARY, {"bad.txt", "/L0"});
  EXPECT_EQ(perft.status, 1);
  EXPECT_EQ(perft.out, "");
  EXPECT_EQ(perft.err, utf8("▲駒位置重複...\n55金 55銀\n     ▲\n"));
  EXPECT_EQ(perft.err, vorn.err);
  perft = run_in(dir, perft_binary(), {"missing.txt"});
  vorn = run_in(dir, VORN_BINARY, {"missing.txt"});
  EXPECT_EQ(perft.status, 1);
  EXPECT_EQ(perft.out, "");
  EXPECT_EQ(perft.err, utf8("◆入力ファイル「missing.txt」オープンエラー（ファイルがありません）...\n\n"));
  EXPECT_EQ(perft.err, vorn.err);
  for (const char* args : {"", "bad.txt 0", "bad.txt x", "bad.txt 2 3"}) {
    perft = run_in(dir, perft_binary(), vorn_run::words(args));
    EXPECT_EQ(perft.status, 1) << args;
    EXPECT_EQ(perft.out, "") << args;
  }
}

TEST_F(ProgramTest, PerftWritesNoOutputFileAndDefaultsToDepthOne) {
  // The position is that of the kings test, so without a depth the output is its move list and
  // first total. The /O line is accepted but creates no file.
  write("p.txt", "/Oout.txt\n/XV\n協力2\nCC王 , 11玉 .\n");
  RunResult r = run_in(dir, perft_binary(), {"p.txt"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, utf8("12玉<11\n21玉<11\n22玉<11\nperft 1: 3\n"));
  struct stat st;
  EXPECT_NE(stat((dir + "/out.txt").c_str(), &st), 0);
}

}  // namespace

namespace {

// Each code's attacker reach set is its reach board where its attacker
// tables are built, and empty elsewhere.
bool reach_rows_follow_the_built_codes() {
  bool right = true;
  for (int c = 1; c < CODE_COUNT; c++)
    for (int s = 0; s < BOARD_SQUARES; s++)
      for (int t = 0; t < BOARD_SQUARES; t++) {
        // The order of the conditions matters: the record and the reach board are looked at only
        // once the code is known to have built tables, as either pointer may be unset for other
        // codes.
        const bool reached =
            move_tables_built[TBL_ATTACKER][c] && (piece_info[c]->piece_flags & KF_PIECE) && reach_board[c][s][t];
        right = right && square_set_has(reach_sets[TBL_ATTACKER][c][s], t) == reached;
      }
  return right;
}

// Runs in the child process of the death test below. It writes the built codes of each side to
// standard error in rising order, the form the expected pattern is made in.
void set_up_mate_in_one() {
  prepare_move_tables();
  assign_handlers();
  reset_run_state();
  setup_quiet = 1;
  usable_memory = 1ull << 40;
  FILE* f = tmpfile();
  fputs("#1\nB3龍 62横 ,\n81玉 63銀 73銀\n.\n", f);
  rewind(f);
  // Status 2 keeps a refused problem apart from 0 and 1, which report the reach check.
  if (!load_problem(f)) exit(2);
  for (int side : {TBL_ATTACKER, TBL_DEFENDER}) {
    fprintf(stderr, side == TBL_ATTACKER ? "attacker" : "defender");
    for (int c = 0; c < CODE_COUNT; c++)
      if (move_tables_built[side][c]) fprintf(stderr, " %d", c);
    fprintf(stderr, "\n");
  }
}

}  // namespace

// The set-up builds the move tables of the kinds on the board, of those
// they promote to, and of the King, each for the side of its pieces: the
// Dragon King and the Side Mover for the attacker, the Silver for the
// defender. The two attacker's pieces that withhold their promotion take
// the first two slots, which share their kinds' tables. The reach sets of
// the search's start are filled for those codes only.
TEST(ReaderDeathTest, SetUpBuildsTheKindsOnTheBoardAndTheirPromotions) {
  int length = 0;
  // Each slot is listed with its promoted code as well. The sets are ordered, so walking them
  // gives the codes in the same rising order as the child's loop, whatever the order of insertion.
  std::set<int> attacker = {CODE_KING, CODE_WITHHELD_FIRST, CODE_WITHHELD_FIRST + 1,
                            CODE_WITHHELD_FIRST | PROMOTE_BIT, (CODE_WITHHELD_FIRST + 1) | PROMOTE_BIT};
  std::set<int> defender = {CODE_KING};
  for (const char* name : {"龍王", "横行", "銀将"}) {
    const int code = fixture_piece_code(name, &length);
    std::set<int>& side = strcmp(name, "銀将") == 0 ? defender : attacker;
    side.insert(code);
    side.insert(code | PROMOTE_BIT);
  }
  std::ostringstream built;
  // The anchors and single blanks make the pattern exact: a table built for one code too many
  // fails the test just as a missing one does.
  built << "^attacker";
  for (int code : attacker) built << " " << code;
  built << "\ndefender";
  for (int code : defender) built << " " << code;
  built << "\n$";
  // Two results come back from the child: the built codes through standard error, and the reach
  // check through the exit status. The reach sets must be filled before they are checked.
  EXPECT_EXIT(
      {
        set_up_mate_in_one();
        fill_reach_sets();
        exit(reach_rows_follow_the_built_codes() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), built.str());
}
