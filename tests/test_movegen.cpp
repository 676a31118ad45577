// Plain step and slide generation for both sides: order, promotion choices,
// the promotion-withheld codes, rocks and pits, the Lion recapture ban, the
// check pre-filter, the any-move handlers and the handler wiring.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "brute_moves.h"
#include "movegen_util.h"

namespace {

constexpr int CODE_GOLD = 8;
constexpr int CODE_BISHOP = 12;
constexpr int CODE_ROOK = 13;
constexpr int CODE_SIDE_MOVER = 10;
constexpr int CODE_GOLD_ROOK = 40;  // the promoted Gold

using MovegenOrder = MovegenTest;

// Squares ascending, steps before rays, destinations in table order, rays
// passing pits; the child list holds the reverse order.
TEST_F(MovegenOrder, SquaresStepsRaysInTableOrder) {
  quiet_moves_allowed = 1;
  Position p = make_board("4B横 57金 3B穽, 7B歩 C1玉");
  const int sm = square_at(4, 11), gold = square_at(5, 7);
  const std::vector<GenMove> expected = {
      gen_move(CODE_SIDE_MOVER, sm, sm - 1),  gen_move(CODE_SIDE_MOVER, sm, sm + 1),
      gen_move(CODE_SIDE_MOVER, sm, sm - 24), gen_move(CODE_SIDE_MOVER, sm, sm - 36),
      gen_move(CODE_SIDE_MOVER, sm, sm + 12), gen_move(CODE_SIDE_MOVER, sm, sm + 24),
      gen_move(CODE_SIDE_MOVER, sm, sm + 36), gen_move(CODE_GOLD, gold, gold - 13),
      gen_move(CODE_GOLD, gold, gold - 12),   gen_move(CODE_GOLD, gold, gold - 1),
      gen_move(CODE_GOLD, gold, gold + 1),    gen_move(CODE_GOLD, gold, gold + 11),
      gen_move(CODE_GOLD, gold, gold + 12)};
  EXPECT_EQ(generation_order(&p, TBL_ATTACKER), expected);
  std::vector<GenMove> reversed(expected.rbegin(), expected.rend());
  EXPECT_EQ(generate_list(&p, TBL_ATTACKER), reversed);
}

// A Rook's ray passes a pit, stops before a rock and at the first piece;
// steps never end on a rock or a pit, while a Kirin jumps over both.
TEST_F(MovegenOrder, RocksAndPits) {
  quiet_moves_allowed = 1;
  Position p = make_board("66飛 3C麒, 65穽 64岩 46歩 76穽 86歩 69岩 3B岩 2B穽 C1玉");
  const int rook = square_at(6, 6), kirin = square_at(3, 12);
  const std::vector<GenMove> expected = {
      // Kirin on 3C: 1C; not onto the pit 2B; over the rock 3B onto 3A; 4B; 5C.
      gen_move(CODE_KIRIN, kirin, kirin - 24), gen_move(CODE_KIRIN, kirin, kirin - 2),
      gen_move(CODE_KIRIN, kirin, kirin + 11), gen_move(CODE_KIRIN, kirin, kirin + 24),
      // Rook (-1,0): 56, then the defender pawn 46 is taken.
      gen_move(CODE_ROOK, rook, rook - 12), gen_move(CODE_ROOK, rook, rook - 24),
      // (0,-1): the pit 65 is passed, the rock 64 ends the ray.
      // (0,1): 67, 68, then the rock on 69.
      gen_move(CODE_ROOK, rook, rook + 1), gen_move(CODE_ROOK, rook, rook + 2),
      // (1,0): the pit 76 is passed, the defender pawn 86 is taken.
      gen_move(CODE_ROOK, rook, rook + 24)};
  EXPECT_EQ(generation_order(&p, TBL_ATTACKER), expected)
      << gen_list_text(generation_order(&p, TBL_ATTACKER));
}

// One case of the promotion table: the generation order of one side's moves
// from a position, optionally with every promote-always flag cleared.
struct PromotionCase {
  const char* name;
  const char* cells;
  int side;
  bool both_choices;
  int withheld_from;  // square re-coded as withheld before generation, or -1
  std::vector<GenMove> expected;
};

using MovegenPromotion = MovegenTest;

TEST_F(MovegenPromotion, ZonesChoicesAndWithheldPieces) {
  const int b = square_at(1, 6);
  const int ws = square_at(5, 3), wp = square_at(5, 2), wg = square_at(5, 4);
  const int dp = square_at(5, 11), dl = square_at(5, 7);
  const std::vector<PromotionCase> cases = {
      {"bishop promotes always", "16角 52岩 38岩, C1玉", TBL_ATTACKER, false, -1,
       {gen_move(CODE_BISHOP, b, b + 11), gen_move(CODE_BISHOP, b, b + 22, NO_SQUARE, 1),
        gen_move(CODE_BISHOP, b, b + 33, NO_SQUARE, 1), gen_move(CODE_BISHOP, b, b + 13)}},
      {"bishop with both choices", "16角 52岩 38岩, C1玉", TBL_ATTACKER, true, -1,
       {gen_move(CODE_BISHOP, b, b + 11), gen_move(CODE_BISHOP, b, b + 22),
        gen_move(CODE_BISHOP, b, b + 22, NO_SQUARE, 1), gen_move(CODE_BISHOP, b, b + 33),
        gen_move(CODE_BISHOP, b, b + 33, NO_SQUARE, 1), gen_move(CODE_BISHOP, b, b + 13)}},
      {"withheld silver promotes only by a capture", "53銀, 52歩 C1玉", TBL_ATTACKER, false, ws,
       {gen_move(CODE_WITHHELD_FIRST, ws, ws - 13), gen_move(CODE_WITHHELD_FIRST, ws, ws - 11),
        gen_move(CODE_WITHHELD_FIRST, ws, ws - 1),
        gen_move(CODE_WITHHELD_FIRST, ws, ws - 1, NO_SQUARE, 1),
        gen_move(CODE_WITHHELD_FIRST, ws, ws + 11), gen_move(CODE_WITHHELD_FIRST, ws, ws + 13)}},
      {"withheld pawn promotes on the far rank", "52歩, C1玉", TBL_ATTACKER, false, wp,
       {gen_move(CODE_WITHHELD_FIRST, wp, wp - 1),
        gen_move(CODE_WITHHELD_FIRST, wp, wp - 1, NO_SQUARE, 1)}},
      {"withheld gold never promotes without a capture", "54金, C1玉", TBL_ATTACKER, false, wg,
       {gen_move(CODE_WITHHELD_FIRST, wg, wg - 13), gen_move(CODE_WITHHELD_FIRST, wg, wg - 12),
        gen_move(CODE_WITHHELD_FIRST, wg, wg - 1), gen_move(CODE_WITHHELD_FIRST, wg, wg + 1),
        gen_move(CODE_WITHHELD_FIRST, wg, wg + 11), gen_move(CODE_WITHHELD_FIRST, wg, wg + 12)}},
      {"defender pawn reaching the last rank", "C1玉, 5B歩", TBL_DEFENDER, false, -1,
       {gen_move(CODE_PAWN, dp, dp + 1), gen_move(CODE_PAWN, dp, dp + 1, NO_SQUARE, 1)}},
      {"defender lance promotes always", "C1玉, 57香", TBL_DEFENDER, false, -1,
       {gen_move(CODE_LANCE, dl, dl + 1), gen_move(CODE_LANCE, dl, dl + 2, NO_SQUARE, 1),
        gen_move(CODE_LANCE, dl, dl + 3, NO_SQUARE, 1),
        gen_move(CODE_LANCE, dl, dl + 4, NO_SQUARE, 1),
        gen_move(CODE_LANCE, dl, dl + 5, NO_SQUARE, 1)}},
  };
  for (const PromotionCase& c : cases) {
    SCOPED_TRACE(c.name);
    free_withheld_slots();
    restore_piece_flags();
    if (c.both_choices) allow_both_promotion_choices();
    quiet_moves_allowed = 1;
    Position p = make_board(c.cells, c.side == TBL_DEFENDER);
    if (c.withheld_from >= 0) withhold(&p, c.withheld_from);
    EXPECT_EQ(generation_order(&p, c.side), c.expected)
        << gen_list_text(generation_order(&p, c.side));
  }
}

// The code each child carries on its destination: withheld after declining
// inside the zone, the true code again after leaving it, promoted otherwise.
TEST_F(MovegenPromotion, ChildCodesOnTheDestination) {
  quiet_moves_allowed = 1;
  Position p = make_board("57金 54金, C1玉");
  withhold(&p, square_at(5, 4));
  const int withheld_gold = p.board[square_at(5, 4)] & CODE_MASK;
  std::vector<Position> boards;
  std::vector<GenMove> list = generate_list(&p, TBL_ATTACKER, &boards);
  int withheld = 0, restored = 0;
  for (size_t i = 0; i < list.size(); i++) {
    const GenMove& g = list[i];
    const int code = boards[i].board[g.to] & CODE_MASK;
    SCOPED_TRACE(gen_text(g));
    EXPECT_FALSE(g.promotes);
    EXPECT_EQ(boards[i].board[g.to] & SIDE_MASK, SIDE_ATTACKER);
    EXPECT_EQ(boards[i].board[g.from], CELL_EMPTY);
    if (in_attacker_zone(g.to)) {
      EXPECT_EQ(code, withheld_gold);
      withheld++;
    } else {
      EXPECT_EQ(code, CODE_GOLD);
      restored++;
    }
  }
  // The gold on 57 reaches the zone nowhere (six moves); the withheld gold
  // on 54 leaves it only on 55 and stays withheld on its five other squares.
  EXPECT_EQ(withheld, 5);
  EXPECT_EQ(restored, 7);
  EXPECT_EQ(piece_info[withheld_gold]->true_code, CODE_GOLD);
}

// A Gold declining promotion inside the zone becomes withheld; a Gold moving
// from outside into the zone may promote.
TEST_F(MovegenPromotion, GoldEnteringTheZone) {
  quiet_moves_allowed = 1;
  Position p = make_board("55金, C1玉");
  const int g = square_at(5, 5);
  std::vector<Position> boards;
  std::vector<GenMove> list = generate_list(&p, TBL_ATTACKER, &boards);
  std::reverse(list.begin(), list.end());
  std::reverse(boards.begin(), boards.end());
  const std::vector<GenMove> expected = {
      gen_move(CODE_GOLD, g, g - 13), gen_move(CODE_GOLD, g, g - 13, NO_SQUARE, 1),
      gen_move(CODE_GOLD, g, g - 12), gen_move(CODE_GOLD, g, g - 1),
      gen_move(CODE_GOLD, g, g - 1, NO_SQUARE, 1), gen_move(CODE_GOLD, g, g + 1),
      gen_move(CODE_GOLD, g, g + 11), gen_move(CODE_GOLD, g, g + 11, NO_SQUARE, 1),
      gen_move(CODE_GOLD, g, g + 12)};
  ASSERT_EQ(list, expected) << gen_list_text(list);
  const int withheld = boards[0].board[g - 13] & CODE_MASK;
  EXPECT_TRUE(piece_info[withheld]->piece_flags & KF_WITHHELD);
  EXPECT_EQ(piece_info[withheld]->true_code, CODE_GOLD);
  EXPECT_EQ(boards[1].board[g - 13] & CODE_MASK, CODE_GOLD_ROOK);
}

using MovegenLionBan = MovegenTest;

// Right after a non-Lion took a Lion, non-Lion pieces may not take a Lion:
// a step skips it, a ray ends before it; a Lion still may.
TEST_F(MovegenLionBan, NonLionsMayNotRetakeALion) {
  quiet_moves_allowed = 1;
  for (int side : {TBL_ATTACKER, TBL_DEFENDER}) {
    SCOPED_TRACE(side);
    const char* cells = side == TBL_ATTACKER ? "57金 16飛, 56獅" : "56獅, 57金 16飛";
    const int lion = square_at(5, 6), rook = square_at(1, 6);
    for (int banned : {0, 1}) {
      SCOPED_TRACE(banned);
      Position p = make_board(cells, side == TBL_DEFENDER);
      if (banned) {
        p.last_move.piece = CODE_GOLD;
        p.last_move.captured = CODE_LION;
      }
      std::vector<GenMove> list = generate_list(&p, side);
      int onto_lion = 0, rook_along_rank = 0, gold_moves = 0;
      for (const GenMove& g : list) {
        if (g.to == lion) onto_lion++;
        if (g.from == rook && rank_index(g.to) == rank_index(rook)) rook_along_rank++;
        if (g.piece == CODE_GOLD) gold_moves++;
      }
      EXPECT_EQ(onto_lion, banned ? 0 : 2);  // the Gold's step and the Rook's ray
      EXPECT_EQ(rook_along_rank, banned ? 3 : 4);
      EXPECT_EQ(gold_moves, banned ? 5 : 6);
    }
  }
}

// The ban binds non-Lions only: right after a Gold took a Lion, the
// attacker's Lion still takes the enemy Lion next to it.
TEST_F(MovegenLionBan, LionMayTakeALionRightAfter) {
  quiet_moves_allowed = 1;
  Position p = make_board("55獅, 54獅 C1玉");
  p.last_move.piece = CODE_GOLD;
  p.last_move.captured = CODE_LION;
  std::vector<GenMove> list = generate_list(&p, TBL_ATTACKER);
  EXPECT_NE(std::find(list.begin(), list.end(),
                      gen_move(CODE_LION, square_at(5, 5), square_at(5, 4))),
            list.end());
}

using MovegenFilter = MovegenTest;

// Checking moves only, without quiet moves: direct, discovered, promoting.
struct FilterCase {
  const char* name;
  const char* cells;
  bool several_royals;
  std::vector<GenMove> expected;  // in order of generation
};

TEST_F(MovegenFilter, OnlyCheckingMovesSurvive) {
  const int gold = square_at(5, 7), g2 = square_at(2, 3), lance = square_at(2, 6);
  const int pawn = square_at(9, 9);
  const std::vector<FilterCase> cases = {
      {"a Gold leaving the file uncovers the Rook", "5C飛 57金, 51玉", false,
       {gen_move(CODE_GOLD, gold, gold - 13), gen_move(CODE_GOLD, gold, gold - 12),
        gen_move(CODE_GOLD, gold, gold + 11), gen_move(CODE_GOLD, gold, gold + 12)}},
      // Two defender royals: a check on the one of the lower square counts as
      // well. The Gold checks from 12, 22 and 32; promoted it slides like a
      // Rook and checks from 22 and, along the file it leaves, from 24.
      {"check on the royal of the lower square", "23金, 21玉 B1太", false,
       {gen_move(CODE_GOLD, g2, g2 - 13), gen_move(CODE_GOLD, g2, g2 - 1),
        gen_move(CODE_GOLD, g2, g2 - 1, NO_SQUARE, 1), gen_move(CODE_GOLD, g2, g2 + 1, NO_SQUARE, 1),
        gen_move(CODE_GOLD, g2, g2 + 11)}},
      {"the same with several royals", "23金, 21玉 B1太", true,
       {gen_move(CODE_GOLD, g2, g2 - 13), gen_move(CODE_GOLD, g2, g2 - 1),
        gen_move(CODE_GOLD, g2, g2 - 1, NO_SQUARE, 1), gen_move(CODE_GOLD, g2, g2 + 1, NO_SQUARE, 1),
        gen_move(CODE_GOLD, g2, g2 + 11)}},
      // The defender left its King attacked: every move that keeps the attack
      // gives check; taking the King leaves no check on the Prince.
      {"a royal already attacked", "26香 99歩, 21玉 B1太", true,
       {gen_move(CODE_LANCE, lance, lance - 1), gen_move(CODE_LANCE, lance, lance - 2, NO_SQUARE, 1),
        gen_move(CODE_LANCE, lance, lance - 3, NO_SQUARE, 1),
        gen_move(CODE_LANCE, lance, lance - 4, NO_SQUARE, 1), gen_move(CODE_PAWN, pawn, pawn - 1)}},
      {"no defender royal", "57金 5C飛, 51歩", false, {}},
  };
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(c.name);
    free_withheld_slots();
    rule_flags = c.several_royals ? RULE_SEVERAL_ROYALS : 0;
    Position p = make_board(c.cells);
    std::vector<GenMove> list = generation_order(&p, TBL_ATTACKER);
    EXPECT_EQ(list, c.expected) << gen_list_text(list);
  }
}

