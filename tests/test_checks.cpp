// Position checks: excess pieces, doubled pawns, off-file pieces, bishops
// of one colour, pieces starting in their promotion zone, the warning store
// and the marked error display.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>

#include "board_fixture.h"
#include "console.h"
#include "pieces.h"
#include "reader.h"
#include "report.h"
#include "textfile.h"
#include "vorn_run.h"

namespace {

using vorn_run::utf8;

// Builds small boards by hand, runs the position checks on them and compares the Shift-JIS warning
// texts they leave behind. The fixture fills the shared tables, empties the warning store and
// clears the board; a test then places pieces, calls one check and reads the stored lines. The
// warning count is the index of the last warning, so -1 means none and 0 means one. The closing
// tests feed the warning store directly and capture what the marked error display writes to
// stderr.
std::string warning(int i) { return warning_lines[i]; }

// Withheld slots taken by a test are given back afterwards, so that other
// suites see free slots.
class ChecksTest : public ::testing::Test {
 protected:
  // Only codes with a table entry are saved; the others stay uninitialised. TearDown uses the same
  // null test, so a code must not gain an entry during a test.
  PieceInfo saved_info[CODE_COUNT];
  const char* saved_text[256];

  void SetUp() override {
    // The tables must be filled before they are copied, or TearDown would put back their unfilled
    // state.
    fixture_tables();
    for (int c = 0; c < CODE_COUNT; c++)
      if (piece_info[c]) saved_info[c] = *piece_info[c];
    memcpy(saved_text, cell_text, sizeof saved_text);
    warning_count = -1;
    make_empty_position(&pos);
  }
  void TearDown() override {
    for (int c = 0; c < CODE_COUNT; c++)
      if (piece_info[c]) *piece_info[c] = saved_info[c];
    memcpy(cell_text, saved_text, sizeof saved_text);
    warning_count = -1;
  }

  // Writes the board byte alone. The code may already carry PROMOTE_BIT; the side is ORed in
  // beside it.
  void put(int file, int rank, int code, uint8_t side) {
    pos.board[square_at(file, rank)] = (uint8_t)(code | side);
  }

