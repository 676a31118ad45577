// The helpmate walk against a plain enumerator of every line, its edge
// cases, reclaim under small tables, and the printing of its solutions.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "help_fixture.h"
#include "report.h"
#include "solution.h"

namespace {

// One problem's outcome from both solvers. expected and plain_visits come from the enumerator;
// printed, console and walk_visits come from the walk. run_both() fills it after the enumeration
// has stayed within its budget, so on a false return the fields are as the caller left them.
struct WalkResult {
  std::vector<std::string> printed;
  std::vector<std::string> expected;
  long walk_visits = 0;
  long plain_visits = 0;
  std::string console;
};

// Runs the walk and the enumerator on one problem; with a budget, an
// enumeration that passes it is reported by an empty result and no walk.
bool run_both(HelpBench& bench, const HelpProblem& pr, WalkResult* out, long budget = LONG_MAX) {
  // set_up() comes first because both solvers start from the position it hangs on the root. The
  // enumerator goes before the walk, so a problem over budget costs no walk at all.
  bench.set_up(pr);
  Enumerator plain;
  plain.budget = budget;
  plain.run((Position*)bench.root->chain);
  if (plain.over) return false;
  out->expected = plain.found;
  out->plain_visits = plain.visits;
  out->console = bench.walk();
  out->printed = bench.printed_lines();
  // generated_count is a global that the next walk changes, so it is saved here for tests that
  // compare two walks.
  out->walk_visits = generated_count;
  return true;
}

// Checks that a finished or stopped walk took back what it put in the path sets. records_before
// holds the counts the bench starts from; on top of them just the root may remain, in the set of
// the side that moved last.
void expect_only_root_in_path_sets(const HelpBench& bench) {
  const Position* root = (const Position*)bench.root->chain;
  // mover names the side that made the last move, so an attacker bit on the root means the
  // defender moves first and the root's record belongs to the attacker's set.
  const bool defender_first = root->mover & MOVER_ATTACKER;
  EXPECT_EQ(path_records(attacker_path_set), bench.records_before[0] + (defender_first ? 1 : 0));
  EXPECT_EQ(path_records(defender_path_set), bench.records_before[1] + (defender_first ? 0 : 1));
}

// ---- Random small problems ------------------------------------------------------

const char* const ATTACKER_KINDS[] = {"金", "銀", "銅", "と", "歩", "香", "反", "飛", "角", "獅",
                                      "麒", "鳳", "猛", "盲", "横", "竪", "仲", "馬", "龍", "奔",
                                      "鷹", "鷲", "白", "鯨", "牛", "猪", "鹿", "ク", "師", "本"};
// make() draws from this table with below(14) and from ATTACKER_KINDS with below(30). Both bounds
// are written as numbers, so a kind added or removed needs its bound changed too.
const char* const DEFENDER_KINDS[] = {"金", "銀", "銅", "歩", "香", "飛", "角",
                                      "獅", "猛", "仲", "馬", "龍", "盲", "師"};

// Builds random boards as problem text. One seed gives the same run of boards again in the same
// build, so a failure can be repeated. Each draw shifts all later ones: a new below() call
// anywhere changes the boards that follow it.
struct ProblemMaker {
  std::mt19937 rng;
  std::string cells_text;
  std::vector<int> taken;
  std::vector<int> defender_squares;

  explicit ProblemMaker(unsigned seed) : rng(seed) {}

  // A number from 0 to n - 1. n must be above zero, since the remainder by zero is undefined.
  int below(int n) { return (int)(rng() % (unsigned)n); }

  // File digit, then rank digit, from zero-based indices: file index 4 and rank index 9 give "5A".
  static std::string square_name(int square) {
    const char* digits = "123456789ABC";
    return {digits[file_index(square)], digits[rank_index(square)]};
  }

  // A free square of the region of files and ranks 1..size.
  int free_square(int size) {
    // Draws until a square is free, which needs one to exist. make() fills at most nine squares of
    // the region (three attacker pieces, a royal, the king, two helpers, two rocks or pits) of at
    // least sixteen, so the loop ends.
    for (;;) {
      int s = square_of(below(size), below(size));
      bool used = false;
      for (int t : taken) used |= t == s;
      if (!used) return s;
    }
  }

  void place(int square, const char* text) {
    taken.push_back(square);
    cells_text += square_name(square) + text + " ";
  }

