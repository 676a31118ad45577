// The piece table, the per-code piece information and the display texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "pieces.h"

namespace {

using Pairs = std::vector<std::pair<int, int>>;

// One kind as the rules of the game describe it: the attacker's displacements
// as "(dx,dy) ..." or "lion", flag letters and move-kind words.
struct KindRef {
  // Index into piece_table. It differs from the code once promoted kinds begin: row 22 holds code
  // 33.
  int row;
  // Index into piece_info, set_count and cell_text, where the two side bits may be added for
  // cell_text.
  int code;
  const char* name;
  // The position matters: the first alias is shown by default, the third after use_glyph_set_z()
  // and the fourth after use_glyph_set_k(). For the king the third is the defender's glyph.
  const char* aliases;  // separated by '|'
  // Must ascend by dx and then dy, because the rows are compared without sorting. Negative dy is
  // forward for the attacker, as in the pawn's (0,-1).
  const char* steps;
  const char* slides;
  const char* flags;
  const char* kinds;
  // A code, not a row, or -1 for a kind that does not promote. The pawn has 33 here, while its
  // table row stores 22.
  int promotes_to;
  // Pieces of both sides together; promoted kinds have 0 because they come from a piece already
  // counted.
  int set;
};

// Written out by hand instead of being derived from piece_table, so that a slip in the table shows
// up as a difference. Rows 1 to 42 each have one entry, with the three terrain kinds last.
const KindRef KINDS[] = {
    {1, 1, "歩兵", "歩|FU",
     "(0,-1)", "", "P W", "step", 33, 24},
    {2, 2, "仲人", "仲|CN",
     "(0,-1) (0,1)", "", "P W", "step", 34, 4},
    {3, 3, "香車", "香|KY",
     "", "(0,-1)", "P A", "slide", 35, 4},
    {4, 4, "反車", "反|HE",
     "", "(0,-1) (0,1)", "P A", "slide", 36, 4},
    {5, 5, "猛豹", "猛|MH|豹",
     "(-1,-1) (-1,1) (0,-1) (0,1) (1,-1) (1,1)", "", "P", "step", 37, 4},
    {6, 6, "銅将", "銅|DO",
     "(-1,-1) (0,-1) (0,1) (1,-1)", "", "P", "step", 38, 4},
    {7, 7, "銀将", "銀|GI",
     "(-1,-1) (-1,1) (0,-1) (1,-1) (1,1)", "", "P", "step", 39, 4},
    {8, 8, "金将", "金|KI",
     "(-1,-1) (-1,0) (0,-1) (0,1) (1,-1) (1,0)", "", "P", "step", 40, 4},
    {9, 9, "盲虎", "盲|MK|虎",
     "(-1,-1) (-1,0) (-1,1) (0,1) (1,-1) (1,0) (1,1)", "", "P A", "step", 41, 4},
    {10, 10, "横行", "横|OG",
     "(0,-1) (0,1)", "(-1,0) (1,0)", "P", "step slide", 42, 4},
    {11, 11, "竪行", "竪|JG",
     "(-1,0) (1,0)", "(0,-1) (0,1)", "P", "step slide", 43, 4},
    {12, 12, "角行", "角|KA",
     "", "(-1,-1) (-1,1) (1,-1) (1,1)", "P A", "slide", 44, 4},
    {13, 13, "飛車", "飛|HI",
     "", "(-1,0) (0,-1) (0,1) (1,0)", "P A", "slide", 45, 4},
    {14, 14, "龍馬", "馬|UM",
     "(-1,0) (0,-1) (0,1) (1,0)", "(-1,-1) (-1,1) (1,-1) (1,1)", "P A", "step slide", 46, 4},
    {15, 15, "龍王", "龍|RY",
     "(-1,-1) (-1,1) (1,-1) (1,1)", "(-1,0) (0,-1) (0,1) (1,0)", "P A", "step slide", 47, 4},
    {16, 16, "麒麟", "麒|KR",
     "(-2,0) (-1,-1) (-1,1) (0,-2) (0,2) (1,-1) (1,1) (2,0)", "", "P L", "step", 48, 2},
    {17, 17, "鳳凰", "鳳|HO",
     "(-2,-2) (-2,2) (-1,0) (0,-1) (0,1) (1,0) (2,-2) (2,2)", "", "P", "step", 49, 2},
    {18, 18, "奔王", "奔|HN",
     "", "(-1,-1) (-1,0) (-1,1) (0,-1) (0,1) (1,-1) (1,0) (1,1)", "", "slide", -1, 2},
    {19, 19, "獅子", "獅|SS",
     "lion", "", "L", "lion", -1, 2},
    {20, 20, "酔象", "酔|SZ|象|醉",
     "(-1,-1) (-1,0) (-1,1) (0,-1) (1,-1) (1,0) (1,1)", "", "P A", "step", 52, 2},
    {21, 21, "王将", "王|OU|玉|GY",
     "(-1,-1) (-1,0) (-1,1) (0,-1) (0,1) (1,-1) (1,0) (1,1)", "", "R", "step", -1, 2},
    {22, 33, "と金", "と|PTO",
     "(-1,-1) (-1,0) (0,-1) (0,1) (1,-1) (1,0)", "", "D", "step", -1, 0},
    {23, 34, "酔象(成仲)", "卆|PSZ|豕|卒",
     "(-1,-1) (-1,0) (-1,1) (0,-1) (1,-1) (1,0) (1,1)", "", "D", "step", -1, 0},
    {24, 35, "白駒", "白|PHK|駒",
     "", "(-1,-1) (0,-1) (0,1) (1,-1)", "D", "slide", -1, 0},
    {25, 36, "鯨鯢", "鯨|PKG",
     "", "(-1,1) (0,-1) (0,1) (1,1)", "D", "slide", -1, 0},
    {26, 37, "チョロ角", "ク|PKA",
     "", "(-1,-1) (-1,1) (1,-1) (1,1)", "D", "slide", -1, 0},
    {27, 38, "横行(成銅)", "黄|POG",
     "(0,-1) (0,1)", "(-1,0) (1,0)", "D", "step slide", -1, 0},
    {28, 39, "竪行(成銀)", "立|PJG",
     "(-1,0) (1,0)", "(0,-1) (0,1)", "D", "step slide", -1, 0},
    {29, 40, "金飛車", "ヒ|PHI",
     "", "(-1,0) (0,-1) (0,1) (1,0)", "D", "slide", -1, 0},
    {30, 41, "飛鹿", "鹿|PHR",
     "(-1,-1) (-1,0) (-1,1) (1,-1) (1,0) (1,1)", "(0,-1) (0,1)", "D", "step slide", -1, 0},
    {31, 42, "奔猪", "猪|PHC",
     "", "(-1,-1) (-1,0) (-1,1) (1,-1) (1,0) (1,1)", "D", "slide", -1, 0},
    {32, 43, "飛牛", "牛|PHG",
     "", "(-1,-1) (-1,1) (0,-1) (0,1) (1,-1) (1,1)", "D", "slide", -1, 0},
    {33, 44, "龍馬(成角)", "マ|PUM",
     "(-1,0) (0,-1) (0,1) (1,0)", "(-1,-1) (-1,1) (1,-1) (1,1)", "D", "step slide", -1, 0},
    {34, 45, "龍王(成飛)", "リ|PRY",
     "(-1,-1) (-1,1) (1,-1) (1,1)", "(-1,0) (0,-1) (0,1) (1,0)", "D", "step slide", -1, 0},
    {35, 46, "角鷹", "鷹|PTK",
     "(0,-2) (0,-1)", "(-1,-1) (-1,0) (-1,1) (0,1) (1,-1) (1,0) (1,1)", "D", "lion slide", -1, 0},
    {36, 47, "飛鷲", "鷲|PHJ",
     "(-2,-2) (-1,-1) (1,-1) (2,-2)", "(-1,0) (-1,1) (0,-1) (0,1) (1,0) (1,1)", "D", "lion slide", -1, 0},
    {37, 48, "獅子(成麒)", "師|PSS",
     "lion", "", "D L", "lion", -1, 0},
    {38, 49, "奔王(成鳳)", "本|PHO",
     "", "(-1,-1) (-1,0) (-1,1) (0,-1) (0,1) (1,-1) (1,0) (1,1)", "D", "slide", -1, 0},
    {39, 52, "太子", "太|PTS",
     "(-1,-1) (-1,0) (-1,1) (0,-1) (0,1) (1,-1) (1,0) (1,1)", "", "R D", "step", -1, 0},
    {40, 0, "空", "・|  |　",
     "", "", "T", "", -1, 144},
    {41, 62, "岩（着手、通過不可領域）", "●|RK|岩",
     "", "", "T", "", -1, 144},
    {42, 63, "穽（着手不可、通過可能領域）", "○|PT|穽",
     "", "", "T", "", -1, 144},
};

// Turns the reference text into pairs in the order written. An empty text gives an empty list,
// which is what a kind without steps or slides needs.
Pairs parse_pairs(const std::string& text) {
  Pairs out;
  if (text == "lion") {
    // With dx in the outer loop the 24 squares come out already ascending. The centre is left out,
    // since (0,0) is the terminator of the table's lists.
    for (int dx = -2; dx <= 2; dx++)
      for (int dy = -2; dy <= 2; dy++)
        if (dx || dy) out.push_back({dx, dy});
    return out;
  }
  std::istringstream in(text);
  std::string item;
  while (in >> item) {
    int dx = 0, dy = 0;
    // A pair must not contain blanks, because the stream splits on them. A malformed item fails
    // the test here but is still added with whatever was read.
    EXPECT_EQ(std::sscanf(item.c_str(), "(%d,%d)", &dx, &dy), 2) << item;
    out.push_back({dx, dy});
  }
  return out;
}

// Negating dy reverses the order among pairs of equal dx, so the list has to be sorted again:
// (-1,-1) (-1,1) becomes (-1,1) (-1,-1) before the sort. The list is taken by value, leaving the
// caller's copy for the attacker's comparison.
Pairs mirror(Pairs list) {
  for (auto& p : list) p.second = -p.second;
  std::sort(list.begin(), list.end());
  return list;
}

// Reads a displacement list up to its terminator; every limit must be 0.
Pairs table_pairs(const Displacement* list) {
  Pairs out;
  EXPECT_NE(list, nullptr);
  // The expectation above does not stop the function, so a null list must be turned away before
  // the loop reads it.
  if (!list) return out;
  // Both parts must be zero to end the list; a straight move such as (0,-1) has one zero and goes
  // on.
  for (; list->dx || list->dy; list++) {
    EXPECT_EQ(list->limit, 0);
    out.push_back({list->dx, list->dy});
  }
  return out;
}

// Gives the flags as piece_table holds them. KF_DEFINED is not among them, because it is found in
// the piece_info records and the tests add it there.
uint32_t flags_of(const std::string& letters) {
  uint32_t flags = KF_PIECE;
  for (char c : letters) {
    switch (c) {
      case 'R': flags |= KF_ROYAL; break;
      case 'P': flags |= KF_CAN_PROMOTE; break;
      case 'D': flags |= KF_PROMOTED; break;
      case 'A': flags |= KF_PROMOTE_ALWAYS; break;
      case 'L': flags |= KF_LION_LIKE; break;
      case 'W': flags |= KF_PAWN_LIKE; break;
      // Terrain replaces the piece flag set at the start instead of adding to it, so a cell kind
      // is never both.
      case 'T': flags = (flags & ~KF_PIECE) | KF_TERRAIN; break;
      default: break;
    }
  }
  return flags;
}

// "step slide" sets both bits and an empty text gives 0, as terrain needs. Any word other than
// step or lion counts as a slide, so a misspelt word is not reported here.
uint32_t kinds_of(const std::string& words) {
  uint32_t kinds = 0;
  std::istringstream in(words);
  std::string w;
  while (in >> w) kinds |= w == "step" ? MK_STEP : w == "lion" ? MK_LION : MK_SLIDE;
  return kinds;
}

// Keeps blanks and empty parts as they are, which matters for the empty cell, where one alias
// consists of two blanks.
std::vector<std::string> split_aliases(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t bar; (bar = text.find('|', start)) != std::string::npos; start = bar + 1)
    out.push_back(text.substr(start, bar - start));
  // The part after the last bar, or the whole text if it has no bar, so n bars give n + 1 aliases.
  out.push_back(text.substr(start));
  return out;
}

