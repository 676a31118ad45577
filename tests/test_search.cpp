// The attacker and defender expansions on real positions, and a cross-check
// of the proof-number search against a plain depth-limited mate search.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "interrupt.h"
#include "notation.h"
#include "progress.h"
#include "search_fixture.h"
#include "vorn_run.h"

namespace {

constexpr uint32_t INF = INFINITE_PN;

// Defender's king in the corner; among others 13金-12 mates: the lance
// behind protects 12, the rook on file 2 covers 21 and 22.
const char* const MATE_IN_ONE = "13金 14香 2C飛, 11玉";

int child_count(const Node* n) {
  int count = 0;
  for (const Node* c = n->first_child; c; c = c->next_sibling) count++;
  return count;
}

int free_positions() {
  int count = (int)(fresh_positions_end - fresh_positions);
  for (Position* p = position_free_list; p; p = p->link) count++;
  return count;
}

bool in_attacker_table(const Node* n) {
  for (Node* e = attacker_table[bucket_index(n)]; e; e = (Node*)e->chain)
    if (e == n) return true;
  return false;
}

bool in_defender_table(const Node* n) {
  for (Node* e = defender_table[bucket_index(n)]; e; e = (Node*)e->chain)
    if (e == n) return true;
  return false;
}

// Mates found by the plain test among the attacker's first moves.
int mating_first_moves(Position* p) {
  BruteChildren kids(p, true);
  int count = 0;
  for (Position* c : kids.list)
    if (brute_mated(c)) count++;
  return count;
}

TEST(AttackerExpansion, MateOnGenerationProvesTheNodeAtDistanceOne) {
  SearchBench bench;
  Node* r = bench.solve(MATE_IN_ONE, 1);
  EXPECT_TRUE(node_proved(r));
  EXPECT_EQ(r->distance, 1);
  EXPECT_EQ(r->flags, NF_IN_ATTACKER_TABLE);  // proved by its children: no mark
  EXPECT_TRUE(in_attacker_table(r));
  int mates = 0, escapes = 0;
  for (Node* k = r->first_child; k; k = k->next_sibling) {
    EXPECT_EQ(k->ply, 1);
    EXPECT_TRUE(in_defender_table(k));
    EXPECT_EQ(k->distance, 0);
    if (node_proved(k)) {
      EXPECT_EQ(k->flags, NF_IN_DEFENDER_TABLE | 0x8800);
      mates++;
    } else {
      // Every other check is cut off at the end of the length.
      EXPECT_TRUE(node_disproved(k));
      EXPECT_EQ(k->flags, NF_IN_DEFENDER_TABLE | 0x4800);
      escapes++;
    }
  }
  EXPECT_EQ(mates, mating_first_moves(&bench.positions[0]));
  EXPECT_GE(mates, 1);
  EXPECT_GE(escapes, 1);
  EXPECT_EQ(max_ply_reached, 1);
}

TEST(AttackerExpansion, ChildrenAreSortedByOrderClass) {
  SearchBench bench;
  Node* r = bench.solve(MATE_IN_ONE, 1);
  int last = 0;
  for (Node* k = r->first_child; k; k = k->next_sibling) {
    int order = k->move.order_class & 0x0f;
    EXPECT_GE(order, 1);
    EXPECT_GE(order, last);
    last = order;
  }
}

TEST(AttackerExpansion, NoCheckingMoveIsAnEscapeStoredAtOnce) {
  SearchBench bench;
  // A lone Gold far from the king cannot give check.
  Node* r = bench.solve("5A金, 11玉", 3);
  EXPECT_TRUE(node_disproved(r));
  EXPECT_EQ(r->distance, 0);
  EXPECT_EQ(r->flags, NF_IN_ATTACKER_TABLE | 0x4800);
  EXPECT_EQ(r->first_child, nullptr);
  EXPECT_TRUE(in_attacker_table(r));
  EXPECT_EQ(generated_count, 0);
}

TEST(AttackerExpansion, QuietMovesCountUnderTheNonCheckingRule) {
  SearchBench bench;
  Node* r = bench.solve("5A金, 11玉", 1, RULE_QUIET_MOVES);
  EXPECT_TRUE(node_disproved(r));
  // Every quiet Gold move became a child, cut off at the length.
  EXPECT_GT(child_count(r), 0);
  EXPECT_EQ(generated_count, child_count(r));
  EXPECT_EQ(r->distance, 1);
  EXPECT_EQ(quiet_moves_allowed, 0);
}

TEST(AttackerExpansion, LengthExhaustedChecksAreEscapes) {
  SearchBench bench;
  // The rook can check from 21 only; the king takes it or steps aside.
  Node* r = bench.solve("2C飛, 11玉", 1);
  EXPECT_TRUE(node_disproved(r));
  ASSERT_GT(child_count(r), 0);
  for (Node* k = r->first_child; k; k = k->next_sibling) {
    EXPECT_TRUE(node_disproved(k));
    EXPECT_EQ(k->flags, NF_IN_DEFENDER_TABLE | 0x4800);
  }
  EXPECT_EQ(r->distance, 1);
  EXPECT_EQ(r->flags, NF_IN_ATTACKER_TABLE);
}

TEST(AttackerExpansion, RepetitionOfTheLineDropsTheChild) {
  SearchBench bench;
  // 32奔-31 check, 11玉-12, 31奔-32 check, 12玉-11 brings back the problem
  // position; from there 32奔-31 would repeat the position after ply 1.
  const char* cells = "32奔, 11玉";
  bench.set_up(cells, 5);
  Position* p = bench.positions;
  const int s32 = square_at(3, 2), s31 = square_at(3, 1), s11 = square_at(1, 1),
            s12 = square_at(1, 2);
  Move a1 = fixture_move(p[0], s32, s31);
  make_attacker_move(&p[0], &a1, &p[1]);
  update_keys_after_attacker_move(&p[0], &p[1]);
  Move d1 = fixture_move(p[1], s11, s12);
  make_defender_move(&p[1], &d1, &p[2]);
  update_keys_after_defender_move(&p[1], &p[2]);
  Move a2 = fixture_move(p[2], s31, s32);
  make_attacker_move(&p[2], &a2, &p[3]);
  update_keys_after_attacker_move(&p[2], &p[3]);
  Move d2 = fixture_move(p[3], s12, s11);
  make_defender_move(&p[3], &d2, &p[4]);
  update_keys_after_defender_move(&p[3], &p[4]);
  ASSERT_EQ(p[4].attacker_key, p[0].attacker_key);
  ASSERT_EQ(p[4].defender_key, p[0].defender_key);
  ASSERT_TRUE(p[1].attack_status & DEFENDER_CHECKED);

  BruteChildren fresh(&p[0], true);
  const int all_checks = (int)fresh.list.size();
  Node* n = alloc_node();
  free_position((Position*)n->chain);
  n->chain = nullptr;
  n->ply = 4;
  n->attacker_key = p[4].attacker_key;
  n->defender_key = p[4].defender_key;
  bench.node_ptrs[4] = n;
  bench.pn[4] = 1;  // stop the loop before any child is searched
  bench.dn[4] = 1;
  expand_attacker_node(n);
  EXPECT_EQ(child_count(n), all_checks - 1);
  EXPECT_EQ(p[4].live_children, all_checks - 1);
  for (Node* k = n->first_child; k; k = k->next_sibling)
    EXPECT_FALSE(k->move.from == s32 && k->move.to == s31);
  release_subtree(n->first_child, RELEASE_DISCARD);
  n->first_child = nullptr;
  release_node(n, RELEASE_DISCARD);
}

TEST(AttackerExpansion, NoPositionIsLeftBehind) {
  SearchBench bench;
  bench.solve(MATE_IN_ONE, 1);
  int before = free_positions();
  bench.discard_tree();
  bench.solve("13金 14香 2C飛 33銀, 11玉 22歩", 5);
  EXPECT_EQ(free_positions(), before);
}

// A defender node at ply 1 on the position after the attacker's move m.
Node* defender_node_after(SearchBench& bench, Move m) {
  Position* p = bench.positions;
  make_attacker_move(&p[0], &m, &p[1]);
  update_keys_after_attacker_move(&p[0], &p[1]);
  Node* n = alloc_node();
  free_position((Position*)n->chain);
  n->chain = nullptr;
  n->ply = 1;
  n->move = m;
  n->attacker_key = p[1].attacker_key;
  n->defender_key = p[1].defender_key;
  add_child(bench.root, n);
  bench.node_ptrs[1] = n;
  bench.pn[1] = INF;
  bench.dn[1] = INF;
  return n;
}

TEST(DefenderExpansion, MatedBeforeTheEndReadsAsProvedWithoutMark) {
  SearchBench bench;
  bench.set_up(MATE_IN_ONE, 3);
  Node* n = defender_node_after(bench, fixture_move(bench.positions[0], square_at(1, 3),
                                                    square_at(1, 2)));
  expand_defender_node(n);
  EXPECT_TRUE(node_proved(n));
  EXPECT_EQ(n->first_child, nullptr);
  EXPECT_EQ(n->distance, 0);
  EXPECT_EQ(n->flags, NF_IN_DEFENDER_TABLE);
}

TEST(DefenderExpansion, MatedAtTheEndIsMarkedResolved) {
  SearchBench bench;
  bench.set_up(MATE_IN_ONE, 1);
  Node* n = defender_node_after(bench, fixture_move(bench.positions[0], square_at(1, 3),
                                                    square_at(1, 2)));
  expand_defender_node(n);
  EXPECT_TRUE(node_proved(n));
  EXPECT_EQ(n->flags, NF_IN_DEFENDER_TABLE | 0x8800);
  EXPECT_EQ(n->distance, 0);
}

TEST(DefenderExpansion, StalemateIsAnEscape) {
  SearchBench bench;
  // Gold on 13 covers 12 and 22, silver on 32 covers 21: the king on 11
  // has no move and is not in check.
  bench.set_up("13金 32銀, 11玉", 2);
  Node* r = bench.root;
  bench.pn[0] = INF;
  bench.dn[0] = INF;
  bench.node_ptrs[0] = r;
  expand_defender_node(r);
  EXPECT_TRUE(node_disproved(r));
  EXPECT_EQ(r->flags, NF_IN_DEFENDER_TABLE | 0x4800);
  EXPECT_EQ(r->distance, 0);
}

TEST(DefenderExpansion, StalemateAtTheEndIsNoMate) {
  SearchBench bench;
  // After the quiet 5A歩-59 the king on 11 has no move and is not in check.
  bench.set_up("13金 32銀 5A歩, 11玉", 1, RULE_QUIET_MOVES);
  Node* n = defender_node_after(bench, fixture_move(bench.positions[0], square_at(5, 10),
                                                    square_at(5, 9)));
  ASSERT_FALSE(bench.positions[1].attack_status & DEFENDER_CHECKED);
  ASSERT_TRUE(no_defender_move(&bench.positions[1]));
  expand_defender_node(n);
  EXPECT_TRUE(node_disproved(n));
  EXPECT_EQ(n->flags, NF_IN_DEFENDER_TABLE | 0x4800);
}

TEST(DefenderExpansion, DefenceThatMatesTheAttackerRefutesTheNode) {
  SearchBench bench;
  // 1A金-1B mates the attacker's king on 1C: the lance on 18 protects 1B,
  // the rook on 25 covers 2B and 2C.
  bench.set_up("1C王 32奔, 1A金 18香 25飛 11玉", 2);
  Node* r = bench.root;
  int before = free_positions();
  bench.pn[0] = INF;
  bench.dn[0] = INF;
  bench.node_ptrs[0] = r;
  expand_defender_node(r);
  EXPECT_TRUE(node_disproved(r));
  EXPECT_EQ(r->flags, NF_IN_DEFENDER_TABLE | 0x4800);
  EXPECT_EQ(r->distance, 0);
  EXPECT_EQ(r->first_child, nullptr);
  EXPECT_TRUE(in_defender_table(r));
  EXPECT_EQ(free_positions(), before);
}

TEST(Listing, TwoLevelsListedThenCutOff) {
  SearchBench bench;
  bench.set_up(MATE_IN_ONE, 3);
  FILE* saved = out_fp;
  out_fp = tmpfile();
  ASSERT_NE(out_fp, nullptr);
  trace_level = 2;
  indent_step = -1;
  solution_count = 0;
  int mates = mating_first_moves(&bench.positions[0]);
  expand(bench.root);
  // Root numbers are not recomputed in listing mode.
  EXPECT_EQ(bench.root->pn, 1u);
  int first_level = child_count(bench.root), second_level = 0;
  for (Node* k = bench.root->first_child; k; k = k->next_sibling) {
    EXPECT_TRUE(in_defender_table(k));
    for (Node* g = k->first_child; g; g = g->next_sibling) {
      second_level++;
      EXPECT_EQ(g->flags, 0x4800);  // cut off, not stored
      EXPECT_TRUE(node_disproved(g));
      EXPECT_EQ(g->first_child, nullptr);
    }
  }
  EXPECT_EQ(solution_count, mates);
  rewind(out_fp);
  char line[256];
  int ones = 0, twos = 0, stars = 0;
  while (fgets(line, sizeof line, out_fp)) {
    std::string s(line);
    if (s.rfind(" 1: ", 0) == 0) ones++;
    if (s.rfind("   2: ", 0) == 0) {
      if (s.find("***") != std::string::npos)
        stars++;
      else
        twos++;
    }
  }
  fclose(out_fp);
  out_fp = saved;
  trace_level = 0;
  EXPECT_EQ(ones, first_level);
  EXPECT_EQ(twos, second_level);
  EXPECT_EQ(stars, mates);
}

// The listing line of a position at the ply, with the lone Free King's
// move 32-22 as its last move, as written into a fresh output file.
std::string listing_text(int ply, bool mate, int* result = nullptr) {
  Position start = make_board("32奔, 11玉");
  Position after;
  Move m = fixture_move(start, square_at(3, 2), square_at(2, 2));
  make_attacker_move(&start, &m, &after);
  after.ply = (uint16_t)ply;
  FILE* saved = out_fp;
  out_fp = tmpfile();
  int r = mate ? (print_listing_mate(&after), -1) : print_listing_line(&after);
  if (result) *result = r;
  rewind(out_fp);
  char line[256] = {0};
  std::string text = fgets(line, sizeof line, out_fp) ? line : "";
  fclose(out_fp);
  out_fp = saved;
  return text;
}

TEST(Listing, IndentationByLevelAndStep) {
  uint16_t saved_level = trace_level;
  int32_t saved_step = indent_step;
  trace_level = 60;
  mate_length = 61;
  struct Case {
    int step, ply;
    std::string expected;
  } cases[] = {
      {-1, 1, " 1: 22奔<32\n"},
      {-1, 3, "     3: 22奔<32\n"},
      {0, 6, "6: 22奔<32\n"},
      {0, 1, "1: 22奔<32\n"},
      {4, 6, "\t\t  6: 22奔<32\n"},
      {2, 3, "\t\t3: 22奔<32\n"},
      {4, 1, " 1: 22奔<32\n"},
      {-1, 51, "51: 22奔<32\n"},  // the level is taken modulo 50
  };
  for (const Case& c : cases) {
    indent_step = c.step;
    EXPECT_EQ(listing_text(c.ply, false), c.expected) << "step " << c.step << " ply " << c.ply;
  }
  indent_step = saved_step;
  trace_level = saved_level;
}

TEST(Listing, MateLineOneLevelDeeperCountsASolution) {
  int32_t saved_step = indent_step;
  indent_step = -1;
  solution_count = 0;
  // At level 2 the number 3 stands after five blanks.
  EXPECT_EQ(listing_text(2, true), "     3: *** 詰 ***\n");
  EXPECT_EQ(solution_count, 1);
  indent_step = 0;
  EXPECT_EQ(listing_text(2, true), "3: *** 詰 ***\n");
  EXPECT_EQ(solution_count, 2);
  indent_step = saved_step;
}

TEST(Listing, ResultOfTheListingLine) {
  uint16_t saved_level = trace_level;
  int32_t saved_step = indent_step;
  int result = -1;
  indent_step = -1;
  trace_level = 3;
  mate_length = 5;
  EXPECT_EQ(listing_text(3, false, &result), "     3: 22奔<32\n");
  EXPECT_EQ(result, 1);  // same parity as the length
  mate_length = 6;
  listing_text(3, false, &result);
  EXPECT_EQ(result, 0);
  listing_text(2, false, &result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(listing_text(4, false, &result), "");  // beyond the level: nothing
  EXPECT_EQ(result, 1);
  listing_text(5, false, &result);
  EXPECT_EQ(result, 0);
  indent_step = saved_step;
  trace_level = saved_level;
}

// Lines of a file that start with the prefix and contain the text.
int count_lines(FILE* f, const std::string& prefix, const std::string& text) {
  rewind(f);
  char line[256];
  int count = 0;
  while (fgets(line, sizeof line, f)) {
    std::string s(line);
    if (s.rfind(prefix, 0) == 0 && s.find(text) != std::string::npos) count++;
  }
  return count;
}

TEST(Trace, NodeMarkAndChildLinesGoIntoTheOutputFile) {
  SearchBench bench;
  bench.set_up(MATE_IN_ONE, 1);
  FILE* saved = out_fp;
  out_fp = tmpfile();
  ASSERT_NE(out_fp, nullptr);
  debug_bits = 0x0001;
  expand(bench.root);
  debug_bits = 0;
  int mates = 0, escapes = 0;
  for (Node* k = bench.root->first_child; k; k = k->next_sibling)
    (node_proved(k) ? mates : escapes)++;
  rewind(out_fp);
  char first[128] = {0}, second[128] = {0};
  ASSERT_NE(fgets(first, sizeof first, out_fp), nullptr);
  ASSERT_NE(fgets(second, sizeof second, out_fp), nullptr);
  EXPECT_STREQ(first, "【深化】\n");
  // "初形" is four bytes, padded to fifteen.
  EXPECT_EQ(std::string(second), "  0: 初形" + std::string(11 + 1, ' ') + "(1,1) [∞,∞] 0 0000 0\n");
  EXPECT_EQ(count_lines(out_fp, "    1: ", " 詰\n"), mates);
  EXPECT_EQ(count_lines(out_fp, "    1: ", " 疑似逃れ（手数不足）\n"), escapes);
  // One numbers line per child, with the known distance 0 of each.
  EXPECT_EQ(count_lines(out_fp, "    1: ", " 1+0=1 "), mates + escapes);
  EXPECT_EQ(count_lines(out_fp, "    1: ", "(0,∞) 1+0=1 8804"), mates);
  fclose(out_fp);
  out_fp = saved;
}

TEST(Trace, NothingWithoutTheOutputFileOrTheBit) {
  SearchBench bench;
  bench.set_up(MATE_IN_ONE, 1);
  FILE* saved = out_fp;
  out_fp = tmpfile();
  ASSERT_NE(out_fp, nullptr);
  expand(bench.root);
  EXPECT_EQ(ftell(out_fp), 0);
  fclose(out_fp);
  out_fp = saved;
}

TEST(Progress, CountFoldsPastAMillionAtCallOuts) {
  time_origin = time(nullptr);
  progress_interval = 5000;
  expansion_count = 999999;
  progress_next = 1000000;
  count_expansion();
  EXPECT_EQ(expansion_count, 1000000u);
  EXPECT_GT(progress_next, 1000000);

  expansion_count = 1004999;
  progress_next = 1005000;
  count_expansion();
  EXPECT_EQ(expansion_count, 5000u);
  EXPECT_EQ(progress_next, 1005000 + progress_interval - 1000000);

  expansion_count = 3500000;
  progress_next = 3500001;
  count_expansion();
  EXPECT_EQ(expansion_count, 500001u);
  EXPECT_EQ(progress_next, 3500001 + progress_interval - 3000000);
}

TEST(Progress, IntervalGrowsWhileCallOutsComeFastAndShrinksWhenSlow) {
  mate_kind = MATE_BEST;  // the best-play family steps the interval by 5000
  progress_interval = 5000;
  progress_next = 0;
  time_origin = time(nullptr) - 100000;  // far past any earlier redraw
  progress_callout();
  EXPECT_EQ(progress_interval, 5000);  // never below the starting step
  EXPECT_EQ(progress_next, 5000);
  progress_callout();  // at once again: grows
  EXPECT_EQ(progress_interval, 10000);
  EXPECT_EQ(progress_next, 15000);
  progress_callout();
  EXPECT_EQ(progress_interval, 15000);
  time_origin -= 10;  // ten seconds later: shrinks one step
  progress_callout();
  EXPECT_EQ(progress_interval, 10000);
  EXPECT_EQ(progress_next, 30000 + 10000);
}


// ---- Composed problems ----------------------------------------------------------

struct ProblemFile {
  std::string cells;  // Shift-JIS, as the fixture reads them
  int length = 0;
};

// The cells and the length of a problem file written as those of examples/:
// comments, a title, "#n" on a line of its own, cell lines, ".".
ProblemFile read_problem_file(const std::string& name) {
  std::ifstream in(std::string(VORN_SOURCE_DIR) + "/" + name);
  ProblemFile f;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == ';' || line.rfind("\xe3\x80\x8c", 0) == 0) continue;
    if (line[0] == '#') {
      f.length = std::stoi(line.substr(1));
    } else if (line == ".") {
      break;
    } else {
      f.cells += line + " ";
    }
  }
  f.cells = vorn_run::convert(f.cells, "UTF-8", "CP932");
  return f;
}