  // Attacker pieces, a comma, the defender's; the region is walled with
  // rocks on the next file and rank, and may hold rocks and pits.
  std::string make() {
    cells_text.clear();
    taken.clear();
    defender_squares.clear();
    // The region is 4 or 5 squares wide. The wall is the file and the rank just beyond it, corner
    // included once: 2 x size + 1 squares, nine for size 4. It keeps the boards small enough for
    // the plain enumerator to finish many of them.
    const int size = 4 + below(2);
    std::vector<int> walls;
    for (int i = 0; i <= size; i++) {
      walls.push_back(square_of(size, i));
      if (i < size) walls.push_back(square_of(i, size));
    }
    for (int w : walls) taken.push_back(w);
    const int pieces = 1 + below(3);
    for (int i = 0; i < pieces; i++) place(free_square(size), ATTACKER_KINDS[below(30)]);
    if (below(3) == 0) place(free_square(size), "王");
    cells_text += ", ";
    const int king = free_square(size);
    place(king, "玉");
    // The king goes in first, so defender_squares is not empty when cross_check() picks the piece
    // for a YMP hint, even with no helpers.
    defender_squares.push_back(king);
    const int helpers = below(3);
    for (int i = 0; i < helpers; i++) {
      const int s = free_square(size);
      place(s, DEFENDER_KINDS[below(14)]);
      defender_squares.push_back(s);
    }
    // The walls are already in taken, so their text is added here directly instead of through
    // place().
    for (int w : walls) cells_text += square_name(w) + "岩 ";
    const int inner = below(3);
    for (int i = 0; i < inner; i++) place(free_square(size), below(2) ? "岩" : "穽");
    return cells_text;
  }
};

// The side to move may not capture a royal at once.
bool playable(const char* cells, bool defender_first) {
  // mover is the side that has just moved. With the defender to move, an attacker royal in check
  // could be taken at once, and the other way round; such a board is no legal start and is turned
  // down.
  Position p = make_board(cells, defender_first);
  if (defender_first) return !(p.attack_status & ATTACKER_CHECKED);
  return !(p.attack_status & DEFENDER_CHECKED);
}

struct CrossTotals {
  int problems = 0;
  long solutions = 0;
  long early = 0;
  long walk_visits = 0;
  long plain_visits = 0;
};

// Compares the walk with the enumerator until the wanted number of problems is done. Boards that
// are not playable or pass 60000 enumerator visits are skipped and do not count. The attempts are
// capped at 40 per wanted problem, 120 for three, so the loop ends even when few boards serve; the
// caller then sees too small a count.
void cross_check(uint32_t kind, uint32_t rules, int length, bool hints, unsigned seed,
                 int wanted, CrossTotals* totals) {
  HelpBench bench;
  ProblemMaker maker(seed);
  for (int attempt = 0; attempt < 40 * wanted && totals->problems < wanted; attempt++) {
    std::string cells = maker.make();
    // The attacker makes the last move, so the defender begins when the length is even.
    const bool defender_first = length % 2 == 0;
    fixture_release_withheld_slots();
    if (!playable(cells.c_str(), defender_first)) continue;
    HelpProblem pr{cells.c_str(), kind, length, rules};
    // hints is tested before the draw, so cases without hints take no numbers here and their
    // boards depend on the seed alone.
    if (hints && maker.below(2)) {
      pr.hints |= HF_YGG;
      // The goal is drawn from files and ranks 1 to 5 whatever the region's size, so with size 4
      // it can lie on a wall.
      pr.goal = square_of(maker.below(5), maker.below(5));
    }
    if (hints && maker.below(2)) {
      pr.hints |= HF_YMP;
      pr.ymp_from_square = maker.defender_squares[maker.below((int)maker.defender_squares.size())];
      pr.ymp_to_square = square_of(maker.below(5), maker.below(5));
      pr.cycle = 1 + maker.below(2);
      pr.margin = maker.below(3);
    }
    WalkResult r;
    if (!run_both(bench, pr, &r, 60000)) continue;
    SCOPED_TRACE(cells + " length " + std::to_string(length));
    // The vectors are compared element by element, so the walk must print the same lines in the
    // same order and without repeats, not just the same set.
    EXPECT_EQ(r.printed, r.expected);
    EXPECT_EQ(solution_count, (int)r.expected.size());
    expect_only_root_in_path_sets(bench);
    totals->problems++;
    totals->solutions += (long)r.expected.size();
    // rfind with position 0 can match at the start alone, which makes it a prefix test; the result
    // adds 0 or 1.
    for (const std::string& s : r.expected) totals->early += s.rfind("早詰 ", 0) == 0;
    totals->walk_visits += r.walk_visits;
    totals->plain_visits += r.plain_visits;
  }
}

struct CrossCase {
  const char* name;
  uint32_t kind;
  uint32_t rules;
  bool hints;
};

const CrossCase CROSS_CASES[] = {
    {"helpmate", MATE_HELP, 0, false},
    {"helpmate with quiet moves", MATE_HELP, RULE_QUIET_MOVES, false},
    {"help-stalemate", MATE_HELP_STALE, 0, false},
    {"help-stalemate with quiet moves", MATE_HELP_STALE, RULE_QUIET_MOVES, false},
    {"helpmate with goals", MATE_HELP, 0, true},
    {"help-stalemate with goals", MATE_HELP_STALE, RULE_QUIET_MOVES, true},
};

// Runs each case at 2 to 5 plies, so that both sides get to begin. Solutions are summed over the
// four lengths: one length may have none, but a case without a single solution fails, since equal
// empty lists would show nothing.
void run_cross_cases(int wanted, unsigned seed_base) {
  for (const CrossCase& c : CROSS_CASES) {
    SCOPED_TRACE(c.name);
    long solutions = 0;
    for (int length = 2; length <= 5; length++) {
      SCOPED_TRACE(std::to_string(length) + " plies");
      CrossTotals totals;
      // The seed depends on the length and kind, not on the rules. The cases with and without
      // quiet moves therefore draw the same boards when there are no hints.
      cross_check(c.kind, c.rules, length, c.hints, seed_base + 97 * length + (unsigned)c.kind % 89,
                  wanted, &totals);
      EXPECT_EQ(totals.problems, wanted);
      // The walk's cuts may save visits but must not add any, summed over the problems of one
      // length.
      EXPECT_LE(totals.walk_visits, totals.plain_visits);
      solutions += totals.solutions;
    }
    EXPECT_GT(solutions, 0);
  }
}

}  // namespace

