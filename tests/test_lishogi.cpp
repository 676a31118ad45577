// Move counts under lishogi's Chu Shogi rules, from the reference program
// in tests/lishogi (the npm package shogiops, installed by .ci/run), set
// against our own. The tests skip when node or the package is missing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "vorn_run.h"

namespace {

const std::string LISHOGI_DIR = std::string(VORN_SOURCE_DIR) + "/tests/lishogi";
const std::string OPENING_SFEN =
    "lfcsgekgscfl/a1b1txot1b1a/mvrhdqndhrvm/pppppppppppp/3i4i3/12/12/3I4I3/PPPPPPPPPPPP/"
    "MVRHDNQDHRVM/A1B1TOXT1B1A/LFCSGKEGSCFL b - 1";

// The node program on PATH, or "" when there is none.
std::string node_program() {
  const char* path = getenv("PATH");
  std::stringstream dirs(path ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':'))
    if (!dir.empty() && vorn_run::file_exists(dir + "/node")) return dir + "/node";
  return "";
}

bool reference_missing() {
  return node_program().empty() ||
         !vorn_run::file_exists(LISHOGI_DIR + "/node_modules/shogiops/package.json");
}

#define SKIP_WITHOUT_REFERENCE()                                                     \
  if (reference_missing())                                                           \
  GTEST_SKIP() << "node or tests/lishogi/node_modules/shogiops missing (npm ci there)"

// Counts of depths 1..depth from lines "<depth> <count>".
std::vector<uint64_t> reference_counts(const std::string& sfen, int depth) {
  vorn_run::Limits limits;
  limits.timeout_seconds = 600;
  vorn_run::Result r = vorn_run::run(LISHOGI_DIR, node_program(), {"perft.mjs", sfen, std::to_string(depth)}, limits);
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<uint64_t> counts;
  std::istringstream lines(r.out);
  int d;
  uint64_t n;
  while (lines >> d >> n) counts.push_back(n);
  return counts;
}

std::string perft_program() {
  std::string vorn = VORN_BINARY;
  return vorn.substr(0, vorn.rfind('/') + 1) + "vorn-perft";
}

// Counts of depths 1..depth from vorn-perft's lines "perft <depth>: <count>".
std::vector<uint64_t> our_counts(const std::vector<std::string>& args) {
  vorn_run::TempDir dir;
  vorn_run::Result r = vorn_run::run(dir.path(), perft_program(), args);
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<uint64_t> counts;
  std::istringstream lines(r.out);
  std::string line;
  while (std::getline(lines, line)) {
    unsigned long long n;
    int d;
    if (sscanf(line.c_str(), "perft %d: %llu", &d, &n) == 2) counts.push_back(n);
  }
  return counts;
}

using Counts = std::vector<uint64_t>;

// The reference count at depth of each SFEN (0 for "-": the side not to
// move is in check), from one run of the reference program.
std::vector<uint64_t> reference_list(const std::vector<std::string>& sfens, int depth) {
  vorn_run::TempDir dir;
  std::string list;
  for (const std::string& s : sfens) list += s + "\n";
  vorn_run::write_file(dir / "list.txt", list);
  vorn_run::Limits limits;
  limits.timeout_seconds = 600;
  vorn_run::Result r = vorn_run::run(LISHOGI_DIR, node_program(),
                                     {"perft.mjs", "--list", dir / "list.txt", std::to_string(depth)}, limits);
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<uint64_t> counts;
  std::istringstream lines(r.out);
  std::string line;
  while (std::getline(lines, line)) counts.push_back(line == "-" ? 0 : std::stoull(line));
  return counts;
}

uint64_t our_lishogi_count(const std::string& sfen, int depth) {
  Counts c = our_counts({"--rules", "lishogi", sfen, std::to_string(depth)});
  return c.size() == (size_t)depth ? c.back() : 0;
}

// Every SFEN's count at depth, ours in lishogi mode against the reference.
void expect_lishogi_counts(const std::vector<std::string>& sfens, int depth, size_t at_least) {
  std::vector<uint64_t> want = reference_list(sfens, depth);
  ASSERT_EQ(want.size(), sfens.size());
  size_t compared = 0;
  for (size_t i = 0; i < sfens.size(); i++) {
    if (want[i] == 0) continue;
    compared++;
    EXPECT_EQ(our_lishogi_count(sfens[i], depth), want[i]) << sfens[i];
  }
  EXPECT_GE(compared, at_least);
}

// A 12 x 12 board written as a SFEN; cells are "" or a piece letter.
struct SfenBoard {
  std::string cell[12][12];  // [rank a..l][file 12..1]
  std::string text(bool sente_to_move) const {
    std::string out;
    for (int r = 0; r < 12; r++) {
      int run = 0;
      for (int f = 0; f < 12; f++) {
        if (cell[r][f].empty()) {
          run++;
          continue;
        }
        if (run) out += std::to_string(run);
        run = 0;
        out += cell[r][f];
      }
      if (run) out += std::to_string(run);
      if (r < 11) out += "/";
    }
    return out + (sente_to_move ? " b - 1" : " w - 1");
  }
};

