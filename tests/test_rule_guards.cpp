// Rules pinned down one by one on written-out positions, so that a failure
// names the rule: the repetition cut back to the problem position.
#include <gtest/gtest.h>

#include <string>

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

}  // namespace