TEST(HelpWalkTest, FindsWhatThePlainEnumeratorFindsOnRandomProblems) { run_cross_cases(3, 1); }

TEST(HelpWalkSlowTest, FindsWhatThePlainEnumeratorFindsOnManyRandomProblems) {
  run_cross_cases(25, 1000);
}

// ---- Hand-made problems -------------------------------------------------------------

namespace {

// Rooks on c2 and 3C and a gold that can only step 9C-9B and back, against a
// bare king on 11; 3C-2C stalemates at once.
const char* const ROOK_NET = "C2飛 3C飛 9C金 , 11玉 C1岩 C3岩 4C岩 3B岩 8C岩 AC岩 8B岩 AB岩 8A岩 9A岩 AA岩";

}  // namespace

TEST(HelpWalkTest, RepetitionCutCoversSiblingsOfTheLine) {
  HelpBench bench;
  const HelpProblem pr{ROOK_NET, MATE_HELP_STALE, 5, RULE_QUIET_MOVES};
  // The gold leaves and comes back around the king's walk, ending in the
  // position of the early stalemate, a sibling of the line's first move.
  const std::string detour = "9B金<9C 21玉<11 2C飛<3C 11玉<21 9C金<9B まで 5手";
  bench.set_up(pr);
  Enumerator naive;
  // The naive run has to find the detour first; otherwise its absence from the walk's lines below
  // would prove nothing about the repetition cut.
  naive.naive = true;
  naive.run((Position*)bench.root->chain);
  EXPECT_NE(std::find(naive.found.begin(), naive.found.end(), detour), naive.found.end());
  WalkResult r;
  ASSERT_TRUE(run_both(bench, pr, &r));
  EXPECT_EQ(r.printed, r.expected);
  EXPECT_EQ(std::find(r.printed.begin(), r.printed.end(), detour), r.printed.end());
  EXPECT_NE(std::find(r.printed.begin(), r.printed.end(), "早詰 2C飛<3C まで 1手"), r.printed.end());
  expect_only_root_in_path_sets(bench);
}