// Random positions around two Lions face to face (no Drunk Elephant: the
// reference counts an attacked Crown Prince as check where our several-royals
// rule does not): a Lion of each side one
// or two squares apart in the middle ranks, Pawns, Go-Betweens, Kirins, a
// Horned Falcon or Soaring Eagle and other pieces about them, Kings on the
// back ranks. Every piece but the Kings stands outside both promotion zones,
// so that in two plies no piece moves from inside a zone (where the two
// promotion rules differ).
std::vector<std::string> lion_positions(int count) {
  std::mt19937 rng(28);
  auto pick = [&](int n) { return (int)(rng() % (unsigned)n); };
  const char* const PIECES[] = {"p", "p", "i", "i", "o", "o", "n", "+o", "+h", "+d", "g", "r", "b", "s", "x"};
  std::vector<std::string> out;
  while ((int)out.size() < count) {
    SfenBoard b;
    b.cell[9 + pick(3)][pick(12)] = "K";
    b.cell[pick(3)][pick(12)] = "k";
    int r = 4 + pick(4), f = 1 + pick(10);
    b.cell[r][f] = pick(2) ? "N" : "+O";
    int dr = pick(5) - 2, df = pick(5) - 2;
    if ((dr == 0 && df == 0) || r + dr < 4 || r + dr > 7 || f + df < 0 || f + df > 11) continue;
    b.cell[r + dr][f + df] = pick(2) ? "n" : "+o";
    for (int placed = 0; placed < 7;) {
      int pr = 4 + pick(4), pf = std::max(0, std::min(11, f - 3 + pick(7)));
      if (!b.cell[pr][pf].empty()) continue;
      std::string piece = PIECES[pick(sizeof PIECES / sizeof *PIECES)];
      if (pick(2)) {
        size_t at = piece.size() - 1;
        piece[at] = (char)(piece[at] - 'a' + 'A');
      }
      b.cell[pr][pf] = piece;
      placed++;
    }
    out.push_back(b.text(pick(2)));
  }
  return out;
}

// In the opening the two rule sets agree for two plies: no Lion, Falcon or
// Eagle can move yet. The counts are those of the shared reference.
TEST(LishogiReference, OpeningCountsAgreeForTwoPlies) {
  SKIP_WITHOUT_REFERENCE();
  EXPECT_EQ(reference_counts(OPENING_SFEN, 2), (Counts{36, 1296}));
  EXPECT_EQ(our_counts({OPENING_SFEN, "2"}), (Counts{36, 1296}));
}

// A lone Lion in the open with a King on the edge: under lishogi's rules
// the Lion reaches its 24 squares and may pass (return to its square without
// a capture), 25 moves, and the King has 5: 30 in all. Under our rules there
// is no pass: 29.
TEST(LishogiReference, LoneLionMayPass) {
  SKIP_WITHOUT_REFERENCE();
  const std::string sfen = "6k5/12/12/12/12/12/5N6/12/12/12/12/5K6 b - 1";
  EXPECT_EQ(reference_counts(sfen, 1), (Counts{30}));
  EXPECT_EQ(our_counts({sfen, "1"}), (Counts{29}));
}

// Lions next to enemy Lions, Kirins, Pawns and Go-Betweens, and the Horned
// Falcon and Soaring Eagle beside them: lishogi's two-step moves, passes and
// bridge rule, two plies deep.
TEST(LishogiPerft, LionPositionsEqualReference) {
  SKIP_WITHOUT_REFERENCE();
  expect_lishogi_counts({
      "6k5/12/12/12/4n7/4p7/4N7/12/12/12/12/5K6 b - 1",    // Lion behind a Pawn, Lions two apart
      "6k5/12/12/12/4o7/5p6/5N6/12/12/12/12/5K6 b - 1",    // Pawn bridge to a Kirin
      "6k5/12/12/12/3gn7/4i7/4N7/12/12/12/12/5K6 b - 1",   // Go-Between bridge to a protected Lion
      "6k5/12/12/12/3n8/4p7/3PN7/12/12/12/12/5K6 b - 1",   // Pawn bridge to an adjacent Lion
      "6k5/12/12/5r6/5n6/12/5N6/12/12/12/12/5K6 b - 1",    // jump onto a Lion a Rook protects
      "6k5/12/12/12/5n6/12/5N6/12/12/12/12/5K6 b - 1",     // jump onto a bare Lion
      "6k5/12/4n7/4p7/4P7/4+H7/12/12/12/12/12/5K6 b - 1",  // Falcon behind its own Pawn
      "6k5/12/12/3n1n6/4p7/4+D7/12/12/12/12/12/5K6 b - 1", // Eagle, two Lions that both pass
      "6k5/12/12/12/4i7/4NO6/12/12/12/12/12/5K6 w - 1",    // gote to move against Lion and Kirin
      "6k5/12/12/5g6/4pn6/4N7/4P7/12/12/12/12/5K6 w - 1",  // gote's Lion takes the Pawn bridge
      "11k/7g4/7+o3+o/12/9N2/12/12/12/12/12/12/12 b - 1",   // tests/data/bestplay/two_lions1.txt
  }, 2, 11);
}

