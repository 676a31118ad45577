// The quick tests on the attack sets (a lone royal's safe step, the answers
// to a check) against the movement rules on random crowded positions.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "../src/board/attack_sets.h"
#include "brute_moves.h"
#include "movegen_util.h"

namespace {

using AttackSetsRandom = MovegenTest;

constexpr int CODE_GOLD = 8;

// Kinds that attack near and far, Lions and the Lion-type lines among them.
constexpr int CROWD_KINDS[] = {1,  2,  3,  4,  5,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18,
                               19, 19, 48, 48, 46, 47, 20, 33, 35, 36, 38, 41, 42, 43, 49};

int empty_near(std::mt19937& rng, const Position& p, int center, int radius) {
  for (int tries = 0; tries < 200; tries++) {
    const int x = file_index(center) + (int)(rng() % (2 * radius + 1)) - radius;
    const int y = rank_index(center) + (int)(rng() % (2 * radius + 1)) - radius;
    if (x < 0 || x > 11 || y < 0 || y > 11) continue;
    if (p.board[square_of(x, y)] == CELL_EMPTY) return square_of(x, y);
  }
  return -1;
}

// One royal for each side (King or Crown Prince), the victim's surrounded by
// enemy pieces within a few squares, own pieces, rocks and pits beside it,
// and now and then a last move that bans taking a Lion.
Position crowded_position(std::mt19937& rng, int victim) {
  Position p;
  fixture_empty_position(&p);
  const uint8_t own = victim == TBL_ATTACKER ? SIDE_ATTACKER : SIDE_DEFENDER;
  const uint8_t enemy = own ^ SIDE_MASK;
  const int royal = (int)(rng() % BOARD_SQUARES);
  p.board[royal] = own | (rng() % 4 == 0 ? CODE_PRINCE : CODE_KING);
  const int enemies = 2 + (int)(rng() % 6);
  for (int i = 0; i < enemies; i++) {
    const int sq = empty_near(rng, p, royal, 2 + (int)(rng() % 5));
    if (sq >= 0) p.board[sq] = enemy | CROWD_KINDS[rng() % std::size(CROWD_KINDS)];
  }
  const int friends = (int)(rng() % 4);
  for (int i = 0; i < friends; i++) {
    const int sq = empty_near(rng, p, royal, 2);
    if (sq >= 0) p.board[sq] = own | CROWD_KINDS[rng() % std::size(CROWD_KINDS)];
  }
  for (int i = (int)(rng() % 3); i > 0; i--) {
    const int sq = empty_near(rng, p, royal, 3);
    if (sq >= 0) p.board[sq] = rng() % 2 ? CELL_ROCK : CELL_PIT;
  }
  int far;
  do far = (int)(rng() % BOARD_SQUARES); while (p.board[far] != CELL_EMPTY);
  p.board[far] = enemy | CODE_KING;
  if (rng() % 4 == 0) {
    p.last_move.piece = CODE_GOLD;
    p.last_move.captured = rng() % 2 ? CODE_LION : CODE_LION2;
  }
  p.mover = victim == TBL_DEFENDER ? MOVER_ATTACKER : 0;
  compute_attack_status(&p);
  return p;
}

bool royal_has_legal_move(const Position& p, int side, int royal) {
  for (const GenMove& g : brute::rule_moves(p, side).legal)
    if (g.from == royal) return true;
  return false;
}

// The safe step of a lone royal exists exactly when the rules give the royal
// a legal move, for both sides, in check or not.
TEST_F(AttackSetsRandom, SafeStepOfALoneRoyalMatchesItsLegalMoves) {
  std::mt19937 rng(5150001);
  int safe = 0, trapped = 0, in_check = 0, banned = 0;
  for (int iter = 0; iter < 3000; iter++) {
    const int side = iter % 2 ? TBL_DEFENDER : TBL_ATTACKER;
    const Position p = crowded_position(rng, side);
    BoardScan scan;
    scan_board(&p, &scan);
    const int royal = lone_royal_of(scan, side);
    ASSERT_NE(royal, NO_SQUARE);
    SCOPED_TRACE(iter);
    const bool expected = royal_has_legal_move(p, side, royal);
    ASSERT_EQ(royal_steps_to_safety(&p, scan, side, royal), expected);
    (expected ? safe : trapped)++;
    in_check += (p.attack_status & (side == TBL_ATTACKER ? ATTACKER_CHECKED : DEFENDER_CHECKED)) != 0;
    banned += lion_recapture_banned(&p);
  }
  EXPECT_GT(safe, 500);
  EXPECT_GT(trapped, 300);
  EXPECT_GT(in_check, 500);
  EXPECT_GT(banned, 300);
}

// The answers are empty exactly out of check; in check, a move of a piece
// that never becomes royal and neither ends nor passes on an answer leaves
// the royal attacked.
TEST_F(AttackSetsRandom, MovesOffTheAnswersLeaveTheRoyalAttacked) {
  std::mt19937 rng(5150002);
  int off = 0, answering = 0, checks = 0;
  for (int iter = 0; iter < 2000; iter++) {
    const int side = iter % 2 ? TBL_DEFENDER : TBL_ATTACKER;
    const uint8_t checked = side == TBL_ATTACKER ? ATTACKER_CHECKED : DEFENDER_CHECKED;
    Position p = crowded_position(rng, side);
    BoardScan scan;
    scan_board(&p, &scan);
    const SquareSet answers = check_answers(&p, scan, side);
    SCOPED_TRACE(iter);
    ASSERT_EQ(square_set_empty(answers), !(p.attack_status & checked));
    if (square_set_empty(answers)) continue;
    checks++;
    brute::Lister lister(&p, side);
    const uint8_t own = side == TBL_ATTACKER ? SIDE_ATTACKER : SIDE_DEFENDER;
    for (int from = 0; from < BOARD_SQUARES; from++) {
      const uint8_t cell = p.board[from];
      if (!(cell & own) || (piece_info[cell & CODE_MASK]->piece_flags & KF_ROYAL)) continue;
      for (const brute::Candidate& c : lister.candidates(from)) {
        Move m = c.m;
        m.flags = 0;
        Position scratch;
        if (!(side == TBL_ATTACKER ? trial_attacker_move(&p, &m, &scratch)
                                   : trial_defender_move(&p, &m, &scratch)))
          continue;
        scratch.attack_status = 0;
        compute_check_status(&scratch);
        if (square_set_has(answers, m.to) || square_set_has(answers, m.via)) {
          answering += !(scratch.attack_status & checked);
          continue;
        }
        ASSERT_TRUE(scratch.attack_status & checked) << gen_text(gen_move_of(m));
        off++;
      }
    }
  }
  EXPECT_GT(checks, 500);
  EXPECT_GT(off, 2000);
  EXPECT_GT(answering, 200);
}

// The mate test, which settles most positions by the royal's safe step,
// against the list of every legal move, with the royals in check.
TEST_F(AttackSetsRandom, MateTestMatchesTheLegalMoves) {
  std::mt19937 rng(5150003);
  int mates = 0, escapes = 0;
  for (int iter = 0; iter < 2000; iter++) {
    Position p = crowded_position(rng, TBL_DEFENDER);
    if (!(p.attack_status & DEFENDER_CHECKED)) continue;
    SCOPED_TRACE(iter);
    const bool none = brute::rule_moves(p, TBL_DEFENDER).legal.empty();
    p.result_flags = 0;
    ASSERT_EQ(no_defender_move_in_check(&p), none ? 1 : 0);
    EXPECT_EQ(p.result_flags, none ? NO_MOVES_IN_CHECK : 0);
    (none ? mates : escapes)++;
  }
  EXPECT_GT(mates, 100);
  EXPECT_GT(escapes, 300);
}

}  // namespace
