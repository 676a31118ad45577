// Sweeps of the node pool on hand-made trees: what goes, what stays, and
// when a sweep reports that it freed too little.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hash.h"
#include "numbers.h"
#include "reclaim.h"
#include "search_fixture.h"

namespace {

constexpr uint32_t INF = INFINITE_PN;

uint64_t next_key = 0x7a7a01;

// A child at the end of the parent's list: 'P' proved, 'D' disproved, 'U'
// not resolved; no position, keys of its own, linked into its table.
Node* child_of(Node* parent, char state, int distance = DISTANCE_UNKNOWN) {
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
  if (attacker_to_move(k->ply))
    store_attacker(k);
  else
    store_defender(k);
  return k;
}

// A chain of unresolved nodes below n, depth plies long; the last one.
Node* chain_below(Node* n, int depth) {
  for (int i = 0; i < depth; i++) n = child_of(n, 'U');
  return n;
}

bool in_table(const Node* n) {
  Node** table = (n->flags & NF_IN_ATTACKER_TABLE) ? attacker_table : defender_table;
  for (Node* e = table[bucket_index(n)]; e; e = (Node*)e->chain)
    if (e == n) return true;
  return false;
}

bool is_free(const Node* n) { return n->flags == NF_FREE; }

// A 9-ply problem whose root, at ply 0, is the only node on the path; the
// attacker moves at even plies. The sweep's walk starts at root_node.
struct SweepTree {
  SearchBench bench;
  Node* root;
  Node* saved_root = root_node;
  int saved_capacity = ply_capacity;
  int32_t saved_sweeps = sweep_count;
  int64_t saved_swept = swept_nodes;
  int32_t saved_solutions = solution_count;
  char note[160] = {};

  SweepTree() {
    solution_count = 0;
    mate_length = first_length = 9;
    ply_capacity = 9;
    root = alloc_node();
    free_position((Position*)root->chain);
    root->chain = nullptr;
    root->pn = 10;
    root->dn = 10;
    bench.root = root;
    root_node = root;
    path_nodes[0] = root;
  }
  ~SweepTree() {
    root_node = saved_root;
    ply_capacity = saved_capacity;
    sweep_count = saved_sweeps;
    swept_nodes = saved_swept;
    solution_count = saved_solutions;
  }

