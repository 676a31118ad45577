// Attack and check scans, legality of moves, the several-royals rule, the
// no-legal-move tests and the move classifier.
#include <algorithm>
#include <cstring>

#include "attack_sets.h"
#include "board.h"
#include "pieces.h"
#include "run_state.h"

uint8_t quiet_moves_allowed = 0;
SquareSet reach_sets[2][CODE_COUNT][SQUARE_SLOTS];

namespace {

// What a scan from one side's pieces looks for.
struct SideRule {
  int table;           // TBL_ATTACKER or TBL_DEFENDER
  uint8_t enemy;       // side bit of the pieces it attacks
  uint8_t own_lion;    // cell of its own Lion 19
  uint8_t own_lion2;   // cell of its own Lion 48
  uint8_t check_bit;   // set when an enemy royal is attacked
  uint8_t other_check_bit;
  uint8_t lion_bit;
  uint8_t lion2_bit;
};

constexpr SideRule ATTACKER_RULE = {
    TBL_ATTACKER,          SIDE_DEFENDER,         SIDE_ATTACKER | CODE_LION,
    SIDE_ATTACKER | CODE_LION2, DEFENDER_CHECKED, ATTACKER_CHECKED,
    ATTACKER_LION_GUARDED, ATTACKER_LION2_GUARDED};
constexpr SideRule DEFENDER_RULE = {
    TBL_DEFENDER,          SIDE_ATTACKER,         SIDE_DEFENDER | CODE_LION,
    SIDE_DEFENDER | CODE_LION2, ATTACKER_CHECKED, DEFENDER_CHECKED,
    DEFENDER_LION_GUARDED, DEFENDER_LION2_GUARDED};

inline bool is_royal_code(int code) {
  return piece_info[code]->piece_flags & KF_ROYAL;
}

inline bool is_royal_of(uint8_t cell, uint8_t side) {
  return (cell & side) && is_royal_code(cell & CODE_MASK);
}

// First square of the ray from t on that holds neither nothing nor a pit.
inline const uint8_t* first_stop(const uint8_t* board, const uint8_t* t) {
  while (*t != 255 && (board[*t] == CELL_EMPTY || board[*t] == CELL_PIT)) t++;
  return t;
}

inline uint8_t own_lion_bits(uint8_t cell, const SideRule& r) {
  if (cell == r.own_lion) return r.lion_bit;
  if (cell == r.own_lion2) return r.lion2_bit;
  return 0;
}

void step_marks(Position* p, int square, int code, const SideRule& r) {
  uint8_t status = p->attack_status;
  for (const uint8_t* t = step_targets[r.table][code][square]; *t != 255; t++) {
    const uint8_t cell = p->board[*t];
    if (is_royal_of(cell, r.enemy))
      status |= r.check_bit;
    else
      status |= own_lion_bits(cell, r);
  }
  p->attack_status = status;
}

// Marks of one ray; an enemy Lion is looked through, since a slider behind
// it would recapture on an own Lion taken by it.
uint8_t ray_marks(const uint8_t* board, const uint8_t* t, const SideRule& r) {
  t = first_stop(board, t);
  if (*t == 255) return 0;
  const uint8_t cell = board[*t];
  if (!(cell & r.enemy)) return own_lion_bits(cell, r);
  if (is_royal_code(cell & CODE_MASK)) return r.check_bit;
  if (!is_lion_code(cell & CODE_MASK)) return 0;
  t = first_stop(board, t + 1);
  return *t == 255 ? 0 : own_lion_bits(board[*t], r);
}

void slide_marks(Position* p, int square, int code, const SideRule& r) {
  uint8_t status = p->attack_status;
  for (uint8_t* const* ray = slide_rays[r.table][code][square]; *ray; ray++)
    status |= ray_marks(p->board, *ray, r);
  p->attack_status = status;
}

inline int note_check(Position* p, const SideRule& r) {
  p->attack_status |= r.check_bit;
  return (p->attack_status & r.other_check_bit) ? -1 : 1;
}

int step_checks(Position* p, int square, int code, const SideRule& r) {
  for (const uint8_t* t = step_targets[r.table][code][square]; *t != 255; t++)
    if (is_royal_of(p->board[*t], r.enemy)) return note_check(p, r);
  return 0;
}

int slide_checks(Position* p, int square, int code, const SideRule& r) {
  for (uint8_t* const* ray = slide_rays[r.table][code][square]; *ray; ray++) {
    const uint8_t* t = first_stop(p->board, *ray);
    if (*t != 255 && is_royal_of(p->board[*t], r.enemy)) return note_check(p, r);
  }
  return 0;
}

}  // namespace

