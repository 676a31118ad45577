// The best-play driver: the main search at the problem's length, the mate's
// announcement, the searches for shorter mates, the completion and printing
// of the solution, the search for cooks along it and the final counts.
#include <cstdio>

#include "board.h"
#include "callouts.h"
#include "completion.h"
#include "counters.h"
#include "hash.h"
#include "messages.h"
#include "reclaim.h"
#include "run_state.h"
#include "search.h"
#include "workareas.h"

// Trace switches: the trace of the search, and keeping it on after the
// first mate.
static constexpr uint16_t DEBUG_TRACE_ALL = 0x0100;

uint8_t shorter_found = 0;
// Stays 0 until a mate shorter than the current length turns up; check_shorter_mate also chooses
// its phase message by it.
uint16_t shorter_length = 0;
uint16_t solution_length = 0;
int32_t cook_count = 0;
uint8_t cooks_unsearched = 0;
uint8_t restart_armed = 0;
// Keeps build_solution from restarting twice in succession at the same length.
uint16_t last_restart_length = 0;

// The attacker makes the last move, so ply k is his when k and mate_length have the same parity:
// with length 5 he makes plies 1, 3 and 5. Changing mate_length by an odd number would swap the
// sides all through the tree.
bool attacker_moves_at_ply(int k) { return ((mate_length + k) & 1) == 0; }

bool attacker_to_move(int ply) { return attacker_moves_at_ply(ply + 1); }

// Builds position k from position k - 1, which must already be the right one; walks therefore
// replay each node on the way down.
void replay_ply(int k, const Move* m) {
  if (attacker_moves_at_ply(k)) {
    make_attacker_move(path_positions[k - 1], m, path_positions[k]);
    update_keys_after_attacker_move(path_positions[k - 1], path_positions[k]);
  } else {
    make_defender_move(path_positions[k - 1], m, path_positions[k]);
    update_keys_after_defender_move(path_positions[k - 1], path_positions[k]);
  }
}

void replay_move(Node* x) {
  int k = x->ply;
  if (k == 0) return;
  path_nodes[k] = x;
  replay_ply(k, &x->move);
}

// With both thresholds infinite, the child loops run until the node is proved or disproved, or no
// child can be selected.
void expand(Node* n) {
  pn_threshold[n->ply] = INFINITE_PN;
  dn_threshold[n->ply] = INFINITE_PN;
  path_nodes[n->ply] = n;
  enter_search_root(n);
  if (attacker_to_move(n->ply))
    expand_attacker_node(n);
  else
    expand_defender_node(n);
  leave_search_root();
}

// Messages of the phases: erased line, the statistics line before them on
// the console, into the output file under /XV2 or more.
static int phase_to_file() { return verbose_level >= 2 ? 1 : 0; }

void phase_message(const char* text) { search_callouts.message(text, 1, 2, phase_to_file()); }

static void length_message(const char* format, int length, int to_file) {
  char text[80];
  snprintf(text, sizeof text, format, length);
  search_callouts.message(text, 1, 2, to_file);
}

// The proof found first, shown before it is completed (/XT); it does not
// count as a solution.
static void show_first_mate(Node* r, int length) {
  search_callouts.message(msg(MSG_PHASE_FIRST_MATE), 1, 0, 1);
  solution_length = (uint16_t)length;
  search_callouts.solutions(r, 0);
  // build_solution takes a nonzero count to mean that a solution was printed, so this display must
  // not leave one behind.
  solution_count = 0;
}

void announce_mate(Node* r) {
  int m = r->distance + r->ply;
  if (m == mate_length) {
    length_message(msg(MSG_PHASE_MATE_FOUND), m, 0);
  } else {
    // main_line_child compares ply plus distance with mate_length, so the length has to drop
    // before finish_solution runs.
    mate_length = (uint16_t)m;
    shorter_length = (uint16_t)m;
    length_message(msg(MSG_PHASE_SHORTER_FOUND), m, 1);
  }
  if (first_mate_display) show_first_mate(r, m);
  if (!(debug_bits & DEBUG_TRACE_ALL)) debug_bits &= (uint16_t)~DEBUG_TRACE;
  correction_announced = 0;
  finish_solution(r);
}

