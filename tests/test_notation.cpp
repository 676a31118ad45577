// Texts of squares, numbers and moves.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "board.h"
#include "board_fixture.h"
#include "node.h"
#include "notation.h"
#include "pieces.h"
#include "run_state.h"
#include "search.h"
#include "workareas.h"

namespace {

// File and rank count from 1 and the result from 0, with twelve ranks to a file: S(5, 5) is 4 * 12
// + 4 = 52 and S(12, 12) is 143. Nothing checks the range.
constexpr int S(int file, int rank) { return (file - 1) * 12 + rank - 1; }

// Stands for "no square" in two roles: as the default via of a move that goes straight to its
// target, and as prev_to in the trace cases, where it means there is no previous move.
constexpr uint8_t N = NO_SQUARE;
constexpr uint8_t SAME = MOVE_SAME_SQUARE;
constexpr uint8_t PROM = MOVE_PROMOTES;

constexpr int LION = CODE_LION;
constexpr int KING = CODE_KING;
// These bare numbers have to agree with the piece table behind the texts. If the codes there
// change, the expected piece names below no longer fit.
constexpr int ROOK = 13;
constexpr int GOLD = 8;
constexpr int SILVER = 7;
constexpr int LANCE = CODE_LANCE;
constexpr int FALCON = 46;
constexpr int PRINCE = CODE_PRINCE;

// Note the order of the arguments: via comes after to, although the piece passes via first. The
// casts keep values up to 255, so the off-board squares 150 and 145 of the refusal cases arrive
// unchanged.
Move make_move(int piece, int from, int to, int via = N, uint8_t flags = 0) {
  // Starting from NO_MOVE gives a defined value to whatever the lines below do not set.
  Move m = NO_MOVE;
  m.piece = (uint8_t)piece;
  m.from = (uint8_t)from;
  m.to = (uint8_t)to;
  m.via = (uint8_t)via;
  m.flags = flags;
  return m;
}

// The position is zeroed apart from last move, mover and ply, so the board is empty and an
// expected text has to follow from these three.
Position position_after(const Move& m, bool attacker, int ply = 1) {
  Position p{};
  p.last_move = m;
  p.mover = attacker ? MOVER_ATTACKER : 0;
  p.ply = (uint16_t)ply;
  return p;
}

class NotationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A null record for the pawn serves as the sign that the tables have not been built yet, so
    // they are built once per process and not again for each test.
    if (!piece_info[CODE_PAWN]) build_move_tables();
    // Several tests overwrite these two globals, and path_nodes may even point into a test's own
    // stack frame. TearDown puts the old values back so that no later test sees them.
    saved_length = mate_length;
    saved_nodes = path_nodes;
  }
  void TearDown() override {
    mate_length = saved_length;
    path_nodes = saved_nodes;
  }
  // The withheld slot that an attacker's Gold on rank 2 takes, from free slots.
  static int withheld_gold() {
    // Slots live outside the position and may still be taken from earlier calls, so they are freed
    // before one is asked for.
    fixture_release_withheld_slots();
    Position p{};
    p.board[S(4, 2)] = SIDE_ATTACKER | GOLD;
    // The position is dropped on return. What the caller gets is the piece code of the slot, to be
    // used as the piece of a move.
    return withhold_promotion(&p, S(4, 2));
  }
  uint16_t saved_length = 0;
  Node** saved_nodes = nullptr;
};

// The file is a lower-case hex digit and the rank an upper-case one, which keeps them apart above
// 9: square 11 is file 1, rank 12, "1C", while 132 is file 12, rank 1, "c1".
TEST_F(NotationTest, SquareTextsOfCornersAndHexDigits) {
  char b[4];
  EXPECT_STREQ(square_text(0, b), "11");
  EXPECT_STREQ(square_text(11, b), "1C");
  EXPECT_STREQ(square_text(132, b), "c1");
  EXPECT_STREQ(square_text(143, b), "cC");
  EXPECT_STREQ(square_text(S(10, 11), b), "aB");
  EXPECT_STREQ(square_text(S(3, 12), b), "3C");
  EXPECT_STREQ(square_text(S(5, 5), b), "55");
}

TEST_F(NotationTest, CountsWithSeparators) {
  struct Case {
    // high counts millions and low the rest, so 12 and 345 give 12,000,345 with the gap filled by
    // zeros. With high at 0, low may itself pass a million, as 1234567 does.
    long high, low;
    const char* text;
  } cases[] = {
      {0, 0, "0"},           {0, 7, "7"},
      {0, 999, "999"},       {0, 1000, "1,000"},
      {0, 65535, "65,535"},  {0, 100000, "100,000"},
      {0, 999999, "999,999"}, {0, 1234567, "1,234,567"},
      {1, 0, "1,000,000"},   {12, 345, "12,000,345"},
      {123, 456789, "123,456,789"}, {4321, 5, "4,321,000,005"},
  };
  for (const Case& c : cases) {
    char b[32];
    EXPECT_STREQ(format_count(c.high, c.low, b), c.text) << c.high << " " << c.low;
  }
}