// The table's list ends with a null pointer; comparing the whole vectors therefore also checks the
// number of aliases.
std::vector<std::string> table_aliases(const char* const* list) {
  std::vector<std::string> out;
  for (; *list; list++) out.push_back(*list);
  return out;
}

// The second range is the first with the promotion bit: 22 | 32 is 54 and 29 | 32 is 61. These
// codes have records but no entry in KINDS.
bool is_withheld(int code) {
  return (code >= 22 && code <= 29) || (code >= 54 && code <= 61);
}

// Builds the tables once for the whole test binary and refreshes the
// catalogue, which resets the records and texts that a test may change.
class PiecesCatalogue : public ::testing::Test {
 protected:
  void SetUp() override {
    // A missing pawn record is taken as the sign that the move tables are still to be built.
    if (!piece_info[CODE_PAWN]) build_move_tables();
    build_piece_catalogue();
  }
  // Rebuilding here as well keeps a glyph switch from reaching later tests that do not use this
  // fixture.
  void TearDown() override { build_piece_catalogue(); }
};

}  // namespace

TEST(PiecesTable, RowsMatchTheRulesOfEachKind) {
  // A dropped entry would otherwise go unnoticed, since the loop checks just the rows that are
  // listed.
  ASSERT_EQ(sizeof KINDS / sizeof KINDS[0], 42u);
  for (const KindRef& k : KINDS) {
    SCOPED_TRACE(k.name);
    const PieceRow& r = piece_table[k.row];
    EXPECT_EQ(code_of_row(k.row), k.code);
    EXPECT_STREQ(r.name, k.name);
    EXPECT_EQ(table_aliases(r.aliases), split_aliases(k.aliases));
    const Pairs steps = parse_pairs(k.steps), slides = parse_pairs(k.slides);
    EXPECT_EQ(table_pairs(r.attacker_steps), steps);
    EXPECT_EQ(table_pairs(r.attacker_slides), slides);
    // The defender's lists have no reference text of their own: they must equal the attacker's
    // with dy negated and the order restored.
    EXPECT_EQ(table_pairs(r.defender_steps), mirror(steps));
    EXPECT_EQ(table_pairs(r.defender_slides), mirror(slides));
    EXPECT_EQ(r.piece_flags, flags_of(k.flags));
    EXPECT_EQ(r.move_kinds, kinds_of(k.kinds));
    EXPECT_EQ(r.set_count, k.set);
    if (k.promotes_to < 0) {
      EXPECT_EQ(r.promoted_row, -1);
    } else {
      // Stops the test before a missing row is used as an index on the next line.
      ASSERT_GT(r.promoted_row, 0);
      EXPECT_EQ(code_of_row(r.promoted_row), k.promotes_to);
      // A check on the reference entry itself: for the pawn, 1 | 32 is 33.
      EXPECT_EQ(k.promotes_to, k.code | PROMOTE_BIT);
    }
  }
}

