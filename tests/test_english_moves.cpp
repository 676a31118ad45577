// Pieces and moves under the English interface: the catalogue's English
// abbreviations and diagram cells, the English move texts of hand-made
// moves, the English diagram, the line reader taking English moves back,
// and every example's printed line read back through --line.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "board_fixture.h"
#include "line_check.h"
#include "line_report.h"
#include "messages.h"
#include "notation.h"
#include "outfile.h"
#include "pieces.h"
#include "report.h"
#include "run_state.h"
#include "search_fixture.h"
#include "vorn_run.h"

namespace {

const std::string SOURCE_DIR = VORN_SOURCE_DIR;

// Squares are numbered from zero, twelve to a file: S(1, 1) is 0, S(2, 5) is 12 + 4 = 16 and S(12,
// 12) is 143. Arguments outside 1 to 12 are not checked and would give another square's number or
// one off the board.
constexpr int S(int file, int rank) { return (file - 1) * 12 + rank - 1; }

constexpr uint8_t N = NO_SQUARE;
constexpr uint8_t SAME = MOVE_SAME_SQUARE;
constexpr uint8_t PROM = MOVE_PROMOTES;
constexpr uint8_t NONE = NO_PIECE;

// The move is built by hand and not checked against any board, so a test can give the text
// routines a capture or a promotion without setting up pieces. Captured pieces are given as bare
// kind codes, with no side bit.
Move make_move(int piece, int from, int to, int via = N, uint8_t captured = NONE,
               uint8_t captured_via = NONE, uint8_t flags = 0) {
  // Starting from NO_MOVE leaves any field not assigned below at its no-move value.
  Move m = NO_MOVE;
  m.piece = (uint8_t)piece;
  m.from = (uint8_t)from;
  m.to = (uint8_t)to;
  m.via = (uint8_t)via;
  m.captured = captured;
  m.captured_via = captured_via;
  m.flags = flags;
  return m;
}

// Fills in just the last move, the side that made it and the ply; the board stays zeroed. It
// therefore suits routines that write a move from these fields, not ones that look at the pieces.
Position position_after(const Move& m, bool attacker, int ply = 1) {
  Position p{};
  p.last_move = m;
  p.mover = attacker ? MOVER_ATTACKER : 0;
  p.ply = (uint16_t)ply;
  return p;
}

// The cast to unsigned char is needed because tolower is undefined for negative values other than
// EOF. A "+" passes through unchanged, so "+GB" becomes "+gb".
std::string lower(std::string text) {
  for (char& c : text) c = (char)tolower((unsigned char)c);
  return text;
}

// Every test here runs in English and puts the language back.
class EnglishTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A null entry for the Pawn means the tables have not been built in this process yet; later
    // tests reuse them.
    if (!piece_info[CODE_PAWN]) build_move_tables();
    // The language and the mate length are globals shared with other tests, so both are saved
    // before a test changes them.
    saved_language = ui_language;
    saved_length = mate_length;
    ui_language = LANG_EN;
  }
  // GoogleTest calls this even when an ASSERT has ended the test body early, so a failing test
  // does not leave English switched on for the next one.
  void TearDown() override {
    ui_language = saved_language;
    mate_length = saved_length;
  }
  uint8_t saved_language = LANG_JA;
  uint16_t saved_length = 0;
};

// ---- The catalogue -----------------------------------------------------------------

struct Abbreviation {
  // Kind code without a side; the cell tests combine it with SIDE_ATTACKER or SIDE_DEFENDER.
  int code;
  // Spelled as for the attacker; the defender's form is the same text in lower case.
  const char* text;
  const char* name;
};