// The display is coarse: digits up to 10,000,000, and from 10,000,001 to just below INFINITE_PN
// the fixed text "∞-1", whatever the real distance is.
TEST_F(NotationTest, ProofNumbersOfTheProgressDisplay) {
  struct Case {
    uint32_t value;
    const char* text;
  } cases[] = {
      {0, "0"},
      {1234, "1,234"},
      {10000000, "10,000,000"},
      {10000001, "∞-1"},
      {INFINITE_PN - 1, "∞-1"},
      {INFINITE_PN, "∞"},
  };
  for (const Case& c : cases) {
    char b[32];
    EXPECT_STREQ(format_proof_number(c.value, b), c.text) << c.value;
  }
}

// The trace is exact where the progress display is not. A value up to 9999 below INFINITE_PN is
// shown as its distance from it; at 10000 below, the plain digits return, and one above
// INFINITE_PN is digits again.
TEST_F(NotationTest, ProofNumbersOfTheTrace) {
  struct Case {
    uint64_t value;
    const char* text;
  } cases[] = {
      {0, "0"},
      {12345678, "12345678"},
      {INFINITE_PN, "∞"},
      {INFINITE_PN - 1, "∞-1"},
      {INFINITE_PN - 5, "∞-5"},
      {INFINITE_PN - 9999, "∞-9999"},
      {INFINITE_PN - 10000, "1073731823"},
      {(uint64_t)INFINITE_PN + 1, "1073741824"},
  };
  for (const Case& c : cases) EXPECT_STREQ(format_trace_number(c.value), c.text) << c.value;
}

// A caller may hold eight results at once, for example in one printf. The ninth call writes into
// the buffer of the first.
TEST_F(NotationTest, TraceNumbersRotateThroughEightBuffers) {
  const char* first = format_trace_number(1);
  for (uint64_t v = 2; v <= 8; v++) EXPECT_NE(format_trace_number(v), first);
  const char* ninth = format_trace_number(9);
  EXPECT_EQ(ninth, first);
  // The old pointer now reads "9" although it was obtained for 1, which shows that the storage is
  // shared and not copied.
  EXPECT_STREQ(first, "9");
}

// The attacker makes the last move, so the side follows from the parity of mate_length - ply: with
// length 5 plies 1 and 5 are the attacker's, with length 4 plies 2 and 4.
TEST_F(NotationTest, PlyOfTheAttacker) {
  mate_length = 5;
  EXPECT_TRUE(attacker_moves_at_ply(1));
  EXPECT_FALSE(attacker_moves_at_ply(2));
  EXPECT_TRUE(attacker_moves_at_ply(5));
  mate_length = 4;
  EXPECT_FALSE(attacker_moves_at_ply(1));
  EXPECT_TRUE(attacker_moves_at_ply(2));
  EXPECT_TRUE(attacker_moves_at_ply(4));
}

struct ShortCase {
  const char* what;
  Move move;
  bool attacker;
  const char* text;
};

