// The printing of solutions: the diagram pair, the move list and the long
// move list of a line on path_positions, and the immediate output of a
// solution found by the helpmate walk.
#pragma once

#include <cstdio>

#include "records.h"

// One solution into the output file (flushed) and then on the console.
void print_solution(const Position* final_position);
// One solution on one stream: the diagram pair, the heading and the moves.
void print_solution_to(const Position* final_position, FILE* stream);
// The short texts of path_positions[1..ply] after the text already in the
// move-list buffer, wrapped at 8 moves or 72 bytes, ended by "まで N手".
void print_move_list(const Position* final_position, FILE* stream);
// The long texts of path_positions[1..ply], one move a line.
void print_long_move_list(const Position* final_position, FILE* stream);
// Counts, prints and marks a solution the helpmate walk has just found.
void print_solution_found(Position* final_position);