TEST(PiecesTable, DisplacementListsAscendInBothSides) {
  for (int row = 1; row < PIECE_ROWS; row++) {
    const PieceRow& r = piece_table[row];
    for (const Displacement* list :
         {r.attacker_steps, r.defender_steps, r.attacker_slides, r.defender_slides}) {
      const Pairs p = table_pairs(list);
      EXPECT_TRUE(std::is_sorted(p.begin(), p.end())) << r.name;
      // is_sorted accepts equal neighbours, so duplicates need this separate search; in a sorted
      // list they are adjacent.
      EXPECT_EQ(std::adjacent_find(p.begin(), p.end()), p.end()) << r.name;
    }
  }
}

// A literal list, so that this one case does not depend on mirror(). The diagonals change places
// in pairs, and the forward step (0,-1) becomes (0,1).
TEST(PiecesTable, SilverDefenderStepsAreTheMirroredList) {
  const Pairs expected = {{-1, -1}, {-1, 1}, {0, 1}, {1, -1}, {1, 1}};
  EXPECT_EQ(table_pairs(piece_table[7].defender_steps), expected);
}

TEST(PiecesTable, CodeListsHoldTheAssignedCodesInOrder) {
  std::vector<int> info, tables;
  for (int c = 0; c < CODE_COUNT; c++) {
    // 50, 51 and 53 would be the promoted forms of 18, 19 and 21, which do not promote. The
    // withheld codes count as assigned and belong in both lists.
    const bool unassigned = (c >= 30 && c <= 32) || c == 50 || c == 51 || c == 53;
    if (!unassigned) info.push_back(c);
    if (!unassigned && c != 0 && c != CELL_ROCK && c != CELL_PIT) tables.push_back(c);
  }
  std::vector<int> got_info, got_tables;
  // 255 ends both lists and is not included in INFO_CODE_COUNT or TABLE_CODE_COUNT.
  for (int i = 0; info_codes[i] != 255; i++) got_info.push_back(info_codes[i]);
  for (int i = 0; table_codes[i] != 255; i++) got_tables.push_back(table_codes[i]);
  EXPECT_EQ(got_info, info);
  EXPECT_EQ(got_tables, tables);
  EXPECT_EQ(got_info.size(), size_t(INFO_CODE_COUNT));
  EXPECT_EQ(got_tables.size(), size_t(TABLE_CODE_COUNT));
}

