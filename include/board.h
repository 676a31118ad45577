// Attack and check detection, legality, making moves and position keys.
#pragma once

#include <cstdint>

#include "records.h"

// Set by the search around an attacker generation pass when moves that
// give no check are acceptable as well.
extern uint8_t quiet_moves_allowed;

// ---- Attack scans (handler slots 1-8) ----------------------------------------
void attacker_step_marks(Position* p, int square, int code);
void attacker_slide_marks(Position* p, int square, int code);
void defender_step_marks(Position* p, int square, int code);
void defender_slide_marks(Position* p, int square, int code);
int attacker_step_checks(Position* p, int square, int code);
int attacker_slide_checks(Position* p, int square, int code);
int defender_step_checks(Position* p, int square, int code);
int defender_slide_checks(Position* p, int square, int code);
void noop_marks(Position* p, int square, int code);
int noop_checks(Position* p, int square, int code);

// Full scan: royal squares and every attack_status bit. The caller has set
// both royal squares to NO_SQUARE and attack_status to 0.
void compute_attack_status(Position* p);
// Quick scan: the two check bits only; attack_status cleared by the caller.
void compute_check_status(Position* p);

// ---- Legality ----------------------------------------------------------------
int accept_attacker_child(Position* parent, Position* child);
int accept_defender_child(Position* parent, Position* child);
int attacker_move_legal(Position* p, Move* m);
int defender_move_legal(Position* p, Move* m);
// Several royals: 1 when the side, although in check, keeps a royal.
int royals_survive(Position* p, int side /* TBL_ATTACKER or TBL_DEFENDER */);
// 1 when the piece on square can take both enemy royals in one move.
int double_capture_threat(Position* p, int square);

int no_defender_move_in_check(Position* p);
int no_defender_move(Position* p);
int no_attacker_move(Position* p);

// ---- Move classifier -----------------------------------------------------------
// A set of the 144 squares, bit (s & 63) of word s >> 6.
struct SquareSet {
  uint64_t word[3];
};

inline bool square_set_has(const SquareSet& set, int square) {
  return (set.word[square >> 6] >> (square & 63)) & 1;
}

// reach_sets[side][code][square]: squares the piece reaches, blockers ignored.
extern SquareSet reach_sets[2][CODE_COUNT][SQUARE_SLOTS];
// Control sets of the last compute_control_sets: non-royal pieces of each
// side, and the King's reach at each side's royal square.
extern SquareSet control_an, control_dn, control_ar, control_dr;

void fill_reach_sets();
void compute_control_sets(Position* child);
int attacker_control(int square);
int defender_control(int square);
void classify_attacker_move(Move* m, Position* child);
void classify_defender_move(Move* m, Position* child);

// ---- Making moves -------------------------------------------------------------
// Replay of a known legal move, complete with captures and flags.
void make_attacker_move(const Position* parent, const Move* m, Position* child);
void make_defender_move(const Position* parent, const Move* m, Position* child);
// Generation: fills m's captures and may set MOVE_SAME_SQUARE; 0 when a
// withheld piece may not promote by this move.
int apply_attacker_move(const Position* parent, Move* m, Position* child);
int apply_defender_move(const Position* parent, Move* m, Position* child);
// The board part of the apply operations, on a scratch position.
int trial_attacker_move(const Position* parent, Move* m, Position* scratch);
int trial_defender_move(const Position* parent, Move* m, Position* scratch);
void update_keys_after_attacker_move(const Position* parent, Position* child);
void update_keys_after_defender_move(const Position* parent, Position* child);
// 1 when the last move captured a Lion with a piece that is not a Lion.
int lion_recapture_banned(const Position* p);

// ---- Promotion-withheld slots ---------------------------------------------------
// The withheld code for the piece on square (taking a slot on first need).
int withhold_promotion(Position* p, int square);
// Gives the piece on m->to back its true code.
void restore_withheld(Position* p, const Move* m);

// ---- Keys -----------------------------------------------------------------------
extern uint64_t (*ZA)[CODE_COUNT];
extern uint64_t (*ZD)[CODE_COUNT];
extern uint64_t ZL19, ZL48;
void build_key_tables();
// Keys of a position computed from its board.
void compute_position_keys(Position* p);