void attacker_step_marks(Position* p, int square, int code) {
  step_marks(p, square, code, ATTACKER_RULE);
}
void attacker_slide_marks(Position* p, int square, int code) {
  slide_marks(p, square, code, ATTACKER_RULE);
}
void defender_step_marks(Position* p, int square, int code) {
  step_marks(p, square, code, DEFENDER_RULE);
}
void defender_slide_marks(Position* p, int square, int code) {
  slide_marks(p, square, code, DEFENDER_RULE);
}
int attacker_step_checks(Position* p, int square, int code) {
  return step_checks(p, square, code, ATTACKER_RULE);
}
int attacker_slide_checks(Position* p, int square, int code) {
  return slide_checks(p, square, code, ATTACKER_RULE);
}
int defender_step_checks(Position* p, int square, int code) {
  return step_checks(p, square, code, DEFENDER_RULE);
}
int defender_slide_checks(Position* p, int square, int code) {
  return slide_checks(p, square, code, DEFENDER_RULE);
}
void noop_marks(Position*, int, int) {}
int noop_checks(Position*, int, int) { return 0; }

namespace {

// The Lions' protection: the guarded bit of a Lion code is set when some
// Lion of the side with that code is guarded by another piece of the side.
void mark_lion_guards(Position* p, const BoardScan& scan, int side) {
  const uint8_t lion_bit = side == TBL_ATTACKER ? ATTACKER_LION_GUARDED : DEFENDER_LION_GUARDED;
  const uint8_t lion2_bit = side == TBL_ATTACKER ? ATTACKER_LION2_GUARDED : DEFENDER_LION2_GUARDED;
  SquareSet lions = scan.lions[side];
  for (int lion; (lion = take_lowest(lions)) != NO_SQUARE;) {
    const uint8_t bit = (p->board[lion] & CODE_MASK) == CODE_LION ? lion_bit : lion2_bit;
    if (!(p->attack_status & bit) && lion_guarded(p, scan, side, lion)) p->attack_status |= bit;
  }
}

// The full status from the position's scan; the last royal of a side in
// square order is its royal square. A check bit in known_clear is known to
// be clear and is not looked for.
void status_from_scan(Position* p, const BoardScan& scan, uint8_t known_clear) {
  for (int side = TBL_ATTACKER; side <= TBL_DEFENDER; side++) {
    const int royal = highest_square(scan.royals[side]);
    if (royal != NO_SQUARE) (side == TBL_ATTACKER ? p->attacker_royal : p->defender_royal) = royal;
  }
  if (!(known_clear & DEFENDER_CHECKED) && gives_check(p, scan, TBL_ATTACKER))
    p->attack_status |= DEFENDER_CHECKED;
  if (!(known_clear & ATTACKER_CHECKED) && gives_check(p, scan, TBL_DEFENDER))
    p->attack_status |= ATTACKER_CHECKED;
  if (!square_set_empty(scan.lions[TBL_ATTACKER])) p->attack_status |= ATTACKER_LION_GUARDS_DUE;
  if (!square_set_empty(scan.lions[TBL_DEFENDER])) p->attack_status |= DEFENDER_LION_GUARDS_DUE;
}

}  // namespace

uint8_t lion_guard_bits(Position* p, int side) {
  const uint8_t due = side == TBL_ATTACKER ? ATTACKER_LION_GUARDS_DUE : DEFENDER_LION_GUARDS_DUE;
  if (p->attack_status & due) {
    p->attack_status &= ~due;
    mark_lion_guards(p, board_scan(p), side);
  }
  return side == TBL_ATTACKER ? p->attack_status & (ATTACKER_LION_GUARDED | ATTACKER_LION2_GUARDED)
                              : p->attack_status & (DEFENDER_LION_GUARDED | DEFENDER_LION2_GUARDED);
}

void compute_attack_status(Position* p) { status_from_scan(p, board_scan(p), 0); }

void compute_child_status(const Position* parent, Position* child, int side) {
  status_from_scan(child, kept_child_scan(parent, child, side), 0);
}