// The kinds by their English names, the promoted forms that move like
// another kind marked "+" so that they stay apart from it.
const Abbreviation ABBREVIATIONS[] = {
    {1, "P", "Pawn"},           {2, "GB", "Go-Between"},     {3, "L", "Lance"},
    {4, "RC", "Reverse Chariot"}, {5, "FL", "Ferocious Leopard"}, {6, "C", "Copper General"},
    {7, "S", "Silver General"}, {8, "G", "Gold General"},    {9, "BT", "Blind Tiger"},
    {10, "SM", "Side Mover"},   {11, "VM", "Vertical Mover"}, {12, "B", "Bishop"},
    {13, "R", "Rook"},          {14, "DH", "Dragon Horse"},  {15, "DK", "Dragon King"},
    {16, "Kr", "Kirin"},        {17, "Ph", "Phoenix"},       {18, "FK", "Free King"},
    {19, "Ln", "Lion"},         {20, "DE", "Drunk Elephant"}, {21, "K", "King"},
    {33, "+P", "Tokin"},        {34, "+GB", "Drunk Elephant (promoted Go-Between)"},
    {35, "WH", "White Horse"},  {36, "W", "Whale"},
    {37, "+FL", "Bishop (promoted Ferocious Leopard)"},
    {38, "+C", "Side Mover (promoted Copper)"},
    {39, "+S", "Vertical Mover (promoted Silver)"},
    {40, "+G", "Rook (promoted Gold)"},
    {41, "FS", "Flying Stag"},  {42, "FB", "Free Boar"},     {43, "FO", "Flying Ox"},
    {44, "+B", "Dragon Horse (promoted Bishop)"},
    {45, "+R", "Dragon King (promoted Rook)"},
    {46, "HF", "Horned Falcon"}, {47, "SE", "Soaring Eagle"},
    {48, "+Kr", "Lion (promoted Kirin)"},
    {49, "+Ph", "Free King (promoted Phoenix)"},
    {52, "CP", "Crown Prince"},
};

// Checks both directions: the rows of the table against the catalogue, then the catalogue's codes
// against the rows, so a newly added kind fails here until it gets a row.
TEST_F(EnglishTest, EveryPieceCodeHasItsAbbreviationAndName) {
  std::set<int> listed;
  for (const Abbreviation& a : ABBREVIATIONS) {
    EXPECT_STREQ(english_abbreviation(a.code), a.text) << a.code;
    EXPECT_STREQ(english_piece_name(a.code), a.name) << a.code;
    listed.insert(a.code);
  }
  // No piece of the catalogue is left without a row of the table above.
  for (int i = 0; info_codes[i] != 255; i++) {
    // The code list ends with 255, which is not itself a kind and must not be used as an index
    // here.
    const int code = info_codes[i];
    const uint32_t flags = piece_info[code]->piece_flags;
    // Withheld slots are left out because they borrow the text of the kind they stand for and have
    // no row of their own.
    if ((flags & KF_DEFINED) && (flags & KF_PIECE) && !(flags & KF_WITHHELD)) {
      EXPECT_TRUE(listed.count(code)) << "code " << code << " " << english_abbreviation(code);
    }
  }
  // The set holds distinct codes, so a row entered twice under one code would not make up for a
  // missing one.
  EXPECT_EQ(listed.size(), 39u);
}

// The README's table of the English pieces: each row's abbreviation (in
// backticks) and name, as the catalogue has them.
TEST_F(EnglishTest, ReadmeTableIsTheCatalogues) {
  const std::string readme = vorn_run::read_file(SOURCE_DIR + "/README.md");
  // The newlines on both sides make the search match the whole heading line, not a mention of the
  // same words in running text.
  const size_t at = readme.find("\n## Pieces and moves in English\n");
  ASSERT_NE(at, std::string::npos);
  // Searching from at + 1 passes over the section's own heading. If no further heading follows,
  // find gives npos and the oversized length makes substr run to the end of the file.
  const std::string section = readme.substr(at, readme.find("\n## ", at + 1) - at);
  // Sets make the comparison independent of row order, so the README may group the pieces as it
  // likes.
  std::set<std::pair<std::string, std::string>> documented, catalogued;
  std::istringstream in(section);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> cells;
    std::istringstream row(line);
    // A row with four columns splits into five cells: an empty one before the leading bar, then
    // the four columns. Nothing follows the last bar, so getline adds no sixth cell. The
    // abbreviation is thus cell 3 and the name cell 4.
    for (std::string cell; std::getline(row, cell, '|');) cells.push_back(cell);
    // | Japanese | Name | `English` | English name |
    if (cells.size() != 5 || cells[3].find('`') == std::string::npos) continue;
    const size_t open = cells[3].find('`'), close = cells[3].rfind('`');
    // Takes off exactly one space on each side, " Pawn " giving "Pawn". Wider padding in the
    // README would stay in the name and make the comparison fail.
    const std::string name = cells[4].substr(1, cells[4].size() - 2);
    documented.insert({cells[3].substr(open + 1, close - open - 1), name});
  }
  for (const Abbreviation& a : ABBREVIATIONS) catalogued.insert({english_abbreviation(a.code), english_piece_name(a.code)});
  EXPECT_EQ(documented, catalogued);
}

