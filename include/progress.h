// The statistics line, the progress call-out, trace and listing lines, the
// messages of the search and the closing status of a run.
#pragma once

#include <cstdio>

struct Node;
struct Position;

// interval -1 prints at once; n >= 0 prints only when n seconds have passed.
void print_statistics(FILE* stream, int interval);
void print_memory_usage();
// The installed and free memory and the limit the search keeps to, in MB.
void memory_report(FILE* stream);
// Called by the search each time the expansion count reaches progress_next.
void progress_callout();
// The call-out of a phase between its searches: keys, interrupt and time
// limit at once, the statistics line at most as often as the call-outs
// redraw it; the expansion interval stays as it is.
void progress_checkpoint();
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
