// Expansion of a node where the attacker is to move (an OR node).
#include "board.h"
#include "callouts.h"
#include "counters.h"
#include "hash.h"
#include "movegen.h"
#include "run_state.h"
#include "search.h"
#include "workareas.h"

static constexpr uint32_t EXPANSION_FOLD = 1000000;

void count_expansion() {
  expansion_count++;
  if (expansion_count < (uint32_t)progress_next) return;
  search_callouts.progress();
  if (expansion_count <= EXPANSION_FOLD) return;
  uint32_t d = ((expansion_count - (EXPANSION_FOLD + 1)) / EXPANSION_FOLD + 1) * EXPANSION_FOLD;
  expansion_count -= d;
  progress_next -= (int32_t)d;
}

// ---- Mate tests of fresh children ---------------------------------------------
// The same position comes up as a fresh child again and again, whenever its
// parent is made anew or another line reaches it (two mate tests in three
// in the larger problems), so the tests are remembered by position: the
// keys, with the Lion recapture ban that the last move may have left, under
// the rules of the search. forget_mate_tests starts afresh, for new key
// tables or a new search.
struct MateMemo {
  uint64_t attacker_key;
  uint64_t defender_key;
  uint32_t stamp;
  uint32_t rules;
  bool mated;
};

constexpr uint32_t MATE_MEMO_SLOTS = 1u << 17;
constexpr uint64_t BANNED_SALT = 0x9e3779b97f4a7c15ull;
constexpr uint64_t EXEMPT_SALT = 0xc2b2ae3d27d4eb4full;

static MateMemo mate_memo[MATE_MEMO_SLOTS];
static uint32_t mate_memo_stamp = 1;

void forget_mate_tests() { mate_memo_stamp++; }

// Under lishogi's rules the ban spares the square of the capture.
static uint64_t memo_defender_key(const Position* p) {
  if (!lion_recapture_banned(p)) return p->defender_key;
  const int exempt = lion_recapture_exempt(p);
  return p->defender_key ^ BANNED_SALT ^ (exempt != NO_SQUARE ? (uint64_t)(exempt + 1) * EXEMPT_SALT : 0);
}

static MateMemo& memo_slot(const Position* p) {
  return mate_memo[(uint32_t)(p->attacker_key ^ p->defender_key) & (MATE_MEMO_SLOTS - 1)];
}

// The defender, in check in the child, has no move.
static bool child_mated(Position* cp) {
  MateMemo& e = memo_slot(cp);
  const uint64_t defender_key = memo_defender_key(cp);
  if (e.stamp == mate_memo_stamp && e.rules == rule_flags && e.attacker_key == cp->attacker_key &&
      e.defender_key == defender_key)
    return e.mated;
  const bool mated = no_defender_move_in_check(cp);
  e = {cp->attacker_key, defender_key, mate_memo_stamp, rule_flags, mated};
  return mated;
}

// True when the child's position repeats one of the current path with the same
// side to move.
static bool repeats_path(const Position* child) {
  int c = child->ply;
  for (int i = c - 2; i >= 0; i -= 2) {
    const Position* q = path_positions[i];
    if (q->attacker_key == child->attacker_key && q->defender_key == child->defender_key)
      return true;
  }
  return false;
}

static void drop_child(Node* n, Node* k, Position* parent) {
  trace_search_mark(k, MSG_TRACE_REPETITION, 1);
  parent->live_children--;
  unlink_child(k, n);
  free_position((Position*)k->chain);
  k->chain = nullptr;
  release_node(k, RELEASE_DISCARD);
}

// Keys and moves into the children, whose table buckets start loading;
// repetitions of the path are dropped.
static void first_pass(Node* n, Position* parent) {
  Node* k = n->first_child;
  while (k) {
    Node* next = k->next_sibling;
    Position* cp = (Position*)k->chain;
    update_keys_after_attacker_move(parent, cp);
    if (cp->ply >= 2 && repeats_path(cp)) {
      drop_child(n, k, parent);
    } else {
      k->attacker_key = cp->attacker_key;
      k->defender_key = cp->defender_key;
      k->move = cp->last_move;
      prefetch_bucket(defender_table, k);
      __builtin_prefetch(&memo_slot(cp));
    }
    k = next;
  }
}