TEST_F(EnglishTest, AbbreviationsStayApartInLowerCase) {
  // The defender's pieces are written in lower case: no two kinds may meet there.
  std::set<std::string> seen;
  for (const Abbreviation& a : ABBREVIATIONS) {
    // Three characters is the width of a diagram cell, so a longer abbreviation would push the
    // columns out of line.
    EXPECT_LE(strlen(a.text), 3u) << a.text;
    // insert reports false in second when the lower-case text is already there, which names the
    // later of two clashing kinds.
    EXPECT_TRUE(seen.insert(lower(a.text)).second) << a.text;
  }
}

TEST_F(EnglishTest, DiagramCellsAreThreeColumnsWide) {
  const struct {
    uint8_t cell;
    const char* text;
  } cases[] = {
      {SIDE_ATTACKER | CODE_KING, "  K"}, {SIDE_DEFENDER | CODE_KING, "  k"},
      {SIDE_ATTACKER | CODE_LION, " Ln"}, {SIDE_DEFENDER | CODE_LION, " ln"},
      {SIDE_ATTACKER | 34, "+GB"},        {SIDE_DEFENDER | 34, "+gb"},
      {SIDE_DEFENDER | 45, " +r"},        {SIDE_DEFENDER | 15, " dk"},
      {SIDE_ATTACKER | 48, "+Kr"},        {SIDE_DEFENDER | 36, "  w"},
      {SIDE_DEFENDER | 35, " wh"},        {CELL_EMPTY, "  ."},
      {CELL_ROCK, " ##"},                 {CELL_PIT, " ()"},
  };
  for (const auto& c : cases) EXPECT_STREQ(english_cell_text(c.cell), c.text) << (int)c.cell;
  for (const Abbreviation& a : ABBREVIATIONS) {
    const std::string attacker = english_cell_text((uint8_t)(SIDE_ATTACKER | a.code));
    const std::string defender = english_cell_text((uint8_t)(SIDE_DEFENDER | a.code));
    EXPECT_EQ(attacker.size(), 3u) << a.text;
    // The text is set flush right: for "P" the part from column 2 is compared, for "+GB" the whole
    // cell.
    EXPECT_EQ(attacker.substr(3 - strlen(a.text)), a.text);
    EXPECT_EQ(defender, lower(attacker));
  }
  // A value that is no known cell gives a null pointer and not a blank cell, so a caller has to
  // check before printing.
  EXPECT_EQ(english_cell_text(30), nullptr);
}

TEST_F(EnglishTest, WithheldSlotIsWrittenAsItsKind) {
  // Withheld slots are shared state that outlives a test, so they are released before use and
  // again at the end.
  fixture_release_withheld_slots();
  Position p{};
  p.board[S(4, 2)] = SIDE_ATTACKER | 8;
  // The Gold gets a slot code of its own in place of 8; the checks below show that the texts still
  // treat it as a Gold.
  const int slot = withhold_promotion(&p, S(4, 2));
  EXPECT_STREQ(english_abbreviation(slot), "G");
  EXPECT_STREQ(english_cell_text((uint8_t)(SIDE_DEFENDER | slot)), "  g");
  // The short text leaves out the "=" of a withheld piece, the remark text does not.
  Move m = make_move(slot, S(4, 4), S(4, 3));
  Position after = position_after(m, true);
  char b[SHORT_TEXT_SIZE];
  move_text_short(&after, b);
  EXPECT_STREQ(b, "G4d-4c");
  move_text_remark(&m, b, nullptr, 0);
  EXPECT_STREQ(b, "G4d-4c=");
  fixture_release_withheld_slots();
}

// ---- Move texts ----------------------------------------------------------------------

struct TextCase {
  const char* what;
  Move move;
  // The side decides which ranks count as the promotion zone, and with that whether "=" is
  // written: a Gold going from 4d to 4c gets it as the attacker's but not as the defender's.
  bool attacker;
  const char* text;
};

