// The variation pruning: statistics and groups of the lines, the choice of
// the main line, the move comparison, each remark kind with its printed
// text, the refusals of the remark table, its order and its printing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tree_fixture.h"

namespace {

// ---- A seven-ply problem with one line for every remark kind ----------------
const char* const SEVEN = "55獅 88奔 86奔, 52玉 35歩 13獅";
// The main line: its last move takes the pawn, so it keeps the fewest pieces.
const std::vector<const char*> MAIN7 = {"55-45", "52-42", "88-66", "42-32",
                                        "45-36", "32-22", "36-35"};
// The other queen at ply 3, and the line ends elsewhere.
const std::vector<const char*> COOK7 = {"55-45", "52-42", "86-76", "42-32",
                                        "45-36", "32-22", "36-46"};
// Another king move at ply 4.
const std::vector<const char*> VARIATION7 = {"55-45", "52-42", "88-66", "42-41",
                                             "45-36", "41-31", "36-46"};
// Another king move at ply 6, the ply before the last.
const std::vector<const char*> BEFORE_LAST7 = {"55-45", "52-42", "88-66", "42-32",
                                               "45-36", "32-21", "36-46"};
// Only the last move differs.
const std::vector<const char*> LAST_MOVE7 = {"55-45", "52-42", "88-66", "42-32",
                                             "45-36", "32-22", "36-46"};
// Lion and queen in the other order: the same position again after ply 5.
const std::vector<const char*> SWAPPED7 = {"55-45", "52-42", "45-36", "42-32",
                                           "88-66", "32-22", "36-35"};

// The record whose node at ply k is n; -1 when there is none.
int record_with(const Node* n, int k) {
  for (int i = 0; i <= mate_seq_last; i++)
    if (line_node(&mate_seq_table[i], k) == n) return i;
  return -1;
}

TEST(Remarks, EveryKindWithItsTextInPrintedOrder) {
  TreeBench bench(SEVEN, 7);
  std::vector<Node*> main = bench.line(MAIN7);
  std::vector<Node*> last_move = bench.line(LAST_MOVE7);
  std::vector<Node*> before_last = bench.line(BEFORE_LAST7);
  std::vector<Node*> variation = bench.line(VARIATION7);
  std::vector<Node*> cook = bench.line(COOK7);
  std::vector<Node*> swapped = bench.line(SWAPPED7);
  bench.pass(0);

  ASSERT_EQ(mate_seq_last, 5);
  EXPECT_EQ(record_with(main[7], 7), 0);
  EXPECT_EQ(mate_seq_table[record_with(last_move[7], 7)].remarks, RK_LAST_MOVE_COOK);
  EXPECT_EQ(mate_seq_table[record_with(before_last[7], 7)].remarks, RK_BEFORE_LAST);
  EXPECT_EQ(mate_seq_table[record_with(variation[7], 7)].remarks, RK_VARIATION);
  EXPECT_EQ(mate_seq_table[record_with(cook[7], 7)].remarks, RK_COOK);
  EXPECT_EQ(mate_seq_table[record_with(swapped[7], 7)].remarks, RK_NONUNIQUE);
  EXPECT_EQ(remark_last, 4);
  // Only the main line is a solution.
  EXPECT_EQ(solution_count, 1);
  for (int k = 1; k <= 7; k++) EXPECT_TRUE(main[k]->flags & NF_PRINTED_LINE) << k;
  EXPECT_FALSE(swapped[3]->flags & NF_PRINTED_LINE);
  EXPECT_FALSE(cook[3]->flags & NF_PRINTED_LINE);

  EXPECT_EQ(bench.remarks_text(),
            "非限定：3手目〔36獅<45〕から4手目まで\n"
            "余詰：3手目〔76奔<86〕以下\n"
            "変化：4手目〔41玉<42〕以下\n"
            "最終手前変化〔21玉<32〕\n"
            "最終手余詰〔46獅<36〕\n"
            "\n");
  EXPECT_EQ(bench.cooks_printed, 1);
  // Printed remarks are never printed again.
  EXPECT_EQ(bench.remarks_text(), "");
  EXPECT_EQ(bench.cooks_printed, 0);
}

TEST(Remarks, CookPassReportsNoVariationOfALineEndingElsewhere) {
  TreeBench bench(SEVEN, 7);
  bench.line(MAIN7);
  bench.pass(0);
  ASSERT_EQ(remark_last, -1);
  std::vector<Node*> variation = bench.line(VARIATION7);
  bench.line(COOK7);
  bench.line(BEFORE_LAST7);
  bench.line(LAST_MOVE7);
  bench.line(SWAPPED7);
  bench.pass(1);
  EXPECT_EQ(mate_seq_table[record_with(variation[7], 7)].remarks, 0);
  EXPECT_EQ(bench.remarks_text(),
            "非限定：3手目〔36獅<45〕から4手目まで\n"
            "余詰：3手目〔76奔<86〕以下\n"
            "最終手前変化〔21玉<32〕\n"
            "最終手余詰〔46獅<36〕\n"
            "\n");
  EXPECT_EQ(bench.cooks_printed, 1);
}

struct CookLength {
  int distance_at_ply_3;
  uint8_t shorter_found;
  uint16_t shorter_length;
  const char* text;
};

class CookLengthText : public ::testing::TestWithParam<CookLength> {};

TEST_P(CookLengthText, LengthFollowsWhenTheCookRunsLonger) {
  const CookLength& c = GetParam();
  TreeBench bench(SEVEN, 7);
  bench.line(MAIN7);
  std::vector<Node*> cook = bench.line(COOK7);
  bench.pass(0);
  cook[3]->distance = (uint16_t)c.distance_at_ply_3;
  shorter_found = c.shorter_found;
  shorter_length = c.shorter_length;
  EXPECT_EQ(bench.remarks_text(), std::string(c.text) + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Remarks, CookLengthText,
    ::testing::Values(CookLength{4, 0, 0, "余詰：3手目〔76奔<86〕以下\n"},
                      CookLength{6, 0, 0, "余詰：3手目〔76奔<86〕以下 9手\n"},
                      CookLength{4, 1, 5, "余詰：3手目〔76奔<86〕以下 7手\n"},
                      CookLength{2, 1, 5, "余詰：3手目〔76奔<86〕以下\n"},
                      // Without a shorter mate found the problem's length counts.
                      CookLength{2, 0, 3, "余詰：3手目〔76奔<86〕以下\n"}));

TEST(Remarks, SecondCookWithTheSameMoveIsASolutionButASecondVariationIsNot) {
  TreeBench bench(SEVEN, 7);
  bench.line(MAIN7);
  bench.line(COOK7);
  std::vector<Node*> cook2 = bench.line({"55-45", "52-42", "86-76", "42-32", "45-36", "32-22",
                                         "36-47"});
  bench.line(VARIATION7);
  std::vector<Node*> variation2 = bench.line({"55-45", "52-42", "88-66", "42-41", "45-36",
                                              "41-31", "36-47"});
  const std::string written = bench.pass(0);
  EXPECT_EQ(remark_last, 1);
  EXPECT_EQ(mate_seq_table[record_with(cook2[7], 7)].remarks, 0);
  EXPECT_EQ(mate_seq_table[record_with(variation2[7], 7)].remarks, RK_VARIATION);
  EXPECT_EQ(solution_count, 2);
  EXPECT_NE(written.find("45獅<55 42玉<52 76奔<86 32玉<42 36獅<45 22玉<32 47獅<36 まで 7手\n"),
            std::string::npos)
      << written;
  EXPECT_EQ(bench.remarks_text(),
            "余詰：3手目〔76奔<86〕以下\n"
            "変化：4手目〔41玉<42〕以下\n"
            "\n");
}

TEST(Remarks, SameEndOnlyTheLastMoveDiffersIsAFurtherSolution) {
  TreeBench bench(SEVEN, 7);
  bench.line(MAIN7);
  bench.line({"55-45", "52-42", "88-66", "42-32", "45-36", "32-22", "36-46-35"});
  const std::string written = bench.pass(0);
  EXPECT_EQ(remark_last, -1);
  EXPECT_EQ(mate_seq_table[1].remarks, 0);
  EXPECT_EQ(solution_count, 2);
  EXPECT_NE(written.find("22玉<32 46-35獅<36 まで 7手\n"), std::string::npos) << written;
  EXPECT_EQ(bench.remarks_text(), "");
}

TEST(Remarks, CaptureOrderAndItsLongerStretch) {
  TreeBench bench(SEVEN, 7);
  // The two queens reach 66 and 76 in either order.
  bench.line({"55-45", "52-42", "88-66", "42-32", "86-76", "32-22", "45-35"});
  std::vector<Node*> order = bench.line({"55-45", "52-42", "86-66", "42-32", "88-76", "32-22",
                                         "45-35"});
  // The same, but the king goes round by 41 until both lines meet at ply 6.
  std::vector<Node*> round = bench.line({"55-45", "52-42", "86-66", "42-41", "88-76", "41-22",
                                         "45-35"});
  bench.pass(0);
  EXPECT_EQ(mate_seq_table[record_with(order[7], 7)].remarks, RK_CAPTURE_ORDER);
  EXPECT_EQ(mate_seq_table[record_with(round[7], 7)].remarks, RK_NONUNIQUE);
  EXPECT_EQ(solution_count, 1);
  EXPECT_EQ(bench.remarks_text(),
            "非限定：3手目〔66奔<86〕獲順\n"
            "非限定：3手目〔66奔<86〕から5手目まで\n"
            "\n");
}

TEST(Remarks, InterposedPieceOnALineToTheSamePosition) {
  TreeBench bench("55獅 45金 88奔, 37玉 52金", 5);
  bench.line({"55-54", "52-42", "45-36", "37-36", "88-66"});
  // A silver instead of the gold goes to 36, where the king takes it.
  std::vector<Node*> silver = bench.line({"55-54", "52-42", "銀45-36", "37-36", "88-66"});
  bench.pass(0);
  EXPECT_EQ(mate_seq_table[record_with(silver[5], 5)].remarks, RK_INTERPOSITION);
  EXPECT_EQ(bench.remarks_text(), "非限定：3手目〔36銀<45〕合駒\n\n");
}

TEST(Remarks, SameEndDifferenceBeforeTheLastMove) {
  TreeBench bench("55獅 88奔, 52玉 13獅", 5);
  bench.line({"55-54", "52-42", "88-77", "13-14", "54-44"});
  // The defending lion reaches 14 in two steps by way of 23.
  std::vector<Node*> two_step = bench.line({"55-54", "52-42", "88-77", "13-23-14", "54-44"});
  bench.pass(0);
  EXPECT_EQ(mate_seq_table[record_with(two_step[5], 5)].remarks, RK_BEFORE_LAST);
  EXPECT_EQ(bench.remarks_text(), "最終手前変化〔23-14獅<13〕\n\n");
}

TEST(Remarks, VariationThatTakesOnTheSquareJustMovedTo) {
  // The main line takes three pawns, the variation a pawn and the lion.
  TreeBench bench("55獅 88奔, 52玉 54歩 44歩 35歩 85歩", 5);
  bench.line({"55-54", "52-42", "54-44", "42-41", "88-85"});
  std::vector<Node*> takes = bench.line({"55-54", "52-54", "88-87", "54-53", "87-86"});
  bench.pass(0);
  EXPECT_EQ(record_with(takes[5], 5), 1);
  EXPECT_EQ(mate_seq_table[1].remarks, RK_VARIATION);
  EXPECT_EQ(bench.remarks_text(), "変化：2手目〔54同玉<52〕以下\n\n");
}

// ---- Lines ending elsewhere that come back to the main line ------------------

struct ReturnCase {
  const char* name;
  const char* cells;
  std::vector<const char*> main;
  std::vector<const char*> other;
  uint16_t kind;
  const char* text;
  bool in_cook_pass;  // whether the cook pass reports it as well
};

class ReturnToMainLine : public ::testing::TestWithParam<ReturnCase> {};

TEST_P(ReturnToMainLine, RemarkOnTheFirstPassOnly) {
  const ReturnCase& c = GetParam();
  {
    TreeBench bench(c.cells, 5);
    bench.line(c.main);
    std::vector<Node*> other = bench.line(c.other);
    bench.pass(0);
    EXPECT_EQ(record_with(other[5], 5), 1);
    EXPECT_EQ(mate_seq_table[1].remarks, c.kind);
    EXPECT_EQ(solution_count, 1);
    EXPECT_EQ(bench.remarks_text(), std::string(c.text) + "\n");
  }
  TreeBench bench(c.cells, 5);
  bench.line(c.main);
  bench.pass(0);
  std::vector<Node*> other = bench.line(c.other);
  bench.pass(1);
  EXPECT_EQ(mate_seq_table[record_with(other[5], 5)].remarks, c.in_cook_pass ? c.kind : 0);
  EXPECT_EQ(bench.remarks_text(), c.in_cook_pass ? std::string(c.text) + "\n" : "");
}

const char* const QUEENS = "55獅 88奔 86奔, 52玉 35歩";

INSTANTIATE_TEST_SUITE_P(
    Remarks, ReturnToMainLine,
    ::testing::Values(
        ReturnCase{"Interposition", "55獅 45金 88奔, 37玉 52金",
                   {"55-54", "52-42", "45-36", "37-36", "88-66"},
                   {"55-54", "52-42", "銀45-36", "37-36", "88-77"},
                   RK_INTERPOSITION, "非限定：3手目〔36銀<45〕合駒\n", false},
        ReturnCase{"CaptureOrder", QUEENS,
                   {"88-66", "52-42", "86-76", "42-32", "55-35"},
                   {"86-66", "52-42", "88-76", "42-32", "55-56"},
                   RK_CAPTURE_ORDER, "非限定：1手目〔66奔<86〕獲順\n", false},
        // The lines meet at ply 4 only after another defence: a cook.
        ReturnCase{"MeetingAfterAnotherDefence", QUEENS,
                   {"88-66", "52-42", "86-76", "42-32", "55-35"},
                   {"86-66", "52-41", "88-76", "41-32", "55-56"},
                   RK_COOK, "余詰：1手目〔66奔<86〕以下\n", true},
        ReturnCase{"NeverMeeting", QUEENS,
                   {"88-66", "52-42", "86-76", "42-32", "55-35"},
                   {"86-66", "52-42", "88-77", "42-32", "55-56"},
                   RK_COOK, "余詰：1手目〔66奔<86〕以下\n", true}),
    [](const ::testing::TestParamInfo<ReturnCase>& info) { return info.param.name; });

// ---- Move comparison ----------------------------------------------------------

TEST(Remarks, MoveComparisonLeavesOutTheCapture) {
  TreeBench bench("55獅 45金, 51玉 44歩", 1);
  const Move base = bench.move_at(bench.root, "55-54");
  struct Variant {
    const char* what;
    Move move;
    int expected;
  };
  std::vector<Variant> variants;
  auto variant = [&](const char* what, int expected, auto change) {
    Move m = base;
    change(m);
    variants.push_back({what, m, expected});
  };
  variant("captured", 0, [](Move& m) { m.captured = CODE_PAWN; });
  variant("piece", 2, [](Move& m) { m.piece = CODE_KING; });
  variant("from", 3, [](Move& m) { m.from = (uint8_t)square_at(5, 6); });
  variant("piece and from", 4, [](Move& m) {
    m.piece = CODE_KING;
    m.from = (uint8_t)square_at(5, 6);
  });
  variant("to", 4, [](Move& m) { m.to = (uint8_t)square_at(4, 4); });
  variant("via", 4, [](Move& m) { m.via = (uint8_t)square_at(4, 5); });
  variant("captured on via", 4, [](Move& m) {
    m.via = (uint8_t)square_at(4, 4);
    m.captured_via = CODE_PAWN;
  });
  // A Lion cannot promote: another flag bit stands for a difference in flags.
  variant("flags", 4, [](Move& m) { m.flags = MOVE_SAME_SQUARE; });
  variant("order class", 4, [](Move& m) { m.order_class = 3; });
  bench.child_of(bench.root, base, 1)->flags |= NF_RESOLVED;
  for (const Variant& v : variants) {
    Node* k = bench.child_of(bench.root, v.move, 1);
    k->flags |= NF_RESOLVED;
  }
  build_solution_tree(bench.root, 0);
  ASSERT_EQ(mate_seq_last, (int)variants.size());
  for (size_t i = 0; i < variants.size(); i++) {
    EXPECT_EQ(compare_moves(0, (int)i + 1, 1), variants[i].expected) << variants[i].what;
    EXPECT_EQ(compare_moves((int)i + 1, 0, 1), variants[i].expected) << variants[i].what;
  }
  EXPECT_EQ(compare_moves(0, 0, 1), 0);
  // No node at the ply, or no such line.
  EXPECT_EQ(compare_moves(0, 1, 2), -1);
  EXPECT_EQ(compare_moves(0, mate_seq_last + 1, 1), -1);
}

// ---- Statistics, groups and the main line ------------------------------------------

int material(int code) { return (code & 0x1f) * 2 + ((code & PROMOTE_BIT) ? 5 : 0); }

TEST(Remarks, StatisticsOfTheFinalPositions) {
  TreeBench bench("55獅, 51玉 11岩", 1);
  bench.line({"55-54"});
  bench.line({"55-65"});
  bench.line({"55-51"});
  build_solution_tree(bench.root, 0);
  EXPECT_EQ(group_lines(), 1);
  // The lion that took the king leaves two cells and becomes line 0.
  struct Expected {
    int to_file, to_rank, pieces, attacker, defender, box;
  };
  const Expected expected[3] = {
      {5, 1, 2, material(CODE_LION), material(CELL_ROCK), 1 * 5},
      {6, 5, 3, material(CODE_LION), material(CODE_KING) + material(CELL_ROCK), 5 * 6},
      {5, 4, 3, material(CODE_LION), material(CODE_KING) + material(CELL_ROCK), 4 * 5},
  };
  EXPECT_EQ(material(CELL_ROCK), 65);
  for (int i = 0; i < 3; i++) {
    const MateSeqInfo& r = mate_seq_table[i];
    const Expected& e = expected[i];
    EXPECT_EQ(r.nodes[1]->move.to, square_at(e.to_file, e.to_rank)) << i;
    EXPECT_EQ(r.piece_count, e.pieces) << i;
    EXPECT_EQ(r.attacker_material, e.attacker) << i;
    EXPECT_EQ(r.defender_material, e.defender) << i;
    EXPECT_EQ(r.box_area, e.box) << i;
    EXPECT_TRUE(r.state & MS_REPRESENTATIVE) << i;
  }
  EXPECT_EQ(mate_seq_table[0].mate_phase_id, 3);
  EXPECT_EQ(mate_seq_table[2].mate_phase_id, 1);
}

struct OrderCase {
  const char* name;
  const char* cells;
  std::vector<const char*> first_moves;
  int best;  // index into first_moves of the line that becomes line 0
};

class MainLineOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(MainLineOrder, BestLineComesFirst) {
  const OrderCase& c = GetParam();
  TreeBench bench(c.cells, 1);
  std::vector<Node*> ends;
  for (const char* m : c.first_moves) ends.push_back(bench.line({m})[1]);
  build_solution_tree(bench.root, 0);
  group_lines();
  EXPECT_EQ(mate_seq_table[0].nodes[1], ends[c.best]);
  if (c.best != 0) {
    EXPECT_EQ(mate_seq_table[c.best].nodes[1], ends[0]);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Remarks, MainLineOrder,
    ::testing::Values(
        OrderCase{"FewerPieces", "55獅, 51玉 11岩", {"55-54", "55-65", "55-51"}, 2},
        OrderCase{"SmallerBox", "55獅, 51玉 11岩", {"55-65", "55-54"}, 1},
        // A promoted pawn weighs more than a pawn.
        OrderCase{"MoreAttackingMaterial", "57歩, 51玉", {"57-56", "と57-56"}, 1},
        // Taking the gold leaves the lighter pawn to the defender.
        OrderCase{"LessDefendingMaterial", "55獅, 54歩 56金 5C玉", {"55-54", "55-56"}, 1},
        OrderCase{"FullTieKeepsTheEarlier", "55獅, 51玉", {"55-45", "55-65"}, 0}),
    [](const ::testing::TestParamInfo<OrderCase>& info) { return info.param.name; });

TEST(Remarks, LinesToOnePositionShareAGroup) {
  TreeBench bench("55獅 88奔, 52玉", 3);
  bench.line({"55-45", "52-42", "88-66"});
  bench.line({"55-56", "52-42", "88-66"});
  bench.line({"88-66", "52-42", "55-45"});
  bench.line({"55-56", "52-41", "88-66"});
  build_solution_tree(bench.root, 0);
  group_lines();
  // Table order follows the tree: 55-45, then both lines under 55-56, then
  // 88-66, whose line ends where the first one does.
  ASSERT_EQ(mate_seq_last, 3);
  const int ids[4] = {1, 2, 3, 1};
  const uint16_t roles[4] = {MS_REPRESENTATIVE, MS_REPRESENTATIVE, MS_REPRESENTATIVE, MS_OTHER};
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(mate_seq_table[i].mate_phase_id, ids[i]) << i;
    EXPECT_EQ(mate_seq_table[i].state & (MS_REPRESENTATIVE | MS_OTHER), roles[i]) << i;
  }
}

// Death tests run first; the tree is made in the child so that the pools of
// the test process stay as they are.
TEST(RemarksDeathTest, LineWithoutAGroupStopsTheProgram) {
  auto lose_a_group = [] {
    TreeBench bench("55獅, 51玉", 1);
    bench.line({"55-54"});
    build_solution_tree(bench.root, 0);
    group_lines();
    mate_seq_table[0].mate_phase_id = 0;
    check_phase_ids();
  };
  EXPECT_EXIT(lose_a_group(), ::testing::ExitedWithCode(255),
              "print\\.cpp\\([0-9]+\\): msip->mate_phase_id > 0");
}

TEST(Remarks, ExchangeMovesTheRemarksWithTheirLines) {
  TreeBench bench("55獅 88奔, 52玉", 1);
  Node* a = bench.line({"55-54"})[1];
  Node* b = bench.line({"88-77"})[1];
  bench.line({"88-66"});
  build_solution_tree(bench.root, 0);
  ASSERT_EQ(add_remark(0, RK_COOK, 1, 0), 1);
  ASSERT_EQ(add_remark(1, RK_COOK, 1, 0), 1);
  ASSERT_EQ(add_remark(2, RK_COOK, 1, 0), 1);
  exchange_lines(0, 1);
  EXPECT_EQ(mate_seq_table[0].nodes[1], b);
  EXPECT_EQ(mate_seq_table[1].nodes[1], a);
  EXPECT_EQ(remark_table[0].line, 1);
  EXPECT_EQ(remark_table[1].line, 0);
  EXPECT_EQ(remark_table[2].line, 2);
}

// ---- The remark table ------------------------------------------------------------------

TEST(Remarks, RefusalsOfTheRemarkTable) {
  TreeBench bench("55獅 88奔, 52玉", 3);
  bench.line({"55-54", "52-42", "88-77"});
  bench.line({"88-66", "52-42", "66-44"});
  bench.line({"88-66", "52-41", "66-45"});
  bench.line({"88-77", "52-42", "77-66"});
  build_solution_tree(bench.root, 0);
  ASSERT_EQ(mate_seq_last, 3);
  EXPECT_EQ(add_remark(1, RK_COOK, 1, 0), 1);
  // The same line at the same ply and end, whatever the kind.
  EXPECT_EQ(add_remark(1, RK_VARIATION, 1, 0), 0);
  EXPECT_EQ(add_remark(1, RK_NONUNIQUE, 1, 2), 1);
  // Another line with the same move and kind: line 2 shares line 1's ply 1.
  EXPECT_EQ(add_remark(2, RK_COOK, 1, 0), 0);
  EXPECT_EQ(add_remark(2, RK_VARIATION, 1, 0), 1);
  EXPECT_EQ(add_remark(3, RK_COOK, 1, 0), 1);
  // A printed entry still refuses its twin.
  remark_table[0].kind |= RK_PRINTED;
  EXPECT_EQ(add_remark(2, RK_COOK, 1, 0), 0);
  EXPECT_EQ(remark_last, 3);
  // The table holds 128 entries.
  int added = 0;
  for (int end = 3; end < 3 + RK_SLOTS; end++) added += add_remark(0, RK_NONUNIQUE, 1, end);
  EXPECT_EQ(added, RK_SLOTS - 4);
  EXPECT_EQ(remark_last, RK_SLOTS - 1);
  EXPECT_EQ(add_remark(3, RK_COOK, 2, 0), 0);
}

TEST(Remarks, SortByPlyThenSquaresThenPromotion) {
  TreeBench bench("55獅 45金 88奔 99奔, 52玉", 3);
  // Squares: 45 = 40, 34 = 27, 46 = 41, 55 = 52, 54 = 51, 88 = 91, 77 = 78.
  const char* firsts[] = {"88-77", "45-34+", "55-54", "45-34", "45-46"};
  for (const char* m : firsts) bench.line({m, "52-42", "99-98"});
  build_solution_tree(bench.root, 0);
  ASSERT_EQ(mate_seq_last, 4);
  // Lines in table order: 0 88-77, 1 45-34+, 2 55-54, 3 45-34, 4 45-46.
  add_remark(0, RK_COOK, 1, 0);
  add_remark(1, RK_COOK, 1, 0);
  add_remark(2, RK_VARIATION, 2, 0);
  add_remark(3, RK_COOK, 1, 0);
  add_remark(4, RK_COOK, 1, 0);
  add_remark(2, RK_COOK, 1, 0);
  sort_remarks();
  // Worked through the exchanges: 45-34 before 45-34+ (from and to alike),
  // then 45-46, 55-54, 88-77, and the ply-2 entry last.
  const int lines[6] = {3, 1, 4, 2, 0, 2};
  const int plies[6] = {1, 1, 1, 1, 1, 2};
  for (int e = 0; e < 6; e++) {
    EXPECT_EQ(remark_table[e].line, lines[e]) << e;
    EXPECT_EQ(remark_table[e].ply, plies[e]) << e;
  }
  EXPECT_EQ(bench.remarks_text(),
            "余詰：1手目〔34金生<45〕以下\n"
            "余詰：1手目〔34金成<45〕以下\n"
            "余詰：1手目〔46金<45〕以下\n"
            "余詰：1手目〔54獅<55〕以下\n"
            "余詰：1手目〔77奔<88〕以下\n"
            "変化：2手目〔42玉<52〕以下\n"
            "\n");
}

TEST(Remarks, SortKeepsPrintedEntriesInPlaceAndFollowsTheSquareRule) {
  TreeBench bench("55獅 45金 88奔 99奔 33奔, 52玉", 3);
  bench.line({"45-46", "52-42", "99-98"});
  bench.line({"88-44", "52-42", "99-98"});
  bench.line({"33-32", "52-42", "99-98"});
  build_solution_tree(bench.root, 0);
  // 45-46 is 40 to 41, 88-44 is 91 to 39: the later start square goes
  // first because it ends on a smaller square.
  add_remark(0, RK_COOK, 1, 0);
  add_remark(1, RK_COOK, 1, 0);
  sort_remarks();
  EXPECT_EQ(remark_table[0].line, 1);
  EXPECT_EQ(remark_table[1].line, 0);
  // A printed entry is neither moved nor passed by 33-32 (26 to 25), which
  // goes before both.
  add_remark(2, RK_COOK, 1, 0);
  remark_table[0].kind |= RK_PRINTED;
  sort_remarks();
  EXPECT_EQ(remark_table[0].line, 1);
  EXPECT_EQ(remark_table[1].line, 2);
  EXPECT_EQ(remark_table[2].line, 0);
}

TEST(Remarks, EntryWithoutAMoveAtItsPlyIsSkipped) {
  TreeBench bench("55獅 88奔, 52玉", 3);
  bench.line({"55-54", "52-42", "88-77"});
  build_solution_tree(bench.root, 0);
  add_remark(0, RK_COOK, 5, 0);
  EXPECT_EQ(bench.remarks_text(), "");
  EXPECT_EQ(remark_table[0].kind, RK_COOK);
  EXPECT_EQ(bench.cooks_printed, 0);
}

}  // namespace
