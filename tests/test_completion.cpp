// Completion of a proved tree: pruning to the solution on hand-made trees,
// completion of final lines and defences on real positions, the variation
// re-search, and a cross-check of the shorter-mate searches against a plain
// mate search on random small positions.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "completion.h"
#include "console.h"
#include "progress.h"
#include "search_fixture.h"

namespace {

constexpr uint32_t INF = INFINITE_PN;

// ---- Hand-made trees -------------------------------------------------------------

uint64_t next_key = 0x5151;

// A child at the end of the parent's list: 'P' proved, 'D' disproved, 'U'
// not resolved; no position, keys of its own.
Node* child_of(Node* parent, char state, int distance) {
  Node* k = alloc_node();
  free_position((Position*)k->chain);
  k->chain = nullptr;
  k->ply = (uint16_t)(parent->ply + 1);
  k->attacker_key = next_key++;
  k->defender_key = next_key++;
  k->distance = (uint16_t)distance;
  k->pn = state == 'P' ? 0 : state == 'D' ? INF : 3;
  k->dn = state == 'P' ? INF : state == 'D' ? 0 : 5;
  Node** link = &parent->first_child;
  while (*link) link = &(*link)->next_sibling;
  *link = k;
  return k;
}

std::vector<Node*> children(const Node* n) {
  std::vector<Node*> list;
  for (Node* k = n->first_child; k; k = k->next_sibling) list.push_back(k);
  return list;
}

bool on_list(const Node* list, const Node* n) {
  for (; list; list = list->first_child)
    if (list == n) return true;
  return false;
}

bool in_table(Node** table, const Node* n) {
  for (Node* e = table[bucket_index(n)]; e; e = (Node*)e->chain)
    if (e == n) return true;
  return false;
}

// A root at ply 0 of a 7-ply problem: the attacker moves at even plies.
struct HandTree {
  SearchBench bench;
  Node* root;

  HandTree() {
    mate_length = first_length = 7;
    retained_list = nullptr;
    root = alloc_node();
    free_position((Position*)root->chain);
    root->chain = nullptr;
    root->pn = 0;
    root->dn = INF;
    bench.root = root;
  }
};

TEST(Prune, AttackerKeepsItsShortestProofsAndTheMovesNotKnownYet) {
  HandTree t;
  Node* short1 = child_of(t.root, 'P', 2);
  Node* longer = child_of(t.root, 'P', 4);
  Node* below_longer = child_of(longer, 'P', 3);
  Node* short2 = child_of(t.root, 'P', 2);
  Node* refuted = child_of(t.root, 'D', 0);
  Node* open = child_of(t.root, 'U', DISTANCE_UNKNOWN);
  store_defender(longer);
  prune_to_solution(t.root);
  EXPECT_EQ(children(t.root), (std::vector<Node*>{short1, short2, open}));
  // A resolved node in a table stays there for later look-ups.
  EXPECT_TRUE(on_list(retained_list, longer));
  EXPECT_TRUE(in_table(defender_table, longer));
  EXPECT_EQ(below_longer->flags, NF_FREE);
  EXPECT_EQ(refuted->flags, NF_FREE);
}

TEST(Prune, AnEscapeWithinTheLengthDisprovesTheDefenceAndItsMoveGoes) {
  HandTree t;
  Node* kept = child_of(t.root, 'P', 4);
  Node* defence = child_of(t.root, 'U', DISTANCE_UNKNOWN);
  Node* mate = child_of(defence, 'P', 3);
  Node* escape = child_of(defence, 'D', 2);  // ply 2 + 2 < 7
  prune_to_solution(t.root);
  EXPECT_EQ(children(t.root), std::vector<Node*>{kept});
  EXPECT_EQ(defence->flags, NF_FREE);
  EXPECT_EQ(mate->flags, NF_FREE);
  EXPECT_EQ(escape->flags, NF_FREE);
}

TEST(Prune, DefenderKeepsItsLongestDefencesAndEscapesAtTheEnd) {
  HandTree t;
  Node* x = child_of(t.root, 'P', 5);
  Node* long1 = child_of(x, 'P', 4);
  Node* shorter = child_of(x, 'P', 2);
  Node* at_end = child_of(x, 'D', 5);  // ply 2 + 5 = 7: no escape within the length
  Node* long2 = child_of(x, 'P', 4);
  Node* open = child_of(x, 'U', DISTANCE_UNKNOWN);
  prune_to_solution(t.root);
  EXPECT_EQ(children(t.root), std::vector<Node*>{x});
  EXPECT_EQ(children(x), (std::vector<Node*>{long1, at_end, long2, open}));
  EXPECT_EQ(shorter->flags, NF_FREE);
  EXPECT_TRUE(node_proved(x));
}

TEST(Prune, EscapeOfADefenceOnTheRootDisprovesIt) {
  HandTree t;
  mate_length = first_length = 6;  // the defender moves first
  child_of(t.root, 'P', 5);
  Node* escape = child_of(t.root, 'D', 3);
  prune_to_solution(t.root);
  EXPECT_EQ(t.root->first_child, nullptr);
  EXPECT_TRUE(node_disproved(t.root));
  EXPECT_EQ(t.root->flags & NF_DISPROVED, NF_DISPROVED);
  EXPECT_EQ(escape->flags, NF_FREE);
}

}  // namespace
