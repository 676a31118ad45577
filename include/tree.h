// The table of solution lines taken from a proved tree, and the pruning
// that picks the main line and turns the other lines into remarks.
#pragma once

#include <cstdint>

#include "node.h"
#include "records.h"

// ---- Solution lines --------------------------------------------------------
// state bits
constexpr uint16_t MS_DONE = 0x1000;            // printed in an earlier pass
constexpr uint16_t MS_PRINTED = 0x2000;         // printed in this pass
constexpr uint16_t MS_OTHER = 0x4000;           // not the first line of its group
constexpr uint16_t MS_REPRESENTATIVE = 0x8000;  // the first line of its group

// Remark kinds: bits of a line's remarks and the kind of a remark entry.
constexpr uint16_t RK_LAST_MOVE_COOK = 0x0100;
constexpr uint16_t RK_BEFORE_LAST = 0x0200;
constexpr uint16_t RK_VARIATION = 0x0400;
constexpr uint16_t RK_COOK = 0x0800;
constexpr uint16_t RK_NONUNIQUE = 0x1000;
constexpr uint16_t RK_CAPTURE_ORDER = 0x2000;
constexpr uint16_t RK_INTERPOSITION = 0x4000;
constexpr uint16_t RK_ANY = 0xff00;  // a line with any of these is not printed
constexpr uint16_t RK_PRINTED = 0x0001;  // an entry's kind once printed

constexpr int MS_FIRST_CAPACITY = 4096;
constexpr int MS_MAX_CAPACITY = 16384;
constexpr int RK_SLOTS = 128;

// One solution line.
struct MateSeqInfo {
  Node** nodes;              // node after k plies at [k]; [0] the root; null-ended
  Position* final_position;  // the position the line ends in
  uint16_t state;
  uint16_t remarks;
  uint16_t mate_phase_id;    // group of lines ending in one position; 0 none yet
  uint16_t piece_count;
  uint16_t attacker_material;
  uint16_t defender_material;
  uint16_t box_area;
};

extern MateSeqInfo* mate_seq_table;
extern int mate_seq_capacity;
extern int mate_seq_last;   // last record in use, -1 empty
extern int mate_seq_mark;   // last record of the previous pass, -1 none
// Entries of every record's nodes array, fixed when the table is first made.
extern int mate_seq_entries;
extern uint8_t tree_overflow, overflow_reported;

// Mode 0 builds the table anew, prunes it and prints the kept lines; mode 1
// adds the new lines to those of the previous pass and prunes, printing
// nothing.
void output_solutions(Node* root, int mode);
void build_solution_tree(Node* root, int mode);
void collect_lines(Node* node, int mode);
// Frees the table and the remark table; the next pass starts from nothing.
void free_solution_tree();

// The node of a line after k plies, null when the line has none there.
Node* line_node(const MateSeqInfo* line, int k);

// ---- Remarks -------------------------------------------------------------------
struct RemarkEntry {
  int16_t line;      // record index
  uint16_t kind;     // one RK_ kind, RK_PRINTED once printed
  uint16_t ply;
  uint16_t end_ply;  // last ply of a non-unique stretch, 0 none
};

extern RemarkEntry* remark_table;
extern int remark_last;  // last entry in use, -1 empty

// Groups, statistics and the main line, then the remarks.
void prune_solutions(int mode);
// Returns 1 when at least one representative was found, else 0.
int group_lines();
// Stops the program when a line was left without a group.
void check_phase_ids();
void find_remarks(int mode);
// 1 when the entry was added, 0 when refused.
int add_remark(int line, uint16_t kind, int ply, int end_ply);
void sort_remarks();
void exchange_lines(int i, int j);
// Moves at ply k of lines a and b: -1 when either has none, 0 equal, 2 only
// the piece differs, 3 only the from-square differs, 4 otherwise; the
// captured code does not count.
int compare_moves(int a, int b, int k);
// Prints every remark not printed yet; returns the cooks among them.
int print_remarks();
// Empties the remark table (mode 0) and frees it (free_solution_tree).
void clear_remarks();
void free_remarks();
