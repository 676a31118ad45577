// Lion-type moves: Lions, the Horned Falcon and the Soaring Eagle, with the
// protected-Lion rule, the pawn bridge, the recapture ban, rocks and pits.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "movegen_util.h"

namespace {

using Lion = MovegenTest;

constexpr int CODE_SILVER = 7;

// The moves of one piece's step slot, in order of generation.
std::vector<GenMove> step_slot_order(Position* p, int side, int from) {
  ensure_pool_budget();
  // One piece's moves fit the list: it is never drained.
  static ChildList children;
  children.owner = nullptr;
  children.count = 0;
  children.room = CHILD_LIST_CAPACITY;
  Move tmpl = NO_MOVE;
  tmpl.piece = p->board[from] & CODE_MASK;
  tmpl.from = from;
  const PieceHandlers& h = piece_info[tmpl.piece]->handlers;
  if (side == TBL_ATTACKER)
    h.attacker_step_moves(&children, p, &tmpl);
  else
    h.defender_step_moves(&children, p, &tmpl);
  std::vector<GenMove> list;
  for (int i = 0; i < children.count; i++) {
    Position* c = children.entry[i].position;
    list.push_back(gen_move_of(c->last_move));
    free_position(c);
  }
  return list;
}

bool has_move(const std::vector<GenMove>& list, const GenMove& g) {
  return std::find(list.begin(), list.end(), g) != list.end();
}

// Destinations of the two-step moves through via.
std::set<int> ends_via(const std::vector<GenMove>& list, int via) {
  std::set<int> ends;
  for (const GenMove& g : list)
    if (g.via == via) ends.insert(g.to);
  return ends;
}

// Lion on square 66 with a defender Silver on 65 and a Pawn on 64: the 24
// squares in table order, the Silver's square opening its two-step group.
TEST_F(Lion, WalkOrderAroundACapture) {
  quiet_moves_allowed = 1;
  Position p = make_board("67獅, 66銀 65歩");
  const int f = 66;
  ASSERT_EQ(p.board[f], SIDE_ATTACKER | CODE_LION);
  std::vector<GenMove> expected;
  for (int to : {40, 41, 42, 43, 44, 52, 53, 54, 55, 56, 64, 65})
    expected.push_back(gen_move(CODE_LION, f, to));
  for (int to : {52, 53, 54, 64, 66, 76, 77, 78}) expected.push_back(gen_move(CODE_LION, f, to, 65));
  for (int to : {67, 68, 76, 77, 78, 79, 80, 88, 89, 90, 91, 92})
    expected.push_back(gen_move(CODE_LION, f, to));
  std::vector<GenMove> list = step_slot_order(&p, TBL_ATTACKER, f);
  EXPECT_EQ(list, expected) << gen_list_text(list);
  EXPECT_EQ(generation_order(&p, TBL_ATTACKER), expected);
}

// The captures of a two-step move are recorded on both squares.
TEST_F(Lion, DoubleCaptureAndReturnEmptyTheirSquares) {
  quiet_moves_allowed = 1;
  Position p = make_board("67獅, 66銀 65歩");
  std::vector<Position> boards;
  std::vector<GenMove> list = generate_list(&p, TBL_ATTACKER, &boards);
  int checked = 0;
  for (size_t i = 0; i < list.size(); i++) {
    const Move& m = boards[i].last_move;
    if (m.via != 65) continue;
    EXPECT_EQ(m.captured_via, CODE_SILVER);
    EXPECT_EQ(boards[i].board[65], CELL_EMPTY);
    EXPECT_EQ(boards[i].board[m.to], SIDE_ATTACKER | CODE_LION);
    EXPECT_EQ(m.captured, m.to == 64 ? CODE_PAWN : NO_PIECE);
    EXPECT_EQ(boards[i].board[66], m.to == 66 ? (SIDE_ATTACKER | CODE_LION) : CELL_EMPTY);
    checked++;
  }
  EXPECT_EQ(checked, 8);
}

// Adjacent Lions are taken whatever guards them; a Lion two squares away
// only when its own guard bit is clear (each Lion code has its own bit).
TEST_F(Lion, ProtectedLionRuleForJumps) {
  struct Case {
    const char* name;
    const char* cells;
    int target;
    bool expected;
  };
  const Case cases[] = {
      {"unguarded Lion two away", "55獅, 53獅", square_at(5, 3), true},
      {"guarded Lion two away", "55獅, 53獅 43金", square_at(5, 3), false},
      {"guarded Lion next to it", "55獅, 54獅 44金", square_at(5, 4), true},
      {"guarded promoted Lion two away", "55獅, 53師 43金", square_at(5, 3), false},
      {"the other Lion is guarded", "55獅, 53獅 C1師 B1金", square_at(5, 3), true},
      {"the other Lion is guarded, promoted", "55獅, 53師 C1獅 B1金", square_at(5, 3), true},
  };
  quiet_moves_allowed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Position p = make_board(c.cells);
    std::vector<GenMove> list = step_slot_order(&p, TBL_ATTACKER, square_at(5, 5));
    EXPECT_EQ(has_move(list, gen_move(CODE_LION, square_at(5, 5), c.target)), c.expected);
  }
}