// Table look-up, the mate and length tests on a fresh child.
static void prepare_child(Node* k) {
  Position* cp = (Position*)k->chain;
  k->chain = nullptr;
  lookup_defender(k);
  if (k->pn == 1 && k->dn == 1) {
    if ((cp->attack_status & DEFENDER_CHECKED) && child_mated(cp)) {
      trace_search_mark(k, MSG_TRACE_MATE, 1);
      set_proved_terminal(k, 0);
      store_defender(k);
    } else if (k->ply >= mate_length) {
      trace_search_mark(k, MSG_TRACE_TOO_FEW_PLIES, 1);
      set_disproved_terminal(k, 0);
      store_defender(k);
    }
  }
  free_position(cp);
}

// Generates and prepares the children; false when none is left and the
// node has been settled as an escape.
static bool generate_children(Node* n, Position* pos) {
  pos->live_children = 0;
  quiet_moves_allowed = (rule_flags & RULE_QUIET_MOVES) ? 1 : 0;
  generate_attacker_moves(n, pos);
  quiet_moves_allowed = 0;
  generated_count += pos->live_children;
  first_pass(n, pos);
  prefetch_first_entry(attacker_table, n);
  for (Node* k = n->first_child; k; k = k->next_sibling) prefetch_first_entry(defender_table, k);
  // The classes first: that work covers the loading of the first bucket
  // members, which the look-ups would otherwise wait for.
  for (Node* k = n->first_child; k; k = k->next_sibling)
    classify_attacker_move(&k->move, (Position*)k->chain);
  for (Node* k = n->first_child; k; k = k->next_sibling) prepare_child(k);
  sort_children(n);
  if (n->first_child) return true;
  trace_search_mark(n, MSG_TRACE_NO_CHECK, 0);
  set_disproved_terminal(n, 0);
  store_attacker(n);
  return false;
}

void set_attacker_child_thresholds(const Node* n, const Node* k, uint32_t second) {
  int p = n->ply;
  uint32_t limit = second + k->pn / 10 + 1;
  pn_threshold[p + 1] = pn_threshold[p] < limit ? pn_threshold[p] : limit;
  uint32_t dn_limit = dn_threshold[p] + k->dn - n->dn;
  dn_threshold[p + 1] = dn_limit > INFINITE_PN ? INFINITE_PN : dn_limit;
}

static void expand_child(Node* k, int p) {
  if (replay_without_status(k))
    remake_attacker_move(path_positions[p], &k->move, path_positions[p + 1]);
  else
    make_attacker_move(path_positions[p], &k->move, path_positions[p + 1]);
  path_positions[p + 1]->attacker_key = k->attacker_key;
  path_positions[p + 1]->defender_key = k->defender_key;
  path_nodes[p + 1] = k;
  expand_defender_node(k);
  path_nodes[p + 1] = nullptr;
  path_positions[p + 1]->mover = MOVER_MARK;
}

// The proof-number loop; false when there was no child to select.
static bool search_children(Node* n, int p) {
  for (;;) {
    ChildSummary s;
    Node* k = summarize_or_children(n, &s);
    n->pn = s.least;
    n->dn = s.sum;
    trace_search_children(n);
    if (n->pn >= pn_threshold[p] || n->dn >= dn_threshold[p]) return true;
    if (!k) return false;
    set_attacker_child_thresholds(n, k, s.second);
    expand_child(k, p);
    trace_search_node(n, MSG_TRACE_RETURN);
  }
}

static void settle_distance(Node* n) {
  if (node_disproved(n))
    n->distance = n->first_child ? (uint16_t)(max_disproved_distance(n) + 1) : 0;
  else if (node_proved(n))
    n->distance = n->first_child ? (uint16_t)(min_proved_distance(n) + 1) : 0;
}

void expand_attacker_node(Node* n) {
  int p = n->ply;
  count_expansion();
  trace_search_node(n, MSG_TRACE_DEEPEN);
  if (trace_level > 0) {
    if (p >= 1 && p <= trace_level) search_callouts.listing_line(path_positions[p]);
    if (p >= trace_level) {
      set_disproved_terminal(n, 0);
      return;
    }
  }
  if (p + 1 > max_ply_reached) max_ply_reached = p + 1;
  if (!n->first_child) {
    prefetch_insert(attacker_table, n);
    if (!generate_children(n, path_positions[p])) return;
  }
  insert_attacker(n);
  path_positions[p + 1]->mover = MOVER_MARK;
  if (trace_level > 0) {
    for (Node* k = n->first_child; k; k = k->next_sibling) expand_child(k, p);
    store_attacker(n);
    return;
  }
  if (!search_children(n, p)) return;
  settle_distance(n);
  store_attacker(n);
  if (node_disproved(n)) release_escape_children(n);
}
