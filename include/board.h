// Attack and check detection, legality, making moves and position keys.
#pragma once

#include <cstdint>

#include "records.h"

// Set by the search around an attacker generation pass when moves that
// give no check are acceptable as well: QUIET_MOVES, or QUIET_LAST_MOVE when
// a child giving no check is only counted and filtered, so that it is made
// without its scan and status.
extern uint8_t quiet_moves_allowed;
constexpr uint8_t QUIET_MOVES = 1;
constexpr uint8_t QUIET_LAST_MOVE = 2;

// ---- Rule sets -------------------------------------------------------------------
// The Lion-type rules of a problem, chosen once before its search: our own,
// or those of lishogi, where a Lion, Horned Falcon or Soaring Eagle may also
// pass (step to an empty neighbour and back), where a Pawn or Go-Between
// taken by a Lion's first step keeps it only from taking a protected Lion two
// squares from its start, where a Lion's protection is that of its own
// square, not of its kind, and where the Lion a Kirin has just become by
// taking a Lion may be taken at once.
struct LionRules {
  const char* name;     // as the --rules option and the header name it
  uint8_t passes;       // a two-step move over an empty square back to the start
  uint8_t open_bridge;  // the lishogi bridge rule in place of ours
  uint8_t square_guard; // a Lion's protection tested square by square, the
                        // Lion's start square (and first step) taken as empty
  uint8_t recapture_on_square;  // the recapture ban spares the capturing
                                // piece's square (the Lion of a Kirin)
};
extern const LionRules RULES_OWN;
extern const LionRules RULES_LISHOGI;
extern const LionRules* lion_rules;
// The rule set of that name ("own" or "lishogi"), or nullptr.
const LionRules* rules_named(const char* name);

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

// ---- Square sets -------------------------------------------------------------------
// A set of the 144 squares, bit (s & 63) of word s >> 6. The bit of NO_SQUARE
// stays clear, so removing NO_SQUARE changes nothing.
struct SquareSet {
  uint64_t word[3];
};

inline bool square_set_has(const SquareSet& set, int square) {
  return (set.word[square >> 6] >> (square & 63)) & 1;
}
inline void square_set_add(SquareSet& set, int square) {
  set.word[square >> 6] |= 1ull << (square & 63);
}
inline void square_set_remove(SquareSet& set, int square) {
  set.word[square >> 6] &= ~(1ull << (square & 63));
}
inline bool square_set_empty(const SquareSet& set) {
  return !(set.word[0] | set.word[1] | set.word[2]);
}
// The lowest square of the set, taken out of it; NO_SQUARE when it is empty.
inline int take_lowest(SquareSet& set) {
  for (int w = 0; w < 3; w++)
    if (set.word[w]) {
      const int square = w * 64 + __builtin_ctzll(set.word[w]);
      set.word[w] &= set.word[w] - 1;
      return square;
    }
  return NO_SQUARE;
}
// The highest square of the set; NO_SQUARE when it is empty.
inline int highest_square(const SquareSet& set) {
  for (int w = 2; w >= 0; w--)
    if (set.word[w]) return w * 64 + 63 - __builtin_clzll(set.word[w]);
  return NO_SQUARE;
}

// ---- Board scans (scan.cpp) -----------------------------------------------------
// The pieces of a board by side (TBL_ATTACKER, TBL_DEFENDER), with the royal
// pieces and the Lions (codes 19 and 48) among them.
struct BoardScan {
  SquareSet pieces[2];
  SquareSet royals[2];
  SquareSet lions[2];
};
// Scans are kept for the positions met lately, so an unchanged position is
// not scanned twice. The board of a child made by the move makers, once its
// scan is kept, is trusted until board_changed marks it written.
inline void board_changed(Position* p) {
  p->scan_number = 0;
  p->scan_number_high = 0;
}
void scan_board(const Position* p, BoardScan* scan);
// The kept scan of p, made in its slot when absent or stale. The reference
// holds only until another position sharing the slot is scanned.
const BoardScan& board_scan(const Position* p);
// 1 when a piece of side attacks a royal piece of the other side.
int gives_check(const Position* p, const BoardScan& scan, int side);
// The checks the move context found for the move that makes child (1 or 0
// by each side, -1 unknown), answered by gives_check on child until forgotten.
void note_child_checks(const Position* child, int by_attacker, int by_defender);
void forget_child_checks();
// 1 when the piece of side on from reaches to with every blocker ignored.
int piece_reaches(const Position* p, int side, int from, int to);
// A promotion-withheld slot (or its promoted form) reaches what its kind does.
void share_relations(int slot, int code);