// The guard of a Lion is that of the position the walk starts from: a
// defender move that guards or unguards its Lion on 53 decides the jump in
// the child it makes, and the parent's answer stays as it was.
TEST_F(Lion, GuardChangedByTheLastMove) {
  struct Case {
    const char* name;
    const char* cells;
    int from, to;
    bool before, after;
  };
  const Case cases[] = {
      {"the Gold steps beside the Lion", "55獅, 53獅 33金", square_at(3, 3), square_at(4, 3), true, false},
      {"the Gold steps away", "55獅, 53獅 43金", square_at(4, 3), square_at(3, 3), false, true},
      {"a Rook closes the file behind it", "55獅, 53獅 61飛", square_at(6, 1), square_at(5, 1), true, false},
  };
  quiet_moves_allowed = 1;
  const GenMove jump = gen_move(CODE_LION, square_at(5, 5), square_at(5, 3));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Position parent = make_board(c.cells, true);
    Move m = NO_MOVE;
    m.piece = parent.board[c.from] & CODE_MASK;
    m.from = c.from;
    m.to = c.to;
    Position child;
    make_defender_move(&parent, &m, &child);
    ASSERT_EQ(child.board[c.to], parent.board[c.from]);
    EXPECT_EQ(has_move(step_slot_order(&child, TBL_ATTACKER, square_at(5, 5)), jump), c.after);
    EXPECT_EQ(has_move(step_slot_order(&parent, TBL_ATTACKER, square_at(5, 5)), jump), c.before);
  }
}

// A Pawn or Go-Between taken first is no bridge onto an enemy Kirin or Lion,
// but the Lion may still return to its square; any other piece is a bridge.
TEST_F(Lion, PawnBridgeRule) {
  struct Case {
    const char* cells;
    std::set<int> ends;
  };
  const int f = square_at(5, 5), bridge = square_at(5, 4);
  const int kirin = square_at(4, 4), lion = square_at(5, 3);
  const std::set<int> free_ends = {square_at(4, 3), square_at(4, 5), f, square_at(6, 3),
                                   square_at(6, 4), square_at(6, 5)};
  std::set<int> all_ends = free_ends;
  all_ends.insert(kirin);
  all_ends.insert(lion);
  const Case cases[] = {
      {"55獅, 54歩 44麒 53獅", free_ends},
      {"55獅, 54仲 44麒 53獅", free_ends},
      {"55獅, 54銀 44麒 53獅", all_ends},
  };
  quiet_moves_allowed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cells);
    Position p = make_board(c.cells);
    std::vector<GenMove> list = step_slot_order(&p, TBL_ATTACKER, f);
    EXPECT_EQ(ends_via(list, bridge), c.ends) << gen_list_text(list);
  }
}

