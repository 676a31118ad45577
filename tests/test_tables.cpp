// Destination lists, rays, reach boards, line maps and adjacency boards.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pieces.h"

namespace {

using Squares = std::vector<int>;

// Collects squares up to the 255 that ends a list. A null list is reported as a failure but gives
// an empty result, so the test goes on instead of reading through it.
Squares read_list(const uint8_t* list) {
  Squares out;
  EXPECT_NE(list, nullptr);
  if (!list) return out;
  for (; *list != 255; list++) out.push_back(*list);
  return out;
}

// The outer array ends at a null pointer, while a ray inside it ends at 255. An empty ray is kept
// as an empty entry, so no rays and one empty ray are different results.
std::vector<Squares> read_rays(uint8_t* const* rays) {
  std::vector<Squares> out;
  EXPECT_NE(rays, nullptr);
  if (!rays) return out;
  for (; *rays; rays++) out.push_back(read_list(*rays));
  return out;
}

// Turns a board of 0 and 1 bytes into its marked squares. They come out in ascending order, so an
// expected list has to be ascending too.
Squares marked(const uint8_t* board) {
  Squares out;
  for (int s = 0; s < SQUARE_SLOTS; s++) {
    EXPECT_LE(board[s], 1) << s;
    if (board[s]) out.push_back(s);
  }
  return out;
}

// Squares reached from (x, y) by the displacements, walked on coordinates.
Squares expected_steps(const Displacement* list, int x, int y) {
  Squares out;
  for (; list->dx || list->dy; list++) {
    const int tx = x + list->dx, ty = y + list->dy;
    // The edge test has to be made on the coordinates: from square 11 (x 0, y 11) a step of dy 1
    // would give 12, which is a real square, (1, 0).
    if (tx >= 0 && tx < 12 && ty >= 0 && ty < 12) out.push_back(tx * 12 + ty);
  }
  return out;
}

std::vector<Squares> expected_rays(const Displacement* list, int x, int y) {
  std::vector<Squares> out;
  for (; list->dx || list->dy; list++) {
    Squares ray;
    for (int tx = x + list->dx, ty = y + list->dy; tx >= 0 && tx < 12 && ty >= 0 && ty < 12;
         tx += list->dx, ty += list->dy)
      ray.push_back(tx * 12 + ty);
    // A direction that leaves the board at its first step adds no entry, just as the built array
    // holds no ray for an attacker's Lance on square 0.
    if (!ray.empty()) out.push_back(ray);
  }
  return out;
}

Squares sorted_union(const std::vector<Squares>& parts) {
  std::vector<int> seen(SQUARE_SLOTS, 0);
  for (const Squares& p : parts)
    for (int s : p) seen[s] = 1;
  Squares out;
  for (int s = 0; s < SQUARE_SLOTS; s++)
    if (seen[s]) out.push_back(s);
  return out;
}

const Displacement* steps_of(int side, int code) {
  const PieceRow& r = piece_table[piece_info[code]->table_index];
  return side == TBL_ATTACKER ? r.attacker_steps : r.defender_steps;
}

const Displacement* slides_of(int side, int code) {
  const PieceRow& r = piece_table[piece_info[code]->table_index];
  return side == TBL_ATTACKER ? r.attacker_slides : r.defender_slides;
}

// The null test has to come first, as a code may have no entry. Both flags are needed for a code
// to count as a piece with tables.
bool has_table(int code) {
  const PieceInfo* info = piece_info[code];
  return info && (info->piece_flags & KF_DEFINED) && (info->piece_flags & KF_PIECE);
}

// The tables are globals shared by the tests in a process. An unset Pawn entry is taken to mean
// that nothing is built yet, so the full build runs once and is skipped after that.
class TablesBuilt : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!piece_info[CODE_PAWN]) build_move_tables();
  }
};

Squares range(int first, int last, int step) {
  Squares out;
  for (int s = first; s <= last; s += step) out.push_back(s);
  return out;
}

}  // namespace

