// Variation pruning: the lines of the solution table are grouped by the
// position they end in, the main line is chosen, every other line is
// compared with it move by move and turned into a remark where it can be,
// and the remarks are printed after the search.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "console.h"
#include "json_report.h"
#include "html_report.h"
#include "messages.h"
#include "notation.h"
#include "progress.h"
#include "run_state.h"
#include "search.h"
#include "tree.h"

RemarkEntry* remark_table = nullptr;
int remark_last = -1;

static MateSeqInfo* line_at(int i) { return &mate_seq_table[i]; }

static bool same_keys(uint64_t a1, uint64_t d1, uint64_t a2, uint64_t d2) {
  return a1 == a2 && d1 == d2;
}

static bool same_end(const MateSeqInfo* a, const MateSeqInfo* b) {
  const Position* p = a->final_position;
  const Position* q = b->final_position;
  return same_keys(p->attacker_key, p->defender_key, q->attacker_key, q->defender_key);
}

// ---- Groups and the main line ------------------------------------------------

static void line_statistics(MateSeqInfo* r) {
  int count = 0, attacker = 0, defender = 0;
  int low_rank = BOARD_RANKS, high_rank = -1, low_file = BOARD_FILES, high_file = -1;
  for (int sq = 0; sq < BOARD_SQUARES; sq++) {
    const uint8_t c = r->final_position->board[sq];
    if (!c) continue;
    count++;
    const int value = (c & 0x1f) * 2 + ((c & PROMOTE_BIT) ? 5 : 0);
    if (c & SIDE_ATTACKER)
      attacker += value;
    else
      defender += value;
    const int rank = rank_index(sq), file = file_index(sq);
    if (rank < low_rank) low_rank = rank;
    if (rank > high_rank) high_rank = rank;
    if (file < low_file) low_file = file;
    if (file > high_file) high_file = file;
  }
  r->piece_count = (uint16_t)count;
  r->attacker_material = (uint16_t)attacker;
  r->defender_material = (uint16_t)defender;
  r->box_area = count ? (uint16_t)((high_rank - low_rank + 1) * (high_file - low_file + 1)) : 0;
}

// Ids in order of first appearance; lines ending in one position share
// one. Ids kept from an earlier pass stay and new ones come above them all.
static int assign_groups() {
  int g = 0;
  for (int i = 0; i <= mate_seq_last; i++)
    if (line_at(i)->mate_phase_id > g) g = line_at(i)->mate_phase_id;
  for (int i = 0; i <= mate_seq_last; i++) {
    MateSeqInfo* r = line_at(i);
    if (r->mate_phase_id == 0) r->mate_phase_id = (uint16_t)++g;
    for (int j = i + 1; j <= mate_seq_last; j++) {
      MateSeqInfo* s = line_at(j);
      if (s->mate_phase_id == 0 && same_end(r, s)) s->mate_phase_id = r->mate_phase_id;
    }
  }
  return g;
}

void check_phase_ids() {
  for (int i = 0; i <= mate_seq_last; i++) {
    if (line_at(i)->mate_phase_id > 0) continue;
    con_eprintf("\n%s(%d): msip->mate_phase_id > 0\n", __FILE__, __LINE__);
    exit_program(255);
  }
}

// The first line of each group represents it.
static void mark_representatives(int groups) {
  std::vector<uint8_t> seen((size_t)groups + 1, 0);
  for (int i = 0; i <= mate_seq_last; i++) {
    MateSeqInfo* r = line_at(i);
    if (seen[r->mate_phase_id]) {
      r->state |= MS_OTHER;
    } else {
      seen[r->mate_phase_id] = 1;
      r->state |= MS_REPRESENTATIVE;
    }
  }
}

// Fewer pieces, then a smaller box, more attacking and less defending
// material make the better line.
static bool better_line(const MateSeqInfo* a, const MateSeqInfo* b) {
  if (a->piece_count != b->piece_count) return a->piece_count < b->piece_count;
  if (a->box_area != b->box_area) return a->box_area < b->box_area;
  if (a->attacker_material != b->attacker_material)
    return a->attacker_material > b->attacker_material;
  return a->defender_material < b->defender_material;
}

// Puts the best representative first; returns the number of representatives.
static int choose_main_line() {
  int first = -1, best = -1, count = 0;
  for (int i = 0; i <= mate_seq_last; i++) {
    if (!(line_at(i)->state & MS_REPRESENTATIVE)) continue;
    count++;
    if (first < 0)
      first = best = i;
    else if (better_line(line_at(i), line_at(best)))
      best = i;
  }
  if (count >= 2 && best != first) exchange_lines(first, best);
  return count;
}