TEST_F(PiecesCatalogue, RecordsExistExactlyForTheAssignedCodes) {
  for (int c = 0; c < CODE_COUNT; c++) {
    // Searching INFO_CODE_COUNT entries leaves the 255 at the end out of the comparison.
    const bool listed = std::find(info_codes, info_codes + INFO_CODE_COUNT, c) !=
                        info_codes + INFO_CODE_COUNT;
    EXPECT_EQ(piece_info[c] != nullptr, listed) << "code " << c;
  }
  EXPECT_EQ(piece_info[30], nullptr);
  ASSERT_NE(piece_info[0], nullptr);
  EXPECT_TRUE(piece_info[0]->piece_flags & KF_TERRAIN);
  // Rock and pit are defined kinds without being pieces, so KF_DEFINED alone does not tell that a
  // record can move; the missing handler shows the same.
  for (int c : {CELL_ROCK, CELL_PIT}) {
    ASSERT_NE(piece_info[c], nullptr);
    EXPECT_FALSE(piece_info[c]->piece_flags & KF_PIECE);
    EXPECT_TRUE(piece_info[c]->piece_flags & KF_DEFINED);
    EXPECT_EQ(piece_info[c]->handlers.attacker_step_marks, nullptr);
  }
}

TEST_F(PiecesCatalogue, RecordsCopyTheirRow) {
  for (const KindRef& k : KINDS) {
    SCOPED_TRACE(k.name);
    const PieceInfo* info = piece_info[k.code];
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->table_index, k.row);
    EXPECT_STREQ(info->name, k.name);
    // Compares pointers, not texts: the record must have a name of its own, equal to the row's but
    // stored elsewhere.
    EXPECT_NE(info->name, piece_table[k.row].name);
    EXPECT_EQ(info->piece_flags, flags_of(k.flags) | KF_DEFINED);
    EXPECT_EQ(info->move_kinds, kinds_of(k.kinds));
  }
}