using MovegenRoyals = MovegenTest;

// The defender's King on 51 is checked by the Rook on 5C. Alone it must
// answer the check; a Drunk Elephant in the zone (1A) answers it under the
// several-royals rule by promoting to a second royal, and a Crown Prince
// beside it lets every move stand, the King's step to 52 included.
TEST_F(MovegenRoyals, DefenderMovesInCheck) {
  const int king = square_at(5, 1), elephant = square_at(1, 10), prince = square_at(11, 1);
  ASSERT_TRUE(in_defender_zone(elephant));
  std::vector<GenMove> flights;
  for (int to : {square_at(4, 1), square_at(6, 1), square_at(4, 2), square_at(6, 2)})
    flights.push_back(gen_move(CODE_KING, king, to));
  std::vector<GenMove> promotions;
  for (int to : {square_at(1, 11), square_at(2, 11), square_at(2, 10), square_at(2, 9)})
    promotions.push_back(gen_move(CODE_DRUNK_ELEPHANT, elephant, to, NO_SQUARE, 1));
  std::vector<GenMove> both_royals = flights;
  both_royals.push_back(gen_move(CODE_KING, king, square_at(5, 2)));
  for (int to : {square_at(10, 1), square_at(12, 1), square_at(10, 2), square_at(11, 2), square_at(12, 2)})
    both_royals.push_back(gen_move(CODE_PRINCE, prince, to));
  std::vector<GenMove> with_elephant = flights;
  with_elephant.insert(with_elephant.end(), promotions.begin(), promotions.end());
  struct Case {
    const char* name;
    const char* cells;
    uint32_t rules;
    std::vector<GenMove> expected;
  };
  const Case cases[] = {
      {"the lone King", "5C飛, 51玉", RULE_SEVERAL_ROYALS, flights},
      {"the Elephant without the rule", "5C飛, 51玉 1A酔", 0, flights},
      {"the Elephant's promotions", "5C飛, 51玉 1A酔", RULE_SEVERAL_ROYALS, with_elephant},
      {"King and Prince", "5C飛, 51玉 B1太", RULE_SEVERAL_ROYALS, both_royals},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    free_withheld_slots();
    rule_flags = c.rules;
    Position p = make_board(c.cells, true);
    ASSERT_TRUE(p.attack_status & DEFENDER_CHECKED);
    std::vector<GenMove> list = generation_order(&p, TBL_DEFENDER);
    std::sort(list.begin(), list.end());
    std::vector<GenMove> expected = c.expected;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(list, expected) << gen_list_text(list);
  }
}

