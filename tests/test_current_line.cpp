// The moves of the current search line as the progress display lists them:
// where the line ends, how it wraps by width and by count, and how the
// console listing is cut after twenty line ends.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "child_process.h"
#include "pieces.h"
#include "progress.h"
#include "records.h"
#include "run_state.h"
#include "workareas.h"

namespace {

using vorn_run::utf8;

constexpr int S(int file, int rank) { return (file - 1) * 12 + rank - 1; }
constexpr int GOLD = 8;

Move make_move(int piece, int from, int to, int via = NO_SQUARE) {
  Move m = NO_MOVE;
  m.piece = (uint8_t)piece;
  m.from = (uint8_t)from;
  m.to = (uint8_t)to;
  m.via = (uint8_t)via;
  return m;
}

// The three moves the lines are made of, with their widths in bytes.
const Move MOVE_A = make_move(GOLD, S(5, 6), S(5, 5));                 // 55金<56, 7
const Move MOVE_L = make_move(CODE_LION, S(7, 7), S(5, 5), S(6, 6));  // 66-55獅<77, 10
const Move MOVE_R = make_move(CODE_LION, S(7, 7), S(7, 7), S(6, 6));  // 66-77獅居, 9
const std::string A = "55金<56", L = "66-55獅<77", R = "66-77獅居";

std::string repeat(const std::string& move, int n) {
  std::string row;
  for (int i = 0; i < n; i++) row += (i ? " " : "") + move;
  return row;
}

std::string rows_of(const std::vector<std::string>& rows) {
  std::string text;
  for (const std::string& r : rows) text += r + "\n";
  return text;
}

class CurrentLine : public ::testing::Test {
 protected:
  std::vector<Position> positions;
  std::vector<Position*> line;

  void SetUp() override {
    if (!piece_info[CODE_PAWN]) build_move_tables();
    saved_line = path_positions;
    saved_length = mate_length;
    saved_out = out_fp;
  }
  void TearDown() override {
    path_positions = saved_line;
    mate_length = saved_length;
    out_fp = saved_out;
  }

  // The line of moves (letters A, L, R) at plies 1, 2, ... of a problem of
  // the given length, with a null entry after it.
  void set_line(const std::string& letters, int length) {
    positions.assign(letters.size() + 1, Position{});
    line.assign(letters.size() + 2, nullptr);
    line[0] = &positions[0];
    for (size_t k = 1; k <= letters.size(); k++) {
      char c = letters[k - 1];
      positions[k].last_move = c == 'A' ? MOVE_A : c == 'L' ? MOVE_L : MOVE_R;
      positions[k].mover = MOVER_ATTACKER;
      positions[k].ply = (uint16_t)k;
      line[k] = &positions[k];
    }
    path_positions = line.data();
    mate_length = (uint16_t)length;
  }

  static std::string console_text() {
    child_process::Result r = child_process::run_piped([] { print_current_line(stdout); });
    return r.out;
  }

  static std::string file_text() {
    out_fp = tmpfile();
    print_current_line(out_fp);
    std::string text;
    rewind(out_fp);
    for (int c; (c = fgetc(out_fp)) != EOF;) text += (char)c;
    fclose(out_fp);
    return text;
  }

 private:
  Position** saved_line = nullptr;
  uint16_t saved_length = 0;
  FILE* saved_out = nullptr;
};

struct LineCase {
  const char* what;
  std::string letters;
  int length;
  std::string text;  // on the console and in the file alike
};

TEST_F(CurrentLine, WrapsByCountAndWidth) {
  const LineCase cases[] = {
      {"one move", "A", 1, rows_of({A})},
      {"eight fit one line", std::string(8, 'A'), 8, rows_of({repeat(A, 8)})},
      {"nine wrap after the eighth", std::string(9, 'A'), 9, rows_of({repeat(A, 8), A})},
      {"seventeen", std::string(17, 'A'), 20, rows_of({repeat(A, 8), repeat(A, 8), A})},
      // Six moves of 10 bytes reach column 65; a seventh would end at 75.
      {"width wraps before the count", std::string(7, 'L'), 7, rows_of({repeat(L, 6), L})},
      // Columns 54 + 1 + 7 = 62, then 62 + 9 = 71: still on the line.
      {"up to column 71", "LLLLLARA", 8, rows_of({repeat(L, 5) + " " + A + " " + R, A})},
      {"column 72 wraps", "LLLLLAL", 7, rows_of({repeat(L, 5) + " " + A, L})},
      // Only the moves up to the problem's length are listed.
      {"no further than the length", std::string(12, 'A'), 3, rows_of({repeat(A, 3)})},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.what);
    set_line(c.letters, c.length);
    EXPECT_EQ(console_text(), utf8(c.text));
    EXPECT_EQ(file_text(), c.text);
  }
}

TEST_F(CurrentLine, EndsBeforeNullOrMarkedPositionButWritesTheFirst) {
  set_line("ALRAL", 9);
  line[4] = nullptr;
  EXPECT_EQ(file_text(), rows_of({A + " " + L + " " + R}));
  set_line("ALRAL", 9);
  positions[3].mover |= MOVER_MARK;
  EXPECT_EQ(file_text(), rows_of({A + " " + L}));
  set_line("ALRAL", 9);
  positions[1].mover |= MOVER_MARK;
  positions[2].mover |= MOVER_MARK;
  EXPECT_EQ(file_text(), rows_of({A}));
}

// After twenty line ends, the console listing ends at the next move that
// needs a line end by the count or past column 74, with " ..." while that
// move is not the last ply; the output file lists everything.
TEST_F(CurrentLine, ConsoleListingCutAfterTwentyLineEnds) {
  std::vector<std::string> twenty(20, repeat(A, 8));
  std::vector<std::string> rows = twenty;
  rows.push_back(repeat(A, 8) + " ...");
  set_line(std::string(200, 'A'), 200);
  EXPECT_EQ(console_text(), utf8(rows_of(rows)));
  EXPECT_EQ(file_text(), rows_of(std::vector<std::string>(25, repeat(A, 8))));

  rows.back() = repeat(A, 8);
  set_line(std::string(169, 'A'), 169);
  EXPECT_EQ(console_text(), utf8(rows_of(rows)));

  // Column 75 on the 21st line: cut.
  rows = twenty;
  rows.push_back(repeat(L, 6) + " ...");
  set_line(std::string(160, 'A') + std::string(7, 'L') + "A", 168);
  EXPECT_EQ(console_text(), utf8(rows_of(rows)));

  // Column 72 on the 21st line wraps as usual; the listing goes on.
  rows = twenty;
  rows.push_back(repeat(L, 5) + " " + A);
  rows.push_back(L + " " + A);
  set_line(std::string(160, 'A') + "LLLLLALA", 168);
  EXPECT_EQ(console_text(), utf8(rows_of(rows)));
}

}  // namespace
