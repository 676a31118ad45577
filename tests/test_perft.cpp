// Move-sequence counts from the Chu Shogi opening position, measured outside
// the project by two independent generators: 36; 1,296; 47,955; 1,774,899.
// The position is read here from tests/data/opening.txt without the problem
// reader, and set up as the reader sets up a helpmate (H#5): both promotion
// choices are generated, the attacker moves first, quiet moves count.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "brute_moves.h"
#include "movegen_util.h"

namespace {

struct PieceName {
  const char8_t* text;
  int code;
};

// The one-character names the opening file uses (UTF-8).
const PieceName PIECE_NAMES[] = {
    {u8"歩", 1},  {u8"仲", 2},  {u8"香", 3},  {u8"反", 4},  {u8"猛", 5},  {u8"銅", 6},
    {u8"銀", 7},  {u8"金", 8},  {u8"盲", 9},  {u8"横", 10}, {u8"竪", 11}, {u8"角", 12},
    {u8"飛", 13}, {u8"馬", 14}, {u8"龍", 15}, {u8"麒", 16}, {u8"鳳", 17}, {u8"奔", 18},
    {u8"獅", 19}, {u8"酔", 20}, {u8"王", 21}, {u8"玉", 21},
};

int piece_code(const std::string& text) {
  for (const PieceName& n : PIECE_NAMES)
    if (text == reinterpret_cast<const char*>(n.text)) return n.code;
  return -1;
}

int square_digit(char c) {
  if (c >= '1' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'C') return c - 'A' + 10;
  return -1;
}

// The cells after the title line: attacker's cells, a comma, the
// defender's, and a full stop.
bool read_opening(Position* p) {
  std::ifstream in(std::string(VORN_SOURCE_DIR) + "/tests/data/opening.txt");
  std::string title;
  if (!std::getline(in, title)) return false;
  fixture_empty_position(p);
  uint8_t side = SIDE_ATTACKER;
  std::string cell;
  while (in >> cell) {
    if (cell == ".") return true;
    if (cell == ",") {
      side = SIDE_DEFENDER;
      continue;
    }
    const int file = square_digit(cell[0]), rank = square_digit(cell[1]);
    const int code = piece_code(cell.substr(2));
    if (file < 0 || rank < 0 || code < 0) {
      ADD_FAILURE() << "bad cell " << cell;
      return false;
    }
    p->board[square_at(file, rank)] = side | code;
  }
  return false;
}

class Perft : public MovegenTest {
 protected:
  // Set-up of the reader for a helpmate with the attacker to move.
  void SetUp() override {
    MovegenTest::SetUp();
    allow_both_promotion_choices();
    quiet_moves_allowed = 1;
    ASSERT_TRUE(read_opening(&root));
    withheld_at_setup = withhold_pieces_in_zone(&root);
    root.mover = 0;
    compute_attack_status(&root);
  }

  // Promotable pieces standing in their own zone become withheld.
  static int withhold_pieces_in_zone(Position* p) {
    int converted = 0;
    for (int sq = 0; sq < BOARD_SQUARES; sq++) {
      const uint8_t c = p->board[sq];
      if (!(c & SIDE_MASK) || !(piece_info[c & CODE_MASK]->piece_flags & KF_CAN_PROMOTE)) continue;
      const bool zone = (c & SIDE_ATTACKER) ? in_attacker_zone(sq) : in_defender_zone(sq);
      if (!zone) continue;
      p->board[sq] = withhold_promotion(p, sq) | (c & SIDE_MASK);
      converted++;
    }
    return converted;
  }

  // Sequences of depth moves below p, with side to move first.
  static uint64_t perft(Position* p, int side, int depth) {
    Node node{};
    if (side == TBL_ATTACKER)
      generate_attacker_moves(&node, p);
    else
      generate_defender_moves(&node, p);
    uint64_t count = 0;
    for (Node* c = node.first_child; c; c = c->next_sibling)
      count += depth == 1 ? 1 : perft(static_cast<Position*>(c->chain), 1 - side, depth - 1);
    release_children(&node);
    return count;
  }

  // The generator's moves agree with the rule-based lister in every position
  // up to depth plies deep.
  static void expect_rules_hold(Position* p, int side, int depth) {
    std::vector<Position> boards;
    std::vector<GenMove> list = generate_list(p, side, &boards);
    std::sort(list.begin(), list.end());
    ASSERT_EQ(list, brute::rule_moves(*p, side).legal);
    if (depth == 0) return;
    for (Position& child : boards) expect_rules_hold(&child, 1 - side, depth - 1);
  }

  Position root;
  int withheld_at_setup = 0;
};

TEST_F(Perft, OpeningPositionIsComplete) {
  int attacker = 0, defender = 0;
  for (int sq = 0; sq < BOARD_SQUARES; sq++) {
    attacker += (root.board[sq] & SIDE_ATTACKER) != 0;
    defender += (root.board[sq] & SIDE_DEFENDER) != 0;
  }
  EXPECT_EQ(attacker, 46);
  EXPECT_EQ(defender, 46);
  EXPECT_EQ(root.board[square_at(7, 12)], SIDE_ATTACKER | CODE_KING);
  EXPECT_EQ(root.board[square_at(7, 10)], SIDE_ATTACKER | CODE_LION);
  // Every piece starts outside its own promotion zone.
  EXPECT_EQ(withheld_at_setup, 0);
  EXPECT_EQ(root.attack_status & (DEFENDER_CHECKED | ATTACKER_CHECKED), 0);
}

TEST_F(Perft, OpeningToThreePlies) {
  EXPECT_EQ(perft(&root, TBL_ATTACKER, 1), 36u);
  EXPECT_EQ(perft(&root, TBL_ATTACKER, 2), 1296u);
  EXPECT_EQ(perft(&root, TBL_ATTACKER, 3), 47955u);
}

TEST_F(Perft, OpeningMovesFollowTheRulesToTwoPlies) {
  expect_rules_hold(&root, TBL_ATTACKER, 2);
}

TEST_F(Perft, SlowOpeningToFourPlies) {
  EXPECT_EQ(perft(&root, TBL_ATTACKER, 4), 1774899u);
}

}  // namespace
