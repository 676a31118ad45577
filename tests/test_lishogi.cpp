// Move counts under lishogi's Chu Shogi rules, from the reference program
// in tests/lishogi (the npm package shogiops, installed by .ci/run), set
// against our own. The tests skip when node or the package is missing.
#include <gtest/gtest.h>

#include <cstdlib>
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

}  // namespace
