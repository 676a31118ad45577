// Attack and check scans, legality, several royals, no-move tests and the
// move classifier.
#include <gtest/gtest.h>

#include <random>

#include "board_fixture.h"

namespace {

// Keeps rule_flags and quiet_moves_allowed as they were around a test.
struct RuleScope {
  uint32_t saved_rules = rule_flags;
  uint8_t saved_quiet = quiet_moves_allowed;
  explicit RuleScope(uint32_t rules, uint8_t quiet = 0) {
    rule_flags = rules;
    quiet_moves_allowed = quiet;
  }
  ~RuleScope() {
    rule_flags = saved_rules;
    quiet_moves_allowed = saved_quiet;
  }
};

uint8_t check_bits_of_quick_scan(Position p) {
  p.attack_status = 0;
  compute_check_status(&p);
  return p.attack_status;
}

struct StatusCase {
  const char* cells;
  uint8_t status;
};

TEST(AttackScan, StatusBitsOfSmallPositions) {
  const StatusCase cases[] = {
      // Lion reaches two squares away, not three.
      {"55獅 1C王, 57玉", DEFENDER_CHECKED},
      {"55獅 1C王, 58玉", 0},
      // A Rook's check passes a pit, not a rock or a piece.
      {"5A飛 1C王, 55玉", DEFENDER_CHECKED},
      {"5A飛 57穽 1C王, 55玉", DEFENDER_CHECKED},
      {"5A飛 57岩 1C王, 55玉", 0},
      {"5A飛 57金 1C王, 55玉", 0},
      // The defender checks the attacker's King.
      {"55王, 5C飛 9A玉", ATTACKER_CHECKED},
      {"55王, 5C飛 58岩 9A玉", 0},
      {"55王 1A飛, 57獅 1C玉", ATTACKER_CHECKED | DEFENDER_CHECKED},
      // Protection of Lions by steps and rays.
      {"55獅 56金 1C王, 9A玉", ATTACKER_LION_GUARDED},
      {"55師 56金 1C王, 9A玉", ATTACKER_LION2_GUARDED},
      {"5A飛 55獅 1C王, 9C玉", ATTACKER_LION_GUARDED},
      {"1C王, 5A飛 55獅 9A玉", DEFENDER_LION_GUARDED},
      {"1C王, 5A飛 55師 9A玉", DEFENDER_LION2_GUARDED},
      {"55獅 1C王, 56金 9A玉", 0},
      // Look-through: an enemy Lion between the slider and the own Lion.
      {"5A飛 54獅 1C王, 57獅 9C玉", ATTACKER_LION_GUARDED},
      {"5A飛 54師 1C王, 57獅 9C玉", ATTACKER_LION2_GUARDED},
      {"5A飛 54獅 1C王, 57師 9C玉", ATTACKER_LION_GUARDED},
      {"5A飛 54獅 56穽 1C王, 57獅 9C玉", ATTACKER_LION_GUARDED},
      {"5A飛 54獅 56岩 1C王, 57獅 9C玉", 0},
      {"5A飛 54獅 1C王, 57金 9C玉", 0},
      {"1C王 53獅, 51飛 55獅 9C玉", DEFENDER_LION_GUARDED},
      {"1C王 53金, 51飛 55獅 9C玉", 0},
  };
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.cells);
    const Position p = make_board(c.cells);
    EXPECT_EQ(settled_status(p), c.status);
    EXPECT_EQ(check_bits_of_quick_scan(p), c.status & (DEFENDER_CHECKED | ATTACKER_CHECKED));
  }
}

TEST(AttackScan, RoyalSquaresTakeTheHighestSquare) {
  const Position p = make_board("37王 95太, 1A玉");
  EXPECT_EQ(square_at(3, 7), 30);
  EXPECT_EQ(square_at(9, 5), 100);
  EXPECT_EQ(p.attacker_royal, 100);
  EXPECT_EQ(p.defender_royal, square_at(1, 10));
  const Position none = make_board("55金, 58金");
  EXPECT_EQ(none.attacker_royal, NO_SQUARE);
  EXPECT_EQ(none.defender_royal, NO_SQUARE);
}

// ---- Random boards against a scan written from the displacement lists ------

bool on_board(int x, int y) { return x >= 0 && x < 12 && y >= 0 && y < 12; }

bool royal_cell_of(uint8_t cell, uint8_t side) {
  return (cell & side) && (piece_info[cell & CODE_MASK]->piece_flags & KF_ROYAL);
}

