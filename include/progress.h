// The statistics line, the display of the progress call-out, trace and
// listing lines, the messages of the search and the closing status of a run.
#pragma once

#include <cstdint>
#include <cstdio>

struct Node;
struct Position;

// The search's time as the statistics line shows it (seconds, minutes or
// hours with their words).
void format_elapsed(char* text, size_t size);
// interval -1 prints at once; n >= 0 prints only when n seconds have passed.
void print_statistics(FILE* stream, int interval);
void print_memory_usage();
// The installed and free memory and the limit the search keeps to, in MB.
void memory_report(FILE* stream);
// The display part of the progress call-out, after its keys and time limit
// (key 1 when a key asked for the statistics line): the statistics line,
// with the current line and its board while dancing, and the interval
// adapted so that call-outs come every two to three seconds.
void redraw_progress(int key);
// The same for the call-out of a phase between its searches: the statistics
// line at most as often as the call-outs redraw it; the interval stays.
void redraw_checkpoint(int key);
// 1 while the progress call-out shows the current line with its board.
extern unsigned char dancing;
// An escape table took one more block (the statistics line), or reclaimed
// the freed entries of reference counts up to bound (a notice and the line).
void report_table_growth(int table);
void report_table_reclaim(int table, uint64_t freed, int bound);
// The moves of the current search line, wrapped; a line end closes them.
void print_current_line(FILE* stream);

// Trace lines into the output file while bit 0x0001 of debug_bits is set.
void trace_node(const Node* n, const char* label);
void trace_mark(const Node* n, const char* label, int count);
void trace_children(const Node* n);

// The /T listing of the search tree.
int print_listing_line(const Position* pos);
// A result line one level below the position; the mate line also counts
// the solution.
void print_listing_result(const Position* pos, const char* label);
void print_listing_mate(const Position* pos);

// A message on the console and, with to_file 1, into the output file.
// stats_mode 1 puts the statistics line before it on both, 2 on the console.
void report_message(const char* text, int erase, int stats_mode, int to_file);
// The closing lines of a run: "不詰" when nothing was solved, the status line.
void print_final_status();
// The word of the status line with its line end: 検討完了, 全検完了 or 余詰打切.
const char* status_word();