// With every flight covered, only the Elephant's promotion keeps the King
// from being mated, and only under the several-royals rule.
TEST_F(MovegenRoyals, ElephantPromotionIsTheOnlyEscape) {
  const char* cells = "4C飛 5C飛 6C飛, 51玉 1A酔";
  for (uint32_t rules : {uint32_t{0}, RULE_SEVERAL_ROYALS}) {
    SCOPED_TRACE(rules);
    free_withheld_slots();
    rule_flags = rules;
    Position p = make_board(cells, true);
    ASSERT_TRUE(p.attack_status & DEFENDER_CHECKED);
    EXPECT_EQ(no_defender_move_in_check(&p), rules ? 0 : 1);
  }
}

using MovegenAny = MovegenTest;

// The any-move slots answer for a single piece; a King whose every square
// is covered has none, one free square gives it one.
TEST_F(MovegenAny, KingWithAndWithoutAFlightSquare) {
  struct Case {
    const char* cells;
    int expected;
  };
  const Case cases[] = {
      {"B3龍 C2飛, C1玉", 0},  // B1, B2 and the guarded Rook on C2 are covered
      {"A2飛, C1玉", 1},        // only B1 is free
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cells);
    Position p = make_board(c.cells, true);
    const int king = square_at(12, 1);
    Move tmpl = NO_MOVE;
    tmpl.piece = CODE_KING;
    tmpl.from = king;
    const PieceHandlers& h = piece_info[CODE_KING]->handlers;
    EXPECT_EQ(h.defender_step_any(&p, &tmpl), c.expected);
    EXPECT_EQ(h.defender_slide_any(&p, &tmpl), 0);
  }
}

