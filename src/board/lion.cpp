// Lion-type step moves for both sides: one-step moves, jumps of two, and the
// two-step moves whose first step takes an adjacent enemy piece.
#include "board.h"
#include "movegen.h"
#include "pieces.h"

#include <cstring>
#include <initializer_list>

const LionRules RULES_OWN = {"own", 0, 0, 0, 0};
const LionRules RULES_LISHOGI = {"lishogi", 1, 1, 1, 1};
const LionRules* lion_rules = &RULES_OWN;

const LionRules* rules_named(const char* name) {
  for (const LionRules* r : {&RULES_OWN, &RULES_LISHOGI})
    if (strcmp(name, r->name) == 0) return r;
  return nullptr;
}

namespace {

// What a Lion-type walk needs to know about the side that moves.
struct LionSide {
  int table;             // TBL_ATTACKER or TBL_DEFENDER
  int enemy_table;
  uint8_t enemy;         // side bit of the enemy's cells
  uint8_t lion_guarded;  // the enemy's guarded bits of Lions 19 and 48
  uint8_t lion2_guarded;
  void (*try_move)(ChildList* list, Position* p, Move* m);
  int (*legal)(Position* p, Move* m);
};

const LionSide ATTACKER_SIDE = {TBL_ATTACKER, TBL_DEFENDER, SIDE_DEFENDER, DEFENDER_LION_GUARDED,
                                DEFENDER_LION2_GUARDED, try_attacker_move, attacker_move_legal};
const LionSide DEFENDER_SIDE = {TBL_DEFENDER, TBL_ATTACKER, SIDE_ATTACKER, ATTACKER_LION_GUARDED,
                                ATTACKER_LION2_GUARDED, try_defender_move, defender_move_legal};

struct LionWalk {
  ChildList* list;
  Position* p;
  const LionSide* side;
  int any;
  const LionRules* rules;
  int passed;  // a pass has been tried in this walk
};

int is_enemy(const LionWalk* w, int sq) { return (w->p->board[sq] & w->side->enemy) != 0; }

// An own piece, a rock or a pit: no Lion-type step ends there or starts a
// two-step move there.
int is_closed(const LionWalk* w, int sq) {
  return w->p->board[sq] != CELL_EMPTY && !is_enemy(w, sq);
}

uint32_t flags_on(const LionWalk* w, int sq) {
  return piece_info[w->p->board[sq] & CODE_MASK]->piece_flags;
}

int is_enemy_lion(const LionWalk* w, int sq) {
  return is_enemy(w, sq) && is_lion_code(w->p->board[sq] & CODE_MASK);
}

// The protected-Lion rule for a Lion's jump onto an enemy Lion. Each Lion
// code has its own guarded bit, so a guarded Lion 48 does not shield an
// unguarded Lion 19 from the jump, nor the other way round.
int is_guarded_lion(const LionWalk* w, int sq) {
  if (!is_enemy(w, sq)) return 0;
  int code = w->p->board[sq] & CODE_MASK;
  if (code == CODE_LION) return (lion_guard_bits(w->p, w->side->enemy_table) & w->side->lion_guarded) != 0;
  if (code == CODE_LION2) return (lion_guard_bits(w->p, w->side->enemy_table) & w->side->lion2_guarded) != 0;
  return 0;
}

// Whether a piece of the enemy Lion's side on q could move onto q with the
// squares gone and gone2 taken as empty (the Lion's start square and the
// square of its first step): lishogi's protection, square by square. A piece
// on gone2 still counts, as lishogi counts it.
int protected_without(const LionWalk* w, int q, int gone, int gone2) {
  const int table = w->side->table == TBL_ATTACKER ? TBL_DEFENDER : TBL_ATTACKER;
  const uint8_t* board = w->p->board;
  for (int s = 0; s < BOARD_SQUARES; s++) {
    if (!(board[s] & w->side->enemy) || s == q) continue;
    const int code = board[s] & CODE_MASK;
    const uint8_t* steps = step_targets[table][code] ? step_targets[table][code][s] : nullptr;
    for (const uint8_t* t = steps; t && *t != 255; t++)
      if (*t == q) return 1;
    uint8_t* const* rays = slide_rays[table][code] ? slide_rays[table][code][s] : nullptr;
    for (uint8_t* const* ray = rays; ray && *ray; ray++)
      for (const uint8_t* t = *ray; *t != 255; t++) {
        if (*t == q) return 1;
        if (*t != gone && *t != gone2 && board[*t] != CELL_EMPTY && board[*t] != CELL_PIT) break;
      }
  }
  return 0;
}

// The protected-Lion rule for a jump onto the square sq.
int jump_refused(const LionWalk* w, const Move* m, int sq) {
  if (!w->rules->square_guard) return is_guarded_lion(w, sq);
  return is_enemy_lion(w, sq) && protected_without(w, sq, m->from, NO_SQUARE);
}

// Generates or tests one destination; 1 stops the walk.
int visit(LionWalk* w, Move* m) {
  if (w->any) {
    m->flags = 0;
    return w->side->legal(w->p, m);
  }
  w->side->try_move(w->list, w->p, m);
  return 0;
}

// Whether a Lion whose first step took a Pawn or Go-Between may not go on to
// d. Ours: not onto an enemy Kirin or Lion. Lishogi's: not onto an enemy
// Lion two squares from the start that is protected.
int bridge_refused(const LionWalk* w, const Move* m, int d) {
  if (!is_enemy(w, d)) return 0;
  if (!w->rules->open_bridge) return (flags_on(w, d) & KF_LION_LIKE) != 0;
  return !adjacent_board[m->from][d] && is_enemy_lion(w, d) && protected_without(w, d, m->from, m->via);
}

// A Lion takes the adjacent enemy on t: it stops there, or goes on to a
// neighbour of t (its own start square included). The bridge rule looks only
// at enemy pieces, so taking a Pawn and returning is allowed.
int lion_double_moves(LionWalk* w, Move* m, int t) {
  m->to = t;
  if (visit(w, m)) return 1;
  int pawn_bridge = (flags_on(w, t) & KF_PAWN_LIKE) != 0;
  int found = 0;
  m->via = t;
  for (const uint8_t* d = step_targets[TBL_ATTACKER][CODE_KING][t]; *d != 255 && !found; d++) {
    if (*d != m->from && is_closed(w, *d)) continue;
    if (pawn_bridge && bridge_refused(w, m, *d)) continue;
    m->to = *d;
    found = visit(w, m);
  }
  m->via = NO_SQUARE;
  return found;
}

// A step onto the empty neighbour t; where the rules allow it, the first
// such step of a walk is followed by the pass: on to t and straight back.
int quiet_step(LionWalk* w, Move* m, int t) {
  m->to = t;
  if (visit(w, m)) return 1;
  if (!w->rules->passes || w->passed) return 0;
  w->passed = 1;
  m->via = t;
  m->to = m->from;
  int found = visit(w, m);
  m->via = NO_SQUARE;
  return found;
}

// Lions 19 and 48 over the 24 squares within two steps.
int lion_walk(LionWalk* w, Move* m) {
  const uint8_t* list = step_targets[w->side->table][m->piece][m->from];
  for (const uint8_t* t = list; *t != 255; t++) {
    if (is_closed(w, *t)) continue;
    if (adjacent_board[m->from][*t]) {
      if (is_enemy(w, *t) ? lion_double_moves(w, m, *t) : quiet_step(w, m, *t)) return 1;
      continue;
    }
    if (jump_refused(w, m, *t)) continue;
    m->to = *t;
    if (visit(w, m)) return 1;
  }
  return 0;
}

int in_list(const uint8_t* list, int sq) {
  for (; *list != 255; list++)
    if (*list == sq) return 1;
  return 0;
}

// The Falcon or Eagle takes the adjacent enemy on t: it stops there, goes on
// one more square in the same direction, or returns to its start square.
int falcon_double_moves(LionWalk* w, Move* m, int t, const uint8_t* list, int banned, int exempt) {
  m->to = t;
  if (visit(w, m)) return 1;
  int found = 0;
  m->via = t;
  int e = 2 * t - m->from;
  if (in_list(list, e) && !is_closed(w, e) && !(banned && e != exempt && is_enemy_lion(w, e))) {
    m->to = e;
    found = visit(w, m);
  }
  if (!found) {
    m->to = m->from;
    found = visit(w, m);
  }
  m->via = NO_SQUARE;
  return found;
}

// Horned Falcon and Soaring Eagle over the squares of their Lion-type lines.
int falcon_walk(LionWalk* w, Move* m) {
  const int banned = lion_recapture_banned(w->p);
  const int exempt = banned ? lion_recapture_exempt(w->p) : NO_SQUARE;
  const uint8_t* list = step_targets[w->side->table][m->piece][m->from];
  for (const uint8_t* t = list; *t != 255; t++) {
    if (is_closed(w, *t)) continue;
    if (banned && *t != exempt && is_enemy_lion(w, *t)) continue;
    if (adjacent_board[m->from][*t]) {
      if (is_enemy(w, *t) ? falcon_double_moves(w, m, *t, list, banned, exempt) : quiet_step(w, m, *t)) return 1;
      continue;
    }
    m->to = *t;
    if (visit(w, m)) return 1;
  }
  return 0;
}

int lion_type_walk(ChildList* list, Position* p, const Move* tmpl, const LionSide* side, int any) {
  Move m = *tmpl;
  LionWalk w = {list, p, side, any, lion_rules, 0};
  if (is_lion_code(m.piece)) return lion_walk(&w, &m);
  return falcon_walk(&w, &m);
}

}  // namespace

void lion_attacker_step_moves(ChildList* list, Position* p, const Move* tmpl) {
  lion_type_walk(list, p, tmpl, &ATTACKER_SIDE, 0);
}

void lion_defender_step_moves(ChildList* list, Position* p, const Move* tmpl) {
  lion_type_walk(list, p, tmpl, &DEFENDER_SIDE, 0);
}

int lion_attacker_step_any(Position* p, const Move* tmpl) {
  return lion_type_walk(nullptr, p, tmpl, &ATTACKER_SIDE, 1);
}

int lion_defender_step_any(Position* p, const Move* tmpl) {
  return lion_type_walk(nullptr, p, tmpl, &DEFENDER_SIDE, 1);
}