// 1 when the attacker's winning move is unique at every attacker node of
// the line on which the defender always resists longest.
bool unique_main_line(BruteSearch& brute, Position* p, int r) {
  BruteChildren kids(p, true);
  Position* win = nullptr;
  int wins = 0;
  for (Position* c : kids.list) {
    if (c->ply >= 2 && brute.repeats(c)) continue;
    brute.akeys[c->ply] = c->attacker_key;
    brute.dkeys[c->ply] = c->defender_key;
    if (brute_mated(c) || (r >= 3 && brute.defender_loses(c, r - 1))) {
      wins++;
      win = c;
    }
  }
  if (wins != 1) return false;
  if (brute_mated(win)) return true;
  brute.akeys[win->ply] = win->attacker_key;
  brute.dkeys[win->ply] = win->defender_key;
  BruteChildren replies(win, false);
  Position* longest = nullptr;
  int longest_mate = -1;
  for (Position* d : replies.list) {
    brute.akeys[d->ply] = d->attacker_key;
    brute.dkeys[d->ply] = d->defender_key;
    for (int k = 1; k <= r - 2; k += 2)
      if (brute.attacker_wins(d, k)) {
        if (k > longest_mate) {
          longest_mate = k;
          longest = d;
        }
        break;
      }
  }
  if (!longest) return false;
  brute.akeys[longest->ply] = longest->attacker_key;
  brute.dkeys[longest->ply] = longest->defender_key;
  return unique_main_line(brute, longest, longest_mate);
}

