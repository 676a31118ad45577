// A move lister written straight from the movement rules of Chu Shogi, for
// cross-checking the generators: every candidate (piece, from, to, via,
// promotion) is made with the trial makers and judged by the check scan.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "board.h"
#include "movegen_util.h"
#include "pieces.h"
#include "run_state.h"

namespace brute {

// Directions, as (dx, dy) for the attacker; the defender's dy is negated.
enum { N = 1, S = 2, W = 4, E = 8, NW = 16, NE = 32, SW = 64, SE = 128 };
constexpr int ORTH = N | S | W | E;
constexpr int DIAG = NW | NE | SW | SE;
constexpr int ALL = ORTH | DIAG;
constexpr int DIR_DX[8] = {0, 0, -1, 1, -1, 1, -1, 1};
constexpr int DIR_DY[8] = {-1, 1, 0, 0, -1, -1, 1, 1};

// How a kind moves: one-square steps, two-square jumps and slides by
// direction, Lion-type lines (Falcon, Eagle), or the full Lion.
struct Mover {
  int steps, jumps, slides, lion_lines;
  bool lion;
};

inline Mover mover_of(int kind) {
  switch (kind) {
    case 1: return {N, 0, 0, 0, false};
    case 2: return {N | S, 0, 0, 0, false};
    case 3: return {0, 0, N, 0, false};
    case 4: return {0, 0, N | S, 0, false};
    case 5: return {DIAG | N | S, 0, 0, 0, false};
    case 6: return {NW | NE | N | S, 0, 0, 0, false};
    case 7: return {DIAG | N, 0, 0, 0, false};
    case 8: case 33: return {ORTH | NW | NE, 0, 0, 0, false};
    case 9: return {ALL & ~N, 0, 0, 0, false};
    case 10: case 38: return {N | S, 0, W | E, 0, false};
    case 11: case 39: return {W | E, 0, N | S, 0, false};
    case 12: case 37: return {0, 0, DIAG, 0, false};
    case 13: case 40: return {0, 0, ORTH, 0, false};
    case 14: case 44: return {ORTH, 0, DIAG, 0, false};
    case 15: case 45: return {DIAG, 0, ORTH, 0, false};
    case 16: return {DIAG, ORTH, 0, 0, false};
    case 17: return {ORTH, DIAG, 0, 0, false};
    case 18: case 49: return {0, 0, ALL, 0, false};
    case 19: case 48: return {0, 0, 0, 0, true};
    case 20: case 34: return {ALL & ~S, 0, 0, 0, false};
    case 21: case 52: return {ALL, 0, 0, 0, false};
    case 35: return {0, 0, NW | NE | N | S, 0, false};
    case 36: return {0, 0, SW | SE | N | S, 0, false};
    case 41: return {DIAG | W | E, 0, N | S, 0, false};
    case 42: return {0, 0, DIAG | W | E, 0, false};
    case 43: return {0, 0, DIAG | N | S, 0, false};
    case 46: return {0, 0, ALL & ~N, N, false};
    case 47: return {0, 0, ALL & ~(NW | NE), NW | NE, false};
  }
  ADD_FAILURE() << "no movement for kind " << kind;
  return {0, 0, 0, 0, false};
}

inline bool is_lion(int kind) { return kind == CODE_LION || kind == CODE_LION2; }
inline bool lion_like(int kind) { return kind == CODE_KIRIN || is_lion(kind); }
inline bool pawn_like(int kind) { return kind == CODE_PAWN || kind == CODE_GO_BETWEEN; }
inline bool promotable(int kind) { return (kind >= 1 && kind <= 17) || kind == 20; }

// A candidate with the slot family it belongs to (step or slide).
struct Candidate {
  Move m;
  bool slide;
};

class Lister {
 public:
  // Under lishogi's rules when that rule set is in force.
  Lister(const Position* p, int side) : p_(p), side_(side), lishogi_(lion_rules == &RULES_LISHOGI) {
    enemy_ = side == TBL_ATTACKER ? SIDE_DEFENDER : SIDE_ATTACKER;
    const Move& last = p->last_move;
    banned_ = last.piece != NO_PIECE && !is_lion(last.piece) &&
              (is_lion(last.captured) || is_lion(last.captured_via));
    spared_ = lishogi_ && banned_ ? last.to : -1;
  }

  // The kind a cell's code stands for: the true code of a withheld slot.
  static int kind_of(int code) {
    const PieceInfo* info = piece_info[code];
    return (info->piece_flags & KF_WITHHELD) ? info->true_code : code;
  }

  std::vector<Candidate> candidates(int from) const {
    std::vector<Candidate> out;
    const int kind = kind_of(p_->board[from] & CODE_MASK);
    const Mover mv = mover_of(kind);
    for (int d = 0; d < 8; d++) {
      if (mv.steps & (1 << d)) add_land(&out, from, from_dir(from, d, 1), false);
      if (mv.jumps & (1 << d)) add_land(&out, from, from_dir(from, d, 2), false);
      if (mv.slides & (1 << d)) add_ray(&out, from, d);
      if (mv.lion_lines & (1 << d)) add_lion_line(&out, from, d);
    }
    if (mv.lion) add_lion(&out, from);
    return out;
  }

