// Several problems in one run: problem files on the command line, each
// solved as if run alone, and the summary that ends a run of more than one
// problem, with its exit status. String literals are Shift-JIS at run
// time; the console text is UTF-8.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "summary_mask.h"
#include "vorn_run.h"

namespace {

using vorn_run::utf8;

const std::string SOURCE_DIR = VORN_SOURCE_DIR;
const std::string NO_MATE = "55金 , 51玉 #1\n";
const std::string REFUSED = "garbage\n";

// A summary cell: text padded with blanks to width bytes of the program's
// code, in which a character's bytes are its columns.
std::string cell(const std::string& sjis, size_t width) { return sjis + std::string(width - sjis.size(), ' '); }

// The start of a summary row, up to its seconds and memory.
std::string row_head(int number, const std::string& source, const std::string& title, const std::string& kind,
                     const std::string& verdict, const std::string& announced, const std::string& soundness) {
  char num[8];
  snprintf(num, sizeof num, "%4d", number);
  char shown[8];
  snprintf(shown, sizeof shown, "%4s", announced.c_str());
  return utf8(std::string(num) + "  " + cell(source, 24) + "  " + cell(title, 20) + "  " + cell(kind, 10) + "  " +
              cell(verdict, 10) + "  " + shown + "  " + cell(soundness, 10) + " ");
}

bool starts_with(const std::string& text, const std::string& head) { return text.compare(0, head.size(), head) == 0; }

struct Collection {
  vorn_run::TempDir dir;
  std::vector<std::string> names;
  void add(const std::string& name, const std::string& text) {
    vorn_run::write_file(dir / name, text);
    names.push_back(name);
  }
  void add_example(const std::string& name) { add(name, vorn_run::read_file(SOURCE_DIR + "/examples/" + name)); }
  vorn_run::Result run(std::vector<std::string> options) {
    std::vector<std::string> args = names;
    args.insert(args.end(), options.begin(), options.end());
    return vorn_run::run(dir.path(), VORN_BINARY, args);
  }
};

// Every report, on the console and in the output file, is the report of
// the file run alone, in the order given, a refused file among them; the
// summary follows and the refusal makes the exit status 1.
TEST(Collection, EachReportAsIfRunAloneThenTheSummary) {
  Collection c;
  c.add_example("mate1.txt");
  c.add("bad.txt", REFUSED);
  c.add_example("helpmate3.txt");
  vorn_run::TempDir alone;
  std::string alone_out, alone_err;
  for (const std::string& name : c.names) {
    vorn_run::write_file(alone / name, vorn_run::read_file(c.dir / name));
    vorn_run::Result r = vorn_run::run(alone.path(), VORN_BINARY, {name, "/L3", "-Oalone.vno"});
    alone_out += r.out;
    alone_err += r.err;
  }
  vorn_run::Result all = c.run({"/L3", "-Oall.vno"});
  EXPECT_EQ(all.status, 1);
  EXPECT_EQ(all.err, alone_err);
  const std::string out = masked(all.out);
  const std::string expected_out = masked(alone_out);
  ASSERT_TRUE(starts_with(out, expected_out)) << out;
  EXPECT_TRUE(starts_with(out.substr(expected_out.size()), utf8(SUMMARY_HEAD + "3問）\n")));
  const std::string file = masked(utf8(vorn_run::read_file(c.dir / "all.vno")));
  const std::string expected_file = masked(utf8(vorn_run::read_file(alone / "alone.vno")));
  ASSERT_TRUE(starts_with(file, expected_file)) << file;
  EXPECT_TRUE(starts_with(file.substr(expected_file.size()), utf8(SUMMARY_HEAD + "3問）\n")));
  EXPECT_EQ(summary_lines(all.out), summary_lines(utf8(vorn_run::read_file(c.dir / "all.vno"))));
}

// The rows tell each problem's kind, verdict and soundness, a refusal
// with its message and line; the totals count them.
TEST(Collection, SummaryRowsAndTotals) {
  Collection c;
  c.add_example("mate1.txt");
  c.add("bad.txt", REFUSED);
  c.add("nomate.txt", NO_MATE);
  c.add_example("helpmate3.txt");
  vorn_run::Result r = c.run({});
  EXPECT_EQ(r.status, 1);
  std::vector<std::string> lines = summary_lines(r.out);
  ASSERT_EQ(lines.size(), 10u) << r.out;
  EXPECT_EQ(lines[0], utf8("○集計（4問）"));
  EXPECT_TRUE(starts_with(lines[1], utf8("番号  問題")));
  EXPECT_TRUE(starts_with(lines[2], row_head(1, "mate1.txt", "一手詰", "最善詰1手", "検討完了", "1", "健全"))) << lines[2];
  EXPECT_TRUE(starts_with(lines[3], row_head(2, "bad.txt", "", "0手", "拒否", "-", "-"))) << lines[3];
  EXPECT_EQ(lines[4], utf8("      ▲駒位置指定エラー（1行目）"));
  EXPECT_TRUE(starts_with(lines[5], row_head(3, "nomate.txt", "", "最善詰1手", "検討完了", "-", "不詰"))) << lines[5];
  EXPECT_TRUE(starts_with(lines[6], row_head(4, "helpmate3.txt", "", "協力詰3手", "全検完了", "3", "-"))) << lines[6];
  EXPECT_TRUE(starts_with(lines[7], utf8("合計 4問  健全 1  余詰 0  最終手余詰 0  早詰 0  不詰 1  拒否・失敗 1  計 ")))
      << lines[7];
  EXPECT_EQ(lines[8], utf8("★拒否・失敗した問題: 2"));
  EXPECT_EQ(lines[9], "");
}

// Two refused files among five: exit status 1, and the summary names both
// with their messages and lines.
TEST(Collection, TwoRefusedAmongFiveExitOneAndAreNamed) {
  Collection c;
  c.add_example("mate1.txt");
  c.add("bad1.txt", REFUSED);
  c.add_example("mate3.txt");
  c.add("bad2.txt", "\n\n55金 , 51玉 #x\n");
  c.add_example("helpmate3.txt");
  vorn_run::Result r = c.run({});
  EXPECT_EQ(r.status, 1);
  const std::vector<std::string> lines = summary_lines(r.out);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[lines.size() - 2], utf8("★拒否・失敗した問題: 2、4"));
  std::string table;
  for (const std::string& line : lines) table += line + "\n";
  EXPECT_NE(table.find(row_head(2, "bad1.txt", "", "0手", "拒否", "-", "-") + "") , std::string::npos) << table;
  EXPECT_NE(table.find(utf8("      ▲駒位置指定エラー（1行目）\n")), std::string::npos) << table;
  EXPECT_NE(table.find(utf8("（3行目）\n")), std::string::npos) << table;
}