// Slots are run-wide: one taken by an earlier test keeps its kind, so only
// the free ones are checked here.
TEST_F(PiecesCatalogue, FreeWithheldSlotsHaveNoTexts) {
  for (int c = 0; c < CODE_COUNT; c++) {
    if (!is_withheld(c)) continue;
    ASSERT_NE(piece_info[c], nullptr) << c;
    // KF_DEFINED marks a slot that has been taken; a free one has a record without that flag, with
    // table index 0 and no text for either side.
    if (piece_info[c]->piece_flags & KF_DEFINED) continue;
    EXPECT_EQ(piece_info[c]->table_index, 0) << c;
    EXPECT_EQ(cell_text[c], nullptr) << c;
    EXPECT_EQ(cell_text[SIDE_ATTACKER | c], nullptr) << c;
    EXPECT_EQ(cell_text[SIDE_DEFENDER | c], nullptr) << c;
  }
}

// Unpromoted codes are below 32, so setting the bit is the same as adding: kirin 16 gives 48 and
// drunk elephant 20 gives 52.
TEST_F(PiecesCatalogue, PromotionAddsThirtyTwo) {
  ASSERT_NE(piece_info[CODE_KIRIN | PROMOTE_BIT], nullptr);
  EXPECT_EQ(CODE_KIRIN | PROMOTE_BIT, CODE_LION2);
  EXPECT_STREQ(piece_info[CODE_LION2]->name, "獅子(成麒)");
  EXPECT_TRUE(piece_info[CODE_LION2]->piece_flags & KF_LION_LIKE);
  EXPECT_EQ(CODE_DRUNK_ELEPHANT | PROMOTE_BIT, CODE_PRINCE);
  EXPECT_STREQ(piece_info[CODE_PRINCE]->name, "太子");
  EXPECT_TRUE(piece_info[CODE_PRINCE]->piece_flags & KF_ROYAL);
  for (int c : {18, CODE_LION, CODE_KING}) {
    EXPECT_FALSE(piece_info[c]->piece_flags & KF_CAN_PROMOTE) << c;
    // Code that looks up a promoted record must check KF_CAN_PROMOTE first or accept null: 18 | 32
    // is 50, which has no record.
    EXPECT_EQ(piece_info[c | PROMOTE_BIT], nullptr) << c;
  }
  for (int row = 1; row < PIECE_ROWS; row++) {
    const PieceRow& r = piece_table[row];
    // Tested in both directions: a flag without a target row fails, and so does a row without the
    // flag.
    EXPECT_EQ(r.promoted_row >= 0, bool(r.piece_flags & KF_CAN_PROMOTE)) << r.name;
    if (r.promoted_row < 0) continue;
    EXPECT_TRUE(piece_table[r.promoted_row].piece_flags & KF_PROMOTED) << r.name;
  }
}

