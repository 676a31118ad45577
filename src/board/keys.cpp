// Key tables: random piece-square values from which position keys are made.
#include <cstdlib>
#include <random>

#include "board.h"
#include "pieces.h"
#include "run_state.h"

uint64_t (*ZA)[CODE_COUNT] = nullptr;
uint64_t (*ZD)[CODE_COUNT] = nullptr;
uint64_t ZL19 = 0, ZL48 = 0;

namespace {

// One block: the attacker's values of every cell, then the defender's.
constexpr size_t KEY_BLOCK_VALUES = 18433;

uint64_t* key_block = nullptr;

bool code_gets_value(int code) {
  if ((code >= CODE_WITHHELD_FIRST && code <= CODE_WITHHELD_LAST) ||
      (code >= (CODE_WITHHELD_FIRST | PROMOTE_BIT) && code <= (CODE_WITHHELD_LAST | PROMOTE_BIT)))
    return true;
  const PieceInfo* info = piece_info[code];
  return info && (info->piece_flags & KF_PIECE);
}

uint64_t next_value(std::mt19937& gen) {
  const uint64_t high = gen();
  return (high << 32) | gen();
}

}  // namespace

// Always draws the same values: the generator is seeded afresh with 0.
void build_key_tables() {
  if (!key_block) {
    key_block = static_cast<uint64_t*>(calloc(KEY_BLOCK_VALUES, sizeof(uint64_t)));
    if (!key_block) memory_error_exit("ハッシュ盤面領域");
    ZA = reinterpret_cast<uint64_t (*)[CODE_COUNT]>(key_block);
    ZD = reinterpret_cast<uint64_t (*)[CODE_COUNT]>(key_block + BOARD_SQUARES * CODE_COUNT);
  }
  std::mt19937 gen(0);
  for (int cell = 0; cell < BOARD_SQUARES; cell++)
    for (int code = 0; code < CODE_COUNT; code++) {
      if (!code_gets_value(code)) continue;
      ZA[cell][code] = next_value(gen);
      ZD[cell][code] = next_value(gen);
    }
  ZL19 = next_value(gen);
  ZL48 = next_value(gen);
}

void compute_position_keys(Position* p) {
  p->attacker_key = 0;
  p->defender_key = 0;
  for (int s = 0; s < BOARD_SQUARES; s++) {
    const uint8_t cell = p->board[s];
    if (cell & SIDE_ATTACKER) p->attacker_key ^= ZA[s][cell & CODE_MASK];
    if (cell & SIDE_DEFENDER) p->defender_key ^= ZD[s][cell & CODE_MASK];
  }
}