using MovegenHandlers = MovegenTest;

// Which generator each kind gets in its step and slide slots.
TEST_F(MovegenHandlers, SlotsFollowTheMoveKinds) {
  struct Case {
    int code;
    move_handler step_moves;
    move_handler slide_moves;
    any_handler step_any;
    any_handler slide_any;
  };
  const Case cases[] = {
      {CODE_GOLD, attacker_step_moves, noop_moves, attacker_step_any, noop_any},
      {CODE_ROOK, noop_moves, attacker_slide_moves, noop_any, attacker_slide_any},
      {CODE_SIDE_MOVER, attacker_step_moves, attacker_slide_moves, attacker_step_any,
       attacker_slide_any},
      {CODE_LION, lion_attacker_step_moves, noop_moves, lion_attacker_step_any, noop_any},
      {CODE_LION2, lion_attacker_step_moves, noop_moves, lion_attacker_step_any, noop_any},
      {CODE_HORNED_FALCON, lion_attacker_step_moves, attacker_slide_moves,
       lion_attacker_step_any, attacker_slide_any},
      {CODE_SOARING_EAGLE, lion_attacker_step_moves, attacker_slide_moves,
       lion_attacker_step_any, attacker_slide_any},
      {CODE_KIRIN, attacker_step_moves, noop_moves, attacker_step_any, noop_any},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const PieceHandlers& h = piece_info[c.code]->handlers;
    EXPECT_EQ(h.attacker_step_moves, c.step_moves);
    EXPECT_EQ(h.attacker_slide_moves, c.slide_moves);
    EXPECT_EQ(h.attacker_step_any, c.step_any);
    EXPECT_EQ(h.attacker_slide_any, c.slide_any);
    const bool lion = c.step_moves == lion_attacker_step_moves;
    const bool steps = c.step_moves != noop_moves;
    const bool slides = c.slide_moves != noop_moves;
    EXPECT_EQ(h.defender_step_moves, lion ? lion_defender_step_moves
                                          : steps ? defender_step_moves : noop_moves);
    EXPECT_EQ(h.defender_step_any, lion ? lion_defender_step_any
                                        : steps ? defender_step_any : noop_any);
    EXPECT_EQ(h.defender_slide_moves, slides ? defender_slide_moves : noop_moves);
    EXPECT_EQ(h.defender_slide_any, slides ? defender_slide_any : noop_any);
    EXPECT_EQ(h.attacker_step_marks, steps ? attacker_step_marks : noop_marks);
    EXPECT_EQ(h.defender_slide_checks, slides ? defender_slide_checks : noop_checks);
  }
  for (int code : {0, 62, 63}) EXPECT_EQ(piece_info[code]->handlers.attacker_step_moves, nullptr);
  Move tmpl = NO_MOVE;
  EXPECT_EQ(noop_any(nullptr, &tmpl), 0);
}

// ---- Randomised cross-check against the movement rules --------------------

// Fresh piece flags and withheld slots for each random case, sometimes both
// promotion choices, and the several-royals rule two times in five.
class MovegenRandom : public MovegenTest {
 protected:
  void random_rules(std::mt19937& rng, bool promotion_choices) {
    restore_piece_flags();
    free_withheld_slots();
    if (promotion_choices && rng() % 3 == 0) allow_both_promotion_choices();
    rule_flags = rng() % 5 < 2 ? RULE_SEVERAL_ROYALS : 0;
  }
};

// Kinds that do not promote, weighted towards the Lion family.
constexpr int FIXED_KINDS[] = {18, 19, 19, 48, 48, 46, 46, 47, 47, 33, 34, 35, 36,
                               37, 38, 39, 40, 41, 42, 43, 44, 45, 49};

int random_empty_square(std::mt19937& rng, const Position* p) {
  for (;;) {
    const int sq = (int)(rng() % BOARD_SQUARES);
    if (p->board[sq] == CELL_EMPTY) return sq;
  }
}

// Up to seven promotable kinds per position, so that the withheld slots
// never run out; Pawns, Go-Betweens and Kirins come often for the bridge.
std::vector<int> random_promotable_kinds(std::mt19937& rng) {
  std::vector<int> kinds;
  if (rng() % 2) kinds.push_back(CODE_PAWN);
  if (rng() % 3 == 0) kinds.push_back(CODE_GO_BETWEEN);
  if (rng() % 2) kinds.push_back(CODE_KIRIN);
  while (kinds.size() < 7) {
    const int k = rng() % 3 == 0 ? CODE_DRUNK_ELEPHANT : 1 + (int)(rng() % 17);
    if (std::find(kinds.begin(), kinds.end(), k) == kinds.end()) kinds.push_back(k);
    if (rng() % 3 == 0) break;
  }
  return kinds;
}

