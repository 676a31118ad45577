// The problem reader and its set-up, the position checks with the warning
// store, and the work areas sized from the problem's length.
#pragma once

#include <cstdint>
#include <cstdio>

#include "records.h"

struct Node;

// ---- Reader ------------------------------------------------------------------
// Reads one problem from the stream and sets up the search: 1 on success,
// 0 after a refusal message on standard error.
int read_problem(FILE* in);

// 1: the set-up prints nothing to standard output and writes nothing to the
// output file (header, memory report, statistics line); used by vorn-perft.
extern uint8_t setup_quiet;

// The number of the problem-file line read last (1 for the first).
extern int problem_line_number;

// The problem position as the reader builds it, before the set-up copies it
// into the root position.
extern Position working_position;

// Fills p with the empty position: every cell empty, no last move, no royal
// and no target square, both keys 0.
void make_empty_position(Position* p);

// ---- Position checks and warnings ---------------------------------------------
constexpr int WARNING_SLOTS = 10;
constexpr int WARNING_TEXT_SIZE = 128;

// Warnings kept for the problem header; warning_count starts at -1 and counts
// every warning stored, kept or dropped.
extern char warning_lines[WARNING_SLOTS][WARNING_TEXT_SIZE];
extern int warning_count;
// Set by the header once it has printed at least one warning line.
extern int warning_printed;

void store_warning(const char* text);
// Shows the message, the line and a marker under the byte at offset.
void show_marked_error(const char* message, const char* line, int offset);
void check_position_counts(Position* p);
void check_promotion_zone(Position* p);

// ---- Work areas -----------------------------------------------------------------
// Spare entries that every per-ply array carries beyond the ply capacity.
constexpr int WORK_SPARE_PLIES = 30;

extern uint64_t installed_memory;
extern uint64_t free_memory;

// Ply capacity: the problem's length, or the last length of a sequential search.
extern int ply_capacity;
extern Node* root_node;
extern Position** path_positions;
extern Node** path_nodes;
extern char* move_list_buffer;
extern Move* last_line_moves;
extern uint32_t* pn_threshold;
extern uint32_t* dn_threshold;
// The position in which the report replays lines.
extern Position replay_position;

uint64_t measure_memory();
void memory_report(FILE* stream);

size_t per_ply_entries(int capacity);
size_t edit_area_bytes(int capacity);
size_t threshold_entries(int capacity);

void allocate_path_positions(int capacity);
void fill_path_positions(int capacity);
void allocate_line_areas(int capacity);
void allocate_threshold_arrays(int capacity);
