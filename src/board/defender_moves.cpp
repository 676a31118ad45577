// Defender move generation: the per-piece step and slide walks and the
// making of each accepted child. In check, a candidate that cannot answer
// the checks is refused unmade.
#include "attack_sets.h"
#include "board.h"
#include "movegen.h"
#include "pieces.h"
#include "run_state.h"

namespace {

// One walk over a piece's destinations: it lists children, or with any set
// stops at the first legal move.
struct DefenderWalk {
  ChildList* list;
  Position* p;
  int any;
  int banned;  // a non-Lion took a Lion on the last move
  int exempt;  // the square where a Lion may be taken all the same
};

// While a generation pass in check moves a piece that neither is nor can
// become royal: the answers to the checks. Such a move leaves the royal
// attacked unless it ends or passes on one of them.
const SquareSet* check_filter = nullptr;

// 1 when the moving piece may end on sq: empty, or an enemy it may take.
int may_land(const DefenderWalk* w, int sq) {
  uint8_t c = w->p->board[sq];
  if (c == CELL_EMPTY) return 1;
  if (!(c & SIDE_ATTACKER)) return 0;
  return !(w->banned && is_lion_code(c & CODE_MASK) && sq != w->exempt);
}

// Makes the child of m; keeps it when the move is allowed and accepted. A
// move that leaves its royal attacked is refused before it is made, unless
// the several-royals rule may still accept it.
void make_child(ChildList* list, Position* p, Move* m, int withhold) {
  const int attacked = royal_exposed_after(p, m);
  if (attacked == 1) {
    refuse_child(list);
    return;
  }
  reserve_child_node(list);
  Position* n = alloc_position();
  if (apply_defender_move(p, m, n) &&
      (attacked == 0 ? accept_safe_defender_child(p, n) : accept_defender_child(p, n))) {
    if (withhold) {
      n->board[m->to] = withhold_promotion(n, m->to) | SIDE_DEFENDER;
      board_changed(n);
    }
    list->entry[list->count++] = {n, 0};
    return;
  }
  free_position(n);
}

int touches_zone(const Move* m) {
  return in_defender_zone(m->from) || in_defender_zone(m->to);
}

// A withheld piece regains the right to promote by a capture, or as a Pawn
// or Lance reaching the far rank.
int promotion_possible(const Position* p, const Move* m) {
  const PieceInfo* info = piece_info[m->piece];
  if (!(info->piece_flags & KF_CAN_PROMOTE) || !touches_zone(m)) return 0;
  if (!(info->piece_flags & KF_WITHHELD)) return 1;
  if (p->board[m->to] & SIDE_ATTACKER) return 1;
  int kind = info->true_code;
  return (kind == CODE_PAWN || kind == CODE_LANCE) &&
         rank_index(m->to) == DEFENDER_FAR_RANK;
}

// Generates or tests one destination of a walk.
int visit(DefenderWalk* w, Move* m) {
  if (w->any) {
    m->flags = 0;
    return defender_move_legal(w->p, m);
  }
  try_defender_move(w->list, w->p, m);
  return 0;
}

int step_walk(DefenderWalk* w, Move* m) {
  for (const uint8_t* t = step_targets[TBL_DEFENDER][m->piece][m->from]; *t != 255; t++) {
    if (!may_land(w, *t)) continue;
    m->to = *t;
    if (visit(w, m)) return 1;
  }
  return 0;
}

// Walks one ray: pits are passed, the first piece or rock ends it.
int ray_walk(DefenderWalk* w, Move* m, const uint8_t* ray) {
  for (const uint8_t* t = ray; *t != 255; t++) {
    uint8_t c = w->p->board[*t];
    if (c == CELL_PIT) continue;
    if (!may_land(w, *t)) return 0;
    m->to = *t;
    if (visit(w, m)) return 1;
    if (c != CELL_EMPTY) return 0;
  }
  return 0;
}

int slide_walk(DefenderWalk* w, Move* m) {
  for (uint8_t* const* ray = slide_rays[TBL_DEFENDER][m->piece][m->from]; *ray; ray++)
    if (ray_walk(w, m, *ray)) return 1;
  return 0;
}

}  // namespace

void try_defender_move(ChildList* list, Position* p, Move* m) {
  if (check_filter && !square_set_has(*check_filter, m->to) &&
      !square_set_has(*check_filter, m->via) && child_pools_have_free(list))
    return;
  uint32_t kf = piece_info[m->piece]->piece_flags;
  int promotable = (kf & KF_CAN_PROMOTE) && touches_zone(m) && !(kf & KF_WITHHELD);
  if (!(promotable && (kf & KF_PROMOTE_ALWAYS))) {
    m->flags = 0;
    m->order_class = 0;
    make_child(list, p, m, promotable);
    if (!promotion_possible(p, m)) return;
  }
  m->flags = MOVE_PROMOTES;
  m->order_class = 0;
  make_child(list, p, m, 0);
}

// A piece whose every move is refused unmade is skipped while refusals are
// free; otherwise its walks run with the filter on.
void list_defender_moves(ChildList* list, Position* p) {
  const BoardScan& scan = begin_moves(p, TBL_DEFENDER);
  const SquareSet answers = context_answers();
  const bool in_check = context_answers_decide() && !square_set_empty(answers);
  SquareSet pieces = scan.pieces[TBL_DEFENDER];
  for (int from; (from = take_lowest(pieces)) != NO_SQUARE;) {
    Move tmpl = NO_MOVE;
    tmpl.from = from;
    tmpl.piece = p->board[tmpl.from] & CODE_MASK;
    const bool filtered = in_check && never_royal(tmpl.piece);
    if (filtered && child_pools_have_free(list) && reaches_no_answer(TBL_DEFENDER, tmpl.piece, from, answers))
      continue;
    check_filter = filtered ? &answers : nullptr;
    const PieceHandlers& h = piece_info[tmpl.piece]->handlers;
    h.defender_step_moves(list, p, &tmpl);
    h.defender_slide_moves(list, p, &tmpl);
  }
  check_filter = nullptr;
  end_moves();
}

namespace {

DefenderWalk walk_of(ChildList* list, Position* p, int any) {
  const int banned = lion_recapture_banned(p);
  return {list, p, any, banned, banned ? lion_recapture_exempt(p) : NO_SQUARE};
}

}  // namespace

void defender_step_moves(ChildList* list, Position* p, const Move* tmpl) {
  Move m = *tmpl;
  DefenderWalk w = walk_of(list, p, 0);
  step_walk(&w, &m);
}

void defender_slide_moves(ChildList* list, Position* p, const Move* tmpl) {
  Move m = *tmpl;
  DefenderWalk w = walk_of(list, p, 0);
  slide_walk(&w, &m);
}

int defender_step_any(Position* p, const Move* tmpl) {
  Move m = *tmpl;
  DefenderWalk w = walk_of(nullptr, p, 1);
  return step_walk(&w, &m);
}

int defender_slide_any(Position* p, const Move* tmpl) {
  Move m = *tmpl;
  DefenderWalk w = walk_of(nullptr, p, 1);
  return slide_walk(&w, &m);
}
