// The solution lines of a proved tree: one record per line from the problem
// position down to a mate of the length being solved, with its node path
// and final position; the printing of the lines the pruning kept.
#include "tree.h"

#include <cstdlib>
#include <cstring>

#include "board.h"
#include "counters.h"
#include "messages.h"
#include "notation.h"
#include "outfile.h"
#include "progress.h"
#include "run_state.h"
#include "search.h"
#include "solution.h"
#include "workareas.h"

MateSeqInfo* mate_seq_table = nullptr;
int mate_seq_capacity = 0;
int mate_seq_last = -1;
int mate_seq_mark = -1;
int mate_seq_entries = 0;
uint8_t tree_overflow = 0;
uint8_t overflow_reported = 0;

static const char* const TABLE_AREA = "詰手順情報構造体配列領域";
static const char* const NODES_AREA = "詰手順ノード構造体領域";

Node* line_node(const MateSeqInfo* line, int k) {
  if (k < 0 || k >= mate_seq_entries) return nullptr;
  return line->nodes[k];
}

static void clear_record(MateSeqInfo* r) {
  r->state = r->remarks = r->mate_phase_id = 0;
  r->piece_count = r->attacker_material = r->defender_material = r->box_area = 0;
  memset(r->nodes, 0, (size_t)mate_seq_entries * sizeof(Node*));
  make_empty_position(r->final_position);
}

// Records below this one have been cleared at least once; those above are
// cleared when a line first takes them, so that a short proof touches only
// the records it fills. Their positions are taken from the pool all at once
// as before, in the same order.
static int mate_seq_cleared = 0;
static_assert(MS_MAX_CAPACITY <= MS_FIRST_CAPACITY << 2, "one node block per range");

// The node arrays of one range of records lie in one block. The records
// trade places when the lines are sorted, so the blocks are kept apart:
// the first range and one per doubling up to the largest size.
static Node** line_node_blocks[4];
static int node_block_count = 0;

static void make_records(int from, int to) {
  Node** block = (Node**)calloc((size_t)(to - from) * mate_seq_entries, sizeof(Node*));
  if (!block) memory_error_exit(NODES_AREA);
  line_node_blocks[node_block_count++] = block;
  for (int i = from; i < to; i++) {
    MateSeqInfo* r = &mate_seq_table[i];
    r->nodes = block + (size_t)(i - from) * mate_seq_entries;
    r->final_position = alloc_position();
  }
}

static void make_table() {
  const int longest = first_length > solution_length ? first_length : solution_length;
  mate_seq_entries = longest + 3;
  mate_seq_table = (MateSeqInfo*)calloc(MS_FIRST_CAPACITY, sizeof(MateSeqInfo));
  if (!mate_seq_table) memory_error_exit(TABLE_AREA);
  mate_seq_capacity = MS_FIRST_CAPACITY;
  make_records(0, MS_FIRST_CAPACITY);
}

static void grow_table() {
  const int doubled = mate_seq_capacity * 2;
  void* grown = realloc(mate_seq_table, (size_t)doubled * sizeof(MateSeqInfo));
  if (!grown) memory_error_exit(TABLE_AREA);
  mate_seq_table = (MateSeqInfo*)grown;
  make_records(mate_seq_capacity, doubled);
  mate_seq_capacity = doubled;
}

// 1 when a record is free for the next line. A full table of the largest
// size drops the line; the first time in a run that also ends the walk.
static int make_room() {
  if (!mate_seq_table) make_table();
  if (mate_seq_last + 1 < mate_seq_capacity) return 1;
  if (mate_seq_capacity >= MS_MAX_CAPACITY) {
    if (overflow_reported) return 0;
    overflow_reported = 1;
    tree_overflow = 1;
    report_message(msg(MSG_NOTICE_BRANCHES_LEFT_OUT), 1, 0, 1);
    return 0;
  }
  grow_table();
  return 1;
}

// 1 when every node of the current path lies on a line printed before.
static bool path_printed_before() {
  for (int k = 1; k <= solution_length && path_nodes[k]; k++)
    if (!(path_nodes[k]->flags & NF_EARLIER_LINE)) return false;
  return true;
}

// Two moves count as one when piece, squares and promotion agree; what
// they capture and the middle square of a two-step move do not count.
static bool same_move_shape(const Move* a, const Move* b) {
  return a->piece == b->piece && a->from == b->from && a->to == b->to &&
         ((a->flags ^ b->flags) & MOVE_PROMOTES) == 0;
}

static bool path_repeats(const MateSeqInfo* r) {
  for (int k = 1; k <= r->final_position->ply; k++) {
    if (!path_nodes[k]) return true;
    const Node* n = line_node(r, k);
    if (!n || !same_move_shape(&path_nodes[k]->move, &n->move)) return false;
  }
  return true;
}

