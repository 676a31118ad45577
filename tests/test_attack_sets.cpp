// The quick tests on the attack sets and the move context (a lone royal's
// safe step, the answers to a check, a royal made by promotion) against the
// movement rules on random crowded positions.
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

// The check bits of the position after side's move m, from a trial move and
// the plain status computation; -1 when the move cannot be made.
int checks_after_trial(const Position& p, int side, Move m) {
  Position scratch;
  if (!(side == TBL_ATTACKER ? trial_attacker_move(&p, &m, &scratch)
                             : trial_defender_move(&p, &m, &scratch)))
    return -1;
  scratch.attack_status = 0;
  compute_check_status(&scratch);
  return scratch.attack_status;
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
    begin_moves(&p, side);
    const SquareSet answers = context_answers();
    end_moves();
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
        const int status = checks_after_trial(p, side, m);
        if (status < 0) continue;
        if (square_set_has(answers, m.to) || square_set_has(answers, m.via)) {
          answering += !(status & checked);
          continue;
        }
        ASSERT_TRUE(status & checked) << gen_text(gen_move_of(m));
        off++;
      }
    }
  }
  EXPECT_GT(checks, 500);
  EXPECT_GT(off, 2000);
  EXPECT_GT(answering, 200);
}

// A side without royals gains one when its Drunk Elephant promotes to the
// Crown Prince: with the move context loaded, the promoting move leaves a
// royal attacked exactly when the destination is attacked on the board after
// it, and the plain move never does; both sides, against trial moves.
TEST_F(AttackSetsRandom, PromotionToTheCrownPrinceIsTheOnlyRoyalOfItsSide) {
  std::mt19937 rng(5150004);
  int promoting = 0, attacked = 0, plain = 0;
  for (int iter = 0; iter < 600; iter++) {
    const int side = iter % 2 ? TBL_DEFENDER : TBL_ATTACKER;
    const uint8_t own = side == TBL_ATTACKER ? SIDE_ATTACKER : SIDE_DEFENDER;
    const uint8_t enemy = own ^ SIDE_MASK;
    const uint8_t own_checked = side == TBL_ATTACKER ? ATTACKER_CHECKED : DEFENDER_CHECKED;
    Position p;
    fixture_empty_position(&p);
    // On the rank just outside its zone, so that every forward step promotes.
    const int elephant = square_of((int)(rng() % 12), side == TBL_ATTACKER ? 4 : 7);
    p.board[elephant] = own | CODE_DRUNK_ELEPHANT;
    for (int i = 1 + (int)(rng() % 4); i > 0; i--) {
      const int sq = empty_near(rng, p, elephant, 2 + (int)(rng() % 3));
      if (sq >= 0) p.board[sq] = enemy | CROWD_KINDS[rng() % std::size(CROWD_KINDS)];
    }
    for (int i = (int)(rng() % 3); i > 0; i--) {
      const int sq = empty_near(rng, p, elephant, 2);
      if (sq >= 0) p.board[sq] = rng() % 2 ? CELL_ROCK : (own | CODE_GOLD);
    }
    int far;
    do far = (int)(rng() % BOARD_SQUARES); while (p.board[far] != CELL_EMPTY);
    p.board[far] = enemy | CODE_KING;
    p.mover = side == TBL_DEFENDER ? MOVER_ATTACKER : 0;
    compute_attack_status(&p);
    SCOPED_TRACE(iter);
    brute::Lister lister(&p, side);
    std::vector<Move> moves;
    for (const brute::Candidate& c : lister.candidates(elephant))
      for (int promote : lister.promotion_choices(c.m)) {
        Move m = c.m;
        m.flags = promote ? MOVE_PROMOTES : 0;
        moves.push_back(m);
      }
    begin_moves(&p, side);
    for (const Move& move : moves) {
      const int status = checks_after_trial(p, side, move);
      if (status < 0) continue;
      const int expected = (status & own_checked) ? 1 : 0;
      ASSERT_EQ(royal_attacked_after(&p, &move), expected) << gen_text(gen_move_of(move));
      if (move.flags & MOVE_PROMOTES) {
        promoting++;
        attacked += expected;
      } else {
        ASSERT_EQ(expected, 0);
        plain++;
      }
    }
    end_moves();
  }
  EXPECT_GT(promoting, 500);
  EXPECT_GT(attacked, 100);
  EXPECT_GT(promoting - attacked, 100);
  EXPECT_GT(plain, 500);
}