// The target comes first, then the piece, then its mark, with the origin after "<". 生 marks a
// declined promotion: a move that starts or ends in the mover's zone, up to rank 4 for the
// attacker and from rank 9 for the defender. So the attacker's 44 to 45 has it and 56 to 55 has
// not.
TEST_F(NotationTest, ShortTexts) {
  const ShortCase cases[] = {
      {"lion step", make_move(LION, S(6, 7), S(5, 5)), true, "55獅<67"},
      {"lion over a square", make_move(LION, S(7, 7), S(5, 5), S(6, 6)), true, "66-55獅<77"},
      {"lion capture and return", make_move(LION, S(7, 7), S(7, 7), S(6, 6)), true, "66-77獅居"},
      {"rook promotes", make_move(ROOK, S(5, 10), S(5, 4), N, PROM), true, "54飛成<5A"},
      {"rook declines", make_move(ROOK, S(5, 10), S(5, 4)), true, "54飛生<5A"},
      {"defender gold same square", make_move(GOLD, S(4, 4), S(4, 3), N, SAME), false, "同金<44"},
      {"attacker gold declines", make_move(GOLD, S(4, 4), S(4, 3)), true, "43金生<44"},
      {"gold leaves its zone", make_move(GOLD, S(4, 4), S(4, 5)), true, "45金生<44"},
      {"gold outside the zone", make_move(GOLD, S(5, 6), S(5, 5)), true, "55金<56"},
      {"defender gold in the other zone", make_move(GOLD, S(4, 3), S(4, 4)), false, "44金<43"},
      {"defender silver enters its zone", make_move(SILVER, S(9, 8), S(9, 9)), false, "99銀生<98"},
      {"attacker king", make_move(KING, S(5, 6), S(5, 5)), true, "55王<56"},
      {"defender king", make_move(KING, S(2, 1), S(1, 2)), false, "12玉<21"},
      {"lion two-step onto the last square", make_move(LION, S(7, 7), S(5, 5), S(6, 6), SAME), true,
       "同-55獅<77"},
      {"falcon jump in the zone", make_move(FALCON, S(3, 5), S(3, 3), S(3, 4)), true, "34-33鷹<35"},
      {"prince never promotes", make_move(PRINCE, S(2, 3), S(2, 2)), true, "22太<23"},
      {"corner squares", make_move(LANCE, S(12, 12), S(12, 11)), false, "cB香生<cC"},
  };
  for (const ShortCase& c : cases) {
    Position p = position_after(c.move, c.attacker);
    char b[64];
    // Filling the buffer with a visible byte makes a missing terminator show up as trailing x
    // characters in the comparison.
    memset(b, 'x', sizeof b);
    int n = move_text_short(&p, b);
    EXPECT_STREQ(b, c.text) << c.what;
    // The result is the length in bytes, not in characters; a kanji counts for more than one.
    EXPECT_EQ(n, (int)strlen(c.text)) << c.what;
  }
}

// The two kinds of failure differ: -1 means there is no move, 0 means a move that cannot be
// printed. The buffer keeps its old text, so a caller has to look at the result before using it.
TEST_F(NotationTest, ShortTextOfNoMoveAndOfUnprintableMoves) {
  char b[8] = "keep";
  Position root = position_after(NO_MOVE, false);
  EXPECT_EQ(move_text_short(&root, b), -1);
  Move bad[] = {
      make_move(0, S(1, 1), S(1, 2)),         // empty code
      make_move(30, S(1, 1), S(1, 2)),        // code without a record
      make_move(CELL_ROCK, S(1, 1), S(1, 2)), // not a piece
      make_move(64, S(1, 1), S(1, 2)),        // above the codes
      make_move(GOLD, 150, S(1, 2)),          // from off the board
      make_move(GOLD, S(1, 1), 145),          // to off the board
  };
  for (const Move& m : bad) {
    Position p = position_after(m, true);
    EXPECT_EQ(move_text_short(&p, b), 0) << (int)m.piece << " " << (int)m.from;
    EXPECT_STREQ(b, "keep");
  }
  // The squares are valid here, so the missing piece alone is enough to count as "no move".
  Move no_piece = make_move(NO_PIECE, S(1, 1), S(1, 2));
  Position p = position_after(no_piece, true);
  EXPECT_EQ(move_text_short(&p, b), -1);
}

// A plain attacker's Gold going from 44 to 43 gets 生. The same move with a withheld code goes
// unmarked in the short, trace and long texts, and the remark alone writes it.
TEST_F(NotationTest, WithheldCodeGetsNoDeclineMarkExceptInRemarks) {
  int slot = withheld_gold();
  // Stop here if no slot was given out, since the rest would then test an ordinary piece code or
  // none.
  ASSERT_GE(slot, CODE_WITHHELD_FIRST);
  ASSERT_LE(slot, CODE_WITHHELD_LAST);
  Move m = make_move(slot, S(4, 4), S(4, 3));
  Position p = position_after(m, true);
  char b[32];
  move_text_short(&p, b);
  EXPECT_STREQ(b, "43金<44");
  // With length 1 the move at ply 1 is the attacker's, which is how the trace text learns the
  // side.
  mate_length = 1;
  EXPECT_STREQ(move_text_trace(&m, 1), "43金<44");
  move_text_remark(&m, b, nullptr, 0);
  EXPECT_STREQ(b, "43金生<44");
  char l[LONG_TEXT_SIZE];
  move_text_long(&p, l);
  EXPECT_STREQ(l, "1手目 ▲4三金将 ← 4四");
  // The slots are shared by the whole process; give them back for the tests that follow.
  fixture_release_withheld_slots();
}

// Runs the trace text with a search path whose previous move ended on prev_to.
struct TraceCase {
  const char* what;
  Move move;
  // length goes into mate_length and k is the ply, so both together decide the side. With length
  // 4, k = 2 is the attacker and k = 1 the defender.
  int length, k, prev_to;
  const char* text;
};