TEST(HelpWalkTest, LimitStopsTheWalkAfterTheFirstSolutions) {
  HelpBench bench;
  const HelpProblem pr{ROOK_NET, MATE_HELP_STALE, 3, RULE_QUIET_MOVES};
  WalkResult full;
  ASSERT_TRUE(run_both(bench, pr, &full));
  // At least four solutions are needed so that the limit of 3 really cuts something off.
  ASSERT_GE(full.expected.size(), 4u);
  for (int limit : {1, 3}) {
    SCOPED_TRACE(limit);
    bench.set_up(pr, limit);
    bench.walk();
    const std::vector<std::string> printed = bench.printed_lines();
    // A limited walk must print the first lines of the full list, in order, not just any lines of
    // that number.
    EXPECT_EQ(printed, std::vector<std::string>(full.expected.begin(), full.expected.begin() + limit));
    EXPECT_EQ(solution_count, limit);
    EXPECT_EQ(bench.err, "○解数が指定された上限に達しました...\n\n");
    EXPECT_LT(generated_count, full.walk_visits);
    expect_only_root_in_path_sets(bench);
  }
}

TEST(HelpWalkTest, EarlyStalematesStopAtTheLimitToo) {
  // Below the last move every stalemating move of a node is printed in one
  // pass (3C-2C, 33-32 and c2-22 here); the pass ends at the limit.
  HelpBench bench;
  const HelpProblem pr{"C2飛 3C飛 33金 , 11玉", MATE_HELP_STALE, 3};
  WalkResult full;
  ASSERT_TRUE(run_both(bench, pr, &full));
  // A second solution, itself an early one, must exist; with a limit of 1 it is the line that a
  // pass running past the limit would wrongly print.
  ASSERT_GE(full.expected.size(), 2u);
  ASSERT_EQ(full.expected[1].rfind("早詰 ", 0), 0u);
  bench.set_up(pr, 1);
  bench.walk();
  EXPECT_EQ(bench.printed_lines(), std::vector<std::string>{full.expected[0]});
  EXPECT_EQ(solution_count, 1);
}

TEST(HelpWalkTest, HelpmateWithoutDefenderRoyalGeneratesNothing) {
  HelpBench bench;
  const char* cells = "55金 57飛 , 52歩 77岩";
  // generated_count includes the root, so 1 means that no move was made. With quiet moves allowed
  // the walk does go on, but without a royal to mate it still finds nothing.
  for (uint32_t rules : {0u, RULE_QUIET_MOVES}) {
    bench.set_up({cells, MATE_HELP, 3, rules});
    bench.walk();
    if (rules)
      EXPECT_GT(generated_count, 1);
    else
      EXPECT_EQ(generated_count, 1);
    EXPECT_EQ(solution_count, 0);
    expect_only_root_in_path_sets(bench);
  }
}

TEST(HelpWalkTest, GoalsDropDefenderMovesByKingStepDistance) {
  // No attacker piece: each kept defender move is one visited node.
  struct Case {
    // A king move is kept when twice the remaining distance plus one fits in the plies left. At
    // length 6 five are left: distance 1 needs 3, distance 2 needs 5 and distance 3 needs 7, so 3
    // + 2 = 5 moves stay and the count is 6 with the root.
    uint32_t kind;
    int length;
    uint32_t hints;
    int cycle, margin;
    int kept;
  };
  // King on 55, goal 53: its moves to rank 4 are one step away, to rank 5
  // two, to rank 6 three.
  const Case ygg[] = {
      {0, 5, HF_YGG, 0, 0, 3},          // 4 left: 2 x 3 + 1 and 2 x 2 + 1 exceed it
      {MATE_HELP, 4, HF_YGG, 0, 0, 3},  // 3 left
      {MATE_HELP, 6, HF_YGG, 0, 0, 5},  // 5 left
      {MATE_HELP, 8, HF_YGG, 0, 0, 8},  // 7 left
  };
  HelpBench bench;
  for (const Case& c : ygg) {
    SCOPED_TRACE(c.length);
    HelpProblem pr{", 55玉", c.kind, c.length, 0, c.hints, square_at(5, 3)};
    bench.set_up(pr);
    bench.walk();
    EXPECT_EQ(generated_count, 1 + c.kept);
  }
  // The gold on 77 heads for 7A: forward to rank 8 is two steps, sideways
  // three, back four; the king's moves leave it three away.
  const Case ymp[] = {
      {MATE_HELP, 4, HF_YMP, 1, 0, 3},  // 3 + 1 > 4 - 1 for three steps
      {MATE_HELP, 4, HF_YMP, 1, 1, 8},  // a margin of 1 keeps three steps
      {MATE_HELP, 6, HF_YMP, 2, 0, 3},  // 2 x 3 + 1 > 5
      {MATE_HELP, 6, HF_YMP, 2, 2, 8},  // 2 x 3 + 1 <= 7 < 2 x 4 + 1
      {MATE_HELP, 4, HF_YMP, 1, INT_MAX, 9},   // the largest margin keeps every move
      {MATE_HELP, 4, HF_YMP, INT_MAX, 0, 0},   // the largest cycle keeps none (2 steps or more)
      {MATE_HELP, 6, HF_YMP, 200000000, INT_MAX, 9},  // 4 x 200,000,000 + 1 <= 5 + INT_MAX
  };
  // A move is kept when cycle x distance + 1 is at most the plies left plus the margin. The gold
  // has three moves at distance 2, two at 3 and one at 4; the cornered king adds three at 3, nine
  // in all. The rows with INT_MAX pass the range of a 32-bit int (5 + INT_MAX, for one), so they
  // check that the test is reckoned in a wider type.
  for (const Case& c : ymp) {
    SCOPED_TRACE(std::to_string(c.length) + " " + std::to_string(c.cycle) + " " + std::to_string(c.margin));
    HelpProblem pr{", C1玉 77金", c.kind, c.length, 0, c.hints};
    pr.ymp_from_square = square_at(7, 7);
    pr.ymp_to_square = square_at(7, 10);
    pr.cycle = c.cycle;
    pr.margin = c.margin;
    bench.set_up(pr);
    bench.walk();
    EXPECT_EQ(generated_count, 1 + c.kept);
  }
}

