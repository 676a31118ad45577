// Numbers of a node computed from its children, and the choice of the
// child to expand next.
#include "run_state.h"
#include "search.h"

void set_proved_terminal(Node* n, uint16_t distance) {
  n->pn = 0;
  n->dn = INFINITE_PN;
  n->flags = (n->flags & NF_KEEP_MASK) | NF_PROVED | NF_RESOLVED;
  n->distance = distance;
}

void set_disproved_terminal(Node* n, uint16_t distance) {
  n->pn = INFINITE_PN;
  n->dn = 0;
  n->flags = (n->flags & NF_KEEP_MASK) | NF_DISPROVED | NF_RESOLVED;
  n->distance = distance;
}

uint16_t min_proved_distance(const Node* n) {
  uint16_t best = mate_length;
  for (const Node* c = n->first_child; c; c = c->next_sibling)
    if (node_proved(c) && c->distance < best) best = c->distance;
  return best;
}

// Largest or smallest known distance among the children in one state;
// DISTANCE_UNKNOWN when there is none.
static uint16_t extreme_distance(const Node* n, bool (*in_state)(const Node*), bool largest) {
  uint16_t result = DISTANCE_UNKNOWN;
  for (const Node* c = n->first_child; c; c = c->next_sibling) {
    if (!in_state(c) || c->distance == DISTANCE_UNKNOWN) continue;
    if (result == DISTANCE_UNKNOWN || (largest ? c->distance > result : c->distance < result))
      result = c->distance;
  }
  return result;
}

uint16_t max_proved_distance(const Node* n) { return extreme_distance(n, node_proved, true); }
uint16_t min_disproved_distance(const Node* n) {
  return extreme_distance(n, node_disproved, false);
}
uint16_t max_disproved_distance(const Node* n) {
  return extreme_distance(n, node_disproved, true);
}

// Children made together mostly lie in a row in their block, the list
// running downwards; the lines two and three nodes below start loading
// before the links reach them. Addresses, not pointers, since they may lie
// outside the block.
static inline void prefetch_below(const Node* c) {
  const uintptr_t a = reinterpret_cast<uintptr_t>(c);
  __builtin_prefetch(reinterpret_cast<const void*>(a - 2 * sizeof(Node)));
  __builtin_prefetch(reinterpret_cast<const void*>(a - 3 * sizeof(Node)));
}

// The three walks above in one: the minimum of `key`, the capped sum of
// `other` and the selection, which stops where select_by stops while the
// other two go on to the end of the list.
static Node* summarize(const Node* n, uint32_t Node::*key, uint32_t Node::*other,
                       ChildSummary* s) {
  Node* best = nullptr;
  uint32_t best_key = INFINITE_PN, best_other = 0, second = INFINITE_PN;
  uint32_t least = INFINITE_PN, largest = 0;
  uint64_t sum = 0;
  bool infinite = false, selecting = true;
  for (Node* c = n->first_child; c; c = c->next_sibling) {
    prefetch_below(c);
    if (node_no_information(c)) continue;
    const uint32_t k = c->*key, o = c->*other;
    if (k < least) least = k;
    if (o >= INFINITE_PN) {
      infinite = true;
    } else {
      sum += o;
      if (o > largest) largest = o;
    }
    if (!selecting) continue;
    if (k < best_key) {
      second = best_key;
      best = c;
      best_key = k;
      best_other = o;
    } else {
      if (k == best_key && o > best_other) best = c;
      if (k < second) second = k;
    }
    if (o == INFINITE_PN) selecting = false;
  }
  s->least = least;
  s->sum = infinite ? INFINITE_PN : sum <= SUM_CAP ? (uint32_t)sum : largest;
  s->second = second;
  return best;
}

Node* summarize_or_children(const Node* n, ChildSummary* s) {
  return summarize(n, &Node::pn, &Node::dn, s);
}

Node* summarize_and_children(const Node* n, ChildSummary* s) {
  return summarize(n, &Node::dn, &Node::pn, s);
}

void release_escape_children(Node* n) {
  if (run_mode != RM_SHORTER || trace_level > 0 || !n->first_child) return;
  release_subtree(n->first_child, RELEASE_KEEP_RESOLVED);
  n->first_child = nullptr;
}
