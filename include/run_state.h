// The global run state: what the command line and the problem file set and
// what the search, the report and the progress display read.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>

#include "records.h"

// run_mode values
constexpr uint8_t RM_IDLE = 0;
constexpr uint8_t RM_OPTIONS = 1;
constexpr uint8_t RM_SEARCH = 2;
constexpr uint8_t RM_COMPLETION = 3;
constexpr uint8_t RM_SHORTER = 4;
constexpr uint8_t RM_COOKS = 5;
constexpr uint8_t RM_TREE = 6;
constexpr uint8_t RM_BATCH = 8;

// mate_kind bits and masks
constexpr uint32_t MATE_BEST = 0x80000000u;
constexpr uint32_t MATE_HELP = 0x20000000u;
constexpr uint32_t MATE_HELP_STALE = 0x10000000u;
constexpr uint32_t MATE_BEST_FAMILY = 0xC0000000u;
constexpr uint32_t MATE_HELP_FAMILY = 0x30000000u;
constexpr uint32_t MATE_ANY_KIND = 0xFC000000u;

// rule_flags bits
constexpr uint32_t RULE_QUIET_MOVES = 0x10000u;   // 非王手可
constexpr uint32_t RULE_SEVERAL_ROYALS = 0x80000u; // 複玉

// h_flags bits
constexpr uint32_t HF_YGG = 0x80000000u;
constexpr uint32_t HF_YMP = 0x40000000u;

constexpr uint16_t MAX_MATE_LENGTH = 60000;

extern uint8_t run_mode;
extern uint32_t mate_kind;
extern uint32_t rule_flags;
extern uint16_t mate_length;
extern uint16_t seq_from, seq_to;
extern uint16_t first_length;
extern int32_t max_solutions, cl_max_solutions;
extern int32_t time_limit, cl_time_limit;
extern uint16_t trace_level;
extern uint8_t verbose_level, cl_verbose_level;
extern uint16_t debug_bits;
extern uint8_t long_move_list, first_mate_display, total_memory_mode;
extern uint8_t glyph_set_z, glyph_set_k;
extern int32_t indent_step;
extern uint8_t nsam, nssm, cl_nsam, cl_nssm;
extern uint8_t batch_flag;
extern uint8_t goal_square;
extern uint8_t ymp_from, ymp_to;
extern int32_t ymp_cycle, ymp_margin;
extern uint32_t h_flags;
extern uint8_t cell_map[BOARD_SQUARES];
extern uint32_t escape_table_flags;
extern uint64_t usable_memory;
// The memory limit the user set (bytes), 0 when none was set.
extern uint64_t user_memory_limit;
extern uint64_t memory_reserve;
extern int32_t screen_width;
extern FILE* out_fp;
extern char out_name[288];
extern char in_name[288];
extern char exe_path[4096];
extern char problem_title[256];
extern time_t search_start_time;
extern time_t time_origin;
extern time_t elapsed_seconds;
extern int32_t progress_interval, progress_next;

// The number of the problem-file line read last (1 for the first).
extern int problem_line_number;

// Program identity, printed by the banner and the report header.
extern const char* const PROGRAM_NAME;
extern const char* const PROGRAM_VERSION;
extern const char* const PROGRAM_COPYRIGHT;

// The one exit routine: shows the cursor again and ends the process.
[[noreturn]] void exit_program(int code);
// Reports a failed allocation of a named work area and stops (exit 9).
[[noreturn]] void memory_error_exit(const char* area);
[[noreturn]] void memory_error_exit(const char* area, const char* detail);