TEST(HelpWalkTest, ProblemWithoutKindEndsWithoutSolution) {
  // A two-ply problem with the defender first walks the same moves with and
  // without a kind; only the helpmate has solutions.
  HelpBench bench;
  ProblemMaker maker(7);
  int tried = 0;
  for (; tried < 500; tried++) {
    std::string cells = maker.make();
    fixture_release_withheld_slots();
    if (!playable(cells.c_str(), true)) continue;
    WalkResult r;
    // The problem must have a helpmate solution; otherwise finding none without a kind would say
    // nothing.
    if (!run_both(bench, {cells.c_str(), MATE_HELP, 2}, &r, 20000) || r.expected.empty()) continue;
    SCOPED_TRACE(cells);
    bench.set_up({cells.c_str(), 0, 2});
    bench.walk();
    EXPECT_EQ(solution_count, 0);
    EXPECT_GT(generated_count, 1);
    expect_only_root_in_path_sets(bench);
    break;
  }
  // The break leaves tried below 500; reaching 500 means no board served and the comparison was
  // not made.
  EXPECT_LT(tried, 500);
}

TEST(HelpWalkTest, MatesBeforeTheFullLengthArePrintedOnceEach) {
  // With the silver on 23 guarding, the gold and the silver mate at once on
  // 12 and on 22 when they do not promote; the walk finds them at the defender nodes of ply 1.
  HelpBench bench;
  const HelpProblem pr{"13金 23銀 , 11玉", MATE_HELP, 3};
  WalkResult r;
  ASSERT_TRUE(run_both(bench, pr, &r));
  EXPECT_EQ(r.printed, r.expected);
  std::vector<std::string> early;
  for (const std::string& s : r.printed)
    if (s.rfind("早詰 ", 0) == 0) early.push_back(s);
  // Sorted so that this check does not depend on the order of the walk; the expected list must be
  // kept in byte order as well.
  std::sort(early.begin(), early.end());
  EXPECT_EQ(early, (std::vector<std::string>{"早詰 12金生<13 まで 1手", "早詰 12銀生<23 まで 1手",
                                             "早詰 22金生<13 まで 1手", "早詰 22銀生<23 まで 1手"}));
  EXPECT_GT(r.printed.size(), early.size());
}

TEST(HelpWalkTest, EscapeTablesPruneWithoutLosingSolutions) {
  HelpBench bench;
  const HelpProblem pr{ROOK_NET, MATE_HELP_STALE, 5, RULE_QUIET_MOVES};
  WalkResult r;
  ASSERT_TRUE(run_both(bench, pr, &r));
  // Entries must have been linked, and the visits must be strictly fewer than the enumerator's, or
  // the equal solutions would not show that pruning took place.
  EXPECT_GT(linked_entries(ESC_ATTACKER) + linked_entries(ESC_DEFENDER), 0u);
  EXPECT_LT(r.walk_visits, r.plain_visits);
  EXPECT_EQ(r.printed, r.expected);
}

