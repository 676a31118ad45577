// Node and position pools, releases and child lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board_fixture.h"
#include "counters.h"
#include "hash.h"
#include "node.h"

namespace {

class Pools : public testing::Test {
 protected:
  void SetUp() override {
    fixture_tables();
    // The list is global to the test binary; tests that put nodes on it would otherwise leave them
    // there for others.
    saved_retained = retained_list;
  }
  void TearDown() override { retained_list = saved_retained; }

  // A node as the search leaves it: no position attached.
  static Node* bare_node() {
    // A new node carries its position in chain, the same field that links the nodes of a hash
    // bucket. The position has to go back to its pool and the field be cleared before the node can
    // enter a table.
    Node* n = alloc_node();
    free_position(static_cast<Position*>(n->chain));
    n->chain = nullptr;
    return n;
  }

  Node* saved_retained = nullptr;
};

// Scribbles over a node and its position, gives both back and takes them again, to tell which
// fields are reset and which are left to the caller.
TEST_F(Pools, NodesArriveFreshWithAPositionAndComeBackLastInFirstOut) {
  Node* n = alloc_node();
  ASSERT_NE(n->chain, nullptr);
  EXPECT_EQ(static_cast<Position*>(n->chain)->link, nullptr);
  EXPECT_EQ(n->first_child, nullptr);
  EXPECT_EQ(n->next_sibling, nullptr);
  EXPECT_EQ(n->pn, 1u);
  EXPECT_EQ(n->dn, 1u);
  EXPECT_EQ(n->attacker_key, 0u);
  EXPECT_EQ(n->defender_key, 0u);
  EXPECT_EQ(n->ply, 0);
  EXPECT_EQ(n->distance, DISTANCE_UNKNOWN);
  EXPECT_EQ(n->flags, 0);

  Position* pos = static_cast<Position*>(n->chain);
  pos->attacker_key = 11;
  pos->defender_key = 12;
  free_position(pos);
  // The keys are cleared when the position is given back, not when it is next taken. The memory
  // stays in the pool, so it can still be read here.
  EXPECT_EQ(pos->attacker_key, 0u);
  EXPECT_EQ(pos->defender_key, 0u);
  EXPECT_EQ(position_free_list, pos);
  n->chain = nullptr;
  n->pn = 7;
  n->dn = 9;
  n->ply = 5;
  n->distance = 3;
  n->attacker_key = 99;
  n->move.from = 42;
  release_node(n, RELEASE_DISCARD);
  // Equality, not a bit test: release drops whatever other flags the node had.
  EXPECT_EQ(n->flags, NF_FREE);
  EXPECT_EQ(node_free_list, n);

  Node* again = alloc_node();
  EXPECT_EQ(again, n);
  // Positions are reused last in, first out too, so the new node gets the one freed above.
  EXPECT_EQ(again->chain, pos);
  EXPECT_EQ(again->pn, 1u);
  EXPECT_EQ(again->distance, DISTANCE_UNKNOWN);
  EXPECT_EQ(again->attacker_key, 0u);
  EXPECT_EQ(again->flags, 0);
  EXPECT_EQ(again->move.from, 42);  // the caller sets the move
  release_node(again, RELEASE_DISCARD);
}

TEST_F(Pools, EmptyListsTakeANewBlockInAddressOrder) {
  Node* saved_nodes = node_free_list;
  const int64_t saved_count = node_free_count;
  Position* saved_positions = position_free_list;
  Position* saved_fresh = fresh_positions;
  Position* const saved_fresh_end = fresh_positions_end;
  const int nodes_before = node_blocks, positions_before = position_blocks;
  node_free_list = nullptr;
  node_free_count = 0;
  // A pool takes a new block when its free list is empty and its fresh pointer has reached the
  // end, so both conditions are set up for nodes and for positions.
  fresh_nodes = fresh_nodes_end;
  position_free_list = nullptr;
  fresh_positions = fresh_positions_end;
  Node* a = alloc_node();
  Node* b = alloc_node();
  EXPECT_EQ(node_blocks, nodes_before + 1);
  EXPECT_EQ(position_blocks, positions_before + 1);
  EXPECT_EQ(b, a + 1);
  EXPECT_EQ(static_cast<Position*>(b->chain), static_cast<Position*>(a->chain) + 1);
  // A node given back is taken again before the rest of the block.
  free_position(static_cast<Position*>(a->chain));
  a->chain = nullptr;
  release_node(a, RELEASE_DISCARD);
  Node* again = alloc_node();
  Node* next = alloc_node();
  EXPECT_EQ(again, a);
  EXPECT_EQ(next, b + 1);
  EXPECT_EQ(node_blocks, nodes_before + 1);
  // A position given back is taken again before the rest of the block.
  Position* given = static_cast<Position*>(next->chain);
  next->chain = nullptr;
  free_position(given);
  Position* taken = alloc_position();
  Position* fresh = alloc_position();
  EXPECT_EQ(taken, given);
  // The position of b is the second of the block and the one given back was the third, so the next
  // fresh one is the fourth, two after b's.
  EXPECT_EQ(fresh, static_cast<Position*>(b->chain) + 2);
  free_position(fresh);
  free_position(taken);
  // Give the earlier node list back ahead of the new block's fresh nodes,
  // and the earlier positions to the list.
  node_free_list = saved_nodes;
  node_free_count = saved_count;
  while (saved_fresh != saved_fresh_end) free_position(saved_fresh++);
  // Walks by the address of each link, so that the earlier list can be appended the same way even
  // if the current list is empty.
  Position** ptail = &position_free_list;
  while (*ptail) ptail = &(*ptail)->link;
  *ptail = saved_positions;
}

TEST_F(Pools, FreeingALinkedPositionIsAnInternalError) {
  // The statement runs in a child process, so the position linked to itself does not damage the
  // pool of the other tests.
  EXPECT_EXIT(
      {
        Position* p = alloc_position();
        p->link = p;
        free_position(p);
      },
      testing::ExitedWithCode(255), "sub\\.cpp\\([0-9]+\\): php->next == NULL");
}

// Rounds up to whole units of 1048576 bytes: 1 byte gives 1, 1048576 gives 1 and 1048577 gives 2.
std::string megabytes(uint64_t bytes) { return std::to_string((bytes + 0xfffff) >> 20); }

TEST_F(Pools, NodeBudgetExceededStops) {
  // Leaves 5000000 bytes beyond the blocks in use, less than the 6400000 of a node block, so the
  // next one must be refused.
  const uint64_t budget = (uint64_t)node_blocks * 6400000 + (uint64_t)position_blocks * 1880000 + 5000000;
  const uint64_t required = (uint64_t)(node_blocks + 1) * 6400000 + (uint64_t)position_blocks * 1880000;
  // The two figures are 1400000 bytes apart, more than one unit of the rounding, so the message
  // cannot pass by showing the same number twice.
  ASSERT_NE(megabytes(budget), megabytes(required));
  EXPECT_EXIT(
      {
        usable_memory = budget;
        node_free_list = nullptr;
        node_free_count = 0;
        fresh_nodes = fresh_nodes_end;
        alloc_node();
      },
      testing::ExitedWithCode(9), megabytes(budget) + "MB  .*" + megabytes(required) + "MB");
}

TEST_F(Pools, PositionBudgetExceededStops) {
  // Exactly what is in use: the budget is not yet exceeded, but one more block of 1880000 bytes is
  // too much.
  const uint64_t budget = (uint64_t)node_blocks * 6400000 + (uint64_t)position_blocks * 1880000;
  const uint64_t required = budget + 1880000;
  EXPECT_EXIT(
      {
        usable_memory = budget;
        position_free_list = nullptr;
        fresh_positions = fresh_positions_end;
        alloc_position();
      },
      testing::ExitedWithCode(9), megabytes(budget) + "MB  .*" + megabytes(required) + "MB");
}

// Finds the bucket from the node's present keys, so they must not have changed since it was
// inserted.
bool in_bucket(Node* const* table, const Node* n) {
  for (const Node* e = table[bucket_index(n)]; e; e = static_cast<const Node*>(e->chain))
    if (e == n) return true;
  return false;
}

struct ReleaseCase {
  const char* name;
  uint32_t pn, dn;
  int table;  // 0 none, 1 attacker, 2 defender
  int mode;
  bool retained;
};

// A node is retained when it is in a table, the mode asks for it and one number is 0 while the
// other is infinite. Each case that fails drops one of these conditions; 0 with 0 does not count
// as resolved.
TEST_F(Pools, ReleaseKeepsResolvedTableNodesOnlyWhenAsked) {
  const uint32_t INF = INFINITE_PN;
  const ReleaseCase cases[] = {
      {"proved, attacker table, keep", 0, INF, 1, RELEASE_KEEP_RESOLVED, true},
      {"disproved, defender table, keep", INF, 0, 2, RELEASE_KEEP_RESOLVED, true},
      {"proved, attacker table, discard", 0, INF, 1, RELEASE_DISCARD, false},
      {"disproved, defender table, discard", INF, 0, 2, RELEASE_DISCARD, false},
      {"open, attacker table, keep", 3, 4, 1, RELEASE_KEEP_RESOLVED, false},
      {"no information, defender table, keep", 0, 0, 2, RELEASE_KEEP_RESOLVED, false},
      {"proved, no table, keep", 0, INF, 0, RELEASE_KEEP_RESOLVED, false},
  };
  // Each case gets a key of its own, so that the cases do not share a position in the tables.
  uint64_t key = 0x5eed0000;
  for (const ReleaseCase& c : cases) {
    SCOPED_TRACE(c.name);
    Node* n = bare_node();
    n->pn = c.pn;
    n->dn = c.dn;
    n->attacker_key = ++key;
    n->defender_key = key << 20;
    n->flags = NF_RESOLVED | NF_PRINTED_LINE;
    Node* const* table = c.table == 2 ? defender_table : attacker_table;
    if (c.table == 1) insert_attacker(n);
    if (c.table == 2) insert_defender(n);
    ASSERT_EQ(in_bucket(table, n), c.table != 0);
    // Read after the insertion, which adds the table's flag to the two set above.
    const uint16_t flags = n->flags;
    Node* retained_before = retained_list;
    release_node(n, c.mode);
    if (c.retained) {
      EXPECT_EQ(retained_list, n);
      // The retained list is linked through first_child, so a retained node no longer leads to its
      // children.
      EXPECT_EQ(n->first_child, retained_before);
      EXPECT_EQ(n->flags, flags);
      EXPECT_TRUE(in_bucket(table, n));
      // The head is put back first; otherwise the list would still point at the node once it is
      // free. The second release then takes it out of its table.
      retained_list = retained_before;
      release_node(n, RELEASE_DISCARD);
    } else {
      EXPECT_EQ(retained_list, retained_before);
      EXPECT_EQ(node_free_list, n);
      EXPECT_EQ(n->flags, NF_FREE);
      EXPECT_EQ(n->chain, nullptr);
    }
    EXPECT_FALSE(in_bucket(table, n));
  }
}

// Two nodes are freed so that a second release of n would show: pushing it again would make it the
// head and close the list into a loop.
TEST_F(Pools, ReleasingAFreeNodeDoesNothing) {
  Node* n = bare_node();
  Node* other = bare_node();
  release_node(n, RELEASE_DISCARD);
  release_node(other, RELEASE_DISCARD);
  ASSERT_EQ(node_free_list, other);
  release_node(n, RELEASE_DISCARD);
  EXPECT_EQ(node_free_list, other);
  // The free list, too, is linked through first_child.
  EXPECT_EQ(other->first_child, n);
}

TEST_F(Pools, ReleaseSubtreeFreesDescendantsAndStopsAtAFreeNode) {
  Node* root = bare_node();
  Node* a = bare_node();
  Node* b = bare_node();
  Node* a1 = bare_node();
  Node* a2 = bare_node();
  Node* b1 = bare_node();
  // Children are added at the head, so b goes in first to give the order a, b.
  add_child(root, b);
  add_child(root, a);
  add_child(a, a2);
  add_child(a, a1);
  add_child(b, b1);
  // b1 is proved and in a table: kept under RELEASE_KEEP_RESOLVED.
  b1->pn = 0;
  b1->dn = INFINITE_PN;
  b1->attacker_key = 0x5ab7;
  insert_attacker(b1);
  // Starts at the first child and covers its siblings and their descendants; root itself is not
  // released, and its pointer to them has to be cleared afterwards.
  release_subtree(root->first_child, RELEASE_KEEP_RESOLVED);
  root->first_child = nullptr;
  for (Node* n : {a, b, a1, a2}) {
    EXPECT_EQ(n->flags, NF_FREE);
    EXPECT_EQ(n->next_sibling, nullptr);
  }
  EXPECT_EQ(retained_list, b1);
  EXPECT_EQ(b1->flags, NF_IN_ATTACKER_TABLE);
  retained_list = saved_retained;
  release_node(b1, RELEASE_DISCARD);
  EXPECT_FALSE(in_bucket(attacker_table, b1));

  // A sibling list x, f (already free), y: only x is released.
  Node* x = bare_node();
  Node* f = bare_node();
  Node* y = bare_node();
  release_node(f, RELEASE_DISCARD);
  x->next_sibling = f;
  f->next_sibling = y;
  // The walk ends at the free node and does not pass through it, so y stays allocated although f
  // still links to it.
  release_subtree(x, RELEASE_DISCARD);
  EXPECT_EQ(x->flags, NF_FREE);
  EXPECT_EQ(y->flags, 0);
  f->next_sibling = nullptr;
  release_node(y, RELEASE_DISCARD);
  release_node(root, RELEASE_DISCARD);
}

std::vector<Node*> children_of(const Node* parent) {
  std::vector<Node*> list;
  for (Node* n = parent->first_child; n; n = n->next_sibling) list.push_back(n);
  return list;
}

TEST_F(Pools, ChildListsAddAtTheHeadAndUnlinkAnywhere) {
  Node* parent = bare_node();
  Node* c[4];
  for (Node*& n : c) {
    n = bare_node();
    add_child(parent, n);
  }
  EXPECT_EQ(children_of(parent), (std::vector<Node*>{c[3], c[2], c[1], c[0]}));
  // Gives the node a child link, so that the check below can tell that unlinking clears it.
  c[1]->first_child = c[0];
  unlink_child(c[1], parent);
  EXPECT_EQ(children_of(parent), (std::vector<Node*>{c[3], c[2], c[0]}));
  EXPECT_EQ(c[1]->first_child, nullptr);
  EXPECT_EQ(c[1]->next_sibling, nullptr);
  unlink_child(c[3], parent);
  EXPECT_EQ(children_of(parent), (std::vector<Node*>{c[2], c[0]}));
  // Not a member: only its links are cleared.
  c[1]->next_sibling = c[2];
  unlink_child(c[1], parent);
  EXPECT_EQ(children_of(parent), (std::vector<Node*>{c[2], c[0]}));
  EXPECT_EQ(c[1]->next_sibling, nullptr);

  Node* single = bare_node();
  Node* only = bare_node();
  add_child(single, only);
  unlink_child(only, single);
  EXPECT_EQ(single->first_child, nullptr);
  for (Node* n : {parent, c[0], c[1], c[2], c[3], single, only}) {
    // Some of these nodes still link to each other; the links are cut before the nodes go back one
    // by one.
    n->first_child = n->next_sibling = nullptr;
    release_node(n, RELEASE_DISCARD);
  }
}

TEST_F(Pools, SortChildrenIsStableOnTheLowFourBits) {
  Node* parent = bare_node();
  // A parent without children must be accepted and left as it is.
  sort_children(parent);
  EXPECT_EQ(parent->first_child, nullptr);
  // 0x13 sorts as 3 and 0x21 as 1, while 9 stays 9. Class 1 thus takes indexes 1, 4 and 7, class 2
  // takes 3 and 6, class 3 takes 0, 2 and 5, each in the original order.
  const uint8_t classes[] = {3, 1, 3, 2, 1, 0x13, 2, 0x21, 9};
  std::vector<Node*> nodes;
  for (uint8_t cls : classes) {
    Node* n = bare_node();
    n->move.order_class = cls;
    nodes.push_back(n);
  }
  // Added from last to first, because add_child puts each at the head; the list then has the order
  // of the array.
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) add_child(parent, *it);
  ASSERT_EQ(children_of(parent), nodes);
  sort_children(parent);
  const std::vector<Node*> expected = {nodes[1], nodes[4], nodes[7], nodes[3], nodes[6],
                                       nodes[0], nodes[2], nodes[5], nodes[8]};
  EXPECT_EQ(children_of(parent), expected);
  for (Node* n : nodes) {
    n->next_sibling = nullptr;
    release_node(n, RELEASE_DISCARD);
  }
  parent->first_child = nullptr;
  release_node(parent, RELEASE_DISCARD);
}

}  // namespace