// Worked out from the squares (file number, rank letter a = rank 1), "x"
// before a square taken on, "+" promoting, "=" declining inside the zone
// (the attacker's ranks a-d, the defender's i-l).
const TextCase TEXT_CASES[] = {
    {"lion step", make_move(19, S(6, 7), S(5, 5)), true, "Ln6g-5e"},
    {"lion over an empty square", make_move(19, S(7, 7), S(5, 5), S(6, 6)), true, "Ln7g-6f-5e"},
    {"lion takes on the way", make_move(19, S(7, 7), S(5, 5), S(6, 6), NONE, 8), true, "Ln7gx6f-5e"},
    {"lion takes and returns", make_move(19, S(7, 7), S(7, 7), S(6, 6), NONE, 8), true, "Ln7gx6f-7g"},
    {"lion takes twice", make_move(19, S(7, 7), S(5, 5), S(6, 6), 1, 8), true, "Ln7gx6fx5e"},
    {"rook takes and promotes", make_move(13, S(5, 10), S(5, 4), N, 8, NONE, PROM), true, "R5jx5d+"},
    {"rook declines", make_move(13, S(5, 10), S(5, 4)), true, "R5j-5d="},
    {"same square is written out", make_move(8, S(4, 4), S(4, 3), N, 13, NONE, SAME), false, "G4dx4c"},
    {"attacker gold declines", make_move(8, S(4, 4), S(4, 3)), true, "G4d-4c="},
    {"gold leaves its zone", make_move(8, S(4, 4), S(4, 5)), true, "G4d-4e="},
    {"gold outside the zone", make_move(8, S(5, 6), S(5, 5)), true, "G5f-5e"},
    {"defender silver enters its zone", make_move(7, S(9, 8), S(9, 9)), false, "S9h-9i="},
    {"defender king", make_move(21, S(2, 1), S(1, 2)), false, "K2a-1b"},
    {"falcon's two steps", make_move(46, S(3, 5), S(3, 3), S(3, 4)), true, "HF3e-3d-3c"},
    {"prince never promotes", make_move(52, S(2, 3), S(2, 2)), true, "CP2c-2b"},
    {"files ten to twelve", make_move(3, S(12, 12), S(10, 11)), false, "L12l-10k="},
    {"promoted rook apart from the dragon", make_move(45, S(1, 1), S(1, 2)), true, "+R1a-1b"},
    {"dragon king, which can still promote", make_move(15, S(1, 1), S(1, 2)), true, "DK1a-1b="},
    {"promoted go-between", make_move(34, S(11, 6), S(11, 5)), false, "+GB11f-11e"},
};

// Sends one move through the short, explicit-language, remark and trace writers, which must agree
// in English. The first three also return the text's length.
TEST_F(EnglishTest, ShortRemarkAndTraceTexts) {
  for (const TextCase& c : TEXT_CASES) {
    SCOPED_TRACE(c.what);
    Position p = position_after(c.move, c.attacker);
    char b[SHORT_TEXT_SIZE];
    EXPECT_EQ(move_text_short(&p, b), (int)strlen(c.text));
    EXPECT_STREQ(b, c.text);
    EXPECT_EQ(move_text_short_as(&p, b, LANG_EN), (int)strlen(c.text));
    EXPECT_STREQ(b, c.text);
    // The previous move ends on the square this one goes to, the situation in which Japanese
    // notation writes 同 for the square. English must still write the square out.
    const Move previous = make_move(13, S(1, 1), c.move.to);
    EXPECT_EQ(move_text_remark(&c.move, b, &previous, c.attacker ? 0 : 1), (int)strlen(c.text));
    EXPECT_STREQ(b, c.text);
    mate_length = 3;  // ply 1 is the attacker's, ply 2 the defender's
    EXPECT_STREQ(move_text_trace(&c.move, c.attacker ? 1 : 2), c.text);
  }
}

// The language argument wins over ui_language, while move_text_short follows the global. The same
// Lion move reads "Ln6g-5e" in English and "55獅<67" in Japanese, where the destination comes first
// and the origin after "<".
TEST_F(EnglishTest, EnglishTextWhateverTheLanguage) {
  ui_language = LANG_JA;
  Position p = position_after(TEXT_CASES[0].move, true);
  char b[SHORT_TEXT_SIZE];
  move_text_short_as(&p, b, LANG_EN);
  EXPECT_STREQ(b, "Ln6g-5e");
  move_text_short(&p, b);
  EXPECT_STREQ(b, "55獅<67");
  Position root = position_after(NO_MOVE, true);
  // A position that no move led to has no text, which is reported as -1 and not as an empty string
  // of length 0.
  EXPECT_EQ(move_text_short_as(&root, b, LANG_EN), -1);
}

TEST_F(EnglishTest, TraceTextOfTheProblemPosition) {
  EXPECT_STREQ(move_text_trace(&NO_MOVE, 0), "start");
}