// ---- Small tables -------------------------------------------------------------------

TEST(HelpWalkTest, SmallTablesGrowWithinTheBudget) {
  HelpBench bench;
  const HelpProblem pr{ROOK_NET, MATE_HELP_STALE, 5, RULE_QUIET_MOVES};
  WalkResult large;
  ASSERT_TRUE(run_both(bench, pr, &large));
  bench.set_up(pr);
  use_escape_tables(64, 40, 5);
  const std::string console = bench.walk();
  EXPECT_EQ(bench.printed_lines(), large.expected);
  // Each of the two tables starts with a block of 40 entries, so more than 80 means that at least
  // one of them took another block. The missing reuse message shows that it grew instead of
  // reclaiming.
  EXPECT_GT(escape_entries[ESC_ATTACKER] + escape_entries[ESC_DEFENDER], 80u);
  EXPECT_EQ(console.find("を再使用します"), std::string::npos);
  expect_only_root_in_path_sets(bench);
}

TEST(HelpWalkTest, SmallTablesOutOfBudgetReclaimAndFindTheSameSolutions) {
  HelpBench bench;
  const HelpProblem pr{ROOK_NET, MATE_HELP_STALE, 5, RULE_QUIET_MOVES};
  WalkResult large;
  ASSERT_TRUE(run_both(bench, pr, &large));
  // Warm pools, so that the walk takes no block from them.
  std::vector<Node*> warm;
  for (int i = 0; i < 2000; i++) warm.push_back(alloc_node());
  for (Node* n : warm) {
    // A fresh node's chain holds its position. It is freed and cleared before the release, so that
    // the position's slot goes back to its pool as well.
    free_position((Position*)n->chain);
    n->chain = nullptr;
    release_node(n, RELEASE_DISCARD);
  }
  bench.set_up(pr);
  use_escape_tables(64, 40, 5);
  const uint64_t saved_budget = usable_memory;
  // The budget covers what is in use (the pools, two blocks of 40 records, two arrays of 64
  // buckets) plus 39 records. That is one short of a further block, so the tables cannot grow and
  // must reclaim.
  usable_memory = pool_budget_bytes() + 80 * sizeof(EscapeRecord) + 128 * sizeof(EscapeRecord*) +
                  39 * sizeof(EscapeRecord);
  const std::string console = bench.walk();
  // usable_memory is a global shared with the other tests, so it is put back before anything is
  // checked.
  usable_memory = saved_budget;
  EXPECT_EQ(bench.printed_lines(), large.expected);
  EXPECT_EQ(escape_entries[ESC_ATTACKER] + escape_entries[ESC_DEFENDER], 80u);
  EXPECT_NE(console.find("の攻方不詰局面（参照回数 "), std::string::npos);
  EXPECT_NE(console.find("の受方不詰局面（参照回数 "), std::string::npos);
  // Reclaiming moves records between the chains and the free list; their sum must stay at one
  // block per table, or a record was lost or counted twice.
  for (int t = 0; t < 2; t++) EXPECT_EQ(linked_entries(t) + free_entries(t), 40u);
  expect_only_root_in_path_sets(bench);
  use_escape_tables(HB_BUCKETS, HB_BLOCK, HB_PLIES);
}

// ---- Solution printing ----------------------------------------------------------------

namespace {

// Positions of a printed line: a move record per ply, sides alternating from
// the given first mover.
struct PrintedLine {
  HelpBench bench;
  Position line[HB_PLIES];

  // Fills positions 0 to plies, which needs plies below HB_PLIES. The moves are used in rotation:
  // one move is repeated at each ply, two alternate between the sides. The null after the last
  // position ends the line.
  void set(int plies, bool attacker_first, const std::vector<Move>& moves) {
    for (int k = 0; k <= plies; k++) {
      fixture_empty_position(&line[k]);
      line[k].ply = (uint16_t)k;
      if (k > 0) {
        line[k].last_move = moves[(k - 1) % moves.size()];
        line[k].mover = ((k % 2 == 1) == attacker_first) ? MOVER_ATTACKER : 0;
      }
      bench.positions[k] = &line[k];
    }
    bench.positions[plies + 1] = nullptr;
  }

