// Aggregates over a node's children, child selection and the thresholds
// handed to the selected child.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "run_state.h"
#include "search.h"
#include "select_oracles.h"
#include "workareas.h"

namespace {

// Hand-built child lists go through the aggregate, selection and threshold functions, and the
// results are compared with numbers that can be worked out by hand. A Family links the children
// under a parent, the walks read that list, and the selected child with the runner-up number goes
// on to the threshold setters. A randomized test checks the combined walk against the separate
// ones. The functions also depend on globals: mate_length must be set before minimum proved
// distances are read, and the threshold pointers must be redirected before child thresholds are
// set.
struct Numbers {
  uint32_t pn, dn;
  uint16_t distance;
};

// A parent with children in list order, built on plain records.
struct Family {
  Node parent{};
  std::vector<Node> children;

  // The vector gets its full size before any link is taken, because first_child and next_sibling
  // are raw pointers into its storage. Resizing it later would leave them dangling, and a copied
  // Family would still link to the original's children.
  explicit Family(std::vector<Numbers> list) : children(list.size()) {
    for (size_t i = 0; i < list.size(); i++) {
      children[i] = Node{};
      children[i].pn = list[i].pn;
      children[i].dn = list[i].dn;
      children[i].distance = list[i].distance;
      // The parent keeps ply 0, so the threshold tests set index 0 for the parent and read index 1
      // for the child.
      children[i].ply = 1;
      children[i].next_sibling = i + 1 < list.size() ? &children[i + 1] : nullptr;
    }
    parent.first_child = children.empty() ? nullptr : &children[0];
  }
};

constexpr uint32_t INF = INFINITE_PN;
constexpr uint16_t UNK = DISTANCE_UNKNOWN;

// An empty minimum is INF and an empty sum is 0. An OR node thus gets pn INF and dn 0, which is
// disproved, and an AND node gets pn 0 and dn INF, which is proved.
TEST(Aggregates, NoChildrenReadsAsDisprovedOrNodeAndProvedAndNode) {
  Family f({});
  EXPECT_EQ(min_child_pn(&f.parent), INF);
  EXPECT_EQ(min_child_dn(&f.parent), INF);
  EXPECT_EQ(sum_child_pn(&f.parent), 0u);
  EXPECT_EQ(sum_child_dn(&f.parent), 0u);
}

// The cap is 10000000 inclusive: 2000000 + 5000000 + 3000000 is returned as it stands, but one
// more gives 10000001 and the result drops to the largest single child, 5000000.
TEST(Aggregates, SumIsCappedInclusivelyThenFallsBackToLargest) {
  Family three({{1, 2000000, UNK}, {1, 5000000, UNK}, {1, 3000000, UNK}});
  EXPECT_EQ(sum_child_dn(&three.parent), 10000000u);
  Family four({{1, 2000000, UNK}, {1, 5000000, UNK}, {1, 3000000, UNK}, {1, 1, UNK}});
  EXPECT_EQ(sum_child_dn(&four.parent), 5000000u);
  EXPECT_EQ(sum_child_pn(&four.parent), 4u);
  Family over({{1, 4000000, UNK}, {1, 5000000, UNK}, {1, 3000000, UNK}});
  EXPECT_EQ(sum_child_dn(&over.parent), 5000000u);
}

TEST(Aggregates, SumOfLargeNumbersDoesNotWrap) {
  // Five numbers of 10^9 add up beyond 32 bits; the result is the largest.
  Family f({{1000000000, 1, UNK},
            {1000000000, 1, UNK},
            {1000000000, 1, UNK},
            {1000000000, 1, UNK},
            {999999999, 1, UNK}});
  EXPECT_EQ(sum_child_pn(&f.parent), 1000000000u);
}

TEST(Aggregates, InfiniteChildMakesTheSumInfinite) {
  Family f({{3, 2, UNK}, {INF, 0, 0}, {5, 1, UNK}});
  EXPECT_EQ(sum_child_pn(&f.parent), INF);
  EXPECT_EQ(sum_child_dn(&f.parent), 3u);
  EXPECT_EQ(min_child_dn(&f.parent), 0u);
}

// A child with both numbers 0 carries no information. Counting it would make the minimum pn 0,
// which reads as proved; when every child is like this, selection returns null.
TEST(Aggregates, NoInformationChildrenAreSkipped) {
  Family f({{0, 0, UNK}, {5, 3, UNK}, {0, 0, UNK}});
  EXPECT_EQ(min_child_pn(&f.parent), 5u);
  EXPECT_EQ(min_child_dn(&f.parent), 3u);
  Family none({{0, 0, UNK}, {0, 0, UNK}});
  EXPECT_EQ(min_child_pn(&none.parent), INF);
  uint32_t second = 0;
  EXPECT_EQ(select_by_pn(&none.parent, &second), nullptr);
  EXPECT_EQ(select_by_dn(&none.parent, &second), nullptr);
}

// Proved children have distances 4, unknown and 2, disproved ones 1 and 5. The unknown distance
// must not win the maximum, and the last child is undecided, so its distance 0 is ignored.
TEST(Aggregates, DistancesOfProvedAndDisprovedChildren) {
  mate_length = 9;
  Family f({{0, INF, 4}, {INF, 0, 1}, {0, INF, UNK}, {0, INF, 2}, {INF, 0, 5}, {3, 3, 0}});
  EXPECT_EQ(min_proved_distance(&f.parent), 2);
  EXPECT_EQ(max_proved_distance(&f.parent), 4);
  EXPECT_EQ(min_disproved_distance(&f.parent), 1);
  EXPECT_EQ(max_disproved_distance(&f.parent), 5);
  // The minimum proved distance never exceeds mate_length, so the 2 found above is now cut to 1.
  mate_length = 1;
  EXPECT_EQ(min_proved_distance(&f.parent), 1);
}

// With no proved child the minimum falls back to mate_length, while the maximum stays unknown. A
// disproved child of unknown distance adds nothing either.
TEST(Aggregates, DistancesWithoutMatchingChildren) {
  mate_length = 7;
  Family f({{2, 3, 1}, {INF, 0, UNK}});
  EXPECT_EQ(min_proved_distance(&f.parent), 7);
  EXPECT_EQ(max_proved_distance(&f.parent), UNK);
  EXPECT_EQ(min_disproved_distance(&f.parent), UNK);
  EXPECT_EQ(max_disproved_distance(&f.parent), UNK);
  // Stored as aggregate + 1 in 16 bits, the unknown distance wraps to 0.
  EXPECT_EQ((uint16_t)(max_disproved_distance(&f.parent) + 1), 0);
}

// The tied dn values 7 and 6 are both compared with the first child's 5, not with the latest
// winner's. So 6 still replaces 7, and second becomes the tied pn 2.
TEST(Selection, TiesGoToTheLastChildWhoseDnExceedsTheFirstTiedOne) {
  Family f({{2, 5, UNK}, {2, 7, UNK}, {2, 6, UNK}});
  uint32_t second = 0;
  EXPECT_EQ(select_by_pn(&f.parent, &second), &f.children[2]);
  EXPECT_EQ(second, 2u);
}

// A dn of 3 does not exceed 9, so the first child stays selected, but the tied pn 4 still counts
// as second, ahead of 6.
TEST(Selection, TieWithSmallerOtherNumberKeepsTheFirst) {
  Family f({{4, 9, UNK}, {4, 3, UNK}, {6, 1, UNK}});
  uint32_t second = 0;
  EXPECT_EQ(select_by_pn(&f.parent, &second), &f.children[0]);
  EXPECT_EQ(second, 4u);
}

TEST(Selection, WalkStopsAfterADecidingChild) {
  // The proved child ends the walk: the pn 1 behind it is never seen.
  Family f({{3, 4, UNK}, {0, INF, 0}, {1, 2, UNK}});
  uint32_t second = 0;
  EXPECT_EQ(select_by_pn(&f.parent, &second), &f.children[1]);
  EXPECT_EQ(second, 3u);
  // Mirror for the defender: a disproved child ends the walk.
  Family g({{4, 3, UNK}, {INF, 0, 0}, {2, 1, UNK}});
  EXPECT_EQ(select_by_dn(&g.parent, &second), &g.children[1]);
  EXPECT_EQ(second, 3u);
}

// The runner-up also has to follow children behind the best one: after 3 displaces 9, first 5 and
// then 4 take second place. A lone child leaves second at INF.
TEST(Selection, SecondIsTheSecondSmallestWhereverItStands) {
  Family f({{9, 1, UNK}, {3, 1, UNK}, {5, 1, UNK}, {4, 1, UNK}});
  uint32_t second = 0;
  EXPECT_EQ(select_by_pn(&f.parent, &second), &f.children[1]);
  EXPECT_EQ(second, 4u);
  Family single({{7, 2, UNK}});
  EXPECT_EQ(select_by_pn(&single.parent, &second), &single.children[0]);
  EXPECT_EQ(second, INF);
}

// An infinite opposite number ends the selection even if the child's own number is not 0: pn 3
// with dn INF is chosen over the later pn 1. The runner-up stays INF because no usable child came
// before.
TEST(Summary, NumbersPastTheEndOfTheSelectionStillCount) {
  // The first child stops the selection; the minimum and the sum see both.
  Family f({{3, INF, UNK}, {1, 2, UNK}});
  ChildSummary s{};
  EXPECT_EQ(summarize_or_children(&f.parent, &s), &f.children[0]);
  EXPECT_EQ(s.least, 1u);
  EXPECT_EQ(s.sum, INF);
  EXPECT_EQ(s.second, INF);
  Family g({{0, 0, UNK}, {INF, 4, UNK}, {7, 2, UNK}, {6, 9, UNK}});
  EXPECT_EQ(summarize_and_children(&g.parent, &s), &g.children[1]);
  EXPECT_EQ(s.least, 2u);
  EXPECT_EQ(s.sum, INF);
  EXPECT_EQ(s.second, INF);
}

// The one walk against the separate aggregates and selections on many
// random families, with ties, infinite numbers, no-information children and
// sums beyond the cap.
TEST(Summary, OneWalkAgreesWithTheSeparateWalks) {
  // Small values repeat to make ties frequent. 3000000 and 6000000 fall on both sides of the sum
  // cap: 9000000 is kept, 12000000 is not. INF - 1 is the largest number still counted as finite.
  const uint32_t values[] = {0, 1, 1, 2, 2, 3, 5, 8, 40, 3000000, 6000000, 1000000000, INF - 1, INF};
  std::mt19937 gen(11);
  std::uniform_int_distribution<int> pick(0, sizeof values / sizeof values[0] - 1);
  std::uniform_int_distribution<int> length(0, 12);
  int selected = 0;
  for (int round = 0; round < 20000; round++) {
    std::vector<Numbers> list(length(gen));
    for (Numbers& x : list) x = {values[pick(gen)], values[pick(gen)], UNK};
    Family f(list);
    ChildSummary s{};
    uint32_t second = 0;
    Node* k = summarize_or_children(&f.parent, &s);
    ASSERT_EQ(k, select_by_pn(&f.parent, &second)) << round;
    ASSERT_EQ(s.second, second) << round;
    ASSERT_EQ(s.least, min_child_pn(&f.parent)) << round;
    ASSERT_EQ(s.sum, sum_child_dn(&f.parent)) << round;
    // Both s and second still hold the OR results here, so the AND walks must overwrite every
    // field compared below.
    k = summarize_and_children(&f.parent, &s);
    ASSERT_EQ(k, select_by_dn(&f.parent, &second)) << round;
    ASSERT_EQ(s.second, second) << round;
    ASSERT_EQ(s.least, min_child_dn(&f.parent)) << round;
    ASSERT_EQ(s.sum, sum_child_pn(&f.parent)) << round;
    if (k) selected++;
  }
  // Two null selections also agree, so this makes sure that more than half of the rounds really
  // chose a child.
  EXPECT_GT(selected, 10000);
}

// The per-ply threshold arrays of a short line.
struct Thresholds {
  uint32_t pn[8] = {}, dn[8] = {};
  uint32_t* old_pn;
  uint32_t* old_dn;
  // The old pointers are saved before the globals are redirected to this object's arrays.
  Thresholds() : old_pn(pn_threshold), old_dn(dn_threshold) {
    pn_threshold = pn;
    dn_threshold = dn;
  }
  // Restoring here also covers a test left early by a failed ASSERT; otherwise the globals would
  // point into a dead stack object.
  ~Thresholds() {
    pn_threshold = old_pn;
    dn_threshold = old_dn;
  }
};

TEST(ChildThresholds, AttackerNodeExample) {
  Family f({{3, 5, UNK}, {8, 7, UNK}});
  Thresholds t;
  t.pn[0] = 100;
  t.dn[0] = 50;
  // The parent's numbers must be filled in first, since the child's dn threshold is computed from
  // the parent's sum.
  f.parent.pn = min_child_pn(&f.parent);
  f.parent.dn = sum_child_dn(&f.parent);
  ASSERT_EQ(f.parent.dn, 12u);
  uint32_t second = 0;
  Node* k = select_by_pn(&f.parent, &second);
  ASSERT_EQ(k, &f.children[0]);
  set_attacker_child_thresholds(&f.parent, k, second);
  // The pn limit is one above the runner-up, 8 + 1 = 9, well under the parent's 100. The dn limit
  // is the parent's 50 less the siblings' share: 50 - 12 + 5 = 43.
  EXPECT_EQ(t.pn[1], 9u);
  EXPECT_EQ(t.dn[1], 43u);
}

TEST(ChildThresholds, AttackerChildPnBoundedByOwnThresholdAndDnCapped) {
  Family f({{30, INF - 1, UNK}, {900, 7, UNK}});
  Thresholds t;
  t.pn[0] = 50;
  t.dn[0] = INF;
  f.parent.pn = 30;
  f.parent.dn = 3;  // as if the children had changed since the sum
  set_attacker_child_thresholds(&f.parent, &f.children[0], 900);
  // The runner-up 900 would allow 901, but the parent's own 50 is lower. For dn, INF - 3 + (INF -
  // 1) goes past INF and is held there.
  EXPECT_EQ(t.pn[1], 50u);
  EXPECT_EQ(t.dn[1], INF);
}

TEST(ChildThresholds, DefenderNodeExample) {
  Family f({{2, 6, UNK}, {5, 3, UNK}, {4, 3, UNK}});
  Thresholds t;
  t.pn[0] = 40;
  t.dn[0] = 20;
  f.parent.pn = sum_child_pn(&f.parent);
  f.parent.dn = min_child_dn(&f.parent);
  EXPECT_EQ(f.parent.pn, 11u);
  EXPECT_EQ(f.parent.dn, 3u);
  uint32_t second = 0;
  Node* k = select_by_dn(&f.parent, &second);
  // Two children tie at dn 3; the later one's pn 4 does not exceed 5, so the first is kept.
  ASSERT_EQ(k, &f.children[1]);
  EXPECT_EQ(second, 3u);
  set_defender_child_thresholds(&f.parent, k, second);
  // The roles are mirrored: pn is 40 - 11 + 5 = 34, and dn is the runner-up 3, plus a tenth of 3
  // rounded down to 0, plus 1.
  EXPECT_EQ(t.pn[1], 34u);
  EXPECT_EQ(t.dn[1], 4u);
}

TEST(ChildThresholds, DefenderChildDnUsesTenthOfItsOwn) {
  Family f({{1, 100, UNK}, {1, 250, UNK}});
  Thresholds t;
  t.pn[0] = INF;
  t.dn[0] = 1000;
  f.parent.pn = 2;
  f.parent.dn = 100;
  set_defender_child_thresholds(&f.parent, &f.children[0], 250);
  // A tenth of dn 100 adds 10 to the margin, and 261 stays below the parent's 1000. The pn limit
  // is INF - 2 + 1.
  EXPECT_EQ(t.dn[1], 250u + 10 + 1);
  EXPECT_EQ(t.pn[1], INF - 1);
}

TEST(TerminalRules, KeepOnlyTheTableBits) {
  Node n{};
  n.flags = NF_IN_ATTACKER_TABLE | NF_PRINTED_LINE | NF_EARLIER_LINE | 0x0100;
  set_proved_terminal(&n, 0);
  EXPECT_EQ(n.flags, NF_IN_ATTACKER_TABLE | 0x8800);
  EXPECT_TRUE(node_proved(&n));
  EXPECT_EQ(n.distance, 0);
  // The node starts out proved, so setting it disproved has to clear the old verdict instead of
  // adding to it; only the table bit survives.
  n.flags = NF_IN_DEFENDER_TABLE | NF_PROVED | NF_RESOLVED;
  set_disproved_terminal(&n, 3);
  EXPECT_EQ(n.flags, NF_IN_DEFENDER_TABLE | 0x4800);
  EXPECT_TRUE(node_disproved(&n));
  EXPECT_EQ(n.distance, 3);
}

}  // namespace