// The long form names the side and the piece in full and leaves out the "=" for declining. A move
// through a middle square becomes two lines under one ply number, "9a." and "9b.", the second
// starting from the square where the first ended.
TEST_F(EnglishTest, LongTexts) {
  const struct {
    Move move;
    bool attacker;
    int ply;
    const char* text;
  } cases[] = {
      {make_move(8, S(4, 4), S(4, 3)), true, 1, "1. attacker Gold General 4d-4c"},
      {make_move(13, S(5, 10), S(5, 4), N, NONE, NONE, PROM), true, 3, "3. attacker Rook 5j-5d+"},
      {make_move(21, S(2, 1), S(1, 2)), false, 2, "2. defender King 2a-1b"},
      {make_move(19, S(7, 7), S(5, 5), S(6, 6)), true, 9,
       "9a. attacker Lion 7g-6f\n9b. attacker Lion 6f-5e"},
      {make_move(19, S(7, 7), S(7, 7), S(6, 6), NONE, 8), false, 4,
       "4a. defender Lion 7gx6f\n4b. defender Lion 6f-7g"},
      {make_move(8, S(4, 4), S(4, 3), N, 13), false, 6, "6. defender Gold General 4dx4c"},
  };
  for (const auto& c : cases) {
    Position p = position_after(c.move, c.attacker, c.ply);
    char b[LONG_TEXT_SIZE];
    EXPECT_EQ(move_text_long(&p, b), 1);
    EXPECT_STREQ(b, c.text);
  }
}

// ---- The diagram -----------------------------------------------------------------------

std::string diagram_text(const Position& p) {
  FILE* f = tmpfile();
  FILE* saved = out_fp;
  // out_fp is pointed at the temporary file as well, so output that goes through the global is
  // caught along with what goes to the argument. It is restored before the file is read.
  out_fp = f;
  print_board_diagram(&p, f);
  out_fp = saved;
  fflush(f);
  // The C standard requires a flush or a repositioning between writing to a stream and reading
  // from it; the rewind also brings reading back to the first byte.
  rewind(f);
  std::string text;
  char chunk[4096];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, n);
  // A file made by tmpfile is deleted when it is closed, so nothing needs clearing up.
  fclose(f);
  return text;
}

TEST_F(EnglishTest, DiagramWithUsiFilesAndRanks) {
  Position p{};
  for (uint8_t& cell : p.board) cell = CELL_EMPTY;
  p.board[S(12, 1)] = SIDE_DEFENDER | CODE_LANCE;
  p.board[S(5, 1)] = SIDE_DEFENDER | CODE_KING;
  p.board[S(1, 12)] = SIDE_ATTACKER | 34;
  p.board[S(7, 6)] = SIDE_ATTACKER | CODE_LION;
  p.board[S(6, 6)] = CELL_ROCK;
  const int saved_pair = diagram_pair_mode;
  // Mode 0 prints this board alone; the mode is a global and is put back straight after the call.
  diagram_pair_mode = 0;
  const std::string text = diagram_text(p);
  diagram_pair_mode = saved_pair;
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // Header, frame, twelve ranks, frame, header and a closing blank line make 17. This is an ASSERT
  // because the checks below index into the list.
  ASSERT_EQ(lines.size(), 17u);
  const std::string header = "    12 11 10  9  8  7  6  5  4  3  2  1";
  const std::string frame = "  +------------------------------------+";
  EXPECT_EQ(lines[0], header);
  EXPECT_EQ(lines[1], frame);
  EXPECT_EQ(lines[2], " a|  l  .  .  .  .  .  .  k  .  .  .  .| a");
  // Files run from 12 down to 1, three columns each after a margin of three, so file 7 starts at
  // column 3 + 5 * 3 = 18. That is where " Ln" stands, with the rock of file 6 next to it.
  EXPECT_EQ(lines[7], " f|  .  .  .  .  . Ln ##  .  .  .  .  .| f");
  // A three-character abbreviation fills its cell, so "+GB" touches the dot before it and the
  // frame after it.
  EXPECT_EQ(lines[13], " l|  .  .  .  .  .  .  .  .  .  .  .+GB| l");
  EXPECT_EQ(lines[14], frame);
  EXPECT_EQ(lines[15], header);
  EXPECT_EQ(lines[16], "");
  // The same 42 bytes a row takes in Japanese.
  for (size_t i = 2; i < 14; i++) EXPECT_EQ(lines[i].size(), 42u) << lines[i];
}

