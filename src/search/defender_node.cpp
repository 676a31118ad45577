// Expansion of a node where the defender is to move (an AND node).
#include "board.h"
#include "callouts.h"
#include "counters.h"
#include "hash.h"
#include "movegen.h"
#include "run_state.h"
#include "search.h"
#include "workareas.h"

static bool defender_mated(Position* pos) {
  return (pos->attack_status & DEFENDER_CHECKED) && no_defender_move_in_check(pos);
}

// At the end of the length only a mate counts.
static void settle_at_length(Node* n, Position* pos) {
  if (defender_mated(pos)) {
    trace_search_mark(n, MSG_TRACE_MATE_AT_ONCE, 0);
    set_proved_terminal(n, 0);
  } else {
    set_disproved_terminal(n, 0);
  }
  store_defender(n);
}

// Keys and moves into the children, whose table buckets start loading; the
// classes cover that loading, then the first bucket members start.
static void first_pass(Node* n, const Position* parent) {
  for (Node* k = n->first_child; k; k = k->next_sibling) {
    Position* cp = (Position*)k->chain;
    update_keys_after_defender_move(parent, cp);
    k->attacker_key = cp->attacker_key;
    k->defender_key = cp->defender_key;
    k->move = cp->last_move;
    prefetch_bucket(attacker_table, k);
  }
  for (Node* k = n->first_child; k; k = k->next_sibling)
    classify_defender_move(&k->move, (Position*)k->chain);
  for (Node* k = n->first_child; k; k = k->next_sibling) prefetch_first_entry(attacker_table, k);
}

// A defence that mates the attacker's royal refutes the whole node: every
// child and every position still attached is given back.
static void refute_by_counter_mate(Node* n, Node* k) {
  trace_search_mark(k, MSG_TRACE_ATTACKER_MATED, 1);
  for (Node* c = k; c; c = c->next_sibling) {
    free_position((Position*)c->chain);
    c->chain = nullptr;
  }
  release_subtree(n->first_child, RELEASE_DISCARD);
  n->first_child = nullptr;
  set_disproved_terminal(n, 0);
  store_defender(n);
}

// Look-ups of the children; false when the node was refuted.
static bool second_pass(Node* n) {
  for (Node* k = n->first_child; k; k = k->next_sibling) {
    Position* cp = (Position*)k->chain;
    lookup_attacker(k);
    if (k->pn == 1 && k->dn == 1 && (cp->attack_status & ATTACKER_CHECKED) &&
        no_attacker_move(cp)) {
      refute_by_counter_mate(n, k);
      return false;
    }
    k->chain = nullptr;
    free_position(cp);
  }
  return true;
}

// Generates and prepares the children; false when the node has been settled.
static bool generate_children(Node* n, Position* pos) {
  pos->live_children = 0;
  generate_defender_moves(n, pos);
  generated_count += pos->live_children;
  if (!n->first_child && !defender_mated(pos)) {
    trace_search_mark(n, MSG_TRACE_NO_DEFENCE, 0);
    set_disproved_terminal(n, 0);
    store_defender(n);
    return false;
  }
  first_pass(n, pos);
  prefetch_first_entry(defender_table, n);
  if (!second_pass(n)) return false;
  sort_children(n);
  return true;
}

void set_defender_child_thresholds(const Node* n, const Node* k, uint32_t second) {
  int p = n->ply;
  pn_threshold[p + 1] = pn_threshold[p] + k->pn - n->pn;
  uint32_t limit = second + k->dn / 10 + 1;
  if (dn_threshold[p] < limit) limit = dn_threshold[p];
  dn_threshold[p + 1] = limit > INFINITE_PN ? INFINITE_PN : limit;
}

static void expand_child(Node* k, int p) {
  if (replay_without_status(k))
    remake_defender_move(path_positions[p], &k->move, path_positions[p + 1]);
  else
    make_defender_move(path_positions[p], &k->move, path_positions[p + 1]);
  path_positions[p + 1]->attacker_key = k->attacker_key;
  path_positions[p + 1]->defender_key = k->defender_key;
  path_nodes[p + 1] = k;
  expand_attacker_node(k);
  path_nodes[p + 1] = nullptr;
  path_positions[p + 1]->mover = MOVER_MARK;
}

// The proof-number loop; false when there was no child to select.
static bool search_children(Node* n, int p) {
  for (;;) {
    ChildSummary s;
    Node* k = summarize_and_children(n, &s);
    n->pn = s.sum;
    n->dn = s.least;
    trace_search_children(n);
    if (n->pn >= pn_threshold[p] || n->dn >= dn_threshold[p]) return true;
    if (!k) return false;
    set_defender_child_thresholds(n, k, s.second);
    expand_child(k, p);
    trace_search_node(n, MSG_TRACE_RETURN);
  }
}

static void settle_distance(Node* n) {
  if (node_disproved(n))
    n->distance = n->first_child ? (uint16_t)(min_disproved_distance(n) + 1) : 0;
  else if (node_proved(n))
    n->distance = n->first_child ? (uint16_t)(max_proved_distance(n) + 1) : 0;
}

void expand_defender_node(Node* n) {
  int p = n->ply;
  Position* pos = path_positions[p];
  count_expansion();
  trace_search_node(n, MSG_TRACE_DEEPEN);
  if (trace_level > 0) {
    if (p >= 1 && p <= trace_level) {
      search_callouts.listing_line(pos);
      if (node_proved(n)) search_callouts.listing_mate(pos);
    }
    if (p >= trace_level) {
      set_disproved_terminal(n, 0);
      return;
    }
  }
  if (p + 1 > max_ply_reached) max_ply_reached = p + 1;
  if (p >= mate_length) {
    settle_at_length(n, pos);
    return;
  }
  if (!n->first_child) {
    prefetch_insert(defender_table, n);
    if (!generate_children(n, pos)) return;
  }
  insert_defender(n);
  path_positions[p + 1]->mover = MOVER_MARK;
  if (trace_level > 0) {
    for (Node* k = n->first_child; k; k = k->next_sibling) expand_child(k, p);
    store_defender(n);
    return;
  }
  if (!search_children(n, p)) return;
  settle_distance(n);
  store_defender(n);
  if (node_disproved(n)) release_escape_children(n);
}