  // Prints into a new temporary file each time, so the text returned holds this list alone; the
  // file of the call before is closed first.
  std::string move_list(int plies) {
    if (bench.file) fclose(bench.file);
    bench.file = tmpfile();
    out_fp = bench.file;
    print_move_list(&line[plies], bench.file);
    return bench.file_text();
  }
};

Move one_step(int piece, int from, int to) {
  Move m = NO_MOVE;
  m.piece = (uint8_t)piece;
  m.from = (uint8_t)from;
  m.to = (uint8_t)to;
  return m;
}

// The piece goes from the start square over via to the end square: 77, 66, 55 prints as
// "66-55獅<77".
Move two_step(int piece, int from, int via, int to) {
  Move m = one_step(piece, from, to);
  m.via = (uint8_t)via;
  return m;
}

}  // namespace

TEST(SolutionPrintTest, MoveListWrapsAfterEightMoves) {
  PrintedLine pl;
  // The line is as long as the problem, so it does not count as an early mate. Each move takes 7
  // bytes and a ninth would bring the line to 71, still within 72, so it is the limit of eight
  // moves that breaks it here.
  mate_length = first_length = 9;
  pl.set(9, true, {one_step(1, square_at(5, 6), square_at(5, 5)),
                   one_step(1, square_at(5, 3), square_at(5, 4))});
  const std::string a = "55歩<56", d = "54歩<53";
  const std::string first = a + " " + d + " " + a + " " + d + " " + a + " " + d + " " + a + " " + d;
  EXPECT_EQ(pl.move_list(9), first + "\n" + a + " まで 9手\n\n");
}

TEST(SolutionPrintTest, MoveListWrapsAtSeventyTwoBytesAndBeforeTheClosingText) {
  PrintedLine pl;
  const std::string lion = "66-55獅<77";  // 10 bytes
  const Move m = two_step(CODE_LION, square_at(7, 7), square_at(6, 6), square_at(5, 5));
  mate_length = first_length = 7;
  pl.set(7, true, {m});
  std::string six = lion;
  for (int i = 0; i < 5; i++) six += " " + lion;
  // Seven moves: the seventh would make 76 bytes and opens the second line.
  EXPECT_EQ(pl.move_list(7), six + "\n" + lion + " まで 7手\n\n");
  // Six moves fill 66 bytes with their blanks; the closing text goes below.
  mate_length = first_length = 6;
  // The closing text takes 8 bytes, and 66 + 8 = 74 is past 72.
  pl.set(6, true, {m});
  EXPECT_EQ(pl.move_list(6), six + "\nまで 6手\n\n");
}

