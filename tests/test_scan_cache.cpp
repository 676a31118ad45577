// Kept board scans: a child's scan derived as it is made is trusted until
// its board is marked written; every other scan is checked against its board.
#include <gtest/gtest.h>

#include <cstring>

#include "board_fixture.h"

namespace {

// The scan of a board made afresh: the same board in a position that has
// never been scanned.
BoardScan fresh_scan(const Position& p) {
  static Position copy;
  fixture_empty_position(&copy);
  memcpy(copy.board, p.board, BOARD_SQUARES);
  BoardScan scan;
  scan_board(&copy, &scan);
  return scan;
}

bool same_scan(const BoardScan& a, const BoardScan& b) { return memcmp(&a, &b, sizeof a) == 0; }

bool has(const SquareSet& set, int square) { return square_set_has(set, square); }

// The child of the attacker move from-to, made and scanned as a path
// position is.
void make_child(const Position& parent, int from, int to, Position* child) {
  fixture_empty_position(child);
  const Move m = fixture_move(parent, from, to);
  make_attacker_move(&parent, &m, child);
}

}  // namespace

TEST(ScanCache, ChildScanFollowsTheMoveAndAMarkedWrite) {
  Position parent = make_board("95飛 1C王, 55歩 51玉");
  Position child;
  make_child(parent, square_at(9, 5), square_at(5, 5), &child);
  const BoardScan& made = board_scan(&child);
  EXPECT_TRUE(has(made.pieces[TBL_ATTACKER], square_at(5, 5)));
  EXPECT_FALSE(has(made.pieces[TBL_ATTACKER], square_at(9, 5)));
  EXPECT_FALSE(has(made.pieces[TBL_DEFENDER], square_at(5, 5)));
  EXPECT_TRUE(same_scan(made, fresh_scan(child)));

  // The defender King taken off in place: once marked, the scan is made again.
  child.board[square_at(5, 1)] = CELL_EMPTY;
  board_changed(&child);
  const BoardScan& after = board_scan(&child);
  EXPECT_FALSE(has(after.royals[TBL_DEFENDER], square_at(5, 1)));
  EXPECT_TRUE(same_scan(after, fresh_scan(child)));
}

TEST(ScanCache, RemadeChildIsScannedForItsNewBoard) {
  Position parent = make_board("95飛 15金 1C王, 51玉");
  Position child;
  make_child(parent, square_at(9, 5), square_at(5, 5), &child);
  ASSERT_TRUE(has(board_scan(&child).pieces[TBL_ATTACKER], square_at(5, 5)));
  // The same scratch position made by another move, its status left to the
  // caller, as generation does.
  Move gold = fixture_move(parent, square_at(1, 5), square_at(1, 4));
  ASSERT_EQ(apply_attacker_move(&parent, &gold, &child), 1);
  const BoardScan& scan = board_scan(&child);
  EXPECT_TRUE(has(scan.pieces[TBL_ATTACKER], square_at(9, 5)));
  EXPECT_FALSE(has(scan.pieces[TBL_ATTACKER], square_at(5, 5)));
  EXPECT_TRUE(same_scan(scan, fresh_scan(child)));
}

// A copy of a child does not inherit the trust of the child's scan: a
// write into the copy, unmarked, is still seen.
TEST(ScanCache, CopyOfAChildIsCheckedAgainstItsBoard) {
  Position parent = make_board("95飛 1C王, 51玉");
  Position child;
  make_child(parent, square_at(9, 5), square_at(5, 5), &child);
  board_scan(&child);
  static Position copy;
  copy = child;
  board_scan(&copy);
  copy.board[square_at(5, 5)] = CELL_EMPTY;
  EXPECT_FALSE(has(board_scan(&copy).pieces[TBL_ATTACKER], square_at(5, 5)));
  EXPECT_TRUE(has(board_scan(&child).pieces[TBL_ATTACKER], square_at(5, 5)));
}

// Positions scanned outside the move makers are checked against their
// boards, so a test or a reader may write them freely.
TEST(ScanCache, UnmarkedWriteOfAPlainPositionIsSeen) {
  Position p = make_board("55金 1C王, 51玉");
  ASSERT_TRUE(has(board_scan(&p).pieces[TBL_ATTACKER], square_at(5, 5)));
  p.board[square_at(5, 5)] = CELL_EMPTY;
  p.board[square_at(6, 6)] = SIDE_DEFENDER | CODE_KING;
  const BoardScan& scan = board_scan(&p);
  EXPECT_FALSE(has(scan.pieces[TBL_ATTACKER], square_at(5, 5)));
  EXPECT_TRUE(has(scan.royals[TBL_DEFENDER], square_at(6, 6)));
}

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer build catches a child's board written without the mark.
TEST(ScanCacheDeathTest, UnmarkedWriteOfAChildIsCaught) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Position parent = make_board("95飛 1C王, 51玉");
  static Position child;
  make_child(parent, square_at(9, 5), square_at(5, 5), &child);
  child.board[square_at(5, 5)] = CELL_EMPTY;
  EXPECT_DEATH(board_scan(&child), "board_changed");
}
#endif