// 1 when the current path repeats a line of the previous pass.
static bool path_recorded_before() {
  for (int i = 0; i <= mate_seq_mark; i++)
    if (path_repeats(&mate_seq_table[i])) return true;
  return false;
}

// Copies the current path into the next record and replays it for the
// final position.
static void record_path() {
  MateSeqInfo* r = &mate_seq_table[++mate_seq_last];
  if (mate_seq_last >= mate_seq_cleared) {
    clear_record(r);
    mate_seq_cleared = mate_seq_last + 1;
  }
  r->nodes[0] = path_nodes[0];
  int k = 1;
  for (; k <= solution_length && k < mate_seq_entries - 1 && path_nodes[k]; k++) {
    r->nodes[k] = path_nodes[k];
    replay_ply(k, &path_nodes[k]->move);
  }
  r->nodes[k] = nullptr;
  *r->final_position = *path_positions[k - 1];
  r->final_position->link = nullptr;
}

static void take_line(int mode) {
  if (mode == 1 && (path_printed_before() || path_recorded_before())) return;
  if (make_room()) record_path();
}

// A proved node of a terminal rule whose mate comes at the length solved.
static bool ends_line(const Node* n) {
  if (!node_proved(n) || !(n->flags & NF_RESOLVED)) return false;
  const int end = n->ply + n->distance;
  return shorter_length ? end == shorter_length : end == mate_length;
}

static bool worth_entering(const Node* k) {
  return node_proved(k) && (shorter_length == 0 || k->ply + k->distance <= shorter_length);
}

void collect_lines(Node* node, int mode) {
  path_nodes[node->ply] = node;
  // The path ends here until a child is entered; what lies below is stale.
  path_nodes[node->ply + 1] = nullptr;
  if (ends_line(node)) take_line(mode);
  for (Node* k = node->first_child; k; k = k->next_sibling) {
    if (!worth_entering(k)) continue;
    collect_lines(k, mode);
    if (tree_overflow) return;
  }
}

static void mark_line(const MateSeqInfo* r, uint16_t flag) {
  for (int k = 1; k <= solution_length; k++) {
    Node* n = line_node(r, k);
    if (!n) return;
    n->flags |= flag;
  }
}

// Mode 1: the lines printed so far stay, marked done, and their nodes are
// marked as lying on an earlier line.
static void keep_printed_lines() {
  mate_seq_mark = mate_seq_last;
  for (int i = 0; i <= mate_seq_last; i++) {
    MateSeqInfo* r = &mate_seq_table[i];
    if (!(r->state & MS_PRINTED)) continue;
    r->state |= MS_DONE;
    mark_line(r, NF_EARLIER_LINE);
  }
}

static void clear_table() {
  mate_seq_last = -1;
  for (int i = 0; i < mate_seq_cleared; i++) clear_record(&mate_seq_table[i]);
  clear_remarks();
}

void build_solution_tree(Node* root, int mode) {
  if (mode == 1)
    keep_printed_lines();
  else
    clear_table();
  tree_overflow = 0;
  collect_lines(root, mode);
}

// Prints one kept line: the printed-line marks, the move array of the
// last line, the replayed positions, then the solution itself.
static void print_line(MateSeqInfo* r) {
  solution_count++;
  r->state |= MS_PRINTED;
  int k = 1;
  for (; k <= solution_length; k++) {
    Node* n = line_node(r, k);
    if (!n) break;
    n->flags |= NF_PRINTED_LINE;
    last_line_moves[k] = n->move;
    replay_ply(k, &n->move);
  }
  if (out_fp) {
    print_statistics(out_fp, 0);
    out_printf("\n\n");
  }
  print_solution(path_positions[k - 1]);
}

void output_solutions(Node* root, int mode) {
  run_mode = RM_TREE;
  build_solution_tree(root, mode);
  prune_solutions(mode);
  if (mode == 1) return;
  for (int i = 0; i <= mate_seq_last; i++) {
    MateSeqInfo* r = &mate_seq_table[i];
    if ((r->state & MS_DONE) || (r->remarks & RK_ANY)) continue;
    print_line(r);
    if (solution_count >= max_solutions) return;
  }
}

void free_solution_tree() {
  for (int i = 0; i < mate_seq_capacity; i++) {
    free_position(mate_seq_table[i].final_position);
  }
  for (int b = 0; b < node_block_count; b++) free(line_node_blocks[b]);
  node_block_count = 0;
  free(mate_seq_table);
  mate_seq_table = nullptr;
  mate_seq_capacity = 0;
  mate_seq_entries = 0;
  mate_seq_cleared = 0;
  mate_seq_last = -1;
  mate_seq_mark = -1;
  free_remarks();
}