namespace {

// Some enemy royal is within the piece's reach, blockers ignored.
bool reaches_enemy_royal(const Position* p, const BoardScan& scan, int side, int q) {
  SquareSet royals = scan.royals[1 - side];
  for (int royal; (royal = take_lowest(royals)) != NO_SQUARE;)
    if (piece_reaches(p, side, q, royal)) return true;
  return false;
}

}  // namespace

// The check handlers of the pieces that reach an enemy royal; a side's
// remaining pieces are skipped once its check bit is known.
void compute_check_status(Position* p) {
  const BoardScan& scan = board_scan(p);
  for (int side = TBL_ATTACKER; side <= TBL_DEFENDER; side++) {
    SquareSet pieces = scan.pieces[side];
    for (int q; (q = take_lowest(pieces)) != NO_SQUARE;) {
      if (!reaches_enemy_royal(p, scan, side, q)) continue;
      const int code = p->board[q] & CODE_MASK;
      const PieceHandlers& h = piece_info[code]->handlers;
      int r;
      if (side == TBL_ATTACKER) {
        r = h.attacker_step_checks(p, q, code);
        if (r == 0) r = h.attacker_slide_checks(p, q, code);
      } else {
        r = h.defender_step_checks(p, q, code);
        if (r == 0) r = h.defender_slide_checks(p, q, code);
      }
      if (r < 0) return;
      if (r > 0) break;
    }
  }
}

// ---- Legality ----------------------------------------------------------------

namespace {

inline bool several_royals() { return rule_flags & RULE_SEVERAL_ROYALS; }

inline bool in_zone_of(int side, int square) {
  return side == TBL_ATTACKER ? in_attacker_zone(square) : in_defender_zone(square);
}

inline uint8_t checked_bit_of(int side) {
  return side == TBL_ATTACKER ? ATTACKER_CHECKED : DEFENDER_CHECKED;
}

Position legal_scratch;

// One trial of m; 1 when it was made and leaves the mover's royals unattacked.
// A made trial leaves the scan of legal_scratch in *scan.
int trial_is_safe(Position* p, Move* m, int side, int* made, BoardScan* scan) {
  *made = side == TBL_ATTACKER ? trial_attacker_move(p, m, &legal_scratch)
                               : trial_defender_move(p, m, &legal_scratch);
  if (!*made) return 0;
  child_scan(p, &legal_scratch, side, scan);
  return !gives_check(&legal_scratch, *scan, 1 - side);
}

int royals_survive_in(const Position* p, const BoardScan& scan, int side);

bool may_promote_elephant(const Move* m, int side) {
  return m->piece == CODE_DRUNK_ELEPHANT && (in_zone_of(side, m->to) || in_zone_of(side, m->from));
}

// The move context answers at once where an attacked royal decides: a
// Drunk Elephant's promotion under the several-royals rule is left to the
// trials, as it adds a royal.
int context_legal(Position* p, Move* m, int side) {
  const int attacked = royal_exposed_after(p, m);
  if (attacked <= 0) return attacked == 0 ? 1 : -1;
  if (!may_promote_elephant(m, side)) return 0;
  if (several_royals()) return -1;
  m->flags |= MOVE_PROMOTES;
  if (!royal_attacked_after(p, m)) return 1;
  m->flags = 0;
  return 0;
}

// A Drunk Elephant that cannot move safely is tried once more as a
// promoting move, since the Crown Prince adds a royal.
int move_legal(Position* p, Move* m, int side) {
  const int known = context_legal(p, m, side);
  if (known >= 0) return known;
  int made;
  BoardScan scan;
  if (trial_is_safe(p, m, side, &made, &scan)) return 1;
  if (may_promote_elephant(m, side)) {
    m->flags |= MOVE_PROMOTES;
    if (trial_is_safe(p, m, side, &made, &scan)) return 1;
    m->flags = 0;
  }
  return made && several_royals() && royals_survive_in(&legal_scratch, scan, side);
}

// The mover's royal is attacked and the several-royals rule does not save it.
bool own_royal_lost(Position* child, int side) {
  return (child->attack_status & checked_bit_of(side)) &&
         !(several_royals() && royals_survive(child, side));
}

}  // namespace

// A child keeps its scan for the tests and the classifier to come.
int accept_attacker_child(Position* parent, Position* child) {
  status_from_scan(child, kept_generated_child_scan(parent, child, TBL_ATTACKER), 0);
  if (own_royal_lost(child, TBL_ATTACKER)) return 0;
  if (!(child->attack_status & DEFENDER_CHECKED) && !quiet_moves_allowed) return 0;
  parent->live_children++;
  return 1;
}