int group_lines() {
  for (int i = 0; i <= mate_seq_last; i++)
    if (!(line_at(i)->state & MS_DONE)) line_statistics(line_at(i));
  const int groups = assign_groups();
  check_phase_ids();
  mark_representatives(groups);
  return choose_main_line() >= 1 ? 1 : 0;
}

void exchange_lines(int i, int j) {
  const MateSeqInfo kept = mate_seq_table[i];
  mate_seq_table[i] = mate_seq_table[j];
  mate_seq_table[j] = kept;
  for (int e = 0; e <= remark_last; e++) {
    if (remark_table[e].line == i)
      remark_table[e].line = (int16_t)j;
    else if (remark_table[e].line == j)
      remark_table[e].line = (int16_t)i;
  }
}

// ---- Move comparison -----------------------------------------------------------

static Node* node_at(int line, int k) {
  if (line < 0 || line > mate_seq_last) return nullptr;
  return line_node(line_at(line), k);
}

int compare_moves(int a, int b, int k) {
  const Node* x = node_at(a, k);
  const Node* y = node_at(b, k);
  if (!x || !y) return -1;
  const Move& s = x->move;
  const Move& t = y->move;
  const bool rest = s.to == t.to && s.via == t.via && s.captured_via == t.captured_via &&
                    s.flags == t.flags && s.order_class == t.order_class;
  if (!rest) return 4;
  const bool piece = s.piece == t.piece, from = s.from == t.from;
  if (piece && from) return 0;
  if (from) return 2;
  if (piece) return 3;
  return 4;
}

// 1 when the two lines make the same moves over plies from .. to.
static bool plies_equal(int a, int b, int from, int to) {
  for (int k = from; k <= to; k++)
    if (compare_moves(a, b, k) != 0) return false;
  return true;
}

// The first ply from `from` to L at which the line stands where the main
// line stands; 0 when the line ends first.
static int meeting_ply(int line, int main, int from, int L) {
  for (int m = from; m <= L; m++) {
    const Node* x = node_at(line, m);
    if (!x) return 0;
    const Node* y = node_at(main, m);
    if (y && same_keys(x->attacker_key, x->defender_key, y->attacker_key, y->defender_key))
      return m;
  }
  return 0;
}

// ---- Remark table ----------------------------------------------------------------

static void make_remark_table() {
  if (remark_table) return;
  remark_table = (RemarkEntry*)calloc(RK_SLOTS, sizeof(RemarkEntry));
  if (!remark_table) memory_error_exit("変化別詰情報領域");
}

int add_remark(int line, uint16_t kind, int ply, int end_ply) {
  make_remark_table();
  for (int e = 0; e <= remark_last; e++) {
    const RemarkEntry* r = &remark_table[e];
    if (r->ply != ply || r->end_ply != end_ply) continue;
    if (r->line == line) return 0;
    if ((r->kind & ~RK_PRINTED) == kind && compare_moves(r->line, line, ply) == 0) return 0;
  }
  if (remark_last + 1 >= RK_SLOTS) return 0;
  remark_table[++remark_last] = {(int16_t)line, kind, (uint16_t)ply, (uint16_t)end_ply};
  return 1;
}

void clear_remarks() {
  if (remark_table) memset(remark_table, 0, RK_SLOTS * sizeof(RemarkEntry));
  remark_last = -1;
}

void free_remarks() {
  free(remark_table);
  remark_table = nullptr;
  remark_last = -1;
}

// ---- Finding the remarks -----------------------------------------------------------

static void mark_line(int line, uint16_t kind) { line_at(line)->remarks |= kind; }

// The main line of this pass: the first line printed before, else line 0.
static int main_line_index() {
  for (int i = 0; i <= mate_seq_last; i++)
    if (line_at(i)->state & MS_DONE) return i;
  return 0;
}

// The kind of a stretch from ply j to the meeting ply m on a line that
// ends where the main line ends.
static uint16_t stretch_kind(int k, int main, int j, int m, int d, int* end_ply) {
  *end_ply = 0;
  if (d == 2) return RK_INTERPOSITION;
  if (d == 3 && plies_equal(k, main, j + 1, m - 1)) return RK_CAPTURE_ORDER;
  *end_ply = m - 1;
  return RK_NONUNIQUE;
}