// The no-move tests, which settle most positions by the royal's safe step
// or by the pieces that cannot answer a check, against the list of every
// legal move, for both sides, in check and out of it.
TEST_F(AttackSetsRandom, NoMoveTestsMatchTheLegalMoves) {
  std::mt19937 rng(5150003);
  int mates = 0, escapes = 0, stalemates = 0, attacker_none = 0;
  for (int iter = 0; iter < 4000; iter++) {
    const int side = iter % 4 == 3 ? TBL_ATTACKER : TBL_DEFENDER;
    Position p = crowded_position(rng, side);
    SCOPED_TRACE(iter);
    const bool none = brute::rule_moves(p, side).legal.empty();
    p.result_flags = 0;
    if (side == TBL_ATTACKER) {
      ASSERT_EQ(no_attacker_move(&p), none ? 1 : 0);
      attacker_none += none;
    } else if (p.attack_status & DEFENDER_CHECKED) {
      ASSERT_EQ(no_defender_move_in_check(&p), none ? 1 : 0);
      EXPECT_EQ(p.result_flags, none ? NO_MOVES_IN_CHECK : 0);
      (none ? mates : escapes)++;
    } else {
      ASSERT_EQ(no_defender_move(&p), none ? 1 : 0);
      EXPECT_EQ(p.result_flags, none ? NO_MOVES_AT_ALL : 0);
      stalemates += none;
    }
  }
  EXPECT_GT(mates, 100);
  EXPECT_GT(escapes, 300);
  EXPECT_GT(stalemates, 8);
  EXPECT_GT(attacker_none, 50);
}

// The guarded bits as every piece's marks handlers give them: the marks of
// each piece that reaches an own Lion, blockers ignored.
uint8_t guard_bits_from_marks(Position p) {
  p.attack_status = 0;
  for (int side = TBL_ATTACKER; side <= TBL_DEFENDER; side++) {
    const uint8_t own = side == TBL_ATTACKER ? SIDE_ATTACKER : SIDE_DEFENDER;
    for (int lion = 0; lion < BOARD_SQUARES; lion++) {
      const uint8_t cell = p.board[lion];
      if (!(cell & own) || ((cell & CODE_MASK) != CODE_LION && (cell & CODE_MASK) != CODE_LION2))
        continue;
      for (int q = 0; q < BOARD_SQUARES; q++) {
        if (q == lion || !(p.board[q] & own) || !piece_reaches(&p, side, q, lion)) continue;
        const int code = p.board[q] & CODE_MASK;
        const PieceHandlers& h = piece_info[code]->handlers;
        (side == TBL_ATTACKER ? h.attacker_step_marks : h.defender_step_marks)(&p, q, code);
        (side == TBL_ATTACKER ? h.attacker_slide_marks : h.defender_slide_marks)(&p, q, code);
      }
    }
  }
  return p.attack_status & (ATTACKER_LION_GUARDED | DEFENDER_LION_GUARDED | ATTACKER_LION2_GUARDED |
                            DEFENDER_LION2_GUARDED);
}

// Lions among sliders and other Lions: the guarded bits of the status
// against the marks handlers of the pieces.
TEST_F(AttackSetsRandom, LionGuardsMatchTheMarksHandlers) {
  std::mt19937 rng(5150005);
  constexpr int KINDS[] = {CODE_LION, CODE_LION2, CODE_LION, CODE_LION2, 12, 13, 14, 15, 18, 3, 4, 46, 47, 8};
  int guarded = 0, open = 0;
  for (int iter = 0; iter < 3000; iter++) {
    Position p;
    fixture_empty_position(&p);
    for (int i = 0; i < 14; i++) {
      int sq;
      do sq = (int)(rng() % BOARD_SQUARES); while (p.board[sq] != CELL_EMPTY);
      p.board[sq] = (rng() % 2 ? SIDE_ATTACKER : SIDE_DEFENDER) | KINDS[rng() % std::size(KINDS)];
    }
    for (int i = (int)(rng() % 4); i > 0; i--) {
      int sq;
      do sq = (int)(rng() % BOARD_SQUARES); while (p.board[sq] != CELL_EMPTY);
      p.board[sq] = rng() % 2 ? CELL_ROCK : CELL_PIT;
    }
    compute_attack_status(&p);
    SCOPED_TRACE(iter);
    const uint8_t expected = guard_bits_from_marks(p);
    ASSERT_EQ(settled_status(p) & 0x0f, expected);
    guarded += expected != 0;
    open += expected != 0x0f;
  }
  EXPECT_GT(guarded, 1000);
  EXPECT_GT(open, 1000);
}

