// The attacker and defender position tables. Entries are tree nodes (or
// nodes kept after leaving the tree), chained per bucket through `chain`.
#pragma once

#include <cstdint>

#include "node.h"

// The tables' largest size; an entry's place in a table of that size is
// its full index, the order in which the sweeps take the entries.
constexpr uint32_t HASH_BUCKETS = 1u << 21;
constexpr uint32_t HASH_MASK = HASH_BUCKETS - 1;

constexpr uint64_t HASH_TABLE_BYTES = HASH_BUCKETS * sizeof(Node*);

// The tables start with HASH_FIRST_BUCKETS buckets and grow together,
// 2^HASH_GROWTH_BITS times at a step, whenever one holds more than one
// entry per 2^HASH_LOAD_BITS buckets, until they reach HASH_BUCKETS; a
// bucket of a smaller table holds the entries of every full index that
// ends in its own. Most look-ups are for absent positions, and an empty
// bucket answers them without reading a node: the tables stay sparse.
constexpr uint32_t HASH_FIRST_BUCKETS = 1u << 12;
constexpr int HASH_GROWTH_BITS = 3;
constexpr int HASH_LOAD_BITS = 3;

// Each table starts on a huge-page boundary inside its own static area and
// grows in place; position_table_mask is its present size less one.
extern Node** const attacker_table;
extern Node** const defender_table;
extern uint32_t position_table_mask;

// The ply is part of an entry's identity, so it is mixed into the bucket
// too: the same position met at other plies would otherwise share the
// bucket and lengthen every walk of its chain. The multiplier is odd, so
// no two plies of one position share a bucket.
constexpr uint32_t HASH_PLY_MIX = 0x9e3779b1u;

inline uint32_t full_bucket_index(const Node* n) {
  const uint32_t keys = (uint32_t)n->attacker_key ^ (uint32_t)n->defender_key;
  return (keys ^ n->ply * HASH_PLY_MIX) & HASH_MASK;
}

// The node's bucket in the tables as large as they are now.
inline uint32_t bucket_index(const Node* n) { return full_bucket_index(n) & position_table_mask; }

// Start loading what a look-up of the node will read: its bucket head, and
// (once the head has arrived) the first member of the bucket.
inline void prefetch_bucket(Node* const* table, const Node* n) {
  __builtin_prefetch(&table[bucket_index(n)]);
}
inline void prefetch_first_entry(Node* const* table, const Node* n) {
  if (const Node* e = table[bucket_index(n)]) __builtin_prefetch(e);
}

// Start loading what an insertion of the node will read besides: its bucket
// head and the word of the bucket's bit in the record of used buckets.
void prefetch_insert(Node* const* table, const Node* n);

// Copies a matching entry's numbers, distance and flags into the node.
void lookup_attacker(Node* n);
void lookup_defender(Node* n);
// Links the node, or improves the matching entry; 1 when the node was linked.
int store_attacker(Node* n);
int store_defender(Node* n);
// Links the node unless an entry with its identity is there.
void insert_attacker(Node* n);
void insert_defender(Node* n);
// Unlinks the node from the table its flag names, if it is found there.
void remove_node(Node* n);
// A disproof found for the node on the current line takes the place of a
// matching entry that holds a proof (one found on another line, which the
// repetitions of this line refute): the node becomes the entry, and the
// entry leaves the table.
void overrule_attacker_proof(Node* n);
void overrule_defender_proof(Node* n);

// Entries linked in the attacker (0) and defender (1) table.
uint32_t position_table_entries(int table);

// Sweeps over both tables.
void clear_tables();
void rescue_and_clear_tables();
void free_retained();
void reinsert_rescued();