static void same_end_remarks(int k, int main, int L) {
  int j = 1;
  while (j <= L - 1) {
    const int d = compare_moves(k, main, j);
    if (d == 0) {
      j++;
      continue;
    }
    if (j == L - 1) {
      add_remark(k, RK_BEFORE_LAST, j, 0);
      mark_line(k, RK_BEFORE_LAST);
      return;
    }
    const int m = meeting_ply(k, main, j + 1, L);
    if (m == 0) {
      j++;
      continue;
    }
    int end_ply;
    const uint16_t kind = stretch_kind(k, main, j, m, d, &end_ply);
    add_remark(k, kind, j, end_ply);
    mark_line(k, kind);
    j = m + 1;
  }
}

// A line that agrees with the main line up to its last two plies.
static void last_moves_remark(int l, int main, int L) {
  if (line_at(l)->final_position->ply != line_at(main)->final_position->ply) return;
  if (L >= 2 && compare_moves(l, main, L - 1) != 0) {
    add_remark(l, RK_BEFORE_LAST, L - 1, 0);
    mark_line(l, RK_BEFORE_LAST);
  } else if (L >= 1 && compare_moves(l, main, L) != 0) {
    add_remark(l, RK_LAST_MOVE_COOK, L, 0);
    mark_line(l, RK_LAST_MOVE_COOK);
  }
}

// 1 when a line that left the main line at ply m with difference d comes
// back to it: the first meeting counts, and after another start square
// only when every move in between agrees.
static bool rejoins(int l, int main, int m, int d, int L) {
  const int g = meeting_ply(l, main, m + 1, L);
  if (g == 0) return false;
  return d == 2 || plies_equal(l, main, m + 1, g - 1);
}

static void different_end_remark(int l, int main, int L, int mode) {
  int m = 1, d = 0;
  for (; m <= L - 2; m++) {
    d = compare_moves(l, main, m);
    if (d != 0) break;
  }
  if (m > L - 2) {
    last_moves_remark(l, main, L);
    return;
  }
  if ((d == 2 || d == 3) && rejoins(l, main, m, d, L)) {
    const uint16_t kind = d == 2 ? RK_INTERPOSITION : RK_CAPTURE_ORDER;
    if (mode == 0 && add_remark(l, kind, m, 0)) mark_line(l, kind);
    return;
  }
  if (attacker_moves_at_ply(m)) {
    if (add_remark(l, RK_COOK, m, 0)) mark_line(l, RK_COOK);
    return;
  }
  if (mode != 0) return;
  add_remark(l, RK_VARIATION, m, 0);
  mark_line(l, RK_VARIATION);
}

static bool ends_with_main(int k, int main) {
  return same_end(line_at(k), line_at(main)) &&
         line_at(k)->final_position->ply == line_at(main)->final_position->ply;
}

void find_remarks(int mode) {
  if (mate_seq_last < 0) return;
  const int main = main_line_index();
  const int L = solution_length;
  make_remark_table();
  for (int k = 0; k <= mate_seq_last; k++) {
    if (k == main || (line_at(k)->state & MS_DONE) || !ends_with_main(k, main)) continue;
    if (L > 1) same_end_remarks(k, main, L);
  }
  for (int l = 0; l <= mate_seq_last; l++) {
    if (l == main || (line_at(l)->state & MS_DONE) || ends_with_main(l, main)) continue;
    different_end_remark(l, main, L, mode);
  }
  sort_remarks();
}

void prune_solutions(int mode) {
  const int found = group_lines();
  find_remarks(mode);
  if (mode == 0 && found)
    report_message(msg(MSG_PHASE_REMARK_REMOVAL), 1, 2, verbose_level >= 2 ? 1 : 0);
}

// ---- Order and printing --------------------------------------------------------------

static const Move* entry_move(const RemarkEntry* e) {
  const Node* n = node_at(e->line, e->ply);
  return n ? &n->move : nullptr;
}

// 1 when entry t goes before entry s: the earlier ply, then by squares,
// then the move without promotion before the one with it.
static bool goes_first(const RemarkEntry* t_entry, const RemarkEntry* s_entry) {
  if (t_entry->ply != s_entry->ply) return t_entry->ply < s_entry->ply;
  const Move* s = entry_move(s_entry);
  const Move* t = entry_move(t_entry);
  if (!s || !t) return false;
  if (t->from < s->from) return true;
  if (t->from > s->from) return t->to < s->to;
  if (t->to != s->to) return t->to < s->to;
  return t->piece == s->piece && (s->flags & MOVE_PROMOTES);
}