// Withheld pieces keep their kind for the bridge rule: a withheld Pawn is no
// bridge onto a withheld Kirin.
TEST_F(Lion, BridgeRuleSeesWithheldCodes) {
  quiet_moves_allowed = 1;
  Position p = make_board("5A獅, 59歩 49麒 68金");
  const int f = square_at(5, 10), bridge = square_at(5, 9), kirin = square_at(4, 9);
  withhold(&p, bridge);
  withhold(&p, kirin);
  ASSERT_TRUE(piece_info[p.board[bridge] & CODE_MASK]->piece_flags & KF_WITHHELD);
  ASSERT_TRUE(piece_info[p.board[kirin] & CODE_MASK]->piece_flags & KF_WITHHELD);
  const std::set<int> ends = ends_via(step_slot_order(&p, TBL_ATTACKER, f), bridge);
  EXPECT_EQ(ends.count(kirin), 0u);
  EXPECT_EQ(ends.count(f), 1u);
  EXPECT_EQ(ends.count(square_at(6, 8)), 1u);  // the Gold may be taken
}

// The defender's Lion mirrors it: taking an attacker Pawn and returning.
TEST_F(Lion, DefenderLionCaptureAndReturn) {
  Position p = make_board("56歩 B1王, 55獅", true);
  const int f = square_at(5, 5), pawn = square_at(5, 6);
  std::vector<GenMove> list = step_slot_order(&p, TBL_DEFENDER, f);
  EXPECT_TRUE(has_move(list, gen_move(CODE_LION, f, f, pawn)));
  EXPECT_TRUE(has_move(list, gen_move(CODE_LION, f, pawn)));
  EXPECT_EQ(ends_via(list, pawn).size(), 8u);
}

// Horned Falcon and Soaring Eagle: their Lion-type lines in table order.
struct FalconCase {
  const char* name;
  const char* cells;
  int side;
  int from;
  bool banned;
  std::vector<GenMove> expected;
};

TEST_F(Lion, FalconAndEagleLines) {
  const int hf = 66, k = CODE_HORNED_FALCON, e = CODE_SOARING_EAGLE;
  const int eagle = square_at(1, 6);
  const std::vector<FalconCase> cases = {
      {"two enemies ahead", "67鷹, 66銀 65歩", TBL_ATTACKER, hf, false,
       {gen_move(k, hf, 64), gen_move(k, hf, 65), gen_move(k, hf, 64, 65), gen_move(k, hf, 66, 65)}},
      {"own piece on the far square", "67鷹 65歩, 66銀", TBL_ATTACKER, hf, false,
       {gen_move(k, hf, 65), gen_move(k, hf, 66, 65)}},
      {"empty far square after a capture", "67鷹, 66銀", TBL_ATTACKER, hf, false,
       {gen_move(k, hf, 64), gen_move(k, hf, 65), gen_move(k, hf, 64, 65), gen_move(k, hf, 66, 65)}},
      {"jump over a rock", "67鷹, 66岩 65歩", TBL_ATTACKER, hf, false, {gen_move(k, hf, 64)}},
      {"pit ahead", "67鷹, 66穽", TBL_ATTACKER, hf, false, {gen_move(k, hf, 64)}},
      {"defender Falcon looks the other way", "68銀 69歩, 67鷹", TBL_DEFENDER, hf, false,
       {gen_move(k, hf, 67), gen_move(k, hf, 68, 67), gen_move(k, hf, 66, 67), gen_move(k, hf, 68)}},
      {"adjacent Lion under the ban", "67鷹, 66獅 65歩", TBL_ATTACKER, hf, true, {gen_move(k, hf, 64)}},
      {"adjacent Lion without the ban", "67鷹, 66獅 65歩", TBL_ATTACKER, hf, false,
       {gen_move(k, hf, 64), gen_move(k, hf, 65), gen_move(k, hf, 64, 65), gen_move(k, hf, 66, 65)}},
      {"far Lion under the ban", "67鷹, 66歩 65獅", TBL_ATTACKER, hf, true,
       {gen_move(k, hf, 65), gen_move(k, hf, 66, 65)}},
      {"Eagle on the edge file", "16鷲", TBL_ATTACKER, eagle, false,
       {gen_move(e, eagle, eagle + 11), gen_move(e, eagle, eagle + 22)}},
      {"Eagle on the edge file with a capture", "16鷲, 25歩", TBL_ATTACKER, eagle, false,
       {gen_move(e, eagle, eagle + 11), gen_move(e, eagle, eagle + 22, eagle + 11),
        gen_move(e, eagle, eagle, eagle + 11), gen_move(e, eagle, eagle + 22)}},
  };
  quiet_moves_allowed = 1;
  for (const FalconCase& c : cases) {
    SCOPED_TRACE(c.name);
    Position p = make_board(c.cells, c.side == TBL_DEFENDER);
    if (c.banned) {
      p.last_move.piece = CODE_SILVER;
      p.last_move.captured = CODE_LION2;
    }
    std::vector<GenMove> list = step_slot_order(&p, c.side, c.from);
    EXPECT_EQ(list, c.expected) << gen_list_text(list);
  }
}