  // The promotion choices of a candidate, as the rules allow them.
  std::vector<int> promotion_choices(const Move& m) const {
    const int code = m.piece;
    const PieceInfo* info = piece_info[code];
    const int kind = kind_of(code);
    if (!promotable(kind) || !(in_zone(m.from) || in_zone(m.to))) return {0};
    if (info->piece_flags & KF_WITHHELD) {
      const bool capture = (p_->board[m.to] & enemy_) != 0;
      const bool far = rank_index(m.to) == (side_ == TBL_ATTACKER ? 0 : 11);
      if (capture || ((kind == CODE_PAWN || kind == CODE_LANCE) && far)) return {0, 1};
      return {0};
    }
    if (info->piece_flags & KF_PROMOTE_ALWAYS) return {1};
    return {0, 1};
  }

  // 1 when the mover keeps a royal out of check (or the several-royals rule
  // saves it); *checks tells whether an enemy royal is attacked afterwards.
  bool legal(Move m, bool* checks) const {
    Position s;
    if (side_ == TBL_ATTACKER ? !trial_attacker_move(p_, &m, &s) : !trial_defender_move(p_, &m, &s))
      return false;
    s.attack_status = 0;
    compute_check_status(&s);
    const uint8_t own_bit = side_ == TBL_ATTACKER ? ATTACKER_CHECKED : DEFENDER_CHECKED;
    const uint8_t enemy_bit = side_ == TBL_ATTACKER ? DEFENDER_CHECKED : ATTACKER_CHECKED;
    *checks = (s.attack_status & enemy_bit) != 0;
    if (!(s.attack_status & own_bit)) return true;
    return (rule_flags & RULE_SEVERAL_ROYALS) && royals_survive(&s, side_);
  }

  bool in_zone(int sq) const {
    return side_ == TBL_ATTACKER ? in_attacker_zone(sq) : in_defender_zone(sq);
  }

 private:
  int from_dir(int from, int d, int k) const {
    const int dy = side_ == TBL_ATTACKER ? DIR_DY[d] : -DIR_DY[d];
    return offset(from, DIR_DX[d] * k, dy * k);
  }
  static int offset(int from, int dx, int dy) {
    const int x = from / 12 + dx, y = from % 12 + dy;
    if (x < 0 || x > 11 || y < 0 || y > 11) return -1;
    return x * 12 + y;
  }
  bool enemy(int sq) const { return (p_->board[sq] & enemy_) != 0; }
  bool closed(int sq) const { return p_->board[sq] != CELL_EMPTY && !enemy(sq); }
  int kind_at(int sq) const { return kind_of(p_->board[sq] & CODE_MASK); }
  bool enemy_lion(int sq) const { return enemy(sq) && is_lion(p_->board[sq] & CODE_MASK); }
  // Lishogi: the ban spares the square of the capture, where a Kirin that
  // promoted by taking the Lion stands.
  bool may_land(int sq) const { return !closed(sq) && !(banned_ && enemy_lion(sq) && sq != spared_); }
  // Lishogi's protection of the enemy Lion on q: an enemy piece moves onto q
  // (taking a piece of ours there) with gone and gone2 empty; the piece that
  // stood on gone2 still protects by its own move.
  bool protected_square(int q, int gone, int gone2) const {
    Position scratch = *p_;
    scratch.last_move = NO_MOVE;
    scratch.board[gone] = CELL_EMPTY;
    if (gone2 >= 0) scratch.board[gone2] = CELL_EMPTY;
    scratch.board[q] = (uint8_t)((side_ == TBL_ATTACKER ? SIDE_ATTACKER : SIDE_DEFENDER) | CODE_PAWN);
    const int enemy_side = 1 - side_;
    if (reached_by(scratch, enemy_side, q, -1)) return true;
    if (gone2 < 0 || !(p_->board[gone2] & enemy_)) return false;
    scratch.board[gone2] = p_->board[gone2];
    return reached_by(scratch, enemy_side, q, gone2);
  }
  // Some piece of side (only the one on from, when from >= 0) moves onto q.
  static bool reached_by(const Position& scratch, int side, int q, int from) {
    Lister lister(&scratch, side);
    lister.reach_only_ = true;
    const uint8_t own = side == TBL_ATTACKER ? SIDE_ATTACKER : SIDE_DEFENDER;
    for (int s = from >= 0 ? from : 0; s < (from >= 0 ? from + 1 : BOARD_SQUARES); s++) {
      if (!(scratch.board[s] & own)) continue;
      for (const Candidate& c : lister.candidates(s))
        if (c.m.to == q) return true;
    }
    return false;
  }
  bool lion_jump_refused(int from, int t) const {
    if (reach_only_) return false;
    if (!lishogi_) return guarded_lion(t);
    return enemy_lion(t) && protected_square(t, from, -1);
  }
  bool bridge_refused(int from, int t, int d) const {
    if (reach_only_ || !pawn_like(kind_at(t)) || !enemy(d)) return false;
    if (!lishogi_) return lion_like(kind_at(d));
    const bool adjacent = std::abs(d / 12 - from / 12) <= 1 && std::abs(d % 12 - from % 12) <= 1;
    return !adjacent && enemy_lion(d) && protected_square(d, from, t);
  }
  bool guarded_lion(int sq) const {
    if (!enemy(sq)) return false;
    const int code = p_->board[sq] & CODE_MASK;
    const bool att = side_ == TBL_ATTACKER;
    const uint8_t status = settled_status(*p_);
    if (code == CODE_LION) return status & (att ? DEFENDER_LION_GUARDED : ATTACKER_LION_GUARDED);
    if (code == CODE_LION2) return status & (att ? DEFENDER_LION2_GUARDED : ATTACKER_LION2_GUARDED);
    return false;
  }