// ---- Reading English moves back ----------------------------------------------------------

// The published problem 詰め中将棋 第1図 and its published line, in Japanese
// and, worked out by hand, in English: the Pawn takes the Gold on 2d
// without promoting, the King steps to 1g, the Free King comes to 1f, the
// King takes it, the Lion jumps from 5c to 3e.
const char* const TUMECHU1 = "52奔 53獅 25歩 36歩, 13獅 24金 16玉 27と 38奔 28盲";
// Destination digits come first and the origin follows "<": 24歩生<25 is the Pawn from 2e to 2d,
// with 生 for declining promotion. 同玉<17 is the King from 1g taking on the square just moved to.
const char* const TUMECHU1_JA = "24歩生<25 17玉<16 16奔<52 同玉<17 35獅<53";
const char* const TUMECHU1_EN = "P2ex2d= K1f-1g FK5b-1f K1gx1f Ln5c-3e";

class EnglishLineTest : public EnglishTest {
 protected:
  SearchBench bench;
  std::vector<Move> line;

  // Returns the number of moves read, or -1 for a refused line, and leaves the moves in line. The
  // position is set up afresh and the stored text cleared on each call, so one test can read
  // several lines in turn.
  int read(int length, const char* text) {
    bench.set_up(TUMECHU1, length);
    clear_intended_line();
    add_intended_line(text);
    // The reader gets a buffer of the full LC_MAX_PLIES entries, whatever the length of the mate;
    // it is cut to the moves read afterwards.
    line.assign(LC_MAX_PLIES, NO_MOVE);
    int n = read_intended_line(line.data(), length, false);
    // A refusal gives -1, which must not reach resize, where it would turn into a huge unsigned
    // size.
    line.resize(n > 0 ? n : 0);
    return n;
  }
};

// Compares what a written move can state: piece, squares and promotion. Captured pieces and the
// other flag bits are left out, so a difference there goes unnoticed.
bool same_move(const Move& a, const Move& b) {
  return a.piece == b.piece && a.from == b.from && a.to == b.to && a.via == b.via &&
         (a.flags & MOVE_PROMOTES) == (b.flags & MOVE_PROMOTES);
}

TEST_F(EnglishLineTest, EnglishFormsReadAsTheJapaneseLine) {
  ASSERT_EQ(read(5, TUMECHU1_JA), 5);
  // A copy is needed because the next read overwrites line.
  const std::vector<Move> japanese = line;
  // The printed form; the abbreviation apart from its squares; lower case
  // and capital squares; "-" for a capture, no "="; the closing "(N moves)";
  // English and Japanese mixed.
  const char* const FORMS[] = {
      TUMECHU1_EN,
      "P 2ex2d= K 1f-1g FK 5b-1f K 1gx1f Ln 5c-3e",
      "p2ex2d k1f-1g fk5b-1f k1gx1f LN5C-3E",
      "P2e-2d K1f-1g FK5b-1f K1g-1f Ln5c-3e (5 moves)",
      "P2ex2d= 17玉<16 FK5b-1f 同玉<17 5c3e",
  };
  for (const char* text : FORMS) {
    SCOPED_TRACE(text);
    // Stops before the indexing below if the line came back shorter than five moves.
    ASSERT_EQ(read(5, text), 5);
    for (int k = 0; k < 5; k++) EXPECT_TRUE(same_move(line[k], japanese[k])) << "ply " << k + 1;
  }
  // Each move read prints as the hand-written English text.
  std::istringstream words(TUMECHU1_EN);
  for (int k = 0; k < 5; k++) {
    std::string word;
    words >> word;
    // The mate has an odd length, so the attacker makes the moves with even k; the ply counts from
    // 1.
    Position p = position_after(japanese[k], k % 2 == 0, k + 1);
    char b[SHORT_TEXT_SIZE];
    move_text_short_as(&p, b, LANG_EN);
    EXPECT_EQ(word, b) << "ply " << k + 1;
  }
  // The comparisons above only show that the forms agree with the Japanese reading; these checks
  // tie that reading to actual squares, so that a mistake common to both notations is caught.
  EXPECT_EQ(japanese[0].from, S(2, 5));
  EXPECT_EQ(japanese[0].to, S(2, 4));
  EXPECT_EQ(japanese[0].flags & MOVE_PROMOTES, 0);
}

