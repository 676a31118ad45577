// Oracles of the one-walk child summaries: each number and the selection
// computed on its own, the plain way, for the tests to compare with
// summarize_or_children and summarize_and_children.
#pragma once

#include <cstdint>

#include "node.h"
#include "search.h"

inline uint32_t min_child_pn(const Node* n) {
  uint32_t best = INFINITE_PN;
  for (const Node* c = n->first_child; c; c = c->next_sibling)
    if (!node_no_information(c) && c->pn < best) best = c->pn;
  return best;
}

inline uint32_t min_child_dn(const Node* n) {
  uint32_t best = INFINITE_PN;
  for (const Node* c = n->first_child; c; c = c->next_sibling)
    if (!node_no_information(c) && c->dn < best) best = c->dn;
  return best;
}

// The sum of the values up to SUM_CAP, beyond it the largest value; infinite
// as soon as one value is. The sum is kept in 64 bits so that it cannot wrap.
inline uint32_t capped_sum(const Node* n, uint32_t Node::*field) {
  uint64_t sum = 0;
  uint32_t largest = 0;
  for (const Node* c = n->first_child; c; c = c->next_sibling) {
    if (node_no_information(c)) continue;
    uint32_t v = c->*field;
    if (v >= INFINITE_PN) return INFINITE_PN;
    sum += v;
    if (v > largest) largest = v;
  }
  return sum <= SUM_CAP ? (uint32_t)sum : largest;
}

inline uint32_t sum_child_pn(const Node* n) { return capped_sum(n, &Node::pn); }
inline uint32_t sum_child_dn(const Node* n) { return capped_sum(n, &Node::dn); }

// The walk of both selections with `key` the number minimised and `other`
// the number that breaks ties; stops after a child whose `other` is infinite.
inline Node* select_by(const Node* n, uint32_t Node::*key, uint32_t Node::*other,
                       uint32_t* second) {
  Node* best = nullptr;
  uint32_t best_key = INFINITE_PN, best_other = 0;
  *second = INFINITE_PN;
  for (Node* c = n->first_child; c; c = c->next_sibling) {
    if (node_no_information(c)) continue;
    if (c->*key < best_key) {
      *second = best_key;
      best = c;
      best_key = c->*key;
      best_other = c->*other;
    } else {
      if (c->*key == best_key && c->*other > best_other) best = c;
      if (c->*key < *second) *second = c->*key;
    }
    if (c->*other == INFINITE_PN) break;
  }
  return best;
}

inline Node* select_by_pn(const Node* n, uint32_t* second) {
  return select_by(n, &Node::pn, &Node::dn, second);
}

inline Node* select_by_dn(const Node* n, uint32_t* second) {
  return select_by(n, &Node::dn, &Node::pn, second);
}
