// Makers, promotion-withheld slots, the Lion recapture ban and the target
// square of the YMP goal.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "board_fixture.h"

namespace {

// Tests for playing one move from a parent position into a child position that the caller
// supplies. The make calls replay a known move and fill in the attack status, the remake calls
// give the same child without it, and the apply calls record captures and flags in the move and
// return 0 when a promotion is refused. Trial and light calls are compared with the apply result.
// Codes for withheld promotions come from a small pool shared by all positions, so tests that use
// them release the pool first. In board strings the attacker's pieces stand before the comma, and
// ranks 10 to 12 are written A to C.
int cell_code(const Position& p, int file, int rank) {
  return p.board[square_at(file, rank)] & CODE_MASK;
}

// The range test runs first, so piece_info is consulted only for codes inside the withheld slots,
// both ends included.
bool withheld_as(int code, int true_code) {
  return code >= CODE_WITHHELD_FIRST && code <= CODE_WITHHELD_LAST &&
         (piece_info[code]->piece_flags & KF_WITHHELD) && piece_info[code]->true_code == true_code;
}

// A piece on the square re-coded as withheld, as the generators leave it.
void withhold_at(Position* p, int file, int rank) {
  const int s = square_at(file, rank);
  // The result of withhold_promotion is joined with the side bits of the old cell; without them
  // the piece would lose its owner.
  p->board[s] = withhold_promotion(p, s) | (p->board[s] & SIDE_MASK);
}

// For moves without an intermediate square. Flags left at 0 mean that the move does not promote.
Move replay_move(const Position& p, int from, int to, uint8_t flags = 0) {
  return fixture_move(p, from, to, NO_SQUARE, flags);
}

TEST(MakeMove, ReplayFillsTheChild) {
  Position parent = make_board("95飛 1C王, 51玉");
  parent.ply = 4;
  Position child;
  // The child starts as junk bytes, so a field the move forgets to write shows up instead of
  // passing as a lucky zero.
  memset(static_cast<void*>(&child), 0x5a, sizeof child);
  const Move m = replay_move(parent, square_at(9, 5), square_at(5, 5));
  make_attacker_move(&parent, &m, &child);
  EXPECT_EQ(child.board[square_at(9, 5)], CELL_EMPTY);
  EXPECT_EQ(child.board[square_at(5, 5)], SIDE_ATTACKER | 13);
  EXPECT_EQ(memcmp(&child.last_move, &m, sizeof m), 0);
  EXPECT_EQ(child.ply, 5);
  EXPECT_EQ(child.live_children, 0);
  EXPECT_EQ(child.mover, MOVER_ATTACKER);
  EXPECT_EQ(child.result_flags, 0);
  // From 55 the piece looks up file 5 through the empty squares 54, 53 and 52 to the king on 51.
  EXPECT_EQ(child.attack_status, DEFENDER_CHECKED);
  EXPECT_EQ(child.attacker_royal, square_at(1, 12));
  EXPECT_EQ(child.defender_royal, square_at(5, 1));
  // Making a move copies the keys and the link from the parent unchanged. Bringing the keys up to
  // date is a separate step, update_keys_after_attacker_move, which the light child test calls
  // itself.
  EXPECT_EQ(child.attacker_key, parent.attacker_key);
  EXPECT_EQ(child.link, parent.link);

  Position back;
  const Move d = replay_move(child, square_at(5, 1), square_at(4, 1));
  make_defender_move(&child, &d, &back);
  // A defender move is marked by mover 0, an attacker move by MOVER_ATTACKER. The king has stepped
  // off file 5, so the status is 0 again.
  EXPECT_EQ(back.mover, 0);
  EXPECT_EQ(back.board[square_at(4, 1)], SIDE_DEFENDER | CODE_KING);
  EXPECT_EQ(back.attack_status, 0);
  EXPECT_EQ(back.ply, 6);
}

// A remade child holds what the replay makes, but no status; its kept scan
// is the scan of its board, for the replays made from it.
TEST(MakeMove, RemadeChildIsTheReplayWithoutStatus) {
  struct RemakeCase {
    const char* cells;
    int from_file, from_rank, to_file, to_rank;
    bool attacker;
  };
  // Each case must end in a check to one side. Otherwise the made child would also have status 0
  // and the comparison with the remade one would show nothing.
  const RemakeCase cases[] = {
      {"95飛 1C王, 51玉", 9, 5, 5, 5, true},            // a check
      {"55獅 1C王, 53歩 51玉", 5, 5, 5, 3, true},        // a Lion capture
      {"95飛 1C王, 51玉 1A飛", 1, 10, 1, 11, false},     // the defender checks back
  };
  for (const RemakeCase& c : cases) {
    SCOPED_TRACE(c.cells);
    Position parent = make_board(c.cells);
    parent.ply = 4;
    const Move m = replay_move(parent, square_at(c.from_file, c.from_rank), square_at(c.to_file, c.to_rank));
    Position made, remade;
    memset(static_cast<void*>(&made), 0x5a, sizeof made);
    // The two children get different fill bytes, so a byte that neither call writes cannot compare
    // equal.
    memset(static_cast<void*>(&remade), 0xa5, sizeof remade);
    if (c.attacker) {
      make_attacker_move(&parent, &m, &made);
      remake_attacker_move(&parent, &m, &remade);
    } else {
      make_defender_move(&parent, &m, &made);
      remake_defender_move(&parent, &m, &remade);
    }
    EXPECT_NE(made.attack_status, 0);
    EXPECT_EQ(remade.attack_status, 0);
    EXPECT_EQ(remade.attacker_royal, NO_SQUARE);
    EXPECT_EQ(remade.defender_royal, NO_SQUARE);
    EXPECT_EQ(memcmp(made.board, remade.board, BOARD_SQUARES), 0);
    EXPECT_EQ(memcmp(&made.last_move, &remade.last_move, sizeof m), 0);
    EXPECT_EQ(made.ply, remade.ply);
    EXPECT_EQ(made.mover, remade.mover);
    EXPECT_EQ(made.target_square, remade.target_square);
    // The kept scan is copied by value before the board is marked as changed on a second position.
    // board_scan then has to work from the board again, and the two results must agree byte for
    // byte.
    BoardScan kept = board_scan(&remade);
    Position copy = remade;
    board_changed(&copy);
    const BoardScan& fresh = board_scan(&copy);
    EXPECT_EQ(memcmp(&kept, &fresh, sizeof kept), 0);
  }
}

TEST(MakeMove, ApplyRecordsCapturesAndLeavesStatusToTheCaller) {
  Position parent = make_board("55金 1C王, 54銀 51玉");
  Position child;
  Move m = replay_move(parent, square_at(5, 5), square_at(5, 4));
  // Stale captures are planted on purpose: apply must overwrite both, giving 7 for the silver on
  // 54 and NO_PIECE for the absent intermediate square.
  m.captured = 3;
  m.captured_via = 3;
  ASSERT_EQ(apply_attacker_move(&parent, &m, &child), 1);
  EXPECT_EQ(m.captured, 7);
  EXPECT_EQ(m.captured_via, NO_PIECE);
  EXPECT_EQ(child.last_move.captured, 7);
  EXPECT_EQ(child.board[square_at(5, 4)], SIDE_ATTACKER | 8);
  EXPECT_EQ(child.board[square_at(5, 5)], CELL_EMPTY);
  EXPECT_EQ(child.attack_status, 0);
  // A Gold on 54 does not reach the king on 51, so status 0 would be right even if computed. The
  // unset royal squares are what show that apply left this work to the caller.
  EXPECT_EQ(child.attacker_royal, NO_SQUARE);
  EXPECT_EQ(child.defender_royal, NO_SQUARE);
  EXPECT_EQ(child.ply, parent.ply + 1);
  EXPECT_EQ(child.mover, MOVER_ATTACKER);
}

TEST(MakeMove, LionCaptureAndReturnAndDoubleCapture) {
  Position parent = make_board("55獅 1C王, 54銀 53歩 51玉");
  Position child, replayed;
  // From and to are the same square: the Lion takes on 54 and returns to 55. The capture is
  // therefore recorded in captured_via, while captured stays NO_PIECE.
  Move back = fixture_move(parent, square_at(5, 5), square_at(5, 5), square_at(5, 4));
  ASSERT_EQ(apply_attacker_move(&parent, &back, &child), 1);
  EXPECT_EQ(back.captured, NO_PIECE);
  EXPECT_EQ(back.captured_via, 7);
  // With equal squares, emptying the origin after placing the piece would wipe out the Lion.
  EXPECT_EQ(child.board[square_at(5, 5)], SIDE_ATTACKER | CODE_LION);
  EXPECT_EQ(child.board[square_at(5, 4)], CELL_EMPTY);
  make_attacker_move(&parent, &back, &replayed);
  EXPECT_EQ(memcmp(replayed.board, child.board, sizeof child.board), 0);

  // A double capture fills both fields: the piece on the intermediate square 54 goes to
  // captured_via and the one on the destination 53 to captured.
  Move both = fixture_move(parent, square_at(5, 5), square_at(5, 3), square_at(5, 4));
  ASSERT_EQ(apply_attacker_move(&parent, &both, &child), 1);
  EXPECT_EQ(both.captured, CODE_PAWN);
  EXPECT_EQ(both.captured_via, 7);
  EXPECT_EQ(child.board[square_at(5, 3)], SIDE_ATTACKER | CODE_LION);
  EXPECT_EQ(child.board[square_at(5, 4)], CELL_EMPTY);
  EXPECT_EQ(child.board[square_at(5, 5)], CELL_EMPTY);
}

TEST(MakeMove, GoldWithheldInTheZoneAndRestoredOutside) {
  // Slots outlive the position that took them, so those left by an earlier test would count
  // against the limit here.
  fixture_release_withheld_slots();
  Position p0 = make_board("56金 1C王, 9A玉");
  Position p1, p2, p3, p4;
  // y 5 to y 3 without promoting: withheld, shown as a Gold.
  const Move in = replay_move(p0, square_at(5, 6), square_at(5, 4));
  make_attacker_move(&p0, &in, &p1);
  const int w = cell_code(p1, 5, 4);
  EXPECT_TRUE(withheld_as(w, 8));
  EXPECT_EQ(p1.board[square_at(5, 4)] & SIDE_MASK, SIDE_ATTACKER);
  EXPECT_STREQ(cell_text[SIDE_ATTACKER | w], cell_text[SIDE_ATTACKER | 8]);
  // Within the zone it stays withheld.
  const Move stay = replay_move(p1, square_at(5, 4), square_at(4, 3));
  make_attacker_move(&p1, &stay, &p2);
  EXPECT_EQ(cell_code(p2, 4, 3), w);
  // To y 4: the true code again.
  const Move out = replay_move(p2, square_at(4, 3), square_at(4, 5));
  make_attacker_move(&p2, &out, &p3);
  EXPECT_EQ(cell_code(p3, 4, 5), 8);
  // From y 4 to y 2 it may promote again.
  const Move promote = replay_move(p3, square_at(4, 5), square_at(4, 3), MOVE_PROMOTES);
  make_attacker_move(&p3, &promote, &p4);
  EXPECT_EQ(cell_code(p4, 4, 3), 8 | PROMOTE_BIT);
  // Every Gold shares the slot.
  Position other = make_board("33金 1C王, 9A玉");
  const Move again = replay_move(other, square_at(3, 3), square_at(3, 2));
  make_attacker_move(&other, &again, &p1);
  // The slot belongs to the kind of piece, not to a position or a square, so a Gold on another
  // board gets the same code w.
  EXPECT_EQ(cell_code(p1, 3, 2), w);
  // The slot's promoted form mirrors the promoted Gold.
  EXPECT_EQ(piece_info[w | PROMOTE_BIT]->true_code, 8 | PROMOTE_BIT);
  EXPECT_FALSE(piece_info[w | PROMOTE_BIT]->piece_flags & KF_WITHHELD);
  // These tables are indexed by code, so the slot needs entries equal to the Gold's; otherwise a
  // withheld Gold would move differently.
  EXPECT_EQ(step_targets[TBL_DEFENDER][w], step_targets[TBL_DEFENDER][8]);
  EXPECT_EQ(reach_board[w | PROMOTE_BIT], reach_board[8 | PROMOTE_BIT]);
}

TEST(MakeMove, LeavingTheZoneWithoutPromotingWithholds) {
  fixture_release_withheld_slots();
  Position p = make_board("54金 1C王, 9A玉");
  Position child;
  // This Gold still has its plain code 8 and declines to promote with this very move, so it
  // becomes withheld although 55 is outside the zone. A Gold that was already withheld would get
  // code 8 back on the same step.
  const Move m = replay_move(p, square_at(5, 4), square_at(5, 5));
  make_attacker_move(&p, &m, &child);
  EXPECT_TRUE(withheld_as(cell_code(child, 5, 5), 8));
  // Generation leaves the withholding to the generator.
  Move g = replay_move(p, square_at(5, 4), square_at(5, 5));
  ASSERT_EQ(apply_attacker_move(&p, &g, &child), 1);
  EXPECT_EQ(cell_code(child, 5, 5), 8);
}

// One promotion attempt by a withheld piece; code_after is left at 0 where the attempt is refused.
struct PromotionCase {
  const char* cells;
  int from_file, from_rank, to_file, to_rank;
  bool defender;
  int allowed;
  int code_after;  // code on the destination when allowed
};

TEST(MakeMove, WithheldPiecePromotesOnlyByCaptureOrPawnAndLanceOnTheFarRank) {
  fixture_release_withheld_slots();
  // The far rank is 1 for the attacker and 12 for the defender, so the pawn going from 5B to 5C
  // may promote while the one going from 5A to 5B may not. An allowed promotion yields the
  // promoted form of the true code, such as 7 with PROMOTE_BIT, not that of the slot.
  const PromotionCase cases[] = {
      {"53銀 1C王, 9A玉", 5, 3, 5, 2, false, 0, 0},
      {"53銀 1C王, 52金 9A玉", 5, 3, 5, 2, false, 1, 7 | PROMOTE_BIT},
      {"52歩 1C王, 9A玉", 5, 2, 5, 1, false, 1, 1 | PROMOTE_BIT},
      {"54歩 1C王, 9A玉", 5, 4, 5, 3, false, 0, 0},
      {"53香 1C王, 9A玉", 5, 3, 5, 1, false, 1, 3 | PROMOTE_BIT},
      {"53香 1C王, 9A玉", 5, 3, 5, 2, false, 0, 0},
      {"1C王, 5B歩 91玉", 5, 11, 5, 12, true, 1, 1 | PROMOTE_BIT},
      {"1C王, 5A歩 91玉", 5, 10, 5, 11, true, 0, 0},
      {"5B金 1C王, 5A銀 91玉", 5, 10, 5, 11, true, 1, 7 | PROMOTE_BIT},
  };
  for (const PromotionCase& c : cases) {
    SCOPED_TRACE(c.cells);
    Position p = make_board(c.cells, c.defender);
    withhold_at(&p, c.from_file, c.from_rank);
    Move m = fixture_move(p, square_at(c.from_file, c.from_rank), square_at(c.to_file, c.to_rank),
                          NO_SQUARE, MOVE_PROMOTES);
    // Apply writes into the move it is given, so the trial call gets its own copy of the untouched
    // move.
    Move t = m;
    Position child, scratch;
    const int applied =
        c.defender ? apply_defender_move(&p, &m, &child) : apply_attacker_move(&p, &m, &child);
    const int tried =
        c.defender ? trial_defender_move(&p, &t, &scratch) : trial_attacker_move(&p, &t, &scratch);
    EXPECT_EQ(applied, c.allowed);
    EXPECT_EQ(tried, c.allowed);
    if (!c.allowed) continue;
    EXPECT_EQ(cell_code(child, c.to_file, c.to_rank), c.code_after);
    EXPECT_EQ(memcmp(scratch.board, child.board, sizeof child.board), 0);
    // The trial child has mover 0 whichever side moved, unlike the child of an attacker's apply,
    // which has MOVER_ATTACKER.
    EXPECT_EQ(scratch.mover, 0);
    EXPECT_EQ(scratch.attack_status, 0);
    EXPECT_EQ(scratch.ply, p.ply + 1);
  }
}

TEST(MakeMove, WithheldPieceRegainsItsCodeOutsideTheZone) {
  fixture_release_withheld_slots();
  Position p = make_board("54銀 1C王, 9A玉");
  withhold_at(&p, 5, 4);
  const int w = cell_code(p, 5, 4);
  Position child;
  Move out = fixture_move(p, square_at(5, 4), square_at(4, 5));
  ASSERT_EQ(apply_attacker_move(&p, &out, &child), 1);
  EXPECT_EQ(cell_code(child, 4, 5), 7);
  // The same parent serves again: from 54, the step to 45 leaves the zone and restores code 7,
  // while the step to 43 stays inside and keeps w.
  Move within = fixture_move(p, square_at(5, 4), square_at(4, 3));
  ASSERT_EQ(apply_attacker_move(&p, &within, &child), 1);
  EXPECT_EQ(cell_code(child, 4, 3), w);

  // The defender's zone lies at the other end: rank 9 is inside and rank 8 outside, so the step
  // from 59 to 58 restores the code.
  Position d = make_board("1C王, 59銀 91玉", true);
  withhold_at(&d, 5, 9);
  Move up = fixture_move(d, square_at(5, 9), square_at(5, 8));
  ASSERT_EQ(apply_defender_move(&d, &up, &child), 1);
  EXPECT_EQ(child.board[square_at(5, 8)], SIDE_DEFENDER | 7);
}

TEST(MakeMove, NinthWithheldKindStopsWithAMessage) {
  // Nine different kinds stand on files 1 to 9. The first eight use up the slots and the ninth
  // ends the process with code 1 and a message containing 8. EXPECT_EXIT runs this in a child
  // process, so the test program itself goes on.
  EXPECT_EXIT(
      {
        fixture_release_withheld_slots();
        Position p = make_board("11歩 21仲 31香 41反 51猛 61銅 71銀 81金 91盲 1C王, 9C玉");
        for (int file = 1; file <= 9; file++) withhold_at(&p, file, 1);
      },
      testing::ExitedWithCode(1), "8");
}

TEST(MakeMove, SameSquareFlagFollowsThePreviousDestination) {
  Position root = make_board("55金 1C王, 53金 51玉");
  Position child, grandchild;
  Move first = fixture_move(root, square_at(5, 5), square_at(5, 4));
  ASSERT_EQ(apply_attacker_move(&root, &first, &child), 1);
  EXPECT_EQ(first.flags & MOVE_SAME_SQUARE, 0);
  // The child is now the parent: its last move ended on 54, so a reply landing on 54 gets
  // MOVE_SAME_SQUARE, while the one to 63 does not.
  Move recapture = fixture_move(child, square_at(5, 3), square_at(5, 4));
  ASSERT_EQ(apply_defender_move(&child, &recapture, &grandchild), 1);
  EXPECT_EQ(recapture.flags & MOVE_SAME_SQUARE, MOVE_SAME_SQUARE);
  EXPECT_EQ(grandchild.last_move.flags & MOVE_SAME_SQUARE, MOVE_SAME_SQUARE);
  Move elsewhere = fixture_move(child, square_at(5, 3), square_at(6, 3));
  ASSERT_EQ(apply_defender_move(&child, &elsewhere, &grandchild), 1);
  EXPECT_EQ(elsewhere.flags & MOVE_SAME_SQUARE, 0);
}

TEST(MakeMove, TargetSquareFollowsTheDesignatedPiece) {
  Position p = make_board("55獅 1C王, 54銀 53歩 58金 51玉", true);
  p.target_square = square_at(5, 8);
  Position child;
  // The target piece itself moves here, so the target goes along from 58 to 59. When the silver
  // moves instead, the target stays on 58.
  Move step = fixture_move(p, square_at(5, 8), square_at(5, 9));
  ASSERT_EQ(apply_defender_move(&p, &step, &child), 1);
  EXPECT_EQ(child.target_square, square_at(5, 9));
  Move other = fixture_move(p, square_at(5, 4), square_at(5, 5));
  ASSERT_EQ(apply_defender_move(&p, &other, &child), 1);
  EXPECT_EQ(child.target_square, square_at(5, 8));

  p.target_square = square_at(5, 4);
  // Taking the target on the intermediate square must clear it just as taking it on the
  // destination does, or target_square would point at a piece that is gone.
  Move via = fixture_move(p, square_at(5, 5), square_at(5, 3), square_at(5, 4));
  ASSERT_EQ(apply_attacker_move(&p, &via, &child), 1);
  EXPECT_EQ(child.target_square, NO_SQUARE);
  Move on_to = fixture_move(p, square_at(5, 5), square_at(5, 4));
  make_attacker_move(&p, &on_to, &child);
  EXPECT_EQ(child.target_square, NO_SQUARE);
  Move past = fixture_move(p, square_at(5, 5), square_at(6, 6));
  ASSERT_EQ(apply_attacker_move(&p, &past, &child), 1);
  EXPECT_EQ(child.target_square, square_at(5, 4));
}

TEST(MakeMove, LionRecaptureBan) {
  // The answer depends on the last move: the ban holds when a piece other than a Lion has just
  // taken a Lion. The piece on 58 counts as a Lion too, though its code differs from CODE_LION.
  Position p = make_board("55金 57獅 66鷹 1C王, 54獅 58師 56獅 9A玉");
  EXPECT_EQ(lion_recapture_banned(&p), 0);  // problem position: NO_MOVE
  struct Case {
    int from_file, from_rank, to_file, to_rank, via_file, via_rank;
    int banned;
  } cases[] = {
      {5, 5, 5, 4, 0, 0, 1},  // Gold takes a Lion
      {5, 7, 5, 8, 0, 0, 0},  // Lion takes a Lion
      {6, 6, 6, 5, 0, 0, 0},  // Falcon takes nothing
      {5, 5, 4, 4, 0, 0, 0},
  };
  for (const auto& c : cases) {
    Move m = fixture_move(p, square_at(c.from_file, c.from_rank), square_at(c.to_file, c.to_rank));
    Position child;
    ASSERT_EQ(apply_attacker_move(&p, &m, &child), 1);
    EXPECT_EQ(lion_recapture_banned(&child), c.banned) << c.from_file << c.from_rank;
  }
  // A Falcon that takes a Lion on its first step and goes on.
  Position f = make_board("58鷹 1C王, 57獅 9A玉");
  // The destination 56 is empty and the Lion falls on 57, so the ban has to consider captured_via
  // as well as captured.
  Move two = fixture_move(f, square_at(5, 8), square_at(5, 6), square_at(5, 7));
  Position child;
  ASSERT_EQ(apply_attacker_move(&f, &two, &child), 1);
  EXPECT_EQ(lion_recapture_banned(&child), 1);
  // The defender's side: a Gold takes the attacker's Lion 48.
  Position d = make_board("55師 1C王, 54金 9A玉", true);
  Move take = fixture_move(d, square_at(5, 4), square_at(5, 5));
  ASSERT_EQ(apply_defender_move(&d, &take, &child), 1);
  EXPECT_EQ(lion_recapture_banned(&child), 1);
}

// A light child, once completed, holds what the full move would have made:
// the same move word, board, keys after the key update, counters and target.
TEST(MakeMove, CompletedLightChildEqualsTheFullChild) {
  fixture_release_withheld_slots();
  // A via_file of 0 stands for no intermediate square, which is possible because files start at 1.
  struct LightCase {
    const char* cells;
    int from_file, from_rank, to_file, to_rank, via_file, via_rank;
    bool withhold;  // the mover re-coded as withheld first
    uint8_t flags;
    int allowed;
  };
  const LightCase cases[] = {
      {"95飛 1C王, 51玉", 9, 5, 5, 5, 0, 0, false, 0, 1},
      {"55飛 1C王, 53歩 51玉", 5, 5, 5, 3, 0, 0, false, 0, 1},
      {"55獅 1C王, 54銀 53歩 51玉", 5, 5, 5, 3, 5, 4, false, 0, 1},
      {"53銀 1C王, 52金 9A玉", 5, 3, 5, 2, 0, 0, true, MOVE_PROMOTES, 1},
      {"53銀 1C王, 9A玉", 5, 3, 5, 2, 0, 0, true, MOVE_PROMOTES, 0},
      {"54銀 1C王, 9A玉", 5, 4, 4, 5, 0, 0, true, 0, 1},
  };
  for (const LightCase& c : cases) {
    SCOPED_TRACE(c.cells);
    Position p = make_board(c.cells);
    p.ply = 6;
    // The target is put on the destination, so the cases that capture there also cover the
    // clearing of the target.
    p.target_square = square_at(c.to_file, c.to_rank);
    if (c.withhold) withhold_at(&p, c.from_file, c.from_rank);
    const int via = c.via_file ? square_at(c.via_file, c.via_rank) : NO_SQUARE;
    Move full_move = fixture_move(p, square_at(c.from_file, c.from_rank),
                                  square_at(c.to_file, c.to_rank), via, c.flags);
    Move light_move = full_move;
    Position full, light;
    memset(static_cast<void*>(&full), 0x5a, sizeof full);
    memset(static_cast<void*>(&light), 0xa5, sizeof light);
    const int applied = apply_attacker_move(&p, &full_move, &full);
    ASSERT_EQ(apply_light_attacker_move(&p, &light_move, &light), applied);
    EXPECT_EQ(applied, c.allowed);
    // Compared before the refused case is skipped, so both calls must leave the same move word
    // even when they return 0.
    EXPECT_EQ(memcmp(&light_move, &full_move, sizeof full_move), 0);
    if (!applied) continue;
    update_keys_after_attacker_move(&p, &full);
    // The keys are updated while the light child is still incomplete, so this step has to manage
    // with what the light move has written.
    update_keys_after_attacker_move(&p, &light);
    complete_light_child(&p, &light);
    // The compared bytes run from attacker_key up to, but not including, scan_number_high. This
    // relies on the order of the fields in Position: one moved out of that span would no longer be
    // checked.
    const size_t from = offsetof(Position, attacker_key), to = offsetof(Position, scan_number_high);
    EXPECT_EQ(memcmp(reinterpret_cast<const char*>(&light) + from,
                     reinterpret_cast<const char*>(&full) + from, to - from), 0);
    // The link is checked by itself: the light child must hold a null link, not the junk it was
    // filled with.
    EXPECT_EQ(light.link, nullptr);
  }
}

}  // namespace