void place_side(std::mt19937& rng, Position* p, uint8_t side, const std::vector<int>& kinds) {
  const int royals = (int)(rng() % 20);
  const int royal_count = royals < 2 ? 0 : royals < 14 ? 1 : 2;
  for (int i = 0; i < royal_count; i++)
    p->board[random_empty_square(rng, p)] = side | (rng() % 3 == 0 ? CODE_PRINCE : CODE_KING);
  const int pieces = 3 + (int)(rng() % 11);
  for (int i = 0; i < pieces; i++) {
    const bool fixed = rng() % 2;
    const int code = fixed ? FIXED_KINDS[rng() % std::size(FIXED_KINDS)] : kinds[rng() % kinds.size()];
    p->board[random_empty_square(rng, p)] = side | code;
  }
}

// Promotable pieces standing in their own zone become withheld, as the
// reader makes them; a few others are withheld anywhere in the zone too.
void withhold_some(std::mt19937& rng, Position* p) {
  for (int sq = 0; sq < BOARD_SQUARES; sq++) {
    const uint8_t c = p->board[sq];
    if (!(c & SIDE_MASK) || !brute::promotable(c & CODE_MASK)) continue;
    const bool zone = (c & SIDE_ATTACKER) ? in_attacker_zone(sq) : in_defender_zone(sq);
    if (zone && rng() % 4 != 0) p->board[sq] = withhold_promotion(p, sq) | (c & SIDE_MASK);
  }
}

void random_last_move(std::mt19937& rng, Position* p) {
  p->last_move = NO_MOVE;
  p->last_move.to = (uint8_t)(rng() % BOARD_SQUARES);
  const int pick = (int)(rng() % 10);
  if (pick < 3) {
    p->last_move.piece = (uint8_t)(1 + rng() % 17);  // a non-Lion took a Lion
    (rng() % 2 ? p->last_move.captured : p->last_move.captured_via) =
        rng() % 2 ? CODE_LION : CODE_LION2;
  } else if (pick == 3) {
    p->last_move.piece = CODE_LION;  // a Lion took a Lion: no ban
    p->last_move.captured = CODE_LION2;
  }
}

int square_along(int from, int dx, int dy, int k) {
  const int x = from / 12 + dx * k, y = from % 12 + dy * k;
  return (x < 0 || x > 11 || y < 0 || y > 11) ? -1 : x * 12 + y;
}

// Sets up a line from an attacker slider to a defender royal with one piece
// in between: the attacker's own piece (a discovered check when it steps
// aside), or a defender piece next to an attacker Lion-type piece (opened
// through the square of a two-step move).
void add_discovery_line(std::mt19937& rng, Position* p) {
  std::vector<int> royals;
  for (int sq = 0; sq < BOARD_SQUARES; sq++)
    if ((p->board[sq] & SIDE_DEFENDER) && (piece_info[p->board[sq] & CODE_MASK]->piece_flags & KF_ROYAL))
      royals.push_back(sq);
  if (royals.empty()) return;
  const int r = royals[rng() % royals.size()];
  const int d = (int)(rng() % 8);
  const int dx = brute::DIR_DX[d], dy = brute::DIR_DY[d];
  const int near = 1 + (int)(rng() % 3), far = near + 1 + (int)(rng() % 4);
  const int blocker = square_along(r, dx, dy, near), slider = square_along(r, dx, dy, far);
  if (blocker < 0 || slider < 0 || p->board[blocker] || p->board[slider]) return;
  for (int k = 1; k < far; k++) {
    const int sq = square_along(r, dx, dy, k);
    if (sq != blocker && p->board[sq] != CELL_PIT) p->board[sq] = CELL_EMPTY;
  }
  const int sliders[] = {18, 49, dx && dy ? 37 : 40, dx && dy ? 43 : 42};
  p->board[slider] = SIDE_ATTACKER | sliders[rng() % std::size(sliders)];
  if (rng() % 2) {
    p->board[blocker] = SIDE_ATTACKER | FIXED_KINDS[rng() % std::size(FIXED_KINDS)];
    return;
  }
  p->board[blocker] = SIDE_DEFENDER | (rng() % 2 ? CODE_PAWN : 41);
  const int lion_types[] = {CODE_LION, CODE_LION2, CODE_HORNED_FALCON, CODE_SOARING_EAGLE};
  const int nd = (int)(rng() % 8);
  const int beside = square_along(blocker, brute::DIR_DX[nd], brute::DIR_DY[nd], 1);
  if (beside >= 0 && p->board[beside] == CELL_EMPTY)
    p->board[beside] = SIDE_ATTACKER | lion_types[rng() % 4];
}

Position random_position(std::mt19937& rng, int side) {
  Position p;
  fixture_empty_position(&p);
  const std::vector<int> kinds = random_promotable_kinds(rng);
  place_side(rng, &p, SIDE_ATTACKER, kinds);
  place_side(rng, &p, SIDE_DEFENDER, kinds);
  for (int i = (int)(rng() % 4); i > 0; i--) p.board[random_empty_square(rng, &p)] = CELL_ROCK;
  for (int i = (int)(rng() % 4); i > 0; i--) p.board[random_empty_square(rng, &p)] = CELL_PIT;
  if (side == TBL_ATTACKER && rng() % 4)
    for (int i = 0; i < 4; i++) add_discovery_line(rng, &p);
  withhold_some(rng, &p);
  random_last_move(rng, &p);
  p.mover = side == TBL_DEFENDER ? MOVER_ATTACKER : 0;
  compute_attack_status(&p);
  return p;
}

// The code a generated child must carry on its destination.
void expect_child_cells(const Position& p, int side, const GenMove& g, const Position& child) {
  SCOPED_TRACE(gen_text(g));
  brute::Lister lister(&p, side);
  const uint8_t own = side == TBL_ATTACKER ? SIDE_ATTACKER : SIDE_DEFENDER;
  const int kind = brute::Lister::kind_of(g.piece);
  const bool withheld = piece_info[g.piece]->piece_flags & KF_WITHHELD;
  const int code = child.board[g.to] & CODE_MASK;
  EXPECT_EQ(child.board[g.to] & SIDE_MASK, own);
  if (g.to != g.from) {
    EXPECT_EQ(child.board[g.from], CELL_EMPTY);
  }
  if (g.via != NO_SQUARE) {
    EXPECT_EQ(child.board[g.via], CELL_EMPTY);
  }
  if (g.promotes) {
    EXPECT_EQ(code, kind | PROMOTE_BIT);
  } else if (withheld) {
    EXPECT_EQ(code, lister.in_zone(g.to) ? g.piece : kind);
  } else if (brute::promotable(kind) && (lister.in_zone(g.from) || lister.in_zone(g.to))) {
    EXPECT_TRUE(piece_info[code]->piece_flags & KF_WITHHELD);
    EXPECT_EQ(piece_info[code]->true_code, kind);
  } else {
    EXPECT_EQ(code, g.piece);
  }
}

