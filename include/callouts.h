// What the search tells the world outside it and asks of it: the progress
// call-out with the keys and the time limit, the statistics line, the phase
// messages, the trace and listing lines, the solutions it has found and the
// escape tables' growth. The search declares the table and calls through it;
// the run fills it (src/run/callouts.cpp) with the report's and its own
// routines.
#pragma once

#include <cstdint>
#include <cstdio>

#include "messages.h"
#include "run_state.h"

struct Node;
struct Position;

struct SearchCallouts {
  // The visit or expansion count reached progress_next.
  void (*progress)();
  // A phase between its searches: keys, interrupt and time limit at once.
  void (*checkpoint)();
  // The statistics line at once on the stream.
  void (*statistics)(FILE* stream);
  // A message on the console and, with to_file 1, into the output file;
  // stats_mode 1 puts the statistics line before it on both, 2 on the console.
  void (*message)(const char* text, int erase, int stats_mode, int to_file);
  // Trace lines of a node, a mark on one and a node's children.
  void (*trace_node)(const Node* n, const char* label);
  void (*trace_mark)(const Node* n, const char* label, int count);
  void (*trace_children)(const Node* n);
  // The listing of the tree: 0 ends the walk at the position.
  int (*listing_line)(const Position* pos);
  void (*listing_mate)(const Position* pos);
  // A solution of the helpmate walk, at once.
  void (*help_solution)(Position* final_position);
  // The solutions of a proved tree: mode 0 builds and prints them, mode 1
  // adds the new lines of the cook search to them.
  void (*solutions)(Node* root, int mode);
  // The remarks not printed yet; returns the cooks among them.
  int (*remarks)();
  void (*forget_solutions)();
  // An escape table took one more block, or reclaimed freed entries of
  // reference counts below bound.
  void (*table_grew)(int table);
  void (*table_reclaimed)(int table, uint64_t freed, int bound);
};

extern const SearchCallouts search_callouts;

// Bit 0x0001 of debug_bits: trace lines into the output file.
constexpr uint16_t DEBUG_TRACE = 0x0001;
// The trace call-outs are made only while their lines are written; the
// label is a catalogue entry (MSG_TRACE_...).
inline bool search_traces() { return (debug_bits & DEBUG_TRACE) && out_fp; }
inline void trace_search_node(const Node* n, MessageId label) {
  if (search_traces()) search_callouts.trace_node(n, msg(label));
}
inline void trace_search_mark(const Node* n, MessageId label, int count) {
  if (search_traces()) search_callouts.trace_mark(n, msg(label), count);
}
inline void trace_search_children(const Node* n) {
  if (search_traces()) search_callouts.trace_children(n);
}
