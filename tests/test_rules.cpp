// Choosing lishogi's rules for a problem: the --rules option, /ER= on the
// command line and in a problem file, the kind-line word lishogi, a batch
// list and several problem files; what the header says; refused names.
//
// The problem is examples/kirin_lion1.txt: 13麒成<15 mates in one under our
// rules, where no piece but a Lion may take the new Lion; under lishogi's
// rules the Gold takes it back on the square of the capture (13同金<23), and
// the Kirin's other checks (13麒<15 without promotion) let the King out, so
// there is no mate.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vorn_run.h"

// Literals of this file are Shift-JIS, as the program's are.
namespace {

using vorn_run::utf8;

const std::string PROBLEM = std::string(VORN_SOURCE_DIR) + "/examples/kirin_lion1.txt";
const std::string BOARD = "15麒 ,\n11玉 13獅 23金\n.\n";

struct Verdict {
  std::string caption;  // the caption line, from 中将棋 on
  bool summary;         // the option summary shows /ER=LISHOGI
  bool mate;            // the mate in one was announced
  bool no_mate;         // 不詰
};

Verdict verdict_of(const std::string& out) {
  Verdict v{"", false, false, false};
  size_t at = out.find(utf8("中将棋"));
  if (at != std::string::npos) v.caption = out.substr(at, out.find('\n', at) - at);
  v.summary = out.find("\n/ER=LISHOGI\n") != std::string::npos;
  v.mate = out.find(utf8("1手詰を検出しました...")) != std::string::npos &&
           out.find(utf8("13麒成<15 まで 1手")) != std::string::npos;
  v.no_mate = out.find(utf8("\n不詰\n")) != std::string::npos;
  return v;
}

vorn_run::Result run_in(const vorn_run::TempDir& dir, const std::vector<std::string>& args) {
  return vorn_run::run(dir.path(), VORN_BINARY, args);
}

void expect_lishogi(const vorn_run::Result& r, const std::string& how) {
  EXPECT_EQ(r.status, 0) << how << "\n" << r.err;
  const Verdict v = verdict_of(r.out);
  EXPECT_EQ(v.caption, utf8("中将棋（lishogi規則）最善詰 1手")) << how << "\n" << r.out;
  EXPECT_TRUE(v.summary) << how << "\n" << r.out;
  EXPECT_TRUE(v.no_mate && !v.mate) << how << "\n" << r.out;
}

void expect_own(const vorn_run::Result& r, const std::string& how) {
  EXPECT_EQ(r.status, 0) << how << "\n" << r.err;
  const Verdict v = verdict_of(r.out);
  EXPECT_EQ(v.caption, utf8("中将棋最善詰 1手")) << how << "\n" << r.out;
  EXPECT_FALSE(v.summary) << how << "\n" << r.out;
  EXPECT_TRUE(v.mate && !v.no_mate) << how << "\n" << r.out;
}

TEST(RulesSwitch, EveryWayOfChoosingLishogi) {
  vorn_run::TempDir dir;
  vorn_run::write_file(dir / "option_line.txt", "/ER=LISHOGI\n#1\n" + BOARD);
  vorn_run::write_file(dir / "kind_word.txt", "lishogi#1\n" + BOARD);
  expect_lishogi(run_in(dir, {PROBLEM, "--rules", "lishogi"}), "--rules lishogi");
  expect_lishogi(run_in(dir, {"--rules", "lishogi", PROBLEM}), "--rules before the file");
  expect_lishogi(run_in(dir, {PROBLEM, "/ER=LISHOGI"}), "/ER=LISHOGI");
  expect_lishogi(run_in(dir, {PROBLEM, "-er=lishogi"}), "-er=lishogi");
  expect_lishogi(run_in(dir, {"option_line.txt"}), "an option line of the file");
  expect_lishogi(run_in(dir, {"kind_word.txt"}), "the kind-line word");
}

// Our rules by default; the file's own choice holds over the command line's, as other /E
// settings do.
TEST(RulesSwitch, DefaultAndWhichChoiceHolds) {
  vorn_run::TempDir dir;
  vorn_run::write_file(dir / "own_line.txt", "/ER=OWN\n#1\n" + BOARD);
  expect_own(run_in(dir, {PROBLEM}), "no option");
  expect_own(run_in(dir, {PROBLEM, "--rules", "own"}), "--rules own");
  expect_own(run_in(dir, {PROBLEM, "/ER=LISHOGI/ER=OWN"}), "the last /E wins");
  expect_own(run_in(dir, {PROBLEM, "/ER=LISHOGI,R=OWN"}), "the later keyword of one /E wins");
  expect_lishogi(run_in(dir, {PROBLEM, "/ER=OWN,R=LISHOGI"}), "the later keyword of one /E wins");
  expect_own(run_in(dir, {"own_line.txt", "--rules", "lishogi"}), "/ER=OWN in the file");
  expect_own(run_in(dir, {"own_line.txt", "/ER=LISHOGI"}), "/ER=OWN in the file over /ER=");
}

TEST(RulesSwitch, UnknownRuleSetIsRefused) {
  vorn_run::TempDir dir;
  vorn_run::Result r = run_in(dir, {PROBLEM, "--rules", "chess"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(utf8("◆--rules オプション値「chess」エラー（own・lishogi）...")), std::string::npos) << r.err;
  r = run_in(dir, {PROBLEM, "--rules"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(utf8("◆--rules オプション値「」エラー（own・lishogi）...")), std::string::npos) << r.err;
  r = run_in(dir, {PROBLEM, "/ER=CHESS"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(utf8("◆オプション文字「/ER=CHESS」エラー...")), std::string::npos) << r.err;
}

// The command line's rule set reaches each problem of a batch list and of
// several problem files, each solved by a child of its own.
TEST(RulesSwitch, ReachesTheProblemsOfABatchAndOfSeveralFiles) {
  vorn_run::TempDir dir;
  vorn_run::write_file(dir / "list.txt",
                       "\"one\" 15麒 , 11玉 13獅 23金 #1\n\"two\" 15麒 , 11玉 13獅 23金 #1\n");
  vorn_run::Result batch = run_in(dir, {"list.txt", "/EBATCH", "--rules", "lishogi"});
  EXPECT_EQ(batch.status, 0) << batch.err;
  size_t captions = 0, no_mates = 0;
  for (size_t at = 0; (at = batch.out.find(utf8("中将棋（lishogi規則）最善詰 1手"), at)) != std::string::npos; at++)
    captions++;
  for (size_t at = 0; (at = batch.out.find(utf8("\n不詰\n"), at)) != std::string::npos; at++) no_mates++;
  EXPECT_EQ(captions, 2u) << batch.out;
  EXPECT_EQ(no_mates, 2u) << batch.out;
  vorn_run::Result files = run_in(dir, {PROBLEM, PROBLEM, "--rules", "lishogi"});
  EXPECT_EQ(files.status, 0) << files.err;
  captions = 0;
  for (size_t at = 0; (at = files.out.find(utf8("中将棋（lishogi規則）最善詰 1手"), at)) != std::string::npos; at++)
    captions++;
  EXPECT_EQ(captions, 2u) << files.out;
  EXPECT_EQ(files.out.find(utf8("13麒成<15 まで 1手")), std::string::npos) << files.out;
}

}  // namespace