// The line ends after two of the five plies and is still accepted, with a count of 2.
TEST_F(EnglishLineTest, LionsTwoStepDefenceReads) {
  // After the Pawn's move the Lion on 1c takes it on 2d and stops on 2e.
  ASSERT_EQ(read(5, "P2ex2d= Ln1cx2d-2e"), 2);
  EXPECT_EQ(line[1].piece, CODE_LION);
  EXPECT_EQ(line[1].from, S(1, 3));
  EXPECT_EQ(line[1].via, S(2, 4));
  EXPECT_EQ(line[1].to, S(2, 5));
}

TEST_F(EnglishLineTest, WrongPieceSquareOrPromotionIsRefused) {
  const char* const REFUSED[] = {
      "G2ex2d",          // no Gold stands on 2e
      "P2ex2c",          // the Pawn steps one square
      "P2ex2d= K1f-2g",  // the defender's own Tokin stands on 2g
      "Q2e-2d",          // no such piece
  };
  // In the third text the first move is good and the second is not. The answer is still -1, not 1:
  // one bad move refuses the whole line.
  for (const char* text : REFUSED) EXPECT_EQ(read(5, text), -1) << text;
}

// ---- Every example's line, printed in English, read back ----------------------------------

std::vector<std::string> words_of(const std::string& text) {
  // Reading with >> skips spaces and line breaks alike, so no word is ever empty and callers may
  // look at its first character.
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// Blank lines are kept as empty strings, which the fixed line count in first_printed_line relies
// on.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool ends_with(const std::string& line, const std::string& tail) {
  // The size is tested first because the subtraction would wrap round for a line shorter than the
  // tail.
  return line.size() >= tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
}

// A list of one move closes with "(1 move)".
bool closes_list(const std::string& line) { return ends_with(line, " moves)") || ends_with(line, " (1 move)"); }

// The moves of the first printed line: the lines after the diagram pair up
// to the closing "(N moves)", which is left out.
std::vector<std::string> first_printed_line(const std::string& out) {
  const std::vector<std::string> lines = lines_of(out);
  size_t i = 0;
  while (i < lines.size() && lines[i].find("Final position") == std::string::npos) i++;
  std::vector<std::string> moves;
  // Passes the caption and the 17 lines below it, the height of a diagram with its closing blank
  // line. A change to the diagram's height must be followed here. Without a caption the loop does
  // not run and the result is empty.
  for (i += 18; i < lines.size(); i++) {
    for (const std::string& w : words_of(lines[i])) moves.push_back(w);
    if (closes_list(lines[i])) break;
  }
  // The closing "(5 moves)" was split into two words, "(5" and "moves)", and both are dropped.
  if (moves.size() >= 2) moves.resize(moves.size() - 2);
  return moves;
}

// The moves of the check's "Intended:" line and its continuation lines.
std::vector<std::string> intended_line(const std::string& out) {
  const size_t at = out.find("\nIntended: ");
  if (at == std::string::npos) return {};
  // 11 is the length of the searched text, counting its leading newline, so the first line begins
  // with the first move.
  const std::vector<std::string> lines = lines_of(out.substr(at + 11));
  std::vector<std::string> moves;
  for (const std::string& line : lines) {
    for (const std::string& w : words_of(line)) moves.push_back(w);
    if (closes_list(line)) break;
  }
  if (moves.size() >= 2) moves.resize(moves.size() - 2);
  return moves;
}

// Puts single spaces between the words, so that two lists compare equal however the program
// wrapped its lines, and so that a list can be passed as one --line argument.
std::string joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& w : words) text += (text.empty() ? "" : " ") + w;
  return text;
}

