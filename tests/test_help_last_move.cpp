// The attacker's last move of a helpmate with quiet moves: a child that
// gives no check is made without its scan and status. Its children against
// those of a plain quiet pass, and the walk against the plain enumerator
// with exact visit counts.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "help_fixture.h"
#include "interrupt.h"
#include "movegen_util.h"
#include "progress.h"
#include "report.h"

namespace {

// Kinds of the random positions: every movement family, the Lions and the
// Lion-like sliders more often than the rest.
constexpr int KINDS[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18,
                         19, 19, 48, 48, 46, 46, 47, 47, 14, 15, 33, 37, 40, 42, 43, 49};

int empty_square(std::mt19937& rng, const Position& p) {
  for (;;) {
    const int s = (int)(rng() % BOARD_SQUARES);
    if (p.board[s] == CELL_EMPTY) return s;
  }
}

// A slider of the attacker on a line to the defender's royal, with a piece
// of either side in between: the moves of that piece uncover a check or not.
void add_line_to_royal(std::mt19937& rng, Position* p, int royal) {
  static const int DX[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
  static const int DY[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
  const int d = (int)(rng() % 8);
  const int near = 1 + (int)(rng() % 2), far = near + 1 + (int)(rng() % 3);
  const int x = file_index(royal) + DX[d] * far, y = rank_index(royal) + DY[d] * far;
  if (x < 0 || x > 11 || y < 0 || y > 11) return;
  const int blocker = royal + (12 * DX[d] + DY[d]) * near, slider = square_of(x, y);
  if (p->board[blocker] != CELL_EMPTY || p->board[slider] != CELL_EMPTY) return;
  for (int k = 1; k < far; k++) p->board[royal + (12 * DX[d] + DY[d]) * k] = CELL_EMPTY;
  p->board[slider] = SIDE_ATTACKER | (DX[d] && DY[d] ? CODE_BISHOP : 18);
  p->board[blocker] = (rng() % 3 ? SIDE_ATTACKER : SIDE_DEFENDER) | KINDS[rng() % std::size(KINDS)];
}

// Attacker to move, the defender with one or two royals, pieces of both
// sides, some withheld in their zone, rocks and pits.
Position random_position(std::mt19937& rng) {
  fixture_release_withheld_slots();
  Position p;
  fixture_empty_position(&p);
  const int royal = empty_square(rng, p);
  p.board[royal] = SIDE_DEFENDER | CODE_KING;
  if (rng() % 4 == 0) p.board[empty_square(rng, p)] = SIDE_DEFENDER | CODE_PRINCE;
  if (rng() % 3 == 0) p.board[empty_square(rng, p)] = SIDE_ATTACKER | CODE_KING;
  for (int i = 4 + (int)(rng() % 9); i > 0; i--)
    p.board[empty_square(rng, p)] = SIDE_ATTACKER | KINDS[rng() % std::size(KINDS)];
  for (int i = (int)(rng() % 6); i > 0; i--)
    p.board[empty_square(rng, p)] = SIDE_DEFENDER | KINDS[rng() % std::size(KINDS)];
  for (int i = (int)(rng() % 3); i > 0; i--)
    p.board[empty_square(rng, p)] = rng() % 2 ? CELL_ROCK : CELL_PIT;
  for (int i = (int)(rng() % 3); i > 0; i--) add_line_to_royal(rng, &p, royal);
  for (int sq = 0; sq < BOARD_SQUARES; sq++) {
    const uint8_t c = p.board[sq];
    if (!(c & SIDE_ATTACKER) || !in_attacker_zone(sq) || rng() % 2) continue;
    if (piece_info[c & CODE_MASK]->piece_flags & KF_CAN_PROMOTE)
      p.board[sq] = withhold_promotion(&p, sq) | SIDE_ATTACKER;
  }
  compute_position_keys(&p);
  compute_attack_status(&p);
  return p;
}

struct Pass {
  std::vector<GenMove> moves;
  std::vector<Position> children;
  int live = 0;
};

Pass generate(Position p, uint8_t quiet) {
  Pass pass;
  p.live_children = 0;
  quiet_moves_allowed = quiet;
  pass.moves = generate_list(&p, TBL_ATTACKER, &pass.children);
  quiet_moves_allowed = 0;
  pass.live = p.live_children;
  for (Position& c : pass.children) update_keys_after_attacker_move(&p, &c);
  // A child made light holds only the cell its move reached; its board is
  // completed as the walk completes it when it is shown.
  if (quiet == QUIET_LAST_MOVE)
    for (Position& c : pass.children) complete_light_child(&p, &c);
  return pass;
}

}  // namespace

// Every child of a last-move pass is the plain pass's child: the same move,
// board (once completed) and keys; one that gives check carries the full
// status, one that gives none only the clear check bits.
TEST(HelpLastMoveTest, ChildrenMatchThoseOfAPlainQuietPass) {
  std::mt19937 rng(20261218);
  int unchecked = 0, checking = 0, discovered = 0;
  for (int iter = 0; iter < 1500; iter++) {
    rule_flags = rng() % 6 == 0 ? RULE_SEVERAL_ROYALS : 0;
    const Position p = random_position(rng);
    if (p.attack_status & ATTACKER_CHECKED) continue;
    SCOPED_TRACE(iter);
    const Pass plain = generate(p, QUIET_MOVES);
    const Pass last = generate(p, QUIET_LAST_MOVE);
    ASSERT_EQ(last.moves, plain.moves) << gen_list_text(last.moves);
    ASSERT_EQ(last.live, plain.live);
    for (size_t i = 0; i < plain.children.size(); i++) {
      const Position& a = plain.children[i];
      const Position& b = last.children[i];
      SCOPED_TRACE(gen_text(plain.moves[i]));
      ASSERT_EQ(memcmp(a.board, b.board, BOARD_SQUARES), 0);
      ASSERT_EQ(a.attacker_key, b.attacker_key);
      ASSERT_EQ(a.defender_key, b.defender_key);
      ASSERT_EQ(a.ply, b.ply);
      ASSERT_EQ(a.target_square, b.target_square);
      ASSERT_EQ(a.attack_status & DEFENDER_CHECKED, b.attack_status & DEFENDER_CHECKED);
      if (a.attack_status & DEFENDER_CHECKED) {
        ASSERT_EQ(a.attack_status, b.attack_status);
        ASSERT_EQ(a.defender_royal, b.defender_royal);
        checking++;
        discovered += a.last_move.to != a.defender_royal &&
                      !piece_reaches(&a, TBL_ATTACKER, a.last_move.to, a.defender_royal);
      } else {
        ASSERT_EQ(b.attack_status & ATTACKER_CHECKED, 0);
        unchecked++;
      }
    }
  }
  rule_flags = 0;
  fixture_release_withheld_slots();
  EXPECT_GT(unchecked, 30000);
  EXPECT_GT(checking, 2000);
  EXPECT_GT(discovered, 200);
}

// The table of last moves is left alone when no child's move has a middle
// square: two such moves always leave different positions, so their
// children's keys differ.
TEST(HelpLastMoveTest, MovesWithoutAMiddleSquareNeverRepeatASibling) {
  std::mt19937 rng(20261219);
  long pairs = 0;
  for (int iter = 0; iter < 1500; iter++) {
    const Position p = random_position(rng);
    if (p.attack_status & ATTACKER_CHECKED) continue;
    SCOPED_TRACE(iter);
    const Pass pass = generate(p, QUIET_MOVES);
    for (size_t i = 0; i < pass.children.size(); i++) {
      const Position& a = pass.children[i];
      if (a.last_move.via != NO_SQUARE) continue;
      for (size_t j = i + 1; j < pass.children.size(); j++) {
        const Position& b = pass.children[j];
        if (b.last_move.via != NO_SQUARE) continue;
        pairs++;
        ASSERT_FALSE(a.attacker_key == b.attacker_key && a.defender_key == b.defender_key)
            << gen_text(pass.moves[i]) << " and " << gen_text(pass.moves[j]);
      }
    }
  }
  fixture_release_withheld_slots();
  EXPECT_GT(pairs, 100000);
}

namespace {

// A small walled region: the defender's king and a helper or two, one to
// three attacker pieces, sometimes an attacker king; written as cells.
std::string random_cells(std::mt19937& rng) {
  const int size = 4 + (int)(rng() % 2);
  std::vector<bool> used(BOARD_SQUARES, false);
  auto name = [](int s) {
    return std::string{"123456789ABC"[file_index(s)], "123456789ABC"[rank_index(s)]};
  };
  auto pick = [&]() {
    for (;;) {
      const int s = square_of((int)(rng() % size), (int)(rng() % size));
      if (!used[s]) return used[s] = true, s;
    }
  };
  static const char* const ATTACKERS[] = {"金", "銀", "飛", "角", "獅", "麒", "鳳", "龍", "馬",
                                          "鷹", "鷲", "香", "歩", "仲", "横", "竪", "奔", "盲"};
  static const char* const HELPERS[] = {"歩", "金", "銀", "香", "角", "獅", "仲"};
  std::string text;
  for (int i = 1 + (int)(rng() % 3); i > 0; i--)
    text += name(pick()) + ATTACKERS[rng() % std::size(ATTACKERS)] + " ";
  if (rng() % 3 == 0) text += name(pick()) + "王 ";
  text += ", " + name(pick()) + "玉 ";
  for (int i = (int)(rng() % 3); i > 0; i--)
    text += name(pick()) + HELPERS[rng() % std::size(HELPERS)] + " ";
  for (int i = 0; i <= size; i++) {
    text += name(square_of(size, i)) + "岩 ";
    if (i < size) text += name(square_of(i, size)) + "岩 ";
  }
  return text;
}

}  // namespace

// Without escape tables the walk visits exactly the positions the plain
// enumerator does, and prints the solutions it finds: the positions after
// the last move kept in their own table find the repetitions the path set
// would, and those that give no check are counted as searched.
TEST(HelpLastMoveTest, WalkCountsEveryPositionTheEnumeratorVisits) {
  struct Case {
    const char* name;
    uint32_t kind;
    uint32_t rules;
  };
  const Case CASES[] = {
      {"helpmate with quiet moves", MATE_HELP, RULE_QUIET_MOVES},
      {"helpmate", MATE_HELP, 0},
      {"help-stalemate with quiet moves", MATE_HELP_STALE, RULE_QUIET_MOVES},
      {"help-stalemate", MATE_HELP_STALE, 0},
  };
  std::mt19937 rng(77123);
  HelpBench bench;
  for (const Case& c : CASES) {
    SCOPED_TRACE(c.name);
    int problems = 0;
    long solutions = 0, visits = 0;
    for (int attempt = 0; attempt < 400 && problems < 40; attempt++) {
      const int length = 2 + attempt % 4;
      const std::string cells = random_cells(rng);
      fixture_release_withheld_slots();
      const bool defender_first = length % 2 == 0;
      const Position start = make_board(cells.c_str(), defender_first);
      if (start.attack_status & (defender_first ? ATTACKER_CHECKED : DEFENDER_CHECKED)) continue;
      HelpProblem pr{cells.c_str(), c.kind, length, c.rules};
      bench.set_up(pr);
      escape_table_flags = ET_AFTER_EITHER;
      Enumerator plain;
      plain.budget = 200000;
      plain.run((Position*)bench.root->chain);
      if (plain.over) continue;
      SCOPED_TRACE(cells + " length " + std::to_string(length));
      bench.walk();
      EXPECT_EQ(bench.printed_lines(), plain.found);
      EXPECT_EQ(generated_count, plain.visits);
      EXPECT_EQ(path_records(attacker_path_set), bench.records_before[0] + (defender_first ? 1 : 0));
      problems++;
      solutions += (long)plain.found.size();
      visits += plain.visits;
    }
    EXPECT_EQ(problems, 40);
    EXPECT_GT(solutions, 10);
    EXPECT_GT(visits, 5000);
  }
}

// A quiet last move is only counted, but when its count reaches the progress
// call-out the current line may be shown: its board is the whole board after
// the move, not what the pool left in the position. The boxed gold has one
// move; the pool's free positions are filled with rocks beforehand.
TEST(HelpLastMoveTest, QuietLastMoveShownAtTheCallOutHasItsWholeBoard) {
  HelpBench bench;
  HelpProblem pr{"9C金 8C岩 AC岩 8B岩 AB岩 , 11玉", MATE_HELP, 1, RULE_QUIET_MOVES};
  bench.set_up(pr);
  std::vector<Position*> spare;
  for (int i = 0; i < 64; i++) spare.push_back(alloc_position());
  for (auto it = spare.rbegin(); it != spare.rend(); ++it) {
    memset((*it)->board, CELL_ROCK, BOARD_SQUARES);
    free_position(*it);
  }
  const Position after = make_board("9B金 8C岩 AC岩 8B岩 AB岩 , 11玉", true);
  testing::internal::CaptureStdout();
  print_board_diagram(&after, stdout);
  const std::string expected = testing::internal::GetCapturedStdout();

  // The root is the first visit, its one child the second.
  progress_next = 2;
  dancing = 1;
  time_origin = time(nullptr) - 1000;
  const std::string out = bench.walk();
  dancing = 0;
  EXPECT_EQ(generated_count, 2);
  const size_t head = out.find("1手目 ");
  ASSERT_NE(head, std::string::npos) << out;
  const size_t board = out.find('\n', head) + 1;
  EXPECT_EQ(out.compare(board, expected.size(), expected), 0) << out.substr(board);
}
