// Search nodes and the node and position pools with their child lists.
#pragma once

#include <cstdint>

#include "records.h"

constexpr int NODE_BLOCK = 100000;
constexpr int POSITION_BLOCK = 10000;
// Bytes a block counts against usable_memory.
constexpr uint64_t NODE_BLOCK_BYTES = 6400000;
constexpr uint64_t POSITION_BLOCK_BYTES = 1880000;

// The proof or disproof number of a node that cannot be proved or disproved.
constexpr uint32_t INFINITE_PN = 0x3fffffff;
constexpr uint16_t DISTANCE_UNKNOWN = 0xffff;
constexpr uint32_t SUM_CAP = 10000000;

// Node flags
constexpr uint16_t NF_EARLIER_LINE = 0x0001;
constexpr uint16_t NF_PRINTED_LINE = 0x0002;
constexpr uint16_t NF_IN_DEFENDER_TABLE = 0x0004;
constexpr uint16_t NF_IN_ATTACKER_TABLE = 0x0008;
constexpr uint16_t NF_KEEP_MASK = 0x000c;
constexpr uint16_t NF_QUIET_LAST = 0x0010;  // helpmate: a last move that gives no check
constexpr uint16_t NF_FREE = 0x0080;
constexpr uint16_t NF_RESOLVED = 0x0800;
constexpr uint16_t NF_DISPROVED = 0x4000;
constexpr uint16_t NF_PROVED = 0x8000;

// release_node / release_subtree modes
constexpr int RELEASE_DISCARD = 0;
constexpr int RELEASE_KEEP_RESOLVED = 1;

struct Node {
  Node* first_child;    // list link while on a free, retained or rescued list
  Node* next_sibling;
  void* chain;          // own Position while generating, else table bucket link
  uint32_t pn;
  uint32_t dn;
  uint64_t attacker_key;
  uint64_t defender_key;
  uint16_t ply;
  uint16_t distance;
  uint16_t flags;
  Move move;
};
static_assert(sizeof(Node) == 64);

// Nodes given back (a LIFO list), then the never-used rest of the newest
// block.
extern Node* node_free_list;
extern Node* fresh_nodes;
extern Node* fresh_nodes_end;
inline bool node_pool_has_free() { return node_free_list || fresh_nodes != fresh_nodes_end; }
// Positions given back (a LIFO list), then the never-used rest of the
// newest block.
extern Position* position_free_list;
extern Position* fresh_positions;
extern Position* fresh_positions_end;
inline bool position_pool_has_free() {
  return position_free_list || fresh_positions != fresh_positions_end;
}
extern int32_t node_blocks;      // blocks of 100,000 nodes taken
extern int32_t position_blocks;  // blocks of 10,000 positions taken
// Both pools have a free member: a node taken and given back leaves them
// as they are.
inline bool pools_have_free() { return node_pool_has_free() && position_pool_has_free(); }
extern Node* retained_list;
extern Node* rescued_list;

// Maps the first node block early, while nothing else is being mapped; the
// first alloc_node takes it, and the search fills it itself until it grows.
void map_first_node_block();
// A fresh node (pn = dn = 1) with a position from the pool in chain.
Node* alloc_node();
Position* alloc_position();
// Gives a position back; its link must be null.
void free_position(Position* p);

// Takes a node whose NF_KEEP_MASK flags are set out of the position table
// that holds it; the search's tables provide it.
extern void (*const leave_position_table)(Node* n);

void release_node(Node* n, int mode);
// Releases n, its following siblings and all their descendants.
void release_subtree(Node* n, int mode);

// A child made from alloc_node and not kept: its position and the node go
// back to their pools.
void discard_child(Node* child);
// A candidate child refused before it is made: the pools still grow (or run
// out) at this point, as they would for a child made and given back.
void take_and_discard_child();
inline void refuse_candidate() {
  if (!pools_have_free()) take_and_discard_child();
}

void add_child(Node* parent, Node* child);
void unlink_child(Node* child, Node* parent);
// Stable sort of the child list by the low four bits of move.order_class.
void sort_children(Node* parent);