// Unlike the short text, the trace writes the square as well as 同, and a piece that returns to its
// origin shows "<77" instead of 居. Whether the square is the same comes from the search path and
// not from a flag of the move.
TEST_F(NotationTest, TraceTexts) {
  const TraceCase cases[] = {
      {"lion onto the last square", make_move(LION, S(7, 7), S(5, 5)), 3, 3, S(5, 5), "55同獅<77"},
      {"lion over the last square", make_move(LION, S(7, 7), S(5, 5), S(6, 6)), 3, 3, S(6, 6),
       "66同-55獅<77"},
      {"capture and return keeps from", make_move(LION, S(7, 7), S(7, 7), S(6, 6)), 3, 3, S(1, 1),
       "66-77獅<77"},
      {"no same at ply 1", make_move(GOLD, S(5, 6), S(5, 5)), 3, 1, S(5, 5), "55金<56"},
      {"king of the attacker", make_move(KING, S(5, 6), S(5, 5)), 3, 1, N, "55王<56"},
      {"king of the defender", make_move(KING, S(5, 6), S(5, 5)), 3, 2, N, "55玉<56"},
      {"attacker declines in its zone", make_move(GOLD, S(4, 4), S(4, 3)), 4, 2, N, "43金生<44"},
      {"defender in the attacker's zone", make_move(GOLD, S(4, 4), S(4, 3)), 4, 1, N, "43金<44"},
      {"defender declines in its zone", make_move(SILVER, S(9, 8), S(9, 9)), 4, 3, N, "99銀生<98"},
      {"promotion", make_move(ROOK, S(5, 10), S(5, 4), N, PROM), 5, 5, N, "54飛成<5A"},
  };
  for (const TraceCase& c : cases) {
    Node previous{};
    previous.move = make_move(GOLD, S(1, 2), (uint8_t)c.prev_to);
    Node* path[8] = {};
    // The move at ply k finds its predecessor at index k - 1. In the "no same at ply 1" case a
    // node ending on 55 is put at index 0 on purpose, and the text still has no 同.
    path[c.k - 1] = c.prev_to == N ? nullptr : &previous;
    path_nodes = path;
    mate_length = (uint16_t)c.length;
    EXPECT_STREQ(move_text_trace(&c.move, c.k), c.text) << c.what;
  }
}

TEST_F(NotationTest, TraceTextOfTheProblemPositionAndBufferRotation) {
  // There is no search path in this test, so moves at ply 0 and 1 have to get their texts without
  // one.
  path_nodes = nullptr;
  mate_length = 5;
  Move root = NO_MOVE;
  EXPECT_STREQ(move_text_trace(&root, 0), "初形");
  Move empty = make_move(0, S(1, 1), S(1, 2));
  EXPECT_STREQ(move_text_trace(&empty, 1), "初形");
  Move moves[5];
  const char* texts[5];
  // Trace texts rotate through four buffers. The five targets run from 55 down to 51, so the fifth
  // call replaces the first text: texts[0] then reads 51, while texts[3] still holds 52.
  for (int i = 0; i < 5; i++) {
    moves[i] = make_move(GOLD, S(5, 6), S(5, 5 - i));
    texts[i] = move_text_trace(&moves[i], 1);
  }
  for (int i = 1; i < 4; i++) EXPECT_NE(texts[i], texts[0]);
  EXPECT_EQ(texts[4], texts[0]);
  EXPECT_STREQ(texts[0], "51金生<56");
  EXPECT_STREQ(texts[3], "52金生<56");
}

struct RemarkCase {
  const char* what;
  Move move;
  bool has_previous;
  int prev_to;
  // The side is passed in and not derived from a ply: 0 is the attacker, 1 the defender and 2
  // unknown. An unknown side has no zone, so it gets no decline mark.
  int defender_moved;
  const char* text;
};