// Squares are x * 12 + y, and the attacker moves toward smaller y: the Lance on 7 runs from 6 down
// to 0. The Kirin on 0 reaches 2, 13 and 24, that is (0, 2), (1, 1) and (2, 0).
TEST_F(TablesBuilt, ExamplesFromTheRules) {
  EXPECT_EQ(read_rays(slide_rays[TBL_ATTACKER][CODE_LANCE][7]),
            std::vector<Squares>({{6, 5, 4, 3, 2, 1, 0}}));
  EXPECT_TRUE(read_rays(slide_rays[TBL_ATTACKER][CODE_LANCE][0]).empty());
  EXPECT_EQ(read_list(step_targets[TBL_ATTACKER][CODE_KIRIN][0]), Squares({2, 13, 24}));
  EXPECT_EQ(read_rays(slide_rays[TBL_ATTACKER][13][0]),
            std::vector<Squares>({range(1, 11, 1), range(12, 132, 12)}));
  EXPECT_TRUE(read_list(step_targets[TBL_ATTACKER][CODE_PAWN][0]).empty());
  EXPECT_EQ(read_list(step_targets[TBL_DEFENDER][CODE_PAWN][0]), Squares({1}));
  // From 13, which is (1, 1), the two-square area around the Lion is clipped to x and y from 0 to
  // 3: 16 squares less its own leave 15.
  EXPECT_EQ(read_list(step_targets[TBL_ATTACKER][CODE_LION][13]),
            Squares({0, 1, 2, 3, 12, 14, 15, 24, 25, 26, 27, 36, 37, 38, 39}));
  EXPECT_EQ(marked(reach_board[12][0]), range(13, 143, 13));
  EXPECT_EQ(marked(adjacent_board[0]), Squares({1, 12, 13}));
}

TEST_F(TablesBuilt, DefenderListsRunTheOtherWay) {
  // A defender's Lance on 7 looks down the file toward rank 12.
  EXPECT_EQ(read_rays(slide_rays[TBL_DEFENDER][CODE_LANCE][7]),
            std::vector<Squares>({{8, 9, 10, 11}}));
  // The Horned Falcon's jumps point forward for each side.
  const int s = square_of(5, 6);
  // The targets lie one and two squares to either side of 66, which is x 5, y 6.
  EXPECT_EQ(read_list(step_targets[TBL_ATTACKER][CODE_HORNED_FALCON][s]), Squares({64, 65}));
  EXPECT_EQ(read_list(step_targets[TBL_DEFENDER][CODE_HORNED_FALCON][s]), Squares({67, 68}));
}

TEST_F(TablesBuilt, NoSquareEntriesFindNothing) {
  for (int i = 0; table_codes[i] != 255; i++) {
    const int c = table_codes[i];
    if (!has_table(c)) continue;
    SCOPED_TRACE(c);
    const uint32_t kinds = piece_info[c]->move_kinds;
    for (int side : {TBL_ATTACKER, TBL_DEFENDER}) {
      if (kinds & (MK_STEP | MK_LION)) {
        EXPECT_TRUE(read_list(step_targets[side][c][NO_SQUARE]).empty());
      }
      // The slide entry for NO_SQUARE is an array with one empty ray, not an array without rays as
      // for the Lance on 0.
      if (kinds & MK_SLIDE) {
        EXPECT_EQ(read_rays(slide_rays[side][c][NO_SQUARE]), std::vector<Squares>({{}}));
      }
    }
    EXPECT_TRUE(marked(reach_board[c][NO_SQUARE]).empty());
  }
  EXPECT_TRUE(marked(adjacent_board[NO_SQUARE]).empty());
  EXPECT_TRUE(marked(line_map[NO_SQUARE]).empty());
}

