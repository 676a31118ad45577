// Test helper for the helpmate walk: the run state of a helpmate problem on a
// position written as cells, the walk's printed solutions read back from the
// output file, and a plain enumerator of every line with the same solution
// and repetition rules but without escape tables.
#pragma once

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "board.h"
#include "board_fixture.h"
#include "console.h"
#include "counters.h"
#include "escape.h"
#include "help.h"
#include "movegen.h"
#include "node.h"
#include "notation.h"
#include "pieces.h"
#include "reader.h"
#include "run_state.h"
#include "search.h"
#include "workareas.h"

constexpr int HB_PLIES = 64;
constexpr uint32_t HB_BUCKETS = 1u << 16;
constexpr uint32_t HB_BLOCK = 200000;

// Bytes of the pools as the escape-table growth counts them.
inline uint64_t pool_budget_bytes() {
  return (uint64_t)node_blocks * NODE_BLOCK_BYTES + (uint64_t)position_blocks * POSITION_BLOCK_BYTES;
}

// Records in a path set.
inline int path_records(EscapeRecord* const* set) {
  int n = 0;
  for (uint32_t b = 0; b < PATH_SET_BUCKETS; b++)
    for (const EscapeRecord* r = set[b]; r; r = r->next) n++;
  return n;
}

// Entries linked into table t, and the sum of its histogram.
inline uint64_t linked_entries(int t) {
  uint64_t n = 0;
  for (uint64_t b = 0; b < escape_buckets[t]; b++)
    for (const EscapeRecord* e = escape_heads[t][b]; e; e = e->next) n++;
  return n;
}

inline uint64_t histogram_total(int t) {
  uint64_t n = 0;
  for (int s = 0; s < ESCAPE_HISTOGRAM_SLOTS; s++) n += escape_histogram[t][s];
  return n;
}

// Entries of table t ready for a store: the free list and the unused rest
// of the newest block.
inline uint64_t free_entries(int t) {
  uint64_t n = (uint64_t)(escape_fresh_end[t] - escape_fresh[t]);
  for (const EscapeRecord* e = escape_free[t]; e; e = e->next) n++;
  return n;
}

// Both escape tables with the given sizes, empty; later blocks have the same
// size. Tables of these sizes that have not grown are emptied and kept, so
// that a test binary allocates few of them.
inline void use_escape_tables(uint32_t buckets, uint32_t block, int capacity) {
  escape_table_flags = ET_AFTER_ATTACKER | ET_AFTER_DEFENDER | ET_ATTACKER_TABLE | ET_DEFENDER_TABLE;
  const bool reusable = escape_heads[0] && escape_heads[1] && escape_buckets[0] == buckets &&
                        escape_buckets[1] == buckets && escape_block_entries == block &&
                        escape_entries[0] == block && escape_entries[1] == block;
  if (!reusable) {
    escape_bucket_count = buckets;
    escape_block_entries = block;
    allocate_escape_tables(capacity);
    return;
  }
  for (int t = 0; t < 2; t++) {
    for (uint64_t b = 0; b < escape_buckets[t]; b++) {
      while (EscapeRecord* e = escape_heads[t][b]) {
        escape_heads[t][b] = e->next;
        e->next = escape_free[t];
        escape_free[t] = e;
      }
    }
    memset(escape_histogram[t], 0, ESCAPE_HISTOGRAM_SLOTS * sizeof(uint32_t));
  }
  escape_depth_bound = initial_depth_bound(capacity);
}

// The kind of a problem and its goals.
struct HelpProblem {
  const char* cells;
  uint32_t kind;
  int length;
  uint32_t rules = 0;
  uint32_t hints = 0;
  int goal = NO_SQUARE;
  int ymp_from_square = NO_SQUARE, ymp_to_square = NO_SQUARE, cycle = 0, margin = 0;
  // As the reader sets it up: pieces in their zone become promotion-withheld.
  bool as_read = false;
};

// The run state of one helpmate problem and its walk.
struct HelpBench {
  Position* positions[HB_PLIES + 2];
  char list_buffer[(HB_PLIES + 8) * 32];
  Node* root = nullptr;
  FILE* file = nullptr;
  // Path-set records other runs of the binary left before this problem's root.
  int records_before[2] = {0, 0};
  uint32_t saved_flags[CODE_COUNT];
  Position** saved_path_positions = path_positions;
  char* saved_list_buffer = move_list_buffer;

  HelpBench() {
    fixture_tables();
    static bool reach_filled = false;
    if (!reach_filled) fill_reach_sets();
    reach_filled = true;
    con_select_encoding("SHIFT_JIS");
    for (int code = 0; code < CODE_COUNT; code++) {
      saved_flags[code] = piece_info[code] ? piece_info[code]->piece_flags : 0;
      if (piece_info[code]) piece_info[code]->piece_flags &= ~KF_PROMOTE_ALWAYS;
    }
    memset(positions, 0, sizeof positions);
    list_buffer[0] = '\0';
    path_positions = positions;
    move_list_buffer = list_buffer;
    use_escape_tables(HB_BUCKETS, HB_BLOCK, HB_PLIES);
  }

