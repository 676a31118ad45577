// The check of an intended line. Best play: at every ply each other move is
// searched from the line's position with the plies that remain, grouped by
// the length they are searched at, so that the tables (whose entries hold
// for one length only) serve every ply of a group. Helpmates: a plain walk
// over both sides' moves collects the solutions beside the line.
#include "line_check.h"

#include <algorithm>

#include "board.h"
#include "counters.h"
#include "hash.h"
#include "movegen.h"
#include "node.h"
#include "run_state.h"
#include "search.h"
#include "workareas.h"

// ---- Moves and positions of the line ---------------------------------------------

static bool quiet_attacker_moves() {
  return (rule_flags & RULE_QUIET_MOVES) || mate_kind == MATE_HELP_STALE;
}

int line_moves(int ply, Move* moves, int capacity) {
  Position* p = path_positions[ply];
  Node holder{};
  p->live_children = 0;
  if (attacker_to_move(ply)) {
    quiet_moves_allowed = quiet_attacker_moves() ? QUIET_MOVES : 0;
    generate_attacker_moves(&holder, p);
    quiet_moves_allowed = 0;
  } else {
    generate_defender_moves(&holder, p);
  }
  int count = 0;
  for (Node* k = holder.first_child; k; k = k->next_sibling) {
    Position* c = (Position*)k->chain;
    if (count < capacity) moves[count++] = c->last_move;
    free_position(c);
    k->chain = nullptr;
  }
  release_subtree(holder.first_child, RELEASE_DISCARD);
  // The child list runs against the order of generation.
  std::reverse(moves, moves + count);
  return count;
}

bool line_position_mated(Position* p) {
  return (p->attack_status & DEFENDER_CHECKED) && no_defender_move_in_check(p);
}

// Plies 1..k of the line back on path_positions.
static void restore_line(const Move* line, int k) {
  for (int i = 1; i <= k; i++) replay_ply(i, &line[i - 1]);
}

// The same move as far as the notation tells moves apart.
static bool same_move(const Move& a, const Move& b) {
  return a.piece == b.piece && a.from == b.from && a.to == b.to && a.via == b.via &&
         (a.flags & MOVE_PROMOTES) == (b.flags & MOVE_PROMOTES);
}

// ---- Searches ----------------------------------------------------------------------

// The length the tables' entries were made for, -1 when they hold nothing
// of the check's own searches.
static int table_length = -1;

// Whether an entry made at table_length still holds at length: a mate that
// ends by then does, and an escape found at a longer length does.
static bool entry_holds(const Node* e, int length) {
  if (node_proved(e)) return e->ply + e->distance <= length;
  return node_disproved(e) && length < table_length;
}

// Between the check's searches every entry of the tables is a resolved node
// on the retained list; those that no longer hold at length leave both.
static void keep_holding_entries(int length) {
  Node** link = &retained_list;
  while (Node* e = *link) {
    if (entry_holds(e, length)) {
      link = &e->first_child;
      continue;
    }
    *link = e->first_child;
    remove_node(e);
    e->first_child = node_free_list;
    node_free_list = e;
    node_free_count++;
    e->flags = NF_FREE;
  }
}

// The tables for a search at length: those of the check's searches keep
// what still holds there; those the main search left are emptied.
static void use_length(int length) {
  if (length != table_length) {
    if (table_length >= 0) {
      keep_holding_entries(length);
    } else {
      clear_tables();
      free_retained();
    }
    table_length = length;
  }
  mate_length = (uint16_t)length;
}

// The first move of the proof below an attacker node.
static Move proof_move(const Node* t) {
  for (const Node* k = t->first_child; k; k = k->next_sibling)
    if (node_proved(k) && k->distance + 1 == t->distance) return k->move;
  return NO_MOVE;
}

// Searches path_positions[ply] for a mate that ends by ply length: the
// final ply of the mate found, or -1 for none. *first gets the mate's first
// move when the attacker is to move.
static int search_at(int ply, int length, Move* first) {
  if (length < ply) return -1;
  use_length(length);
  const Position* pos = path_positions[ply];
  Node* t = alloc_node();
  free_position((Position*)t->chain);
  t->chain = nullptr;
  t->first_child = nullptr;
  t->next_sibling = nullptr;
  t->pn = 1;
  t->dn = 1;
  t->distance = DISTANCE_UNKNOWN;
  t->flags = 0;
  t->ply = (uint16_t)ply;
  t->attacker_key = pos->attacker_key;
  t->defender_key = pos->defender_key;
  t->move = pos->last_move;
  expand(t);
  int result = node_proved(t) ? t->ply + t->distance : -1;
  if (first && result >= 0 && attacker_to_move(ply)) *first = proof_move(t);
  release_subtree(t->first_child, RELEASE_KEEP_RESOLVED);
  t->first_child = nullptr;
  release_node(t, RELEASE_KEEP_RESOLVED);
  return result;
}

// ---- Best play ---------------------------------------------------------------------

void (*line_check_progress)(int pass, int ply, int plies) = nullptr;

static void show_progress(int pass, int ply, int plies) {
  if (line_check_progress) line_check_progress(pass, ply, plies);
}