// Vectors compare element by element, so this checks the order of targets and rays as well as
// their contents. Kinds without steps or slides must have null entries, not empty lists.
TEST_F(TablesBuilt, EveryListMatchesItsDisplacementsInOrder) {
  for (int i = 0; table_codes[i] != 255; i++) {
    const int c = table_codes[i];
    if (!has_table(c)) continue;
    const uint32_t kinds = piece_info[c]->move_kinds;
    for (int side : {TBL_ATTACKER, TBL_DEFENDER}) {
      for (int s = 0; s < BOARD_SQUARES; s++) {
        SCOPED_TRACE(testing::Message() << "code " << c << " side " << side << " square " << s);
        const int x = s / 12, y = s % 12;
        if (kinds & (MK_STEP | MK_LION))
          EXPECT_EQ(read_list(step_targets[side][c][s]), expected_steps(steps_of(side, c), x, y));
        else
          EXPECT_EQ(step_targets[side][c][s], nullptr);
        if (kinds & MK_SLIDE)
          EXPECT_EQ(read_rays(slide_rays[side][c][s]), expected_rays(slides_of(side, c), x, y));
        else
          EXPECT_EQ(slide_rays[side][c][s], nullptr);
      }
    }
  }
}

// The displacement lists are walked without looking at move_kinds, so a piece that does not slide
// still needs a slide list ending in 0, 0. A square reached by both a step and a ray counts once.
TEST_F(TablesBuilt, ReachBoardIsTheUnionOfTheAttackerLists) {
  for (int i = 0; table_codes[i] != 255; i++) {
    const int c = table_codes[i];
    if (!has_table(c)) continue;
    for (int s = 0; s < BOARD_SQUARES; s++) {
      const int x = s / 12, y = s % 12;
      std::vector<Squares> parts = expected_rays(slides_of(TBL_ATTACKER, c), x, y);
      parts.push_back(expected_steps(steps_of(TBL_ATTACKER, c), x, y));
      EXPECT_EQ(marked(reach_board[c][s]), sorted_union(parts)) << "code " << c << " square " << s;
    }
  }
}

// There are two forms of absence: a code in table_codes that is no piece has per-square arrays
// filled with null, while the codes in the second loop have null in place of the array itself.
TEST_F(TablesBuilt, UnusedCodesHaveNoLists) {
  for (int i = 0; table_codes[i] != 255; i++) {
    const int c = table_codes[i];
    if (has_table(c)) continue;
    for (int s = 0; s < SQUARE_SLOTS; s++) {
      ASSERT_EQ(step_targets[TBL_ATTACKER][c][s], nullptr) << c;
      ASSERT_EQ(step_targets[TBL_DEFENDER][c][s], nullptr) << c;
      ASSERT_EQ(slide_rays[TBL_ATTACKER][c][s], nullptr) << c;
      ASSERT_EQ(reach_board[c][s], nullptr) << c;
    }
  }
  for (int c : {0, 30, 31, 32, 50, 51, 53, 62, 63}) {
    EXPECT_EQ(step_targets[TBL_ATTACKER][c], nullptr) << c;
    EXPECT_EQ(slide_rays[TBL_DEFENDER][c], nullptr) << c;
    EXPECT_EQ(reach_board[c], nullptr) << c;
  }
}

TEST_F(TablesBuilt, LineMapMarksEveryQueenLine) {
  for (int s = 0; s < BOARD_SQUARES; s++) {
    const int x = s / 12, y = s % 12;
    Squares expected;
    for (int t = 0; t < BOARD_SQUARES; t++) {
      const int tx = t / 12, ty = t % 12;
      // The four lines are the same x, the same y, an equal difference (squares 0 and 13 both have
      // 0) or an equal sum (squares 1 and 12 both have 1).
      const bool line = tx == x || ty == y || tx - ty == x - y || tx + ty == x + y;
      if (t != s && line) expected.push_back(t);
    }
    EXPECT_EQ(marked(line_map[s]), expected) << s;
  }
}

TEST_F(TablesBuilt, AdjacencyIsTheKingStep) {
  for (int s = 0; s < BOARD_SQUARES; s++) {
    const int x = s / 12, y = s % 12;
    Squares expected;
    for (int t = 0; t < BOARD_SQUARES; t++) {
      const int dx = t / 12 - x, dy = t % 12 - y;
      if (t != s && dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1) expected.push_back(t);
    }
    EXPECT_EQ(marked(adjacent_board[s]), expected) << s;
  }
  EXPECT_EQ(marked(adjacent_board[143]), Squares({130, 131, 142}));
}