  ~HelpBench() {
    discard();
    for (int code = 0; code < CODE_COUNT; code++)
      if (piece_info[code]) piece_info[code]->piece_flags = saved_flags[code];
    fixture_release_withheld_slots();
    path_positions = saved_path_positions;
    move_list_buffer = saved_list_buffer;
    max_solutions = 10;
    mate_kind = 0;
    rule_flags = 0;
    h_flags = 0;
    escape_table_flags = 0;
  }

  // Takes the root back out of its path set and gives it to the pools.
  void discard() {
    if (root) {
      Position* p = (Position*)root->chain;
      if (p->mover & MOVER_ATTACKER)
        forget_after_attacker(p);
      else
        forget_after_defender(p);
      free_position(p);
      root->chain = nullptr;
      release_node(root, RELEASE_DISCARD);
      root = nullptr;
    }
    if (file) fclose(file);
    file = nullptr;
    out_fp = nullptr;
  }

  // The run state of the problem, the root in its path set, fresh tables.
  Node* set_up(const HelpProblem& pr, int limit = 1000000) {
    discard();
    fixture_release_withheld_slots();
    for (int code = 0; code < CODE_COUNT; code++)
      if (piece_info[code]) piece_info[code]->piece_flags &= ~KF_PROMOTE_ALWAYS;
    mate_kind = pr.kind;
    mate_length = first_length = (uint16_t)pr.length;
    rule_flags = pr.rules;
    h_flags = pr.hints;
    goal_square = (uint8_t)pr.goal;
    ymp_from = (uint8_t)pr.ymp_from_square;
    ymp_to = (uint8_t)pr.ymp_to_square;
    ymp_cycle = pr.cycle;
    ymp_margin = pr.margin;
    max_solutions = limit;
    trace_level = 0;
    long_move_list = 0;
    solution_count = 0;
    cook_count = 0;
    generated_count = 0;
    generated_millions = 0;
    progress_interval = 10000;
    progress_next = INT_MAX;
    time_origin = time(nullptr);
    use_escape_tables(HB_BUCKETS, HB_BLOCK, pr.length);
    const bool defender_first = pr.kind == 0 || pr.length % 2 == 0;
    root = alloc_node();
    Position* p = (Position*)root->chain;
    *p = make_board(pr.cells, defender_first);
    p->link = nullptr;
    if (pr.as_read) {
      check_promotion_zone(p);
      compute_position_keys(p);
      p->attack_status = 0;
      p->attacker_royal = p->defender_royal = NO_SQUARE;
      compute_attack_status(p);
    }
    if (pr.hints & HF_YMP) p->target_square = (uint8_t)pr.ymp_from_square;
    root->move = NO_MOVE;
    memset(positions, 0, sizeof positions);
    positions[0] = p;
    records_before[0] = path_records(attacker_path_set);
    records_before[1] = path_records(defender_path_set);
    enter_root_path_set(p);
    file = tmpfile();
    out_fp = file;
    return root;
  }

  // The walk with the console captured; returns what it printed there.
  std::string walk() {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    solve_help(root);
    err = testing::internal::GetCapturedStderr();
    return testing::internal::GetCapturedStdout();
  }
  std::string err;

  std::string file_text() const {
    fflush(file);
    std::string text;
    rewind(file);
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, n);
    return text;
  }

  // Each printed move list, its lines joined by blanks, and each "0手".
  std::vector<std::string> printed_lines() const {
    std::vector<std::string> lines;
    const std::string text = file_text();
    for (size_t begin = 0; begin < text.size();) {
      size_t end = text.find("\n\n", begin);
      if (end == std::string::npos) end = text.size();
      std::string block = text.substr(begin, end - begin);
      begin = end + 2;
      const size_t last = block.rfind('\n');
      const std::string last_line = last == std::string::npos ? block : block.substr(last + 1);
      if (last_line.find("まで ") == std::string::npos && block != "0手") continue;
      for (char& c : block)
        if (c == '\n') c = ' ';
      lines.push_back(block);
    }
    return lines;
  }
};

// ---- The plain enumerator --------------------------------------------------

using KeyPair = std::pair<uint64_t, uint64_t>;
inline KeyPair keys_of(const Position* p) { return {p->attacker_key, p->defender_key}; }

// A position's children, generated once, with their keys.
struct PlainChildren {
  Node holder{};
  std::vector<Position*> list;

  PlainChildren(Position* p, bool attacker, bool quiet) {
    p->live_children = 0;
    if (attacker) {
      quiet_moves_allowed = quiet ? 1 : 0;
      generate_attacker_moves(&holder, p);
      quiet_moves_allowed = 0;
    } else {
      generate_defender_moves(&holder, p);
    }
    for (Node* k = holder.first_child; k; k = k->next_sibling) {
      Position* c = (Position*)k->chain;
      if (attacker)
        update_keys_after_attacker_move(p, c);
      else
        update_keys_after_defender_move(p, c);
      list.push_back(c);
    }
  }