TEST_F(PiecesCatalogue, SetCountsCoverUnpromotedCodesOnly) {
  EXPECT_EQ(set_count[1], 24);
  EXPECT_EQ(set_count[21], 2);
  EXPECT_EQ(set_count[33], 0);
  EXPECT_EQ(set_count[CODE_PRINCE], 0);
  EXPECT_EQ(set_count[0], 144);
  EXPECT_EQ(set_count[CELL_ROCK], 144);
  EXPECT_EQ(set_count[CELL_PIT], 144);
  int total = 0;
  // 24 pawns, 14 kinds of 4 and 6 kinds of 2: 24 + 56 + 12 = 92.
  for (int c = 1; c <= 21; c++) total += set_count[c];
  EXPECT_EQ(total, 92);  // 46 pieces on each side of a full game
  for (int c = 22; c < CELL_ROCK; c++) EXPECT_EQ(set_count[c], 0) << c;
}

// A piece has three texts: the bare glyph under its code and one for each side with a mark in
// front. Royal pieces use "_" and "~" where others use a blank and "v". Terrain has one text,
// whose blank is already part of it.
TEST_F(PiecesCatalogue, DisplayTextsOfPiecesAndTerrain) {
  const struct {
    int cell;
    const char* text;
  } cases[] = {
      {1, "歩"},
      {SIDE_ATTACKER | 1, " 歩"},
      {SIDE_DEFENDER | 1, "v歩"},
      {CODE_KING, "王"},
      {SIDE_ATTACKER | CODE_KING, "_王"},
      {SIDE_DEFENDER | CODE_KING, "~玉"},
      {SIDE_ATTACKER | CODE_PRINCE, "_太"},
      {SIDE_DEFENDER | CODE_PRINCE, "~太"},
      {SIDE_DEFENDER | CODE_LION2, "v師"},
      {SIDE_ATTACKER | 37, " ク"},
      {CELL_EMPTY, " ・"},
      {CELL_ROCK, " ●"},
      {CELL_PIT, " ○"},
  };
  for (const auto& c : cases) {
    ASSERT_NE(cell_text[c.cell], nullptr) << c.cell;
    EXPECT_STREQ(cell_text[c.cell], c.text) << c.cell;
  }
  for (int c : {CELL_EMPTY, CELL_ROCK, CELL_PIT}) {
    EXPECT_EQ(cell_text[SIDE_ATTACKER | c], nullptr) << c;
    EXPECT_EQ(cell_text[SIDE_DEFENDER | c], nullptr) << c;
  }
  for (int c : {30, 31, 32, 50, 51, 53}) EXPECT_EQ(cell_text[SIDE_ATTACKER | c], nullptr) << c;
  EXPECT_STREQ(defender_king_name, "玉将");
  EXPECT_STREQ(defender_king_abbrev, "玉");
}