TEST_F(NotationTest, RemarkTexts) {
  const RemarkCase cases[] = {
      {"defender king", make_move(KING, S(2, 1), S(1, 2)), false, N, 1, "12玉<21"},
      {"attacker king", make_move(KING, S(2, 1), S(1, 2)), false, N, 0, "12王<21"},
      {"attacker rook declines", make_move(ROOK, S(5, 10), S(5, 4)), false, N, 0, "54飛生<5A"},
      {"lion over the last square", make_move(LION, S(7, 7), S(5, 5), S(6, 6)), true, S(6, 6), 0,
       "66同-55獅<77"},
      {"step onto the last square", make_move(GOLD, S(4, 4), S(4, 3)), true, S(4, 3), 1, "43同金<44"},
      {"previous elsewhere", make_move(GOLD, S(4, 4), S(4, 3)), true, S(4, 2), 1, "43金<44"},
      {"capture and return", make_move(LION, S(7, 7), S(7, 7), S(6, 6)), false, N, 0, "66-77獅<77"},
      {"defender declines", make_move(SILVER, S(9, 8), S(9, 9)), false, N, 1, "99銀生<98"},
      {"defender outside its zone", make_move(GOLD, S(4, 4), S(4, 3)), false, N, 1, "43金<44"},
      {"unknown side never declines", make_move(GOLD, S(4, 4), S(4, 3)), false, N, 2, "43金<44"},
      {"promotion", make_move(ROOK, S(5, 10), S(5, 4), N, PROM), false, N, 0, "54飛成<5A"},
  };
  for (const RemarkCase& c : cases) {
    Move previous = make_move(GOLD, S(1, 1), (uint8_t)c.prev_to);
    char b[64];
    // A null previous move switches the 同 comparison off, which is what a remark without context
    // needs.
    int n = move_text_remark(&c.move, b, c.has_previous ? &previous : nullptr, c.defender_moved);
    EXPECT_STREQ(b, c.text) << c.what;
    EXPECT_EQ(n, (int)strlen(c.text)) << c.what;
  }
}

struct LongCase {
  const char* what;
  Move move;
  bool attacker;
  int ply;
  const char* text;
};

// A two-step move takes two lines, the second starting from the square where the first ended. 仝
// replaces a target equal to the last square, and a two-step move shows no 成 even with PROM set.
// Files are decimal and ranks kanji, so cB becomes 12十一.
TEST_F(NotationTest, LongTexts) {
  const LongCase cases[] = {
      {"lion step", make_move(LION, S(6, 7), S(5, 5)), true, 9, "9手目 ▲5五獅子 ← 6七"},
      {"lion two-step", make_move(LION, S(7, 7), S(5, 5), S(6, 6)), true, 9,
       "9手目一歩目 ▲6六獅子 ← 7七\n9手目二歩目 ▲5五獅子 ← 6六"},
      {"two-step on the last square", make_move(LION, S(7, 7), S(5, 5), S(6, 6), SAME), false, 4,
       "4手目一歩目 △仝獅子 ← 7七\n4手目二歩目 △5五獅子 ← 6六"},
      {"two-step gets no promotion mark", make_move(FALCON, S(3, 5), S(3, 3), S(3, 4), PROM), true, 1,
       "1手目一歩目 ▲3四角鷹 ← 3五\n1手目二歩目 ▲3三角鷹 ← 3四"},
      {"defender king", make_move(KING, S(2, 1), S(1, 2)), false, 2, "2手目 △1二玉将 ← 2一"},
      {"attacker king", make_move(KING, S(2, 1), S(1, 2)), true, 2, "2手目 ▲1二王将 ← 2一"},
      {"promotion", make_move(ROOK, S(5, 10), S(5, 4), N, PROM), true, 3, "3手目 ▲5四飛車成 ← 5十"},
      {"same square", make_move(GOLD, S(4, 4), S(4, 3), N, SAME), false, 12, "12手目 △仝金将 ← 4四"},
      {"files in decimal, long rank names", make_move(LANCE, S(12, 12), S(12, 11)), true, 1,
       "1手目 ▲12十一香車 ← 12十二"},
      {"promoted kind", make_move(PRINCE, S(2, 3), S(2, 2)), false, 7, "7手目 △2二太子 ← 2三"},
  };
  for (const LongCase& c : cases) {
    Position p = position_after(c.move, c.attacker, c.ply);
    char b[LONG_TEXT_SIZE];
    EXPECT_EQ(move_text_long(&p, b), 1) << c.what;
    EXPECT_STREQ(b, c.text) << c.what;
  }
}

// The codes differ from those of the short text: 1 is success, 2 no move and 0 a move that cannot
// be printed. Here too the buffer stays as it was.
TEST_F(NotationTest, LongTextOfNoMoveAndOfUnprintableMoves) {
  char b[LONG_TEXT_SIZE] = "keep";
  Position root = position_after(NO_MOVE, false);
  EXPECT_EQ(move_text_long(&root, b), 2);
  Position empty = position_after(make_move(0, S(1, 1), S(1, 2)), true);
  EXPECT_EQ(move_text_long(&empty, b), 0);
  Position rock = position_after(make_move(CELL_PIT, S(1, 1), S(1, 2)), true);
  EXPECT_EQ(move_text_long(&rock, b), 0);
  EXPECT_STREQ(b, "keep");
}

}  // namespace