uint8_t lion_bit_of(uint8_t cell, uint8_t own, uint8_t lion_bit, uint8_t lion2_bit) {
  if (cell == (own | CODE_LION)) return lion_bit;
  if (cell == (own | CODE_LION2)) return lion2_bit;
  return 0;
}

// The status that the pieces of one side contribute, from first principles.
uint8_t oracle_side(const Position& p, uint8_t own) {
  const bool attacker = own == SIDE_ATTACKER;
  const uint8_t enemy = attacker ? SIDE_DEFENDER : SIDE_ATTACKER;
  const uint8_t check = attacker ? DEFENDER_CHECKED : ATTACKER_CHECKED;
  const uint8_t lion = attacker ? ATTACKER_LION_GUARDED : DEFENDER_LION_GUARDED;
  const uint8_t lion2 = attacker ? ATTACKER_LION2_GUARDED : DEFENDER_LION2_GUARDED;
  uint8_t status = 0;
  for (int s = 0; s < 144; s++) {
    if (!(p.board[s] & own)) continue;
    const PieceRow& row = piece_table[piece_info[p.board[s] & CODE_MASK]->table_index];
    const int x = s / 12, y = s % 12;
    for (const Displacement* d = attacker ? row.attacker_steps : row.defender_steps; d->dx || d->dy; d++) {
      if (!on_board(x + d->dx, y + d->dy)) continue;
      const uint8_t cell = p.board[(x + d->dx) * 12 + y + d->dy];
      status |= royal_cell_of(cell, enemy) ? check : lion_bit_of(cell, own, lion, lion2);
    }
    for (const Displacement* d = attacker ? row.attacker_slides : row.defender_slides; d->dx || d->dy; d++) {
      bool looked_through = false;
      for (int k = 1; on_board(x + k * d->dx, y + k * d->dy); k++) {
        const uint8_t cell = p.board[(x + k * d->dx) * 12 + y + k * d->dy];
        if (cell == CELL_EMPTY || cell == CELL_PIT) continue;
        if (looked_through) {
          status |= lion_bit_of(cell, own, lion, lion2);
          break;
        }
        if (royal_cell_of(cell, enemy)) {
          status |= check;
          break;
        }
        const int code = cell & CODE_MASK;
        if ((cell & enemy) && (code == CODE_LION || code == CODE_LION2)) {
          looked_through = true;
          continue;
        }
        if (!(cell & enemy)) status |= lion_bit_of(cell, own, lion, lion2);
        break;
      }
    }
  }
  return status;
}

const int RANDOM_CODES[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17,
                            18, 19, 19, 20, 33, 35, 36, 38, 41, 42, 43, 46, 47, 48, 48, 49};

// Boards full of Lions give the scans more squares to watch than they plan for.
const int LION_HEAVY_CODES[] = {19, 48, 19, 48, 13, 12, 8};

Position random_board(std::mt19937& gen, bool lion_heavy) {
  Position p = make_board("");
  auto free_square = [&]() {
    int s;
    do s = gen() % 144; while (p.board[s] != CELL_EMPTY);
    return s;
  };
  for (int side = 0; side < 2; side++) {
    const uint8_t bit = side ? SIDE_DEFENDER : SIDE_ATTACKER;
    const int royals = 1 + gen() % 2;
    for (int i = 0; i < royals; i++) p.board[free_square()] = bit | (i ? CODE_PRINCE : CODE_KING);
    for (int i = 0; i < 14; i++)
      p.board[free_square()] =
          bit | (lion_heavy ? LION_HEAVY_CODES[gen() % std::size(LION_HEAVY_CODES)]
                            : RANDOM_CODES[gen() % std::size(RANDOM_CODES)]);
  }
  for (int i = 0; i < 6; i++) p.board[free_square()] = i % 2 ? CELL_ROCK : CELL_PIT;
  return p;
}

TEST(AttackScan, RandomBoardsMatchAScanFromTheDisplacementLists) {
  std::mt19937 gen(12345);
  int checks = 0, guards = 0;
  for (int i = 0; i < 400; i++) {
    Position p = random_board(gen, i % 4 == 0);
    p.attack_status = 0;
    p.attacker_royal = p.defender_royal = NO_SQUARE;
    compute_attack_status(&p);
    const uint8_t expected = oracle_side(p, SIDE_ATTACKER) | oracle_side(p, SIDE_DEFENDER);
    ASSERT_EQ(settled_status(p), expected) << "board " << i;
    ASSERT_EQ(check_bits_of_quick_scan(p), expected & (DEFENDER_CHECKED | ATTACKER_CHECKED));
    checks += (expected & 0xc0) != 0;
    guards += (expected & 0x0f) != 0;
  }
  // The boards exercise both kinds of bits.
  EXPECT_GT(checks, 50);
  EXPECT_GT(guards, 50);
}