TEST(SolutionPrintTest, SolutionHeadingAndEmptyLine) {
  PrintedLine pl;
  const Move m = one_step(8, square_at(5, 6), square_at(5, 5));
  struct Case {
    uint32_t kind;
    int plies, first;
    int cooks;
    const char* heading;
  };
  // A line shorter than first_length is headed as early while cook_count is 0. A full-length line
  // of a MATE_BEST problem with a cook counted gets the other heading, and a helpmate with cooks
  // counted gets none.
  const Case cases[] = {
      {MATE_HELP, 3, 3, 0, ""},
      {MATE_HELP, 1, 3, 0, "早詰\n"},
      {MATE_HELP, 1, 3, 2, ""},
      {MATE_BEST, 3, 3, 1, "余詰\n"},
      {MATE_BEST, 1, 3, 0, "早詰\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.plies) + " " + std::to_string(c.cooks));
    mate_kind = c.kind;
    mate_length = first_length = (uint16_t)c.first;
    cook_count = c.cooks;
    pl.set(c.plies, true, {m});
    pl.bench.file = tmpfile();
    out_fp = pl.bench.file;
    final_diagram = pl.line[c.plies];
    print_solution_to(&pl.line[c.plies], out_fp);
    const std::string text = pl.bench.file_text();
    // The text ends with a blank line. Searching from three bytes before the end passes over it
    // and finds the blank line after the diagram, so the list starts two bytes further on, its
    // heading included.
    const size_t list = text.rfind("\n\n", text.size() - 3) + 2;
    std::string moves = "55金<56";
    for (int k = 1; k < c.plies; k++) moves += " 55金<56";
    EXPECT_EQ(text.substr(list), c.heading + moves + " まで " + std::to_string(c.plies) + "手\n\n");
    EXPECT_EQ(text.rfind("    詰上図", 0), 0u);
    fclose(pl.bench.file);
    // Cleared so that the closed stream is not closed a second time.
    pl.bench.file = nullptr;
  }
  // cook_count is a global and the last case left its own value in it. A line of no plies prints
  // just its count, without diagram or heading.
  cook_count = 0;
  pl.set(0, true, {m});
  pl.bench.file = tmpfile();
  out_fp = pl.bench.file;
  print_solution_to(&pl.line[0], pl.bench.file);
  EXPECT_EQ(pl.bench.file_text(), "0手\n\n");
}

TEST(SolutionPrintTest, LongMoveListEndsWithTheLastMoveMarked) {
  PrintedLine pl;
  mate_length = first_length = 2;
  // A two-step move takes two lines under the same ply number, the second starting from the square
  // the first reached.
  pl.set(2, true, {two_step(CODE_LION, square_at(7, 7), square_at(6, 6), square_at(5, 5)),
                   one_step(8, square_at(4, 4), square_at(4, 3))});
  pl.bench.file = tmpfile();
  out_fp = pl.bench.file;
  print_long_move_list(&pl.line[2], pl.bench.file);
  EXPECT_EQ(pl.bench.file_text(),
            "1手目一歩目 ▲6六獅子 ← 7七\n1手目二歩目 ▲5五獅子 ← 6六\n"
            "2手目 △4三金将 ← 4四(ここまで)\n\n");
}

TEST(SolutionPrintTest, FoundSolutionIsCountedPrintedAndItsLineMarked) {
  PrintedLine pl;
  mate_kind = MATE_HELP;
  mate_length = first_length = 3;
  escape_table_flags = ET_AFTER_ATTACKER | ET_AFTER_DEFENDER;
  const Move m = one_step(8, square_at(5, 6), square_at(5, 5));
  // The count goes from 0 to 1 in both rounds, so the message about the limit must appear for 1
  // and not for 2.
  for (int limit : {2, 1}) {
    SCOPED_TRACE(limit);
    pl.set(3, true, {m});
    max_solutions = limit;
    solution_count = 0;
    trace_level = 0;
    pl.bench.file = tmpfile();
    out_fp = pl.bench.file;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    print_solution_found(&pl.line[3]);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(solution_count, 1);
    EXPECT_EQ(err, limit == 1 ? "○解数が指定された上限に達しました...\n\n" : "");
    const std::string text = pl.bench.file_text();
    EXPECT_EQ(text.rfind("解析時間：", 0), 0u);
    EXPECT_NE(text.find("  検出解数：1\n\n    詰上図"), std::string::npos);
    EXPECT_NE(text.find("55金<56 55金<56 55金<56 まで 3手\n\n"), std::string::npos);
    EXPECT_NE(console.find("55金<56 55金<56 55金<56 まで 3手\n\n"), std::string::npos);
    // The whole line is marked, the root at ply 0 included, while the end mark goes on the last
    // position and not on the one before it.
    for (int k = 0; k <= 3; k++) EXPECT_TRUE(pl.line[k].last_move.order_class & OC_LINE_PRINTED) << k;
    EXPECT_TRUE(pl.line[3].last_move.order_class & OC_SOLUTION_END);
    EXPECT_FALSE(pl.line[2].last_move.order_class & OC_SOLUTION_END);
    fclose(pl.bench.file);
    pl.bench.file = nullptr;
    out_fp = nullptr;
  }
  // The marks stop at the search's end mark and need the path-set bits.
  pl.set(3, true, {m});
  // The position that carries the mark is itself left out: ply 1 gets its bit, ply 2 does not.
  pl.line[2].mover |= MOVER_MARK;
  max_solutions = 10;
  testing::internal::CaptureStdout();
  print_solution_found(&pl.line[3]);
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(pl.line[1].last_move.order_class & OC_LINE_PRINTED);
  EXPECT_FALSE(pl.line[2].last_move.order_class & OC_LINE_PRINTED);
  escape_table_flags = 0;
  // set() rebuilds the positions, which wipes the bits of the print before; without that the last
  // check would see old marks.
  pl.set(3, true, {m});
  testing::internal::CaptureStdout();
  print_solution_found(&pl.line[3]);
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(pl.line[1].last_move.order_class & OC_LINE_PRINTED);
}
