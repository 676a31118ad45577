// Attacker move generation: the per-piece step and slide walks, the check
// pre-filter and the making of each accepted child.
#include <cstring>

#include "board.h"
#include "movegen.h"
#include "pieces.h"
#include "run_state.h"

namespace {

// The destinations of one piece, among those it reaches, where the check
// pre-filter passes a plain or a promoting move, and both together.
struct WalkTargets {
  SquareSet plain;
  SquareSet promoted;
  SquareSet either;
};

// One walk over a piece's destinations: it lists children, or with any set
// stops at the first legal move. With targets (the pre-filter loaded), the
// filter's answers are read from them and only destinations in either are
// tried: the others are exactly those the filter would drop.
struct AttackerWalk {
  ChildList* list;
  Position* p;
  int any;
  int banned;  // a non-Lion took a Lion on the last move
  int exempt;  // the square where a Lion may be taken all the same
  const WalkTargets* targets;
};

constexpr SquareSet EVERY_SQUARE = {{~0ull, ~0ull, ~0ull}};

// Defender royals of the position whose moves are being filtered. A move
// can give check only if it reaches one of them, opens a line to one of them,
// or one of them is attacked already (then nothing is filtered).
const Position* filter_position;
uint8_t filter_royals[BOARD_SQUARES];
int filter_royal_count;
int filter_open;

// The targets of the piece whose walk runs now.
WalkTargets walk_targets;

// By code, the squares from which the attacker piece reaches a square and
// the squares it reaches from one, blockers ignored, as reach_board has
// them; built again when a code's boards change, as a withheld slot's do
// when it is taken for another kind.
struct ReachIndex {
  SquareSet toward[BOARD_SQUARES];
  SquareSet from[BOARD_SQUARES];
};

ReachIndex reach_index[CODE_COUNT];
uint8_t** reach_index_source[CODE_COUNT];

const ReachIndex& reach_index_of(int code) {
  ReachIndex& index = reach_index[code];
  uint8_t** const boards = reach_board[code];
  if (reach_index_source[code] == boards) return index;
  index = ReachIndex{};
  // The boards are sparse: they are read eight cells at a time.
  for (int s = 0; s < BOARD_SQUARES; s++)
    for (int at = 0; at < BOARD_SQUARES; at += 8) {
      uint64_t cells;
      memcpy(&cells, boards[s] + at, sizeof cells);
      for (; cells; cells &= cells - 1) {
        const int t = at + __builtin_ctzll(cells) / 8;
        square_set_add(index.toward[t], s);
        square_set_add(index.from[s], t);
      }
    }
  reach_index_source[code] = boards;
  return index;
}

void load_filter(const Position* p, const BoardScan& scan) {
  filter_royal_count = 0;
  SquareSet royals = scan.royals[TBL_DEFENDER];
  for (int r; (r = take_lowest(royals)) != NO_SQUARE;) filter_royals[filter_royal_count++] = r;
  filter_open = gives_check(p, scan, TBL_ATTACKER);
  filter_position = p;
}

// The targets of the piece of code on from for moves without a middle
// square: every square when from is on a line to a royal, else the squares
// it reaches from which the piece, or its promoted code, reaches a royal.
void filter_targets(int code, int from, WalkTargets* out) {
  if (filter_open) {
    *out = {EVERY_SQUARE, EVERY_SQUARE, EVERY_SQUARE};
    return;
  }
  const bool promotes = piece_info[code]->piece_flags & KF_CAN_PROMOTE;
  SquareSet plain{}, promoted{};
  for (int i = 0; i < filter_royal_count; i++) {
    const int r = filter_royals[i];
    if (line_map[r][from]) {
      *out = {EVERY_SQUARE, EVERY_SQUARE, EVERY_SQUARE};
      return;
    }
    const SquareSet& toward = reach_index_of(code).toward[r];
    for (int w = 0; w < 3; w++) plain.word[w] |= toward.word[w];
    if (!promotes) continue;
    const SquareSet& promoted_toward = reach_index_of(code | PROMOTE_BIT).toward[r];
    for (int w = 0; w < 3; w++) promoted.word[w] |= promoted_toward.word[w];
  }
  const SquareSet& reach = reach_index_of(code).from[from];
  for (int w = 0; w < 3; w++) {
    out->plain.word[w] = plain.word[w] & reach.word[w];
    out->promoted.word[w] = promoted.word[w] & reach.word[w];
    out->either.word[w] = out->plain.word[w] | out->promoted.word[w];
  }
}

int filter_passes(int code, const Move* m) {
  if (filter_open) return 1;
  for (int i = 0; i < filter_royal_count; i++) {
    int r = filter_royals[i];
    if (reach_board[code][m->to][r] || line_map[r][m->from]) return 1;
    if (m->via != NO_SQUARE && line_map[r][m->via]) return 1;
  }
  return 0;
}

// Necessary condition for the child of m to have a defender royal in check,
// with code the moving piece's code on m->to. Only a generation pass keeps
// the filter loaded; a call from outside loads it afresh.
int may_give_check(const Position* p, int code, const Move* m) {
  if (filter_position == p) return filter_passes(code, m);
  BoardScan scan;
  scan_board(p, &scan);
  load_filter(p, scan);
  int passes = filter_passes(code, m);
  filter_position = nullptr;
  return passes;
}

// 1 when the moving piece may end on sq: empty, or an enemy it may take.
int may_land(const AttackerWalk* w, int sq) {
  uint8_t c = w->p->board[sq];
  if (c == CELL_EMPTY) return 1;
  if (!(c & SIDE_DEFENDER)) return 0;
  return !(w->banned && is_lion_code(c & CODE_MASK) && sq != w->exempt);
}

// A move that gives no check (while checks are required), or that leaves
// its royal attacked without the several-royals rule to save it, is refused
// before it is made. The answers found (-1 when not asked) are kept for the
// child's status.
bool refused_early(Position* p, const Move* m, int* checks, int* attacked) {
  *checks = *attacked = -1;
  if ((*attacked = royal_exposed_after(p, m)) == 1) return true;
  return !quiet_moves_allowed && (*checks = check_after(p, m)) == 0;
}

// Makes the child of m; keeps it when the move is allowed and accepted. A
// safe last move that gives no check is made light, without its scan and
// status; may_check false says the pre-filter found that m gives none.
void make_child(ChildList* list, Position* p, Move* m, int withhold, bool may_check) {
  int checks, attacked;
  if (refused_early(p, m, &checks, &attacked)) {
    refuse_child(list);
    return;
  }
  if (quiet_moves_allowed == QUIET_LAST_MOVE && attacked == 0)
    checks = may_check ? check_after(p, m) : 0;
  reserve_child_node(list);
  Position* n = alloc_position();
  bool kept;
  if (checks == 0) {
    kept = apply_light_attacker_move(p, m, n);
    if (kept) p->live_children++;
  } else {
    const bool noted = checks >= 0 || attacked >= 0;
    if (noted) note_child_checks(n, checks, attacked);
    kept = apply_attacker_move(p, m, n) && accept_attacker_child(p, n);
    if (noted) forget_child_checks();
  }
  if (kept) {
    if (withhold) {
      n->board[m->to] = withhold_promotion(n, m->to) | SIDE_ATTACKER;
      board_changed(n);
    }
    list->entry[list->count++] = {n, checks == 0};
    return;
  }
  free_position(n);
}

int touches_zone(const Move* m) {
  return in_attacker_zone(m->from) || in_attacker_zone(m->to);
}

// A withheld piece regains the right to promote by a capture, or as a Pawn
// or Lance reaching the far rank.
int promotion_possible(const Position* p, const Move* m) {
  const PieceInfo* info = piece_info[m->piece];
  if (!(info->piece_flags & KF_CAN_PROMOTE) || !touches_zone(m)) return 0;
  if (!(info->piece_flags & KF_WITHHELD)) return 1;
  if (p->board[m->to] & SIDE_DEFENDER) return 1;
  int kind = info->true_code;
  return (kind == CODE_PAWN || kind == CODE_LANCE) &&
         rank_index(m->to) == ATTACKER_FAR_RANK;
}

// The pre-filter's answer for the plain or the promoting move m: from the
// walk's targets when it has them, else from the filter itself.
bool filter_allows(const Position* p, const Move* m, const WalkTargets* targets, bool promoting) {
  if (targets) return square_set_has(promoting ? targets->promoted : targets->plain, m->to);
  return may_give_check(p, promoting ? (m->piece | PROMOTE_BIT) : m->piece, m);
}

// With quiet moves the pre-filter drops nothing: it only tells the last
// move's children that give no check.
void try_move(ChildList* list, Position* p, Move* m, int filtered, const WalkTargets* targets) {
  uint32_t kf = piece_info[m->piece]->piece_flags;
  int promotable = (kf & KF_CAN_PROMOTE) && touches_zone(m) && !(kf & KF_WITHHELD);
  if (!(promotable && (kf & KF_PROMOTE_ALWAYS))) {
    const bool may_check = !filtered || filter_allows(p, m, targets, false);
    if (may_check || quiet_moves_allowed) {
      m->flags = 0;
      m->order_class = 0;
      make_child(list, p, m, promotable, may_check);
    }
    if (!promotion_possible(p, m)) return;
  }
  const bool may_check = !filtered || filter_allows(p, m, targets, true);
  if (!may_check && !quiet_moves_allowed) return;
  m->flags = MOVE_PROMOTES;
  m->order_class = 0;
  make_child(list, p, m, 0, may_check);
}

// The pre-filter runs for checks only and for the last move of a helpmate.
bool filter_loaded() { return quiet_moves_allowed != QUIET_MOVES; }

// Generates or tests one destination of a walk.
int visit(AttackerWalk* w, Move* m, int unfiltered) {
  if (w->any) {
    m->flags = 0;
    return attacker_move_legal(w->p, m);
  }
  if (unfiltered)
    try_move(w->list, w->p, m, 0, nullptr);
  else
    try_move(w->list, w->p, m, filter_loaded(), w->targets);
  return 0;
}

int step_walk(AttackerWalk* w, Move* m) {
  for (const uint8_t* t = step_targets[TBL_ATTACKER][m->piece][m->from]; *t != 255; t++) {
    if ((w->targets && !square_set_has(w->targets->either, *t)) || !may_land(w, *t)) continue;
    m->to = *t;
    if (visit(w, m, 0)) return 1;
  }
  return 0;
}

int unfiltered_slider(int k) {
  return k == CODE_HORNED_FALCON || k == CODE_SOARING_EAGLE || k == CODE_DRAGON_HORSE ||
         k == CODE_DRAGON_KING;
}

// Dragons promoting in the zone and the Falcon and Eagle skip the pre-filter.
int slide_unfiltered(const Move* m) {
  int k = m->piece;
  if (k == CODE_HORNED_FALCON || k == CODE_SOARING_EAGLE) return 1;
  return (k == CODE_DRAGON_HORSE || k == CODE_DRAGON_KING) && touches_zone(m);
}

// Walks one ray: pits are passed, the first piece or rock ends it.
int ray_walk(AttackerWalk* w, Move* m, const uint8_t* ray) {
  for (const uint8_t* t = ray; *t != 255; t++) {
    uint8_t c = w->p->board[*t];
    if (c == CELL_PIT) continue;
    if (!may_land(w, *t)) return 0;
    m->to = *t;
    const int unfiltered = slide_unfiltered(m);
    const bool tried = unfiltered || !w->targets || square_set_has(w->targets->either, *t);
    if (tried && visit(w, m, unfiltered)) return 1;
    if (c != CELL_EMPTY) return 0;
  }
  return 0;
}

// By square, the squares beyond it along each of the eight lines out of it,
// the lines indexed by their square step through step_line.
constexpr int STEP_SPAN = 13;

struct LinesBeyond {
  int8_t step_line[2 * STEP_SPAN + 1];  // -1 for a difference that is no single step
  uint64_t line[BOARD_SQUARES][8][3];  // as the words of a square set
  constexpr LinesBeyond() : step_line(), line() {
    constexpr int DX[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
    constexpr int DY[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
    for (int8_t& d : step_line) d = -1;
    for (int d = 0; d < 8; d++) {
      step_line[12 * DX[d] + DY[d] + STEP_SPAN] = static_cast<int8_t>(d);
      for (int s = 0; s < BOARD_SQUARES; s++)
        for (int x = s / 12 + DX[d], y = s % 12 + DY[d]; x >= 0 && x < 12 && y >= 0 && y < 12;
             x += DX[d], y += DY[d])
          line[s][d][(x * 12 + y) >> 6] |= 1ull << ((x * 12 + y) & 63);
    }
  }
};
constexpr LinesBeyond LINES_BEYOND;

// A filtered ray whose whole line holds no target of the walk has nothing to
// try; rays of the sliders that skip the filter are always walked.
bool ray_has_targets(const AttackerWalk* w, const Move* m, const uint8_t* ray) {
  const int diff = ray[0] - m->from;
  if (ray[0] == 255 || diff < -STEP_SPAN || diff > STEP_SPAN) return true;
  const int d = LINES_BEYOND.step_line[diff + STEP_SPAN];
  if (d < 0) return true;
  const uint64_t* line = LINES_BEYOND.line[m->from][d];
  const SquareSet& either = w->targets->either;
  return (line[0] & either.word[0]) | (line[1] & either.word[1]) | (line[2] & either.word[2]);
}

int slide_walk(AttackerWalk* w, Move* m) {
  const bool skips = w->targets && !unfiltered_slider(m->piece);
  for (uint8_t* const* ray = slide_rays[TBL_ATTACKER][m->piece][m->from]; *ray; ray++)
    if ((!skips || ray_has_targets(w, m, *ray)) && ray_walk(w, m, *ray)) return 1;
  return 0;
}

// The targets of a walk made for p when a generation pass has the filter
// loaded for p and checks only are made; the last move of a helpmate asks
// the filter move by move, which is cheaper than the targets of every piece.
const WalkTargets* walk_targets_for(const Position* p) {
  return filter_position == p && !quiet_moves_allowed ? &walk_targets : nullptr;
}

AttackerWalk walk_of(ChildList* list, Position* p, int any, const WalkTargets* targets) {
  const int banned = lion_recapture_banned(p);
  return {list, p, any, banned, banned ? lion_recapture_exempt(p) : NO_SQUARE, targets};
}

}  // namespace

void try_attacker_move(ChildList* list, Position* p, Move* m) {
  try_move(list, p, m, filter_loaded(), nullptr);
}

SquareSet attacker_filter_targets(const Position* p, int from, int promoting) {
  BoardScan scan;
  scan_board(p, &scan);
  load_filter(p, scan);
  WalkTargets targets;
  filter_targets(p->board[from] & CODE_MASK, from, &targets);
  filter_position = nullptr;
  return promoting ? targets.promoted : targets.plain;
}

void list_attacker_moves(ChildList* list, Position* p) {
  const BoardScan& scan = begin_moves(p, TBL_ATTACKER);
  if (filter_loaded()) load_filter(p, scan);
  SquareSet pieces = scan.pieces[TBL_ATTACKER];
  for (int from; (from = take_lowest(pieces)) != NO_SQUARE;) {
    Move tmpl = NO_MOVE;
    tmpl.from = from;
    tmpl.piece = p->board[tmpl.from] & CODE_MASK;
    const PieceInfo* info = piece_info[tmpl.piece];
    // A piece none of whose destinations passes the filter is passed over,
    // unless its Lion steps or unfiltered slides still have to be walked.
    if (!quiet_moves_allowed) {
      filter_targets(tmpl.piece, from, &walk_targets);
      if (square_set_empty(walk_targets.either) && !(info->move_kinds & MK_LION) &&
          !unfiltered_slider(tmpl.piece))
        continue;
    }
    const PieceHandlers& h = info->handlers;
    h.attacker_step_moves(list, p, &tmpl);
    h.attacker_slide_moves(list, p, &tmpl);
  }
  filter_position = nullptr;
  end_moves();
}

void attacker_step_moves(ChildList* list, Position* p, const Move* tmpl) {
  Move m = *tmpl;
  AttackerWalk w = walk_of(list, p, 0, walk_targets_for(p));
  step_walk(&w, &m);
}

void attacker_slide_moves(ChildList* list, Position* p, const Move* tmpl) {
  Move m = *tmpl;
  AttackerWalk w = walk_of(list, p, 0, walk_targets_for(p));
  slide_walk(&w, &m);
}

int attacker_step_any(Position* p, const Move* tmpl) {
  Move m = *tmpl;
  AttackerWalk w = walk_of(nullptr, p, 1, nullptr);
  return step_walk(&w, &m);
}

int attacker_slide_any(Position* p, const Move* tmpl) {
  Move m = *tmpl;
  AttackerWalk w = walk_of(nullptr, p, 1, nullptr);
  return slide_walk(&w, &m);
}
