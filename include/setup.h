// The search's set-up from the problem the reader built, and the two steps
// together as the run sequence takes them.
#pragma once

#include <cstdint>
#include <cstdio>

// 1: the set-up prints nothing to standard output and writes nothing to the
// output file (header, memory report, statistics line); used by vorn-perft.
extern uint8_t setup_quiet;

// Sizes the memory, makes the work areas, the root node and its keys and
// the search tables, and prints the problem header: 1 on success, 0 after a
// refusal message on standard error.
int set_up_problem();
// Reads one problem from the stream and sets up the search: 1 on success,
// 0 after a refusal message on standard error.
int load_problem(FILE* in);
