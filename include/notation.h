// Texts of squares, moves and numbers.
#pragma once

#include <cstdint>

#include "numbers.h"
#include "records.h"

// Room a caller gives the short, trace and remark texts, and the long text.
constexpr int SHORT_TEXT_SIZE = 32;
constexpr int LONG_TEXT_SIZE = 128;


// "%x%X" of file and rank; writes 3 bytes with the terminator.
char* square_text(int square, char* buffer);
// "<file><rank letter>" of the English texts, file 1-12, rank a-l from the
// top ("5e", "12a"); writes at most 4 bytes with the terminator.
char* english_square_text(int square, char* buffer);
// Proof numbers of the progress display: "∞", "∞-1" above 10,000,000, else the count.
char* format_proof_number(uint32_t value, char* buffer);
// Proof numbers of the trace, in one of 8 rotating buffers.
const char* format_trace_number(uint64_t value);
// With the English interface every move text is written in the English
// form: abbreviation, start square, "-" or "x" (takes) before each square
// reached, "+" promotes, "=" declines (Ln5e-4d, Ln7gx6f-5e, B5ex3c+, G6c-5d=).
// The position's last move as printed in a solution: bytes written, -1 for
// the problem position, 0 for a move that cannot be printed.
int move_text_short(const Position* pos, char* buffer);
// The short text in the given language (LANG_JA, LANG_EN) whatever the
// run's: the line reader compares both forms with what the user wrote.
int move_text_short_as(const Position* pos, char* buffer, uint8_t language);
// The move of ply k on the current search path, in one of 4 rotating buffers.
const char* move_text_trace(const Move* move, int k);
// The move as written in a remark; returns the bytes written.
int move_text_remark(const Move* move, char* buffer, const Move* previous_move, int defender_moved);
// The remark text in the given language.
int move_text_remark_as(const Move* move, char* buffer, const Move* previous_move, int defender_moved,
                        uint8_t language);
// The last move in words, two lines for a two-step move: 1 written, 2 for
// the problem position, 0 for a move that cannot be printed.
int move_text_long(const Position* pos, char* buffer);
