// Search nodes and the node and position pools with their child lists.
#pragma once

#include <cstddef>
#include <cstdint>

#include "positions.h"
#include "records.h"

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
constexpr uint16_t NF_SWEEP_GUARD = 0x0100;  // held by the search while a sweep runs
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
// Nodes on node_free_list: whatever links a node onto it counts it.
extern int64_t node_free_count;
extern Node* fresh_nodes;
extern Node* fresh_nodes_end;
extern Node* retained_list;
extern Node* rescued_list;

// Called when the node pool is empty and may not grow: frees what the
// search no longer needs; false, with the reason in note, when it freed too
// little to go on. Null while nothing may be reclaimed.
extern bool (*node_pool_sweep)(char* note, size_t size);

// Maps the first node block early, while nothing else is being mapped; the
// first alloc_node takes it, and the search fills it itself until it grows.
void map_first_node_block();
// A fresh node (pn = dn = 1) with a position from the pool in chain.
Node* alloc_node();

// Takes a node whose NF_KEEP_MASK flags are set out of the position table
// that holds it; the search's tables provide it.
extern void (*const leave_position_table)(Node* n);

void release_node(Node* n, int mode);
// Releases n, its following siblings and all their descendants.
void release_subtree(Node* n, int mode);

// Generates every accepted attacker (defender) child of p and appends it to
// node's child list, its position in chain; the list ends up in reverse
// order of generation.
void generate_attacker_moves(Node* node, Position* p);
void generate_defender_moves(Node* node, Position* p);

void add_child(Node* parent, Node* child);
void unlink_child(Node* child, Node* parent);
// Stable sort of the child list by the low four bits of move.order_class.
void sort_children(Node* parent);
