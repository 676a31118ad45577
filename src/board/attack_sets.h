// Attack sets of the piece kinds by square, steps and slides apart, and the
// quick tests built on them: a lone royal's safe step and the answers to a
// check.
#pragma once

#include "board.h"

// The squares the piece of a side with a code on a square reaches, blockers
// ignored: by a step (Lion-type steps and jumps included) and along its rays.
struct AttackSets {
  SquareSet step;
  SquareSet slide;
};

const AttackSets& attack_sets(int side, int code, int square);
// Adds to row[square] the squares that the kind reaches from there by its
// steps (along its rays), for every square.
void add_step_squares(int side, int code, SquareSet* row);
void add_ray_squares(int side, int code, SquareSet* row);
// A promotion-withheld slot (or its promoted form) attacks what its kind does.
void share_attack_sets(int slot, int code);

// The squares from which a piece of some kind may reach square, blockers
// ignored: those of its lines and those a step of some kind leaves from.
const SquareSet& reach_sources(int square);

// The only royal of side, or NO_SQUARE when it has none or several.
int lone_royal_of(const BoardScan& scan, int side);

// 1 when the lone royal of side on royal, a plain stepper, has a step to a
// square that no enemy piece attacks once it stands there.
bool royal_steps_to_safety(const Position* p, const BoardScan& scan, int side, int royal);

// The squares of the enemy pieces that attack a royal of victim, with the
// squares between a checking slider and that royal: a move of a piece that
// is not royal answers the checks only by ending or passing on one of them.
// Empty when no royal of victim is attacked.
SquareSet check_answers(const Position* p, const BoardScan& scan, int victim);

// 1 when another piece of side guards its Lion on lion: by a step, or along
// a line open but for at most one enemy Lion, which a slider looks through.
bool lion_guarded(const Position* p, const BoardScan& scan, int side, int lion);
