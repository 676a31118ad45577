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

// A displacement between two squares is indexed by the difference of their
// coordinates x * 32 + y, which is unique for every pair of squares.
constexpr int DELTA_CENTER = 11 * 32 + 11;
constexpr int DELTA_SLOTS = 2 * DELTA_CENTER + 1;

struct Geometry {
  int16_t coord[SQUARE_SLOTS];
  int8_t line_step[DELTA_SLOTS];    // square step along a file, rank or diagonal; 0 off them
  int8_t line_length[DELTA_SLOTS];  // the number of those steps
  constexpr Geometry() : coord(), line_step(), line_length() {
    for (int s = 0; s < SQUARE_SLOTS; s++) coord[s] = static_cast<int16_t>((s / 12) * 32 + s % 12);
    for (int dx = -11; dx <= 11; dx++)
      for (int dy = -11; dy <= 11; dy++) {
        if ((dx == 0 && dy == 0) || (dx != 0 && dy != 0 && dx != dy && dx != -dy)) continue;
        line_step[dx * 32 + dy + DELTA_CENTER] =
            static_cast<int8_t>(12 * ((dx > 0) - (dx < 0)) + (dy > 0) - (dy < 0));
        line_length[dx * 32 + dy + DELTA_CENTER] =
            static_cast<int8_t>(dx > 0 ? dx : dx < 0 ? -dx : dy > 0 ? dy : -dy);
      }
  }
};
inline constexpr Geometry GEOMETRY{};

inline int delta_of(int from, int to) { return GEOMETRY.coord[to] - GEOMETRY.coord[from] + DELTA_CENTER; }

// relation_of[side][code][delta]: how the piece reaches the square at that
// displacement with blockers ignored, by a step or along a ray; one small
// row per kind, filled by the first board scan.
constexpr uint8_t REL_STEP = 0x01;
constexpr uint8_t REL_SLIDE = 0x02;
extern const uint8_t* relation_of[2][CODE_COUNT];

// How the piece of side on q reaches t, blockers ignored (REL_STEP, REL_SLIDE).
inline uint8_t relation(const uint8_t* board, int side, int q, int t) {
  return relation_of[side][board[q] & CODE_MASK][delta_of(q, t)];
}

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

// With the move context loaded: the squares of the enemy pieces that attack
// a royal of the side to move, with the squares between a checking slider
// and that royal: a move of a piece that is not royal answers the checks
// only by ending or passing on one of them. Empty out of check.
const SquareSet& context_answers();
// A move that answers no check is illegal: the side to move has one royal,
// or the several-royals rule does not hold.
bool context_answers_decide();

// The piece of that code neither is royal nor becomes royal by promoting.
bool never_royal(int code);
// No destination or middle square of the piece of side on from is one of
// the answers.
bool reaches_no_answer(int side, int code, int from, const SquareSet& answers);

// 1 when another piece of side guards its Lion on lion: by a step, or along
// a line open but for at most one enemy Lion, which a slider looks through.
bool lion_guarded(const Position* p, const BoardScan& scan, int side, int lion);
