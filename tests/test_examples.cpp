// Every problem of examples/ run by the built program, each in a fresh
// directory, against a table of what the problem's analysis says.
//
// Where the expectations come from:
// - The classic problems (tumechu, kinu, tsukuri) give their length in the
//   published record, which holds a mate of that length and no shorter one:
//   the run must announce that length and print solutions of that length.
// - mate1/3/5/7: the solution in the file's comment is a mate of the stated
//   length (checked move by move against the rules); the run must print it.
// - helpmate3, helpmate4, helpstalemate3 and the problems composed with the
//   vorn examples (nonchecking3, twokings3, rock3, pit3, helpmate4_ygg,
//   helpmate4_ymp, helpmate_seq) were analysed in full: every line of the
//   problem's length enumerated from the rules, with the move list of every
//   position on the way compared with vorn-perft's, every alternative
//   refuted. For them the whole verdict is fixed: the caption, the announced
//   length, the printed lines, the remarks and the closing count. The
//   reasoning of the composed ones is in the comment lines of each file.
// Literals of this file are Shift-JIS, like every literal of the program;
// under the C locale the console text is UTF-8, the output file Shift-JIS.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "vorn_run.h"

namespace {

using vorn_run::utf8;

enum class Kind { BestPlay, Help };

// One printed line with the remarks that go with it: when two lines are
// equally good the program may print either and remark on the other.
struct Outcome {
  std::vector<std::string> lines;    // move lists printed, in any order
  std::vector<std::string> remarks;  // remark lines, in any order
};

struct Example {
  const char* file;
  Kind kind;
  int length;                     // the length searched (ply count of a full line)
  std::vector<std::string> head;  // lines the header must hold (caption, option summary)
  // Fixed verdict; empty for the examples whose full tree was not analysed.
  std::vector<Outcome> outcomes;
  // The line the file's comment gives, which the run must print; may be empty.
  std::string documented;
  int found = -1;  // the count of the closing status line; -1 when not fixed
};

const std::vector<Example>& examples() {
  static const std::vector<Example> table = {
      // Classic problems: the published length.
      {"kinu01.txt", Kind::BestPlay, 7, {"中将棋複玉最善詰 7手"}, {}, ""},
      {"kinu32.txt", Kind::BestPlay, 9, {"中将棋最善詰 9手"}, {}, ""},
      {"tsukuri10.txt", Kind::BestPlay, 5, {"中将棋最善詰 5手"}, {}, ""},
      {"tumechu1.txt", Kind::BestPlay, 5, {"中将棋最善詰 5手"}, {}, ""},
      {"tumechu41.txt", Kind::BestPlay, 9, {"中将棋最善詰 9手"}, {}, ""},
      // Composed mates whose comment gives the solution.
      {"mate1.txt", Kind::BestPlay, 1, {"中将棋最善詰 1手"}, {}, "b1龍<b3"},
      {"mate3.txt", Kind::BestPlay, 3, {"中将棋最善詰 3手"}, {}, "14獅<26 41玉<32 33獅<14"},
      {"mate5.txt", Kind::BestPlay, 5, {"中将棋最善詰 5手"}, {},
       "a3香成<a6 71玉<81 a4白<a3 81玉<71 82鷹<52"},
      {"mate7.txt", Kind::BestPlay, 7, {"中将棋最善詰 7手"}, {},
       "23角成<45 31玉<22 75鷹<25 42銀<33 b1鷹<75 51銀<42 同鷹<b1"},
      // Analysed in full.
      // The Eagle's checks from 12, 23, 24, 25 and 32 leave the king a square
      // from which no check mates; after 11鷲 only 32玉 is not a capture,
      // and 33金 (withheld on 44, so without 生) is then the one mate.
      {"helpmate3.txt", Kind::Help, 3, {"中将棋協力詰 3手"},
       {{{"11鷲<14 32玉<21 33金<44"}, {}}}, "11鷲<14 32玉<21 33金<44", 1},
      {"helpmate4.txt", Kind::Help, 4, {"中将棋協力詰（受先） 4手"},
       {{{"25玉<34 24鷹<21 16玉<25 11飛<31"}, {}}}, "25玉<34 24鷹<21 16玉<25 11飛<31", 1},
      {"helpstalemate3.txt", Kind::Help, 3, {"中将棋協力ステイルメイト 3手"},
       {{{"42奔<24 11玉<12 32奔<42"}, {}}}, "42奔<24 11玉<12 32奔<42", 1},
      {"nonchecking3.txt", Kind::BestPlay, 3, {"非王手可の三手詰", "中将棋非王手可最善詰 3手"},
       {{{"13マ<24 21玉<11 31リ<34"}, {}}}, "13マ<24 21玉<11 31リ<34", 1},
      // Both defences end in five occupied cells; the final position after
      // 13玉 spans 3 files by 4 ranks, the one after 23玉 2 by 7, and the
      // smaller box makes the main line.
      {"twokings3.txt", Kind::BestPlay, 3, {"中将棋複玉最善詰 3手"},
       {{{"17奔<44 13玉<12 同奔<17"}, {"最終手前変化〔23玉<12〕"}}}, "", 1},
      {"rock3.txt", Kind::BestPlay, 3, {"中将棋最善詰 3手"},
       {{{"13奔<35 21玉<11 43マ<34"}, {}}}, "13奔<35 21玉<11 43マ<34", 1},
      // The two defences give final positions alike in every measure of the
      // main-line choice: either may be printed, the other is remarked.
      {"pit3.txt", Kind::BestPlay, 3, {"中将棋最善詰 3手"},
       {{{"81奔<45 22玉<11 21奔<81"}, {"最終手前変化〔12玉<11〕"}},
        {{"81奔<45 12玉<11 21奔<81"}, {"最終手前変化〔22玉<11〕"}}},
       "", 1},
      {"helpmate4_ygg.txt", Kind::Help, 4, {"/HYGG=22", "中将棋協力詰（受先） 4手"},
       {{{"33玉<44 34と<45 22玉<33 23と<34"}, {}}}, "", 1},
      {"helpmate4_ymp.txt", Kind::Help, 4, {"/HYMP=(54,53,2,0)", "中将棋協力詰（受先） 4手"},
       {{{"53と<54 23マ<12 42玉<33 41リ<11"}, {}}}, "", 1},
      {"helpmate_seq.txt", Kind::Help, 3, {"中将棋協力詰 3手（順次検索：3-5）"},
       {{{"34リ<35 15玉<14 17奔<53"}, {}}}, "", 1},
      // The Kirin's capture with promotion is the one check that mates: the
      // new Lion covers 12, 21 and 22, and no piece but a Lion may take it.
      {"kirin_lion1.txt", Kind::BestPlay, 1, {"中将棋最善詰 1手"}, {{{"13麒成<15"}, {}}}, "13麒成<15", 1},
  };
  return table;
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

bool starts_with(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

bool ends_with(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// What a report holds, taken from its lines (UTF-8).
struct Report {
  std::vector<std::string> lines;     // every move list, joined into one line
  std::vector<std::string> lengths;   // the "まで" text of each
  std::vector<std::string> remarks;
  std::vector<std::string> status;    // closing statistics lines
};

Report read_report(const std::string& text) {
  const std::vector<std::string> all = split_lines(text);
  const std::string made = utf8("まで ");
  const std::vector<std::string> remark_starts = {utf8("変化："), utf8("余詰："), utf8("最終手前変化〔"),
                                                  utf8("最終手余詰〔"), utf8("非限定：")};
  const std::vector<std::string> status_ends = {utf8("  検討完了"), utf8("  全検完了"), utf8("  余詰打切")};
  Report r;
  for (size_t i = 0; i < all.size(); i++) {
    const std::string& line = all[i];
    const size_t at = line.find(made);
    if (at != std::string::npos) {
      // The move list starts after the empty line before it, below a
      // heading line 早詰 or 余詰 when there is one.
      size_t first = i;
      while (first > 0 && !all[first - 1].empty()) first--;
      std::string moves;
      for (size_t k = first; k < i; k++) {
        if (k == first && (all[k] == utf8("早詰") || all[k] == utf8("余詰"))) continue;
        moves += all[k] + " ";
      }
      moves += line.substr(0, at);
      while (!moves.empty() && moves.back() == ' ') moves.pop_back();
      r.lines.push_back(moves);
      r.lengths.push_back(line.substr(at));
    }
    for (const std::string& s : remark_starts)
      if (starts_with(line, s)) r.remarks.push_back(line);
    for (const std::string& s : status_ends)
      if (ends_with(line, s)) r.status.push_back(line);
  }
  return r;
}

std::multiset<std::string> as_set(const std::vector<std::string>& items) {
  return std::multiset<std::string>(items.begin(), items.end());
}

std::multiset<std::string> utf8_set(const std::vector<std::string>& sjis_items) {
  std::multiset<std::string> out;
  for (const std::string& s : sjis_items) out.insert(utf8(s));
  return out;
}

// Failure messages name the problem file.
void PrintTo(const Example& e, std::ostream* os) { *os << e.file; }

std::string test_name(const ::testing::TestParamInfo<Example>& info) {
  std::string name;
  for (const char* p = info.param.file; *p && *p != '.'; p++)
    if (isalnum((unsigned char)*p)) name += *p;
  return name;
}

class ExampleRun : public ::testing::TestWithParam<Example> {};

TEST_P(ExampleRun, GivesTheVerdictOfItsAnalysis) {
  const Example& e = GetParam();
  vorn_run::TempDir dir;
  const std::string problem = std::string(VORN_SOURCE_DIR) + "/examples/" + e.file;
  const vorn_run::Result r = vorn_run::run(dir.path(), VORN_BINARY, {problem, "-Oreport.vno"});
  ASSERT_TRUE(r.exited) << "signal " << r.signal;
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");

  const std::vector<std::string> console_lines = split_lines(r.out);
  for (const std::string& h : e.head)
    EXPECT_NE(std::find(console_lines.begin(), console_lines.end(), utf8(h)), console_lines.end())
        << "header line " << utf8(h) << "\n" << r.out;

  const Report rep = read_report(r.out);
  const std::string full_length = utf8("まで " + std::to_string(e.length) + "手");
  if (e.kind == Kind::BestPlay) {
    const std::string announced = utf8(std::to_string(e.length) + "手詰を検出しました...");
    EXPECT_EQ(std::count(console_lines.begin(), console_lines.end(), announced), 1) << r.out;
    EXPECT_EQ(r.out.find(utf8("早詰を検出しました")), std::string::npos) << r.out;
  }
  EXPECT_EQ(r.out.find(utf8("不詰")), std::string::npos) << r.out;
  ASSERT_FALSE(rep.lines.empty()) << r.out;
  for (const std::string& m : rep.lengths) EXPECT_EQ(m, full_length) << r.out;
  if (!e.documented.empty()) {
    EXPECT_NE(std::find(rep.lines.begin(), rep.lines.end(), utf8(e.documented)), rep.lines.end())
        << "documented solution " << utf8(e.documented) << " not printed\n" << r.out;
  }

  // The closing status line: the last statistics line of the run.
  ASSERT_FALSE(rep.status.empty()) << r.out;
  const std::string& closing = rep.status.back();
  const std::string done = utf8(e.kind == Kind::BestPlay ? "  検討完了" : "  全検完了");
  if (e.found >= 0 || e.kind == Kind::BestPlay) {
    EXPECT_TRUE(ends_with(closing, done)) << closing;
  }
  if (e.found >= 0) {
    EXPECT_TRUE(ends_with(closing, utf8("検出解数：" + std::to_string(e.found)) + done)) << closing;
  }

  if (!e.outcomes.empty()) {
    bool matched = false;
    for (const Outcome& o : e.outcomes)
      matched = matched || (as_set(rep.lines) == utf8_set(o.lines) && as_set(rep.remarks) == utf8_set(o.remarks));
    std::string printed;
    for (const std::string& l : rep.lines) printed += l + "\n";
    for (const std::string& l : rep.remarks) printed += l + "\n";
    EXPECT_TRUE(matched) << "printed:\n" << printed;
  }

  // The output file holds the same solutions and closes with 以上.
  const std::string file = vorn_run::convert(vorn_run::read_file(dir / "report.vno"), "CP932", "UTF-8");
  const Report in_file = read_report(file);
  EXPECT_EQ(as_set(in_file.lines), as_set(rep.lines)) << file;
  EXPECT_EQ(as_set(in_file.remarks), as_set(rep.remarks)) << file;
  EXPECT_TRUE(ends_with(file, utf8("\n以上\n\n"))) << file;
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleRun, ::testing::ValuesIn(examples()), test_name);

// A problem added to examples/ needs its line in the table above.
TEST(ExampleTable, NamesEveryProblemOfTheDirectory) {
  std::set<std::string> on_disk, in_table;
  DIR* d = opendir((std::string(VORN_SOURCE_DIR) + "/examples").c_str());
  ASSERT_NE(d, nullptr);
  while (dirent* entry = readdir(d)) {
    const std::string name = entry->d_name;
    if (ends_with(name, ".txt")) on_disk.insert(name);
  }
  closedir(d);
  for (const Example& e : examples()) in_table.insert(e.file);
  EXPECT_EQ(on_disk, in_table);
}

}  // namespace