  ~PlainChildren() {
    for (Node* k = holder.first_child; k;) {
      Node* next = k->next_sibling;
      free_position((Position*)k->chain);
      k->chain = nullptr;
      release_node(k, RELEASE_DISCARD);
      k = next;
    }
  }
};

// Every line of both sides' legal moves up to the length. Positions kept at
// an attacker node all stay in the attacker set while any of them is
// searched; a defender move's position stays in the defender set from its
// own search until its parent is done. With naive, a line is cut only when
// it returns to a position of its own.
struct Enumerator {
  std::vector<std::string> found;
  std::multiset<KeyPair> after_attacker, after_defender;
  Position* line[HB_PLIES + 2] = {};
  long visits = 0, budget = LONG_MAX;
  bool over = false, naive = false;

  static bool stalemate_kind() { return mate_kind == MATE_HELP_STALE; }
  static bool checked(const Position* p) { return p->attack_status & DEFENDER_CHECKED; }

  void record(Position* final_position) {
    line[final_position->ply] = final_position;
    if (final_position->ply == 0) {
      found.push_back("0手");
      return;
    }
    std::string text = final_position->ply < mate_length ? "早詰 " : "";
    for (int k = 1; k <= final_position->ply; k++) {
      char move[SHORT_TEXT_SIZE] = {0};
      move_text_short(line[k], move);
      text += std::string(move) + " ";
    }
    found.push_back(text + "まで " + std::to_string(final_position->ply) + "手");
  }

  bool on_line(const Position* q) const {
    for (int k = q->ply - 2; k >= 0; k -= 2)
      if (keys_of(line[k]) == keys_of(q)) return true;
    return false;
  }

  // The repetition rule; a position it keeps joins the set.
  bool repeats(std::multiset<KeyPair>& set, const Position* q) {
    if (naive) return on_line(q);
    if (set.count(keys_of(q))) return true;
    set.insert(keys_of(q));
    return false;
  }

  void unlist(std::multiset<KeyPair>& set, const std::vector<Position*>& kept) {
    if (naive) return;
    for (const Position* q : kept) set.erase(set.find(keys_of(q)));
  }

  bool counted() {
    if (++visits <= budget) return true;
    over = true;
    return false;
  }

  void attacker(Position* p) {
    if (p->ply >= mate_length || over || !counted()) return;
    const bool quiet = stalemate_kind() || (rule_flags & RULE_QUIET_MOVES);
    if (!quiet && p->defender_royal == NO_SQUARE) return;
    PlainChildren kids(p, true, quiet);
    std::vector<Position*> kept;
    for (Position* q : kids.list) {
      if ((h_flags & HF_YMP) && q->target_square == NO_SQUARE) continue;
      if (!repeats(after_attacker, q)) kept.push_back(q);
    }
    std::vector<bool> stalemated(kept.size(), false);
    if (stalemate_kind() && p->ply < mate_length - 1)
      for (size_t i = 0; i < kept.size(); i++)
        if (!checked(kept[i]) && no_defender_move(kept[i])) {
          stalemated[i] = true;
          record(kept[i]);
        }
    for (size_t i = 0; i < kept.size(); i++) {
      Position* q = kept[i];
      if (stalemated[i]) continue;
      if (stalemate_kind() && !checked(q) && !(rule_flags & RULE_QUIET_MOVES) &&
          q->ply < mate_length)
        continue;
      line[q->ply] = q;
      defender(q);
    }
    unlist(after_attacker, kept);
  }

  bool goals_allow(const Position* q) const {
    const int left = mate_length - q->ply;
    if ((h_flags & HF_YGG) && 2 * king_distance(q->defender_royal, goal_square) + 1 > left)
      return false;
    return !((h_flags & HF_YMP) &&
             king_distance(q->target_square, ymp_to) * ymp_cycle + 1 > left + ymp_margin);
  }

  void defender(Position* p) {
    if (p->ply > mate_length || over || !counted()) return;
    if (p->ply == mate_length) {
      if (mate_kind == MATE_HELP_STALE ? !checked(p) && no_defender_move(p)
                                       : mate_kind == MATE_HELP && checked(p) &&
                                             no_defender_move_in_check(p))
        record(p);
      return;
    }
    PlainChildren kids(p, false, false);
    std::vector<Position*> kept;
    for (Position* q : kids.list) {
      if (!goals_allow(q) || repeats(after_defender, q)) continue;
      kept.push_back(q);
      line[q->ply] = q;
      attacker(q);
    }
    unlist(after_defender, kept);
    if (kept.empty() && (mate_kind & MATE_HELP) && checked(p) && no_defender_move_in_check(p))
      record(p);
  }

  // All solutions from the problem position p.
  void run(Position* p) {
    line[0] = p;
    if (!naive) (p->mover & MOVER_ATTACKER ? after_attacker : after_defender).insert(keys_of(p));
    if (p->mover & MOVER_ATTACKER)
      defender(p);
    else
      attacker(p);
  }
};