// One other move of the line's side at a ply, with its searches: the final
// ply of a mate within the problem's length, and of one that ends two plies
// before the line does (-1: none).
struct Trial {
  int ply;
  Move move;
  int full;
  int shorter;
};

static void add_finding(LineCheck* out, uint8_t kind, int ply, const Move& m, int length) {
  out->findings.push_back({kind, (uint16_t)ply, m, (int16_t)length});
}

static bool final_position_mates(int n) {
  return n >= 1 && attacker_moves_at_ply(n) && line_position_mated(path_positions[n]);
}

static void note_not_mate(int n, LineCheck* out) {
  add_finding(out, LF_NOT_MATE, n, NO_MOVE, n);
  if (n < 1 || !attacker_moves_at_ply(n)) return;
  Move moves[LC_MAX_MOVES];
  int count = line_moves(n, moves, LC_MAX_MOVES);
  out->escapes.assign(moves, moves + count);
}

// Every other move at every ply, searched at the problem's length.
static std::vector<Trial> full_length_trials(const Move* line, int n) {
  std::vector<Trial> trials;
  Move moves[LC_MAX_MOVES];
  for (int k = 1; k <= n; k++) {
    show_progress(1, k, n);
    mate_length = first_length;
    restore_line(line, k - 1);
    int count = line_moves(k - 1, moves, LC_MAX_MOVES);
    for (int i = 0; i < count; i++) {
      if (same_move(moves[i], line[k - 1])) continue;
      replay_ply(k, &moves[i]);
      trials.push_back({k, moves[i], search_at(k, first_length, nullptr), -1});
    }
  }
  return trials;
}

// The same moves that mate, and the attacker's own positions of the line,
// searched two plies short of the line's end. early[k] is the end of such a
// mate from the position before the attacker's ply k; from the problem
// position, start gives it when the main search has settled it.
static void short_trials(const Move* line, int n, const StartMate* start, std::vector<Trial>* trials,
                         std::vector<int>* early, std::vector<Move>* early_moves) {
  const int length = n - 2;
  for (int k = 1; k <= n; k++) {
    show_progress(2, k, n);
    mate_length = first_length;
    restore_line(line, k - 1);
    if (attacker_moves_at_ply(k) && length >= k) {
      if (k == 1 && start) {
        (*early)[1] = start->end <= length ? start->end : -1;
        (*early_moves)[1] = start->first;
      } else {
        (*early)[k] = search_at(k - 1, length, &(*early_moves)[k]);
      }
    }
    for (Trial& t : *trials) {
      if (t.ply != k || t.full < 0) continue;
      if (t.full <= length) {
        t.shorter = t.full;
        continue;
      }
      mate_length = first_length;
      replay_ply(k, &t.move);
      t.shorter = search_at(k, length, nullptr);
    }
  }
}

// A mate whose exact end is still sought: from the line's position after
// line_plies plies, or from the position after the other move there.
struct Pending {
  int line_plies;
  bool other;
  Move move;
  int best;     // the end of the shortest mate found so far
  Move first;   // its first move, when searched from the line's position
  int trial;    // the trial it belongs to, -1 for an early mate
  bool done;
};

static int search_ply(const Pending& p) { return p.line_plies + (p.other ? 1 : 0); }

// Every pending mate searched two plies shorter than its best, at one length
// after the other from the longest down, so that the searches of a length
// share the tables; a mate is settled when a search finds none.
static void settle_lengths(const Move* line, std::vector<Pending>* items) {
  int top = -1;
  for (const Pending& p : *items) top = p.best > top ? p.best : top;
  for (int h = top - 2; h >= 0; h -= 2) {
    bool open = false;
    for (Pending& p : *items) {
      if (p.done) continue;
      if (h < search_ply(p)) {
        p.done = true;
        continue;
      }
      open = true;
      if (p.best <= h) continue;
      mate_length = first_length;
      restore_line(line, p.line_plies);
      if (p.other) replay_ply(p.line_plies + 1, &p.move);
      Move f = NO_MOVE;
      int found = search_at(search_ply(p), h, &f);
      if (found < 0) {
        p.done = true;
        continue;
      }
      p.best = found;
      if (!p.other) p.first = f;
    }
    if (!open) break;
  }
}

// The mates whose exact end the findings need: early mates, cooks shorter
// than the line, and any mate of a line shorter than the problem.
static std::vector<Pending> pending_mates(int n, const StartMate* start, const std::vector<Trial>& trials,
                                          const std::vector<int>& early,
                                          const std::vector<Move>& early_moves) {
  std::vector<Pending> items;
  for (int k = 1; k <= n; k++)
    if (early[k] >= 0) items.push_back({k - 1, false, NO_MOVE, early[k], early_moves[k], -1, k == 1 && start});
  for (size_t i = 0; i < trials.size(); i++) {
    const Trial& t = trials[i];
    if (t.full < 0 || (t.shorter < 0 && n == first_length)) continue;
    if (t.shorter >= 0 && !attacker_moves_at_ply(t.ply)) continue;
    int best = t.shorter >= 0 ? t.shorter : t.full;
    items.push_back({t.ply - 1, true, t.move, best, NO_MOVE, (int)i, false});
  }
  return items;
}