// ---- Acceptance and legality -------------------------------------------------

TEST(Legality, QuietAttackerMoveIsRejectedUnlessAllowed) {
  Position parent = make_board("55金 1C王, 51玉");
  Position child;
  Move quiet = fixture_move(parent, square_at(5, 5), square_at(5, 4));
  Position rook_parent = make_board("95飛 1C王, 51玉");
  Move rook_check = fixture_move(rook_parent, square_at(9, 5), square_at(5, 5));
  {
    RuleScope scope(0, 0);
    ASSERT_EQ(apply_attacker_move(&parent, &quiet, &child), 1);
    EXPECT_EQ(accept_attacker_child(&parent, &child), 0);
    EXPECT_EQ(parent.live_children, 0);
    ASSERT_EQ(apply_attacker_move(&rook_parent, &rook_check, &child), 1);
    EXPECT_EQ(accept_attacker_child(&rook_parent, &child), 1);
    EXPECT_EQ(rook_parent.live_children, 1);
  }
  {
    RuleScope scope(0, 1);
    ASSERT_EQ(apply_attacker_move(&parent, &quiet, &child), 1);
    EXPECT_EQ(accept_attacker_child(&parent, &child), 1);
    EXPECT_EQ(parent.live_children, 1);
  }
}

TEST(Legality, MoveLeavingOwnKingAttackedIsRejected) {
  RuleScope scope(0, 1);
  // The Gold on 55 is pinned by the Rook on 51 against the King on 5C.
  Position parent = make_board("55金 5C王, 51飛 1A玉");
  Position child;
  Move off_file = fixture_move(parent, square_at(5, 5), square_at(4, 5));
  Move on_file = fixture_move(parent, square_at(5, 5), square_at(5, 4));
  EXPECT_EQ(attacker_move_legal(&parent, &off_file), 0);
  EXPECT_EQ(attacker_move_legal(&parent, &on_file), 1);
  ASSERT_EQ(apply_attacker_move(&parent, &off_file, &child), 1);
  EXPECT_EQ(accept_attacker_child(&parent, &child), 0);
  // The defender side: a pinned defender Silver.
  Position def = make_board("5C飛 1C王, 55銀 51玉", true);
  Move away = fixture_move(def, square_at(5, 5), square_at(4, 6));
  Move along = fixture_move(def, square_at(5, 5), square_at(5, 6));
  EXPECT_EQ(defender_move_legal(&def, &away), 0);
  EXPECT_EQ(defender_move_legal(&def, &along), 1);
  ASSERT_EQ(apply_defender_move(&def, &away, &child), 1);
  EXPECT_EQ(accept_defender_child(&def, &child), 0);
  ASSERT_EQ(apply_defender_move(&def, &along, &child), 1);
  EXPECT_EQ(accept_defender_child(&def, &child), 1);
}

TEST(Legality, DrunkElephantMayExposeTheKingOnlyWithSeveralRoyals) {
  // The Elephant on 55 shields the King on 5C from the Rook on 51.
  Position p = make_board("55酔 5C王, 51飛 1A玉");
  Move into_zone = fixture_move(p, square_at(5, 5), square_at(4, 4));
  Move outside = fixture_move(p, square_at(5, 5), square_at(4, 6));
  {
    RuleScope scope(0);
    EXPECT_EQ(attacker_move_legal(&p, &into_zone), 0);
  }
  RuleScope scope(RULE_SEVERAL_ROYALS);
  // Promoting on 44 makes a Crown Prince away from the King, which survives.
  EXPECT_EQ(attacker_move_legal(&p, &into_zone), 1);
  EXPECT_EQ(into_zone.flags, 0);
  EXPECT_EQ(attacker_move_legal(&p, &outside), 0);
}

