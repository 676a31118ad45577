// Reading a position written as a lishogi SFEN.
#pragma once

#include <cstdio>

#include "records.h"

// Places the SFEN's pieces on p, whose board is empty but for rocks and
// pits. Sente is the attacker when the SFEN's side to move is the side
// that moves first (attacker_first: the attacker); otherwise the board is
// turned round and the colours exchanged, and sfen_turned is set so that
// the SFEN and USI texts written later describe the board as it was given.
// Returns 1, or 0 after a message that shows the SFEN with a marker under
// its first wrong character.
int read_sfen(const char* text, Position* p, int attacker_first);

// True when the argument reads as a SFEN rather than a file name: it holds
// a "/" and a blank, and no file of that name exists.
int looks_like_sfen(const char* text);
// A problem of the kind line (as written in a problem file, such as "#9"
// or "H#5") whose position is the SFEN, as a stream for read_problem.
// Null when the text does not fit the problem's line buffer.
FILE* open_sfen_problem(const char* sfen, const char* kind_line);
// Reads one USI move at text: from and to, from-via-to for a two-step
// move, an optional "+" for a promotion. Fills from, via (NO_SQUARE for a
// one-step move), to and MOVE_PROMOTES in flags, on the board as the
// program holds it (turned round with sfen_turned). Returns the bytes
// read, 0 when the text is not a move.
int read_usi_move(const char* text, Move* m);