class ComposedMate : public ::testing::TestWithParam<const char*> {};

TEST_P(ComposedMate, ExactLengthWithAUniqueSolution) {
  ProblemFile f = read_problem_file(GetParam());
  ASSERT_GT(f.length, 0);
  SearchBench bench;
  BruteSearch brute;
  Node* r = bench.solve(f.cells.c_str(), f.length);
  Position* start = &bench.positions[0];
  EXPECT_EQ(brute.shortest_mate(start, f.length), f.length);
  EXPECT_EQ(brute.winning_first_moves(start, f.length), 1);
  brute.akeys[0] = start->attacker_key;
  brute.dkeys[0] = start->defender_key;
  EXPECT_TRUE(unique_main_line(brute, start, f.length));
  EXPECT_TRUE(node_proved(r));
  EXPECT_EQ(r->distance, f.length);
}

INSTANTIATE_TEST_SUITE_P(Examples, ComposedMate,
                         ::testing::Values("examples/mate1.txt", "examples/mate3.txt",
                                           "examples/mate5.txt", "examples/mate7.txt"));

TEST(ComposedProblems, NoMateAndTooLong) {
  SearchBench bench;
  BruteSearch brute;
  ProblemFile none = read_problem_file("tests/data/bestplay/nomate.txt");
  Node* r = bench.solve(none.cells.c_str(), none.length);
  EXPECT_TRUE(node_disproved(r));
  EXPECT_EQ(brute.shortest_mate(&bench.positions[0], none.length), -1);
  ProblemFile shorter = read_problem_file("tests/data/bestplay/too_long.txt");
  r = bench.solve(shorter.cells.c_str(), shorter.length);
  EXPECT_TRUE(node_proved(r));
  EXPECT_EQ(r->distance, 1);
  EXPECT_EQ(brute.shortest_mate(&bench.positions[0], shorter.length), 1);
}