// Under the ban a Lion still takes the adjacent Lion, a Falcon does not.
TEST_F(Lion, BanStopsTheFalconNotTheLion) {
  quiet_moves_allowed = 1;
  for (const char* cells : {"67獅, 66獅", "67鷹, 66獅"}) {
    SCOPED_TRACE(cells);
    Position p = make_board(cells);
    p.last_move.piece = CODE_SILVER;
    p.last_move.captured = CODE_LION;
    const int mover = p.board[66] & CODE_MASK;
    std::vector<GenMove> list = generate_list(&p, TBL_ATTACKER);
    int onto_lion = 0;
    for (const GenMove& g : list)
      if (g.to == 65 || g.via == 65) onto_lion++;
    EXPECT_EQ(onto_lion > 0, mover == CODE_LION);
  }
}

// No Lion move ends on a rock or a pit or starts a two-step move there; a
// jump passes over either.
TEST_F(Lion, RocksAndPitsAroundALion) {
  quiet_moves_allowed = 1;
  Position p = make_board("55獅, 54岩 45穽 53歩 65岩");
  const int f = square_at(5, 5);
  std::vector<GenMove> list = step_slot_order(&p, TBL_ATTACKER, f);
  for (const GenMove& g : list) {
    EXPECT_NE(g.to, square_at(5, 4));
    EXPECT_NE(g.to, square_at(4, 5));
    EXPECT_NE(g.to, square_at(6, 5));
    EXPECT_EQ(g.via, NO_SQUARE);
  }
  EXPECT_EQ(list.size(), 21u);
  EXPECT_TRUE(has_move(list, gen_move(CODE_LION, f, square_at(5, 3))));
}

// The any-move slot: a Lion far from the checking line has no legal move, one
// that can jump onto the line has one.
TEST_F(Lion, AnyMoveWhileInCheck) {
  struct Case {
    const char* cells;
    int lion;
    int expected;
  };
  const Case cases[] = {
      {"11王 99獅, 1C飛", square_at(9, 9), 0},
      {"11王 36獅, 1C飛", square_at(3, 6), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cells);
    Position p = make_board(c.cells);
    Move tmpl = NO_MOVE;
    tmpl.piece = CODE_LION;
    tmpl.from = c.lion;
    EXPECT_EQ(piece_info[CODE_LION]->handlers.attacker_step_any(&p, &tmpl), c.expected);
  }
}

// The no-legal-move test rests on the Lion's any-move slot: the guarded
// attacker Lion on C3 checks the King on C1 and covers its three squares; the
// defender Lion may not jump onto it, but may take it behind a Silver. Behind
// a Pawn that bridge is closed and the King is mated.
TEST_F(Lion, OnlyEscapeIsADoubleCapture) {
  struct Case {
    const char* cells;
    int mated;
  };
  const Case cases[] = {
      {"C3獅 C4金 B3銀, C1玉 A3獅", 0},
      {"C3獅 C4金 B3歩, C1玉 A3獅", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cells);
    Position p = make_board(c.cells, true);
    ASSERT_TRUE(p.attack_status & DEFENDER_CHECKED);
    ASSERT_TRUE(lion_guard_bits(&p, TBL_ATTACKER) & ATTACKER_LION_GUARDED);
    EXPECT_EQ(no_defender_move_in_check(&p), c.mated);
  }
}

}  // namespace
