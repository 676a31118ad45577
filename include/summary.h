// The summary that ends a run of several problems: one row per problem,
// built from the JSON result its child left, and the totals.
#pragma once

#include <string>

// How a problem ended besides its result: SUMMARY_ENDED when its child
// exited, else SUMMARY_SIGNALLED (killed by a signal, the number in
// detail) or SUMMARY_NOT_STARTED.
constexpr int SUMMARY_ENDED = 0;
constexpr int SUMMARY_SIGNALLED = 1;
constexpr int SUMMARY_NOT_STARTED = 2;

struct SummaryEnd {
  int how;
  int detail;          // the signal, or the exit code of a child without result
  double seconds;      // wall time of the child
  long peak_memory_kb; // the child's peak resident memory
};

// Adds the row of the next problem: source names it (a file, or a list
// line in the program's code), result is the child's JSON text (empty
// when it left none).
void summary_add(const char* source, const std::string& result, const SummaryEnd& end);
// Adds the row of a result another run wrote as a line of JSON Lines: its
// input names it, its statistics give the seconds and the memory.
void summary_add_line(const std::string& line);
int summary_rows();
// Prints the table and the totals on the console and in the output file.
void summary_print();
// 1 when a problem was refused or failed; else with verdict codes the
// highest verdict code of the rows, else 0.
int summary_exit_code(int verdict_codes);