// The rule set of a problem for the length of a test.
struct RulesFor {
  const LionRules* before = lion_rules;
  explicit RulesFor(const LionRules* rules) { lion_rules = rules; }
  ~RulesFor() { lion_rules = before; }
};

// One problem, two answers: the Kirin that takes the Lion and becomes one
// mates in one under our rules, where the Gold may not take the new Lion;
// under lishogi's the Gold takes it on the square of the capture, and there
// is no mate. Each answer is the plain search's under its rules too.
TEST(ComposedProblems, KirinLionMatesOnlyUnderOurRules) {
  ProblemFile f = read_problem_file("examples/kirin_lion1.txt");
  ASSERT_EQ(f.length, 1);
  {
    RulesFor own(&RULES_OWN);
    SearchBench bench;
    BruteSearch brute;
    Node* r = bench.solve(f.cells.c_str(), f.length);
    EXPECT_TRUE(node_proved(r));
    EXPECT_EQ(brute.shortest_mate(&bench.positions[0], f.length), 1);
    EXPECT_EQ(brute.winning_first_moves(&bench.positions[0], f.length), 1);
  }
  {
    RulesFor lishogi(&RULES_LISHOGI);
    SearchBench bench;
    BruteSearch brute;
    Node* r = bench.solve(f.cells.c_str(), f.length);
    EXPECT_TRUE(node_disproved(r));
    EXPECT_EQ(brute.shortest_mate(&bench.positions[0], f.length), -1);
    // Three plies do not mate either: the King walks out after 13同金.
    EXPECT_EQ(brute.shortest_mate(&bench.positions[0], 3), -1);
  }
}

