// Completion of the proved tree into the solution: pruning to the shortest
// attacks and longest defences, completion of the final lines and of the
// defences, and the re-search of the variations for shorter mates.
#include "completion.h"

#include <cstdio>

#include "callouts.h"
#include "hash.h"
#include "messages.h"
#include "node.h"
#include "run_state.h"
#include "search.h"
#include "workareas.h"

uint8_t repeat_completion = 0;
uint8_t correction_announced = 0;
uint8_t variation_announced = 0;
uint16_t variation_depth = 0;

bool main_line_child(const Node* k) {
  return node_proved(k) && k->ply + k->distance == mate_length;
}

static bool has_main_line_child(const Node* x) {
  for (const Node* k = x->first_child; k; k = k->next_sibling)
    if (main_line_child(k)) return true;
  return false;
}

// ---- Pruning -------------------------------------------------------------------

// Takes the child and its subtree out of the tree; resolved nodes stay in
// their tables.
static void remove_child(Node* x, Node* k) {
  release_subtree(k->first_child, RELEASE_KEEP_RESOLVED);
  k->first_child = nullptr;
  unlink_child(k, x);
  release_node(k, RELEASE_KEEP_RESOLVED);
}

// The attacker keeps the shortest proved moves and the moves not yet known.
static void prune_attacker_node(Node* x) {
  for (Node* k = x->first_child; k; k = k->next_sibling)
    if (!node_disproved(k)) prune_to_solution(k);
  uint16_t shortest = DISTANCE_UNKNOWN;
  for (const Node* k = x->first_child; k; k = k->next_sibling)
    if (node_proved(k) && k->distance < shortest) shortest = k->distance;
  Node* k = x->first_child;
  while (k) {
    Node* next = k->next_sibling;
    if (node_disproved(k) || (node_proved(k) && k->distance > shortest)) remove_child(x, k);
    k = next;
  }
}

// A defence that escapes before the length runs out.
static bool escapes_within_length(const Node* x) {
  for (const Node* k = x->first_child; k; k = k->next_sibling)
    if (node_disproved(k) && k->ply + k->distance < mate_length) return true;
  return false;
}

// The defender keeps the longest proved defences; one escape within the
// length disproves the node.
static void prune_defender_node(Node* x) {
  if (escapes_within_length(x)) {
    x->flags |= NF_DISPROVED;
    x->pn = INFINITE_PN;
    x->dn = 0;
    release_subtree(x->first_child, RELEASE_KEEP_RESOLVED);
    x->first_child = nullptr;
    return;
  }
  for (Node* k = x->first_child; k; k = k->next_sibling) prune_to_solution(k);
  uint16_t longest = 0;
  for (const Node* k = x->first_child; k; k = k->next_sibling)
    if (node_proved(k) && k->distance > longest) longest = k->distance;
  Node* k = x->first_child;
  while (k) {
    Node* next = k->next_sibling;
    if (node_proved(k) && k->distance < longest) remove_child(x, k);
    k = next;
  }
}

void prune_to_solution(Node* x) {
  if (attacker_to_move(x->ply))
    prune_attacker_node(x);
  else
    prune_defender_node(x);
}

// ---- Completion ------------------------------------------------------------------

static void announce_correction() {
  if (correction_announced) return;
  correction_announced = 1;
  phase_message(msg(MSG_PHASE_TAIL_CORRECTION));
  search_callouts.statistics(stdout);
}

// A full-length node proved without reaching its mate in the tree: proved
// through a table entry, or with none of its children on the full length.
static bool needs_completion(const Node* x) {
  if (!node_proved(x) || (x->flags & NF_RESOLVED) || x->ply + x->distance != mate_length)
    return false;
  return !x->first_child || (x->ply < mate_length && !has_main_line_child(x));
}

// A proof that the search took from a table can be one found on another
// line, which the repetitions of this line refute; the disproof found here
// replaces it in the table, or every later pass would bring it back.
static void keep_disproof(Node* x) {
  if (attacker_to_move(x->ply))
    overrule_attacker_proof(x);
  else
    overrule_defender_proof(x);
}

void complete_terminal_lines(Node* x) {
  replay_move(x);
  if (needs_completion(x)) {
    bool had_children = x->first_child != nullptr;
    announce_correction();
    search_callouts.checkpoint();
    expand(x);
    keep_disproof(x);
    if (had_children ? has_main_line_child(x) : x->first_child != nullptr) repeat_completion = 1;
  }
  for (Node* k = x->first_child; k; k = k->next_sibling)
    if (main_line_child(k)) complete_terminal_lines(k);
}

