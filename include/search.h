// The best-play proof-number search: aggregates over a node's children,
// child selection, the attacker (OR) and defender (AND) expansions and the
// driver that runs them.
#pragma once

#include <cstdint>

#include "node.h"
#include "run_state.h"

// ---- Node states, read from the two numbers --------------------------------
inline bool node_proved(const Node* n) { return n->pn == 0 && n->dn == INFINITE_PN; }
inline bool node_disproved(const Node* n) { return n->pn == INFINITE_PN && n->dn == 0; }
inline bool node_no_information(const Node* n) { return n->pn == 0 && n->dn == 0; }

// Settles a node by a terminal rule: numbers, flags 0x8800 / 0x4800, distance.
void set_proved_terminal(Node* n, uint16_t distance);
void set_disproved_terminal(Node* n, uint16_t distance);

// ---- Aggregates over the children of a node --------------------------------
uint16_t min_proved_distance(const Node* n);
uint16_t max_proved_distance(const Node* n);
uint16_t min_disproved_distance(const Node* n);
uint16_t max_disproved_distance(const Node* n);

// All of a node's numbers from one walk over its children, skipping those in
// the no-information state. At an attacker node: least, the smallest pn
// (INFINITE_PN when none); sum, the sum of the dn up to SUM_CAP, beyond it
// the largest dn, and INFINITE_PN as soon as one dn is; the result, the
// child of least pn, ties going to the larger dn, the walk ending after a
// child of infinite dn; second, the next smallest pn seen. At a defender
// node the same with the roles of pn and dn exchanged. The result is null
// when no child counts.
struct ChildSummary {
  uint32_t least;
  uint32_t sum;
  uint32_t second;
};
Node* summarize_or_children(const Node* n, ChildSummary* s);
Node* summarize_and_children(const Node* n, ChildSummary* s);

// ---- Expansions --------------------------------------------------------------
// Preconditions for a node N at ply p: path_positions[p] holds its position,
// path_nodes[p] is N, pn_threshold[p] and dn_threshold[p] its thresholds.
void expand_attacker_node(Node* n);
void expand_defender_node(Node* n);
// Thresholds at the next ply for the selected child k of n, from n's own.
void set_attacker_child_thresholds(const Node* n, const Node* k, uint32_t second);
void set_defender_child_thresholds(const Node* n, const Node* k, uint32_t second);
// In a search for a shorter mate, gives back the children of a node that
// the search has just disproved: only its numbers count from now on, as
// the search reads no child of a disproved node and the tree of a failed
// search is given back whole. The settled children stay as table entries.
void release_escape_children(Node* n);
// Counts one expansion and makes the progress call-out when it is due.
void count_expansion();
// Forgets the remembered mate tests of fresh children.
void forget_mate_tests();
// A selected child within the length whose moves are known is replayed
// without its status, as they are not generated again; at the length
// (after a shorter mate) the status settles it, and the listing mode keeps
// it for what it shows.
inline bool replay_without_status(const Node* k) {
  return k->first_child && k->ply < mate_length && trace_level == 0;
}

// ---- Driver --------------------------------------------------------------
extern uint8_t shorter_found;
extern uint16_t shorter_length;
extern uint16_t solution_length;
extern int32_t cook_count;
// 1 when the solution limit left the cook search undone.
extern uint8_t cooks_unsearched;
extern uint8_t restart_armed;
extern uint16_t last_restart_length;

// The attacker makes the move of ply k when mate_length + k is even.
bool attacker_moves_at_ply(int k);
// True when the attacker is to move at the position of the ply.
bool attacker_to_move(int ply);
// The whole best-play run on the root node made by the problem set-up.
void solve_best_play(Node* r);
// Makes the move of ply k from path_positions[k - 1] into path_positions[k],
// with the keys.
void replay_ply(int k, const Move* m);
// Rebuilds path_positions[ply] from the ply above with the node's move and
// puts the node on path_nodes.
void replay_move(Node* x);
// The node searched in another's place (the root for a shorter mate, a node
// for a re-search): its copy without children, numbers, distance or flags.
Node* search_copy(const Node* x);
// Searches the node, with infinite thresholds, until proved or disproved.
void expand(Node* n);
// Announces the proved mate and completes its tree.
void announce_mate(Node* r);
// A message of the search phases: erased line, the statistics line before it
// on the console, into the output file under /XV2 or more.
void phase_message(const char* text);

// The phases of the run, in their order.
// The main search and the shorter-mate searches after it, from the restart
// point; true when the root was proved.
bool prove_shortest(Node* r);
// One search for a mate two plies shorter; true when one was found.
bool check_shorter_mate(Node* r);
// Frees the subtrees off the full-length lines before a shorter-mate search.
void trim_off_main_lines(Node* x);
// Builds and prints the solution; true when nothing could be printed after a
// shorter mate and the search has been reset to start again at its length.
bool build_solution(Node* r);
// Empties the tree, the tables and the solution state for a restart.
void reset_search(Node* r);
// The search for cooks along the printed solution and the remarks on them.
void cook_phase(Node* r);
void check_cooks(Node* r);
void cook_walk(Node* x);
