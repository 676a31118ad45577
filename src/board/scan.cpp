// Board scans: the pieces of a board by side, found eight cells at a time or
// taken over from the parent position; the relation of a piece to a square;
// checks; and the move context of the position whose moves are generated.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "attack_sets.h"
#include "board.h"
#include "pieces.h"
#include "run_state.h"

namespace {

// Cell classes of the scans, by cell byte.
constexpr uint8_t SC_PIECE = 0x01;
constexpr uint8_t SC_DEFENDER = 0x02;
constexpr uint8_t SC_ROYAL = 0x04;
constexpr uint8_t SC_LION = 0x08;

uint8_t scan_class[256];
bool scan_classes_built = false;

// Royalty never changes for a code that can stand on the board, so the
// classes are taken from the catalogue once.
void build_scan_classes() {
  for (int cell = 0; cell < 256; cell++) {
    const int code = cell & CODE_MASK;
    const int side = cell & SIDE_MASK;
    if (side != SIDE_ATTACKER && side != SIDE_DEFENDER) continue;
    uint8_t cls = SC_PIECE | (side == SIDE_DEFENDER ? SC_DEFENDER : 0);
    if (piece_info[code] && (piece_info[code]->piece_flags & KF_ROYAL)) cls |= SC_ROYAL;
    if (code == CODE_LION || code == CODE_LION2) cls |= SC_LION;
    scan_class[cell] = cls;
  }
  scan_classes_built = true;
}

// ---- Relations between a piece and a square ----------------------------------
// Every ray of the catalogue runs over adjacent squares along a file, rank
// or diagonal, so a displacement tells the relation.
uint8_t relation_rows[2][CODE_COUNT][DELTA_SLOTS];
bool relations_built = false;

// By square, the squares from which a piece of any kind and side could
// reach it: the only ones whose pieces need a look for an attack on it.
SquareSet near_sets[SQUARE_SLOTS];

// The lists of a square hold the displacements of the kind that stay on
// the board from it, rays cut at the edge. A displacement that stays on
// the board from some square does so from the corner it points away from,
// and a ray there is at least as long, so the four corners give every
// displacement that any square gives.
constexpr int CORNERS[4] = {square_of(0, 0), square_of(0, BOARD_RANKS - 1), square_of(BOARD_FILES - 1, 0),
                            square_of(BOARD_FILES - 1, BOARD_RANKS - 1)};

// A kind steps when it has step or Lion moves and slides when it has
// slides, as its handler slots are wired.
void build_relation_row(int side, int code) {
  uint8_t* row = relation_rows[side][code];
  relation_of[side][code] = row;
  const PieceInfo* info = piece_info[code];
  if (!info || (info->piece_flags & (KF_DEFINED | KF_PIECE)) != (KF_DEFINED | KF_PIECE) ||
      !move_tables_built[side][code])
    return;
  const bool steps = info->move_kinds & (MK_STEP | MK_LION);
  const bool slides = info->move_kinds & MK_SLIDE;
  for (int s : CORNERS) {
    if (steps)
      for (const uint8_t* t = step_targets[side][code][s]; *t != 255; t++) row[delta_of(s, *t)] |= REL_STEP;
    if (slides)
      for (uint8_t* const* ray = slide_rays[side][code][s]; *ray; ray++)
        for (const uint8_t* t = *ray; *t != 255; t++) row[delta_of(s, *t)] |= REL_SLIDE;
  }
}

void build_near_sets() {
  uint8_t any[DELTA_SLOTS] = {};
  for (int side = TBL_ATTACKER; side <= TBL_DEFENDER; side++)
    for (int code = 0; code < CODE_COUNT; code++)
      if (move_tables_built[side][code])
        for (int d = 0; d < DELTA_SLOTS; d++) any[d] |= relation_rows[side][code][d];
  for (int r = 0; r < BOARD_SQUARES; r++) near_sets[r] = SquareSet{};
  // Displacement by displacement: q = r - (dx, dy) wherever both are on the
  // board. A slot is (dx + 11) * 32 + dy + 11, with dy + 11 below 32.
  for (int d = 0; d < DELTA_SLOTS; d++) {
    if (!any[d]) continue;
    const int dx = d / 32 - 11, dy = d % 32 - 11;
    for (int x = std::max(0, dx); x < BOARD_FILES + std::min(0, dx); x++)
      for (int y = std::max(0, dy); y < BOARD_RANKS + std::min(0, dy); y++)
        square_set_add(near_sets[square_of(x, y)], square_of(x - dx, y - dy));
  }
}

void build_relations() {
  for (int side = TBL_ATTACKER; side <= TBL_DEFENDER; side++)
    for (int code = 0; code < CODE_COUNT; code++) build_relation_row(side, code);
  build_near_sets();
  relations_built = true;
}

// The pieces of a set that stand near enough to reach the square.
inline SquareSet near_pieces(SquareSet pieces, int square) {
  for (int w = 0; w < 3; w++) pieces.word[w] &= near_sets[square].word[w];
  return pieces;
}

inline void ensure_scan_tables() {
  if (!scan_classes_built) build_scan_classes();
  if (!relations_built) build_relations();
}

inline bool passable(uint8_t cell) { return cell == CELL_EMPTY || cell == CELL_PIT; }

// Every square strictly between the two is empty or a pit.
bool line_open(const uint8_t* board, int from, int to) {
  const int step = GEOMETRY.line_step[delta_of(from, to)];
  for (int t = from + step; t != to; t += step)
    if (!passable(board[t])) return false;
  return true;
}

// The piece on q (of side) attacks the square r.
inline bool piece_attacks(const uint8_t* board, int side, int q, int r) {
  const uint8_t rel = relation(board, side, q, r);
  if (rel & REL_STEP) return true;
  return (rel & REL_SLIDE) && line_open(board, q, r);
}

void remove_square(BoardScan* scan, int side, int square) {
  square_set_remove(scan->pieces[side], square);
  square_set_remove(scan->royals[side], square);
  square_set_remove(scan->lions[side], square);
}

// ---- Scan cache ----------------------------------------------------------------
// The scans of the positions met lately, by position. A scan derived for a
// child as it is made is kept under a number that the child carries until
// its board is written again (board_changed): two compares test it. Any
// other scan keeps a copy of its board and is tested against the board. The
// sanitizer build copies every board and checks numbered scans against it
// too, so that a board written without board_changed is caught.
constexpr int SCAN_CACHE_SLOTS = 256;

struct CachedScan {
  const Position* position;
  uint64_t number;  // 0: tested by its board
  BoardScan scan;
};

// The boards lie apart from the scans, so that the numbered scans written
// for every child made take fewer cache lines.
CachedScan scan_cache[SCAN_CACHE_SLOTS];
uint8_t scan_cache_boards[SCAN_CACHE_SLOTS][BOARD_SQUARES];
uint64_t last_scan_number = 0;

inline size_t cache_index(const Position* p) {
  return reinterpret_cast<uintptr_t>(p) / sizeof(Position) % SCAN_CACHE_SLOTS;
}

inline CachedScan& cache_slot(const Position* p) { return scan_cache[cache_index(p)]; }
inline uint8_t* slot_board(const Position* p) { return scan_cache_boards[cache_index(p)]; }

inline uint64_t scan_number_of(const Position* p) {
  return (uint64_t)p->scan_number_high << 32 | p->scan_number;
}

// Eight cells at a time, without a library call.
inline bool same_board(const uint8_t* a, const uint8_t* b) {
  uint64_t diff = 0;
  for (int i = 0; i < BOARD_SQUARES; i += 8) {
    uint64_t x, y;
    memcpy(&x, a + i, sizeof x);
    memcpy(&y, b + i, sizeof y);
    diff |= x ^ y;
  }
  return diff == 0;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool CHECK_NUMBERED_SCANS = true;
#else
constexpr bool CHECK_NUMBERED_SCANS = false;
#endif

const BoardScan* cached_scan(const Position* p) {
  const CachedScan& slot = cache_slot(p);
  if (slot.position != p) return nullptr;
  if (!slot.number) return same_board(slot_board(p), p->board) ? &slot.scan : nullptr;
  if (slot.number != scan_number_of(p)) return nullptr;
  if (CHECK_NUMBERED_SCANS && !same_board(slot_board(p), p->board)) {
    fprintf(stderr, "vorn: a board was written without board_changed\n");
    abort();
  }
  return &slot.scan;
}

void full_scan(const Position* p, BoardScan* scan) {
  *scan = BoardScan{};
  for (int base = 0; base < BOARD_SQUARES; base += 8) {
    uint64_t cells;
    memcpy(&cells, p->board + base, sizeof cells);
    // The top bit of every byte that is not zero.
    uint64_t filled = (((cells & 0x7f7f7f7f7f7f7f7full) + 0x7f7f7f7f7f7f7f7full) | cells) &
                      0x8080808080808080ull;
    while (filled) {
      const int s = base + (__builtin_ctzll(filled) >> 3);
      filled &= filled - 1;
      const uint8_t cls = scan_class[p->board[s]];
      if (!cls) continue;
      const int side = (cls & SC_DEFENDER) ? TBL_DEFENDER : TBL_ATTACKER;
      square_set_add(scan->pieces[side], s);
      if (cls & SC_ROYAL) square_set_add(scan->royals[side], s);
      if (cls & SC_LION) square_set_add(scan->lions[side], s);
    }
  }
}

// The slot of p, marked as holding the scan of p's board; the caller fills
// in the scan.
CachedScan& claim_slot(const Position* p) {
  CachedScan& slot = cache_slot(p);
  slot.position = p;
  slot.number = 0;
  memcpy(slot_board(p), p->board, BOARD_SQUARES);
  return slot;
}

// The same for a child being made, whose scan is derived from its parent's.
CachedScan& claim_numbered_slot(const Position* p) {
  CachedScan& slot = cache_slot(p);
  const uint64_t number = ++last_scan_number;
  slot.position = p;
  slot.number = number;
  p->scan_number = (uint32_t)number;
  p->scan_number_high = (uint16_t)(number >> 32);
  if (CHECK_NUMBERED_SCANS) memcpy(slot_board(p), p->board, BOARD_SQUARES);
  return slot;
}

}  // namespace

const uint8_t* relation_of[2][CODE_COUNT];

const BoardScan& board_scan(const Position* p) {
  ensure_scan_tables();
  if (const BoardScan* cached = cached_scan(p)) return *cached;
  CachedScan& slot = claim_slot(p);
  full_scan(p, &slot.scan);
  return slot.scan;
}

void scan_board(const Position* p, BoardScan* scan) { *scan = board_scan(p); }

namespace {

// The scan of a child made by side with its last_move, from the parent's:
// the mover leaves from and stands on to, a royal or a Lion as its code
// there says; the other side loses what stood on to and on via.
void derive_scan(const BoardScan& parent, const Position* child, int side, BoardScan* out) {
  const Move& m = child->last_move;
  const uint8_t cls = scan_class[child->board[m.to]];
  const int enemy = 1 - side;
  if (out != &parent) *out = parent;
  remove_square(out, side, m.from);
  square_set_add(out->pieces[side], m.to);
  if (cls & SC_ROYAL) square_set_add(out->royals[side], m.to);
  if (cls & SC_LION) square_set_add(out->lions[side], m.to);
  remove_square(out, enemy, m.to);
  if (m.via != NO_SQUARE) remove_square(out, enemy, m.via);
}

}  // namespace

namespace {

[[gnu::noinline]] int royal_in_reach(const Position* p, const BoardScan& scan, int side) {
  SquareSet royals = scan.royals[1 - side];
  for (int royal; (royal = take_lowest(royals)) != NO_SQUARE;) {
    SquareSet pieces = near_pieces(scan.pieces[side], royal);
    for (int q; (q = take_lowest(pieces)) != NO_SQUARE;)
      if (piece_attacks(p->board, side, q, royal)) return 1;
  }
  return 0;
}

}  // namespace

namespace {

// The checks of the child being made, by the side giving them, as the move
// context found them for its move: 0 or 1, -1 when not asked.
struct ChildChecks {
  const Position* child;
  int8_t by_side[2];
};

ChildChecks child_checks = {nullptr, {-1, -1}};

}  // namespace

void note_child_checks(const Position* child, int by_attacker, int by_defender) {
  child_checks = {child, {static_cast<int8_t>(by_attacker), static_cast<int8_t>(by_defender)}};
}

void forget_child_checks() { child_checks.child = nullptr; }

// Called for every child made, often for a side whose enemy has no royal.
int gives_check(const Position* p, const BoardScan& scan, int side) {
  if (square_set_empty(scan.royals[1 - side])) return 0;
  if (p == child_checks.child && child_checks.by_side[side] >= 0) return child_checks.by_side[side];
  return royal_in_reach(p, scan, side);
}

int piece_reaches(const Position* p, int side, int from, int to) {
  return relation(p->board, side, from, to) != 0;
}

// Before the relations are built a slot's row is built from its own tables,
// which are its kind's.
void share_relations(int slot, int code) {
  if (!relations_built) return;
  for (int side = TBL_ATTACKER; side <= TBL_DEFENDER; side++)
    relation_of[side][slot] = relation_of[side][code];
}

// ---- Move context ------------------------------------------------------------------

namespace {

// The royals of one side in the context's position, each with the pieces of
// the other side that reach it (blockers ignored): only these can attack it
// while it stays where it is. More royals than WATCH_ROYALS_MAX are watched
// by trying every piece.
constexpr int WATCH_ROYALS_MAX = 4;

struct RoyalWatch {
  int count;
  uint8_t royal[WATCH_ROYALS_MAX];
  SquareSet reaching[WATCH_ROYALS_MAX];
};

// The position whose moves are generated or tested, for its side to move:
// its scan, the watch over both sides' royals (the other side's made when a
// check is first asked for), whether a royal of the side to move is
// attacked, the squares from which a move could uncover a line to one of
// those royals (with the royals' own squares), and, in check, the squares
// of the checking pieces and between them and the royals they attack: a
// move that neither ends nor takes on one of them answers no check.
// lone_royal is the royal of the side to move when it has exactly one.
struct MoveContext {
  const Position* position;
  int side;
  BoardScan scan;
  RoyalWatch watch[2];
  bool in_check;
  SquareSet exposed;
  SquareSet answers;
  int lone_royal;
  bool enemy_watched;  // the watch over the other side's royals is made
  // The pieces that attack each watched royal of the other side once the
  // piece on openers_from has left it (by a step, or along a line), found
  // once for the moves of that piece.
  int openers_from;
  SquareSet step_openers[WATCH_ROYALS_MAX];
  SquareSet line_openers[WATCH_ROYALS_MAX];
};

MoveContext context;

// Every square on a file, rank or diagonal through the square, by square.
SquareSet line_sets[SQUARE_SLOTS];
bool line_sets_built = false;

void build_line_sets() {
  for (int s = 0; s < BOARD_SQUARES; s++)
    for (int t = 0; t < BOARD_SQUARES; t++)
      if (GEOMETRY.line_step[delta_of(s, t)]) square_set_add(line_sets[s], t);
  line_sets_built = true;
}

void watch_royals(const Position* p, int victim) {
  RoyalWatch& w = context.watch[victim];
  const int attacker = 1 - victim;
  w.count = 0;
  SquareSet royals = context.scan.royals[victim];
  for (int royal; (royal = take_lowest(royals)) != NO_SQUARE;) {
    if (w.count == WATCH_ROYALS_MAX) {
      w.count = WATCH_ROYALS_MAX + 1;
      return;
    }
    const int i = w.count++;
    w.royal[i] = royal;
    w.reaching[i] = SquareSet{};
    SquareSet pieces = near_pieces(context.scan.pieces[attacker], royal);
    for (int q; (q = take_lowest(pieces)) != NO_SQUARE;)
      if (relation(p->board, attacker, q, royal)) square_set_add(w.reaching[i], q);
  }
}

// A square seen on the board of the context's position after m.
inline bool passable_after(const uint8_t* board, const Move* m, int square) {
  if (square == m->to) return false;
  return square == m->from || square == m->via || passable(board[square]);
}

bool line_open_after(const uint8_t* board, const Move* m, int from, int to) {
  const int step = GEOMETRY.line_step[delta_of(from, to)];
  for (int t = from + step; t != to; t += step)
    if (!passable_after(board, m, t)) return false;
  return true;
}

// The mover's code on m->to after the move, for its relations and royalty
// (a withheld slot reaches what its kind does).
int code_after(const Move* m) {
  if (!(m->flags & MOVE_PROMOTES)) return m->piece;
  const PieceInfo* info = piece_info[m->piece];
  const int kind = (info->piece_flags & KF_WITHHELD) ? info->true_code : m->piece;
  return kind | PROMOTE_BIT;
}

inline bool lands_royal(const Move* m) { return scan_class[SIDE_ATTACKER | code_after(m)] & SC_ROYAL; }

// The piece of side with that code on q attacks r on the board after m.
inline bool attacks_after(const uint8_t* board, const Move* m, int side, int code, int q, int r) {
  const uint8_t rel = relation_of[side][code][delta_of(q, r)];
  return (rel & REL_STEP) || ((rel & REL_SLIDE) && line_open_after(board, m, q, r));
}

// The pieces (or royals) of a side after m by the context's side to move.
SquareSet after_move(SquareSet set, int side, const Move* m, bool lands) {
  if (side == context.side) {
    square_set_remove(set, m->from);
    if (lands) square_set_add(set, m->to);
  } else {
    square_set_remove(set, m->to);
    square_set_remove(set, m->via);
  }
  return set;
}

// A royal of victim is attacked after m: every piece of the other side
// tried against every royal.
bool attacked_by_any(const Move* m, int victim) {
  const uint8_t* board = context.position->board;
  const int attacker = 1 - victim;
  const int mover_code = code_after(m);
  SquareSet royals = after_move(context.scan.royals[victim], victim, m, lands_royal(m));
  const SquareSet pieces = after_move(context.scan.pieces[attacker], attacker, m, true);
  for (int royal; (royal = take_lowest(royals)) != NO_SQUARE;) {
    SquareSet rest = near_pieces(pieces, royal);
    for (int q; (q = take_lowest(rest)) != NO_SQUARE;) {
      const int code = (attacker == context.side && q == m->to) ? mover_code : board[q] & CODE_MASK;
      if (attacks_after(board, m, attacker, code, q, royal)) return true;
    }
  }
  return false;
}

// The lone royal of the side to move goes to m->to: every piece of the
// other side, but the one taken there, against that square.
bool lone_royal_attacked_on(const Move* m) {
  const uint8_t* board = context.position->board;
  const int attacker = 1 - context.side, to = m->to;
  const SquareSet& pieces = context.scan.pieces[attacker];
  const SquareSet& near = near_sets[to];
  for (int w = 0; w < 3; w++)
    for (uint64_t bits = pieces.word[w] & near.word[w]; bits; bits &= bits - 1) {
      const int q = w * 64 + __builtin_ctzll(bits);
      if (q != to && attacks_after(board, m, attacker, board[q] & CODE_MASK, q, to)) return true;
    }
  return false;
}

// The same from the watch, for royals that stay where they are: the pieces
// that reach a royal, less those m takes, and the mover from its new square.
bool attacked_after(const Move* m, int victim) {
  const RoyalWatch& w = context.watch[victim];
  const bool own = victim == context.side;
  if (own && m->from == context.lone_royal) return lone_royal_attacked_on(m);
  if (w.count > WATCH_ROYALS_MAX ||
      (own && (square_set_has(context.scan.royals[victim], m->from) || lands_royal(m))))
    return attacked_by_any(m, victim);
  const uint8_t* board = context.position->board;
  const int attacker = 1 - victim;
  for (int i = 0; i < w.count; i++) {
    const int royal = w.royal[i];
    if (!own && (royal == m->to || royal == m->via)) continue;
    SquareSet reaching = w.reaching[i];
    if (own) {
      square_set_remove(reaching, m->to);
      square_set_remove(reaching, m->via);
    } else {
      square_set_remove(reaching, m->from);
      if (attacks_after(board, m, attacker, code_after(m), m->to, royal)) return true;
    }
    for (int q; (q = take_lowest(reaching)) != NO_SQUARE;)
      if (attacks_after(board, m, attacker, board[q] & CODE_MASK, q, royal)) return true;
  }
  return false;
}

// The square t lies strictly between q and r on the line from q to r.
inline bool strictly_between(int q, int r, int t) {
  const int qr = delta_of(q, r), qt = delta_of(q, t);
  return GEOMETRY.line_step[qt] == GEOMETRY.line_step[qr] &&
         GEOMETRY.line_length[qt] < GEOMETRY.line_length[qr];
}

// The openers of the piece on from: the reaching pieces but itself that
// attack a royal with from empty and the rest of the board as it stands.
[[gnu::noinline]] void find_openers(int from) {
  const RoyalWatch& w = context.watch[1 - context.side];
  const uint8_t* board = context.position->board;
  const int attacker = context.side;
  Move vacated = NO_MOVE;
  vacated.from = from;
  for (int i = 0; i < w.count; i++) {
    const int royal = w.royal[i];
    context.step_openers[i] = context.line_openers[i] = SquareSet{};
    SquareSet reaching = w.reaching[i];
    square_set_remove(reaching, from);
    for (int q; (q = take_lowest(reaching)) != NO_SQUARE;) {
      const uint8_t rel = relation(board, attacker, q, royal);
      if (rel & REL_STEP)
        square_set_add(context.step_openers[i], q);
      else if (line_open_after(board, &vacated, q, royal))
        square_set_add(context.line_openers[i], q);
    }
  }
  context.openers_from = from;
}

// A royal of the other side is attacked after m, a move without a middle
// square: by the mover from its new square, or by a piece whose attack the
// move opens or leaves open and does not close again by ending on its line.
bool check_by_opening(const Move* m) {
  const RoyalWatch& w = context.watch[1 - context.side];
  if (context.openers_from != m->from) find_openers(m->from);
  const uint8_t* board = context.position->board;
  const int mover_code = code_after(m);
  for (int i = 0; i < w.count; i++) {
    const int royal = w.royal[i];
    if (royal == m->to) continue;
    if (!square_set_empty(context.step_openers[i])) return true;
    if (attacks_after(board, m, context.side, mover_code, m->to, royal)) return true;
    SquareSet lined = context.line_openers[i];
    for (int q; (q = take_lowest(lined)) != NO_SQUARE;)
      if (!strictly_between(q, royal, m->to)) return true;
  }
  return false;
}

void add_line(SquareSet& set, int from, int to) {
  const int step = GEOMETRY.line_step[delta_of(from, to)];
  for (int t = from + step; t != to; t += step) square_set_add(set, t);
}

// The watch over the royals of the side to move, in one pass with the checks
// against them (as answers) and the squares on lines through them; the
// checks against royals beyond the watch's room are found the same way.
void watch_own_royals(const Position* p) {
  const int victim = context.side, attacker = 1 - victim;
  RoyalWatch& w = context.watch[victim];
  context.in_check = false;
  context.answers = SquareSet{};
  context.exposed = SquareSet{};
  int count = 0;
  SquareSet royals = context.scan.royals[victim];
  for (int royal; (royal = take_lowest(royals)) != NO_SQUARE; count++) {
    for (int k = 0; k < 3; k++) context.exposed.word[k] |= line_sets[royal].word[k];
    square_set_add(context.exposed, royal);
    SquareSet* reaching = nullptr;
    if (count < WATCH_ROYALS_MAX) {
      w.royal[count] = royal;
      reaching = &w.reaching[count];
      *reaching = SquareSet{};
    }
    SquareSet pieces = near_pieces(context.scan.pieces[attacker], royal);
    for (int q; (q = take_lowest(pieces)) != NO_SQUARE;) {
      const uint8_t rel = relation(p->board, attacker, q, royal);
      if (!rel) continue;
      if (reaching) square_set_add(*reaching, q);
      const bool by_step = rel & REL_STEP;
      if (!by_step && !line_open(p->board, q, royal)) continue;
      context.in_check = true;
      square_set_add(context.answers, q);
      if (!by_step) add_line(context.answers, q, royal);
    }
  }
  w.count = count > WATCH_ROYALS_MAX ? WATCH_ROYALS_MAX + 1 : count;
  context.lone_royal = count == 1 ? w.royal[0] : NO_SQUARE;
}

}  // namespace

const BoardScan& begin_moves(const Position* p, int side) {
  if (!line_sets_built) build_line_sets();
  context.position = p;
  context.side = side;
  scan_board(p, &context.scan);
  watch_own_royals(p);
  context.enemy_watched = false;
  context.openers_from = NO_SQUARE;
  return context.scan;
}

void end_moves() { context.position = nullptr; }

const SquareSet& context_answers() { return context.answers; }

void child_scan(const Position* parent, const Position* child, int side, BoardScan* out) {
  if (context.position == parent) {
    derive_scan(context.scan, child, side, out);
    return;
  }
  ensure_scan_tables();
  if (const BoardScan* scan = cached_scan(parent))
    derive_scan(*scan, child, side, out);
  else
    scan_board(child, out);
}

const BoardScan& kept_child_scan(const Position* parent, const Position* child, int side) {
  if (context.position == parent) {
    BoardScan& out = claim_numbered_slot(child).scan;
    derive_scan(context.scan, child, side, &out);
    return out;
  }
  ensure_scan_tables();
  const BoardScan* scan = cached_scan(parent);
  if (!scan) return board_scan(child);
  BoardScan& out = claim_numbered_slot(child).scan;
  derive_scan(*scan, child, side, &out);
  return out;
}

const BoardScan& kept_generated_child_scan(const Position* parent, const Position* child, int side) {
  if (context.position != parent) return board_scan(child);
  BoardScan& out = claim_numbered_slot(child).scan;
  derive_scan(context.scan, child, side, &out);
  return out;
}

// A move of the royal itself, or a promotion to a royal, is always tried.
// Otherwise, in check, a move that answers none of the checks leaves the
// royal attacked; out of check, only a move from a square on a line through
// a royal (or from a royal's own square) can leave it attacked.
int royal_attacked_after(const Position* p, const Move* m) {
  if (context.position != p) return -1;
  if (context.in_check) {
    const bool royal_moves = square_set_has(context.scan.royals[context.side], m->from) || lands_royal(m);
    if (!royal_moves && !square_set_has(context.answers, m->to) &&
        !square_set_has(context.answers, m->via))
      return 1;
  } else if (!square_set_has(context.exposed, m->from) && !square_set_has(context.exposed, m->via) &&
             (!(m->flags & MOVE_PROMOTES) || !lands_royal(m))) {
    return 0;
  }
  return attacked_after(m, context.side);
}

// A move that leaves the side to move one royal loses the game when that
// royal is attacked, whatever the several-royals rule.
int royal_exposed_after(const Position* p, const Move* m) {
  if (!(rule_flags & RULE_SEVERAL_ROYALS)) return royal_attacked_after(p, m);
  if (context.position != p || context.lone_royal == NO_SQUARE || lands_royal(m)) return -1;
  return royal_attacked_after(p, m);
}

bool context_answers_decide() {
  return !(rule_flags & RULE_SEVERAL_ROYALS) || context.lone_royal != NO_SQUARE;
}

int check_after(const Position* p, const Move* m) {
  if (context.position != p) return -1;
  if (!context.enemy_watched) {
    watch_royals(p, 1 - context.side);
    context.enemy_watched = true;
  }
  if (m->via == NO_SQUARE && context.watch[1 - context.side].count <= WATCH_ROYALS_MAX)
    return check_by_opening(m);
  return attacked_after(m, 1 - context.side);
}
