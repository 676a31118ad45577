// The position pool (blocks that only grow, a LIFO free list) and the
// memory budget shared with the tree's node pool.
#include <cstdio>
#include <cstdlib>

#include "console.h"
#include "messages.h"
#include "numbers.h"
#include "positions.h"
#include "run_state.h"

Position* position_free_list = nullptr;
Position* fresh_positions = nullptr;
Position* fresh_positions_end = nullptr;
int32_t node_blocks = 0;
int32_t position_blocks = 0;

namespace {

inline long megabytes(uint64_t bytes) { return (long)((bytes + 0xfffff) >> 20); }

}  // namespace

// The block's positions are handed out in address order as they are needed,
// so that its pages are touched only as it fills.
void take_position_block() {
  const uint64_t required = pool_bytes(node_blocks, position_blocks + 1);
  if (required > usable_memory) budget_exceeded("局面構造体領域", required);
  Position* block = static_cast<Position*>(calloc(POSITION_BLOCK, sizeof(Position)));
  if (!block) memory_error_exit("局面構造体領域");
  fresh_positions = block;
  fresh_positions_end = block + POSITION_BLOCK;
  position_blocks++;
}

void budget_exceeded(const char* area, uint64_t required, const char* note) {
  char have[32], need[32], detail[320];
  format_count(0, megabytes(usable_memory), have);
  format_count(0, megabytes(required), need);
  const int n = snprintf(detail, sizeof detail, msg(MSG_MEMORY_BUDGET), have, need);
  if (n > 0 && (size_t)n < sizeof detail) snprintf(detail + n, sizeof detail - (size_t)n, "%s", note);
  memory_error_exit(area, detail);
}

void free_position(Position* p) {
  if (p->link != nullptr) {
    con_eprintf("\n%s(%d): php->next == NULL\n", __FILE__, __LINE__);
    exit_program(255);
  }
  p->attacker_key = 0;
  p->defender_key = 0;
  p->link = position_free_list;
  position_free_list = p;
}
