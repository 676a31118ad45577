// Rules pinned down one by one on written-out positions, so that a failure
// names the rule: the repetition cut back to the problem position, the mate
// tests remembered across searches with the Lion recapture ban, promotion on
// a move out of the zone, a defender's slide stopped by a rock, the
// several-royals survival rule and the Eagle's double-capture threat.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "movegen_util.h"
#include "search_fixture.h"
#include "vorn_run.h"

namespace {

using vorn_run::utf8;

constexpr int CODE_GOLD = 8;
constexpr int CODE_ROOK = 13;

// ---- Repetition of the problem position ------------------------------------------

// #6 with the defender to move first, its King on 11 in check from the
// withheld Rook on 13. Worked through by hand: the root takes 22玉 and 21玉
// (2 positions); after 22玉 the Rook checks from 23 and 12 (2); after 21玉
// from 23 and 11 (2); 23飛 gets four King moves (4), 11飛 three, the capture
// first (3); 11同玉 leaves no attacker piece. Then after 23飛 the King tries
// 32, 31, 12 and 11, each answered by two checks (8); after 11玉 the return
// 13飛<23 is the problem position at ply 4, counted and then cut as a
// repetition, and 21飛 is taken by 21同玉 or answered by 12玉 (2). Every line
// ends with the Rook captured or out of checks: 24 positions, no mate. Were
// the problem position left out of the comparison, 13飛 would be searched on
// (22玉 and 21玉 again, then two checks after 22玉): 28.
TEST(RepetitionCut, ReturnToTheProblemPositionIsCut) {
  vorn_run::TempDir dir;
  const std::string problem =
      std::string(VORN_SOURCE_DIR) + "/tests/data/bestplay/repeat_root.txt";
  vorn_run::Result r =
      vorn_run::run(dir.path(), VORN_BINARY, {problem, "/Oout.txt", "/XU", "/XX1"});
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string trace = vorn_run::read_file(dir / "out.txt");
  const std::string cut = utf8("    4: 13飛<23       千日手\n");
  EXPECT_NE(trace.find(cut), std::string::npos) << trace;
  // No other child of the search repeats its line.
  size_t marks = 0;
  for (size_t at = trace.find(utf8("千日手")); at != std::string::npos;
       at = trace.find(utf8("千日手"), at + 1))
    marks++;
  EXPECT_EQ(marks, 1u);
  EXPECT_NE(r.out.find(utf8("展開局面数：24  検出解数：0  検討完了")), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(utf8("不詰")), std::string::npos);
}

// ---- Mate tests remembered by position ----------------------------------------------

// The Lion 48 on 33 checks the King on 11 from two squares away and covers
// 12, 21 and 22; the only answer is 33同金 by the Gold on 32. The same board
// comes from two first moves with the same keys: the promoted Lion taking
// the Lion on 33 (no ban after it), or the Kirin taking it and promoting
// (a non-Lion took a Lion: the Gold may not retake, so it is mate).
const char* const LION_TAKES = "44師, 33獅 32金 11玉";
const char* const KIRIN_TAKES = "44麒, 33獅 32金 11玉";

// A root on cells after another search of the same run: the remembered
// mate tests stay, while the node tables hold nothing of the last tree.
// Within one search the two copies at one ply are one table entry, keyed
// by ply and keys alone; the remembered test alone decides when the table
// knows nothing of the position, as after the tables were cleared for a
// shorter-mate or cook search.
Node* next_root(SearchBench& bench, const char* cells) {
  bench.discard_tree();
  Position* p = &bench.positions[0];
  *p = make_board(cells);
  check_promotion_zone(p);
  compute_position_keys(p);
  p->attacker_royal = p->defender_royal = NO_SQUARE;
  p->attack_status = 0;
  compute_attack_status(p);
  Node* root = alloc_node();
  free_position((Position*)root->chain);
  root->chain = nullptr;
  root->attacker_key = p->attacker_key;
  root->defender_key = p->defender_key;
  root->move = NO_MOVE;
  root->ply = 0;
  bench.root = root_node = root;
  return root;
}

// The child whose move takes the Lion on 33 with a stop there.
const Node* lion_capture_child(const Node* root) {
  for (const Node* k = root->first_child; k; k = k->next_sibling)
    if (k->move.to == square_at(3, 3) && k->move.via == NO_SQUARE &&
        k->move.captured == CODE_LION &&
        (k->move.piece == CODE_LION2 || (k->move.flags & MOVE_PROMOTES)))
      return k;
  return nullptr;
}

TEST(MateMemo, LionRecaptureBanIsPartOfThePosition) {
  SearchBench bench;
  // The ban-free copy first: not mate, the Gold retakes.
  Node* free_root = bench.solve(LION_TAKES, 1);
  const Node* free_copy = lion_capture_child(free_root);
  ASSERT_NE(free_copy, nullptr);
  EXPECT_TRUE(node_disproved(free_copy));
  const uint64_t keys[2] = {free_copy->attacker_key, free_copy->defender_key};
  // Then the copy under the ban, in a search of the same run: mate.
  Node* banned_root = next_root(bench, KIRIN_TAKES);
  expand(banned_root);
  const Node* banned_copy = lion_capture_child(banned_root);
  ASSERT_NE(banned_copy, nullptr);
  ASSERT_EQ(banned_copy->attacker_key, keys[0]);
  ASSERT_EQ(banned_copy->defender_key, keys[1]);
  EXPECT_TRUE(node_proved(banned_copy));
  EXPECT_TRUE(node_proved(banned_root));

  // The other order: the mate remembered under the ban does not make the
  // ban-free copy a mate.
  bench.solve(KIRIN_TAKES, 1);
  ASSERT_TRUE(node_proved(bench.root));
  Node* later_root = next_root(bench, LION_TAKES);
  expand(later_root);
  const Node* later_copy = lion_capture_child(later_root);
  ASSERT_NE(later_copy, nullptr);
  EXPECT_TRUE(node_disproved(later_copy));
}

// ---- Promotion on a move out of the zone -------------------------------------------

struct OutOfZoneCase {
  const char* name;
  const char* cells;
  bool checks_only;   // the search's pass: checking moves only
  int withheld_from;  // square re-coded as withheld before generation, or -1
  std::vector<GenMove> expected;
};

using OutOfZonePromotion = MovegenTest;

// Rocks leave each piece one way out of the zone (ranks 1-4).
TEST_F(OutOfZonePromotion, AMoveLeavingTheZoneMayPromote) {
  const int g = square_at(5, 4), b = square_at(4, 4);
  const std::vector<OutOfZoneCase> cases = {
      {"gold stepping back out of the zone", "54金 43岩 44岩 53岩 63岩 64岩, C1玉", false, -1,
       {gen_move(CODE_GOLD, g, g + 1), gen_move(CODE_GOLD, g, g + 1, NO_SQUARE, 1)}},
      {"withheld gold capturing out of the zone", "54金 43岩 44岩 53岩 63岩 64岩, 55歩 C1玉",
       false, g,
       {gen_move(CODE_WITHHELD_FIRST, g, g + 1),
        gen_move(CODE_WITHHELD_FIRST, g, g + 1, NO_SQUARE, 1)}},
      {"bishop leaving the zone promotes always", "44角 33岩 53岩 55岩, C1玉", false, -1,
       {gen_move(CODE_BISHOP, b, b - 11, NO_SQUARE, 1),
        gen_move(CODE_BISHOP, b, b - 22, NO_SQUARE, 1),
        gen_move(CODE_BISHOP, b, b - 33, NO_SQUARE, 1)}},
      // On 55 the Gold does not check the King on 5C; promoted, it slides
      // down file 5 onto it.
      {"only the promoted gold checks", "54金 43岩 44岩 53岩 63岩 64岩, 5C玉", true, -1,
       {gen_move(CODE_GOLD, g, g + 1, NO_SQUARE, 1)}},
  };
  for (const OutOfZoneCase& c : cases) {
    SCOPED_TRACE(c.name);
    free_withheld_slots();
    quiet_moves_allowed = c.checks_only ? 0 : 1;
    Position p = make_board(c.cells);
    if (c.withheld_from >= 0) withhold(&p, c.withheld_from);
    EXPECT_EQ(generation_order(&p, TBL_ATTACKER), c.expected)
        << gen_list_text(generation_order(&p, TBL_ATTACKER));
  }
}

// ---- A defender's slide and a rock ---------------------------------------------------

// The moves of the piece on from, in order of generation.
std::vector<GenMove> moves_from(Position* p, int side, int from) {
  std::vector<GenMove> list;
  for (const GenMove& g : generation_order(p, side))
    if (g.from == from) list.push_back(g);
  return list;
}

using DefenderRockRule = MovegenTest;

// The defender's Rook on 55 is walled in on three sides; down file 5 it
// reaches 56, and the cell on 57 decides whether it goes on to take the
// attacker's Gold on 58: a rock ends the ray, a pit is passed over.
TEST_F(DefenderRockRule, SlideStopsAtARock) {
  const int rook = square_at(5, 5);
  Position rock = make_board("58金 1C王, 55飛 45岩 54岩 65岩 57岩 A1玉", true);
  EXPECT_EQ(moves_from(&rock, TBL_DEFENDER, rook),
            std::vector<GenMove>{gen_move(CODE_ROOK, rook, rook + 1)})
      << gen_list_text(moves_from(&rock, TBL_DEFENDER, rook));
  Position pit = make_board("58金 1C王, 55飛 45岩 54岩 65岩 57穽 A1玉", true);
  EXPECT_EQ(moves_from(&pit, TBL_DEFENDER, rook),
            (std::vector<GenMove>{gen_move(CODE_ROOK, rook, rook + 1),
                                  gen_move(CODE_ROOK, rook, rook + 3)}));
}

// The Gold on 12, protected by the Lance, checks the King on 11 and covers
// 21 and 22. Only the Rook on 72 could take it, along rank 2 through 42.
TEST_F(DefenderRockRule, RockOnTheLineLeavesTheKingMated) {
  Position rock = make_board("12金 14香, 11玉 72飛 42岩", true);
  ASSERT_TRUE(rock.attack_status & DEFENDER_CHECKED);
  EXPECT_EQ(no_defender_move_in_check(&rock), 1);
  Position pit = make_board("12金 14香, 11玉 72飛 42穽", true);
  EXPECT_EQ(no_defender_move_in_check(&pit), 0);
}

// ---- Several royals ---------------------------------------------------------------

using SeveralRoyalsRule = MovegenTest;

int moves_count_from(Position* p, int side, int from) {
  return (int)moves_from(p, side, from).size();
}

// With two royals apart, a move may leave one of them attacked: the Rook on
// 5C checks the defender's King on 55, and still the Crown Prince on 95 has
// its eight steps and the King all eight, the two on file 5 included. With
// one royal counted the Prince has none and the King the six off the file.
TEST_F(SeveralRoyalsRule, RoyalsApartSurviveAnAttackOnOne) {
  const int king = square_at(5, 5), prince = square_at(9, 5);
  Position p = make_board("5C飛 1C王, 55玉 95太", true);
  ASSERT_TRUE(p.attack_status & DEFENDER_CHECKED);
  rule_flags = RULE_SEVERAL_ROYALS;
  EXPECT_EQ(moves_count_from(&p, TBL_DEFENDER, prince), 8);
  EXPECT_EQ(moves_count_from(&p, TBL_DEFENDER, king), 8);
  rule_flags = 0;
  EXPECT_EQ(moves_count_from(&p, TBL_DEFENDER, prince), 0);
  EXPECT_EQ(moves_count_from(&p, TBL_DEFENDER, king), 6);

  // The attacker's side: its King on 55 attacked by the defender's Rook.
  quiet_moves_allowed = 1;
  Position a = make_board("55王 95太, 5C飛 A1玉");
  ASSERT_TRUE(a.attack_status & ATTACKER_CHECKED);
  rule_flags = RULE_SEVERAL_ROYALS;
  EXPECT_EQ(moves_count_from(&a, TBL_ATTACKER, prince), 8);
  rule_flags = 0;
  EXPECT_EQ(moves_count_from(&a, TBL_ATTACKER, prince), 0);
}

// The King on 11, checked down file 1 with file 2 covered, is mated when it
// is the only royal; a Crown Prince far away that can still move saves it.
TEST_F(SeveralRoyalsRule, CheckOnOneOfTwoRoyalsIsNoMate) {
  Position p = make_board("1C飛 2C飛, 11玉 95太", true);
  ASSERT_TRUE(p.attack_status & DEFENDER_CHECKED);
  rule_flags = RULE_SEVERAL_ROYALS;
  EXPECT_EQ(no_defender_move_in_check(&p), 0);
  rule_flags = 0;
  EXPECT_EQ(no_defender_move_in_check(&p), 1);
}

struct EagleCase {
  const char* name;
  const char* cells;
  int side;  // the side whose royals stand side by side
  int survive;
};

// A Soaring Eagle threatens a King and Crown Prince side by side on one of
// its forward diagonals, the nearer one and the one behind it. Eagles on the
// two outer files of each side are not considered, and a diagonal never
// runs across the edge of the board onto the far side.
TEST(SeveralRoyalsEagle, EagleThreatOnTheForwardDiagonals) {
  fixture_tables();
  const EagleCase cases[] = {
      {"attacker's Eagle, forward left", "55鷲 1C王, 44玉 33太", TBL_DEFENDER, 0},
      {"attacker's Eagle, forward right", "55鷲 1C王, 64玉 73太", TBL_DEFENDER, 0},
      {"royals behind the attacker's Eagle", "55鷲 1C王, 66玉 77太", TBL_DEFENDER, 1},
      {"defender's Eagle, forward right", "46王 37太, 55鷲 1C玉", TBL_ATTACKER, 0},
      {"Eagle on file A is considered", "A5鷲 1C王, 94玉 83太", TBL_DEFENDER, 0},
      {"Eagle on file B is not", "B5鷲 1C王, A4玉 93太", TBL_DEFENDER, 1},
      {"Eagle on file 2 is not", "25鷲 1C王, 34玉 43太", TBL_DEFENDER, 1},
      {"attacker's Eagle on rank 1, nothing beyond the edge", "61鷲 1A王, 4C玉 3B太",
       TBL_DEFENDER, 1},
      {"defender's Eagle on rank 12, left", "81王 92太, 6C鷲 1A玉", TBL_ATTACKER, 1},
      {"defender's Eagle on rank 12, right", "61王 52太, 6C鷲 1A玉", TBL_ATTACKER, 1},
  };
  for (const EagleCase& c : cases) {
    SCOPED_TRACE(c.name);
    Position p = make_board(c.cells);
    EXPECT_EQ(royals_survive(&p, c.side), c.survive);
  }
}

}  // namespace