// The other way round: a Lion's jump onto an unguarded Lion of a kind whose
// other Lion is guarded mates in one under lishogi's rules only.
TEST(ComposedProblems, TwoLionsOfAKindMateOnlyUnderLishogisRules) {
  ProblemFile f = read_problem_file("tests/data/bestplay/two_lions1.txt");
  ASSERT_EQ(f.length, 1);
  {
    RulesFor own(&RULES_OWN);
    SearchBench bench;
    BruteSearch brute;
    Node* r = bench.solve(f.cells.c_str(), f.length);
    EXPECT_TRUE(node_disproved(r));
    EXPECT_EQ(brute.shortest_mate(&bench.positions[0], f.length), -1);
  }
  {
    RulesFor lishogi(&RULES_LISHOGI);
    SearchBench bench;
    BruteSearch brute;
    Node* r = bench.solve(f.cells.c_str(), f.length);
    EXPECT_TRUE(node_proved(r));
    EXPECT_EQ(brute.shortest_mate(&bench.positions[0], f.length), 1);
    EXPECT_EQ(brute.winning_first_moves(&bench.positions[0], f.length), 1);
  }
}

TEST(DefenderExpansion, LongestDefenceGivesTheDistance) {
  ProblemFile f = read_problem_file("examples/mate7.txt");
  SearchBench bench;
  Node* r = bench.solve(f.cells.c_str(), f.length);
  ASSERT_TRUE(node_proved(r));
  // Along the proof: attacker nodes take the shortest proved child, defender
  // nodes the longest.
  std::vector<Node*> stack = {r};
  int checked = 0;
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    if (!node_proved(n) || !n->first_child) continue;
    bool attacker = attacker_to_move(n->ply);
    int best = attacker ? INT_MAX : -1;
    for (Node* c = n->first_child; c; c = c->next_sibling) {
      if (!node_proved(c)) continue;
      best = attacker ? std::min(best, (int)c->distance) : std::max(best, (int)c->distance);
      stack.push_back(c);
    }
    EXPECT_EQ(n->distance, best + 1);
    checked++;
  }
  EXPECT_GE(checked, 4);
}