// The any-move slots of every piece agree with the legality test over the
// piece's candidates, steps and slides apart.
void expect_any_slots(Position* p, int side) {
  brute::Lister lister(p, side);
  const uint8_t own = side == TBL_ATTACKER ? SIDE_ATTACKER : SIDE_DEFENDER;
  for (int from = 0; from < BOARD_SQUARES; from++) {
    if (!(p->board[from] & own)) continue;
    int steps = 0, slides = 0;
    for (const brute::Candidate& c : lister.candidates(from)) {
      Move m = c.m;
      const int ok = side == TBL_ATTACKER ? attacker_move_legal(p, &m) : defender_move_legal(p, &m);
      (c.slide ? slides : steps) |= ok;
    }
    Move tmpl = NO_MOVE;
    tmpl.piece = p->board[from] & CODE_MASK;
    tmpl.from = from;
    const PieceHandlers& h = piece_info[tmpl.piece]->handlers;
    SCOPED_TRACE(from);
    if (side == TBL_ATTACKER) {
      EXPECT_EQ(h.attacker_step_any(p, &tmpl), steps);
      EXPECT_EQ(h.attacker_slide_any(p, &tmpl), slides);
    } else {
      EXPECT_EQ(h.defender_step_any(p, &tmpl), steps);
      EXPECT_EQ(h.defender_slide_any(p, &tmpl), slides);
    }
  }
}

std::vector<GenMove> sorted(std::vector<GenMove> list) {
  std::sort(list.begin(), list.end());
  return list;
}

// Counts that show the random positions reached the rules that matter.
struct Coverage {
  int two_step = 0, promoting = 0, withheld_movers = 0, banned = 0, several_checks = 0;
  int checks = 0, discovered = 0, via_checks = 0;  // attacker, no royal attacked before
};

// 1 when the piece on g.to, as it stands after the move, reaches a defender
// royal of p (blockers ignored).
bool reaches_royal(const Position& p, const GenMove& g) {
  const int code = g.promotes ? (g.piece | PROMOTE_BIT) : g.piece;
  for (int sq = 0; sq < BOARD_SQUARES; sq++) {
    const uint8_t c = p.board[sq];
    if ((c & SIDE_DEFENDER) && (piece_info[c & CODE_MASK]->piece_flags & KF_ROYAL) &&
        reach_board[code][g.to][sq])
      return true;
  }
  return false;
}

void note_coverage(const Position& p, int side, const brute::RuleMoves& rules, Coverage* cov) {
  for (const GenMove& g : rules.legal) {
    cov->two_step += g.via != NO_SQUARE;
    cov->promoting += g.promotes;
    cov->withheld_movers += (piece_info[g.piece]->piece_flags & KF_WITHHELD) != 0;
  }
  cov->banned += lion_recapture_banned(&p);
  if (rule_flags & RULE_SEVERAL_ROYALS) cov->several_checks += (int)rules.checking.size();
  if (side != TBL_ATTACKER || (p.attack_status & DEFENDER_CHECKED)) return;
  for (const GenMove& g : rules.checking) {
    cov->checks++;
    cov->discovered += !reaches_royal(p, g);
    cov->via_checks += g.via != NO_SQUARE;
  }
}

