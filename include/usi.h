// The Chu Shogi world's notations: a position as a SFEN, a move as a USI
// move, and the USI lines a solution is printed with under /XS.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "records.h"

// The SFEN letters of the unpromoted codes 1..21, in code order; a
// promoted code (code + 32) is written "+" and its unpromoted letter.
// Upper case is sente, lower case gote.
extern const char SFEN_PIECE_LETTERS[];

// Set by /XS and --usi: each printed line is followed by its USI moves and
// the SFEN of its start and final positions.
extern uint8_t usi_output;
// Set when the problem came as a SFEN turned round so that its side to
// move became the side that moves first; the SFEN and USI texts written
// turn the board back, so they describe the position as it was given.
extern uint8_t sfen_turned;

constexpr size_t SFEN_TEXT_SIZE = 400;
constexpr size_t USI_MOVE_SIZE = 16;

// The position as a SFEN: the board, "b" or "w" for the side to move (the
// side that did not make the position's last move), the hands "-" and the
// move number. Returns 0 (buffer empty) when the board holds a rock or a
// pit, which a SFEN cannot express; buffer holds SFEN_TEXT_SIZE bytes.
int write_sfen(const Position* p, int move_number, char* buffer);
// "<file><rank letter>" of our square: file 1-12, rank a-l from the top.
char* usi_square_text(int square, char* buffer);
// The move as USI: from and to, from-via-to for a two-step move, "+" when
// it promotes. Returns the bytes written, 0 for the problem position.
int usi_move_text(const Move* m, char* buffer);
// The USI moves of path_positions[1..ply] and the SFEN of the start and
// the final position, each on a line of its own, then an empty line.
void print_usi_lines(const Position* final_position, FILE* stream);