TEST(MemoryBudgetDeathTest, NodeShortageStopsTheSearchWithCodeNine) {
  ProblemFile f = read_problem_file("examples/mate7.txt");
  SearchBench bench;
  bench.set_up(f.cells.c_str(), f.length);
  uint64_t in_use = (uint64_t)node_blocks * NODE_BLOCK_BYTES +
                    (uint64_t)position_blocks * POSITION_BLOCK_BYTES;
  char have[32], need[32];
  format_count(0, (long)((in_use + 0xfffff) >> 20), have);
  format_count(0, (long)((in_use + NODE_BLOCK_BYTES + 0xfffff) >> 20), need);
  std::string figures = std::string(have) + "MB  .*" + need + "MB";
  EXPECT_EXIT(
      {
        // With no free node left and the budget spent, the first node the
        // search takes asks for a block beyond the budget.
        node_free_list = nullptr;
        node_free_count = 0;
        fresh_nodes = fresh_nodes_end;
        usable_memory = in_use;
        expand(bench.root);
      },
      ::testing::ExitedWithCode(9), figures);
}

// ---- Cross-check on random small positions -----------------------------------

// Random problems near the defender's king: the attacker's pieces within
// three squares of it, a few defenders, sometimes the attacker's king,
// rocks and pits, a second royal, or the non-checking rule.
struct RandomProblem {
  std::string cells;
  int length;
  uint32_t rules;
};

const char* const ATTACKER_KINDS[] = {"金", "銀", "飛", "角", "獅", "奔", "龍", "馬", "香",
                                      "鷹", "鷲", "麒", "鳳", "と", "銅", "猛", "横", "竪"};
const char* const DEFENDER_KINDS[] = {"金", "銀", "歩", "銅", "香", "獅", "飛", "角"};

std::string cell_text_at(int file, int rank, const char* piece) {
  static const char DIGITS[] = "0123456789ABC";
  std::string s;
  s += DIGITS[file];
  s += DIGITS[rank];
  s += piece;
  s += " ";
  return s;
}

struct Scatter {
  std::mt19937& rng;
  bool taken[13][13] = {};

  // A free square within `spread` of (file, rank), or false after many tries.
  bool pick(int file, int rank, int spread, int* f, int* r) {
    std::uniform_int_distribution<int> d(-spread, spread);
    for (int tries = 0; tries < 50; tries++) {
      int a = file + d(rng), b = rank + d(rng);
      if (a < 1 || a > 12 || b < 1 || b > 12 || taken[a][b]) continue;
      taken[a][b] = true;
      *f = a;
      *r = b;
      return true;
    }
    return false;
  }
};

