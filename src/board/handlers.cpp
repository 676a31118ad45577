// Wiring of the sixteen handler slots of every defined piece code.
#include "board.h"
#include "movegen.h"
#include "pieces.h"

namespace {

// Fills all eight step slots on either path, because list_defender_moves calls a piece's step and
// slide handlers without testing them for null.
void assign_step_slots(PieceHandlers* h, uint32_t move_kinds) {
  if (!(move_kinds & (MK_STEP | MK_LION))) {
    h->attacker_step_marks = noop_marks;
    h->defender_step_marks = noop_marks;
    h->attacker_step_checks = noop_checks;
    h->defender_step_checks = noop_checks;
    h->attacker_step_moves = noop_moves;
    h->defender_step_moves = noop_moves;
    h->attacker_step_any = noop_any;
    h->defender_step_any = noop_any;
    return;
  }
  // Marks and checks are the same for plain steppers and Lion-type pieces; only the moves and any
  // slots differ.
  h->attacker_step_marks = attacker_step_marks;
  h->defender_step_marks = defender_step_marks;
  h->attacker_step_checks = attacker_step_checks;
  h->defender_step_checks = defender_step_checks;
  // At least one of the two bits is set here, so a missing MK_STEP implies MK_LION. A piece with
  // both bits gets the plain step walk.
  int lion = !(move_kinds & MK_STEP);
  h->attacker_step_moves = lion ? lion_attacker_step_moves : attacker_step_moves;
  h->defender_step_moves = lion ? lion_defender_step_moves : defender_step_moves;
  h->attacker_step_any = lion ? lion_attacker_step_any : attacker_step_any;
  h->defender_step_any = lion ? lion_defender_step_any : defender_step_any;
}

// Independent of the step slots, so a piece can both step and slide.
void assign_slide_slots(PieceHandlers* h, uint32_t move_kinds) {
  int slides = (move_kinds & MK_SLIDE) != 0;
  h->attacker_slide_marks = slides ? attacker_slide_marks : noop_marks;
  h->defender_slide_marks = slides ? defender_slide_marks : noop_marks;
  h->attacker_slide_checks = slides ? attacker_slide_checks : noop_checks;
  h->defender_slide_checks = slides ? defender_slide_checks : noop_checks;
  h->attacker_slide_moves = slides ? attacker_slide_moves : noop_moves;
  h->defender_slide_moves = slides ? defender_slide_moves : noop_moves;
  h->attacker_slide_any = slides ? attacker_slide_any : noop_any;
  h->defender_slide_any = slides ? defender_slide_any : noop_any;
}

}  // namespace

// Reads piece_flags and move_kinds, so both must be set beforehand. Codes lacking either flag keep
// the handlers they had.
void assign_handlers() {
  for (const uint8_t* c = table_codes; *c != 255; c++) {
    PieceInfo* info = piece_info[*c];
    if ((info->piece_flags & (KF_DEFINED | KF_PIECE)) != (KF_DEFINED | KF_PIECE)) continue;
    assign_step_slots(&info->handlers, info->move_kinds);
    assign_slide_slots(&info->handlers, info->move_kinds);
  }
}

void noop_moves(ChildList*, Position*, const Move*) {}

// 0 is also what a real walk returns when it finds no legal move.
int noop_any(Position*, const Move*) { return 0; }
