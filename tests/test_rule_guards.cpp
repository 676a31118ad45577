// Rules pinned down one by one on written-out positions, so that a failure
// names the rule: the repetition cut back to the problem position and the
// mate tests remembered across searches with the Lion recapture ban.
#include <gtest/gtest.h>

#include <string>

#include "search_fixture.h"
#include "vorn_run.h"

namespace {

using vorn_run::utf8;

// ---- Repetition of the problem position ------------------------------------------

// #6 with the defender to move first, its King on 11 in check from the
// withheld Rook on 13. Worked through by hand: the root takes 22玉 and 21玉
// (2 positions); after 22玉 the Rook checks from 23 and 12 (2); after 21玉
// from 23 and 11 (2); 23飛 gets four King moves (4), 11飛 three, the capture
// first (3); 11同玉 leaves no attacker piece. Then after 23飛 the King tries
// 32, 31, 12 and 11, each answered by two checks (8); after 11玉 the return
// 13飛<23 is the problem position at ply 4, counted and then cut as a
// repetition, and 21飛 is taken by 21同玉 or answered by 12玉 (2). Every line
// ends with the Rook captured or out of checks: 24 positions, no mate. Were
// the problem position left out of the comparison, 13飛 would be searched on
// (22玉 and 21玉 again, then two checks after 22玉): 28.
TEST(RepetitionCut, ReturnToTheProblemPositionIsCut) {
  vorn_run::TempDir dir;
  const std::string problem =
      std::string(VORN_SOURCE_DIR) + "/tests/data/bestplay/repeat_root.txt";
  vorn_run::Result r =
      vorn_run::run(dir.path(), VORN_BINARY, {problem, "/Oout.txt", "/XU", "/XX1"});
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string trace = vorn_run::read_file(dir / "out.txt");
  const std::string cut = utf8("    4: 13飛<23       千日手\n");
  EXPECT_NE(trace.find(cut), std::string::npos) << trace;
  // No other child of the search repeats its line.
  size_t marks = 0;
  for (size_t at = trace.find(utf8("千日手")); at != std::string::npos;
       at = trace.find(utf8("千日手"), at + 1))
    marks++;
  EXPECT_EQ(marks, 1u);
  EXPECT_NE(r.out.find(utf8("展開局面数：24  検出解数：0  検討完了")), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(utf8("不詰")), std::string::npos);
}

// ---- Mate tests remembered by position ----------------------------------------------

// The Lion 48 on 33 checks the King on 11 from two squares away and covers
// 12, 21 and 22; the only answer is 33同金 by the Gold on 32. The same board
// comes from two first moves with the same keys: the promoted Lion taking
// the Lion on 33 (no ban after it), or the Kirin taking it and promoting
// (a non-Lion took a Lion: the Gold may not retake, so it is mate).
const char* const LION_TAKES = "44師, 33獅 32金 11玉";
const char* const KIRIN_TAKES = "44麒, 33獅 32金 11玉";

// A root on cells after another search of the same run: the remembered
// mate tests stay, while the node tables hold nothing of the last tree.
// Within one search the two copies at one ply are one table entry, keyed
// by ply and keys alone; the remembered test alone decides when the table
// knows nothing of the position, as after the tables were cleared for a
// shorter-mate or cook search.
Node* next_root(SearchBench& bench, const char* cells) {
  bench.discard_tree();
  Position* p = &bench.positions[0];
  *p = make_board(cells);
  check_promotion_zone(p);
  compute_position_keys(p);
  p->attacker_royal = p->defender_royal = NO_SQUARE;
  p->attack_status = 0;
  compute_attack_status(p);
  Node* root = alloc_node();
  free_position((Position*)root->chain);
  root->chain = nullptr;
  root->attacker_key = p->attacker_key;
  root->defender_key = p->defender_key;
  root->move = NO_MOVE;
  root->ply = 0;
  bench.root = root_node = root;
  return root;
}

// The child whose move takes the Lion on 33 with a stop there.
const Node* lion_capture_child(const Node* root) {
  for (const Node* k = root->first_child; k; k = k->next_sibling)
    if (k->move.to == square_at(3, 3) && k->move.via == NO_SQUARE &&
        k->move.captured == CODE_LION &&
        (k->move.piece == CODE_LION2 || (k->move.flags & MOVE_PROMOTES)))
      return k;
  return nullptr;
}

TEST(MateMemo, LionRecaptureBanIsPartOfThePosition) {
  SearchBench bench;
  // The ban-free copy first: not mate, the Gold retakes.
  Node* free_root = bench.solve(LION_TAKES, 1);
  const Node* free_copy = lion_capture_child(free_root);
  ASSERT_NE(free_copy, nullptr);
  EXPECT_TRUE(node_disproved(free_copy));
  const uint64_t keys[2] = {free_copy->attacker_key, free_copy->defender_key};
  // Then the copy under the ban, in a search of the same run: mate.
  Node* banned_root = next_root(bench, KIRIN_TAKES);
  expand(banned_root);
  const Node* banned_copy = lion_capture_child(banned_root);
  ASSERT_NE(banned_copy, nullptr);
  ASSERT_EQ(banned_copy->attacker_key, keys[0]);
  ASSERT_EQ(banned_copy->defender_key, keys[1]);
  EXPECT_TRUE(node_proved(banned_copy));
  EXPECT_TRUE(node_proved(banned_root));

  // The other order: the mate remembered under the ban does not make the
  // ban-free copy a mate.
  bench.solve(KIRIN_TAKES, 1);
  ASSERT_TRUE(node_proved(bench.root));
  Node* later_root = next_root(bench, LION_TAKES);
  expand(later_root);
  const Node* later_copy = lion_capture_child(later_root);
  ASSERT_NE(later_copy, nullptr);
  EXPECT_TRUE(node_disproved(later_copy));
}

}  // namespace