namespace {

int accept_defender(Position* parent, Position* child, bool royals_safe) {
  status_from_scan(child, kept_generated_child_scan(parent, child, TBL_DEFENDER),
                   royals_safe ? DEFENDER_CHECKED : 0);
  if (own_royal_lost(child, TBL_DEFENDER)) return 0;
  parent->live_children++;
  return 1;
}

}  // namespace

int accept_defender_child(Position* parent, Position* child) {
  return accept_defender(parent, child, false);
}

int accept_safe_defender_child(Position* parent, Position* child) {
  return accept_defender(parent, child, true);
}

int attacker_move_legal(Position* p, Move* m) { return move_legal(p, m, TBL_ATTACKER); }
int defender_move_legal(Position* p, Move* m) { return move_legal(p, m, TBL_DEFENDER); }

// ---- Several royals ------------------------------------------------------------

namespace {

// Squares noted by the last board scan of the several-royals rule.
struct RoyalNotes {
  int royals;
  uint8_t king, prince, lion, lion2, eagle[2], falcon[2];
};

RoyalNotes royal_notes[2];

void note_second(uint8_t* pair, int square) {
  if (pair[0] == NO_SQUARE)
    pair[0] = square;
  else
    pair[1] = square;
}

void note_piece(RoyalNotes& n, int square, int code) {
  if (is_royal_code(code)) n.royals++;
  if (code == CODE_KING) n.king = square;
  if (code == CODE_PRINCE) n.prince = square;
  if (code == CODE_LION) n.lion = square;
  if (code == CODE_LION2) n.lion2 = square;
  if (code == CODE_SOARING_EAGLE) note_second(n.eagle, square);
  if (code == CODE_HORNED_FALCON) note_second(n.falcon, square);
}

// Notes the pieces on the squares, in square order, into fresh notes.
void note_squares(RoyalNotes& n, const Position* p, SquareSet squares) {
  n = {0, NO_SQUARE, NO_SQUARE, NO_SQUARE, NO_SQUARE, {NO_SQUARE, NO_SQUARE}, {NO_SQUARE, NO_SQUARE}};
  for (int s; (s = take_lowest(squares)) != NO_SQUARE;) note_piece(n, s, p->board[s] & CODE_MASK);
}

void note_pieces(const Position* p) {
  const BoardScan& scan = board_scan(p);
  for (int side = TBL_ATTACKER; side <= TBL_DEFENDER; side++)
    note_squares(royal_notes[side], p, scan.pieces[side]);
}

inline bool royals_on(const RoyalNotes& n, int a, int b) {
  return (n.king == a && n.prince == b) || (n.king == b && n.prince == a);
}

int falcon_threat(const RoyalNotes& n, int q, bool defender) {
  const int y = rank_index(q);
  if (defender) return y <= 9 && royals_on(n, q + 1, q + 2);
  return y >= 2 && royals_on(n, q - 1, q - 2);
}

// Eagles on the two outer files of each side are not considered.
int eagle_threat(const RoyalNotes& n, int q, bool defender) {
  const int x = file_index(q), y = rank_index(q);
  if (x < 2 || x > 9) return 0;
  if (defender)
    return y <= 9 && (royals_on(n, q + 13, q + 26) || royals_on(n, q - 11, q - 22));
  return y >= 2 && (royals_on(n, q - 13, q - 26) || royals_on(n, q + 11, q + 22));
}

// Threat of the piece on q against the enemy royals noted by note_pieces.
int threat_from(const Position* p, int q) {
  const uint8_t cell = p->board[q];
  if (!(cell & SIDE_MASK)) return 0;
  const bool defender = cell & SIDE_DEFENDER;
  const RoyalNotes& n = royal_notes[defender ? TBL_ATTACKER : TBL_DEFENDER];
  const int code = cell & CODE_MASK;
  if (is_lion_code(code)) return adjacent_board[q][n.king] || adjacent_board[q][n.prince];
  if (code == CODE_HORNED_FALCON) return falcon_threat(n, q, defender);
  if (code == CODE_SOARING_EAGLE) return eagle_threat(n, q, defender);
  return 0;
}

// The King and the Crown Prince are the royal pieces, so the side's own
// notes need only its royal squares; the enemy's pieces are noted only when
// the two stand side by side, where a Lion, Eagle or Falcon may take both.
int royals_survive_in(const Position* p, const BoardScan& scan, int side) {
  note_squares(royal_notes[side], p, scan.royals[side]);
  const RoyalNotes& own = royal_notes[side];
  if (own.royals <= 1) return 0;
  if (!adjacent_board[own.king][own.prince]) return 1;
  note_squares(royal_notes[1 - side], p, scan.pieces[1 - side]);
  const RoyalNotes& enemy = royal_notes[1 - side];
  const uint8_t threats[6] = {enemy.lion,      enemy.lion2,     enemy.eagle[0],
                              enemy.eagle[1],  enemy.falcon[0], enemy.falcon[1]};
  for (uint8_t q : threats)
    if (q != NO_SQUARE && threat_from(p, q)) return 0;
  return 1;
}

}  // namespace

