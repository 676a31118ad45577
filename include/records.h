// Shared records: squares, cell bytes, moves, positions and the per-code
// piece information with its handler slots.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- Squares ---------------------------------------------------------------
// square = x * 12 + y, x = file - 1, y = rank - 1; rank 1 (y 0) is the top.
constexpr int BOARD_FILES = 12;
constexpr int BOARD_RANKS = 12;
constexpr int BOARD_SQUARES = 144;
constexpr int NO_SQUARE = 144;
constexpr int SQUARE_SLOTS = 145;  // per-square tables carry an entry for NO_SQUARE

constexpr int square_of(int x, int y) { return x * 12 + y; }
constexpr int file_index(int sq) { return sq / 12; }
constexpr int rank_index(int sq) { return sq % 12; }

// Promotion zones and far ranks by rank index y.
constexpr bool in_attacker_zone(int sq) { return rank_index(sq) <= 3; }
constexpr bool in_defender_zone(int sq) { return rank_index(sq) >= 8; }
constexpr int ATTACKER_FAR_RANK = 0;
constexpr int DEFENDER_FAR_RANK = 11;

// ---- Cell bytes ------------------------------------------------------------
constexpr uint8_t SIDE_ATTACKER = 0x80;
constexpr uint8_t SIDE_DEFENDER = 0x40;
constexpr uint8_t SIDE_MASK = 0xc0;
constexpr uint8_t CODE_MASK = 0x3f;
constexpr uint8_t CELL_EMPTY = 0;
constexpr uint8_t CELL_ROCK = 62;
constexpr uint8_t CELL_PIT = 63;
constexpr uint8_t PROMOTE_BIT = 0x20;

// Piece codes used by name in the rules.
constexpr int CODE_PAWN = 1;
constexpr int CODE_GO_BETWEEN = 2;
constexpr int CODE_LANCE = 3;
constexpr int CODE_REVERSE_CHARIOT = 4;
constexpr int CODE_BISHOP = 12;
constexpr int CODE_KIRIN = 16;
constexpr int CODE_LION = 19;
constexpr int CODE_DRUNK_ELEPHANT = 20;
constexpr int CODE_KING = 21;
constexpr int CODE_WITHHELD_FIRST = 22;
constexpr int CODE_WITHHELD_LAST = 29;
constexpr int CODE_LION2 = 48;    // the Lion promoted from a Kirin
constexpr int CODE_DRAGON_HORSE = 14;
constexpr int CODE_DRAGON_KING = 15;
constexpr int CODE_HORNED_FALCON = 46;
constexpr int CODE_SOARING_EAGLE = 47;
constexpr int CODE_PRINCE = 52;   // the Crown Prince, promoted Drunk Elephant
constexpr int CODE_COUNT = 64;

// Table side index of the per-side move tables.
constexpr int TBL_ATTACKER = 0;
constexpr int TBL_DEFENDER = 1;

// ---- Move ------------------------------------------------------------------
constexpr uint8_t MOVE_PROMOTES = 0x80;
constexpr uint8_t MOVE_SAME_SQUARE = 0x40;
constexpr uint8_t NO_PIECE = 255;

struct Move {
  uint8_t piece;         // code as it stood on from, without side bits
  uint8_t from;
  uint8_t to;            // equals from for a Lion's capture-and-return
  uint8_t via;           // middle square of a two-step move, else NO_SQUARE
  uint8_t captured;      // code taken on to, 255 none
  uint8_t captured_via;  // code taken on via, 255 none
  uint8_t flags;         // MOVE_PROMOTES, MOVE_SAME_SQUARE
  uint8_t order_class;   // ordering class from the move classifier
};
static_assert(sizeof(Move) == 8);

constexpr Move NO_MOVE = {255, NO_SQUARE, NO_SQUARE, NO_SQUARE, 255, 255, 0, 0};