TEST(Legality, RefusedTrialIsNeverLegal) {
  fixture_release_withheld_slots();
  RuleScope scope(RULE_SEVERAL_ROYALS);
  // Two attacker royals apart: a trial position of this board would survive.
  Position p = make_board("53銀 37王 95太, 1A玉");
  p.board[square_at(5, 3)] = withhold_promotion(&p, square_at(5, 3)) | SIDE_ATTACKER;
  Move step = fixture_move(p, square_at(5, 3), square_at(5, 2));
  ASSERT_EQ(attacker_move_legal(&p, &step), 1);
  Move promote = fixture_move(p, square_at(5, 3), square_at(5, 2), NO_SQUARE, MOVE_PROMOTES);
  EXPECT_EQ(attacker_move_legal(&p, &promote), 0);
}

// ---- Several royals ------------------------------------------------------------

TEST(SeveralRoyals, AdjacentKingAndPrinceFallToANeighbouringLion) {
  RuleScope scope(RULE_SEVERAL_ROYALS, 1);
  Position parent = make_board("1C王, 9A玉");
  Position near = make_board("56王 66太, 76獅 1C玉");
  ASSERT_TRUE(near.attack_status & ATTACKER_CHECKED);
  EXPECT_EQ(royals_survive(&near, TBL_ATTACKER), 0);
  near.attack_status = 0;
  near.attacker_royal = near.defender_royal = NO_SQUARE;
  EXPECT_EQ(accept_attacker_child(&parent, &near), 0);

  // The Rook checks the King; the Lion three files away threatens nothing.
  Position far = make_board("56王 66太, 96獅 5C飛 1C玉");
  ASSERT_TRUE(far.attack_status & ATTACKER_CHECKED);
  EXPECT_EQ(royals_survive(&far, TBL_ATTACKER), 1);
  far.attack_status = 0;
  far.attacker_royal = far.defender_royal = NO_SQUARE;
  EXPECT_EQ(accept_attacker_child(&parent, &far), 1);
  EXPECT_EQ(parent.live_children, 1);

  rule_flags = 0;
  far.attack_status = 0;
  EXPECT_EQ(accept_attacker_child(&parent, &far), 0);
}

TEST(SeveralRoyals, DefenderSideMirrors) {
  RuleScope scope(RULE_SEVERAL_ROYALS);
  Position parent = make_board("1C王, 9A玉");
  Position near = make_board("76獅 1C王, 56玉 66太");
  EXPECT_EQ(royals_survive(&near, TBL_DEFENDER), 0);
  near.attack_status = 0;
  EXPECT_EQ(accept_defender_child(&parent, &near), 0);
  Position far = make_board("96獅 5C飛 1C王, 56玉 66太");
  ASSERT_TRUE(far.attack_status & DEFENDER_CHECKED);
  EXPECT_EQ(royals_survive(&far, TBL_DEFENDER), 1);
  far.attack_status = 0;
  EXPECT_EQ(accept_defender_child(&parent, &far), 1);
}

struct SurviveCase {
  const char* cells;
  int expected;
};

TEST(SeveralRoyals, SurvivalByRoyalsAndThreats) {
  const SurviveCase cases[] = {
      {"56王, 76獅 5C飛 1C玉", 0},              // one royal only
      {"56王 76王, 66獅 1C玉", 1},              // two Kings, no Prince
      {"56王 86太, 66獅 1C玉", 1},              // King and Prince apart
      {"56王 66太, 86獅 1C玉", 1},              // Lion next to neither
      {"56王 66太, 86師 1C玉", 1},
      {"56王 66太, 75師 1C玉", 0},              // Lion 48 next to the Prince
      {"66王 77太, 15鷲 55鷲 1C玉", 0},         // the second Eagle threatens
      {"66王 77太, 15鷲 1C玉", 1},
      {"55王 56太, 54鷹 1C玉", 0},              // Falcon in front of both
      {"55王 56太 54鷹 66獅, 1C玉", 1},         // the side's own Falcon and Lion
      {"55王 56太 66獅, 54鷹 1C玉", 0},         // the enemy's Falcon beside the own Lion
  };
  for (const SurviveCase& c : cases) {
    SCOPED_TRACE(c.cells);
    Position p = make_board(c.cells);
    EXPECT_EQ(royals_survive(&p, TBL_ATTACKER), c.expected);
  }
}

struct ThreatCase {
  const char* cells;
  int file, rank;
  int expected;
};

