// Key tables: random piece-square values from which position keys are made.
// The values are those of the standard MT19937 generator seeded with 0,
// drawn at compile time, so that they sit in the program's data and a run
// reads in only the pages of the cells and kinds it uses.
#include "board.h"
#include "pieces.h"

namespace {

constexpr int KEY_STATE_WORDS = 624;
constexpr int KEY_SHIFT_WORDS = 397;

struct KeyDraws {
  uint32_t state[KEY_STATE_WORDS];
  int next;
};

constexpr void seed_draws(KeyDraws& g, uint32_t seed) {
  g.state[0] = seed;
  for (int i = 1; i < KEY_STATE_WORDS; i++)
    g.state[i] = 1812433253u * (g.state[i - 1] ^ (g.state[i - 1] >> 30)) + static_cast<uint32_t>(i);
  g.next = KEY_STATE_WORDS;
}

constexpr void twist_draws(KeyDraws& g) {
  for (int i = 0; i < KEY_STATE_WORDS; i++) {
    const uint32_t y = (g.state[i] & 0x80000000u) | (g.state[(i + 1) % KEY_STATE_WORDS] & 0x7fffffffu);
    g.state[i] = g.state[(i + KEY_SHIFT_WORDS) % KEY_STATE_WORDS] ^ (y >> 1) ^ ((y & 1u) ? 0x9908b0dfu : 0u);
  }
  g.next = 0;
}

constexpr uint32_t draw_word(KeyDraws& g) {
  if (g.next == KEY_STATE_WORDS) twist_draws(g);
  uint32_t y = g.state[g.next++];
  y ^= y >> 11;
  y ^= (y << 7) & 0x9d2c5680u;
  y ^= (y << 15) & 0xefc60000u;
  return y ^ (y >> 18);
}

constexpr uint64_t draw_value(KeyDraws& g) {
  const uint64_t high = draw_word(g);
  return (high << 32) | draw_word(g);
}

// The codes that get values: every piece of the catalogue and the
// promotion-withheld slots with their promoted codes.
constexpr bool code_gets_value(int code) {
  return (code >= 1 && code <= CODE_WITHHELD_LAST) || (code >= 33 && code <= 49) || code == CODE_PRINCE ||
         (code >= (CODE_WITHHELD_FIRST | PROMOTE_BIT) && code <= (CODE_WITHHELD_LAST | PROMOTE_BIT));
}

struct KeyValues {
  uint64_t attacker[BOARD_SQUARES][CODE_COUNT];
  uint64_t defender[BOARD_SQUARES][CODE_COUNT];
  uint64_t lion, lion2;
};

// Cell by cell, code by code, the attacker's value and then the
// defender's; the two Lions' values last.
constexpr KeyValues draw_key_values() {
  KeyValues v{};
  KeyDraws g{};
  seed_draws(g, 0);
  for (int cell = 0; cell < BOARD_SQUARES; cell++)
    for (int code = 0; code < CODE_COUNT; code++) {
      if (!code_gets_value(code)) continue;
      v.attacker[cell][code] = draw_value(g);
      v.defender[cell][code] = draw_value(g);
    }
  v.lion = draw_value(g);
  v.lion2 = draw_value(g);
  return v;
}

constexpr KeyValues KEY_VALUES = draw_key_values();
constinit KeyValues key_values = KEY_VALUES;

}  // namespace

uint64_t (*ZA)[CODE_COUNT] = key_values.attacker;
uint64_t (*ZD)[CODE_COUNT] = key_values.defender;
constinit uint64_t ZL19 = KEY_VALUES.lion, ZL48 = KEY_VALUES.lion2;

void compute_position_keys(Position* p) {
  p->attacker_key = 0;
  p->defender_key = 0;
  for (int s = 0; s < BOARD_SQUARES; s++) {
    const uint8_t cell = p->board[s];
    if (cell & SIDE_ATTACKER) p->attacker_key ^= ZA[s][cell & CODE_MASK];
    if (cell & SIDE_DEFENDER) p->defender_key ^= ZD[s][cell & CODE_MASK];
  }
}
