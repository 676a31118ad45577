// Completion of a proved tree: pruning to the solution on hand-made trees,
// completion of final lines and defences on real positions, the variation
// re-search, and a cross-check of the shorter-mate searches against a plain
// mate search on random small positions.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <csignal>
#include <ctime>
#include <fstream>
#include <iterator>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "completion.h"
#include "console.h"
#include "interrupt.h"
#include "progress.h"
#include "search_fixture.h"
#include "tree.h"
#include "vorn_run.h"

namespace {

constexpr uint32_t INF = INFINITE_PN;

// ---- Hand-made trees -------------------------------------------------------------

uint64_t next_key = 0x5151;

// A child at the end of the parent's list: 'P' proved, 'D' disproved, 'U'
// not resolved; no position, keys of its own.
Node* child_of(Node* parent, char state, int distance) {
  Node* k = alloc_node();
  free_position((Position*)k->chain);
  k->chain = nullptr;
  k->ply = (uint16_t)(parent->ply + 1);
  k->attacker_key = next_key++;
  k->defender_key = next_key++;
  k->distance = (uint16_t)distance;
  k->pn = state == 'P' ? 0 : state == 'D' ? INF : 3;
  k->dn = state == 'P' ? INF : state == 'D' ? 0 : 5;
  Node** link = &parent->first_child;
  while (*link) link = &(*link)->next_sibling;
  *link = k;
  return k;
}

std::vector<Node*> children(const Node* n) {
  std::vector<Node*> list;
  for (Node* k = n->first_child; k; k = k->next_sibling) list.push_back(k);
  return list;
}

bool on_list(const Node* list, const Node* n) {
  for (; list; list = list->first_child)
    if (list == n) return true;
  return false;
}

bool in_table(Node** table, const Node* n) {
  for (Node* e = table[bucket_index(n)]; e; e = (Node*)e->chain)
    if (e == n) return true;
  return false;
}

// A root at ply 0 of a 7-ply problem: the attacker moves at even plies.
struct HandTree {
  SearchBench bench;
  Node* root;