  // One sweep with an empty free list, as the pool makes it; the nodes it
  // freed (the free list is put back after).
  int64_t sweep(bool* enough = nullptr) {
    Node* list = node_free_list;
    const int64_t count = node_free_count;
    node_free_list = nullptr;
    node_free_count = 0;
    const bool ok = sweep_node_pool(note, sizeof note);
    if (enough) *enough = ok;
    const int64_t freed = node_free_count;
    if (node_free_list) {
      Node* last = node_free_list;
      while (last->first_child) last = last->first_child;
      last->first_child = list;
    } else {
      node_free_list = list;
    }
    node_free_count += count;
    return freed;
  }
};

TEST(Sweep, BelowADisprovedNodeEverythingGoesAndTheNodeKeepsItsEntry) {
  SweepTree t;
  Node* tried = child_of(t.root, 'D', 4);
  Node* reply = child_of(tried, 'P', 3);
  Node* below = child_of(reply, 'D', 2);
  EXPECT_EQ(t.sweep(), 2);
  EXPECT_TRUE(is_free(reply));
  EXPECT_TRUE(is_free(below));
  EXPECT_EQ(tried->first_child, nullptr);
  EXPECT_EQ(tried->pn, INF);
  EXPECT_EQ(tried->dn, 0u);
  EXPECT_EQ(tried->distance, 4);
  EXPECT_TRUE(in_table(tried));
}

TEST(Sweep, FreedNodesLeaveTheirTables) {
  SweepTree t;
  Node* tried = child_of(t.root, 'D', 2);
  Node* reply = child_of(tried, 'U');
  const uint64_t a = reply->attacker_key, d = reply->defender_key;
  t.sweep();
  Node probe{};
  probe.ply = 2;
  probe.attacker_key = a;
  probe.defender_key = d;
  lookup_attacker(&probe);
  EXPECT_EQ(probe.pn, 0u);
  EXPECT_EQ(probe.dn, 0u);
}

TEST(Sweep, ThePathAndEverySubtreeHoldingItStay) {
  SweepTree t;
  // A disproved node on the path (its frame has not returned yet) and a
  // disproved node above a path node keep their children.
  Node* settled_on_path = child_of(t.root, 'D', 2);
  Node* its_child = child_of(settled_on_path, 'D', 1);
  Node* holder = child_of(t.root, 'D', 6);
  Node* middle = child_of(holder, 'U');
  Node* deep_path = child_of(middle, 'U');
  Node* below_deep = child_of(deep_path, 'D', 0);
  path_nodes[1] = settled_on_path;
  path_nodes[3] = deep_path;
  t.sweep();
  path_nodes[1] = path_nodes[3] = nullptr;
  EXPECT_EQ(settled_on_path->first_child, its_child);
  EXPECT_FALSE(is_free(its_child));
  EXPECT_EQ(holder->first_child, middle);
  EXPECT_EQ(middle->first_child, deep_path);
  EXPECT_EQ(deep_path->first_child, below_deep);
  // The guards are taken off again.
  for (Node* n : {t.root, settled_on_path, deep_path}) EXPECT_FALSE(n->flags & NF_SWEEP_GUARD);
}

TEST(Sweep, MarkedLinesOfTheReportStay) {
  for (uint16_t mark : {NF_PRINTED_LINE, NF_EARLIER_LINE}) {
    SweepTree t;
    Node* tried = child_of(t.root, 'D', 4);
    Node* marked = child_of(tried, 'P', 3);
    Node* below = child_of(marked, 'D', 0);
    marked->flags |= mark;
    t.sweep();
    EXPECT_EQ(tried->first_child, marked) << mark;
    EXPECT_EQ(marked->first_child, below) << mark;
  }
}

TEST(Sweep, BelowAProvedAttackerOnlyTheShortestProofsKeepTheirSubtrees) {
  SweepTree t;
  Node* proved = child_of(t.root, 'P', 5);  // ply 1: the defender moves
  Node* attacker = child_of(proved, 'P', 4);  // ply 2: the attacker moves
  Node* shortest1 = child_of(attacker, 'P', 3);
  Node* longer = child_of(attacker, 'P', 5);
  Node* open = child_of(attacker, 'U');
  Node* shortest2 = child_of(attacker, 'P', 3);
  Node* refuted = child_of(attacker, 'D', 2);
  std::vector<Node*> kept, gone;
  for (Node* k : {shortest1, shortest2}) kept.push_back(child_of(k, 'P', 2));
  for (Node* k : {longer, open, refuted}) gone.push_back(child_of(k, 'P', 2));
  t.sweep();
  for (Node* k : {shortest1, longer, open, shortest2, refuted}) EXPECT_FALSE(is_free(k));
  EXPECT_EQ(attacker->first_child, shortest1);
  for (Node* k : kept) EXPECT_FALSE(is_free(k));
  for (Node* k : gone) EXPECT_TRUE(is_free(k));
  EXPECT_EQ(longer->first_child, nullptr);
  EXPECT_EQ(open->first_child, nullptr);
  EXPECT_EQ(open->pn, 3u);
  EXPECT_EQ(open->dn, 5u);
  // A proved defender node keeps every defence.
  EXPECT_EQ(proved->first_child, attacker);
}

TEST(Sweep, AfterASolutionIsPrintedProofsKeepTheirSubtrees) {
  SweepTree t;
  Node* proved = child_of(t.root, 'P', 5);
  Node* attacker = child_of(proved, 'P', 4);
  child_of(attacker, 'P', 3);
  Node* longer = child_of(attacker, 'P', 5);
  Node* below_longer = child_of(longer, 'P', 4);
  solution_count = 1;
  t.sweep();
  EXPECT_EQ(longer->first_child, below_longer);
  EXPECT_FALSE(is_free(below_longer));
}

// The pool of a test process is far larger than these trees, so every
// sweep here goes on to the unresolved subtrees and still reports too
// little.
TEST(Sweep, UnresolvedSubtreesGoExceptNearThePath) {
  SweepTree t;
  Node* near = child_of(t.root, 'U');        // a child of the path
  Node* next = child_of(near, 'U');          // two plies off the path
  Node* leaf = child_of(next, 'U');
  Node* near_leaf = child_of(near, 'P', 0);
  bool enough = true;
  EXPECT_EQ(t.sweep(&enough), 1);
  EXPECT_FALSE(enough);
  EXPECT_TRUE(is_free(leaf));
  EXPECT_EQ(next->first_child, nullptr);
  EXPECT_EQ(near->first_child, next);
  EXPECT_EQ(next->next_sibling, near_leaf);
  EXPECT_FALSE(is_free(near_leaf));
}

// Nodes below n until the pool has share of its size in them.
int64_t fill_below(Node* n, int64_t share) {
  int64_t count = 0;
  while (count < (int64_t)node_blocks * NODE_BLOCK / share) {
    Node* k = alloc_node();
    free_position((Position*)k->chain);
    k->chain = nullptr;
    k->ply = (uint16_t)(n->ply + 1);
    k->next_sibling = n->first_child;
    n->first_child = k;
    count++;
  }
  return count;
}

TEST(Sweep, FarUnresolvedSubtreesGoFirst) {
  SweepTree t;
  mate_length = first_length = 31;
  ply_capacity = 31;
  // Far off the path, ten plies below it, enough for a while; nearer, a
  // subtree two plies off that the first passes leave alone.
  Node* far = chain_below(child_of(t.root, 'U'), 9);
  Node* near = child_of(child_of(t.root, 'U'), 'U');
  Node* near_child = child_of(near, 'U');
  const int64_t filled = fill_below(far, 8);
  bool enough = false;
  EXPECT_EQ(t.sweep(&enough), filled);
  EXPECT_TRUE(enough);
  EXPECT_EQ(far->first_child, nullptr);
  EXPECT_EQ(near->first_child, near_child);
}

TEST(Sweep, ASweepThatFreesEnoughLetsTheSearchGoOn) {
  SweepTree t;
  Node* tried = child_of(t.root, 'D', 2);
  const int64_t filled = fill_below(tried, 32);
  Node* open = child_of(child_of(t.root, 'U'), 'U');
  Node* open_child = child_of(open, 'U');
  const int32_t sweeps = sweep_count;
  const int64_t swept = swept_nodes;
  bool enough = false;
  // Settled subtrees that free a 32nd of the pool are enough: the unresolved
  // ones go only as far as needed for an eighth, down to two plies off the
  // path, so open loses its child as well.
  EXPECT_EQ(t.sweep(&enough), filled + 1);
  EXPECT_TRUE(enough);
  EXPECT_EQ(tried->first_child, nullptr);
  EXPECT_EQ(open->first_child, nullptr);
  EXPECT_TRUE(is_free(open_child));
  EXPECT_EQ(sweep_count, sweeps + 1);
  EXPECT_EQ(swept_nodes, swept + filled + 1);
}

TEST(Sweep, TooLittleSaysHowMuchItFreedAndNeeded) {
  SweepTree t;
  Node* tried = child_of(t.root, 'D', 2);
  child_of(tried, 'P', 1);
  child_of(tried, 'P', 1);
  bool enough = true;
  t.sweep(&enough);
  EXPECT_FALSE(enough);
  char needed[32];
  format_count(0, (long)node_blocks * NODE_BLOCK / 32, needed);
  const std::string note = t.note;
  EXPECT_NE(note.find("：2（"), std::string::npos) << note;
  EXPECT_NE(note.find(needed), std::string::npos) << note;
}

TEST(Sweep, HeldOffDuringATableSweepItFreesNothing) {
  SweepTree t;
  Node* tried = child_of(t.root, 'D', 2);
  Node* reply = child_of(tried, 'P', 1);
  static SweepTree* current;
  static int64_t freed;
  current = &t;
  without_reclaim([] { freed = current->sweep(); });
  EXPECT_EQ(freed, 0);
  EXPECT_FALSE(is_free(reply));
  EXPECT_EQ(t.sweep(), 1);
}

TEST(Sweep, ACopySearchedInAnotherPlaceIsSweptWhileItIsSearched) {
  SweepTree t;
  Node* copy = alloc_node();
  free_position((Position*)copy->chain);
  copy->chain = nullptr;
  copy->ply = 3;
  copy->pn = copy->dn = 4;
  Node* tried = child_of(copy, 'D', 2);
  Node* reply = child_of(tried, 'P', 1);
  // As the driver searches it: at the top of the search and on the path.
  enter_search_root(copy);
  path_nodes[3] = copy;
  EXPECT_EQ(t.sweep(), 1);
  path_nodes[3] = nullptr;
  leave_search_root();
  EXPECT_TRUE(is_free(reply));
  EXPECT_EQ(tried->first_child, nullptr);
  // Once its search is over, the sweeps no longer reach it.
  Node* again = child_of(tried, 'P', 1);
  EXPECT_EQ(t.sweep(), 0);
  EXPECT_FALSE(is_free(again));
  release_subtree(copy, RELEASE_DISCARD);
}

}  // namespace
