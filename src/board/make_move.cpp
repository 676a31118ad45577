// Making moves: replay, generation and trial makers for both sides, the
// incremental key update and the Lion recapture ban.
#include <bit>
#include <cstddef>
#include <cstring>

#include "board.h"
#include "pieces.h"

namespace {

// Link, keys and board: the part of a Position that a child inherits.
constexpr size_t LEADING_BYTES = offsetof(Position, last_move);

inline void copy_leading(const Position* parent, Position* child) {
  memcpy(static_cast<void*>(child), static_cast<const void*>(parent), LEADING_BYTES);
  board_changed(child);
}

inline uint8_t own_bit(int side) { return side == TBL_ATTACKER ? SIDE_ATTACKER : SIDE_DEFENDER; }
inline uint8_t enemy_bit(int side) { return side == TBL_ATTACKER ? SIDE_DEFENDER : SIDE_ATTACKER; }

inline bool in_zone_of(int side, int square) {
  return side == TBL_ATTACKER ? in_attacker_zone(square) : in_defender_zone(square);
}

inline bool is_withheld(int code) { return piece_info[code]->piece_flags & KF_WITHHELD; }

// A withheld Pawn or Lance may promote on reaching its far rank.
inline bool far_rank_promotion(int code, int to, int side) {
  const int true_code = piece_info[code]->true_code;
  const int far_rank = side == TBL_ATTACKER ? ATTACKER_FAR_RANK : DEFENDER_FAR_RANK;
  return (true_code == CODE_PAWN || true_code == CODE_LANCE) && rank_index(to) == far_rank;
}

void promote_on_replay(Position* child, const Move* m, int side) {
  const int k = m->piece;
  if (m->flags & MOVE_PROMOTES) {
    if (is_withheld(k)) restore_withheld(child, m);
    child->board[m->to] |= PROMOTE_BIT;
  } else if (is_withheld(k)) {
    if (!in_zone_of(side, m->to)) restore_withheld(child, m);
  } else if ((piece_info[k]->piece_flags & KF_CAN_PROMOTE) &&
             (in_zone_of(side, m->to) || in_zone_of(side, m->from))) {
    child->board[m->to] = withhold_promotion(child, m->to) | own_bit(side);
  }
}

// Everything after the board: last move, counters, status and target.
void finish_child(const Position* parent, const Move& m, Position* child, int side) {
  child->last_move = m;
  child->ply = parent->ply + 1;
  child->live_children = 0;
  child->mover = side == TBL_ATTACKER ? MOVER_ATTACKER : 0;
  child->attack_status = 0;
  child->result_flags = 0;
  child->attacker_royal = NO_SQUARE;
  child->defender_royal = NO_SQUARE;
  const uint8_t target = parent->target_square;
  if (side == TBL_ATTACKER)
    child->target_square = (target == m.to || target == m.via) ? NO_SQUARE : target;
  else
    child->target_square = target == m.from ? m.to : target;
}

void make_move(const Position* parent, const Move* m, Position* child, int side, bool status) {
  copy_leading(parent, child);
  child->board[m->from] = CELL_EMPTY;
  if (m->via != NO_SQUARE) child->board[m->via] = CELL_EMPTY;
  child->board[m->to] = m->piece | own_bit(side);
  promote_on_replay(child, m, side);
  finish_child(parent, *m, child, side);
  if (status)
    compute_child_status(parent, child, side);
  else
    kept_child_scan(parent, child, side);
}

// What a generated move does on the parent's board: the codes it takes on
// to and via and the cell it leaves on to. 0 when a withheld piece
// promotes without the right to.
int move_outcome(const Position* parent, const Move& m, int side, uint8_t& captured,
                 uint8_t& captured_via, uint8_t& arriving) {
  const uint8_t enemy = enemy_bit(side);
  captured = captured_via = NO_PIECE;
  if (m.via != NO_SQUARE && (parent->board[m.via] & enemy)) captured_via = parent->board[m.via] & CODE_MASK;
  if (parent->board[m.to] & enemy) captured = parent->board[m.to] & CODE_MASK;
  arriving = parent->board[m.from];
  const int k = m.piece;
  if (m.flags & MOVE_PROMOTES) {
    if (is_withheld(k)) {
      if (captured == NO_PIECE && !far_rank_promotion(k, m.to, side)) return 0;
      arriving = withheld_true_cell(arriving, k);
    }
    arriving |= PROMOTE_BIT;
  } else if (is_withheld(k) && !in_zone_of(side, m.to)) {
    arriving = withheld_true_cell(arriving, k);
  }
  return 1;
}

// The board of a child whose move has left arriving on to.
void write_board(const Position* parent, const Move& m, uint8_t arriving, Position* child) {
  copy_leading(parent, child);
  if (m.via != NO_SQUARE) child->board[m.via] = CELL_EMPTY;
  child->board[m.from] = CELL_EMPTY;
  child->board[m.to] = arriving;
}

// Board update of a generated move; the codes it takes on to and via come
// back in captured and captured_via.
int apply_board(const Position* parent, const Move& m, Position* child, int side,
                uint8_t& captured, uint8_t& captured_via) {
  uint8_t arriving;
  const int applied = move_outcome(parent, m, side, captured, captured_via, arriving);
  write_board(parent, m, arriving, child);
  return applied;
}

// The move with its captures and flags set, made as one word: stored whole,
// it is never read back by a wide load from narrow stores.
static_assert(std::endian::native == std::endian::little);
static_assert(offsetof(Move, captured) == 4 && offsetof(Move, captured_via) == 5 &&
              offsetof(Move, flags) == 6);
Move with_results(const Move* m, uint8_t captured, uint8_t captured_via, uint8_t flags) {
  uint64_t word;
  memcpy(&word, m, sizeof word);
  word = (word & 0xff000000ffffffffull) | (uint64_t)captured << 32 |
         (uint64_t)captured_via << 40 | (uint64_t)flags << 48;
  Move made;
  memcpy(&made, &word, sizeof made);
  return made;
}

// The move word completed with its results and, when it was applied, the
// child's counters; applied comes back.
int settle_move(const Position* parent, Move* m, Position* child, int side, int applied,
                uint8_t captured, uint8_t captured_via) {
  uint8_t flags = m->flags;
  if (applied && m->to == parent->last_move.to) flags |= MOVE_SAME_SQUARE;
  const Move made = with_results(m, captured, captured_via, flags);
  *m = made;
  if (applied) finish_child(parent, made, child, side);
  return applied;
}

int apply_move(const Position* parent, Move* m, Position* child, int side) {
  uint8_t captured, captured_via;
  const int applied = apply_board(parent, *m, child, side, captured, captured_via);
  return settle_move(parent, m, child, side, applied, captured, captured_via);
}

// As apply_move, but of the board only the cell on to is written; the rest
// stays as the pool left it until complete_light_child fills it in.
int apply_light_move(const Position* parent, Move* m, Position* child, int side) {
  uint8_t captured, captured_via, arriving;
  const int applied = move_outcome(parent, *m, side, captured, captured_via, arriving);
  child->attacker_key = parent->attacker_key;
  child->defender_key = parent->defender_key;
  child->board[m->to] = arriving;
  board_changed(child);
  return settle_move(parent, m, child, side, applied, captured, captured_via);
}

int trial_move(const Position* parent, Move* m, Position* scratch, int side) {
  uint8_t captured, captured_via;
  const int applied = apply_board(parent, *m, scratch, side, captured, captured_via);
  const Move made = with_results(m, captured, captured_via, m->flags);
  *m = made;
  if (!applied) return 0;
  scratch->last_move = made;
  scratch->ply = parent->ply + 1;
  scratch->mover = 0;
  scratch->attack_status = 0;
  return 1;
}

inline uint64_t lion_value(int code) {
  if (code == CODE_LION) return ZL19;
  if (code == CODE_LION2) return ZL48;
  return 0;
}

// own/enemy: the mover's and the other side's table and key.
void update_keys(const Position* parent, Position* child, uint64_t (*own)[CODE_COUNT],
                 uint64_t (*enemy)[CODE_COUNT], uint64_t& own_key, uint64_t& enemy_key) {
  const Move& m = child->last_move;
  const int old_code = parent->board[m.from] & CODE_MASK;
  const int new_code = child->board[m.to] & CODE_MASK;
  own_key ^= own[m.from][old_code] ^ own[m.to][new_code];
  if (m.captured != NO_PIECE) {
    enemy_key ^= enemy[m.to][m.captured];
    own_key ^= lion_value(m.captured);
  }
  if (m.captured_via != NO_PIECE) {
    enemy_key ^= enemy[m.via][m.captured_via];
    own_key ^= lion_value(m.captured_via);
  }
}

}  // namespace