static void judge_trial(int n, const Trial& t, int exact, LineCheck* out) {
  mate_length = first_length;
  if (attacker_moves_at_ply(t.ply)) {
    if (t.full >= 0) add_finding(out, LF_COOK, t.ply, t.move, exact);
    return;
  }
  if (t.full < 0) {
    add_finding(out, LF_ESCAPE, t.ply, t.move, first_length - t.ply);
    return;
  }
  if (t.shorter >= 0) return;
  if (exact > n) add_finding(out, LF_LONGER, t.ply, t.move, exact);
  if (exact == n) add_finding(out, LF_VARIATION, t.ply, t.move, exact);
}

static void sort_findings(LineCheck* out) {
  std::stable_sort(out->findings.begin(), out->findings.end(),
                   [](const LineFinding& a, const LineFinding& b) {
                     return a.ply != b.ply ? a.ply < b.ply : a.kind < b.kind;
                   });
}

void check_best_play_line(const Move* line, int n, const StartMate* start, LineCheck* out) {
  *out = LineCheck{};
  out->plies = n;
  table_length = -1;
  mate_length = first_length;
  restore_line(line, n);
  if (!final_position_mates(n)) {
    note_not_mate(n, out);
    return;
  }
  std::vector<Trial> trials = full_length_trials(line, n);
  std::vector<int> early((size_t)n + 1, -1);
  std::vector<Move> early_moves((size_t)n + 1, NO_MOVE);
  if (n >= 3) short_trials(line, n, start, &trials, &early, &early_moves);
  std::vector<Pending> items = pending_mates(n, start, trials, early, early_moves);
  settle_lengths(line, &items);
  // A mate not pending ends at the problem's length.
  std::vector<int> exact(trials.size(), first_length);
  for (const Pending& p : items) {
    mate_length = first_length;
    if (p.trial >= 0)
      exact[(size_t)p.trial] = p.best;
    else
      add_finding(out, LF_EARLY, p.line_plies + 1, p.first, p.best);
  }
  for (size_t i = 0; i < trials.size(); i++) judge_trial(n, trials[i], exact[i], out);
  sort_findings(out);
  mate_length = first_length;
  restore_line(line, n);
}

const LineFinding* first_failure(const LineCheck* check) {
  for (const LineFinding& f : check->findings)
    if (f.kind != LF_VARIATION) return &f;
  return nullptr;
}

// ---- Helpmates -----------------------------------------------------------------------

// The goal of the kind in a position where the defender is to move.
static bool help_goal(Position* p) {
  if (mate_kind == MATE_HELP_STALE) return !(p->attack_status & DEFENDER_CHECKED) && no_defender_move(p);
  return line_position_mated(p);
}

static bool repeats_line(int ply) {
  const Position* c = path_positions[ply];
  for (int i = ply - 2; i >= 0; i -= 2)
    if (path_positions[i]->attacker_key == c->attacker_key &&
        path_positions[i]->defender_key == c->defender_key)
      return true;
  return false;
}

struct HelpWalk {
  const Move* line;
  int plies;
  std::vector<Move> path;
  LineCheck* out;
};

static bool is_the_line(const HelpWalk& w) {
  if ((int)w.path.size() != w.plies) return false;
  for (int i = 0; i < w.plies; i++)
    if (!same_move(w.path[i], w.line[i])) return false;
  return true;
}

static bool walk_full(const HelpWalk& w) { return w.out->duals_cut; }

static void add_dual(HelpWalk& w) {
  if ((int)w.out->duals.size() < max_solutions)
    w.out->duals.push_back(w.path);
  else
    w.out->duals_cut = true;
}

// Depth first over both sides' moves; a line ends at the goal, where the
// defender is to move, or at the length.
static void help_walk(HelpWalk& w, int ply) {
  count_expansion();
  if (ply >= 1 && !attacker_to_move(ply) && help_goal(path_positions[ply])) {
    if (!is_the_line(w)) add_dual(w);
    return;
  }
  if (ply >= first_length || walk_full(w)) return;
  std::vector<Move> moves(LC_MAX_MOVES);
  int count = line_moves(ply, moves.data(), LC_MAX_MOVES);
  for (int i = 0; i < count && !walk_full(w); i++) {
    replay_ply(ply + 1, &moves[i]);
    if (repeats_line(ply + 1)) continue;
    w.path.push_back(moves[i]);
    help_walk(w, ply + 1);
    w.path.pop_back();
  }
}

void check_help_line(const Move* line, int n, LineCheck* out) {
  *out = LineCheck{};
  out->plies = n;
  mate_length = first_length;
  restore_line(line, n);
  out->among_solutions = n >= 1 && n <= first_length && !attacker_to_move(n) && help_goal(path_positions[n]);
  if (!out->among_solutions) add_finding(out, LF_NOT_MATE, n, NO_MOVE, n);
  HelpWalk w{line, n, {}, out};
  help_walk(w, 0);
  restore_line(line, n);
}