TEST(SeveralRoyals, DoubleCaptureThreats) {
  const ThreatCase cases[] = {
      {"55王 56太, 66獅 1C玉", 6, 6, 1},
      {"55王 56太, 75獅 1C玉", 7, 5, 0},
      {"55王 56太, 66金 1C玉", 6, 6, 0},
      // Horned Falcon: the two squares straight ahead of it.
      {"55王 56太, 54鷹 1C玉", 5, 4, 1},
      {"55太 56王, 54鷹 1C玉", 5, 4, 1},
      {"5C王 61太, 5B鷹 1C玉", 5, 11, 0},       // would wrap onto the next file
      {"56王 55太, 57鷹 1C王", 5, 7, 0},        // both attacker pieces: no enemy royals
      {"57鷹 1C王, 56玉 55太", 5, 7, 1},
      {"52鷹 1C王, 51玉 4C太", 5, 2, 0},
      // Soaring Eagle: the two forward diagonals.
      {"66王 77太, 55鷲 1C玉", 5, 5, 1},
      {"46王 37太, 55鷲 1C玉", 5, 5, 1},
      {"55鷲 1C王, 44玉 33太", 5, 5, 1},
      {"55鷲 1C王, 64玉 73太", 5, 5, 1},
      {"55鷲 1C王, 66玉 77太", 5, 5, 0},        // behind the attacker's Eagle
      {"36王 47太, 25鷲 1C玉", 2, 5, 0},        // outer files are not considered
      {"B6王 C7太, A5鷲 1C玉", 10, 5, 1},
  };
  for (const ThreatCase& c : cases) {
    SCOPED_TRACE(c.cells);
    Position p = make_board(c.cells);
    EXPECT_EQ(double_capture_threat(&p, square_at(c.file, c.rank)), c.expected);
  }
}

// ---- No legal move -------------------------------------------------------------

TEST(NoMove, MateAndEscape) {
  Position mate = make_board("12金 13王, 11玉", true);
  ASSERT_TRUE(mate.attack_status & DEFENDER_CHECKED);
  EXPECT_EQ(no_defender_move_in_check(&mate), 1);
  EXPECT_EQ(mate.result_flags, NO_MOVES_IN_CHECK);
  EXPECT_EQ(no_defender_move(&mate), 1);
  EXPECT_EQ(mate.result_flags, NO_MOVES_IN_CHECK | NO_MOVES_AT_ALL);

  // Without the King on 13 the Gold can be taken.
  Position escape = make_board("12金 1C王, 11玉", true);
  EXPECT_EQ(no_defender_move_in_check(&escape), 0);
  EXPECT_EQ(no_defender_move(&escape), 0);
  EXPECT_EQ(escape.result_flags, 0);
}

TEST(NoMove, AttackerWithoutMoves) {
  // A Pawn on the far rank and a King walled in by rocks.
  Position stuck = make_board("1C王 51歩 1B岩 2B岩 2C岩, 9A玉");
  EXPECT_EQ(no_attacker_move(&stuck), 1);
  EXPECT_EQ(stuck.result_flags, 0);
  Position free_gold = make_board("1C王 51歩 1B岩 2B岩 2C岩 77金, 9A玉");
  EXPECT_EQ(no_attacker_move(&free_gold), 0);
}

// ---- Reach sets and the classifier ------------------------------------------------

int mirror(int square) { return square_at(file_index(square) + 1, 12 - rank_index(square)); }

TEST(ReachSets, MatchTheReachBoardsOnBothSides) {
  fixture_tables();
  fill_reach_sets();
  for (int i = 0; table_codes[i] != 255; i++) {
    const int code = table_codes[i];
    if (!(piece_info[code]->piece_flags & KF_PIECE)) continue;
    for (int s = 0; s < 144; s++)
      for (int t = 0; t < 144; t++) {
        ASSERT_EQ(square_set_has(reach_sets[TBL_ATTACKER][code][s], t), reach_board[code][s][t] != 0)
            << code << " " << s << " " << t;
        ASSERT_EQ(square_set_has(reach_sets[TBL_DEFENDER][code][mirror(s)], mirror(t)),
                  reach_board[code][s][t] != 0);
      }
  }
  int rook = 0;
  for (int t = 0; t < 144; t++) rook += square_set_has(reach_sets[TBL_ATTACKER][13][0], t);
  EXPECT_EQ(rook, 22);
  EXPECT_EQ(reach_sets[TBL_ATTACKER][CODE_KING][NO_SQUARE].word[0], 0u);
}

