// The generators' move lists turned into child nodes: the order of the
// children and the points at which the node pool grows, as when every
// candidate took a node of its own.
#include <gtest/gtest.h>

#include <vector>

#include "movegen_util.h"

namespace {

constexpr int CODE_GOLD = 8;
constexpr int CODE_SIDE_MOVER = 10;

// A node pool with exactly spare fresh nodes left and nothing on the free
// list; the earlier free list comes back behind whatever is on it after the
// test.
class ChildListPool : public MovegenTest {
 protected:
  void SetUp() override {
    MovegenTest::SetUp();
    Node* n = alloc_node();  // makes sure a block is there
    free_position(static_cast<Position*>(n->chain));
    n->chain = nullptr;
    release_node(n, RELEASE_DISCARD);
    saved_free = node_free_list;
    saved_count = node_free_count;
    node_free_list = nullptr;
    node_free_count = 0;
  }
  void TearDown() override {
    Node** tail = &node_free_list;
    while (*tail) tail = &(*tail)->first_child;
    *tail = saved_free;
    node_free_count += saved_count;
    MovegenTest::TearDown();
  }
  static void leave_fresh(int spare) {
    if (fresh_nodes_end - fresh_nodes < spare) fresh_nodes = fresh_nodes_end - NODE_BLOCK;
    fresh_nodes = fresh_nodes_end - spare;
  }

  Node* saved_free = nullptr;
  int64_t saved_count = 0;
};

// The children of p in order of generation, the nodes they were given.
std::vector<Node*> child_nodes(Node* parent) {
  std::vector<Node*> nodes;
  for (Node* c = parent->first_child; c; c = c->next_sibling) nodes.insert(nodes.begin(), c);
  return nodes;
}

// A Side Mover and a Gold have thirteen moves; with two fresh nodes left the
// first two children take them, the third finds the pool empty and the rest
// come from the next block in address order.
TEST_F(ChildListPool, ThePoolGrowsAtTheFirstChildItHasNoNodeFor) {
  quiet_moves_allowed = 1;
  Position p = make_board("4B横 57金 3B穽, 7B歩 C1玉");
  leave_fresh(2);
  Node* const last_two = fresh_nodes;
  const int blocks = node_blocks;
  Node parent{};
  generate_attacker_moves(&parent, &p);
  EXPECT_EQ(node_blocks, blocks + 1);
  const std::vector<Node*> nodes = child_nodes(&parent);
  ASSERT_EQ(nodes.size(), 13u);
  EXPECT_EQ(nodes[0], last_two);
  EXPECT_EQ(nodes[1], last_two + 1);
  Node* const block = fresh_nodes_end - NODE_BLOCK;
  for (size_t i = 2; i < nodes.size(); i++) EXPECT_EQ(nodes[i], block + (i - 2)) << i;
  const int sm = square_at(4, 11), gold = square_at(5, 7);
  const std::vector<GenMove> first_moves = {gen_move(CODE_SIDE_MOVER, sm, sm - 1),
                                            gen_move(CODE_SIDE_MOVER, sm, sm + 1),
                                            gen_move(CODE_SIDE_MOVER, sm, sm - 24)};
  for (size_t i = 0; i < first_moves.size(); i++) {
    EXPECT_EQ(gen_move_of(nodes[i]->move), first_moves[i]) << i;
    EXPECT_EQ(nodes[i]->move.from, static_cast<Position*>(nodes[i]->chain)->last_move.from);
  }
  EXPECT_EQ(gen_move_of(nodes[12]->move), gen_move(CODE_GOLD, gold, gold + 12));
  release_children(&parent);
}

// A Gold has six moves; six nodes on the free list and no fresh one: the
// children take them, the last given back first, and the pool does not grow.
TEST_F(ChildListPool, FreeNodesAreTakenBeforeThePoolGrows) {
  quiet_moves_allowed = 1;
  Position p = make_board("57金, C1玉");
  Node* given[6];
  for (Node*& n : given) {
    n = alloc_node();
    free_position(static_cast<Position*>(n->chain));
    n->chain = nullptr;
  }
  leave_fresh(0);
  for (Node* n : given) release_node(n, RELEASE_DISCARD);
  const int blocks = node_blocks;
  Node parent{};
  generate_attacker_moves(&parent, &p);
  EXPECT_EQ(node_blocks, blocks);
  const std::vector<Node*> nodes = child_nodes(&parent);
  ASSERT_EQ(nodes.size(), 6u);
  for (int i = 0; i < 6; i++) EXPECT_EQ(nodes[i], given[5 - i]) << i;
  EXPECT_EQ(node_free_list, nullptr);
  release_children(&parent);
}

// The defender royal in the corner, in check on its file, every step
// attacked by a Rook: all three moves are refused unmade, and the pool still
// grows, as it would for three children made and given back.
TEST_F(ChildListPool, ARefusedMoveStillGrowsAnEmptyPool) {
  Position p = make_board("1C飛 2C飛, 11玉");
  leave_fresh(0);
  const int blocks = node_blocks;
  Node parent{};
  generate_defender_moves(&parent, &p);
  EXPECT_EQ(parent.first_child, nullptr);
  EXPECT_EQ(node_blocks, blocks + 1);
}

}  // namespace