// Uses a plain TEST because the program runs as a separate process: its language comes from
// --lang, not from the globals that the fixture sets.
TEST(EnglishLineRun, EveryExamplesLineReadsBack) {
  const char* const EXAMPLES[] = {
      "helpmate3",  "helpmate4", "helpmate4_ygg", "helpmate4_ymp", "helpstalemate3",
      "kinu01",     "kinu32",    "kirin_lion1",   "mate1",         "mate3",
      "mate5",      "mate7",     "nonchecking3",  "pit3",          "rock3",
      "tsukuri10",  "tumechu1",  "tumechu41",     "twokings3",
  };
  for (const char* name : EXAMPLES) {
    SCOPED_TRACE(name);
    const std::string problem = SOURCE_DIR + "/examples/" + name + ".txt";
    vorn_run::TempDir dir;
    const vorn_run::Result report = vorn_run::run(dir.path(), VORN_BINARY, {"--lang", "en", problem});
    const std::vector<std::string> printed = first_printed_line(report.out);
    // A failure here leaves the whole test, so the examples after this one are not run.
    ASSERT_FALSE(printed.empty()) << report.out;
    // A word must begin with a letter or the "+" of a promoted piece; a move left in Japanese
    // would begin with a digit or a multibyte character.
    for (const std::string& w : printed) EXPECT_TRUE(isalpha((unsigned char)w[0]) || w[0] == '+') << w;
    const vorn_run::Result check =
        vorn_run::run(dir.path(), VORN_BINARY, {"--lang", "en", problem, "--line", joined(printed)});
    EXPECT_TRUE(check.exited);
    // Status 1 is what a refused line gives, as RefusalListsThePiecesMovesInEnglish expects. Other
    // values are let through, since this test asks whether the line can be read and not what the
    // verdict on it is.
    EXPECT_NE(check.status, 1) << check.err;
    EXPECT_EQ(joined(intended_line(check.out)), joined(printed));
    EXPECT_NE(check.out.find("\nVerdict: "), std::string::npos);
  }
}

// The language of the line is recognised without --lang: the same English text is accepted in both
// runs and only the output differs.
TEST(EnglishLineRun, JapaneseReportReadsEnglishLine) {
  vorn_run::TempDir dir;
  const std::string problem = SOURCE_DIR + "/examples/tumechu1.txt";
  const vorn_run::Result english =
      vorn_run::run(dir.path(), VORN_BINARY, {"--lang", "en", problem, "--line", TUMECHU1_EN});
  const vorn_run::Result japanese =
      vorn_run::run(dir.path(), VORN_BINARY, {problem, "--line", TUMECHU1_EN});
  EXPECT_EQ(english.status, 0) << english.err;
  EXPECT_EQ(japanese.status, 0) << japanese.err;
  EXPECT_EQ(joined(intended_line(english.out)), TUMECHU1_EN);
  // In Japanese the section prints the line in the report's own notation.
  EXPECT_NE(japanese.out.find(vorn_run::convert(TUMECHU1_JA, "CP932", "UTF-8")), std::string::npos);
}

TEST(EnglishLineRun, SLinesOfTheProblemFileInEnglish) {
  vorn_run::TempDir dir;
  // Spreads the line over two entries, one with /S and one with /s, mixes in a spaced "K 1f-1g",
  // and breaks the position text at its comma. The byte search for the comma works in Shift-JIS
  // because the second byte of a character there is 0x40 or higher.
  const std::string problem = "/S P2ex2d= K 1f-1g\n/s FK5b-1f K1gx1f Ln5c-3e (5 moves)\n#5\n" +
                              std::string(TUMECHU1).replace(std::string(TUMECHU1).find(','), 1, " ,\n") +
                              "\n.\n";
  vorn_run::write_file(dir / "p.txt", problem);
  const vorn_run::Result run = vorn_run::run(dir.path(), VORN_BINARY, {"--lang", "en", "p.txt"});
  EXPECT_EQ(run.status, 0) << run.err;
  // The moves come back in the printed form, so "K 1f-1g" from the problem file has to appear as
  // "K1f-1g".
  EXPECT_EQ(joined(intended_line(run.out)), TUMECHU1_EN);
  EXPECT_NE(run.out.find("\nVerdict: the intended line is sound\n"), std::string::npos) << run.out;
}

TEST(EnglishLineRun, RefusalListsThePiecesMovesInEnglish) {
  vorn_run::TempDir dir;
  const std::string problem = SOURCE_DIR + "/examples/tumechu1.txt";
  const vorn_run::Result run =
      vorn_run::run(dir.path(), VORN_BINARY, {"--lang", "en", problem, "--line", "P2ex2c"});
  EXPECT_EQ(run.status, 1);
  // The Pawn on 2e has its one step, taking the Gold, with and without promoting.
  const size_t at = run.err.find("moves of that piece: ");
  ASSERT_NE(at, std::string::npos) << run.err;
  // 21 is the length of "moves of that piece: "; the list is taken from the rest of that one line.
  const std::vector<std::string> listed = words_of(lines_of(run.err.substr(at + 21))[0]);
  EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()),
            (std::set<std::string>{"P2ex2d=", "P2ex2d+"}));
  // The set above ignores order but would hide a move listed twice, which this count catches.
  EXPECT_EQ(listed.size(), 2u);
}

}  // namespace