TEST_F(PiecesCatalogue, EveryPieceShowsItsFirstAliasWithASideMark) {
  for (const KindRef& k : KINDS) {
    // Terrain does not fit the rule below, having a blank in its bare text and null for both
    // sides.
    if (std::string(k.flags).find('T') != std::string::npos) continue;
    SCOPED_TRACE(k.name);
    const std::string alias = split_aliases(k.aliases)[0];
    const bool royal = std::string(k.flags).find('R') != std::string::npos;
    // The king is the one kind whose glyph depends on the side: from "王|OU|玉|GY" the attacker
    // shows the first alias and the defender the third.
    const std::string defender_alias =
        k.code == CODE_KING ? split_aliases(k.aliases)[2] : alias;
    EXPECT_EQ(std::string(cell_text[k.code]), alias);
    EXPECT_EQ(std::string(cell_text[SIDE_ATTACKER | k.code]), (royal ? "_" : " ") + alias);
    EXPECT_EQ(std::string(cell_text[SIDE_DEFENDER | k.code]),
              (royal ? "~" : "v") + defender_alias);
  }
}

// The switch must reach all three texts of a code, not just the bare glyph, and must keep the side
// marks.
TEST_F(PiecesCatalogue, GlyphSetZUsesTheThirdAlias) {
  use_glyph_set_z();
  const struct {
    int code;
    const char* glyph;
  } cases[] = {{5, "豹"}, {9, "虎"}, {20, "象"}, {34, "豕"}, {35, "駒"}};
  for (const auto& c : cases) {
    EXPECT_STREQ(cell_text[c.code], c.glyph);
    EXPECT_EQ(std::string(cell_text[SIDE_ATTACKER | c.code]), std::string(" ") + c.glyph);
    EXPECT_EQ(std::string(cell_text[SIDE_DEFENDER | c.code]), std::string("v") + c.glyph);
  }
  // The pawn has two aliases and so keeps its first; the defender's king already showed its third.
  // The full name does not follow the glyph set.
  EXPECT_STREQ(cell_text[SIDE_DEFENDER | 1], "v歩");
  EXPECT_STREQ(cell_text[SIDE_DEFENDER | CODE_KING], "~玉");
  EXPECT_STREQ(piece_info[20]->name, "酔象");
}

// SetUp has restored the default glyphs, so this switch does not start from set Z.
TEST_F(PiecesCatalogue, GlyphSetKUsesTheFourthAlias) {
  use_glyph_set_k();
  EXPECT_STREQ(cell_text[20], "醉");
  EXPECT_STREQ(cell_text[SIDE_ATTACKER | 20], " 醉");
  EXPECT_STREQ(cell_text[SIDE_DEFENDER | 34], "v卒");
  // Codes 5 and 35 have three aliases: without a fourth they keep the first and do not fall back
  // to the third.
  EXPECT_STREQ(cell_text[5], "猛");
  EXPECT_STREQ(cell_text[35], "白");
}

// The switch has to change the text in place. Anyone who took the pointer earlier then sees the
// new glyph without asking again.
TEST_F(PiecesCatalogue, GlyphSwitchReachesTextsSharedEarlier) {
  const char* shared = cell_text[SIDE_DEFENDER | 9];
  use_glyph_set_z();
  EXPECT_EQ(cell_text[SIDE_DEFENDER | 9], shared);
  EXPECT_STREQ(shared, "v虎");
}
