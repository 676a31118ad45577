// The helpmate-family walk over both sides' moves. Nodes carry their own
// position in chain only while their subtree is searched; nothing remains
// of a node after it is finished.
#include "help.h"

#include <cstdlib>

#include "board.h"
#include "callouts.h"
#include "counters.h"
#include "escape.h"
#include "movegen.h"
#include "node.h"
#include "run_state.h"
#include "workareas.h"

namespace {

inline Position* position_of(const Node* n) { return static_cast<Position*>(n->chain); }

inline bool help_stalemate() { return mate_kind == MATE_HELP_STALE; }
inline bool quiet_rule() { return (rule_flags & RULE_QUIET_MOVES) != 0; }
inline bool checked(const Position* q) { return (q->attack_status & DEFENDER_CHECKED) != 0; }

// The next visit counted reaches the progress call-out, which may show the
// current line.
inline bool next_visit_calls_out() { return generated_count + 1 >= progress_next; }

void count_visit() {
  const bool calls_out = next_visit_calls_out();
  generated_count++;
  if (calls_out) search_callouts.progress();
}

// In listing mode the listing routine may end the walk at this position.
bool listed(const Position* p) {
  return trace_level == 0 || p->ply < 1 || search_callouts.listing_line(p) != 0;
}

// q becomes the last position of the current line.
void enter_path(Position* q) {
  path_positions[q->ply] = q;
  path_positions[q->ply + 1] = nullptr;
}

void drop_child(Node* n, Node* k, Position* parent) {
  parent->live_children--;
  unlink_child(k, n);
  free_position(position_of(k));
  k->chain = nullptr;
  release_node(k, RELEASE_DISCARD);
}

// Gives every child back to the pools; forget, if any, takes its path-set
// record out.
void release_children(Node* n, void (*forget)(const Position*)) {
  for (Node* k = n->first_child; k;) {
    Node* next = k->next_sibling;
    Position* q = position_of(k);
    if (forget) forget(q);
    free_position(q);
    k->chain = nullptr;
    release_node(k, RELEASE_DISCARD);
    k = next;
  }
  n->first_child = nullptr;
}

// The attacker's last move of a helpmate, outside listing mode: a child
// that gives no check is counted and filtered, never searched.
bool last_move_of_helpmate(const Node* n) {
  return mate_kind == MATE_HELP && n->ply + 1 == mate_length && trace_level == 0;
}

// Checks only, unless quiet moves are part of the problem; without a
// defender royal no move can check, and nothing is generated.
bool generate_attacker_children(Node* n, Position* p) {
  const bool quiet = help_stalemate() || quiet_rule();
  if (!quiet && p->defender_royal == NO_SQUARE) return false;
  p->live_children = 0;
  quiet_moves_allowed = !quiet ? 0 : last_move_of_helpmate(n) ? QUIET_LAST_MOVE : QUIET_MOVES;
  generate_attacker_moves(n, p);
  quiet_moves_allowed = 0;
  return true;
}

bool attacker_child_dropped(const Position* q, bool last_moves, bool repeats) {
  if ((h_flags & HF_YMP) && q->target_square == NO_SQUARE) return true;
  if (!(escape_table_flags & ET_AFTER_ATTACKER) || q->ply > mate_length) return false;
  return last_moves ? seen_after_last_move(q, repeats) : seen_after_attacker(q);
}

// The children make the last move of the line, and the table of last moves
// takes them all.
bool last_moves_of(const Node* n, const Position* p) {
  return n->ply + 1 == mate_length && p->live_children <= LAST_MOVE_CHILDREN;
}

// Keys of every child, whose buckets and then first escape entries start
// loading at once; every kept child joins the path set (or the table of last
// moves) before any of them is searched. Two moves without a middle square
// always leave different positions (they leave or reach a different square,
// or leave another code on the same one), so only a move through a middle
// square can repeat a sibling's position.
void filter_attacker_children(Node* n, Position* p, bool last_moves) {
  bool repeats = false;
  for (Node* k = n->first_child; k; k = k->next_sibling) {
    Position* q = position_of(k);
    update_keys_after_attacker_move(p, q);
    prefetch_after_attacker(q);
    repeats |= q->last_move.via != NO_SQUARE;
  }
  for (Node* k = n->first_child; k; k = k->next_sibling) prefetch_escape_after_attacker(position_of(k));
  for (Node* k = n->first_child; k;) {
    Node* next = k->next_sibling;
    if (attacker_child_dropped(position_of(k), last_moves, repeats)) drop_child(n, k, p);
    k = next;
  }
}

// A quiet move that leaves the defender without any move is a stalemate
// before the full length.
void print_early_stalemates(Node* n) {
  for (Node* k = n->first_child; k && solution_count < max_solutions; k = k->next_sibling) {
    Position* q = position_of(k);
    if (checked(q)) continue;
    enter_path(q);
    if (no_defender_move(q)) search_callouts.help_solution(q);
  }
}

// A help-stalemate without 非王手可 searches a quiet move only as the last move.
bool searched_further(const Position* q) {
  if (help_stalemate() && !checked(q) && !quiet_rule() && q->ply < mate_length) return false;
  return !(q->result_flags & NO_MOVES_AT_ALL);
}

// A last move that gives no check is only counted, as help_defender_node
// would count it, without a look at its position: its board is filled in
// only when the count calls out, which may show the line.
void search_attacker_children(Node* n, const Position* p) {
  for (Node* k = n->first_child; k; k = k->next_sibling) {
    Position* q = position_of(k);
    if (k->flags & NF_QUIET_LAST) {
      enter_path(q);
      if (solution_count >= max_solutions) continue;
      if (next_visit_calls_out()) complete_light_child(p, q);
      count_visit();
      continue;
    }
    if (!searched_further(q)) continue;
    enter_path(q);
    help_defender_node(k);
  }
}

// The goals and the path-set check on a position reached by a defender move.
bool defender_child_passes(const Position* q) {
  const int left = mate_length - q->ply;
  if ((h_flags & HF_YGG) && 2 * king_distance(q->defender_royal, goal_square) + 1 > left)
    return false;
  // The cycle and the margin may be as large as INT_MAX: 64 bits hold any
  // product and sum of them.
  if ((h_flags & HF_YMP) &&
      (int64_t)king_distance(q->target_square, ymp_to) * ymp_cycle + 1 > (int64_t)left + ymp_margin)
    return false;
  return !(q->ply < mate_length && (escape_table_flags & ET_AFTER_DEFENDER) &&
           seen_after_defender(q));
}

// Each child is searched as soon as it has passed the filter; the keys of
// all are known first, so that their buckets and first escape entries start
// loading.
void walk_defender_children(Node* n, Position* p) {
  for (Node* k = n->first_child; k; k = k->next_sibling) {
    Position* q = position_of(k);
    update_keys_after_defender_move(p, q);
    prefetch_after_defender(q);
  }
  for (Node* k = n->first_child; k; k = k->next_sibling) prefetch_escape_after_defender(position_of(k));
  for (Node* k = n->first_child; k;) {
    Node* next = k->next_sibling;
    Position* q = position_of(k);
    if (defender_child_passes(q)) {
      enter_path(q);
      help_attacker_node(k);
    } else {
      drop_child(n, k, p);
    }
    k = next;
  }
}

// The position after the attacker's last move.
bool solution_at_full_length(Position* p) {
  if (mate_kind == MATE_HELP_STALE) return !checked(p) && no_defender_move(p);
  return mate_kind == MATE_HELP && checked(p) && no_defender_move_in_check(p);
}

bool mated_early(Position* p) {
  return (mate_kind & MATE_HELP) && checked(p) && no_defender_move_in_check(p);
}

}  // namespace