// Without a refusal or failure the run exits 0; with --status, with the
// highest verdict code of its problems (no mate: 10).
TEST(Collection, ExitStatusOfSoundRunsAndVerdictCodes) {
  Collection c;
  c.add_example("mate1.txt");
  c.add_example("helpmate3.txt");
  vorn_run::Result plain = c.run({});
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(summary_lines(plain.out).size(), 6u) << plain.out;
  EXPECT_EQ(c.run({"--status"}).status, 0);
  c.add("nomate.txt", NO_MATE);
  EXPECT_EQ(c.run({}).status, 0);
  EXPECT_EQ(c.run({"--status"}).status, 10);
}

// One file alone prints no summary; the argument of a long option is not
// a problem file.
TEST(Collection, OneFileHasNoSummary) {
  Collection c;
  c.add_example("mate1.txt");
  for (const std::vector<std::string>& options : std::vector<std::vector<std::string>>{{}, {"--json", "r.json"}}) {
    vorn_run::Result r = c.run(options);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find(utf8(SUMMARY_HEAD)), std::string::npos) << r.out;
  }
}

// With --json, one JSON object a line for each problem, in order.
TEST(Collection, JsonLinesOnePerProblem) {
  Collection c;
  c.add_example("mate1.txt");
  c.add("bad.txt", REFUSED);
  c.add_example("helpmate3.txt");
  vorn_run::Result r = c.run({"--json", "results.jsonl"});
  EXPECT_EQ(r.status, 1);
  const std::string jsonl = vorn_run::read_file(c.dir / "results.jsonl");
  std::vector<std::string> lines;
  for (size_t at = 0, end; (end = jsonl.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(jsonl.substr(at, end - at));
  ASSERT_EQ(lines.size(), 3u) << jsonl;
  EXPECT_NE(lines[0].find("\"input\":\"mate1.txt\""), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("\"verdict\":\"refused\""), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("\"kind\":\"helpmate\""), std::string::npos) << lines[2];
}

// Results written one run at a time with --json, one file each and then
// joined, as runs on several machines leave them: --summary prints the
// summary of the run of all files on one machine, with its exit status.
TEST(Collection, SummaryOfMergedResultsEqualsTheRunsSummary) {
  Collection c;
  c.add_example("mate1.txt");
  c.add("bad.txt", REFUSED);
  c.add("nomate.txt", NO_MATE);
  c.add_example("helpmate3.txt");
  vorn_run::Result all = c.run({});
  std::string merged;
  for (const std::string& name : c.names) {
    vorn_run::run(c.dir.path(), VORN_BINARY, {name, "--json", "one.json"});
    merged += vorn_run::read_file(c.dir / "one.json");
  }
  vorn_run::write_file(c.dir / "merged.json", merged);
  vorn_run::Result summary = vorn_run::run(c.dir.path(), VORN_BINARY, {"--summary", "merged.json"});
  EXPECT_EQ(summary.status, all.status);
  EXPECT_EQ(summary.status, 1);
  ASSERT_EQ(summary_lines(all.out).size(), 10u) << all.out;
  EXPECT_EQ(without_times(summary_lines(summary.out)), without_times(summary_lines(all.out))) << summary.out;
  // The JSON Lines of a run of all files give the same summary.
  c.run({"--json", "all.jsonl"});
  vorn_run::Result lines = vorn_run::run(c.dir.path(), VORN_BINARY, {"--summary", "all.jsonl"});
  EXPECT_EQ(without_times(summary_lines(lines.out)), without_times(summary_lines(all.out))) << lines.out;
  EXPECT_EQ(vorn_run::run(c.dir.path(), VORN_BINARY, {"--summary", "missing.json"}).status, 1);
}

}  // namespace