TEST_F(MovegenRandom, GeneratorsMatchTheMovementRules) {
  std::mt19937 rng(20261218);
  Coverage cov;
  for (int iter = 0; iter < 1200; iter++) {
    random_rules(rng, true);
    const int side = iter % 2 ? TBL_DEFENDER : TBL_ATTACKER;
    // Mostly positions where the defender's royals stand unattacked, so that
    // the check pre-filter has work to do.
    Position p = random_position(rng, side);
    for (int retry = 0; retry < 20 && side == TBL_ATTACKER && rng() % 4 &&
                        (p.attack_status & DEFENDER_CHECKED);
         retry++) {
      free_withheld_slots();
      p = random_position(rng, side);
    }
    SCOPED_TRACE(iter);
    const brute::RuleMoves rules = brute::rule_moves(p, side);
    note_coverage(p, side, rules, &cov);
    std::vector<Position> boards;
    quiet_moves_allowed = side == TBL_ATTACKER;
    const std::vector<GenMove> all = generate_list(&p, side, &boards);
    EXPECT_EQ(sorted(all), rules.legal) << "generated " << gen_list_text(sorted(all))
                                        << "\nexpected " << gen_list_text(rules.legal);
    for (size_t i = 0; i < all.size() && i < boards.size(); i++)
      expect_child_cells(p, side, all[i], boards[i]);
    if (side == TBL_ATTACKER) {
      quiet_moves_allowed = 0;
      const std::vector<GenMove> checking = sorted(generate_list(&p, side));
      EXPECT_EQ(checking, rules.checking) << "generated " << gen_list_text(checking)
                                          << "\nexpected " << gen_list_text(rules.checking);
    }
    expect_any_slots(&p, side);
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_GT(cov.two_step, 500);
  EXPECT_GT(cov.promoting, 500);
  EXPECT_GT(cov.withheld_movers, 500);
  EXPECT_GT(cov.banned, 100);
  EXPECT_GT(cov.several_checks, 50);
  EXPECT_GT(cov.checks, 500);
  EXPECT_GT(cov.discovered, 100);
  EXPECT_GT(cov.via_checks, 30);
}

// A list with every pass of a piece (a two-step move over an empty square
// back to its start) written once, over no square in particular: the
// generators pass over the first empty neighbour they meet.
std::vector<GenMove> passes_once(const Position& p, std::vector<GenMove> list) {
  for (GenMove& g : list)
    if (g.to == g.from && g.via != NO_SQUARE && p.board[g.via] == CELL_EMPTY) g.via = 255;
  std::sort(list.begin(), list.end());
  list.erase(std::unique(list.begin(), list.end()), list.end());
  return list;
}

// The last move: the enemy's Kirin took a Lion next to a piece of the side
// to move and promoted to a Lion there.
void kirin_became_lion(std::mt19937& rng, Position* p) {
  const uint8_t own = p->mover ? SIDE_DEFENDER : SIDE_ATTACKER;
  const uint8_t enemy = own == SIDE_ATTACKER ? SIDE_DEFENDER : SIDE_ATTACKER;
  for (int tries = 0; tries < 50; tries++) {
    const int sq = (int)(rng() % BOARD_SQUARES);
    const int next = square_along(sq, brute::DIR_DX[rng() % 8], brute::DIR_DY[rng() % 8], 1);
    if (p->board[sq] != CELL_EMPTY || next < 0 || !(p->board[next] & own)) continue;
    if (piece_info[p->board[next] & CODE_MASK]->piece_flags & KF_ROYAL) continue;
    p->board[sq] = enemy | CODE_LION2;
    p->last_move = NO_MOVE;
    p->last_move.piece = CODE_KIRIN;
    p->last_move.to = (uint8_t)sq;
    p->last_move.captured = CODE_LION;
    p->last_move.flags = MOVE_PROMOTES;
    p->attack_status = 0;
    p->attacker_royal = p->defender_royal = NO_SQUARE;
    compute_attack_status(p);
    return;
  }
}

// Under lishogi's rules: passes, the bridge rule, the protection of a Lion
// square by square and the recapture on the square of the capture, in the
// generators (every legal move, and the checking moves through the check
// pre-filter) and in the any-move tests, against the movement rules.
TEST_F(MovegenRandom, GeneratorsMatchLishogisRules) {
  const LionRules* before = lion_rules;
  lion_rules = &RULES_LISHOGI;
  std::mt19937 rng(28282828);
  int passes = 0, checks = 0, retaken = 0;
  for (int iter = 0; iter < 800; iter++) {
    random_rules(rng, true);
    const int side = iter % 2 ? TBL_DEFENDER : TBL_ATTACKER;
    Position p = random_position(rng, side);
    if (rng() % 3 == 0) kirin_became_lion(rng, &p);
    SCOPED_TRACE(iter);
    const brute::RuleMoves rules = brute::rule_moves(p, side);
    const std::vector<GenMove> legal = passes_once(p, rules.legal);
    for (const GenMove& g : legal) {
      passes += g.via == 255;
      retaken += lion_recapture_banned(&p) && g.to == p.last_move.to && g.piece != CODE_LION && g.piece != CODE_LION2;
    }
    quiet_moves_allowed = side == TBL_ATTACKER;
    const std::vector<GenMove> all = passes_once(p, generate_list(&p, side));
    EXPECT_EQ(all, legal) << "generated " << gen_list_text(all) << "\nexpected " << gen_list_text(legal);
    if (side == TBL_ATTACKER) {
      quiet_moves_allowed = 0;
      const std::vector<GenMove> checking = passes_once(p, generate_list(&p, side));
      const std::vector<GenMove> want = passes_once(p, rules.checking);
      checks += (int)want.size();
      EXPECT_EQ(checking, want) << "generated " << gen_list_text(checking) << "\nexpected " << gen_list_text(want);
    }
    expect_any_slots(&p, side);
    if (::testing::Test::HasFailure()) break;
  }
  lion_rules = before;
  EXPECT_GT(passes, 300);
  EXPECT_GT(checks, 300);
  EXPECT_GT(retaken, 30);
}

// The status of every generated child, taken over from its parent's scan
// and from the checks the move context found, against a scan of a copy of
// its board made from nothing; attacker moves also with only checks allowed.
TEST_F(MovegenRandom, ChildrenCarryTheStatusOfTheirBoards) {
  std::mt19937 rng(9182736);
  int checked = 0, guarded = 0, children = 0, filtered = 0;
  for (int iter = 0; iter < 600; iter++) {
    random_rules(rng, false);
    const int side = iter % 2 ? TBL_DEFENDER : TBL_ATTACKER;
    Position p = random_position(rng, side);
    SCOPED_TRACE(iter);
    for (int quiet = side == TBL_ATTACKER ? 0 : 1; quiet <= 1; quiet++) {
      std::vector<Position> boards;
      quiet_moves_allowed = quiet;
      const std::vector<GenMove> all = generate_list(&p, side, &boards);
      for (size_t i = 0; i < boards.size(); i++) {
        const Position& child = boards[i];
        Position fresh = child;
        fresh.attack_status = 0;
        fresh.attacker_royal = fresh.defender_royal = NO_SQUARE;
        compute_attack_status(&fresh);
        ASSERT_EQ(settled_status(child), settled_status(fresh)) << gen_text(all[i]);
        ASSERT_EQ(child.attacker_royal, fresh.attacker_royal) << gen_text(all[i]);
        ASSERT_EQ(child.defender_royal, fresh.defender_royal) << gen_text(all[i]);
        checked += (child.attack_status & (DEFENDER_CHECKED | ATTACKER_CHECKED)) != 0;
        guarded += (settled_status(child) & 0x0f) != 0;
        children++;
        filtered += !quiet;
      }
    }
    quiet_moves_allowed = 1;
  }
  EXPECT_GT(children, 10000);
  EXPECT_GT(checked, 500);
  EXPECT_GT(guarded, 500);
  EXPECT_GT(filtered, 2000);
}

// With the move context loaded, a move's effect on both sides' royals is
// told without making it; here every candidate is also made on a scratch
// position and scanned, and the legality tests must agree with and without
// the context.
TEST_F(MovegenRandom, MoveContextAgreesWithTrialMoves) {
  std::mt19937 rng(5550123);
  int own_attacked = 0, checks = 0, in_check = 0, candidates = 0;
  for (int iter = 0; iter < 800; iter++) {
    random_rules(rng, true);
    const int side = iter % 2 ? TBL_DEFENDER : TBL_ATTACKER;
    Position p = random_position(rng, side);
    SCOPED_TRACE(iter);
    const uint8_t own_bit = side == TBL_ATTACKER ? ATTACKER_CHECKED : DEFENDER_CHECKED;
    const uint8_t enemy_bit = side == TBL_ATTACKER ? DEFENDER_CHECKED : ATTACKER_CHECKED;
    in_check += (p.attack_status & own_bit) != 0;
    brute::Lister lister(&p, side);
    std::vector<Move> moves;
    std::vector<int> legal_alone;
    for (int from = 0; from < BOARD_SQUARES; from++) {
      if (!(p.board[from] & (side == TBL_ATTACKER ? SIDE_ATTACKER : SIDE_DEFENDER))) continue;
      for (const brute::Candidate& c : lister.candidates(from))
        for (int promote : lister.promotion_choices(c.m)) {
          Move m = c.m;
          m.flags = promote ? MOVE_PROMOTES : 0;
          moves.push_back(m);
          Move plain = c.m;
          plain.flags = 0;
          legal_alone.push_back(side == TBL_ATTACKER ? attacker_move_legal(&p, &plain)
                                                     : defender_move_legal(&p, &plain));
        }
    }
    begin_moves(&p, side);
    std::vector<int> check_bits(moves.size(), -1);
    for (size_t i = 0; i < moves.size(); i++) {
      Move m = moves[i];
      Position scratch;
      const int made = side == TBL_ATTACKER ? trial_attacker_move(&p, &m, &scratch)
                                            : trial_defender_move(&p, &m, &scratch);
      if (!made) continue;
      scratch.attack_status = 0;
      compute_check_status(&scratch);
      const Move& move = moves[i];
      ASSERT_EQ(royal_attacked_after(&p, &move), (scratch.attack_status & own_bit) ? 1 : 0)
          << gen_text(gen_move_of(move));
      ASSERT_EQ(check_after(&p, &move), (scratch.attack_status & enemy_bit) ? 1 : 0)
          << gen_text(gen_move_of(move));
      check_bits[i] = (scratch.attack_status & enemy_bit) ? 1 : 0;
      Move plain = moves[i];
      plain.flags = 0;
      ASSERT_EQ(side == TBL_ATTACKER ? attacker_move_legal(&p, &plain) : defender_move_legal(&p, &plain),
                legal_alone[i])
          << gen_text(gen_move_of(move));
      own_attacked += (scratch.attack_status & own_bit) != 0;
      checks += (scratch.attack_status & enemy_bit) != 0;
      candidates++;
    }
    // The same answers with the moves of different pieces interleaved.
    for (size_t i = moves.size(); i-- > 0;)
      if (check_bits[i] >= 0) {
        ASSERT_EQ(check_after(&p, &moves[i]), check_bits[i]) << gen_text(gen_move_of(moves[i]));
      }
    end_moves();
    EXPECT_EQ(royal_attacked_after(&p, &moves.front()), -1);
  }
  EXPECT_GT(candidates, 20000);
  EXPECT_GT(own_attacked, 2000);
  EXPECT_GT(checks, 2000);
  EXPECT_GT(in_check, 100);
}

// The no-move tests, which run through the move context, against the list
// of every legal move.
TEST_F(MovegenRandom, NoMoveTestsMatchTheMovementRules) {
  std::mt19937 rng(777001);
  int without = 0;
  for (int iter = 0; iter < 1500; iter++) {
    random_rules(rng, false);
    const int side = iter % 2 ? TBL_DEFENDER : TBL_ATTACKER;
    Position p = random_position(rng, side);
    // Few pieces for the side to move, so that it often has no move left.
    for (int sq = 0; sq < BOARD_SQUARES; sq++) {
      const uint8_t own = side == TBL_ATTACKER ? SIDE_ATTACKER : SIDE_DEFENDER;
      const bool royal = (p.board[sq] & own) && (piece_info[p.board[sq] & CODE_MASK]->piece_flags & KF_ROYAL);
      if ((p.board[sq] & own) && !royal && rng() % 4) p.board[sq] = CELL_EMPTY;
    }
    p.attack_status = 0;
    p.attacker_royal = p.defender_royal = NO_SQUARE;
    compute_attack_status(&p);
    SCOPED_TRACE(iter);
    const bool none = brute::rule_moves(p, side).legal.empty();
    ASSERT_EQ(side == TBL_ATTACKER ? no_attacker_move(&p) : no_defender_move(&p), none ? 1 : 0);
    without += none;
  }
  EXPECT_GT(without, 50);
}

// The destinations the walks of a filtered pass try, against the filter's
// conditions read straight from the reach boards and the line map; and the
// checking children, which skip the rest, against the full generation's
// checking children in the same order.
TEST_F(MovegenRandom, FilterTargetsMatchTheFilterConditions) {
  std::mt19937 rng(4242017);
  int skipped = 0, partial = 0, open = 0, checking = 0;
  for (int iter = 0; iter < 800; iter++) {
    random_rules(rng, true);
    Position p = random_position(rng, TBL_ATTACKER);
    SCOPED_TRACE(iter);
    std::vector<int> royals;
    for (int sq = 0; sq < BOARD_SQUARES; sq++)
      if ((p.board[sq] & SIDE_DEFENDER) && (piece_info[p.board[sq] & CODE_MASK]->piece_flags & KF_ROYAL))
        royals.push_back(sq);
    const bool checked = p.attack_status & DEFENDER_CHECKED;
    for (int from = 0; from < BOARD_SQUARES; from++) {
      if (!(p.board[from] & SIDE_ATTACKER)) continue;
      const int code = p.board[from] & CODE_MASK;
      const bool promotes = piece_info[code]->piece_flags & KF_CAN_PROMOTE;
      const SquareSet plain = attacker_filter_targets(&p, from, 0);
      const SquareSet promoted = attacker_filter_targets(&p, from, 1);
      int reached = 0, passed = 0;
      for (int t = 0; t < BOARD_SQUARES; t++) {
        if (!reach_board[code][from][t]) continue;
        bool plain_passes = checked, promoted_passes = checked;
        for (int r : royals) {
          plain_passes = plain_passes || line_map[r][from] || reach_board[code][t][r];
          promoted_passes = promoted_passes || line_map[r][from] ||
                            (promotes && reach_board[code | PROMOTE_BIT][t][r]);
        }
        ASSERT_EQ(square_set_has(plain, t), plain_passes) << from << "-" << t;
        ASSERT_EQ(square_set_has(promoted, t), promoted_passes) << from << "-" << t << "+";
        reached++;
        passed += plain_passes || promoted_passes;
      }
      skipped += reached > 0 && passed == 0;
      partial += passed > 0 && passed < reached;
      open += checked;
    }
    std::vector<Position> boards;
    quiet_moves_allowed = 1;
    const std::vector<GenMove> all = generate_list(&p, TBL_ATTACKER, &boards);
    std::vector<GenMove> expected;
    for (size_t i = 0; i < all.size(); i++)
      if (boards[i].attack_status & DEFENDER_CHECKED) expected.push_back(all[i]);
    quiet_moves_allowed = 0;
    const std::vector<GenMove> filtered = generate_list(&p, TBL_ATTACKER);
    ASSERT_EQ(filtered, expected) << "generated " << gen_list_text(filtered)
                                  << "\nexpected " << gen_list_text(expected);
    checking += (int)filtered.size();
  }
  EXPECT_GT(skipped, 600);
  EXPECT_GT(partial, 250);
  EXPECT_GT(open, 1000);
  EXPECT_GT(checking, 10000);
}

}  // namespace
