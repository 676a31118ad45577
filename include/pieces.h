// Piece catalogue and move tables, built once at start-up.
#pragma once

#include "records.h"

// One displacement of the piece table; limit applies to slides only.
struct Displacement {
  int dx, dy, limit;
};

// The English abbreviation of a kind ("Ln", "+GB") and its name ("Lion").
struct EnglishName {
  const char* abbreviation;
  const char* name;
};

// One row of the built-in piece table.
struct PieceRow {
  const char* name;
  const char* const* aliases;       // null-terminated
  EnglishName english;
  const Displacement* attacker_steps;  // ended by dx = dy = 0
  const Displacement* defender_steps;
  const Displacement* attacker_slides;
  const Displacement* defender_slides;
  uint32_t piece_flags;
  uint32_t move_kinds;
  int16_t promoted_row;             // -1 when the kind does not promote
  int16_t set_count;
};

constexpr int PIECE_ROWS = 43;      // rows 0..42; row 0 is never read
extern const PieceRow piece_table[PIECE_ROWS];
// The piece code that a row of the piece table becomes (rows 1..42).
int code_of_row(int row);

// Codes with a PieceInfo record, and codes that get tables and handlers,
// each a byte list ended by 255.
extern const uint8_t info_codes[];
extern const uint8_t table_codes[];
constexpr int INFO_CODE_COUNT = 58;
constexpr int TABLE_CODE_COUNT = 55;

// The two Lions: the Lion and the Lion a Kirin promotes to.
inline bool is_lion_code(int code) { return code == CODE_LION || code == CODE_LION2; }

extern PieceInfo* piece_info[CODE_COUNT];
extern const char* cell_text[256];  // indexed by code, 0x80|code, 0x40|code
extern int set_count[CODE_COUNT];
extern const char* defender_king_name;   // "玉将"
extern const char* defender_king_abbrev; // "玉"

// step_targets[side][code][square]: destinations, a byte list ended by 255.
extern uint8_t** step_targets[2][CODE_COUNT];
// slide_rays[side][code][square]: null-terminated list of rays, each a byte
// list of squares by increasing distance ended by 255.
extern uint8_t*** slide_rays[2][CODE_COUNT];
// reach_board[code][square]: 145-byte board of the attacker piece's reach.
extern uint8_t** reach_board[CODE_COUNT];
extern uint8_t* line_map[SQUARE_SLOTS];
extern uint8_t* adjacent_board[SQUARE_SLOTS];

// move_tables_built[side][code]: 1 once the code's lists of that side are
// built, and for the attacker its reach boards (a withheld slot's once it
// shares those of its kind). A piece reads only the tables of its own side.
extern uint8_t move_tables_built[2][CODE_COUNT];

// Allocates the piece records and the tables' index arrays, fills the
// catalogue and builds line_map, adjacent_board and the King's lists of
// both sides; the other kinds' lists are left for build_kind_tables. Stops
// the program when an area cannot be had.
void prepare_move_tables();
// Builds the lists of one code and side (TBL_ATTACKER, TBL_DEFENDER), the
// attacker's with the reach boards, unless they are built or the code is
// no piece.
void build_kind_tables(int side, int code);
// The code whose lists a code uses: a promotion-withheld slot taken for a
// kind, and its promoted form, use those of the kind (always a lower code);
// every other code its own.
inline int tables_owner(int code) {
  const int base = code & ~PROMOTE_BIT;
  if (base < CODE_WITHHELD_FIRST || base > CODE_WITHHELD_LAST) return code;
  const PieceInfo* info = piece_info[code];
  return info && (info->piece_flags & KF_DEFINED) ? info->true_code : code;
}

// prepare_move_tables and the lists of every kind.
void build_move_tables();
// Fills the records of the allocated piece_info array from the rows and
// writes the display texts; build_move_tables calls it.
void build_piece_catalogue();

// The English display text of a cell, three columns like cell_text: the
// abbreviation at the right, the defender's in lower case ("  K", " ln",
// "+GB", "  ." for empty); null for a code without a record.
const char* english_cell_text(uint8_t cell);
// The English abbreviation and name of a piece code ("Ln", "Lion"); a taken
// withheld slot has those of its kind; "?" for a code without a record.
const char* english_abbreviation(int code);
const char* english_piece_name(int code);

// Switch the display texts to the glyph sets of the reader's options; the
// texts are rewritten in place, so pointers copied earlier follow.
void use_glyph_set_z();
void use_glyph_set_k();