void sort_remarks() {
  for (int i = 0; i < remark_last; i++) {
    if (remark_table[i].kind & RK_PRINTED) continue;
    for (int j = i + 1; j <= remark_last; j++) {
      if (remark_table[j].kind & RK_PRINTED) continue;
      if (!goes_first(&remark_table[j], &remark_table[i])) continue;
      const RemarkEntry kept = remark_table[i];
      remark_table[i] = remark_table[j];
      remark_table[j] = kept;
    }
  }
}

// The ply's text of a cook, with the cook's own length when it runs past
// the length solved.
static void cook_text(const RemarkEntry* e, const Node* n, const char* move, char* text,
                      size_t size) {
  const int length = n->ply + n->distance;
  const int bound = shorter_found ? shorter_length : first_length;
  int used = snprintf(text, size, msg(MSG_REMARK_COOK), e->ply, move);
  if (length > bound) used += snprintf(text + used, size - used, msg(MSG_REMARK_COOK_LENGTH), length);
  snprintf(text + used, size - used, "\n");
}

static void nonunique_text(const RemarkEntry* e, const char* move, char* text, size_t size) {
  if (e->end_ply != 0) {
    snprintf(text, size, msg(MSG_REMARK_ORDER_SPAN), e->ply, move, e->end_ply);
    return;
  }
  const uint16_t kind = e->kind & ~RK_PRINTED;
  const char* why = kind == RK_CAPTURE_ORDER    ? msg(MSG_REMARK_CAPTURE_ORDER)
                    : kind == RK_INTERPOSITION ? msg(MSG_REMARK_INTERPOSITION)
                                               : "";
  snprintf(text, size, msg(MSG_REMARK_ORDER), e->ply, move, why);
}

static void remark_text(const RemarkEntry* e, const Node* n, const char* move, char* text,
                        size_t size) {
  const uint16_t kind = e->kind & ~RK_PRINTED;
  if (kind >= RK_NONUNIQUE)
    nonunique_text(e, move, text, size);
  else if (kind == RK_COOK)
    cook_text(e, n, move, text, size);
  else if (kind == RK_VARIATION)
    snprintf(text, size, msg(MSG_REMARK_VARIATION), e->ply, move);
  else if (kind == RK_BEFORE_LAST)
    snprintf(text, size, msg(MSG_REMARK_BEFORE_LAST), move);
  else
    snprintf(text, size, msg(MSG_REMARK_LAST_MOVE_DUAL), move);
}

// Prints the entry unless its line has no move at its ply:
// 1 when printed, and a cook printed counts in *cooks.
static int print_entry(RemarkEntry* e, int* cooks) {
  const Node* n = node_at(e->line, e->ply);
  if (!n) return 0;
  const Node* before = node_at(e->line, e->ply - 1);
  char move[SHORT_TEXT_SIZE];
  move_text_remark(&n->move, move, before ? &before->move : nullptr,
                   attacker_moves_at_ply(n->ply) ? 0 : 1);
  char text[160];
  remark_text(e, n, move, text, sizeof text);
  report_message(text, 1, 0, 1);
  json_note_remark(e->kind & ~RK_PRINTED, e->ply, e->end_ply, &n->move, move, n->ply + n->distance);
  html_add_remark(e->line, e->ply, text);
  if ((e->kind & ~RK_PRINTED) == RK_COOK) (*cooks)++;
  e->kind |= RK_PRINTED;
  return 1;
}

static bool first_pass_kind(uint16_t kind) {
  return kind >= RK_NONUNIQUE || kind == RK_COOK || kind == RK_VARIATION;
}

// One pass over the unprinted entries whose kind the test accepts.
static int print_pass(bool (*accepts)(uint16_t), int* cooks) {
  int printed = 0;
  for (int e = 0; e <= remark_last; e++) {
    RemarkEntry* r = &remark_table[e];
    if (!(r->kind & RK_PRINTED) && accepts(r->kind)) printed += print_entry(r, cooks);
  }
  return printed;
}

static bool before_last_kind(uint16_t kind) { return kind == RK_BEFORE_LAST; }
static bool last_move_kind(uint16_t kind) { return kind == RK_LAST_MOVE_COOK; }

int print_remarks() {
  int cooks = 0;
  int printed = print_pass(first_pass_kind, &cooks);
  printed += print_pass(before_last_kind, &cooks);
  printed += print_pass(last_move_kind, &cooks);
  if (printed) report_message("\n", 0, 0, 1);
  return cooks;
}
