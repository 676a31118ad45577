// Runs of the built program on best-play problems: the announced length,
// "不詰" for a problem without a mate, the closing status line, the /T
// listing and the /XX1 trace in the output file.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "vorn_run.h"

namespace {

const std::string SOURCE_DIR = VORN_SOURCE_DIR;

using vorn_run::utf8;

struct RunOutput {
  int exit_code;
  std::string console, errors, file;
};

// Runs vorn in a fresh directory on the problem with /Oout.txt /XU and the
// extra arguments.
RunOutput run_vorn(const std::string& problem, const std::string& extra = "") {
  vorn_run::TempDir dir;
  std::vector<std::string> args{SOURCE_DIR + "/" + problem, "/Oout.txt", "/XU"};
  for (const std::string& word : vorn_run::words(extra)) args.push_back(word);
  vorn_run::Result run = vorn_run::run(dir.path(), VORN_BINARY, args);
  return {run.exited ? run.status : -1, run.out, run.err, vorn_run::read_file(dir / "out.txt")};
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

using vorn_run::count_of;

// The statistics line of a finished search, without its memory figure.
std::string stats_pattern() {
  return utf8("解析時間：") + "[0-9]+" + utf8("秒  展開局面数：") + "[0-9,]+  (" +
         utf8("検出解数") + "|" + utf8("到達深度") + ")" + utf8("：") + "[0-9]+";
}

// The closing lines: the status line, then "以上" in the output file.
void expect_closing(const RunOutput& r) {
  std::regex console_end(stats_pattern() + utf8("  検討完了\n\n"));
  EXPECT_TRUE(std::regex_search(r.console, console_end)) << r.console;
  std::regex file_end(stats_pattern() + utf8("  検討完了\n\n以上\n\n") + "$");
  EXPECT_TRUE(std::regex_search(r.file, file_end)) << r.file;
}

struct MateCase {
  const char* problem;
  int length;
};

class BestPlayMate : public ::testing::TestWithParam<MateCase> {};

TEST_P(BestPlayMate, AnnouncesTheGivenLengthAndEndsTheRun) {
  const MateCase& c = GetParam();
  RunOutput r = run_vorn(c.problem);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.errors, "");
  std::string announced = utf8(std::to_string(c.length) + "手詰を検出しました...\n\n");
  EXPECT_EQ(count_of(r.console, announced), 1u) << r.console;
  // The announcement stays on the console.
  EXPECT_FALSE(contains(r.file, announced));
  EXPECT_FALSE(contains(r.console, utf8("早詰を検出しました")));
  expect_closing(r);
}

const MateCase MATES[] = {
    {"examples/mate1.txt", 1},     {"examples/mate3.txt", 3},  {"examples/mate5.txt", 5},
    {"examples/mate7.txt", 7},     {"examples/tumechu1.txt", 5}, {"examples/tsukuri10.txt", 5},
    {"examples/kinu01.txt", 7},    {"examples/kinu32.txt", 9},  {"examples/tumechu41.txt", 9},
};

INSTANTIATE_TEST_SUITE_P(Problems, BestPlayMate, ::testing::ValuesIn(MATES));

TEST(BestPlayRun, NoMateEndsWithTheNoMateLine) {
  RunOutput r = run_vorn("tests/data/bestplay/nomate.txt");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.errors, "");
  EXPECT_FALSE(contains(r.console, utf8("詰を検出しました")));
  EXPECT_TRUE(contains(r.console, utf8("不詰\n\n")));
  EXPECT_TRUE(std::regex_search(r.file, std::regex(utf8("不詰\n\n") + stats_pattern() +
                                                   utf8("  検討完了\n\n以上\n\n") + "$")));
  expect_closing(r);
}

TEST(BestPlayRun, ShorterMateThanGivenIsAnnouncedOnBothStreams) {
  // The first proof of a mate in one given as a mate in three has length 1.
  RunOutput r = run_vorn("tests/data/bestplay/too_long.txt");
  EXPECT_EQ(r.exit_code, 0);
  std::string announced = utf8("1手の早詰を検出しました...\n\n");
  EXPECT_TRUE(contains(r.console, announced)) << r.console;
  EXPECT_TRUE(contains(r.file, announced)) << r.file;
  EXPECT_FALSE(contains(r.console, utf8("3手詰")));
  expect_closing(r);
}

// The seven checks of the lone Free King on 32 against the king on 11.
const char* const FREE_KING_CHECKS[] = {"22奔<32", "12奔<32", "31奔<32", "21奔<32",
                                        "41奔<32", "14奔<32", "33奔<32"};

TEST(BestPlayRun, ListingWritesOneLinePerMoveIntoTheOutputFile) {
  RunOutput r = run_vorn("tests/data/bestplay/listing.txt", "/T1");
  EXPECT_EQ(r.exit_code, 0);
  std::vector<std::string> listed;
  std::istringstream lines(r.file);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(" 1: ", 0) == 0) listed.push_back(line.substr(4));
  std::vector<std::string> expected;
  for (const char* text : FREE_KING_CHECKS) expected.push_back(utf8(text));
  std::sort(listed.begin(), listed.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listed, expected);
  EXPECT_FALSE(contains(r.file, "***"));
  // The root and its seven children were counted; the trace end replaces
  // the status line.
  std::string end = utf8("展開局面数：8  検出解数：0  トレース終了\n\n");
  EXPECT_TRUE(contains(r.console, end)) << r.console;
  std::string stats_start = "\n";
  stats_start += utf8("解析時間：");
  EXPECT_TRUE(contains(r.file, stats_start));
  EXPECT_TRUE(contains(r.file, end)) << r.file;
  EXPECT_FALSE(contains(r.console, utf8("検討完了")));
}

TEST(BestPlayRun, TraceGoesIntoTheOutputFile) {
  RunOutput r = run_vorn("tests/data/bestplay/listing.txt", "/XX1");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(contains(r.file, utf8("【深化】\n  0: 初形")));
  EXPECT_EQ(count_of(r.file, utf8(" 疑似逃れ（手数不足）\n")), 7u);
  EXPECT_FALSE(contains(r.console, utf8("【深化】")));
  expect_closing(r);
}

}  // namespace
