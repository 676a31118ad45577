// Test helpers for the move generators: running one generation pass into a
// plain list of moves, and keeping the shared rule state of one test apart
// from the next.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "board.h"
#include "board_fixture.h"
#include "movegen.h"
#include "node.h"
#include "pieces.h"
#include "run_state.h"

// One generated child as the tests compare it.
struct GenMove {
  int piece, from, to, via, promotes;
  bool operator==(const GenMove&) const = default;
  auto operator<=>(const GenMove&) const = default;
};

inline GenMove gen_move(int piece, int from, int to, int via = NO_SQUARE, int promotes = 0) {
  return GenMove{piece, from, to, via, promotes};
}

inline GenMove gen_move_of(const Move& m) {
  return GenMove{m.piece, m.from, m.to, m.via, (m.flags & MOVE_PROMOTES) ? 1 : 0};
}

inline std::string gen_text(const GenMove& g) {
  char buf[64];
  snprintf(buf, sizeof buf, "%d:%d-%d(via %d)%s", g.piece, g.from, g.to, g.via,
           g.promotes ? "+" : "");
  return buf;
}

inline void PrintTo(const GenMove& g, std::ostream* os) { *os << gen_text(g); }

inline std::string gen_list_text(const std::vector<GenMove>& list) {
  std::string s;
  for (const GenMove& g : list) s += gen_text(g) + " ";
  return s;
}

// Gives back every child of parent with its position.
inline void release_children(Node* parent) {
  for (Node* c = parent->first_child; c;) {
    Node* next = c->next_sibling;
    c->next_sibling = nullptr;
    if (c->chain) free_position(static_cast<Position*>(c->chain));
    c->chain = nullptr;
    release_node(c, RELEASE_DISCARD);
    c = next;
  }
  parent->first_child = nullptr;
}

inline void ensure_pool_budget() {
  if (usable_memory < (1ull << 34)) usable_memory = 1ull << 34;
}

// The children of one generation pass in child-list order; with boards the
// child positions are copied out as well.
inline std::vector<GenMove> generate_list(Position* p, int side,
                                          std::vector<Position>* boards = nullptr) {
  ensure_pool_budget();
  Node parent{};
  if (side == TBL_ATTACKER)
    generate_attacker_moves(&parent, p);
  else
    generate_defender_moves(&parent, p);
  std::vector<GenMove> list;
  for (Node* c = parent.first_child; c; c = c->next_sibling) {
    const Position* n = static_cast<const Position*>(c->chain);
    list.push_back(gen_move_of(n->last_move));
    if (boards) boards->push_back(*n);
  }
  release_children(&parent);
  return list;
}

// The same list in order of generation.
inline std::vector<GenMove> generation_order(Position* p, int side) {
  std::vector<GenMove> list = generate_list(p, side);
  std::reverse(list.begin(), list.end());
  return list;
}

// The sixteen codes of the promotion-withheld slots and their promoted forms.
inline bool is_slot_code(int code) {
  const int base = code & ~PROMOTE_BIT;
  return base >= CODE_WITHHELD_FIRST && base <= CODE_WITHHELD_LAST;
}

// Everything a withheld slot owns: its record, display texts and tables.
struct SlotState {
  PieceInfo info;
  const char* texts[3];
  uint8_t** steps[2];
  uint8_t*** rays[2];
  uint8_t** reach;
};

inline void save_slot(int code, SlotState* s) {
  s->info = *piece_info[code];
  s->texts[0] = cell_text[code];
  s->texts[1] = cell_text[SIDE_ATTACKER | code];
  s->texts[2] = cell_text[SIDE_DEFENDER | code];
  for (int side = 0; side < 2; side++) {
    s->steps[side] = step_targets[side][code];
    s->rays[side] = slide_rays[side][code];
  }
  s->reach = reach_board[code];
}

inline void load_slot(int code, const SlotState& s) {
  *piece_info[code] = s.info;
  cell_text[code] = s.texts[0];
  cell_text[SIDE_ATTACKER | code] = s.texts[1];
  cell_text[SIDE_DEFENDER | code] = s.texts[2];
  for (int side = 0; side < 2; side++) {
    step_targets[side][code] = s.steps[side];
    slide_rays[side][code] = s.rays[side];
  }
  reach_board[code] = s.reach;
}

// Saves the rule switches, piece flags and withheld slots a test may change,
// starts it with every slot free (they live for the whole binary), and puts
// everything back as it was afterwards.
class MovegenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fixture_tables();
    ensure_pool_budget();
    saved_rule_flags = rule_flags;
    saved_quiet = quiet_moves_allowed;
    for (int c = 0; c < CODE_COUNT; c++) {
      saved_flags[c] = piece_info[c] ? piece_info[c]->piece_flags : 0;
      if (is_slot_code(c)) save_slot(c, &saved_slots[c]);
    }
    free_withheld_slots();
    rule_flags = 0;
    quiet_moves_allowed = 0;
  }
  void TearDown() override {
    for (int c = 0; c < CODE_COUNT; c++) {
      if (is_slot_code(c))
        load_slot(c, saved_slots[c]);
      else if (piece_info[c])
        piece_info[c]->piece_flags = saved_flags[c];
    }
    rule_flags = saved_rule_flags;
    quiet_moves_allowed = saved_quiet;
  }
  // Puts every slot back to its state before first use.
  static void free_withheld_slots() {
    SlotState unused = {};
    for (int c = 0; c < CODE_COUNT; c++)
      if (is_slot_code(c)) load_slot(c, unused);
  }
  // Gives every code its flags of before the test, withheld slots aside.
  void restore_piece_flags() {
    for (int c = 0; c < CODE_COUNT; c++)
      if (piece_info[c] && !is_slot_code(c)) piece_info[c]->piece_flags = saved_flags[c];
  }
  // Clears KF_PROMOTE_ALWAYS as the reader does for a helpmate.
  static void allow_both_promotion_choices() {
    for (int c = 0; c < CODE_COUNT; c++)
      if (piece_info[c]) piece_info[c]->piece_flags &= ~KF_PROMOTE_ALWAYS;
  }
  // Re-codes the piece on square as promotion-withheld.
  static void withhold(Position* p, int square) {
    const uint8_t side = p->board[square] & SIDE_MASK;
    p->board[square] = withhold_promotion(p, square) | side;
  }

  uint32_t saved_rule_flags = 0;
  uint8_t saved_quiet = 0;
  uint32_t saved_flags[CODE_COUNT] = {};
  SlotState saved_slots[CODE_COUNT] = {};
};