int king_distance(int a, int b) {
  const int files = abs(file_index(a) - file_index(b));
  const int ranks = abs(rank_index(a) - rank_index(b));
  return files > ranks ? files : ranks;
}

int help_attacker_node(Node* n) {
  Position* p = position_of(n);
  if (solution_count >= max_solutions || n->ply >= mate_length) return 0;
  count_visit();
  if (!listed(p)) return 0;
  if (!generate_attacker_children(n, p)) return 0;
  prefetch_defender_escape(p);
  const bool last_moves = last_moves_of(n, p);
  filter_attacker_children(n, p, last_moves);
  if (help_stalemate() && n->ply < mate_length - 1) print_early_stalemates(n);
  search_attacker_children(n, p);
  release_children(n, last_moves ? nullptr : forget_after_attacker);
  if (last_moves) forget_last_moves();
  remember_defender_escape(p);
  return 0;
}

int help_defender_node(Node* n) {
  Position* p = position_of(n);
  if (solution_count >= max_solutions || n->ply > mate_length) return 0;
  count_visit();
  if (!listed(p)) return 0;
  if (n->ply == mate_length) {
    if (!solution_at_full_length(p)) return 0;
    search_callouts.help_solution(p);
    return 1;
  }
  p->live_children = 0;
  prefetch_attacker_escape(p);
  generate_defender_moves(n, p);
  walk_defender_children(n, p);
  if (p->live_children != 0) {
    release_children(n, forget_after_defender);
  } else if (mated_early(p)) {
    search_callouts.help_solution(p);
    remember_attacker_escape(p);
    return 1;
  }
  remember_attacker_escape(p);
  return 0;
}

void solve_help(Node* root) {
  fill_reach_sets();
  run_mode = RM_SEARCH;
  Position* p = position_of(root);
  path_positions[0] = p;
  path_positions[1] = nullptr;
  if (p->mover & MOVER_ATTACKER)
    help_defender_node(root);
  else
    help_attacker_node(root);
  run_mode = RM_IDLE;
}