RandomProblem random_problem(std::mt19937& rng) {
  std::uniform_int_distribution<int> pct(0, 99);
  RandomProblem p;
  static const int LENGTHS[] = {1, 2, 3, 3, 4, 5, 5, 5, 7, 7};
  p.length = LENGTHS[rng() % 10];
  p.rules = 0;
  if (p.length <= 3 && pct(rng) < 15) p.rules |= RULE_QUIET_MOVES;
  Scatter s{rng};
  int kf = 1 + (int)(rng() % 12), kr = 1 + (int)(rng() % 3);
  s.taken[kf][kr] = true;
  std::string attack, defend = cell_text_at(kf, kr, "玉");
  int f, r;
  int attackers = 2 + (int)(rng() % 3);
  for (int i = 0; i < attackers; i++)
    if (s.pick(kf, kr + 1, 3, &f, &r))
      attack += cell_text_at(f, r, ATTACKER_KINDS[rng() % std::size(ATTACKER_KINDS)]);
  int defenders = (int)(rng() % 3);
  for (int i = 0; i < defenders; i++)
    if (s.pick(kf, kr, 2, &f, &r))
      defend += cell_text_at(f, r, DEFENDER_KINDS[rng() % std::size(DEFENDER_KINDS)]);
  if (pct(rng) < 40 && s.pick(kf, kr + 4, 3, &f, &r)) {
    attack += cell_text_at(f, r, "王");
    // Defenders close to the attacker's king can mate it.
    int af = f, ar = r, near = (int)(rng() % 3);
    for (int i = 0; i < near; i++)
      if (s.pick(af, ar, 2, &f, &r))
        defend += cell_text_at(f, r, DEFENDER_KINDS[rng() % std::size(DEFENDER_KINDS)]);
  }
  if (pct(rng) < 12 && s.pick(kf, kr, 2, &f, &r)) {
    defend += cell_text_at(f, r, pct(rng) < 50 ? "玉" : "太");
    p.rules |= RULE_SEVERAL_ROYALS;
  }
  int terrain = pct(rng) < 30 ? 1 + (int)(rng() % 2) : 0;
  for (int i = 0; i < terrain; i++)
    if (s.pick(kf, kr + 1, 2, &f, &r)) defend += cell_text_at(f, r, pct(rng) < 50 ? "岩" : "穽");
  p.cells = attack + "," + defend;
  return p;
}

// A problem the reader would accept: the side not to move is not in check.
bool acceptable(const Position& p, int length) {
  if (length % 2 == 1) return !(p.attack_status & (DEFENDER_CHECKED | ATTACKER_CHECKED));
  return !(p.attack_status & ATTACKER_CHECKED);
}

// Problems whose plain search would visit more positions are skipped.
constexpr long BRUTE_BUDGET = 20000;

TEST(CrossCheck, ProofNumberSearchAgreesWithPlainSearch) {
  std::mt19937 rng(20260517);
  SearchBench bench;
  BruteSearch brute;
  int compared = 0, proved = 0, long_mates = 0, by_length[8] = {}, quiet = 0, royals = 0;
  while (compared < 300) {
    RandomProblem rp = random_problem(rng);
    bench.set_up(rp.cells.c_str(), rp.length, rp.rules);
    if (!acceptable(bench.positions[0], rp.length)) continue;
    // Long problems that end at once tell little: keep those needing more.
    brute.start(BRUTE_BUDGET);
    if (rp.length >= 4 && brute.mate_within(&bench.positions[0], rp.length % 2 + 2)) continue;
    SCOPED_TRACE(rp.cells + " length " + std::to_string(rp.length) + " rules " +
                 std::to_string(rp.rules));
    brute.start(BRUTE_BUDGET);
    int shortest = brute.shortest_mate(&bench.positions[0], rp.length);
    if (brute.gave_up) continue;
    expand(bench.root);
    Node* r = bench.root;
    ASSERT_TRUE(node_proved(r) || node_disproved(r));
    EXPECT_EQ(node_proved(r), shortest >= 0);
    if (node_proved(r) && shortest >= 0) {
      int length = r->distance + r->ply;
      EXPECT_GE(length, shortest);
      EXPECT_LE(length, rp.length);
      EXPECT_EQ(length % 2, rp.length % 2);
      brute.start(LONG_MAX);
      EXPECT_TRUE(brute.mate_within(&bench.positions[0], length));
      proved++;
      if (shortest >= 5) long_mates++;
    }
    compared++;
    by_length[rp.length]++;
    if (rp.rules & RULE_QUIET_MOVES) quiet++;
    if (rp.rules & RULE_SEVERAL_ROYALS) royals++;
  }
  // The sample must hold mates and escapes of every kind of problem.
  EXPECT_GT(proved, 40);
  EXPECT_GE(long_mates, 3);
  EXPECT_LT(proved, 260);
  for (int length : {1, 2, 3, 4, 5, 7}) EXPECT_GT(by_length[length], 5) << "length " << length;
  EXPECT_GT(quiet, 5);
  EXPECT_GT(royals, 5);
}

// Disproved nodes of the tree that still hold children.
int disproved_with_children(const Node* n) {
  int count = node_disproved(n) && n->first_child ? 1 : 0;
  for (const Node* k = n->first_child; k; k = k->next_sibling) count += disproved_with_children(k);
  return count;
}

