// The problem reader and the position checks; the warnings they store are
// kept with the report header.
#pragma once

#include <cstdint>
#include <cstdio>

#include "records.h"

// ---- Reader ------------------------------------------------------------------
// Reads one problem from the stream into working_position and the run's
// settings: 1 when it is complete, 0 after a refusal message on standard error.
int read_problem(FILE* in);
// The length the search starts at: a sequential search starts at its first.
int first_search_length();

// The handlers of a problem file's option lines (/E, /H, /L, /T, /X and
// /O with its file name), which the command line shares; the run fills the
// table with its option handlers. force marks a "//" line. 1 success, 0
// refusal with the message printed.
struct OptionLineHandlers {
  int (*e)(const char* text, int force);
  int (*h)(const char* text);
  int (*l)(const char* text, int force);
  int (*t)(const char* text);
  int (*x)(const char* text, int force);
  int (*output)(const char* name, int force);
};
extern const OptionLineHandlers option_line_handlers;

// The length the first kind token or end item of line announces (its ";"
// comment left out), 0 when it names none; *help is set to 1 for the
// helpmate kinds. Reads no state and prints nothing: the driver of several
// problems at once takes it as an estimate of each problem's work.
int announced_length_hint(const char* line, int* help);

// The bytes of a board line that are scanned for items.
constexpr int READ_ITEM_SCAN_BYTES = 512;

// 1 when the reader takes every item of the board line: nothing but blanks
// stands beyond the bytes it scans, or an end item stands before them.
int board_line_fits(const char* line);

// The problem position as the reader builds it, before the set-up copies it
// into the root position.
extern Position working_position;

// ---- Position checks ---------------------------------------------------------
// Shows the message, the line and a marker under the byte at offset.
void show_marked_error(const char* message, const char* line, int offset);
void check_position_counts(Position* p);
void check_promotion_zone(Position* p);
