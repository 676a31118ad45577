// The search's set-up from the problem the reader built: memory, lengths,
// work areas, the root node and its keys, the search tables and the header.
#include "setup.h"

#include "board.h"
#include "console.h"
#include "escape.h"
#include "huge_pages.h"
#include "messages.h"
#include "node.h"
#include "pieces.h"
#include "progress.h"
#include "reader.h"
#include "report.h"
#include "run_state.h"
#include "workareas.h"

uint8_t setup_quiet = 0;

// The best-play family keeps only bit 0x8 of escape_table_flags (the "A" of
// the option summary); the helpmate family turns every escape table on.
constexpr uint32_t SETUP_ESCAPE_KEEP_BEST = 0x00000008u;
constexpr uint32_t SETUP_ESCAPE_HELP_TABLES =
    ET_AFTER_EITHER | ET_ATTACKER_TABLE | ET_DEFENDER_TABLE;

static bool best_play_family() { return (mate_kind & MATE_BEST_FAMILY) != 0; }

static bool side_keeps_several_royals(const Position* p, uint8_t side) {
  int royals = 0, elephants = 0;
  for (int sq = 0; sq < BOARD_SQUARES; sq++) {
    uint8_t cell = p->board[sq];
    if (!(cell & side)) continue;
    int code = cell & CODE_MASK;
    if (piece_info[code]->piece_flags & KF_ROYAL) royals++;
    if (code == CODE_DRUNK_ELEPHANT) elephants++;
  }
  return royals == 2 || (royals == 1 && elephants > 0);
}

static void settle_several_royals() {
  if (!side_keeps_several_royals(&working_position, SIDE_ATTACKER) &&
      !side_keeps_several_royals(&working_position, SIDE_DEFENDER))
    rule_flags &= ~RULE_SEVERAL_ROYALS;
}

static void size_memory() {
  measure_memory();
  if (verbose_level >= 1 && !setup_quiet) {
    memory_report(stdout);
    con_printf("\n");
  }
}

// The ply capacity; a sequential search starts at its first length.
static int settle_lengths() {
  int capacity = seq_to != 0 ? seq_to : mate_length;
  mate_length = (uint16_t)first_search_length();
  first_length = mate_length;
  return capacity;
}

static Position* take_root() {
  root_node = alloc_node();
  Position* root = static_cast<Position*>(root_node->chain);
  *root = working_position;
  path_positions[0] = root;
  root->mover = (mate_kind != 0 && (mate_length & 1)) ? 0 : MOVER_ATTACKER;
  return root;
}

static void cancel_help_options() {
  if (h_flags & HF_YGG) {
    store_warning(msg(MSG_NOTICE_YGG_BEST_PLAY));
    goal_square = NO_SQUARE;
    h_flags &= ~HF_YGG;
  }
  if (h_flags & HF_YMP) {
    store_warning(msg(MSG_NOTICE_YMP_BEST_PLAY));
    ymp_from = ymp_to = NO_SQUARE;
    ymp_cycle = ymp_margin = 0;
    h_flags &= ~HF_YMP;
  }
}

// Outside the best-play family both promotion choices are generated.
static void allow_promotion_choice() {
  for (const uint8_t* code = table_codes; *code != 255; code++)
    if (piece_info[*code]) piece_info[*code]->piece_flags &= ~KF_PROMOTE_ALWAYS;
}

static void apply_kind_rules() {
  if (best_play_family()) {
    escape_table_flags &= SETUP_ESCAPE_KEEP_BEST;
    cancel_help_options();
  } else {
    escape_table_flags |= SETUP_ESCAPE_HELP_TABLES;
    allow_promotion_choice();
  }
}

// The best-play search finds the root's keys in its node; the helpmate walk
// keeps the root in a path set for the whole run.
static void register_root(const Position* root) {
  if (best_play_family()) {
    root_node->attacker_key = root->attacker_key;
    root_node->defender_key = root->defender_key;
  } else {
    enter_root_path_set(root);
  }
}

static void allocate_search_tables(int capacity) {
  if (best_play_family())
    allocate_threshold_arrays(capacity);
  else
    allocate_escape_tables(capacity);
}

static bool root_refused(const char* message) {
  con_eprintf("%s", message);
  return false;
}

static bool check_turn(Position* root) {
  root->attacker_royal = root->defender_royal = NO_SQUARE;
  root->attack_status = 0;
  compute_attack_status(root);
  if (!(root->mover & MOVER_ATTACKER)) {
    if (root->attack_status & DEFENDER_CHECKED) return root_refused(msg(MSG_PROBLEM_DEFENDER_IN_CHECK));
    return true;
  }
  if (root->attack_status & ATTACKER_CHECKED) return root_refused(msg(MSG_PROBLEM_ATTACKER_IN_CHECK));
  if (!(root->attack_status & DEFENDER_CHECKED) && mate_length == 0)
    return root_refused(msg(MSG_PROBLEM_LENGTH));
  return true;
}

static bool check_root(Position* root) {
  if (root->defender_royal == NO_SQUARE) return root_refused(msg(MSG_PROBLEM_NO_ROYAL));
  if (!check_turn(root)) return false;
  if (!(h_flags & HF_YMP)) return true;
  if (ymp_from >= BOARD_SQUARES || !(root->board[ymp_from] & SIDE_DEFENDER))
    return root_refused(msg(MSG_REFUSE_H_YMP));
  root->target_square = ymp_from;
  return true;
}

static void write_file_header() {
  if (!out_fp || setup_quiet) return;
  print_report_header(out_fp);
  fflush(out_fp);
}

// The move tables of the kinds on the board and of those they promote to,
// for the side of each piece: no other kind stands on the board for a side
// in the search.
static void build_board_kind_tables(const Position* p) {
  for (int sq = 0; sq < BOARD_SQUARES; sq++) {
    const uint8_t cell = p->board[sq];
    if (!(cell & SIDE_MASK)) continue;
    const int side = (cell & SIDE_ATTACKER) ? TBL_ATTACKER : TBL_DEFENDER;
    build_kind_tables(side, cell & CODE_MASK);
    build_kind_tables(side, (cell & CODE_MASK) | PROMOTE_BIT);
  }
}

int set_up_problem() {
  build_board_kind_tables(&working_position);
  settle_several_royals();
  size_memory();
  check_position_counts(&working_position);
  check_promotion_zone(&working_position);
  int capacity = settle_lengths();
  allocate_path_positions(capacity);
  Position* root = take_root();
  if (best_play_family()) fill_path_positions(capacity);
  allocate_line_areas(capacity);
  apply_kind_rules();
  compute_position_keys(root);
  register_root(root);
  if (!setup_quiet) print_report_header(stdout);
  if (!check_root(root)) return 0;
  if (!setup_quiet) print_statistics(stdout, -1);
  allocate_search_tables(capacity);
  write_file_header();
  release_prefaults();
  return 1;
}

int load_problem(FILE* in) { return read_problem(in) && set_up_problem(); }
