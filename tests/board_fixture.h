// Test helper: positions written as text cells, e.g. "55獅 64歩, 58玉 77岩".
// A cell is a square (file then rank, 1-9 and A-C) followed by a piece text of
// the catalogue; cells before the comma are the attacker's, after it the
// defender's; 岩/● and 穽/○ place rocks and pits.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "board.h"
#include "movegen.h"
#include "pieces.h"
#include "run_state.h"

// The promotion-withheld slots (22..29 and their promoted forms 54..61) as
// the table builder left them.
struct FixtureSlots {
  PieceInfo info[CODE_COUNT];
  uint8_t** steps[2][CODE_COUNT];
  uint8_t*** rays[2][CODE_COUNT];
  uint8_t** reach[CODE_COUNT];
  const char* text[256];
};

inline FixtureSlots& fixture_slots() {
  static FixtureSlots slots;
  return slots;
}

inline bool fixture_slot_code(int code) {
  return (code >= CODE_WITHHELD_FIRST && code <= CODE_WITHHELD_LAST) ||
         (code >= (CODE_WITHHELD_FIRST | PROMOTE_BIT) && code <= (CODE_WITHHELD_LAST | PROMOTE_BIT));
}

// Copies the slots' records, tables and texts from one state to the other.
inline void fixture_copy_slots(bool save) {
  FixtureSlots& saved = fixture_slots();
  for (int code = 0; code < CODE_COUNT; code++) {
    if (!fixture_slot_code(code)) continue;
    for (int side = 0; side < 2; side++) {
      if (save) {
        saved.steps[side][code] = step_targets[side][code];
        saved.rays[side][code] = slide_rays[side][code];
      } else {
        step_targets[side][code] = saved.steps[side][code];
        slide_rays[side][code] = saved.rays[side][code];
      }
    }
    for (int cell : {code, SIDE_ATTACKER | code, SIDE_DEFENDER | code}) {
      if (save)
        saved.text[cell] = cell_text[cell];
      else
        cell_text[cell] = saved.text[cell];
    }
    if (save) {
      saved.info[code] = *piece_info[code];
      saved.reach[code] = reach_board[code];
    } else {
      *piece_info[code] = saved.info[code];
      reach_board[code] = saved.reach[code];
    }
  }
}

// Builds the piece tables and the handlers once per binary,
// and gives the pools a budget that tests do not reach.
inline void fixture_tables() {
  static bool built = false;
  if (built) return;
  build_move_tables();
  assign_handlers();
  fixture_copy_slots(true);
  if (usable_memory == 0) usable_memory = 1ull << 40;
  built = true;
}

// Frees the eight promotion-withheld slots, so that a test that withholds
// pieces does not depend on the slots other tests of the binary took.
inline void fixture_release_withheld_slots() {
  fixture_tables();
  fixture_copy_slots(false);
}

constexpr int square_at(int file, int rank) { return (file - 1) * 12 + (rank - 1); }

inline int fixture_digit(char c) {
  if (c >= '1' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'C') return c - 'A' + 10;
  if (c >= 'a' && c <= 'c') return c - 'a' + 10;
  return -1;
}

// The code of the longest catalogue text at the start of text; -1 if none.
inline int fixture_piece_code(const char* text, int* length) {
  int best = -1;
  *length = 0;
  for (int row = 1; row < PIECE_ROWS; row++)
    for (const char* const* alias = piece_table[row].aliases; *alias; alias++) {
      const int n = (int)strlen(*alias);
      if (n > *length && strncmp(text, *alias, n) == 0 && (*alias)[0] != ' ') {
        best = code_of_row(row);
        *length = n;
      }
    }
  return best;
}

inline void fixture_empty_position(Position* p) {
  memset(static_cast<void*>(p), 0, sizeof *p);
  p->last_move = NO_MOVE;
  p->attacker_royal = p->defender_royal = p->target_square = NO_SQUARE;
}

// Places the cells, computes the keys and the attack status. With
// defender_to_move the position reads as made by an attacker move.
// The status with the Lions' guarded bits worked out, as a Lion's walk
// reads them.
inline uint8_t settled_status(Position p) {
  lion_guard_bits(&p, TBL_ATTACKER);
  lion_guard_bits(&p, TBL_DEFENDER);
  return p.attack_status;
}

inline Position make_board(const char* cells, bool defender_to_move = false) {
  fixture_tables();
  Position p;
  fixture_empty_position(&p);
  uint8_t side = SIDE_ATTACKER;
  for (const char* c = cells; *c;) {
    if (*c == ' ') { c++; continue; }
    if (*c == ',') { side = SIDE_DEFENDER; c++; continue; }
    const int file = fixture_digit(c[0]);
    const int rank = file < 0 ? -1 : fixture_digit(c[1]);
    int length = 0;
    const int code = rank < 0 ? -1 : fixture_piece_code(c + 2, &length);
    if (code < 0) {
      ADD_FAILURE() << "bad cell text at: " << c;
      break;
    }
    const bool bare = code == CELL_EMPTY || code == CELL_ROCK || code == CELL_PIT;
    p.board[square_at(file, rank)] = bare ? code : (code | side);
    c += 2 + length;
  }
  p.mover = defender_to_move ? MOVER_ATTACKER : 0;
  compute_position_keys(&p);
  compute_attack_status(&p);
  return p;
}

// A move template of the piece on from, as the generators start it.
inline Move fixture_move(const Position& p, int from, int to, int via = NO_SQUARE,
                         uint8_t flags = 0) {
  Move m = NO_MOVE;
  m.piece = p.board[from] & CODE_MASK;
  m.from = from;
  m.to = to;
  m.via = via;
  m.flags = flags;
  return m;
}