// A search for a shorter mate gives back the children of every node it
// disproves and still answers as the plain search does; the main search
// keeps them. A tree node may still become disproved in place, as the table
// entry that a disproof found on another line improves, and keep its
// children: so the shorter searches keep a small share of what the main
// searches of the same problems keep, not none.
TEST(CrossCheck, ShorterMateSearchGivesBackEscapesAndAgreesWithPlainSearch) {
  std::mt19937 rng(20261219);
  SearchBench bench;
  BruteSearch brute;
  int compared = 0, proved = 0, kept_by_main_search = 0, kept_by_shorter_search = 0;
  while (compared < 120) {
    RandomProblem rp = random_problem(rng);
    bench.set_up(rp.cells.c_str(), rp.length, rp.rules);
    if (!acceptable(bench.positions[0], rp.length)) continue;
    brute.start(BRUTE_BUDGET);
    if (rp.length >= 4 && brute.mate_within(&bench.positions[0], rp.length % 2 + 2)) continue;
    SCOPED_TRACE(rp.cells + " length " + std::to_string(rp.length) + " rules " +
                 std::to_string(rp.rules));
    brute.start(BRUTE_BUDGET);
    int shortest = brute.shortest_mate(&bench.positions[0], rp.length);
    if (brute.gave_up) continue;
    run_mode = RM_SEARCH;
    expand(bench.root);
    kept_by_main_search += disproved_with_children(bench.root);
    bench.set_up(rp.cells.c_str(), rp.length, rp.rules);
    run_mode = RM_SHORTER;
    expand(bench.root);
    run_mode = RM_IDLE;
    Node* r = bench.root;
    ASSERT_TRUE(node_proved(r) || node_disproved(r));
    EXPECT_EQ(node_proved(r), shortest >= 0);
    kept_by_shorter_search += disproved_with_children(r);
    if (node_proved(r)) proved++;
    compared++;
  }
  EXPECT_GT(proved, 10);
  EXPECT_LT(proved, 110);
  EXPECT_GT(kept_by_main_search, 20);
  EXPECT_LE(kept_by_shorter_search * 100, kept_by_main_search);
}

// ---- Messages and the closing status -------------------------------------------

// What a report routine writes into a fresh output file.
template <typename F>
std::string file_text_of(F write) {
  FILE* saved = out_fp;
  out_fp = tmpfile();
  write();
  rewind(out_fp);
  std::string text;
  for (int c; (c = fgetc(out_fp)) != EOF;) text += (char)c;
  fclose(out_fp);
  out_fp = saved;
  return text;
}

struct StatusState {
  uint32_t kind;
  uint16_t length;
  int32_t solutions, cooks, limit;
  uint8_t mode;
};

void set_status_state(const StatusState& s) {
  mate_kind = s.kind;
  mate_length = s.length;
  solution_count = s.solutions;
  cook_count = s.cooks;
  max_solutions = s.limit;
  run_mode = s.mode;
  elapsed_seconds = 65;
  generated_millions = 0;
  generated_count = 1234;
  max_ply_reached = 99;
}

TEST(Status, MessagesGoIntoTheFileOnlyWhenAsked) {
  set_status_state({MATE_BEST, 5, 0, 0, 10, RM_IDLE});
  const std::string stats = "解析時間：1分 5秒  展開局面数：1,234  検出解数：0";
  EXPECT_EQ(file_text_of([] { report_message("abc\n", 1, 1, 1); }), stats + "\n\nabc\n");
  EXPECT_EQ(file_text_of([] { report_message("abc\n", 1, 2, 1); }), "abc\n");
  EXPECT_EQ(file_text_of([] { report_message("abc\n", 1, 0, 1); }), "abc\n");
  EXPECT_EQ(file_text_of([] { report_message("abc\n", 1, 1, 0); }), "");
}

TEST(Status, ClosingLinesByKindCountsAndLimit) {
  const std::string best = "解析時間：1分 5秒  展開局面数：1,234  検出解数：";
  const std::string help = "解析時間：1分 5秒  解析局面数：1,234  検出解数：";
  struct Case {
    StatusState state;
    std::string expected;
  } cases[] = {
      {{MATE_BEST, 5, 0, 0, 10, RM_IDLE}, "不詰\n\n" + best + "0  検討完了\n\n"},
      {{MATE_BEST, 5, 1, 0, 1, RM_IDLE}, best + "1  検討完了\n\n"},
      {{MATE_BEST, 5, 2, 1, 2, RM_IDLE}, best + "2  余詰打切\n\n"},
      {{MATE_BEST, 5, 1, 1, 2, RM_IDLE}, best + "1  検討完了\n\n"},
      {{MATE_HELP, 3, 10, 0, 10, RM_IDLE}, help + "10  余詰打切\n\n"},
      {{MATE_HELP_STALE, 3, 4, 0, 10, RM_IDLE}, help + "4  全検完了\n\n"},
      {{MATE_HELP, 3, 0, 0, 10, RM_IDLE}, "不詰\n\n" + help + "0  全検完了\n\n"},
      {{MATE_BEST, 0, 0, 0, 10, RM_IDLE}, "不詰\n\n"},
  };
  for (const Case& c : cases) {
    set_status_state(c.state);
    EXPECT_EQ(file_text_of([] { print_final_status(); }), c.expected)
        << "kind " << c.state.kind << " solutions " << c.state.solutions;
  }
  mate_kind = MATE_BEST;
  max_solutions = 10;
  solution_count = 0;
  cook_count = 0;
}

}  // namespace
