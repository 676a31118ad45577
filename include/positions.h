// The position pool and the memory budget both pools count against.
#pragma once

#include <cstdint>

#include "records.h"

constexpr int NODE_BLOCK = 100000;
constexpr int POSITION_BLOCK = 10000;
// Bytes a block counts against usable_memory.
constexpr uint64_t NODE_BLOCK_BYTES = 6400000;
constexpr uint64_t POSITION_BLOCK_BYTES = 1880000;

extern int32_t node_blocks;      // blocks of 100,000 nodes taken
extern int32_t position_blocks;  // blocks of 10,000 positions taken

// The bytes of so many node and position blocks.
inline uint64_t pool_bytes(int nodes, int positions) {
  return (uint64_t)nodes * NODE_BLOCK_BYTES + (uint64_t)positions * POSITION_BLOCK_BYTES;
}
// Stops the program: the area's next block needs required bytes of the
// budget.
[[noreturn]] void budget_exceeded(const char* area, uint64_t required, const char* note = "");

// Positions given back (a LIFO list), then the never-used rest of the
// newest block.
extern Position* position_free_list;
extern Position* fresh_positions;
extern Position* fresh_positions_end;
inline bool position_pool_has_free() {
  return position_free_list || fresh_positions != fresh_positions_end;
}

// Takes a block of fresh positions when the pool has none left.
void take_position_block();
// Positions given back come first, then the fresh ones of the newest block.
inline Position* alloc_position() {
  Position* p = position_free_list;
  if (p) {
    position_free_list = p->link;
    if (position_free_list) __builtin_prefetch(position_free_list, 1);
    p->link = nullptr;
    return p;
  }
  if (fresh_positions == fresh_positions_end) take_position_block();
  return fresh_positions++;
}
// Gives a position back; its link must be null.
void free_position(Position* p);