int royals_survive(Position* p, int side) { return royals_survive_in(p, board_scan(p), side); }

int double_capture_threat(Position* p, int square) {
  note_pieces(p);
  return threat_from(p, square);
}

// ---- No legal move ---------------------------------------------------------------

namespace {

int piece_has_move(Position* p, int side, int square) {
  Move tmpl = NO_MOVE;
  tmpl.piece = p->board[square] & CODE_MASK;
  tmpl.from = square;
  const PieceHandlers& h = piece_info[tmpl.piece]->handlers;
  if (side == TBL_ATTACKER) return h.attacker_step_any(p, &tmpl) || h.attacker_slide_any(p, &tmpl);
  return h.defender_step_any(p, &tmpl) || h.defender_slide_any(p, &tmpl);
}

// In check, where a move that answers none of the checks is illegal, a
// piece that is not and cannot become royal and reaches none of the
// answers has no move.
bool cannot_answer(const Position* p, int side, int square, bool answers_decide, const SquareSet& answers) {
  if (!answers_decide) return false;
  const int code = p->board[square] & CODE_MASK;
  return never_royal(code) && reaches_no_answer(side, code, square, answers);
}

// A lone royal's step to a square left unattacked is a legal move under
// every rule set.
bool lone_royal_escapes(const Position* p, int side) {
  const BoardScan& scan = board_scan(p);
  const int royal = lone_royal_of(scan, side);
  return royal != NO_SQUARE && royal_steps_to_safety(p, scan, side, royal);
}

// The royal pieces are tried first: in check they are the likeliest to
// have a move. A lone royal's step to a safe square settles it before the
// move context is loaded.
int side_has_move(Position* p, int side) {
  if (lone_royal_escapes(p, side)) return 1;
  const BoardScan& scan = begin_moves(p, side);
  SquareSet royals = scan.royals[side];
  SquareSet others = scan.pieces[side];
  for (int w = 0; w < 3; w++) others.word[w] &= ~royals.word[w];
  const SquareSet& answers = context_answers();
  const bool answers_decide = context_answers_decide() && !square_set_empty(answers);
  int found = 0;
  for (int s; !found && (s = take_lowest(royals)) != NO_SQUARE;) found = piece_has_move(p, side, s);
  for (int s; !found && (s = take_lowest(others)) != NO_SQUARE;)
    found = !cannot_answer(p, side, s, answers_decide, answers) && piece_has_move(p, side, s);
  end_moves();
  return found;
}

}  // namespace

int no_defender_move_in_check(Position* p) {
  if (side_has_move(p, TBL_DEFENDER)) return 0;
  p->result_flags |= NO_MOVES_IN_CHECK;
  return 1;
}

int no_defender_move(Position* p) {
  if (side_has_move(p, TBL_DEFENDER)) return 0;
  p->result_flags |= NO_MOVES_AT_ALL;
  return 1;
}

int no_attacker_move(Position* p) { return !side_has_move(p, TBL_ATTACKER); }

// ---- Move classifier ---------------------------------------------------------------

namespace {

inline bool real_mark_handler(mark_handler h) { return h && h != noop_marks; }

}  // namespace

void add_step_squares(int side, int code, SquareSet* row) {
  for (int s = 0; s < BOARD_SQUARES; s++)
    for (const uint8_t* t = step_targets[side][code][s]; *t != 255; t++) square_set_add(row[s], *t);
}

void add_ray_squares(int side, int code, SquareSet* row) {
  for (int s = 0; s < BOARD_SQUARES; s++)
    for (uint8_t* const* ray = slide_rays[side][code][s]; *ray; ray++)
      for (const uint8_t* t = *ray; *t != 255; t++) square_set_add(row[s], *t);
}