// A slider guards its Lion through one enemy Lion, but not through any
// other piece, nor through two Lions.
TEST_F(AttackSetsRandom, SliderGuardsItsLionThroughOneEnemyLion) {
  struct Case {
    const char* cells;
    uint8_t bits;
  };
  const Case cases[] = {
      {"55飛 51獅, 53獅", ATTACKER_LION_GUARDED},
      {"55飛 51獅, 53金", 0},
      {"56飛 51獅, 53獅 54獅", DEFENDER_LION_GUARDED},
      {"55飛 52獅, 53獅", ATTACKER_LION_GUARDED},
      {"55飛 51獅 53岩", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cells);
    const Position p = make_board(c.cells);
    EXPECT_EQ(settled_status(p) & 0x0f, c.bits);
    EXPECT_EQ(guard_bits_from_marks(p), c.bits);
  }
}

// The attack rows, the relation rows and the source sets against a walk of
// every square's step list and rays of every kind, both sides: the tables
// are built from fewer squares or later, and must hold the same.
bool defined_piece(int code) {
  const PieceInfo* info = piece_info[code];
  return info && (info->piece_flags & (KF_DEFINED | KF_PIECE)) == (KF_DEFINED | KF_PIECE);
}

bool same_set(const SquareSet& a, const SquareSet& b) {
  return a.word[0] == b.word[0] && a.word[1] == b.word[1] && a.word[2] == b.word[2];
}

TEST_F(AttackSetsRandom, TablesHoldWhatAWalkOfEveryListGives) {
  Position empty;
  fixture_empty_position(&empty);
  board_scan(&empty);  // builds the relation rows
  SquareSet step_sources[BOARD_SQUARES] = {};
  int kinds = 0;
  for (int side = TBL_ATTACKER; side <= TBL_DEFENDER; side++)
    for (int code = 0; code < CODE_COUNT; code++) {
      if (is_slot_code(code) || !defined_piece(code)) continue;
      kinds++;
      const uint32_t mk = piece_info[code]->move_kinds;
      std::vector<uint8_t> relation(DELTA_SLOTS, 0);
      for (int s = 0; s < BOARD_SQUARES; s++) {
        SquareSet steps{}, slides{};
        if (mk & (MK_STEP | MK_LION))
          for (const uint8_t* t = step_targets[side][code][s]; *t != 255; t++) {
            square_set_add(steps, *t);
            square_set_add(step_sources[*t], s);
            relation[delta_of(s, *t)] |= REL_STEP;
          }
        if (mk & MK_SLIDE)
          for (uint8_t* const* ray = slide_rays[side][code][s]; *ray; ray++)
            for (const uint8_t* t = *ray; *t != 255; t++) {
              square_set_add(slides, *t);
              relation[delta_of(s, *t)] |= REL_SLIDE;
            }
        const AttackSets& a = attack_sets(side, code, s);
        ASSERT_TRUE(same_set(a.step, steps)) << "side " << side << " code " << code << " square " << s;
        ASSERT_TRUE(same_set(a.slide, slides)) << "side " << side << " code " << code << " square " << s;
      }
      for (int d = 0; d < DELTA_SLOTS; d++)
        ASSERT_EQ(relation_of[side][code][d], relation[d]) << "side " << side << " code " << code << " delta " << d;
    }
  EXPECT_GT(kinds, 60);
  for (int t = 0; t < BOARD_SQUARES; t++) {
    SquareSet expected = step_sources[t];
    for (int s = 0; s < BOARD_SQUARES; s++) {
      const int dx = file_index(s) - file_index(t), dy = rank_index(s) - rank_index(t);
      if (s != t && (dx == 0 || dy == 0 || dx == dy || dx == -dy)) square_set_add(expected, s);
    }
    ASSERT_TRUE(same_set(reach_sources(t), expected)) << "square " << t;
  }
}

}  // namespace