  Position pos;
};

TEST_F(ChecksTest, ThirteenPawnsExceedTheSetAndAPromotedPawnCounts) {
  for (int file = 1; file <= 12; file++) put(file, 6, CODE_PAWN, SIDE_ATTACKER);
  // The thirteenth pawn is promoted and shares file 5 with an unpromoted one. It counts towards
  // the excess but not as a doubled pawn, so no third warning appears.
  put(5, 7, CODE_PAWN | PROMOTE_BIT, SIDE_ATTACKER);
  for (int file = 1; file <= 3; file++) put(file, 3, 8, SIDE_DEFENDER);
  check_position_counts(&pos);
  ASSERT_EQ(warning_count, 1);
  EXPECT_EQ(warning(0), "☆攻方歩の数が標準を超えています...");
  EXPECT_EQ(warning(1), "☆受方金の数が標準を超えています...");
}

TEST_F(ChecksTest, TwelvePawnsAndTwoGoldsAreWithinTheSet) {
  for (int file = 1; file <= 12; file++) put(file, 6, CODE_PAWN, SIDE_ATTACKER);
  put(1, 7, 8, SIDE_ATTACKER);
  put(12, 7, 8, SIDE_ATTACKER);
  // A lone prince fills the single drunk elephant place and does not count as a third gold.
  put(5, 5, CODE_PRINCE, SIDE_DEFENDER);
  check_position_counts(&pos);
  EXPECT_EQ(warning_count, -1);
}

TEST_F(ChecksTest, CrownPrinceCountsAsDrunkElephant) {
  put(5, 5, CODE_PRINCE, SIDE_DEFENDER);
  put(6, 5, CODE_DRUNK_ELEPHANT, SIDE_DEFENDER);
  check_position_counts(&pos);
  ASSERT_EQ(warning_count, 0);
  EXPECT_EQ(warning(0), "☆受方酔の数が標準を超えています...");
}

// Every kind 1-20 in excess: 19 names of 2 bytes fill 57 bytes, then "...".
TEST_F(ChecksTest, ExcessListStopsAtItsLimit) {
  int sq = 0;
  // The square index is captured by reference and never moves back, so a later call carries on
  // behind the pieces already placed.
  auto place = [&](int code, int count) {
    for (int i = 0; i < count; i++) {
      while (in_attacker_zone(sq) || pos.board[sq]) sq++;
      pos.board[sq] = (uint8_t)(code | SIDE_ATTACKER);
    }
  };
  place(CODE_PAWN, 13);
  for (int code = 2; code <= 15; code++) place(code, 3);
  for (int code = 16; code <= 20; code++) place(code, 2);
  check_position_counts(&pos);
  std::string expected = "☆攻方";
  for (int code = 1; code <= 19; code++) expected += std::string(cell_text[code]) + ",";
  expected += "...の数が標準を超えています...";
  // Thirteen pawns on twelve files must double somewhere, so other warnings may follow; the excess
  // list is expected first.
  ASSERT_GE(warning_count, 0);
  EXPECT_EQ(warning(0), expected);
}

TEST_F(ChecksTest, DoubledPawnsOfBothSidesMakeOneWarning) {
  put(5, 6, CODE_PAWN, SIDE_ATTACKER);
  put(5, 7, CODE_PAWN, SIDE_ATTACKER);
  put(12, 2, CODE_PAWN, SIDE_DEFENDER);
  put(12, 3, CODE_PAWN, SIDE_DEFENDER);
  // One pawn from either side on file 7, and a promoted pawn beside a plain one on file 8, are not
  // doubled. That leaves files 5 and 12, the latter written as c.
  put(7, 6, CODE_PAWN, SIDE_ATTACKER);
  put(7, 3, CODE_PAWN, SIDE_DEFENDER);
  put(8, 6, CODE_PAWN | PROMOTE_BIT, SIDE_ATTACKER);
  put(8, 7, CODE_PAWN, SIDE_ATTACKER);
  check_position_counts(&pos);
  ASSERT_EQ(warning_count, 0);
  EXPECT_EQ(warning(0), "☆5,c筋にニ歩が存在します...");
}

// Lances on file 1, reverse chariots on file 12 and go-betweens on files 4 and 9 pass. The order
// is by file, then rank: 38 is placed after 53 but listed before it.
TEST_F(ChecksTest, OffFilePiecesAreListedInSquareOrder) {
  put(5, 3, CODE_LANCE, SIDE_ATTACKER);
  put(1, 5, CODE_LANCE, SIDE_ATTACKER);
  put(12, 5, CODE_REVERSE_CHARIOT, SIDE_DEFENDER);
  put(3, 8, CODE_REVERSE_CHARIOT, SIDE_DEFENDER);
  put(4, 6, CODE_GO_BETWEEN, SIDE_ATTACKER);
  put(9, 6, CODE_GO_BETWEEN, SIDE_DEFENDER);
  put(10, 7, CODE_GO_BETWEEN, SIDE_DEFENDER);
  check_position_counts(&pos);
  ASSERT_EQ(warning_count, 0);
  EXPECT_EQ(warning(0), "☆38反,53香,a7仲は異筋に存在します...");
}

// Items of 5 bytes: 11 fill 55 bytes, the rest become "...".
TEST_F(ChecksTest, OffFileListStopsAtItsLimit) {
  for (int rank = 1; rank <= 12; rank++)
    put(5, rank, CODE_GO_BETWEEN, rank <= 6 ? SIDE_DEFENDER : SIDE_ATTACKER);
  // The thirteenth go-between. Eleven items fit, so this one and the one on rank 12 are covered by
  // the dots.
  put(6, 1, CODE_GO_BETWEEN, SIDE_DEFENDER);
  check_position_counts(&pos);
  std::string expected = "☆";
  for (int rank = 1; rank <= 11; rank++) {
    char item[16];
    // Ranks above 9 are upper-case hex digits, while files above 9 are lower-case, as in a7.
    snprintf(item, sizeof item, "5%X仲,", rank);
    expected += item;
  }
  expected += "...は異筋に存在します...";
  ASSERT_GE(warning_count, 1);
  // The thirteen pieces also raise an excess warning, which comes earlier, so the off-file list is
  // read from the last index.
  EXPECT_EQ(warning(warning_count), expected);
}

TEST_F(ChecksTest, BishopsOnOneColourAreReportedPerSide) {
  // File plus rank gives the colour: 5+5=10 and 7+7=14 are both even, so they match. The
  // defender's 5+2=7 and 5+3=8 differ and stay unreported.
  put(5, 5, CODE_BISHOP, SIDE_ATTACKER);
  put(7, 7, CODE_BISHOP, SIDE_ATTACKER);
  put(5, 2, CODE_BISHOP, SIDE_DEFENDER);
  put(5, 3, CODE_BISHOP, SIDE_DEFENDER);
  check_position_counts(&pos);
  ASSERT_EQ(warning_count, 0);
  EXPECT_EQ(warning(0), "☆攻方55角と77角とは同相に存在します...");
}

// Only the first two bishops of a side are compared.
TEST_F(ChecksTest, ThirdBishopIsNotCompared) {
  // The sums are 2, 3 and 6. The first and third bishops share a colour, but the first two differ,
  // so just the excess is reported.
  put(1, 1, CODE_BISHOP, SIDE_DEFENDER);
  put(1, 2, CODE_BISHOP, SIDE_DEFENDER);
  put(3, 3, CODE_BISHOP, SIDE_DEFENDER);
  check_position_counts(&pos);
  ASSERT_EQ(warning_count, 0);
  EXPECT_EQ(warning(0), "☆受方角の数が標準を超えています...");
}

TEST_F(ChecksTest, PromotablePiecesInTheirZoneBecomeWithheld) {
  put(5, 2, 8, SIDE_ATTACKER);
  put(6, 2, CODE_KING, SIDE_ATTACKER);
  put(7, 2, CODE_PAWN | PROMOTE_BIT, SIDE_ATTACKER);
  put(4, 5, 8, SIDE_ATTACKER);
  put(3, 9, 7, SIDE_DEFENDER);
  put(3, 2, 7, SIDE_DEFENDER);
  check_promotion_zone(&pos);
  // The check replaces the code on the board with that of a withheld slot, so the new code is read
  // back and its true_code tells which piece it stands for.
  uint8_t gold = pos.board[square_at(5, 2)];
  uint8_t silver = pos.board[square_at(3, 9)];
  EXPECT_EQ(gold & SIDE_MASK, SIDE_ATTACKER);
  EXPECT_EQ(silver & SIDE_MASK, SIDE_DEFENDER);
  ASSERT_TRUE(piece_info[gold & CODE_MASK]->piece_flags & KF_WITHHELD);
  EXPECT_EQ(piece_info[gold & CODE_MASK]->true_code, 8);
  ASSERT_TRUE(piece_info[silver & CODE_MASK]->piece_flags & KF_WITHHELD);
  EXPECT_EQ(piece_info[silver & CODE_MASK]->true_code, 7);
  // Unchanged squares: a king, an already promoted pawn, a gold on rank 5 outside the zone, and a
  // defender's silver in the attacker's zone.
  EXPECT_EQ(pos.board[square_at(6, 2)], SIDE_ATTACKER | CODE_KING);
  EXPECT_EQ(pos.board[square_at(7, 2)], SIDE_ATTACKER | CODE_PAWN | PROMOTE_BIT);
  EXPECT_EQ(pos.board[square_at(4, 5)], SIDE_ATTACKER | 8);
  EXPECT_EQ(pos.board[square_at(3, 2)], SIDE_DEFENDER | 7);
  ASSERT_EQ(warning_count, 0);
  EXPECT_EQ(warning(0), "◇39銀,52金は成保留駒です...");
}

TEST_F(ChecksTest, ElevenWithheldPiecesMakeTwoWarnings) {
  for (int file = 1; file <= 11; file++) put(file, 4, CODE_PAWN, SIDE_ATTACKER);
  check_promotion_zone(&pos);
  // Ten pieces go into one warning and the eleventh opens a second.
  ASSERT_EQ(warning_count, 1);
  EXPECT_EQ(warning(0), "◇14歩,24歩,34歩,44歩,54歩,64歩,74歩,84歩,94歩,a4歩は成保留駒です...");
  EXPECT_EQ(warning(1), "◇b4歩は成保留駒です...");
  // Withheld pieces of the same kind and side share one slot, so eleven pawns do not use up
  // eleven.
  EXPECT_EQ(pos.board[square_at(11, 4)] & CODE_MASK, pos.board[square_at(1, 4)] & CODE_MASK);
}

TEST_F(ChecksTest, OnlyTenWarningsAreKeptButAllAreCounted) {
  for (int i = 0; i < 12; i++) {
    std::string text = "w";
    text += std::to_string(i);
    store_warning(text.c_str());
  }
  EXPECT_EQ(warning_count, 11);
  EXPECT_EQ(warning(0), "w0");
  // Index 9 is the last line kept; indexes 10 and 11 are counted but must not be read.
  EXPECT_EQ(warning(9), "w9");
}

TEST_F(ChecksTest, LongWarningIsCutWithoutSplittingACharacter) {
  std::string text = "x";
  for (int i = 0; i < 80; i++) text += "歩";
  store_warning(text.c_str());
  // One byte plus 63 two-byte characters makes exactly 127.
  EXPECT_EQ(strlen(warning_lines[0]), 127u);
  EXPECT_EQ(warning(0), text.substr(0, 127));
  store_warning(text.substr(1).c_str());
  // Without the leading x, 63 characters take 126 bytes and a 64th would need 128, so the line
  // ends one byte short of the limit.
  EXPECT_EQ(strlen(warning_lines[1]), 126u);
}

// The offset counts bytes from 0 in the Shift-JIS line. The console converts its output, so
// callers compare with utf8 text.
std::string marked(const char* message, const std::string& line, int offset) {
  con_select_encoding("UTF-8");
  testing::internal::CaptureStderr();
  show_marked_error(message, line.c_str(), offset);
  return testing::internal::GetCapturedStderr();
}

// The parts one after another (appending keeps the release build's string
// warnings quiet).
std::string joined(std::initializer_list<std::string> parts) {
  std::string all;
  for (const std::string& part : parts) all += part;
  return all;
}

TEST_F(ChecksTest, MarkerStandsUnderTheOffendingByte) {
  EXPECT_EQ(marked("▲駒位置重複", "55金 55銀", 5), utf8("▲駒位置重複...\n55金 55銀\n     ▲\n"));
  EXPECT_EQ(marked("▲駒位置指定エラー", "X", 0), utf8("▲駒位置指定エラー...\nX\n▲\n"));
  // Offset 73 is the last column of a 74-byte row, so the marker must not wrap.
  std::string line73 = joined({std::string(73, ' '), "X"});
  EXPECT_EQ(marked("▲m", line73, 73), utf8(joined({"▲m...\n", line73, "\n", std::string(73, ' '), "▲\n"})));
}

TEST_F(ChecksTest, LongLineIsShownInPiecesOf74Bytes) {
  std::string line;
  for (int i = 0; i < 90; i++) line += (char)('A' + i % 26);
  std::string expected =
      joined({"▲m...\n", line.substr(0, 74), "\n", line.substr(74), "\n", std::string(6, ' '), "▲\n"});
  // Offset 80 lies in the second row, at column 80-74=6.
  EXPECT_EQ(marked("▲m", line, 80), utf8(expected));
  // Offset 74 is the first byte of the second row, so the marker has no blanks before it.
  expected = joined({"▲m...\n", line.substr(0, 74), "\n", line.substr(74), "\n▲\n"});
  EXPECT_EQ(marked("▲m", line, 74), utf8(expected));
  std::string longer = line + line + line;
  // Of 270 bytes, two full rows take 148. The row with the marker holds the remaining 122 bytes
  // unsplit, and the marker stands at 200-148=52.
  expected = joined({"▲m...\n", longer.substr(0, 74), "\n", longer.substr(74, 74), "\n",
                     longer.substr(148), "\n", std::string(52, ' '), "▲\n"});
  EXPECT_EQ(marked("▲m", longer, 200), utf8(expected));
}

}  // namespace