  HandTree() {
    mate_length = first_length = 7;
    retained_list = nullptr;
    root = alloc_node();
    free_position((Position*)root->chain);
    root->chain = nullptr;
    root->pn = 0;
    root->dn = INF;
    bench.root = root;
  }
};

TEST(Prune, AttackerKeepsItsShortestProofsAndTheMovesNotKnownYet) {
  HandTree t;
  Node* short1 = child_of(t.root, 'P', 2);
  Node* longer = child_of(t.root, 'P', 4);
  Node* below_longer = child_of(longer, 'P', 3);
  Node* short2 = child_of(t.root, 'P', 2);
  Node* refuted = child_of(t.root, 'D', 0);
  Node* open = child_of(t.root, 'U', DISTANCE_UNKNOWN);
  store_defender(longer);
  prune_to_solution(t.root);
  EXPECT_EQ(children(t.root), (std::vector<Node*>{short1, short2, open}));
  // A resolved node in a table stays there for later look-ups.
  EXPECT_TRUE(on_list(retained_list, longer));
  EXPECT_TRUE(in_table(defender_table, longer));
  EXPECT_EQ(below_longer->flags, NF_FREE);
  EXPECT_EQ(refuted->flags, NF_FREE);
}

TEST(Prune, AnEscapeWithinTheLengthDisprovesTheDefenceAndItsMoveGoes) {
  HandTree t;
  Node* kept = child_of(t.root, 'P', 4);
  Node* defence = child_of(t.root, 'U', DISTANCE_UNKNOWN);
  Node* mate = child_of(defence, 'P', 3);
  Node* escape = child_of(defence, 'D', 2);  // ply 2 + 2 < 7
  prune_to_solution(t.root);
  EXPECT_EQ(children(t.root), std::vector<Node*>{kept});
  EXPECT_EQ(defence->flags, NF_FREE);
  EXPECT_EQ(mate->flags, NF_FREE);
  EXPECT_EQ(escape->flags, NF_FREE);
}

TEST(Prune, DefenderKeepsItsLongestDefencesAndEscapesAtTheEnd) {
  HandTree t;
  Node* x = child_of(t.root, 'P', 5);
  Node* long1 = child_of(x, 'P', 4);
  Node* shorter = child_of(x, 'P', 2);
  Node* at_end = child_of(x, 'D', 5);  // ply 2 + 5 = 7: no escape within the length
  Node* long2 = child_of(x, 'P', 4);
  Node* open = child_of(x, 'U', DISTANCE_UNKNOWN);
  prune_to_solution(t.root);
  EXPECT_EQ(children(t.root), std::vector<Node*>{x});
  EXPECT_EQ(children(x), (std::vector<Node*>{long1, at_end, long2, open}));
  EXPECT_EQ(shorter->flags, NF_FREE);
  EXPECT_TRUE(node_proved(x));
}

TEST(Prune, EscapeOfADefenceOnTheRootDisprovesIt) {
  HandTree t;
  mate_length = first_length = 6;  // the defender moves first
  child_of(t.root, 'P', 5);
  Node* escape = child_of(t.root, 'D', 3);
  prune_to_solution(t.root);
  EXPECT_EQ(t.root->first_child, nullptr);
  EXPECT_TRUE(node_disproved(t.root));
  EXPECT_EQ(t.root->flags & NF_DISPROVED, NF_DISPROVED);
  EXPECT_EQ(escape->flags, NF_FREE);
}

// ---- Real positions ---------------------------------------------------------------

// Runs a phase with its console text captured; returns the text.
std::string quietly(const std::function<void()>& phase) {
  con_select_encoding("SHIFT_JIS");
  testing::internal::CaptureStdout();
  phase();
  return testing::internal::GetCapturedStdout();
}

using vorn_run::count_of;

// Gives the nodes that the tables keep for later back to the pool: each
// retained node leaves its table, the rescued copies are in none.
void drop_kept_nodes() {
  free_retained();
  while (rescued_list) {
    Node* y = rescued_list;
    rescued_list = y->first_child;
    y->flags = NF_FREE;
    y->first_child = node_free_list;
    node_free_list = y;
    node_free_count++;
  }
}

// Sets a problem up on the bench with the driver's switches at their
// defaults; the tree goes back to the pool, and every table entry with it,
// when the next problem is set up or the bench goes.
struct Solved {
  SearchBench& bench;
  Node* root = nullptr;
  // The areas the printing of a solution writes into.
  Move line_moves[BENCH_PLIES] = {};
  char list_buffer[(BENCH_PLIES + 8) * 32] = {};
  Move* saved_line_moves = last_line_moves;
  char* saved_list_buffer = move_list_buffer;

