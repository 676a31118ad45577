// Attack sets of the piece kinds by square, built once from the move tables,
// and the quick tests of the mate test and the defender's generator.
#include "attack_sets.h"

#include "movegen.h"
#include "pieces.h"

namespace {

AttackSets attack_rows[2][CODE_COUNT][BOARD_SQUARES];
const AttackSets* attack_row_of[2][CODE_COUNT];
// The defender's rows are built with the sources, the attacker's (which
// the generators do not ask for) only when asked.
bool attack_rows_built = false;
bool attacker_rows_built = false;

// Scratch rows of one kind while its steps and slides are gathered apart.
SquareSet gathered_steps[BOARD_SQUARES], gathered_slides[BOARD_SQUARES];

// Only a code whose tables of the side are built has rows of that side:
// the others never stand on the board for it.
bool kind_has_rows(int side, int code) {
  const PieceInfo* info = piece_info[code];
  return info && (info->piece_flags & (KF_DEFINED | KF_PIECE)) == (KF_DEFINED | KF_PIECE) &&
         move_tables_built[side][code];
}

// A kind steps when it has step or Lion moves and slides when it has
// slides, as its handler slots are wired.
bool kind_steps(int side, int code) {
  return kind_has_rows(side, code) && (piece_info[code]->move_kinds & (MK_STEP | MK_LION));
}

void build_attack_row(int side, int code) {
  AttackSets* row = attack_rows[side][code];
  attack_row_of[side][code] = row;
  if (!kind_has_rows(side, code)) return;
  const int owner = tables_owner(code);
  if (owner < code && kind_has_rows(side, owner)) {
    attack_row_of[side][code] = attack_row_of[side][owner];
    return;
  }
  const PieceInfo* info = piece_info[code];
  for (int s = 0; s < BOARD_SQUARES; s++) gathered_steps[s] = gathered_slides[s] = SquareSet{};
  if (kind_steps(side, code)) add_step_squares(side, code, gathered_steps);
  if (info->move_kinds & MK_SLIDE) add_ray_squares(side, code, gathered_slides);
  for (int s = 0; s < BOARD_SQUARES; s++) row[s] = {gathered_steps[s], gathered_slides[s]};
}

void build_attack_rows(int side) {
  for (int code = 0; code < CODE_COUNT; code++) build_attack_row(side, code);
}

inline const AttackSets& sets_of(int side, int code, int square) {
  return attack_row_of[side][code][square];
}

// The squares on a file, rank or diagonal through a square, and those from
// which some kind's step reaches it, by square; and the two together.
SquareSet line_squares[BOARD_SQUARES];
SquareSet step_sources[BOARD_SQUARES];
SquareSet sources_of[SQUARE_SLOTS];

// Square step from one square towards another on the same line.
inline int line_step(int from, int to) { return GEOMETRY.line_step[delta_of(from, to)]; }

void build_sources() {
  for (int s = 0; s < BOARD_SQUARES; s++)
    for (int dx = -1; dx <= 1; dx++)
      for (int dy = -1; dy <= 1; dy++) {
        if (dx == 0 && dy == 0) continue;
        int x = file_index(s) + dx, y = rank_index(s) + dy;
        for (; x >= 0 && x < BOARD_FILES && y >= 0 && y < BOARD_RANKS; x += dx, y += dy)
          square_set_add(line_squares[s], square_of(x, y));
      }
  // The step squares of the attack rows, of both sides, read from the lists.
  for (int side = TBL_ATTACKER; side <= TBL_DEFENDER; side++)
    for (int code = 0; code < CODE_COUNT; code++) {
      if (!kind_steps(side, code) || tables_owner(code) != code) continue;
      for (int s = 0; s < BOARD_SQUARES; s++)
        for (const uint8_t* t = step_targets[side][code][s]; *t != 255; t++) square_set_add(step_sources[*t], s);
    }
  for (int s = 0; s < BOARD_SQUARES; s++)
    for (int w = 0; w < 3; w++) sources_of[s].word[w] = line_squares[s].word[w] | step_sources[s].word[w];
}

void build_all() {
  build_attack_rows(TBL_DEFENDER);
  build_sources();
  attack_rows_built = true;
}

}  // namespace

bool never_royal(int code) {
  const PieceInfo* info = piece_info[code];
  if (info->piece_flags & KF_ROYAL) return false;
  if (!(info->piece_flags & KF_CAN_PROMOTE)) return true;
  const int kind = (info->piece_flags & KF_WITHHELD) ? info->true_code : code;
  return !(piece_info[kind | PROMOTE_BIT]->piece_flags & KF_ROYAL);
}

bool reaches_no_answer(int side, int code, int from, const SquareSet& answers) {
  const AttackSets& a = attack_sets(side, code, from);
  for (int w = 0; w < 3; w++)
    if ((a.step.word[w] | a.slide.word[w]) & answers.word[w]) return false;
  return true;
}

const SquareSet& reach_sources(int square) {
  if (!attack_rows_built) build_all();
  return sources_of[square];
}