// ---- Shorter mates -------------------------------------------------------------

void trim_off_main_lines(Node* x) {
  if (!x->first_child || mate_length - x->ply <= 1) return;
  // A forced stretch is followed in a loop; recursion starts only where a node has several
  // children.
  while (!x->first_child->next_sibling) {
    x = x->first_child;
    if (!x->first_child || mate_length - x->ply <= 1) return;
  }
  for (Node* k = x->first_child; k; k = k->next_sibling) {
    if (main_line_child(k) || !k->first_child) continue;
    // Only the subtree goes: the sibling itself stays in the list as a leaf, with its proof
    // numbers.
    release_subtree(k->first_child, RELEASE_DISCARD);
    k->first_child = nullptr;
  }
  for (Node* k = x->first_child; k; k = k->next_sibling)
    if (main_line_child(k)) trim_off_main_lines(k);
}

Node* search_copy(const Node* x) {
  Node* t = alloc_node();
  // The new node brings a position of its own, which has to be given back before the assignment
  // overwrites the pointer to it.
  free_position((Position*)t->chain);
  *t = *x;
  t->chain = nullptr;
  t->next_sibling = nullptr;
  t->first_child = nullptr;
  t->pn = 1;
  t->dn = 1;
  t->distance = DISTANCE_UNKNOWN;
  t->flags = 0;
  return t;
}

// The root takes the shorter proof of its copy and completes it. The copy's
// table link stays with the copy, which leaves the table when released.
static void take_shorter_mate(Node* r, Node* t) {
  shorter_found = 1;
  int m = t->distance + t->ply;
  mate_length = (uint16_t)m;
  shorter_length = (uint16_t)m;
  length_message(msg(MSG_PHASE_SHORTER_FOUND), m, phase_to_file());
  // The old subtree must go first, because the assignment replaces first_child with the copy's
  // children. It also resets next_sibling, which search_copy left null in the copy.
  release_subtree(r->first_child, RELEASE_DISCARD);
  *r = *t;
  r->flags &= (uint16_t)~NF_KEEP_MASK;
  r->chain = nullptr;
  release_node(t, RELEASE_DISCARD);
  // expand left the copy in this slot, and replay_move does not refill it for ply 0.
  path_nodes[r->ply] = r;
  finish_solution(r);
}

static void drop_shorter_search(Node* r, Node* t) {
  release_subtree(t->first_child, RELEASE_KEEP_RESOLVED);
  t->first_child = nullptr;
  release_node(t, RELEASE_KEEP_RESOLVED);
  r->next_sibling = nullptr;
}

// Each success lowers mate_length and returns true, so that the caller tries again; a failure
// restores the length. From 9 it searches at 7; if that yields a mate in 5, the next round
// searches at 3, and if this fails 5 stands. Steps of two keep the same side to move at each ply.
bool check_shorter_mate(Node* r) {
  // No shorter length of the same parity is left, and 1 - 2 would wrap to 65535 in the unsigned
  // length.
  if (mate_length <= 2) return false;
  trim_off_main_lines(r);
  if (nssm == 1) return false;
  uint16_t length = mate_length;
  mate_length = (uint16_t)(length - 2);
  if (shorter_length == 0)
    phase_message(msg(MSG_PHASE_SHORTER_SEARCH));
  else
    length_message(msg(MSG_PHASE_SHORTER_SEARCH_UP_TO), mate_length, phase_to_file());
  shorter_found = 0;
  without_reclaim(rescue_and_clear_tables);
  Node* t = search_copy(r);
  r->next_sibling = t;
  uint8_t kept_mode = run_mode;
  run_mode = RM_SHORTER;
  expand(t);
  run_mode = kept_mode;
  bool found = node_proved(t);
  if (found) {
    take_shorter_mate(r, t);
  } else {
    drop_shorter_search(r, t);
    mate_length = length;
  }
  path_nodes[r->ply] = r;
  return found;
}

// ---- Solution, restart and cooks ----------------------------------------------