namespace {

// Rows that hold the squares of an earlier fill; the others are zero, so a
// fill clears only what it rewrites or drops.
bool reach_rows_filled[2][CODE_COUNT];

// The row of a code of one side: cleared when an earlier fill wrote it,
// then filled when the code is a piece with that side's tables, from its
// kind's row for a withheld slot. A piece stands on the board only where
// its side's tables are built, so the other rows stay empty.
void fill_reach_row(int side, int code) {
  SquareSet* row = reach_sets[side][code];
  if (reach_rows_filled[side][code]) std::fill(row, row + SQUARE_SLOTS, SquareSet{});
  reach_rows_filled[side][code] = false;
  const PieceInfo* info = piece_info[code];
  if (!info || !(info->piece_flags & KF_PIECE) || !move_tables_built[side][code]) return;
  reach_rows_filled[side][code] = true;
  const int owner = tables_owner(code);
  if (owner < code && reach_rows_filled[side][owner]) {
    std::copy(reach_sets[side][owner], reach_sets[side][owner] + SQUARE_SLOTS, row);
    return;
  }
  const PieceHandlers& h = info->handlers;
  const bool attacker = side == TBL_ATTACKER;
  if (real_mark_handler(attacker ? h.attacker_step_marks : h.defender_step_marks)) add_step_squares(side, code, row);
  if (real_mark_handler(attacker ? h.attacker_slide_marks : h.defender_slide_marks)) add_ray_squares(side, code, row);
}

}  // namespace

void fill_reach_sets() {
  for (int side = TBL_ATTACKER; side <= TBL_DEFENDER; side++)
    for (int code = 1; code < CODE_COUNT; code++) fill_reach_row(side, code);
}

namespace {

// The control of a square by one side in the child, from the reach sets of
// the search's start: 2 when a piece that is not royal reaches it (blockers
// ignored), plus 1 when the King's reach from the side's royal square does.
// Only pieces on the squares some kind reaches it from are looked at.
int control_of(const Position* child, const BoardScan& scan, int side, int square) {
  const int royal = side == TBL_ATTACKER ? child->attacker_royal : child->defender_royal;
  const int by_royal = square_set_has(reach_sets[side][CODE_KING][royal], square) ? 1 : 0;
  const SquareSet& sources = reach_sources(square);
  SquareSet others = scan.pieces[side];
  for (int w = 0; w < 3; w++) others.word[w] &= sources.word[w] & ~scan.royals[side].word[w];
  for (int q; (q = take_lowest(others)) != NO_SQUARE;)
    if (square_set_has(reach_sets[side][child->board[q] & CODE_MASK][q], square)) return 2 + by_royal;
  return by_royal;
}

}  // namespace

void classify_attacker_move(Move* m, Position* child) {
  // Class by the defender's control of the destination, then the attacker's;
  // a square the defender does not control has one class either way.
  static const uint8_t CLASS_SUPPORTED[4] = {2, 1, 4, 3};
  static const uint8_t CLASS_UNSUPPORTED[4] = {2, 5, 7, 6};
  const BoardScan& scan = board_scan(child);
  const int d = control_of(child, scan, TBL_DEFENDER, m->to);
  const bool supported = d != 0 && control_of(child, scan, TBL_ATTACKER, m->to) != 0;
  m->order_class |= supported ? CLASS_SUPPORTED[d] : CLASS_UNSUPPORTED[d];
}

namespace {

inline bool next_to_royal(int square, int royal) {
  if (royal == NO_SQUARE) return false;
  const int dx = file_index(square) - file_index(royal);
  const int dy = rank_index(square) - rank_index(royal);
  return dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1;
}

uint8_t quiet_defender_class(const Move* m, Position* child) {
  const BoardScan& scan = board_scan(child);
  const int d = control_of(child, scan, TBL_DEFENDER, m->to);
  if (!next_to_royal(m->to, child->defender_royal)) return d ? 6 : 8;
  const bool attacked = control_of(child, scan, TBL_ATTACKER, m->to) > 1;
  if (d == 1) return attacked ? 9 : 4;
  return attacked ? 5 : 3;
}

}  // namespace

void classify_defender_move(Move* m, Position* child) {
  uint8_t order;
  if (m->captured != NO_PIECE)
    order = m->piece == CODE_KING ? 2 : 1;
  else if (m->piece == CODE_KING)
    order = 7;
  else
    order = quiet_defender_class(m, child);
  m->order_class |= order;
}