void make_attacker_move(const Position* parent, const Move* m, Position* child) {
  make_move(parent, m, child, TBL_ATTACKER, true);
}
void make_defender_move(const Position* parent, const Move* m, Position* child) {
  make_move(parent, m, child, TBL_DEFENDER, true);
}
void remake_attacker_move(const Position* parent, const Move* m, Position* child) {
  make_move(parent, m, child, TBL_ATTACKER, false);
}
void remake_defender_move(const Position* parent, const Move* m, Position* child) {
  make_move(parent, m, child, TBL_DEFENDER, false);
}
int apply_attacker_move(const Position* parent, Move* m, Position* child) {
  return apply_move(parent, m, child, TBL_ATTACKER);
}
int apply_defender_move(const Position* parent, Move* m, Position* child) {
  return apply_move(parent, m, child, TBL_DEFENDER);
}
int apply_light_attacker_move(const Position* parent, Move* m, Position* child) {
  return apply_light_move(parent, m, child, TBL_ATTACKER);
}
void complete_light_child(const Position* parent, Position* child) {
  const uint64_t attacker_key = child->attacker_key, defender_key = child->defender_key;
  write_board(parent, child->last_move, child->board[child->last_move.to], child);
  child->attacker_key = attacker_key;
  child->defender_key = defender_key;
}
int trial_attacker_move(const Position* parent, Move* m, Position* scratch) {
  return trial_move(parent, m, scratch, TBL_ATTACKER);
}
int trial_defender_move(const Position* parent, Move* m, Position* scratch) {
  return trial_move(parent, m, scratch, TBL_DEFENDER);
}

void update_keys_after_attacker_move(const Position* parent, Position* child) {
  update_keys(parent, child, ZA, ZD, child->attacker_key, child->defender_key);
}
void update_keys_after_defender_move(const Position* parent, Position* child) {
  update_keys(parent, child, ZD, ZA, child->defender_key, child->attacker_key);
}

int lion_recapture_banned(const Position* p) {
  const Move& m = p->last_move;
  if (m.piece == CODE_LION || m.piece == CODE_LION2 || m.piece == NO_PIECE) return 0;
  return m.captured == CODE_LION || m.captured == CODE_LION2 || m.captured_via == CODE_LION ||
         m.captured_via == CODE_LION2;
}

int lion_recapture_exempt(const Position* p) {
  return lion_rules->recapture_on_square && lion_recapture_banned(p) ? p->last_move.to : NO_SQUARE;
}

void make_empty_position(Position* p) {
  memset(p, 0, sizeof *p);
  p->last_move = NO_MOVE;
  p->attacker_royal = NO_SQUARE;
  p->defender_royal = NO_SQUARE;
  p->target_square = NO_SQUARE;
}
