// Texts of squares, moves and numbers.
#pragma once

#include <cstdint>

#include "records.h"

constexpr uint32_t INFINITE_PN = 0x3fffffff;

// The attacker makes the move of ply k when mate_length + k is even.
bool attacker_moves_at_ply(int k);

// "%x%X" of file and rank; writes 3 bytes with the terminator.
char* square_text(int square, char* buffer);
char* format_count(long high, long low, char* buffer);
char* format_proof_number(uint32_t value, char* buffer);
const char* format_trace_number(uint64_t value);
int move_text_short(const Position* pos, char* buffer);
const char* move_text_trace(const Move* move, int k);
int move_text_remark(const Move* move, char* buffer, const Move* previous_move, int defender_moved);
int move_text_long(const Position* pos, char* buffer);