// Searches one defence to the end. Another pass is needed when the search
// changed what was known of it; a defence that was already disproved stays
// as it is and must not make the passes go on for ever.
static void complete_defence(Node* k) {
  bool was_disproved = node_disproved(k);
  replay_move(k);
  search_callouts.checkpoint();
  pn_threshold[k->ply] = INFINITE_PN;
  dn_threshold[k->ply] = INFINITE_PN;
  expand_attacker_node(k);
  if (!was_disproved) repeat_completion = 1;
}

void complete_defences(Node* x) {
  if (!x->first_child || mate_length - x->ply <= 1) return;
  replay_move(x);
  if (!attacker_to_move(x->ply))
    for (Node* k = x->first_child; k; k = k->next_sibling)
      if (!node_proved(k)) complete_defence(k);
  for (Node* k = x->first_child; k; k = k->next_sibling)
    if (main_line_child(k)) complete_defences(k);
}

void finish_solution(Node* r) {
  uint8_t kept_mode = run_mode;
  run_mode = RM_COMPLETION;
  do {
    repeat_completion = 0;
    search_callouts.checkpoint();
    prune_to_solution(r);
    complete_terminal_lines(r);
    complete_defences(r);
  } while (repeat_completion);
  solution_length = (uint16_t)(r->distance + r->ply);
  run_mode = kept_mode;
}

// ---- Variations -----------------------------------------------------------------

static void announce_variations() {
  if (variation_announced) return;
  variation_announced = 1;
  char text[80];
  snprintf(text, sizeof text, msg(MSG_PHASE_VARIATION_SHORTER), variation_depth);
  phase_message(text);
}

// The node takes the shorter proof found by its copy.
static void take_shorter_proof(Node* k, Node* t) {
  release_subtree(k->first_child, RELEASE_KEEP_RESOLVED);
  k->first_child = t->first_child;
  k->pn = t->pn;
  k->dn = t->dn;
  k->distance = t->distance;
  k->flags = (uint16_t)((k->flags & NF_KEEP_MASK) | (t->flags & ~NF_KEEP_MASK));
  t->first_child = nullptr;
}

bool research_shorter(Node* k) {
  replay_move(k);
  uint16_t kept_length = mate_length;
  int depth = variation_depth + k->ply;
  mate_length = (uint16_t)(depth < kept_length - 2 ? depth : kept_length - 2);
  Node* t = search_copy(k);
  expand(t);
  bool found = node_proved(t);
  if (found) {
    take_shorter_proof(k, t);
  } else {
    release_subtree(t->first_child, RELEASE_KEEP_RESOLVED);
    t->first_child = nullptr;
  }
  release_node(t, RELEASE_KEEP_RESOLVED);
  path_nodes[k->ply] = k;
  mate_length = kept_length;
  return found;
}

// Puts the distances of the path above the node right after a variation
// became shorter, up to the first one that stays as it was.
static void correct_distances(int top) {
  for (int i = top; i >= 0; i--) {
    Node* s = path_nodes[i];
    uint16_t old = s->distance;
    uint16_t best = attacker_to_move(i) ? min_proved_distance(s) : max_proved_distance(s);
    s->distance = (uint16_t)(best + 1);
    if (s->distance == old) return;
  }
}

// Defences and moves not known yet are always searched again; a proved
// attacking move only once a shorter mate has been found.
static bool worth_research(const Node* k) {
  if (node_disproved(k)) return false;
  return !node_proved(k) || attacker_to_move(k->ply) || shorter_found == 1;
}

void variation_walk(Node* x) {
  if (!x->first_child || mate_length - x->ply <= 1) return;
  replay_move(x);
  if (!x->first_child->next_sibling) {
    variation_walk(x->first_child);
    return;
  }
  announce_variations();
  bool changed = false;
  for (Node* k = x->first_child; k; k = k->next_sibling)
    if (worth_research(k) && research_shorter(k)) changed = true;
  if (changed) correct_distances(x->ply);
  for (Node* k = x->first_child; k; k = k->next_sibling)
    if (main_line_child(k)) variation_walk(k);
}

// A shorter mate of a move along the solution can shorten the solution
// itself (the shorter-mate search is off, or missed it); its lines are
// then the ones of the shorter length.
static void note_shorter_solution(uint16_t length) {
  if (solution_length < length) shorter_length = solution_length;
}

void remove_variation_shorter_mates(Node* r) {
  if (solution_length < 5) return;
  uint16_t kept_length = mate_length;
  variation_announced = 0;
  if (shorter_found == 1) clear_tables();
  variation_depth = (uint16_t)(mate_length - 2);
  path_nodes[r->ply] = r;
  variation_walk(r);
  finish_solution(r);
  note_shorter_solution(kept_length);
  mate_length = kept_length;
}