// A fill clears the rows of a code and side it no longer fills (one whose
// tables are gone, as a withheld slot's when it is given back) and fills
// them again when the tables are back.
TEST(ReachSets, AFillClearsTheRowsItDrops) {
  fixture_tables();
  fill_reach_sets();
  auto pawn_squares = [] {
    int n = 0;
    for (int side : {TBL_ATTACKER, TBL_DEFENDER})
      for (int s = 0; s < SQUARE_SLOTS; s++)
        for (int t = 0; t < 144; t++) n += square_set_has(reach_sets[side][CODE_PAWN][s], t);
    return n;
  };
  // A Pawn steps forward from every square but those of its far rank, on
  // either side.
  EXPECT_EQ(pawn_squares(), 2 * 132);
  move_tables_built[TBL_ATTACKER][CODE_PAWN] = 0;
  fill_reach_sets();
  EXPECT_EQ(pawn_squares(), 132);
  for (int s = 0; s < SQUARE_SLOTS; s++) ASSERT_TRUE(square_set_empty(reach_sets[TBL_ATTACKER][CODE_PAWN][s]));
  move_tables_built[TBL_DEFENDER][CODE_PAWN] = 0;
  fill_reach_sets();
  EXPECT_EQ(pawn_squares(), 0);
  move_tables_built[TBL_ATTACKER][CODE_PAWN] = move_tables_built[TBL_DEFENDER][CODE_PAWN] = 1;
  fill_reach_sets();
  EXPECT_EQ(pawn_squares(), 2 * 132);
}

struct ClassCase {
  const char* cells;  // the child position
  int file, rank;     // the move's destination
  int order;
};

TEST(Classifier, AttackerClassesByControl) {
  fixture_tables();
  fill_reach_sets();
  const ClassCase cases[] = {
      {"55金 1C王, 9A玉", 4, 4, 2},        // nobody of the defender controls 44
      {"55金 1C王, 43玉", 4, 4, 1},        // defender King only, attacker support
      {"1C王, 43玉", 4, 4, 5},             // defender King only, no support
      {"55金 1C王, 4C飛 9A玉", 4, 4, 4},   // defender non-royal only
      {"45王, 4C飛 9A玉", 4, 4, 4},        // supported by the attacker's King
      {"1C王, 4C飛 9A玉", 4, 4, 7},
      {"55金 1C王, 4C飛 43玉", 4, 4, 3},   // both kinds of defender control
      {"1C王, 4C飛 43玉", 4, 4, 6},
  };
  for (const ClassCase& c : cases) {
    SCOPED_TRACE(c.cells);
    Position child = make_board(c.cells, true);
    Move m = NO_MOVE;
    m.to = square_at(c.file, c.rank);
    m.order_class = 0x30;
    classify_attacker_move(&m, &child);
    EXPECT_EQ(m.order_class, 0x30 | c.order);
  }
}

TEST(Classifier, DefenderClasses) {
  fixture_tables();
  fill_reach_sets();
  const ClassCase cases[] = {
      {"1C王, 11玉 12金", 1, 2, 4},          // next to the King, King's control only
      {"1A飛 1C王, 11玉 12金", 1, 2, 9},     // ... and attacked by a non-royal
      {"22王, 11玉 12金", 1, 2, 4},          // attacked by the attacker's King only
      {"1C王, 11玉 12金 22金", 1, 2, 3},     // controlled by King and Gold
      {"1A飛 1C王, 11玉 12金 22金", 1, 2, 5},
      {"1C王, 11玉 15金", 1, 5, 8},          // away from the King, uncontrolled
      {"1C王, 11玉 15金 14金", 1, 5, 6},     // away, controlled by the other Gold
  };
  for (const ClassCase& c : cases) {
    SCOPED_TRACE(c.cells);
    Position child = make_board(c.cells);
    Move m = NO_MOVE;
    m.piece = 8;
    m.to = square_at(c.file, c.rank);
    classify_defender_move(&m, &child);
    EXPECT_EQ(m.order_class, c.order);
  }
  Position child = make_board("1C王, 11玉 12金");
  Move capture = NO_MOVE;
  capture.piece = 8;
  capture.to = square_at(1, 2);
  capture.captured = 5;
  classify_defender_move(&capture, &child);
  EXPECT_EQ(capture.order_class, 1);
  Move king_capture = capture;
  king_capture.piece = CODE_KING;
  king_capture.order_class = 0;
  classify_defender_move(&king_capture, &child);
  EXPECT_EQ(king_capture.order_class, 2);
  Move king_step = NO_MOVE;
  king_step.piece = CODE_KING;
  king_step.to = square_at(1, 2);
  classify_defender_move(&king_step, &child);
  EXPECT_EQ(king_step.order_class, 7);
}

}  // namespace