// After a Kirin takes a Lion and promotes to one, lishogi lets any piece
// take the new Lion on that square at once (a Gold, a Horned Falcon, a
// Soaring Eagle), while every other Lion stays protected by the ban; under
// our rules no piece but a Lion may take it. Three plies: the capture, the
// recapture, and the moves after it.
TEST(LishogiPerft, LionOfAKirinMayBeTakenOnItsSquare) {
  SKIP_WITHOUT_REFERENCE();
  expect_lishogi_counts({
      "6k5/12/12/12/12/12/5o6/12/5N6/5G6/12/5K6 w - 1",     // a Gold takes back
      "6k5/12/12/12/12/12/4no6/12/5N6/4GG6/12/5K6 w - 1",   // gote's own Lion beside the Kirin
      "6k5/12/12/12/12/12/5o6/12/5N6/5+H6/12/5K6 w - 1",    // a Falcon takes back
      "6k5/12/12/12/12/12/4o7/12/4N7/3+D8/12/5K6 w - 1",    // an Eagle takes back
      "11k/12/10gn/12/11O/12/12/12/12/12/12/12 b - 1",       // examples/kirin_lion1.txt
  }, 3, 5);
}

// The two promotion rules allow the same moves: a piece may promote on
// entering its zone, on a capture inside it or leaving it, and a Pawn or
// Lance on reaching the far rank, never on a quiet move inside the zone or
// out of it. Ours reach the same through the promotion-withheld pieces, so
// both rule sets count as the reference does on boards without a Lion.
TEST(LishogiPerft, PromotionRulesAgree) {
  SKIP_WITHOUT_REFERENCE();
  const std::vector<std::string> sfens = {
      "6k5/12/12/5G6/12/12/12/12/12/12/12/5K6 b - 1",      // a Gold inside the zone
      "6k5/12/12/12/5G6/12/12/12/12/12/12/5K6 b - 1",      // a Gold before the zone
      "6k5/12/5p6/5G6/12/12/12/12/12/12/12/5K6 b - 1",     // a capture inside the zone
      "6k5/5P6/12/12/12/12/12/12/12/12/12/5K6 b - 1",      // a Pawn before the far rank
      "6k5/12/12/5S6/4p7/12/12/12/12/12/12/5K6 b - 1",     // a capture out of the zone
      "6k5/12/12/12/12/12/12/12/5g6/12/5L6/5K6 w - 1",     // gote's Gold in its zone
  };
  std::vector<uint64_t> want = reference_list(sfens, 3);
  ASSERT_EQ(want.size(), sfens.size());
  for (size_t i = 0; i < sfens.size(); i++) {
    EXPECT_EQ(our_lishogi_count(sfens[i], 3), want[i]) << sfens[i];
    Counts own = our_counts({sfens[i], "3"});
    EXPECT_EQ(own.size() == 3 ? own[2] : 0, want[i]) << sfens[i];
  }
}

// Random boards of promotable pieces of both sides in and about both zones
// (no Drunk Elephant, for the reason above).
std::vector<std::string> promotion_positions(int count) {
  std::mt19937 rng(2828);
  auto pick = [&](int n) { return (int)(rng() % (unsigned)n); };
  const char* const PIECES[] = {"p", "i", "l", "a", "f", "c", "s", "g", "t", "m", "v", "b", "r", "h", "d", "o", "x", "q"};
  std::vector<std::string> out;
  while ((int)out.size() < count) {
    SfenBoard b;
    b.cell[11][pick(12)] = "K";
    b.cell[0][pick(12)] = "k";
    for (int placed = 0; placed < 10;) {
      int r = 1 + pick(10), f = pick(12);
      if (!b.cell[r][f].empty()) continue;
      std::string piece = PIECES[pick(sizeof PIECES / sizeof *PIECES)];
      if (pick(2)) piece[0] = (char)(piece[0] - 'a' + 'A');
      b.cell[r][f] = piece;
      placed++;
    }
    out.push_back(b.text(pick(2)));
  }
  return out;
}

TEST(LishogiPerftSlow, RandomPromotionPositionsEqualReference) {
  SKIP_WITHOUT_REFERENCE();
  expect_lishogi_counts(promotion_positions(120), 2, 100);
}

TEST(LishogiPerftSlow, RandomLionPositionsEqualReference) {
  SKIP_WITHOUT_REFERENCE();
  expect_lishogi_counts(lion_positions(125), 2, 100);
}

// The opening three plies deep: from the third ply on, the Lions may pass.
TEST(LishogiPerftSlow, OpeningEqualsReference) {
  SKIP_WITHOUT_REFERENCE();
  Counts want = reference_counts(OPENING_SFEN, 3);
  EXPECT_EQ(want, (Counts{36, 1296, want.size() == 3 ? want[2] : 0}));
  EXPECT_EQ(our_counts({"--rules", "lishogi", OPENING_SFEN, "3"}), want);
  EXPECT_EQ(our_counts({OPENING_SFEN, "3"}), (Counts{36, 1296, 47955}));
}

}  // namespace