// The move context: the position whose moves are being generated or tested
// for the side to move, with its scan and the checks a move has to answer.
// The position must not change until end_moves.
const BoardScan& begin_moves(const Position* p, int side);
void end_moves();
// The scan of a child just made from parent by side with its last_move:
// derived from the context's or a kept scan of parent, else scanned.
void child_scan(const Position* parent, const Position* child, int side, BoardScan* out);
// The same made straight in the child's slot of kept scans, as board_scan's.
const BoardScan& kept_child_scan(const Position* parent, const Position* child, int side);
// The same for a position handed in as a child of parent: derived only when
// parent is the context's position, where the generators make the children.
const BoardScan& kept_generated_child_scan(const Position* parent, const Position* child, int side);
// With the context loaded for p: 1 when a royal of the side to move is
// attacked after m, else 0; check_after the same for the royals of the other
// side. Both give -1 when the context is not p's.
int royal_attacked_after(const Position* p, const Move* m);
int check_after(const Position* p, const Move* m);
// As royal_attacked_after when an attacked royal makes m illegal: without
// the several-royals rule, or when the side to move has one royal and m
// makes no other; -1 when only a trial of m tells.
int royal_exposed_after(const Position* p, const Move* m);

// Full scan: royal squares and every attack_status bit. The caller has set
// both royal squares to NO_SQUARE and attack_status to 0.
void compute_attack_status(Position* p);
// The same for a child just made from parent by side with its last_move.
void compute_child_status(const Position* parent, Position* child, int side);
// The guarded bits of side's Lions (ATTACKER_LION_GUARDED and so on) of a
// position whose full status has been set, worked out on the first call.
uint8_t lion_guard_bits(Position* p, int side);
// Quick scan: the two check bits only; attack_status cleared by the caller.
void compute_check_status(Position* p);

// ---- Legality ----------------------------------------------------------------
int accept_attacker_child(Position* parent, Position* child);
int accept_defender_child(Position* parent, Position* child);
// The same for a child whose royals the move context found unattacked.
int accept_safe_defender_child(Position* parent, Position* child);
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
// reach_sets[side][code][square]: squares the piece reaches, blockers ignored.
extern SquareSet reach_sets[2][CODE_COUNT][SQUARE_SLOTS];
// Filled when a search starts; the classifier reads the control of a move's
// destination from them.
void fill_reach_sets();
void classify_attacker_move(Move* m, Position* child);
void classify_defender_move(Move* m, Position* child);

// ---- Making moves -------------------------------------------------------------
// Replay of a known legal move, complete with captures and flags.
void make_attacker_move(const Position* parent, const Move* m, Position* child);
void make_defender_move(const Position* parent, const Move* m, Position* child);
// The same without the child's status (royal squares and attack_status stay
// clear), for a child whose own moves are known and not generated again; its
// scan is kept as for any child, for the moves replayed from it.
void remake_attacker_move(const Position* parent, const Move* m, Position* child);
void remake_defender_move(const Position* parent, const Move* m, Position* child);
// Generation: fills m's captures and may set MOVE_SAME_SQUARE; 0 when a
// withheld piece may not promote by this move.
int apply_attacker_move(const Position* parent, Move* m, Position* child);
int apply_defender_move(const Position* parent, Move* m, Position* child);
// An attacker move made light: keys, move, counters and the cell on to only,
// for a child that is counted but not looked at; complete_light_child fills
// in the rest of its board when it is to be shown after all.
int apply_light_attacker_move(const Position* parent, Move* m, Position* child);
void complete_light_child(const Position* parent, Position* child);
// The board part of the apply operations, on a scratch position.
int trial_attacker_move(const Position* parent, Move* m, Position* scratch);
int trial_defender_move(const Position* parent, Move* m, Position* scratch);
void update_keys_after_attacker_move(const Position* parent, Position* child);
void update_keys_after_defender_move(const Position* parent, Position* child);
// 1 when the last move captured a Lion with a piece that is not a Lion.
int lion_recapture_banned(const Position* p);
// The square on which a Lion may be taken all the same while the ban holds
// (the square of the capture, where a Kirin may have become a Lion), or
// NO_SQUARE; NO_SQUARE under our rules.
int lion_recapture_exempt(const Position* p);

// ---- Promotion-withheld slots ---------------------------------------------------
// The withheld code for the piece on square (taking a slot on first need).
int withhold_promotion(Position* p, int square);
// Gives the piece on m->to back its true code.
void restore_withheld(Position* p, const Move* m);
// The cell of a withheld piece of that code with its true code.
uint8_t withheld_true_cell(uint8_t cell, int code);

// ---- Keys -----------------------------------------------------------------------
extern uint64_t (*ZA)[CODE_COUNT];
extern uint64_t (*ZD)[CODE_COUNT];
extern uint64_t ZL19, ZL48;
// Keys of a position computed from its board.
void compute_position_keys(Position* p);

// Fills p with the empty position: every cell empty, no last move, no royal
// and no target square, both keys 0.
void make_empty_position(Position* p);