// ---- Tables built kind by kind --------------------------------------------------------

namespace {

// Writes to stderr because EXPECT_EXIT matches its pattern against that stream. Codes are scanned
// upward, so the expected text lists them in ascending order.
void print_built_codes() {
  for (int side : {TBL_ATTACKER, TBL_DEFENDER}) {
    fprintf(stderr, side == TBL_ATTACKER ? "attacker" : "defender");
    for (int c = 0; c < CODE_COUNT; c++)
      if (move_tables_built[side][c]) fprintf(stderr, " %d", c);
    fprintf(stderr, "\n");
  }
}

// The attacker's Lance lists and reach boards, and no defender's lists
// until they are asked for.
bool attacker_lance_right() {
  bool right = read_rays(slide_rays[TBL_ATTACKER][CODE_LANCE][7]) == std::vector<Squares>({{6, 5, 4, 3, 2, 1, 0}}) &&
               marked(reach_board[CODE_LANCE][7]) == Squares({0, 1, 2, 3, 4, 5, 6}) &&
               marked(adjacent_board[0]) == Squares({1, 12, 13});
  // The entries are indexed by square, so the per-square arrays have to exist before their kind is
  // built; it is their contents that must still be null.
  for (int s = 0; s < SQUARE_SLOTS; s++)
    right = right && !slide_rays[TBL_DEFENDER][CODE_LANCE][s] && !step_targets[TBL_ATTACKER][CODE_PAWN][s] &&
            !reach_board[CODE_PAWN][s] && !slide_rays[TBL_DEFENDER][CODE_DRAGON_KING][s];
  return right;
}

bool line_map_whole() {
  bool whole = true;
  for (int s = 0; s < BOARD_SQUARES; s++) {
    const int x = s / 12, y = s % 12;
    Squares expected;
    for (int t = 0; t < BOARD_SQUARES; t++) {
      const int tx = t / 12, ty = t % 12;
      if (t != s && (tx == x || ty == y || tx - ty == x - y || tx + ty == x + y)) expected.push_back(t);
    }
    whole = whole && marked(line_map[s]) == expected;
  }
  return whole;
}

}  // namespace

// Until a kind is asked for, only the King's lists exist, for both sides
// (the adjacency boards are read from them); a kind built later for a side
// gets that side's lists of a full build, once, and a code that is no
// piece gets none.
TEST(KindTablesDeathTest, OnlyTheKingUntilAKindIsAsked) {
  // GoogleTest runs suites whose names end in DeathTest ahead of the others, so no full build has
  // filled the tables yet, and the statement runs in a child process whose builds do not leak out.
  // Code 30 adds nothing to the second printout; the defender's 3 appears in the third, after its
  // own call.
  EXPECT_EXIT(
      {
        prepare_move_tables();
        print_built_codes();
        build_kind_tables(TBL_ATTACKER, CODE_LANCE);
        build_kind_tables(TBL_ATTACKER, CODE_LANCE);
        build_kind_tables(TBL_DEFENDER, 30);
        print_built_codes();
        if (!attacker_lance_right()) exit(1);
        build_kind_tables(TBL_DEFENDER, CODE_LANCE);
        print_built_codes();
        exit(read_rays(slide_rays[TBL_DEFENDER][CODE_LANCE][7]) == std::vector<Squares>({{8, 9, 10, 11}}) ? 0 : 1);
      },
      ::testing::ExitedWithCode(0),
      "^attacker 21\ndefender 21\nattacker 3 21\ndefender 21\nattacker 3 21\ndefender 3 21\n$");
}

// The line map does not come from the kinds' lists: it is whole before any
// kind but the King is built.
TEST(KindTablesDeathTest, LineMapNeedsNoKind) {
  EXPECT_EXIT(
      {
        prepare_move_tables();
        exit(line_map_whole() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}