  Solved(SearchBench& b, const char* cells, int length) : bench(b) {
    last_line_moves = line_moves;
    move_list_buffer = list_buffer;
    nssm = nsam = 0;
    first_mate_display = 0;
    verbose_level = 0;
    shorter_found = 0;
    shorter_length = 0;
    root = bench.set_up(cells, length);
  }
  ~Solved() {
    free_solution_tree();
    drop_kept_nodes();
    bench.discard_tree();
    last_line_moves = saved_line_moves;
    move_list_buffer = saved_list_buffer;
  }
};

// Every node on a full-length line, visited with its position replayed.
void walk_main_lines(Node* x, const std::function<void(Node*)>& visit) {
  replay_move(x);
  visit(x);
  for (Node* k = x->first_child; k; k = k->next_sibling)
    if (main_line_child(k)) walk_main_lines(k, visit);
}

// The tree as the completion leaves it: attacker nodes keep only proved
// moves of their own distance less one (and moves not known yet), defender
// nodes only proved defences, the longest of which has their distance less
// one; every full-length line ends in a mate found by a terminal rule.
void expect_completed(Node* r) {
  int mates = 0;
  walk_main_lines(r, [&](Node* x) {
    SCOPED_TRACE("ply " + std::to_string(x->ply));
    if (x->ply == mate_length) {
      EXPECT_EQ(x->distance, 0);
      EXPECT_TRUE(x->flags & NF_RESOLVED);
      EXPECT_TRUE(brute_mated(path_positions[x->ply]));
      mates++;
      return;
    }
    ASSERT_NE(x->first_child, nullptr);
    int longest = -1;
    for (Node* k = x->first_child; k; k = k->next_sibling) {
      EXPECT_FALSE(node_disproved(k));
      if (attacker_to_move(x->ply)) {
        if (node_proved(k)) {
          EXPECT_EQ(k->distance + 1, x->distance);
        }
      } else {
        EXPECT_TRUE(node_proved(k));
        longest = std::max(longest, (int)k->distance);
      }
    }
    if (!attacker_to_move(x->ply)) {
      EXPECT_EQ(longest + 1, x->distance);
    }
  });
  EXPECT_GT(mates, 0);
}

// 五手詰: the Lance promotes, drives the king into the corner and the
// Falcon mates (examples/mate5.txt).
const char* const FIVE = "A6香 52鷹, 81玉";

TEST(FinishSolution, LeavesTheTreeCompletedDownToEveryMate) {
  SearchBench bench;
  Solved s(bench, FIVE, 5);
  quietly([&] { expand(s.root); });
  ASSERT_TRUE(node_proved(s.root));
  EXPECT_EQ(s.root->distance, 5);
  std::string text = quietly([&] { finish_solution(s.root); });
  EXPECT_EQ(solution_length, 5);
  EXPECT_EQ(run_mode, RM_IDLE);
  expect_completed(s.root);
  EXPECT_EQ(count_of(text, "末端詰手順を補正します...\n\n"), 0u);
}

TEST(FinishSolution, AMainLineNodeWithoutChildrenIsSearchedOnceAnnounced) {
  SearchBench bench;
  Solved s(bench, FIVE, 5);
  quietly([&] {
    expand(s.root);
    finish_solution(s.root);
  });
  // Cut the subtree below the main-line defence at ply 1, as a proof
  // through a table entry leaves it; the tables forget the cut nodes.
  Node* defence = nullptr;
  for (Node* k = s.root->first_child; k; k = k->next_sibling)
    if (main_line_child(k)) defence = k;
  ASSERT_NE(defence, nullptr);
  release_subtree(defence->first_child, RELEASE_KEEP_RESOLVED);
  defence->first_child = nullptr;
  drop_kept_nodes();
  ASSERT_FALSE(defence->flags & NF_RESOLVED);
  correction_announced = 0;
  std::string text = quietly([&] { finish_solution(s.root); });
  EXPECT_EQ(count_of(text, "末端詰手順を補正します...\n\n"), 1u);
  EXPECT_EQ(correction_announced, 1);
  EXPECT_NE(defence->first_child, nullptr);
  EXPECT_EQ(solution_length, 5);
  expect_completed(s.root);
  // Announced once per run: a second correction prints nothing.
  release_subtree(defence->first_child, RELEASE_KEEP_RESOLVED);
  defence->first_child = nullptr;
  drop_kept_nodes();
  text = quietly([&] { finish_solution(s.root); });
  EXPECT_EQ(count_of(text, "末端詰手順を補正します"), 0u);
  expect_completed(s.root);
}

TEST(FinishSolution, DefencesNotKnownYetAreSearchedToTheEnd) {
  SearchBench bench;
  Solved s(bench, FIVE, 5);
  quietly([&] {
    expand(s.root);
    finish_solution(s.root);
  });
  // Every defence at ply 1 forgets its proof.
  Node* move = nullptr;
  for (Node* k = s.root->first_child; k; k = k->next_sibling)
    if (main_line_child(k)) move = k;
  ASSERT_NE(move, nullptr);
  int forgotten = 0;
  for (Node* a = move->first_child; a; a = a->next_sibling) {
    release_subtree(a->first_child, RELEASE_KEEP_RESOLVED);
    a->first_child = nullptr;
    a->pn = a->dn = 1;
    a->distance = DISTANCE_UNKNOWN;
    forgotten++;
  }
  ASSERT_GT(forgotten, 0);
  drop_kept_nodes();
  quietly([&] { finish_solution(s.root); });
  for (Node* a = move->first_child; a; a = a->next_sibling) EXPECT_TRUE(node_proved(a));
  EXPECT_EQ(solution_length, 5);
  expect_completed(s.root);
}

// The defender moves first. After some of its moves the attacker still has
// checks but none mates, so the root is not proved; proved by hand, as a
// stale table entry could leave it, it keeps a defence that escapes only
// because the length ends. Searching that defence again changes nothing, so
// the passes must stop.
TEST(FinishSolutionDeathTest, ADefenceThatEscapesOnlyAtTheEndEndsThePasses) {
  SearchBench bench;
  Solved s(bench, "32と 33と, 11玉 21と", 2);
  quietly([&] { expand(s.root); });
  ASSERT_FALSE(node_proved(s.root));
  s.root->pn = 0;
  s.root->dn = INF;
  s.root->distance = 2;
  bool escape_at_end = false, escape_within = false;
  for (Node* k = s.root->first_child; k; k = k->next_sibling) {
    if (!node_disproved(k)) continue;
    if (k->ply + k->distance == mate_length) escape_at_end = true;
    if (k->ply + k->distance < mate_length) escape_within = true;
  }
  ASSERT_TRUE(escape_at_end);
  ASSERT_FALSE(escape_within);
  EXPECT_EXIT(
      {
        alarm(10);
        quietly([&] { finish_solution(s.root); });
        exit(repeat_completion);
      },
      ::testing::ExitedWithCode(0), "");
}

// The tables can hold a proof that the current line refutes: one found on
// another line, where no repetition stopped it. Here the rook's checks all
// fail, every one is in the tables as an escape but one, whose entry says
// it mates; the root is held proved without children, as a stale entry
// leaves it. Each pass takes that proof from the table, searches the move,
// finds the escape, and the next pass prunes the move again; the passes end
// only when the escape found replaces the proof in the table.
TEST(FinishSolutionDeathTest, AProofThatTheLineRefutesLeavesTheTable) {
  SearchBench bench;
  Solved s(bench, "35飛, 11玉", 3);
  quietly([&] { expand(s.root); });
  ASSERT_TRUE(node_disproved(s.root));
  Node* refuted = s.root->first_child;
  ASSERT_NE(refuted, nullptr);
  ASSERT_NE(refuted->next_sibling, nullptr);
  ASSERT_TRUE(in_table(defender_table, refuted));
  remove_node(refuted);
  Node* claim = alloc_node();
  free_position((Position*)claim->chain);
  claim->chain = nullptr;
  claim->ply = refuted->ply;
  claim->attacker_key = refuted->attacker_key;
  claim->defender_key = refuted->defender_key;
  claim->pn = 0;
  claim->dn = INF;
  claim->distance = 2;
  claim->flags = NF_PROVED;
  store_defender(claim);
  release_subtree(s.root->first_child, RELEASE_KEEP_RESOLVED);
  s.root->first_child = nullptr;
  s.root->pn = 0;
  s.root->dn = INF;
  s.root->distance = 3;
  s.root->flags &= NF_KEEP_MASK;
  EXPECT_EXIT(
      {
        alarm(10);
        quietly([&] { finish_solution(s.root); });
        bool settled = node_disproved(s.root) && !s.root->first_child && repeat_completion == 0;
        exit(settled && !in_table(defender_table, claim) ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Every defence of the last defender moves before the mate on the main
// lines but one of the longest forgets its proof, so that the completion
// has to search each of them again; returns how many.
int forget_last_defences(Node* r) {
  std::vector<Node*> defenders;
  walk_main_lines(r, [&](Node* x) {
    if (x->ply + 2 == mate_length && !attacker_to_move(x->ply)) defenders.push_back(x);
  });
  int forgotten = 0;
  for (Node* x : defenders) {
    bool kept = false;
    for (Node* a = x->first_child; a; a = a->next_sibling) {
      if (!kept && main_line_child(a)) {
        kept = true;
        continue;
      }
      release_subtree(a->first_child, RELEASE_KEEP_RESOLVED);
      a->first_child = nullptr;
      a->pn = a->dn = 1;
      a->distance = DISTANCE_UNKNOWN;
      forgotten++;
    }
  }
  drop_kept_nodes();
  return forgotten;
}

// The passes count no expansions of their own that would reach the
// search's call-out (its count is far away here); they look at the time
// limit and the interrupt themselves, before every search they start.
TEST(FinishSolutionDeathTest, TheTimeLimitAndTheInterruptStopThePasses) {
  for (bool by_signal : {false, true}) {
    SCOPED_TRACE(by_signal ? "SIGINT" : "time limit");
    SearchBench bench;
    Solved s(bench, FIVE, 5);
    quietly([&] { expand(s.root); });
    ASSERT_TRUE(node_proved(s.root));
    EXPECT_EXIT(
        {
          if (by_signal) {
            watch_interrupt_signal();
            raise(SIGINT);
          } else {
            time_limit = 60;
            time_origin = time(nullptr) - 61;
          }
          quietly([&] { finish_solution(s.root); });
          exit(0);
        },
        ::testing::ExitedWithCode(9), "");
  }
}

// Defences searched one after another within a second redraw the
// statistics line at most once, as the call-outs of the search do.
TEST(FinishSolution, TheStatisticsLineComesAtMostOncePerCallOut) {
  SearchBench bench;
  Solved s(bench, "53と 26獅, 32玉 33猛", 3);
  quietly([&] {
    expand(s.root);
    finish_solution(s.root);
  });
  ASSERT_GE(forget_last_defences(s.root), 2);
  // Announced before: the message and its statistics lines are not repeated.
  correction_announced = 1;
  time_origin = time(nullptr);
  std::string text = quietly([&] { finish_solution(s.root); });
  EXPECT_LE(count_of(text, "解析時間"), 1u) << text;
  expect_completed(s.root);
}

// ---- Driver phases on real positions ----------------------------------------------

// The solved and completed five-ply problem.
void solve_five(Solved& s) {
  quietly([&] {
    expand(s.root);
    finish_solution(s.root);
  });
  ASSERT_EQ(solution_length, 5);
}

// Non-full-length children along the full-length lines that still hold a
// subtree.
int untrimmed_children(Node* r) {
  int count = 0;
  walk_main_lines(r, [&](Node* x) {
    if (mate_length - x->ply <= 1) return;
    for (Node* k = x->first_child; k; k = k->next_sibling)
      if (!main_line_child(k) && k->first_child) count++;
  });
  return count;
}

TEST(ShorterSearch, WithoutShorterMateSearchOnlyTheTrimmingRuns) {
  SearchBench bench;
  Solved s(bench, FIVE, 5);
  solve_five(s);
  // A move off the full length that keeps a subtree.
  Node* side = child_of(s.root, 'U', DISTANCE_UNKNOWN);
  child_of(side, 'U', DISTANCE_UNKNOWN);
  ASSERT_GT(untrimmed_children(s.root), 0);
  nssm = 1;
  bool found = true;
  std::string text = quietly([&] { found = check_shorter_mate(s.root); });
  EXPECT_FALSE(found);
  EXPECT_EQ(text, "");
  EXPECT_EQ(mate_length, 5);
  EXPECT_EQ(shorter_found, 0);
  EXPECT_EQ(untrimmed_children(s.root), 0);
}

TEST(ShorterSearch, NoSearchAtLengthTwoOrLess) {
  SearchBench bench;
  Solved s(bench, "13と 15ヒ, 11玉", 1);
  quietly([&] { expand(s.root); });
  shorter_found = 1;  // from an earlier success: the loop must end here
  bool found = true;
  std::string text = quietly([&] { found = check_shorter_mate(s.root); });
  EXPECT_FALSE(found);
  EXPECT_EQ(text, "");
  EXPECT_EQ(mate_length, 1);
}

TEST(ShorterSearch, AFailedSearchLeavesTheRootAndTheLength) {
  SearchBench bench;
  Solved s(bench, FIVE, 5);
  solve_five(s);
  Node* first = s.root->first_child;
  std::string text;
  bool found = true;
  text = quietly([&] { found = check_shorter_mate(s.root); });
  EXPECT_FALSE(found);
  EXPECT_EQ(count_of(text, "早詰の有無を確認します...\n\n"), 1u);
  EXPECT_EQ(mate_length, 5);
  EXPECT_EQ(path_nodes[0], s.root);
  EXPECT_EQ(s.root->next_sibling, nullptr);
  EXPECT_EQ(s.root->first_child, first);
  EXPECT_TRUE(node_proved(s.root));
  EXPECT_EQ(s.root->distance, 5);
}

TEST(ShorterSearch, ASuccessfulSearchGivesTheRootTheShorterProof) {
  SearchBench bench;
  // A mate in one given as a mate in three, proved first at three by hand.
  Solved s(bench, "13と 15ヒ, 11玉", 3);
  quietly([&] { expand(s.root); });
  ASSERT_TRUE(node_proved(s.root));
  ASSERT_EQ(s.root->distance, 1);
  s.root->distance = 3;
  bool found = false;
  std::string text = quietly([&] { found = check_shorter_mate(s.root); });
  EXPECT_TRUE(found);
  EXPECT_EQ(count_of(text, "早詰の有無を確認します...\n\n"), 1u);
  EXPECT_EQ(count_of(text, "1手の早詰を検出しました...\n\n"), 1u);
  EXPECT_EQ(shorter_found, 1);
  EXPECT_EQ(mate_length, 1);
  EXPECT_EQ(shorter_length, 1);
  EXPECT_EQ(solution_length, 1);
  EXPECT_EQ(s.root->distance, 1);
  EXPECT_EQ(s.root->flags & NF_KEEP_MASK, 0);
  EXPECT_EQ(s.root->next_sibling, nullptr);
  expect_completed(s.root);
  // The next search is not made: the length is down to one.
  EXPECT_FALSE(quietly([&] { found = check_shorter_mate(s.root); }).size());
  EXPECT_FALSE(found);
}

TEST(CookSearch, NotMadeWithNsamOrAtTheSolutionLimit) {
  SearchBench bench;
  Solved s(bench, FIVE, 5);
  solve_five(s);
  struct Case {
    uint8_t nsam;
    int32_t solutions;
  };
  for (Case c : {Case{1, 1}, Case{0, 10}}) {
    nsam = c.nsam;
    solution_count = c.solutions;
    max_solutions = 10;
    cook_count = 0;
    std::string text = quietly([&] { check_cooks(s.root); });
    EXPECT_EQ(text, "");
    EXPECT_EQ(cook_count, 0);
  }
  nsam = 0;
  solution_count = 0;
}

TEST(CookSearch, NotMadeForASolutionShorterThanTheProblem) {
  SearchBench bench;
  Solved s(bench, "13と 15ヒ, 11玉", 3);
  quietly([&] { expand(s.root); });
  ASSERT_EQ(s.root->distance, 1);
  solution_count = 0;
  max_solutions = 10;
  cook_count = 0;
  EXPECT_EQ(quietly([&] { cook_phase(s.root); }), "");
  EXPECT_EQ(cook_count, 0);
}

// The attacker's 33白 mates in three, 44牛 only in five; the search at the
// length proves 44牛 first.
const char* const HIDDEN_THREE = "45牛 34白, 11玉";

TEST(VariationSearch, AShorterMateOnTheSolutionShortensItWithoutShorterSearch) {
  SearchBench bench;
  Solved s(bench, HIDDEN_THREE, 5);
  nssm = 1;
  bool proved = false;
  std::string text = quietly([&] { proved = prove_shortest(s.root); });
  ASSERT_TRUE(proved);
  ASSERT_EQ(s.root->distance, 5);
  EXPECT_EQ(count_of(text, "早詰の有無を確認します"), 0u);
  text = quietly([&] { remove_variation_shorter_mates(s.root); });
  EXPECT_EQ(count_of(text, "検査深度 3 で変化早詰を除去します...\n\n"), 1u);
  EXPECT_EQ(s.root->distance, 3);
  EXPECT_EQ(solution_length, 3);
  EXPECT_EQ(shorter_length, 3);
  EXPECT_EQ(mate_length, 5);
  nssm = 0;
}

TEST(VariationSearch, NothingToDoBelowFivePlies) {
  SearchBench bench;
  Solved s(bench, "42リ 35鯨, 21玉", 3);
  quietly([&] { prove_shortest(s.root); });
  ASSERT_EQ(solution_length, 3);
  Node* first = s.root->first_child;
  EXPECT_EQ(quietly([&] { remove_variation_shorter_mates(s.root); }), "");
  EXPECT_EQ(s.root->first_child, first);
  EXPECT_EQ(solution_length, 3);
}

// Leaves a proved root whose tree holds no line to print, as a faulty
// variation removal could.
void empty_the_solution(Solved& s) {
  release_subtree(s.root->first_child, RELEASE_DISCARD);
  s.root->first_child = nullptr;
  shorter_found = 1;
  shorter_length = 3;
  restart_armed = 1;
  solution_count = 0;
  max_solutions = 10;
}

TEST(Restart, NothingPrintedAfterAShorterMateResetsTheSearchOnce) {
  SearchBench bench;
  Solved s(bench, FIVE, 5);
  solve_five(s);
  empty_the_solution(s);
  last_restart_length = 0;
  cook_count = 2;
  bool restart = false;
  quietly([&] { restart = build_solution(s.root); });
  EXPECT_TRUE(restart);
  EXPECT_EQ(last_restart_length, 3);
  EXPECT_EQ(mate_length, 3);
  EXPECT_EQ(shorter_length, 3);
  EXPECT_EQ(shorter_found, 0);
  EXPECT_EQ(cook_count, 0);
  EXPECT_EQ(solution_length, 0);
  EXPECT_EQ(correction_announced, 0);
  EXPECT_EQ(mate_seq_capacity, 0);
  EXPECT_EQ(s.root->first_child, nullptr);
  int entries = 0;
  for (uint32_t i = 0; i < HASH_BUCKETS; i++)
    if (attacker_table[i] || defender_table[i]) entries++;
  EXPECT_EQ(entries, 0);
  // Once the tree holds a line of the shorter length there is nothing to
  // restart.
  mate_length = 5;
  solve_five(s);
  shorter_found = 1;
  shorter_length = 5;
  solution_count = 0;
  quietly([&] { restart = build_solution(s.root); });
  EXPECT_FALSE(restart);
  EXPECT_EQ(solution_count, 1);
  last_restart_length = 0;
}

TEST(RestartDeathTest, ASecondRestartAtTheSameLengthStopsTheRun) {
  SearchBench bench;
  Solved s(bench, FIVE, 5);
  solve_five(s);
  empty_the_solution(s);
  last_restart_length = 3;
  char name[] = "/tmp/vorn_restart_XXXXXX";
  int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_EXIT(
      {
        out_fp = fopen(name, "w");
        quietly([&] { build_solution(s.root); });
      },
      ::testing::ExitedWithCode(1), "");
  std::ifstream in(name, std::ios::binary);
  std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  unlink(name);
  EXPECT_EQ(file, "★変化早詰除去処理で★不具合★を検出したので処理を終了します...\n\n");
  last_restart_length = 0;
}

// ---- Cross-check of the shorter-mate searches -------------------------------------

// Random problems around the defender's king near the top edge: a few
// attacking pieces within three squares, up to two defenders.
struct RandomProblem {
  std::string cells;
  int length;
};

const char* const ATTACKERS[] = {"金", "銀", "飛", "角", "獅", "奔", "龍", "馬", "と",
                                 "鷹", "鷲", "麒", "鳳", "猛", "リ", "マ", "白", "鯨"};
const char* const DEFENDERS[] = {"金", "銀", "歩", "と", "香", "銅"};

std::string cell(int file, int rank, const char* piece) {
  static const char DIGITS[] = "0123456789ABC";
  return std::string(1, DIGITS[file]) + DIGITS[rank] + piece + " ";
}

RandomProblem random_problem(std::mt19937& rng) {
  static const int LENGTHS[] = {3, 4, 5, 5, 6, 7, 7, 9, 9, 11};
  RandomProblem p;
  p.length = LENGTHS[rng() % 10];
  bool taken[13][13] = {};
  int kf = 1 + (int)(rng() % 12), kr = 1 + (int)(rng() % 3);
  taken[kf][kr] = true;
  auto place = [&](int spread, const char* piece) {
    std::uniform_int_distribution<int> d(-spread, spread);
    for (int tries = 0; tries < 40; tries++) {
      int f = kf + d(rng), r = kr + 1 + d(rng);
      if (f < 1 || f > 12 || r < 1 || r > 12 || taken[f][r]) continue;
      taken[f][r] = true;
      return cell(f, r, piece);
    }
    return std::string();
  };
  std::string attack, defend = cell(kf, kr, "玉");
  int attackers = 2 + (int)(rng() % 3);
  for (int i = 0; i < attackers; i++) attack += place(3, ATTACKERS[rng() % std::size(ATTACKERS)]);
  int defenders = (int)(rng() % 3);
  for (int i = 0; i < defenders; i++) defend += place(2, DEFENDERS[rng() % std::size(DEFENDERS)]);
  p.cells = attack + "," + defend;
  return p;
}

// The reader refuses a problem whose side not to move is in check.
bool acceptable(const Position& p, int length) {
  if (length % 2 == 1) return !(p.attack_status & (DEFENDER_CHECKED | ATTACKER_CHECKED));
  return !(p.attack_status & ATTACKER_CHECKED);
}

// Keeps the brute-force keys of the path in step with path_positions.
void note_path(BruteSearch& brute, int ply) {
  for (int i = 0; i <= ply; i++) {
    brute.akeys[i] = path_positions[i]->attacker_key;
    brute.dkeys[i] = path_positions[i]->defender_key;
  }
}

// After the variation re-search no defence along the solution leaves a mate
// two plies shorter than the solution.
int check_variations(Node* r, BruteSearch& brute, int length) {
  int checked = 0;
  walk_main_lines(r, [&](Node* x) {
    if (attacker_to_move(x->ply) || length - x->ply <= 1) return;
    for (Node* k = x->first_child; k; k = k->next_sibling) {
      if (!main_line_child(k)) continue;
      replay_move(k);
      note_path(brute, k->ply);
      brute.start(LONG_MAX);
      EXPECT_FALSE(brute.attacker_wins(path_positions[k->ply], length - 2 - k->ply))
          << "defence at ply " << k->ply;
      checked++;
    }
    replay_move(x);
  });
  return checked;
}

constexpr long BRUTE_BUDGET = 30000;

struct CrossCheckCounts {
  int compared = 0, mates = 0, shortened = 0, searched_shorter = 0, twice = 0, variations = 0;
};

// Compares the length announced after the shorter-mate searches with the
// shortest mate of the plain search on `count` random problems.
CrossCheckCounts cross_check(unsigned seed, int count) {
  std::mt19937 rng(seed);
  SearchBench bench;
  BruteSearch brute;
  CrossCheckCounts n;
  for (int tries = 0; n.compared < count && tries < 200 * count; tries++) {
    RandomProblem rp = random_problem(rng);
    Solved s(bench, rp.cells.c_str(), rp.length);
    if (!acceptable(s.bench.positions[0], rp.length)) continue;
    brute.start(BRUTE_BUDGET);
    int shortest = brute.shortest_mate(&s.bench.positions[0], rp.length);
    if (brute.gave_up) continue;
    // Mostly problems with a mate: those test the shorter searches.
    if (shortest < 0 && n.compared % 4 != 0) continue;
    SCOPED_TRACE(rp.cells + " length " + std::to_string(rp.length));
    bool proved = false;
    std::string text = quietly([&] { proved = prove_shortest(s.root); });
    n.compared++;
    EXPECT_EQ(proved, shortest >= 0);
    if (!proved || shortest < 0) continue;
    n.mates++;
    EXPECT_EQ(mate_length, shortest);
    EXPECT_EQ(s.root->distance + s.root->ply, shortest);
    EXPECT_EQ(solution_length, shortest);
    if (shortest < rp.length) n.shortened++;
    if (text.find("早詰の有無を確認します") != std::string::npos) n.searched_shorter++;
    // Two successful searches and the last one that found nothing.
    if (count_of(text, "早詰の有無を確認します") >= 3) n.twice++;
    quietly([&] { remove_variation_shorter_mates(s.root); });
    EXPECT_EQ(mate_length, shortest);
    EXPECT_EQ(solution_length, shortest);
    expect_completed(s.root);
    n.variations += check_variations(s.root, brute, shortest);
  }
  return n;
}

TEST(ShorterMateCrossCheck, AnnouncedLengthIsTheShortestMate) {
  CrossCheckCounts n = cross_check(20261218, 150);
  // The sample must hold shortened lengths and searches below the length.
  EXPECT_GE(n.compared, 150);
  EXPECT_GT(n.mates, 75);
  EXPECT_GT(n.shortened, 25);
  EXPECT_GT(n.searched_shorter, 30);
  EXPECT_GT(n.variations, 75);
}

TEST(ShorterMateCrossCheckSlow, ShorterSearchesThatSucceedTwice) {
  CrossCheckCounts n = cross_check(7411, 900);
  EXPECT_GE(n.compared, 900);
  EXPECT_GT(n.twice, 2);
}

}  // namespace