// ---- Position --------------------------------------------------------------
// attack_status bits
constexpr uint8_t DEFENDER_CHECKED = 0x80;
constexpr uint8_t ATTACKER_CHECKED = 0x40;
constexpr uint8_t ATTACKER_LION_GUARDED = 0x08;
constexpr uint8_t DEFENDER_LION_GUARDED = 0x04;
constexpr uint8_t ATTACKER_LION2_GUARDED = 0x02;
constexpr uint8_t DEFENDER_LION2_GUARDED = 0x01;
// The side's Lion guarded bits are not worked out yet: the position has a
// Lion of that side, and no walk has asked for them since its status was set.
constexpr uint8_t ATTACKER_LION_GUARDS_DUE = 0x20;
constexpr uint8_t DEFENDER_LION_GUARDS_DUE = 0x10;

// result_flags bits
constexpr uint8_t NO_MOVES_IN_CHECK = 0x80;
constexpr uint8_t NO_MOVES_AT_ALL = 0x20;

// mover bits
constexpr uint8_t MOVER_ATTACKER = 0x80;  // the attacker made last_move
constexpr uint8_t MOVER_MARK = 0x08;      // mark owned by the search

struct Position {
  Position* link;          // pool link; null while in use
  uint64_t attacker_key;
  uint64_t defender_key;
  uint8_t board[BOARD_SQUARES];
  Move last_move;
  uint16_t ply;
  int16_t live_children;
  uint8_t mover;
  uint8_t attack_status;
  uint8_t result_flags;
  uint8_t attacker_royal;
  uint8_t defender_royal;
  uint8_t target_square;
  // The board scan kept for this position, by the number of the scan made
  // for it (48 bits); 0 once the board has been written since.
  mutable uint16_t scan_number_high;
  mutable uint32_t scan_number;
};
static_assert(sizeof(Position) == 192);

// ---- Piece information -----------------------------------------------------
// piece_flags
constexpr uint32_t KF_DEFINED = 0x80000000u;
constexpr uint32_t KF_PIECE = 0x40000000u;
constexpr uint32_t KF_TERRAIN = 0x20000000u;
constexpr uint32_t KF_ROYAL = 0x10000000u;
constexpr uint32_t KF_CAN_PROMOTE = 0x08000000u;
constexpr uint32_t KF_PROMOTED = 0x04000000u;
constexpr uint32_t KF_PROMOTE_ALWAYS = 0x02000000u;
constexpr uint32_t KF_WITHHELD = 0x01000000u;
constexpr uint32_t KF_LION_LIKE = 0x00800000u;
constexpr uint32_t KF_PAWN_LIKE = 0x00400000u;

// move_kinds
constexpr uint32_t MK_STEP = 0x80000000u;
constexpr uint32_t MK_LION = 0x40000000u;
constexpr uint32_t MK_SLIDE = 0x08000000u;

struct ChildList;

using mark_handler = void (*)(Position* pos, int square, int code);
using check_handler = int (*)(Position* pos, int square, int code);
using move_handler = void (*)(ChildList* list, Position* pos, const Move* tmpl);
using any_handler = int (*)(Position* pos, const Move* tmpl);

// The sixteen operation slots of a piece code, in slot order.
struct PieceHandlers {
  mark_handler attacker_step_marks;
  mark_handler attacker_slide_marks;
  mark_handler defender_step_marks;
  mark_handler defender_slide_marks;
  check_handler attacker_step_checks;
  check_handler attacker_slide_checks;
  check_handler defender_step_checks;
  check_handler defender_slide_checks;
  move_handler attacker_step_moves;
  move_handler attacker_slide_moves;
  move_handler defender_step_moves;
  move_handler defender_slide_moves;
  any_handler attacker_step_any;
  any_handler attacker_slide_any;
  any_handler defender_step_any;
  any_handler defender_slide_any;
};

struct PieceInfo {
  char name[32];           // private copy of the full name (Shift-JIS)
  PieceHandlers handlers;
  uint32_t piece_flags;
  uint32_t move_kinds;
  int16_t table_index;     // row of the piece table
  uint8_t true_code;       // meaningful only in a withheld slot
};
