// Promotion-withheld slots: piece codes 22..29 that stand for a piece which
// declined to promote, each sharing the tables of its true kind.
#include "attack_sets.h"
#include "board.h"
#include "console.h"
#include "messages.h"
#include "pieces.h"
#include "run_state.h"

namespace {

void share_tables(int slot, int code) {
  for (int side = TBL_ATTACKER; side <= TBL_DEFENDER; side++) {
    step_targets[side][slot] = step_targets[side][code];
    slide_rays[side][slot] = slide_rays[side][code];
    move_tables_built[side][slot] = move_tables_built[side][code];
  }
  reach_board[slot] = reach_board[code];
  share_relations(slot, code);
  share_attack_sets(slot, code);
}

// The struct assignment writes through piece_info[slot], so that entry must already point to a
// record of its own.
void copy_kind(int slot, int code) {
  *piece_info[slot] = *piece_info[code];
  // Set after the copy, which has just overwritten it with the kind's own value.
  piece_info[slot]->true_code = code;
  share_tables(slot, code);
}

// The side's tables of the kind and of its promoted form are built first:
// the slot shares them.
void take_slot(int slot, int code, int side) {
  build_kind_tables(side, code);
  build_kind_tables(side, code | PROMOTE_BIT);
  copy_kind(slot, code);
  // The copy brought in the kind's flags, so this one is added afterwards; code_after tests it to
  // go back to true_code before setting PROMOTE_BIT.
  piece_info[slot]->piece_flags |= KF_WITHHELD;
  cell_text[slot] = cell_text[code];
  cell_text[SIDE_ATTACKER | slot] = cell_text[SIDE_ATTACKER | code];
  cell_text[SIDE_DEFENDER | slot] = cell_text[SIDE_DEFENDER | code];
  copy_kind(slot | PROMOTE_BIT, code | PROMOTE_BIT);
}

[[noreturn]] void slots_exhausted() {
  if (time_origin > 0) con_eprintf("\n\n");
  con_eprintf(msg(MSG_FAULT_WITHHELD_KINDS),
              CODE_WITHHELD_LAST - CODE_WITHHELD_FIRST + 1);
  exit_program(1);
}

}  // namespace

// Leaves the board alone and returns the slot for the caller to use. With 22 held by another kind
// and 23 undefined, a new kind gets 23, and later calls for that kind find 23 again.
int withhold_promotion(Position* p, int square) {
  const int code = p->board[square] & CODE_MASK;
  int free_slot = 0;
  for (int slot = CODE_WITHHELD_FIRST; slot <= CODE_WITHHELD_LAST; slot++) {
    const PieceInfo* info = piece_info[slot];
    if (!(info->piece_flags & KF_DEFINED)) {
      // Zero can mean none because slots start at 22. The search goes on, since a later slot may
      // already hold this kind.
      if (!free_slot) free_slot = slot;
    } else if (info->true_code == code) {
      return slot;
    }
  }
  if (!free_slot) slots_exhausted();
  take_slot(free_slot, code, (p->board[square] & SIDE_ATTACKER) ? TBL_ATTACKER : TBL_DEFENDER);
  return free_slot;
}

uint8_t withheld_true_cell(uint8_t cell, int code) {
  return (uint8_t)((cell & SIDE_MASK) | piece_info[code]->true_code);
}

// The code comes from m->piece; the cell on m->to supplies only the side bits.
void restore_withheld(Position* p, const Move* m) {
  p->board[m->to] = withheld_true_cell(p->board[m->to], m->piece);
}