void reset_search(Node* r) {
  search_callouts.forget_solutions();
  cook_count = 0;
  shorter_length = 0;
  solution_length = 0;
  shorter_found = 0;
  correction_announced = 0;
  clear_tables();
  release_subtree(r->first_child, RELEASE_DISCARD);
  r->first_child = nullptr;
}

// True asks the driver for a whole new run at the shorter length, which happens when a shorter
// mate was found but nothing was printed. If length 9 gave way to 7, the run restarts at 7; should
// 7 come up again without a solution, the program ends with the fault message.
bool build_solution(Node* r) {
  mate_length = first_length;
  cook_count = 0;
  search_callouts.solutions(r, 0);
  if (shorter_found != 1 || solution_count != 0) return false;
  if (restart_armed == 1 && shorter_length != last_restart_length) {
    // Saved first, because reset_search sets shorter_length to zero.
    last_restart_length = shorter_length;
    reset_search(r);
    shorter_length = mate_length = last_restart_length;
    return true;
  }
  search_callouts.message(msg(MSG_FAULT_SHORTER_REMOVAL), 1, 0, 1);
  exit_program(1);
}

// An attacking move off the printed line that mates as well is a cook.
static void try_cook(Node* k) {
  replay_move(k);
  pn_threshold[k->ply] = INFINITE_PN;
  dn_threshold[k->ply] = INFINITE_PN;
  // A proved child at distance 0 is already mate and needs no search.
  if (!node_proved(k) || k->distance != 0) expand_defender_node(k);
  if (node_proved(k)) cook_count++;
}

void cook_walk(Node* x) {
  if (mate_length - x->ply <= 1 || !x->first_child) return;
  replay_move(x);
  if (attacker_to_move(x->ply))
    for (Node* k = x->first_child; k; k = k->next_sibling)
      if (!(k->flags & NF_PRINTED_LINE) && !node_disproved(k)) try_cook(k);
  // Recursion waits for a second loop, since try_cook overwrites the positions below x; each
  // cook_walk call replays its own node.
  for (Node* k = x->first_child; k; k = k->next_sibling)
    if (k->flags & NF_PRINTED_LINE) cook_walk(k);
}

void check_cooks(Node* r) {
  if (nsam == 1) return;
  cooks_unsearched = solution_count >= max_solutions;
  if (cooks_unsearched) return;
  phase_message(msg(MSG_PHASE_COOK_SEARCH));
  clear_tables();
  free_retained();
  reinsert_rescued();
  uint8_t kept_mode = run_mode;
  run_mode = RM_COOKS;
  cook_walk(r);
  run_mode = kept_mode;
  if (cook_count == 0) return;
  // Set beforehand so that finish_solution does not announce the tail correction.
  correction_announced = 1;
  finish_solution(r);
}

void cook_phase(Node* r) {
  // When the mate is shorter than the problem's length, say 7 against 9, no cooks are sought.
  if (r->distance < first_length) return;
  check_cooks(r);
  if (cook_count != 0) search_callouts.solutions(r, 1);
}

// The cooks of the report are those the remarks print.
static void final_counts() {
  cook_count = search_callouts.remarks();
  solution_count += cook_count;
  mate_length = first_length;
}

// ---- The run ------------------------------------------------------------------

bool prove_shortest(Node* r) {
  run_mode = RM_SEARCH;
  expand(r);
  run_mode = RM_IDLE;
  if (!node_proved(r)) return false;
  announce_mate(r);
  while (check_shorter_mate(r)) continue;
  return true;
}

void solve_best_play(Node* r) {
  fill_reach_sets();
  // Once is enough for all restarts: the remembered mate tests depend on position and rules, not
  // on the length.
  forget_mate_tests();
  r->chain = nullptr;
  path_nodes[r->ply] = r;
  pn_threshold[r->ply] = INFINITE_PN;
  dn_threshold[r->ply] = INFINITE_PN;
  // The root counts as the first generated position; expansions add their children to it.
  generated_count = 1;
  restart_armed = 1;
  do {
    if (!prove_shortest(r)) return;
    remove_variation_shorter_mates(r);
  } while (build_solution(r));
  cook_phase(r);
  final_counts();
  run_mode = RM_IDLE;
}
