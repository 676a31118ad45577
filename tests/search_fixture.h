// Test helper for the best-play search: per-ply work arrays, a root node
// on a position written as cells, and a plain depth-limited mate search
// (attacker checks on every move, defender any legal move) to compare with.
#pragma once

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "board.h"
#include "board_fixture.h"
#include "counters.h"
#include "hash.h"
#include "movegen.h"
#include "node.h"
#include "reader.h"
#include "run_state.h"
#include "search.h"
#include "workareas.h"

constexpr int BENCH_PLIES = 64;

// Work arrays of a search and the root of the last problem set up.
struct SearchBench {
  Position positions[BENCH_PLIES];
  Position* position_ptrs[BENCH_PLIES];
  Node* node_ptrs[BENCH_PLIES];
  uint32_t pn[BENCH_PLIES + 1];
  uint32_t dn[BENCH_PLIES + 1];
  Node* root = nullptr;

  SearchBench() {
    fixture_tables();
    static bool reach_filled = false;
    if (!reach_filled) fill_reach_sets();
    reach_filled = true;
    if (usable_memory < (4ull << 30)) usable_memory = 4ull << 30;
    for (int i = 0; i < BENCH_PLIES; i++) {
      fixture_empty_position(&positions[i]);
      position_ptrs[i] = &positions[i];
      node_ptrs[i] = nullptr;
    }
    clear_tables();
    path_positions = position_ptrs;
    path_nodes = node_ptrs;
    pn_threshold = pn;
    dn_threshold = dn;
  }

  ~SearchBench() { discard_tree(); }

  // Gives the last tree back to the pool; each released node leaves its
  // table, so the tables end up empty.
  void discard_tree() {
    if (!root) return;
    release_subtree(root, RELEASE_DISCARD);
    root = nullptr;
  }

  // A best-play problem of the given length on cells; the attacker moves
  // first for an odd length, the defender for an even one.
  Node* set_up(const char* cells, int length, uint32_t rules = 0) {
    discard_tree();
    mate_kind = MATE_BEST;
    mate_length = first_length = (uint16_t)length;
    rule_flags = rules;
    trace_level = 0;
    debug_bits = 0;
    max_ply_reached = 0;
    generated_count = 0;
    progress_interval = 5000;
    progress_next = INT_MAX;
    expansion_count = 0;
    fixture_release_withheld_slots();
    forget_mate_tests();
    positions[0] = make_board(cells, length % 2 == 0);
    // As the reader does: promotable pieces in their zone start withheld.
    Position* p = &positions[0];
    check_promotion_zone(p);
    compute_position_keys(p);
    p->attacker_royal = p->defender_royal = NO_SQUARE;
    p->attack_status = 0;
    compute_attack_status(p);
    root = alloc_node();
    free_position((Position*)root->chain);
    root->chain = nullptr;
    root->attacker_key = positions[0].attacker_key;
    root->defender_key = positions[0].defender_key;
    root->move = NO_MOVE;
    root_node = root;
    return root;
  }

  Node* solve(const char* cells, int length, uint32_t rules = 0) {
    set_up(cells, length, rules);
    expand(root);
    return root;
  }
};

// ---- The plain mate search ---------------------------------------------------

inline bool brute_mated(Position* p) {
  return (p->attack_status & DEFENDER_CHECKED) && no_defender_move_in_check(p);
}

// The children of a position, generated once, with their keys.
struct BruteChildren {
  Node holder{};
  std::vector<Position*> list;

  BruteChildren(Position* p, bool attacker) {
    p->live_children = 0;
    if (attacker) {
      quiet_moves_allowed = (rule_flags & RULE_QUIET_MOVES) ? 1 : 0;
      generate_attacker_moves(&holder, p);
      quiet_moves_allowed = 0;
    } else {
      generate_defender_moves(&holder, p);
    }
    for (Node* k = holder.first_child; k; k = k->next_sibling) {
      Position* c = (Position*)k->chain;
      if (attacker)
        update_keys_after_attacker_move(p, c);
      else
        update_keys_after_defender_move(p, c);
      list.push_back(c);
    }
  }

  ~BruteChildren() {
    for (Node* k = holder.first_child; k; k = k->next_sibling) {
      free_position((Position*)k->chain);
      k->chain = nullptr;
    }
    release_subtree(holder.first_child, RELEASE_DISCARD);
  }
};

struct BruteSearch {
  uint64_t akeys[BENCH_PLIES], dkeys[BENCH_PLIES];
  long visited = 0;
  long budget = LONG_MAX;  // positions a search may visit before it gives up
  bool gave_up = false;

  void start(long limit) {
    visited = 0;
    budget = limit;
    gave_up = false;
  }

  bool over_budget() {
    if (++visited <= budget) return false;
    gave_up = true;
    return true;
  }

  // A position repeating one of the line with the same side to move.
  bool repeats(const Position* c) const {
    for (int i = c->ply - 2; i >= 0; i -= 2)
      if (akeys[i] == c->attacker_key && dkeys[i] == c->defender_key) return true;
    return false;
  }

  // Mate within r plies with the attacker to move at p.
  bool attacker_wins(Position* p, int r) {
    if (over_budget() || r <= 0) return false;
    BruteChildren kids(p, true);
    for (Position* c : kids.list) {
      if (c->ply >= 2 && repeats(c)) continue;
      if (brute_mated(c)) return true;
      akeys[c->ply] = c->attacker_key;
      dkeys[c->ply] = c->defender_key;
      if (r - 1 >= 2 && defender_loses(c, r - 1)) return true;
    }
    return false;
  }

  // Mate within r plies with the defender to move at p.
  bool defender_loses(Position* p, int r) {
    if (over_budget()) return false;
    if (r <= 0) return brute_mated(p);
    BruteChildren kids(p, false);
    if (kids.list.empty()) return brute_mated(p);
    for (Position* c : kids.list)
      if ((c->attack_status & ATTACKER_CHECKED) && no_attacker_move(c)) return false;
    for (Position* c : kids.list) {
      akeys[c->ply] = c->attacker_key;
      dkeys[c->ply] = c->defender_key;
      if (!attacker_wins(c, r - 1)) return false;
    }
    return true;
  }

  // Mate within r plies from the problem position p (ply 0).
  bool mate_within(Position* p, int r) {
    akeys[0] = p->attacker_key;
    dkeys[0] = p->defender_key;
    return (mate_length % 2 == 1) ? attacker_wins(p, r) : defender_loses(p, r);
  }

  // The shortest mate of the length's parity up to the length, -1 if none.
  int shortest_mate(Position* p, int length) {
    for (int r = length % 2; r <= length; r += 2)
      if (mate_within(p, r)) return r;
    return -1;
  }

  // Number of first attacker moves after which the mate within r is forced.
  int winning_first_moves(Position* p, int r) {
    akeys[0] = p->attacker_key;
    dkeys[0] = p->defender_key;
    BruteChildren kids(p, true);
    int count = 0;
    for (Position* c : kids.list) {
      akeys[1] = c->attacker_key;
      dkeys[1] = c->defender_key;
      if (brute_mated(c) || (r - 1 >= 2 && defender_loses(c, r - 1))) count++;
    }
    return count;
  }
};