namespace {

inline bool passable(uint8_t cell) { return cell == CELL_EMPTY || cell == CELL_PIT; }

// Every square strictly between the two is empty, a pit or vacated.
bool line_open(const uint8_t* board, int from, int to, int vacated) {
  const int step = line_step(from, to);
  for (int t = from + step; t != to; t += step)
    if (t != vacated && !passable(board[t])) return false;
  return true;
}

inline SquareSet set_and(const SquareSet& a, const SquareSet& b) {
  return {{a.word[0] & b.word[0], a.word[1] & b.word[1], a.word[2] & b.word[2]}};
}

// A piece of attacker, other than one standing on t, attacks t on the board
// with vacated emptied: by a step, or along an open line.
bool attacked_on(const uint8_t* board, const BoardScan& scan, int attacker, int t, int vacated) {
  SquareSet near = set_and(sources_of[t], scan.pieces[attacker]);
  square_set_remove(near, t);
  for (int q; (q = take_lowest(near)) != NO_SQUARE;) {
    const uint8_t rel = relation(board, attacker, q, t);
    if ((rel & REL_STEP) || ((rel & REL_SLIDE) && line_open(board, q, t, vacated))) return true;
  }
  return false;
}

}  // namespace

const AttackSets& attack_sets(int side, int code, int square) {
  if (!attack_rows_built) build_all();
  if (side == TBL_ATTACKER && !attacker_rows_built) {
    build_attack_rows(TBL_ATTACKER);
    attacker_rows_built = true;
  }
  return sets_of(side, code, square);
}

// Before the rows are built a slot's row is built from its own tables,
// which are its kind's.
void share_attack_sets(int slot, int code) {
  if (attack_rows_built) attack_row_of[TBL_DEFENDER][slot] = attack_row_of[TBL_DEFENDER][code];
  if (attacker_rows_built) attack_row_of[TBL_ATTACKER][slot] = attack_row_of[TBL_ATTACKER][code];
}

int lone_royal_of(const BoardScan& scan, int side) {
  SquareSet royals = scan.royals[side];
  const int royal = take_lowest(royals);
  return square_set_empty(royals) ? royal : NO_SQUARE;
}

// The royal's destinations that it may land on, one after the other, until
// one is attacked neither by a step nor along a line; a piece standing on
// one does not guard it, as the royal takes it there.
bool royal_steps_to_safety(const Position* p, const BoardScan& scan, int side, int royal) {
  if (!attack_rows_built) build_all();
  const uint8_t* board = p->board;
  const int code = board[royal] & CODE_MASK;
  const PieceHandlers& h = piece_info[code]->handlers;
  if (side == TBL_ATTACKER ? h.attacker_step_any != attacker_step_any
                           : h.defender_step_any != defender_step_any)
    return false;
  const int enemy = 1 - side;
  const uint8_t enemy_bit = side == TBL_ATTACKER ? SIDE_DEFENDER : SIDE_ATTACKER;
  for (const uint8_t* t = step_targets[side][code][royal]; *t != 255; t++) {
    const uint8_t cell = board[*t];
    if (cell != CELL_EMPTY &&
        (!(cell & enemy_bit) ||
         (((cell & CODE_MASK) == CODE_LION || (cell & CODE_MASK) == CODE_LION2) &&
          lion_recapture_banned(p) && *t != lion_recapture_exempt(p))))
      continue;
    if (!attacked_on(board, scan, enemy, *t, royal)) return true;
  }
  return false;
}

// The first square past from in the direction (dx, dy) that is neither
// empty nor a pit; NO_SQUARE when the board ends first.
int next_stop(const uint8_t* board, int from, int dx, int dy) {
  int x = file_index(from) + dx, y = rank_index(from) + dy;
  for (; x >= 0 && x < BOARD_FILES && y >= 0 && y < BOARD_RANKS; x += dx, y += dy)
    if (!passable(board[square_of(x, y)])) return square_of(x, y);
  return NO_SQUARE;
}

// Steps onto the Lion first; then the first piece on each line out of it,
// or the one behind an enemy Lion there, which a slider looks through.
bool lion_guarded(const Position* p, const BoardScan& scan, int side, int lion) {
  if (!attack_rows_built) build_all();
  static const int DX[8] = {0, 0, -1, 1, -1, -1, 1, 1}, DY[8] = {-1, 1, 0, 0, -1, 1, -1, 1};
  const uint8_t* board = p->board;
  const uint8_t own_bit = side == TBL_ATTACKER ? SIDE_ATTACKER : SIDE_DEFENDER;
  SquareSet near = set_and(step_sources[lion], scan.pieces[side]);
  square_set_remove(near, lion);
  for (int q; (q = take_lowest(near)) != NO_SQUARE;)
    if (relation(board, side, q, lion) & REL_STEP) return true;
  for (int d = 0; d < 8; d++) {
    int q = next_stop(board, lion, DX[d], DY[d]);
    if (q == NO_SQUARE) continue;
    const int code = board[q] & CODE_MASK;
    if ((board[q] & SIDE_MASK) && !(board[q] & own_bit) && (code == CODE_LION || code == CODE_LION2) &&
        !(piece_info[code]->piece_flags & KF_ROYAL))
      q = next_stop(board, q, DX[d], DY[d]);
    if (q != NO_SQUARE && (board[q] & own_bit) && (relation(board, side, q, lion) & REL_SLIDE))
      return true;
  }
  return false;
}
