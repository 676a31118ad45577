// The table of solution lines: records taken from hand-made proved trees,
// their node paths and final positions, the printing of the kept lines,
// the growth of the table with its overflow notice, and the pass that adds
// the cook lines to the lines printed before.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "memory_probe.h"
#include "tree_fixture.h"

namespace {

const char* const BOARD = "55獅 88奔, 52玉 35歩";
const char* const OVERFLOW_NOTICE = "◇詰手順の枝分れの多過ぎた分を無視しました...\n\n";

int occupant(const Position& p, int file, int rank) { return p.board[square_at(file, rank)]; }

TEST(SolutionTable, SingleLineIsOneRecordAndIsPrinted) {
  TreeBench bench(BOARD, 3);
  std::vector<Node*> main = bench.line({"55-45", "52-42", "45-35"});
  const std::string written = bench.pass(0);

  EXPECT_EQ(run_mode, RM_TREE);
  ASSERT_EQ(mate_seq_last, 0);
  const MateSeqInfo& r = mate_seq_table[0];
  for (int k = 0; k <= 3; k++) EXPECT_EQ(r.nodes[k], main[k]) << "ply " << k;
  EXPECT_EQ(r.nodes[4], nullptr);
  // The lion took the pawn on 35; the king stands on 42.
  const Position& f = *r.final_position;
  EXPECT_EQ(f.ply, 3);
  EXPECT_EQ(f.link, nullptr);
  EXPECT_EQ(occupant(f, 3, 5), SIDE_ATTACKER | CODE_LION);
  EXPECT_EQ(occupant(f, 5, 5), CELL_EMPTY);
  EXPECT_EQ(occupant(f, 4, 2), SIDE_DEFENDER | CODE_KING);
  EXPECT_EQ(occupant(f, 5, 2), CELL_EMPTY);
  EXPECT_EQ(f.attacker_key, main[3]->attacker_key);
  EXPECT_EQ(f.defender_key, main[3]->defender_key);

  EXPECT_EQ(solution_count, 1);
  EXPECT_TRUE(r.state & MS_PRINTED);
  for (int k = 1; k <= 3; k++) {
    EXPECT_TRUE(main[k]->flags & NF_PRINTED_LINE) << "ply " << k;
    EXPECT_EQ(memcmp(&last_line_moves[k], &main[k]->move, sizeof(Move)), 0) << "ply " << k;
  }
  EXPECT_FALSE(main[0]->flags & NF_PRINTED_LINE);
  EXPECT_NE(written.find("45獅<55 42玉<52 35獅<45 まで 3手\n"), std::string::npos) << written;
  // One line needs no pruning message, and it goes to the file only at /X V2.
  EXPECT_EQ(written.find("変化別詰"), std::string::npos);
}

TEST(SolutionTable, TwoMoveOrdersToOnePositionAreTwoRecords) {
  TreeBench bench("55獅 88奔, 52玉", 3);
  std::vector<Node*> a = bench.line({"55-45", "52-42", "88-66"});
  std::vector<Node*> b = bench.line({"88-66", "52-42", "55-45"});
  bench.pass(0);
  ASSERT_EQ(mate_seq_last, 1);
  const Position& fa = *mate_seq_table[0].final_position;
  const Position& fb = *mate_seq_table[1].final_position;
  EXPECT_EQ(memcmp(fa.board, fb.board, sizeof fa.board), 0);
  EXPECT_EQ(fa.attacker_key, fb.attacker_key);
  EXPECT_EQ(fa.defender_key, fb.defender_key);
  EXPECT_EQ(mate_seq_table[0].nodes[1], a[1]);
  EXPECT_EQ(mate_seq_table[1].nodes[1], b[1]);
  EXPECT_EQ(mate_seq_table[0].mate_phase_id, mate_seq_table[1].mate_phase_id);
}

TEST(SolutionTable, OnlyResolvedMatesAtTheLengthEndLines) {
  TreeBench bench(BOARD, 3);
  std::vector<Node*> main = bench.line({"55-45", "52-42", "45-35"});
  // A resolved node whose mate comes at another length is passed through.
  main[1]->flags |= NF_RESOLVED;
  main[1]->distance = 4;
  // A proved line below a child that is not proved is never entered.
  std::vector<Node*> hidden = bench.line({"88-77", "52-42", "77-66"});
  hidden[1]->pn = hidden[1]->dn = 1;
  // A proved but unresolved end is no line either.
  std::vector<Node*> open = bench.line({"88-86", "52-41", "86-85"});
  open[3]->flags &= (uint16_t)~NF_RESOLVED;
  bench.pass(0);
  ASSERT_EQ(mate_seq_last, 0);
  EXPECT_EQ(mate_seq_table[0].nodes[3], main[3]);
}

TEST(SolutionTable, LineEndingAboveTheLastPlyTakesNoNodeOfAnotherLine) {
  TreeBench bench(BOARD, 3);
  std::vector<Node*> main = bench.line({"55-45", "52-42", "45-35"});
  // A resolved node at ply 2 whose mate is one ply further on, without the
  // mating node in the tree; the walk has just left the main line's ply 3.
  std::vector<Node*> early = bench.line({"88-77", "52-41"});
  early[2]->distance = 1;
  bench.pass(0);
  ASSERT_EQ(mate_seq_last, 1);
  const MateSeqInfo& r = mate_seq_table[1];
  EXPECT_EQ(r.nodes[2], early[2]);
  EXPECT_EQ(r.nodes[3], nullptr);
  EXPECT_EQ(r.final_position->ply, 2);
  EXPECT_EQ(occupant(*r.final_position, 3, 5), SIDE_DEFENDER | CODE_PAWN);
  EXPECT_EQ(r.final_position->attacker_key, early[2]->attacker_key);
  EXPECT_EQ(mate_seq_table[0].nodes[3], main[3]);
}

TEST(SolutionTable, ShorterMateLengthChoosesTheLinesAndTheBranches) {
  TreeBench bench(BOARD, 5);
  shorter_length = solution_length = 3;
  // A five-ply line: its first node ends at ply 5, so it is not entered.
  std::vector<Node*> longer = bench.line({"88-77", "52-42", "77-66", "42-41", "66-44"});
  std::vector<Node*> shorter = bench.line({"55-45", "52-42", "45-35"});
  bench.pass(0);
  ASSERT_EQ(mate_seq_last, 0);
  EXPECT_EQ(mate_seq_table[0].nodes[3], shorter[3]);
  EXPECT_EQ(mate_seq_table[0].nodes[4], nullptr);
  EXPECT_EQ(mate_seq_table[0].final_position->ply, 3);
  EXPECT_FALSE(longer[1]->flags & NF_PRINTED_LINE);
}

TEST(SolutionTable, PrintingStopsAtTheSolutionLimit) {
  TreeBench bench(BOARD, 3);
  // Three lines to one position that differ only in the last move: none
  // becomes a remark, so each is a solution of its own.
  bench.line({"55-45", "52-42", "45-35"});
  bench.line({"55-45", "52-42", "45-44-35"});
  bench.line({"55-45", "52-42", "45-36-35"});
  max_solutions = 2;
  const std::string written = bench.pass(0);
  ASSERT_EQ(mate_seq_last, 2);
  EXPECT_EQ(solution_count, 2);
  EXPECT_TRUE(mate_seq_table[0].state & MS_PRINTED);
  EXPECT_TRUE(mate_seq_table[1].state & MS_PRINTED);
  EXPECT_FALSE(mate_seq_table[2].state & MS_PRINTED);
  EXPECT_NE(written.find("45獅<55 42玉<52 35獅<45 まで 3手\n"), std::string::npos);
  EXPECT_NE(written.find("45獅<55 42玉<52 44-35獅<45 まで 3手\n"), std::string::npos);
  EXPECT_EQ(written.find("36-35獅<45"), std::string::npos);
  EXPECT_FALSE(mate_seq_table[2].nodes[3]->flags & NF_PRINTED_LINE);
}

TEST(SolutionTable, PruningMessageGoesToTheFileFromVerboseTwo) {
  for (int verbose : {0, 1, 2}) {
    TreeBench bench(BOARD, 3);
    verbose_level = (uint8_t)verbose;
    bench.line({"55-45", "52-42", "45-35"});
    const std::string written = bench.pass(0);
    const size_t message = written.find("変化別詰・非限定を除去します...\n\n");
    if (verbose >= 2) {
      ASSERT_NE(message, std::string::npos);
      EXPECT_LT(message, written.find("まで 3手"));
    } else {
      EXPECT_EQ(message, std::string::npos) << "verbose " << verbose;
    }
  }
}

// A one-ply problem whose root has n mating children, all the same move.
std::vector<Node*> many_mates(TreeBench& bench, int n) {
  std::vector<Node*> children;
  Node* first = bench.line({"55-54"})[1];
  children.push_back(first);
  Node* last = first;
  for (int i = 1; i < n; i++) {
    Node* k = alloc_node();
    free_position((Position*)k->chain);
    *k = *first;
    k->next_sibling = nullptr;
    last->next_sibling = k;
    last = k;
    children.push_back(k);
  }
  return children;
}

TEST(SolutionTable, TableDoublesFromItsFirstSize) {
  TreeBench bench("55獅, 51玉", 1);
  many_mates(bench, MS_FIRST_CAPACITY + 1);
  const std::string written = bench.pass(0);
  EXPECT_EQ(mate_seq_capacity, 2 * MS_FIRST_CAPACITY);
  EXPECT_EQ(mate_seq_last, MS_FIRST_CAPACITY);
  EXPECT_EQ(tree_overflow, 0);
  EXPECT_EQ(written.find(OVERFLOW_NOTICE), std::string::npos);
  for (int i = 0; i <= mate_seq_last; i++) {
    ASSERT_NE(mate_seq_table[i].nodes, nullptr);
    ASSERT_EQ(mate_seq_table[i].nodes[1]->ply, 1);
    ASSERT_EQ(mate_seq_table[i].nodes[2], nullptr);
  }
}

TEST(SolutionTable, OverflowNoticeOncePerRunAndTheSolutionStillPrinted) {
  TreeBench bench("55獅, 51玉", 1);
  const int lines = MS_MAX_CAPACITY + 3;
  std::vector<Node*> children = many_mates(bench, lines);
  max_solutions = 1;
  std::string written = bench.pass(0);
  EXPECT_EQ(mate_seq_capacity, MS_MAX_CAPACITY);
  EXPECT_EQ(mate_seq_last, MS_MAX_CAPACITY - 1);
  EXPECT_EQ(count_of(written, OVERFLOW_NOTICE), 1u);
  EXPECT_EQ(overflow_reported, 1);
  EXPECT_EQ(tree_overflow, 1);
  // The walk ended at the first line that did not fit.
  EXPECT_EQ(path_nodes[1], children[MS_MAX_CAPACITY]);
  EXPECT_EQ(solution_count, 1);
  EXPECT_EQ(count_of(written, "54獅<55 まで 1手\n"), 1u);

  // A later pass of the run drops what does not fit silently and walks on.
  solution_count = 0;
  written = bench.pass(0);
  EXPECT_EQ(count_of(written, OVERFLOW_NOTICE), 0u);
  EXPECT_EQ(tree_overflow, 0);
  EXPECT_EQ(path_nodes[1], children.back());
  EXPECT_EQ(mate_seq_last, MS_MAX_CAPACITY - 1);
  EXPECT_EQ(solution_count, 1);
}

TEST(SolutionTable, CookPassKeepsThePrintedLinesAndDropsDuplicates) {
  TreeBench bench(BOARD, 3);
  std::vector<Node*> main = bench.line({"55-45", "52-42", "45-35"});
  bench.pass(0);
  ASSERT_EQ(mate_seq_last, 0);
  ASSERT_EQ(solution_count, 1);

  // What a cook search may add: the printed line again with a capture code
  // of its own, the same lion move by way of another square, and a cook.
  Move taken = main[3]->move;
  ASSERT_EQ(taken.captured, CODE_PAWN);
  taken.captured = NO_PIECE;
  Node* again = bench.child_of(main[2], taken, 3);
  again->flags |= NF_RESOLVED;
  again->distance = 0;
  bench.line({"55-45", "52-42", "45-44-35"});
  std::vector<Node*> cook = bench.line({"88-77", "52-42", "77-66"});

  const std::string written = bench.pass(1);
  EXPECT_EQ(written, "");
  EXPECT_EQ(solution_count, 1);
  EXPECT_EQ(mate_seq_mark, 0);
  ASSERT_EQ(mate_seq_last, 1);
  EXPECT_EQ(mate_seq_table[0].state & (MS_DONE | MS_PRINTED), MS_DONE | MS_PRINTED);
  EXPECT_EQ(mate_seq_table[0].nodes[3], main[3]);
  EXPECT_EQ(mate_seq_table[1].nodes[3], cook[3]);
  for (int k = 1; k <= 3; k++) EXPECT_TRUE(main[k]->flags & NF_EARLIER_LINE) << "ply " << k;
  EXPECT_FALSE(cook[1]->flags & NF_EARLIER_LINE);
  EXPECT_FALSE(cook[1]->flags & NF_PRINTED_LINE);
  // The cook got its remark against the printed line.
  EXPECT_EQ(mate_seq_table[1].remarks, RK_COOK);
}

TEST(SolutionTable, FreeingEmptiesTheTableForTheNextRun) {
  TreeBench bench(BOARD, 3);
  bench.line({"55-45", "52-42", "45-35"});
  bench.line({"88-77", "52-42", "77-66"});
  bench.pass(0);
  ASSERT_GE(remark_last, 0);
  free_solution_tree();
  EXPECT_EQ(mate_seq_table, nullptr);
  EXPECT_EQ(mate_seq_capacity, 0);
  EXPECT_EQ(mate_seq_last, -1);
  EXPECT_EQ(mate_seq_mark, -1);
  EXPECT_EQ(remark_table, nullptr);
  EXPECT_EQ(remark_last, -1);
  // A new pass builds the table again from nothing.
  solution_count = 0;
  bench.pass(0);
  EXPECT_EQ(mate_seq_capacity, MS_FIRST_CAPACITY);
  EXPECT_EQ(mate_seq_last, 1);
  EXPECT_EQ(solution_count, 1);
}

TEST(SolutionTable, NewPassStartsFromClearedRecords) {
  TreeBench bench(BOARD, 3);
  bench.line({"55-45", "52-42", "45-35"});
  std::vector<Node*> cook = bench.line({"88-77", "52-42", "77-66"});
  bench.pass(0);
  ASSERT_EQ(mate_seq_last, 1);
  ASSERT_EQ(remark_last, 0);
  // Take the cook away; the second record and the remark must go too.
  bench.root->first_child->next_sibling = nullptr;
  solution_count = 0;
  bench.pass(0);
  EXPECT_EQ(mate_seq_last, 0);
  EXPECT_EQ(remark_last, -1);
  const MateSeqInfo& stale = mate_seq_table[1];
  EXPECT_EQ(stale.state, 0);
  EXPECT_EQ(stale.remarks, 0);
  EXPECT_EQ(stale.mate_phase_id, 0);
  EXPECT_EQ(stale.nodes[1], nullptr);
  EXPECT_EQ(stale.final_position->last_move.to, NO_SQUARE);
  EXPECT_EQ(stale.final_position->defender_royal, NO_SQUARE);
  bench.root->first_child->next_sibling = cook[1];
}

// A proof of one line touches the records it fills, not the whole table:
// the node arrays of the untaken records stay unwritten, so their pages
// are never faulted in; the taken one is whole and ends its path.
TEST(SolutionTable, OneLineLeavesTheOtherRecordsUntouched) {
  TreeBench bench(BOARD, 3);
  bench.line({"55-45", "52-42", "45-35"});
  bench.pass(0);
  ASSERT_EQ(mate_seq_last, 0);
  ASSERT_EQ(mate_seq_capacity, MS_FIRST_CAPACITY);
  const size_t bytes = (size_t)MS_FIRST_CAPACITY * mate_seq_entries * sizeof(Node*);
  EXPECT_LE(resident_pages(mate_seq_table[0].nodes, bytes), 4u);
  EXPECT_EQ(mate_seq_table[0].nodes[3]->ply, 3);
  EXPECT_EQ(mate_seq_table[0].nodes[4], nullptr);
}

}  // namespace