  void add(std::vector<Candidate>* out, int from, int to, int via, bool slide) const {
    Move m = NO_MOVE;
    m.piece = p_->board[from] & CODE_MASK;
    m.from = from;
    m.to = to;
    m.via = via;
    out->push_back({m, slide});
  }
  void add_land(std::vector<Candidate>* out, int from, int to, bool slide) const {
    if (to >= 0 && may_land(to)) add(out, from, to, NO_SQUARE, slide);
  }
  void add_ray(std::vector<Candidate>* out, int from, int d) const {
    for (int k = 1;; k++) {
      const int t = from_dir(from, d, k);
      if (t < 0) return;
      const uint8_t c = p_->board[t];
      if (c == CELL_PIT) continue;
      if (!may_land(t)) return;
      add(out, from, t, NO_SQUARE, true);
      if (c != CELL_EMPTY) return;
    }
  }
  // Falcon and Eagle: the near square with its two-step moves, then the far
  // square as a jump.
  void add_lion_line(std::vector<Candidate>* out, int from, int d) const {
    const int a = from_dir(from, d, 1), e = from_dir(from, d, 2);
    if (a >= 0 && may_land(a)) {
      add(out, from, a, NO_SQUARE, false);
      if (lishogi_ && !enemy(a)) add(out, from, from, a, false);  // the pass
      if (enemy(a)) {
        if (e >= 0 && may_land(e)) add(out, from, e, a, false);
        add(out, from, from, a, false);
      }
    }
    if (e >= 0 && may_land(e)) add(out, from, e, NO_SQUARE, false);
  }
  void add_lion(std::vector<Candidate>* out, int from) const {
    for (int dx = -2; dx <= 2; dx++)
      for (int dy = -2; dy <= 2; dy++) {
        const int t = offset(from, dx, dy);
        if ((dx == 0 && dy == 0) || t < 0 || closed(t)) continue;
        const bool near = std::abs(dx) <= 1 && std::abs(dy) <= 1;
        if (!near) {
          if (!lion_jump_refused(from, t)) add(out, from, t, NO_SQUARE, false);
          continue;
        }
        add(out, from, t, NO_SQUARE, false);
        if (enemy(t)) add_second_steps(out, from, t);
        if (lishogi_ && !enemy(t)) add(out, from, from, t, false);  // the pass
      }
  }
  void add_second_steps(std::vector<Candidate>* out, int from, int t) const {
    for (int dx = -1; dx <= 1; dx++)
      for (int dy = -1; dy <= 1; dy++) {
        const int d = offset(t, dx, dy);
        if ((dx == 0 && dy == 0) || d < 0) continue;
        if (d != from && closed(d)) continue;
        if (bridge_refused(from, t, d)) continue;
        add(out, from, d, t, false);
      }
  }

  const Position* p_;
  int side_;
  bool lishogi_;
  uint8_t enemy_;
  bool banned_;
  int spared_;
  bool reach_only_ = false;  // every square a piece reaches, for protection
};

// What the rules allow in a position: every legal move, and the checking
// ones among them.
struct RuleMoves {
  std::vector<GenMove> legal, checking;
};

inline RuleMoves rule_moves(const Position& p, int side) {
  RuleMoves out;
  Lister lister(&p, side);
  const uint8_t own = side == TBL_ATTACKER ? SIDE_ATTACKER : SIDE_DEFENDER;
  for (int from = 0; from < BOARD_SQUARES; from++) {
    if (!(p.board[from] & own)) continue;
    for (const Candidate& c : lister.candidates(from))
      for (int promote : lister.promotion_choices(c.m)) {
        Move m = c.m;
        m.flags = promote ? MOVE_PROMOTES : 0;
        bool checks = false;
        if (!lister.legal(m, &checks)) continue;
        out.legal.push_back(gen_move_of(m));
        if (checks) out.checking.push_back(gen_move_of(m));
      }
  }
  std::sort(out.legal.begin(), out.legal.end());
  std::sort(out.checking.begin(), out.checking.end());
  return out;
}

}  // namespace brute
