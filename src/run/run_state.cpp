/*
 * Holds the settings and search state that the option handlers and the set-up share as globals,
 * with their values before any option is read.
 */
#include "run_state.h"

uint8_t run_mode = RM_IDLE;
uint32_t mate_kind = 0;
uint32_t rule_flags = 0;
uint16_t mate_length = 0;
// A nonzero seq_to, not mate_length, gives the ply capacity at set-up.
uint16_t seq_from = 0, seq_to = 0;
uint16_t first_length = 0;
int32_t max_solutions = 10, cl_max_solutions = 10;
int32_t time_limit = 0, cl_time_limit = 0;
uint16_t trace_level = 0;
uint8_t verbose_level = 0, cl_verbose_level = 0;
uint16_t debug_bits = 0;
uint8_t long_move_list = 0, first_mate_display = 0, total_memory_mode = 0;
uint8_t glyph_set_z = 0, glyph_set_k = 0;
// Stays -1 until /X meets an I: "I" alone gives 4, "I6" gives 6, and "I1" is refused because the 1
// is left over as an unknown letter.
int32_t indent_step = -1;
uint8_t nsam = 0, nssm = 0, cl_nsam = 0, cl_nssm = 0;
uint8_t batch_flag = 0;
uint8_t goal_square = NO_SQUARE;
uint8_t ymp_from = NO_SQUARE, ymp_to = NO_SQUARE;
int32_t ymp_cycle = 0, ymp_margin = 0;
uint32_t h_flags = 0;
uint8_t cell_map[BOARD_SQUARES];
uint32_t escape_table_flags = 0;
uint64_t usable_memory = 0;
uint64_t user_memory_limit = 0;
uint64_t memory_reserve = 0x40000000ull;
int32_t screen_width = 80;
FILE* out_fp = nullptr;
// Once this is filled, open_output_line leaves it alone, so the first name wins over later output
// lines.
char out_name[288];
char in_name[288];
char exe_path[4096];
char problem_title[256];
time_t search_start_time = 0;
time_t time_origin = 0;
time_t elapsed_seconds = 0;
int32_t progress_interval = 0, progress_next = 0;

int problem_line_number = 0;

const char* const PROGRAM_NAME = "vorn";
const char* const PROGRAM_VERSION = "0.02.008 (linux)";
const char* const PROGRAM_COPYRIGHT = "Copyright (C) 2026 the vorn developers";
