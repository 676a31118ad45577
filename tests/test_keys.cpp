// Key tables drawn from MT19937 and the incremental key update of the makers.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "board_fixture.h"

namespace {

// The 55 of 64 codes that own values. Codes 0, 30 to 32, 50, 51, 53, 62 and 63 own none, and since
// they use up no draw, adding or dropping a code here moves every value after it.
bool keyed_code(int code) {
  return (code >= 1 && code <= 29) || (code >= 33 && code <= 49) || code == 52 ||
         (code >= 54 && code <= 61);
}

uint64_t draw(std::mt19937& gen) {
  // The high half is drawn in a statement of its own, because C++ leaves the order of two gen()
  // calls in one expression unspecified.
  const uint64_t high = gen();
  return (high << 32) | gen();
}

TEST(KeyTables, DrawnInCellCodeOrderFromSeedZero) {
  std::mt19937 gen(0);
  // The first output of the standard generator seeded with 0.
  EXPECT_EQ(ZA[0][1] >> 32, 2357136044u);
  // The nesting is the order of the stream: cell, then code, then ZA before ZD. Code 0 has no
  // value, so the very first draw belongs to ZA[0][1].
  for (int cell = 0; cell < 144; cell++)
    for (int code = 0; code < 64; code++) {
      if (!keyed_code(code)) {
        ASSERT_EQ(ZA[cell][code], 0u) << cell << " " << code;
        ASSERT_EQ(ZD[cell][code], 0u) << cell << " " << code;
        continue;
      }
      ASSERT_EQ(ZA[cell][code], draw(gen)) << cell << " " << code;
      ASSERT_EQ(ZD[cell][code], draw(gen)) << cell << " " << code;
    }
  // The two Lion values follow the last cell, so they also show that the tables used exactly the
  // expected number of draws.
  EXPECT_EQ(ZL19, draw(gen));
  EXPECT_EQ(ZL48, draw(gen));
}

// The codes with values are fixed in the program; they must be the pieces
// of the catalogue and the withheld slots with their promoted codes.
TEST(KeyTables, ValuesForEveryPieceOfTheCatalogue) {
  fixture_tables();
  for (int code = 0; code < 64; code++) {
    const bool slot = (code >= CODE_WITHHELD_FIRST && code <= CODE_WITHHELD_LAST) ||
                      (code >= (CODE_WITHHELD_FIRST | PROMOTE_BIT) && code <= (CODE_WITHHELD_LAST | PROMOTE_BIT));
    // A code may have no entry in piece_info; it then counts as no piece and must have no value.
    const bool piece = piece_info[code] && (piece_info[code]->piece_flags & KF_PIECE);
    for (int cell = 0; cell < 144; cell++) {
      // The equality works both ways: a piece without a value fails, and so does a value for a
      // code that is neither piece nor slot.
      ASSERT_EQ(ZA[cell][code] != 0, slot || piece) << cell << " " << code;
      ASSERT_EQ(ZD[cell][code] != 0, slot || piece) << cell << " " << code;
    }
  }
}

TEST(PositionKeys, XorOfThePieceSquareValues) {
  // The rock and the pit stand in the two sides' lists but enter neither key.
  const Position p = make_board("55獅 1C王 33岩, 9A玉 44穽 12歩");
  EXPECT_EQ(p.attacker_key, ZA[square_at(5, 5)][CODE_LION] ^ ZA[square_at(1, 12)][CODE_KING]);
  EXPECT_EQ(p.defender_key, ZD[square_at(9, 10)][CODE_KING] ^ ZD[square_at(1, 2)][CODE_PAWN]);
  const Position empty = make_board("33岩 44穽");
  EXPECT_EQ(empty.attacker_key, 0u);
  EXPECT_EQ(empty.defender_key, 0u);
}

TEST(KeyUpdate, LionCapturesAddTheLionValues) {
  Position p = make_board("55獅 1C王, 54師 53獅 9A玉");
  Position child;
  Move m = fixture_move(p, square_at(5, 5), square_at(5, 3), square_at(5, 4));
  // The maker runs first, since the key update works from the parent and the finished child.
  ASSERT_EQ(apply_attacker_move(&p, &m, &child), 1);
  update_keys_after_attacker_move(&p, &child);
  // The Lion moves from 55 to 53 and takes on 54 and 53. Both captured Lions leave the defender's
  // key, and their ZL values enter the key of the side that took them.
  EXPECT_EQ(child.attacker_key, p.attacker_key ^ ZA[square_at(5, 5)][CODE_LION] ^
                                    ZA[square_at(5, 3)][CODE_LION] ^ ZL48 ^ ZL19);
  EXPECT_EQ(child.defender_key,
            p.defender_key ^ ZD[square_at(5, 4)][CODE_LION2] ^ ZD[square_at(5, 3)][CODE_LION]);

  Position d = make_board("55獅 1C王, 54金 9A玉", true);
  Move take = fixture_move(d, square_at(5, 4), square_at(5, 5));
  ASSERT_EQ(apply_defender_move(&d, &take, &child), 1);
  update_keys_after_defender_move(&d, &child);
  EXPECT_EQ(child.defender_key,
            d.defender_key ^ ZD[square_at(5, 4)][8] ^ ZD[square_at(5, 5)][8] ^ ZL19);
  EXPECT_EQ(child.attacker_key, d.attacker_key ^ ZA[square_at(5, 5)][CODE_LION]);
}

TEST(KeyUpdate, PromotionUsesTheNewCode) {
  Position p = make_board("54麒 1C王, 9A玉");
  Position child;
  Move m = fixture_move(p, square_at(5, 4), square_at(5, 2), NO_SQUARE, MOVE_PROMOTES);
  make_attacker_move(&p, &m, &child);
  update_keys_after_attacker_move(&p, &child);
  // The Kirin leaves under its old code and arrives as CODE_LION2. No ZL48 appears, because that
  // value marks a captured Lion, not one gained by promotion.
  EXPECT_EQ(child.attacker_key,
            p.attacker_key ^ ZA[square_at(5, 4)][CODE_KIRIN] ^ ZA[square_at(5, 2)][CODE_LION2]);
}

// ---- Random move sequences -----------------------------------------------------

struct Destination {
  // via is the square of a Lion's first step, or NO_SQUARE for a move without one.
  uint8_t to, via;
};

bool lion_code(int code) { return code == CODE_LION || code == CODE_LION2; }

// Destinations that the makers accept: no own piece, rock or pit on to or via.
int destinations(const Position& p, int s, int side, Destination* out) {
  const uint8_t own = side == TBL_ATTACKER ? SIDE_ATTACKER : SIDE_DEFENDER;
  const uint8_t enemy = own ^ SIDE_MASK;
  const int code = p.board[s] & CODE_MASK;
  auto open = [&](int t) { return p.board[t] == CELL_EMPTY || (p.board[t] & enemy); };
  int n = 0;
  if (uint8_t* const* steps = step_targets[side][code])
    for (const uint8_t* t = steps[s]; t && *t != 255; t++) {
      if (!open(*t)) continue;
      out[n++] = {*t, NO_SQUARE};
      // A second step is generated only after a Lion takes a piece on an adjacent square.
      if (!lion_code(code) || !(p.board[*t] & enemy) || !adjacent_board[s][*t]) continue;
      // The King's table serves both sides as the list of neighbouring squares. The start square
      // needs its own test, because the unmoved Lion still stands there and open() would reject
      // it: from 55 it may take on 54 and return to 55.
      for (const uint8_t* d = step_targets[TBL_ATTACKER][CODE_KING][*t]; *d != 255; d++)
        if (*d == s || open(*d)) out[n++] = {*d, *t};
    }
  if (uint8_t** const* rays = slide_rays[side][code])
    for (uint8_t* const* ray = rays[s]; ray && *ray; ray++)
      for (const uint8_t* t = *ray; *t != 255; t++) {
        // A slider passes over a pit but cannot stop on it, while a rock or an own piece ends the
        // ray.
        if (p.board[*t] == CELL_PIT) continue;
        if (!open(*t)) break;
        out[n++] = {*t, NO_SQUARE};
        if (p.board[*t] & enemy) break;
      }
  return n;
}

// Codes 19 and 48 are listed twice, so 4 of 13 draws give a Lion and Lion captures become
// frequent.
const int SEQUENCE_CODES[] = {1, 3, 7, 8, 16, 18, 19, 19, 45, 46, 47, 48, 48};

struct LineStats {
  int lion_captures[2];  // codes 19 and 48
  int via_captures;
  int withheld;
  int promotions;
};

Position random_start(std::mt19937& gen) {
  Position p = make_board("");
  for (int side = 0; side < 2; side++) {
    const uint8_t bit = side ? SIDE_DEFENDER : SIDE_ATTACKER;
    for (int i = 0; i < 14; i++) {
      int s;
      // Redrawing ends soon, as at most 32 of the 144 cells are ever filled.
      do s = gen() % 144; while (p.board[s] != CELL_EMPTY);
      p.board[s] = bit | (i ? SEQUENCE_CODES[gen() % std::size(SEQUENCE_CODES)] : CODE_KING);
    }
  }
  for (int i = 0; i < 4; i++) {
    int s;
    do s = gen() % 144; while (p.board[s] != CELL_EMPTY);
    p.board[s] = i % 2 ? CELL_ROCK : CELL_PIT;
  }
  // The pieces were written straight to the board, so the keys must be computed before the first
  // incremental update.
  compute_position_keys(&p);
  return p;
}

// Other codes give 0, which leaves an XOR unchanged, so callers need not test what was captured.
uint64_t lion_value(int code) { return code == 19 ? ZL19 : code == 48 ? ZL48 : 0; }

// One generated move as the generators make it; false when the side cannot move.
bool random_child(const Position& p, int side, std::mt19937& gen, Position* child, LineStats& st) {
  const uint8_t own = side == TBL_ATTACKER ? SIDE_ATTACKER : SIDE_DEFENDER;
  std::vector<int> pieces;
  for (int s = 0; s < 144; s++)
    if (p.board[s] & own) pieces.push_back(s);
  Destination dest[256];
  // A piece without destinations costs one try; after twenty such tries the line ends, even if
  // another piece could move.
  for (int tries = 0; tries < 20 && !pieces.empty(); tries++) {
    const int from = pieces[gen() % pieces.size()];
    const int n = destinations(p, from, side, dest);
    if (n == 0) continue;
    const Destination d = dest[gen() % n];
    Move m = fixture_move(p, from, d.to, d.via);
    const uint32_t flags = piece_info[m.piece]->piece_flags;
    const bool zone = side == TBL_ATTACKER
                          ? in_attacker_zone(m.to) || in_attacker_zone(m.from)
                          : in_defender_zone(m.to) || in_defender_zone(m.from);
    const bool can_promote = (flags & KF_CAN_PROMOTE) && zone;
    if (can_promote && gen() % 2) m.flags = MOVE_PROMOTES;
    auto apply = [&](Move* mv) {
      return side == TBL_ATTACKER ? apply_attacker_move(&p, mv, child) : apply_defender_move(&p, mv, child);
    };
    if (!apply(&m)) {
      // A refused move is built afresh without the promotion flag and tried once more.
      m = fixture_move(p, from, d.to, d.via);
      if (!apply(&m)) return false;
    }
    // A piece that could promote but did not gets its withheld code on the child's board. This
    // happens before the key update, which must therefore count the new code.
    if (can_promote && !(m.flags & MOVE_PROMOTES) && !(flags & KF_WITHHELD)) {
      child->board[m.to] = withhold_promotion(child, m.to) | own;
      st.withheld++;
    }
    st.promotions += (m.flags & MOVE_PROMOTES) != 0;
    st.via_captures += m.captured_via != NO_PIECE;
    for (int c : {m.captured, m.captured_via}) {
      if (c == CODE_LION) st.lion_captures[0]++;
      if (c == CODE_LION2) st.lion_captures[1]++;
    }
    return true;
  }
  return false;
}

TEST(KeyUpdate, RandomLinesMatchKeysRecomputedFromTheBoard) {
  fixture_release_withheld_slots();
  std::mt19937 gen(2024);
  LineStats st = {};
  int moves = 0;
  for (int line = 0; line < 300; line++) {
    Position p = random_start(gen);
    // XOR makes pairs cancel: a side that has taken two Lions of code 19 carries no ZL19.
    uint64_t lions[2] = {0, 0};  // Lion values each side's key carries
    for (int ply = 0; ply < 40; ply++) {
      const int side = ply % 2 ? TBL_DEFENDER : TBL_ATTACKER;
      Position child;
      if (!random_child(p, side, gen, &child, st)) break;
      if (side == TBL_ATTACKER)
        update_keys_after_attacker_move(&p, &child);
      else
        update_keys_after_defender_move(&p, &child);
      const Move& m = child.last_move;
      lions[side] ^= lion_value(m.captured) ^ lion_value(m.captured_via);
      Position board_only = child;
      compute_position_keys(&board_only);
      // The recomputed key knows only the cells, so the Lion values gathered along the line are
      // added before comparing.
      ASSERT_EQ(child.attacker_key, board_only.attacker_key ^ lions[TBL_ATTACKER]) << line << " " << ply;
      ASSERT_EQ(child.defender_key, board_only.defender_key ^ lions[TBL_DEFENDER]) << line << " " << ply;
      // Replaying the recorded move gives the same board and keys.
      Position replayed;
      if (side == TBL_ATTACKER) {
        make_attacker_move(&p, &m, &replayed);
        update_keys_after_attacker_move(&p, &replayed);
      } else {
        make_defender_move(&p, &m, &replayed);
        update_keys_after_defender_move(&p, &replayed);
      }
      // Nothing is withheld again here, so the recorded move alone must reproduce a withheld code.
      ASSERT_EQ(memcmp(replayed.board, child.board, sizeof child.board), 0) << line << " " << ply;
      ASSERT_EQ(replayed.attacker_key, child.attacker_key);
      ASSERT_EQ(replayed.defender_key, child.defender_key);
      // The child's updated keys carry on to the next ply, so the updates are tested as a chain.
      p = child;
      moves++;
    }
  }
  // The lines take Lions of both codes, by one- and two-step moves, and
  // promote and withhold pieces.
  EXPECT_GT(moves, 5000);
  // These floors keep the test from passing on lines that hardly reach the special cases.
  EXPECT_GT(st.lion_captures[0], 20);
  EXPECT_GT(st.lion_captures[1], 20);
  EXPECT_GT(st.via_captures, 20);
  EXPECT_GT(st.withheld, 20);
  EXPECT_GT(st.promotions, 20);
}

}  // namespace
