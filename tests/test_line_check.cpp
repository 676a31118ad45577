// The check of an intended line: reading the line in the report's notation,
// the findings of the best-play check on positions worked out by hand, each
// finding (and each move without one) confirmed by the plain mate search,
// and the runs of the program with --line, --line-file and /S lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "line_check.h"
#include "line_report.h"
#include "pty_session.h"
#include "search_fixture.h"
#include "vorn_run.h"

namespace {

// The published problem 詰め中将棋 第1図 and its published line.
const char* const TUMECHU1 = "52奔 53獅 25歩 36歩, 13獅 24金 16玉 27と 38奔 28盲";
const char* const TUMECHU1_LINE = "24歩生<25 17玉<16 16奔<52 同玉<17 35獅<53";

// A Free King and a Gold against the bare king in the corner.
const char* const FREE_KING_44 = "32奔 44金, 11玉";
const char* const FREE_KING_34 = "32奔 34金, 11玉";

bool same_move(const Move& a, const Move& b) {
  return a.piece == b.piece && a.from == b.from && a.to == b.to && a.via == b.via &&
         (a.flags & MOVE_PROMOTES) == (b.flags & MOVE_PROMOTES);
}

// square text "fr" of the notation (file, rank as hexadecimal digits).
int sq(const char* text) {
  auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
  return square_of(digit(text[0]) - 1, digit(text[1]) - 1);
}

class LineCheckTest : public ::testing::Test {
 protected:
  SearchBench bench;
  BruteSearch brute;
  std::vector<Move> line;
  LineCheck check;

  // Reads the text as the line of the problem; -1 when it is refused.
  int read(const char* cells, int length, const char* text) {
    bench.set_up(cells, length);
    clear_intended_line();
    add_intended_line(text);
    line.assign(LC_MAX_PLIES, NO_MOVE);
    int n = read_intended_line(line.data(), length, false);
    line.resize(n > 0 ? n : 0);
    return n;
  }

  void run_check(const char* cells, int length, const char* text) {
    ASSERT_GT(read(cells, length, text), 0) << text;
    check_best_play_line(line.data(), (int)line.size(), nullptr, &check);
  }

  const LineFinding* finding(uint8_t kind, int ply, int from, int to) const {
    for (const LineFinding& f : check.findings)
      if (f.kind == kind && f.ply == ply && f.move.from == from && f.move.to == to) return &f;
    return nullptr;
  }

  // Plies 1..k of the line on the path, with their keys for the repetition test.
  void line_prefix(int k) {
    for (int i = 1; i <= k; i++) replay_ply(i, &line[i - 1]);
    for (int i = 0; i <= k; i++) note_keys(i);
  }
  void note_keys(int ply) {
    brute.akeys[ply] = path_positions[ply]->attacker_key;
    brute.dkeys[ply] = path_positions[ply]->defender_key;
  }

  // The plain search's shortest mate from the path's position at ply that
  // ends by ply end: its final ply, or -1.
  int brute_shortest(int ply, int end) {
    for (int e = ply; e <= end; e++) {
      if (!attacker_moves_at_ply(e) && e > ply) continue;
      brute.start(LONG_MAX);
      Position* p = path_positions[ply];
      bool mate = attacker_to_move(ply) ? brute.attacker_wins(p, e - ply) : brute.defender_loses(p, e - ply);
      if (mate) return e;
    }
    return -1;
  }

  // Every other move of every ply against the plain search: each finding the
  // check made is confirmed, and every move without one is shown to have none.
  void cross_check() {
    const int n = (int)line.size(), full = first_length;
    size_t expected = 0;
    for (int k = 1; k <= n; k++) {
      line_prefix(k - 1);
      const bool attacker = attacker_moves_at_ply(k);
      if (attacker && n - 2 >= k) {
        int early = brute_shortest(k - 1, n - 2);
        const LineFinding* f = nullptr;
        for (const LineFinding& g : check.findings)
          if (g.kind == LF_EARLY && g.ply == k) f = &g;
        EXPECT_EQ(f != nullptr, early >= 0) << "early mate from ply " << k;
        if (f && early >= 0) {
          EXPECT_EQ(f->length, early) << "early mate from ply " << k;
        }
        expected += early >= 0;
      }
      Move moves[LC_MAX_MOVES];
      int count = line_moves(k - 1, moves, LC_MAX_MOVES);
      for (int i = 0; i < count; i++) {
        if (same_move(moves[i], line[k - 1])) continue;
        replay_ply(k, &moves[i]);
        note_keys(k);
        int mate = brute_shortest(k, full);
        SCOPED_TRACE("ply " + std::to_string(k) + " move " + std::to_string(moves[i].from) + "-" +
                     std::to_string(moves[i].to));
        if (attacker) {
          const LineFinding* f = finding(LF_COOK, k, moves[i].from, moves[i].to);
          EXPECT_EQ(f != nullptr, mate >= 0);
          if (f && mate >= 0) {
            EXPECT_EQ(f->length, mate);
          }
          expected += mate >= 0;
        } else {
          EXPECT_EQ(finding(LF_ESCAPE, k, moves[i].from, moves[i].to) != nullptr, mate < 0);
          EXPECT_EQ(finding(LF_VARIATION, k, moves[i].from, moves[i].to) != nullptr, mate == n);
          EXPECT_EQ(finding(LF_LONGER, k, moves[i].from, moves[i].to) != nullptr, mate > n);
          expected += mate < 0 || mate >= n;
        }
      }
    }
    EXPECT_EQ(check.findings.size(), expected);
  }
};

// ---- Reading the line ------------------------------------------------------------

TEST_F(LineCheckTest, ReadsEveryFormTheReportPrints) {
  // The solution's short text, the same with the square for "同", the text
  // of the remarks, an annotation mark and the closing "まで" of a move list.
  const char* const FORMS[] = {
      "24歩生<25 17玉<16 16奔<52 同玉<17 35獅<53",
      "24歩生<25 17玉<16 16奔<52 16玉<17 35獅<53",
      "24歩生<25 17玉<16 16奔<52 16同玉<17 35獅<53",
      "24歩生<25　17玉<16 16奔<52! 同玉<17 35獅<53? まで 5手",
      // USI: squares "<file><rank letter>", rank a = 1; the Pawn's move
      // without "+" does not promote. Either notation, move by move.
      "2e2d 1f1g 5b1f 1g1f 5c3e",
      "2e2d 17玉<16 5b1f 同玉<17 5c3e",
  };
  std::vector<Move> first;
  for (const char* text : FORMS) {
    SCOPED_TRACE(text);
    ASSERT_EQ(read(TUMECHU1, 5, text), 5);
    if (first.empty()) first = line;
    for (int k = 0; k < 5; k++) EXPECT_TRUE(same_move(line[k], first[k])) << "ply " << k + 1;
  }
  // 24歩生<25: the pawn from 25 to 24, not promoting; 同玉<17: the king back to 16.
  EXPECT_EQ(first[0].from, sq("25"));
  EXPECT_EQ(first[0].to, sq("24"));
  EXPECT_EQ(first[0].flags & MOVE_PROMOTES, 0);
  EXPECT_EQ(first[3].from, sq("17"));
  EXPECT_EQ(first[3].to, sq("16"));
}

TEST_F(LineCheckTest, RefusesAMoveThatIsNotLegalThere) {
  // After 41奔<32 12玉<11 the Gold on 34 gives check only from 23.
  EXPECT_EQ(read(FREE_KING_34, 3, "41奔<32 12玉<11 13金<34"), -1);
  // A line longer than the problem.
  EXPECT_EQ(read(FREE_KING_34, 3, "41奔<32 22玉<11 23金<34 11玉<22"), -1);
  EXPECT_EQ(read(FREE_KING_34, 3, "   "), -1);
  // The same in USI: 23金<34 is 3d2c, 24金<34 would be 3d2d; 3d2c+ would
  // promote the Gold, which does not promote.
  ASSERT_EQ(read(FREE_KING_34, 3, "41奔<32 22玉<11 23金<34"), 3);
  const std::vector<Move> notation = line;
  ASSERT_EQ(read(FREE_KING_34, 3, "3b4a 1a2b 3d2c"), 3);
  for (int k = 0; k < 3; k++) EXPECT_TRUE(same_move(line[k], notation[k])) << "ply " << k + 1;
  EXPECT_EQ(read(FREE_KING_34, 3, "3b4a 1a2b 3d2d"), -1);
  EXPECT_EQ(read(FREE_KING_34, 3, "3b4a 1a2b 3d2c+"), -1);
  EXPECT_EQ(read(FREE_KING_34, 3, "3b4a 1a2b 3d4e2c"), -1);
}

// ---- The best-play check ---------------------------------------------------------

TEST_F(LineCheckTest, PublishedLineOfTumechu1IsSound) {
  run_check(TUMECHU1, 5, TUMECHU1_LINE);
  EXPECT_EQ(first_failure(&check), nullptr);
  // The report's main line is 24歩生<25 24-25獅<13 同奔<52 同玉<16 35獅<53
  // and its remarks name 34獅<13, 24同-34獅<13, 17玉<16 and 25獅<13 as
  // variations at ply 2: with the published 17玉<16 as the line, the other
  // four defences at ply 2 are its variations, each mated in five.
  struct Expected {
    const char* from;
    const char* via;
    const char* to;
  };
  const Expected variations[] = {{"13", "24", "25"}, {"13", "24", "34"}, {"13", nullptr, "25"},
                                 {"13", nullptr, "34"}};
  int found = 0;
  for (const LineFinding& f : check.findings) {
    ASSERT_EQ(f.kind, LF_VARIATION);
    EXPECT_EQ(f.ply, 2);
    EXPECT_EQ(f.length, 5);
    for (const Expected& e : variations)
      if (f.move.from == sq(e.from) && f.move.to == sq(e.to) &&
          f.move.via == (e.via ? sq(e.via) : NO_SQUARE))
        found++;
  }
  EXPECT_EQ(found, 4);
  EXPECT_EQ(check.findings.size(), 4u);
  cross_check();
}

TEST_F(LineCheckTest, ReportsMainLineOfTumechu1AgreesWithItsRemarks) {
  // The report's remarks on its main line: the cook 余詰：3手目〔12奔<52〕
  // and 最終手前変化〔17玉<16〕 (the king's other move at ply 4), besides the
  // four variations at ply 2.
  run_check(TUMECHU1, 5, "24歩生<25 24-25獅<13 同奔<52 同玉<16 35獅<53");
  const LineFinding* cook = finding(LF_COOK, 3, sq("52"), sq("12"));
  ASSERT_NE(cook, nullptr);
  EXPECT_EQ(cook->length, 5);
  EXPECT_EQ(first_failure(&check), cook);
  EXPECT_NE(finding(LF_VARIATION, 4, sq("16"), sq("17")), nullptr);
  EXPECT_NE(finding(LF_VARIATION, 2, sq("16"), sq("17")), nullptr);
  cross_check();
}

TEST_F(LineCheckTest, NamesTheDefenceThatEscapes) {
  // 41奔<32 checks along the first rank; the king may go to 22 or 12. The
  // line takes 22, where 33金 mates after 12玉. But 12玉<11 at ply 2 leaves
  // no mate in three, and at ply 4 the king takes the unguarded Gold
  // (33同玉<22): a lone Free King gives no mate in one.
  run_check(FREE_KING_44, 5, "41奔<32 22玉<11 33金<44 12玉<22 23金<33");
  const LineFinding* f = first_failure(&check);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->kind, LF_ESCAPE);
  EXPECT_EQ(f->ply, 2);
  EXPECT_EQ(f->move.from, sq("11"));
  EXPECT_EQ(f->move.to, sq("12"));
  EXPECT_EQ(f->length, 3);
  const LineFinding* capture = finding(LF_ESCAPE, 4, sq("22"), sq("33"));
  ASSERT_NE(capture, nullptr);
  EXPECT_EQ(capture->length, 1);
  cross_check();
}

TEST_F(LineCheckTest, NamesAnEarlyMateAndItsLength) {
  // With the Gold on 34, 41奔<32 22玉<11 23金<34 mates in three: 23 is
  // guarded by the Free King, and the Gold and the first rank cover every
  // other square. So the line of five has an early mate from ply 1, and from
  // ply 3, where 23金<34 mates at once (also a cook of 33金<34).
  run_check(FREE_KING_34, 5, "41奔<32 22玉<11 33金<34 12玉<22 23金<33");
  const LineFinding* f = first_failure(&check);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->kind, LF_EARLY);
  EXPECT_EQ(f->ply, 1);
  EXPECT_EQ(f->length, 3);
  const LineFinding* third = nullptr;
  for (const LineFinding& g : check.findings)
    if (g.kind == LF_EARLY && g.ply == 3) third = &g;
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(third->length, 3);
  EXPECT_EQ(third->move.from, sq("34"));
  EXPECT_EQ(third->move.to, sq("23"));
  ASSERT_NE(finding(LF_COOK, 3, sq("34"), sq("23")), nullptr);
  cross_check();
}

TEST_F(LineCheckTest, StartMateOfTheMainSearchGivesTheSameFindings) {
  // The plain search's shortest mate from the problem position ends at ply
  // 3 with 41奔<32; handed over as the main search's result, it stands for
  // the searches of ply 0, and every finding stays as searched.
  run_check(FREE_KING_34, 5, "41奔<32 22玉<11 33金<34 12玉<22 23金<33");
  const std::vector<LineFinding> searched = check.findings;
  line_prefix(0);
  ASSERT_EQ(brute_shortest(0, 5), 3);
  StartMate start{3, line[0]};
  check_best_play_line(line.data(), (int)line.size(), &start, &check);
  ASSERT_EQ(check.findings.size(), searched.size());
  for (size_t i = 0; i < searched.size(); i++) {
    EXPECT_EQ(check.findings[i].kind, searched[i].kind) << i;
    EXPECT_EQ(check.findings[i].ply, searched[i].ply) << i;
    EXPECT_EQ(check.findings[i].length, searched[i].length) << i;
    EXPECT_TRUE(same_move(check.findings[i].move, searched[i].move)) << i;
  }
  cross_check();
}

TEST_F(LineCheckTest, LineShorterThanTheProblem) {
  // The mate in three set as a mate in five: the other defence 12玉<11 is
  // mated in three as well (a variation), and the other first moves that
  // mate within five are cooks with their own lengths.
  run_check(FREE_KING_34, 5, "41奔<32 22玉<11 23金<34");
  EXPECT_NE(finding(LF_VARIATION, 2, sq("11"), sq("12")), nullptr);
  const LineFinding* cook = finding(LF_COOK, 1, sq("32"), sq("14"));
  ASSERT_NE(cook, nullptr);
  EXPECT_EQ(cook->length, 5);
  cross_check();
}

TEST_F(LineCheckTest, SaysWhenTheLineEndsInNoMate) {
  // After 31奔<32 12玉<11 22奔<31 the king takes the Free King on 22: its
  // other squares 11, 13, 21 and 23 are all covered by it.
  run_check(FREE_KING_34, 3, "31奔<32 12玉<11 22奔<31");
  ASSERT_EQ(check.findings.size(), 1u);
  EXPECT_EQ(check.findings[0].kind, LF_NOT_MATE);
  EXPECT_EQ(check.findings[0].ply, 3);
  ASSERT_EQ(check.escapes.size(), 1u);
  EXPECT_EQ(check.escapes[0].from, sq("12"));
  EXPECT_EQ(check.escapes[0].to, sq("22"));
}

// ---- Runs of the program ---------------------------------------------------------

using vorn_run::utf8;

const std::string SOURCE_DIR = VORN_SOURCE_DIR;
const std::string TUMECHU1_FILE = SOURCE_DIR + "/tests/data/line/tumechu1.txt";

struct LineRun {
  vorn_run::Result result;
  std::string file;  // the output file, in UTF-8
};

LineRun run_vorn(const std::vector<std::string>& args, const std::string& problem_text = "") {
  vorn_run::TempDir dir;
  if (!problem_text.empty()) vorn_run::write_file(dir / "p.txt", problem_text);
  LineRun run;
  run.result = vorn_run::run(dir.path(), VORN_BINARY, args);
  run.file = vorn_run::convert(vorn_run::read_file(dir / "VN000.VNO"), "CP932", "UTF-8");
  return run;
}

// The check's section, from its heading to the empty line after the verdict.
std::string section(const std::string& text) {
  size_t at = text.find(utf8("【作意検討】"));
  if (at == std::string::npos) return "";
  size_t end = text.find("\n\n", at);
  return text.substr(at, end == std::string::npos ? std::string::npos : end + 2 - at);
}

const std::string TUMECHU1_SECTION = utf8(
    "【作意検討】\n"
    "作意：24歩生<25 17玉<16 16奔<52 同玉<17 35獅<53 まで 5手\n"
    "変化：2手目〔24同-25獅<13〕以下 5手\n"
    "変化：2手目〔24同-34獅<13〕以下 5手\n"
    "変化：2手目〔25獅<13〕以下 5手\n"
    "変化：2手目〔34獅<13〕以下 5手\n"
    "本手順：24歩生<25 24-25獅<13 同奔<52 同玉<16 35獅<53 まで 5手\n"
    "作意は本手順と同手数の別手順です\n"
    "判定：作意成立\n\n");

TEST(LineCheckRun, SectionFollowsTheReportOnConsoleAndFile) {
  LineRun run = run_vorn({TUMECHU1_FILE, "/O", "--line", TUMECHU1_LINE});
  ASSERT_TRUE(run.result.exited);
  EXPECT_EQ(run.result.status, 0);
  EXPECT_EQ(section(run.result.out), TUMECHU1_SECTION);
  EXPECT_EQ(section(run.file), TUMECHU1_SECTION);
  // After the report's closing status, before the file's closing line.
  EXPECT_LT(run.result.out.find(utf8("検討完了")), run.result.out.find(utf8("【作意検討】")));
  EXPECT_LT(run.file.find(utf8("【作意検討】")), run.file.find(utf8("以上")));
}

TEST(LineCheckRun, LineFromUtf8ArgumentFileAndSLines) {
  LineRun from_utf8 = run_vorn({TUMECHU1_FILE, "--line", utf8(TUMECHU1_LINE)});
  EXPECT_EQ(section(from_utf8.result.out), TUMECHU1_SECTION);
  LineRun from_file = run_vorn({TUMECHU1_FILE, "--line-file", SOURCE_DIR + "/tests/data/line/tumechu1.line"});
  EXPECT_EQ(section(from_file.result.out), TUMECHU1_SECTION);
  // Every /S line adds its moves to the line; lower-case file digits stay.
  const std::string problem =
      "/S 24歩生<25 17玉<16 16奔<52\n"
      "/s 同玉<17 35獅<53\n"
      "#5\n52奔 53獅 25歩 36歩 ,\n13獅 24金 16玉 27と 38奔 28盲\n.\n";
  LineRun from_s = run_vorn({"p.txt"}, problem);
  EXPECT_EQ(section(from_s.result.out), TUMECHU1_SECTION);
}

TEST(LineCheckRun, RefusalNamesPlyTextAndThePiecesMoves) {
  const std::string problem = "#3\n32奔 34金 ,\n11玉\n.\n";
  LineRun run = run_vorn({"p.txt", "--line", "41奔<32 22玉<11 24金<34"}, problem);
  ASSERT_TRUE(run.result.exited);
  EXPECT_EQ(run.result.status, 1);
  // After 41奔<32 22玉<11 the Gold on 34 checks the king on 22 from 23 and 33.
  EXPECT_NE(run.result.err.find(utf8("▲作意手順 3手目〔24金<34〕は指せません...\n"
                                     "　その駒の指せる手：23金<34 33金<34\n\n")),
            std::string::npos)
      << run.result.err;
  EXPECT_EQ(section(run.result.out), "");
  // A USI text is answered in USI: the Gold on 3d checks from 2c and 3c.
  LineRun usi = run_vorn({"p.txt", "--line", "3b4a 1a2b 3d2d"}, problem);
  EXPECT_EQ(usi.result.status, 1);
  EXPECT_NE(usi.result.err.find(utf8("▲作意手順 3手目〔3d2d〕は指せません...\n"
                                     "　その駒の指せる手：3d2c 3d3c\n\n")),
            std::string::npos)
      << usi.result.err;
  // Refused before the search: nothing of a search on the console, whose
  // open statistics line is ended before the message.
  EXPECT_EQ(run.result.out.find(utf8("手詰")), std::string::npos) << run.result.out;
  EXPECT_EQ(run.result.out.find(utf8("検討完了")), std::string::npos);
  EXPECT_EQ(run.result.err.rfind(utf8("▲作意手順"), 0), 0u) << run.result.err;
  ASSERT_GE(run.result.out.size(), 2u);
  EXPECT_EQ(run.result.out.substr(run.result.out.size() - 2), "\n\n");
  // A helpmate's line is read before its search as well.
  LineRun help = run_vorn({SOURCE_DIR + "/examples/helpmate3.txt", "--line", "11鷲<14 32玉<21 33金<43"});
  EXPECT_EQ(help.result.status, 1);
  EXPECT_NE(help.result.err.find(utf8("▲作意手順 3手目〔33金<43〕は指せません...\n"
                                      "　その駒の指せる手：なし\n\n")),
            std::string::npos)
      << help.result.err;
  EXPECT_EQ(help.result.out.find(utf8("検出解数：1")), std::string::npos) << help.result.out;
  LineRun missing = run_vorn({"p.txt", "--line"}, problem);
  EXPECT_EQ(missing.result.status, 1);
}

TEST(LineCheckRun, FailingLinesAndTheirVerdicts) {
  const std::string problem = "#3\n32奔 34金 ,\n11玉\n.\n";
  LineRun not_mate = run_vorn({"p.txt", "--line", "31奔<32 12玉<11 22奔<31"}, problem);
  EXPECT_EQ(section(not_mate.result.out),
            utf8("【作意検討】\n"
                 "作意：31奔<32 12玉<11 22奔<31 まで 3手\n"
                 "不詰：3手目で詰みません　受方の逃れ：同玉<12\n"
                 "本手順：41奔<32 22玉<11 23金<34 まで 3手\n"
                 "判定：作意不成立（3手目で詰んでいない）\n\n"));
  const std::string escape = "#5\n32奔 44金 ,\n11玉\n.\n";
  LineRun escaped = run_vorn({"p.txt", "--line", "41奔<32 22玉<11 33金<44 12玉<22 23金<33"}, escape);
  EXPECT_EQ(section(escaped.result.out),
            utf8("【作意検討】\n"
                 "作意：41奔<32 22玉<11 33金<44 12玉<22 23金<33 まで 5手\n"
                 "逃れ：2手目〔12玉<11〕 残り3手で詰みません\n"
                 "逃れ：4手目〔33同玉<22〕 残り1手で詰みません\n"
                 "変化：4手目〔13玉<22〕以下 5手\n"
                 "判定：作意不成立（2手目〔12玉<11〕で逃れ）\n\n"));
}

TEST(LineCheckRun, EarlyMateFromTheStartIsTheReportsMainLine) {
  // The five-ply line has a mate in three from the start (the unit tests
  // show it by the plain search); the check takes it from the main search,
  // so its first move is the report's main line's.
  const std::string problem = "#5\n32奔 34金 ,\n11玉\n.\n";
  LineRun run = run_vorn({"p.txt", "--line", "41奔<32 22玉<11 33金<34 12玉<22 23金<33"}, problem);
  const std::string text = section(run.result.out);
  const std::string main_head = utf8("本手順：");
  size_t at = text.find(main_head);
  ASSERT_NE(at, std::string::npos) << text;
  const std::string first = text.substr(at + main_head.size(), text.find(' ', at) - at - main_head.size());
  EXPECT_NE(text.find(utf8("早詰：1手目〔") + first + utf8("〕以下 3手\n")), std::string::npos) << text;
  EXPECT_NE(text.find(utf8("判定：作意不成立（1手目〔") + first + utf8("〕以下 3手の早詰）\n")), std::string::npos)
      << text;
}

TEST(LineCheckRun, HelpmateLineAmongTheSolutions) {
  const std::string help = SOURCE_DIR + "/examples/helpmate3.txt";
  LineRun run = run_vorn({help, "--line", "11鷲<14 32玉<21 33金<44"});
  EXPECT_EQ(section(run.result.out),
            utf8("【作意検討】\n"
                 "作意：11鷲<14 32玉<21 33金<44 まで 3手\n"
                 "判定：作意は解に含まれます（別解 0）\n\n"));
  // 11鷲<14 同玉<21: the king takes the Eagle, and the line ends with the
  // defender's move; the one solution is listed beside it.
  LineRun other = run_vorn({help, "--line", "11鷲<14 同玉<21"});
  EXPECT_EQ(section(other.result.out),
            utf8("【作意検討】\n"
                 "作意：11鷲<14 同玉<21 まで 2手\n"
                 "不詰：2手目で詰みません\n"
                 "別解：11鷲<14 32玉<21 33金<44 まで 3手\n"
                 "判定：作意は解に含まれません\n\n"));
}

TEST(LineCheckRun, NoSectionWithoutALine) {
  LineRun run = run_vorn({TUMECHU1_FILE});
  EXPECT_EQ(section(run.result.out), "");
  EXPECT_EQ(run.result.out.find(utf8("作意")), std::string::npos);
}

// The published line in the comment of a problem file of the shared set.
std::string published_line(const std::string& path) {
  std::ifstream in(path);
  const std::string head = "; published solution";
  for (std::string text; std::getline(in, text);) {
    if (text.rfind(head, 0) != 0) continue;
    size_t colon = text.find(": ");
    return colon == std::string::npos ? "" : text.substr(colon + 2);
  }
  return "";
}

// The refusal of the text after a line: the line's last ply as the refused
// ply's predecessor, or the length it went beyond.
std::string refusal_after(const std::string& err) {
  size_t at = err.find(utf8("▲作意手順"));
  return at == std::string::npos ? "" : err.substr(at);
}

// The published USI line of every problem beside its file reads as its
// published line in our notation: both read to the problem's length (a move
// more is refused as one too many), or, for kinu19, both stop at ply 7,
// where the promoted Kirin may not take the guarded Lion, listing the same
// number of moves of that piece. Both are refused before any search.
TEST(LineCheckRun, PublishedUsiLinesReadAsThePublishedLines) {
  const std::string data = SOURCE_DIR + "/tests/data/sfen/";
  std::ifstream in(data + "sfen.tsv");
  int rows = 0;
  for (std::string text; std::getline(in, text);) {
    if (text.empty() || text[0] == '#') continue;
    std::istringstream fields(text);
    std::string name, sfen, usi, file;
    std::getline(fields, name, '\t');
    std::getline(fields, sfen, '\t');
    std::getline(fields, usi, '\t');
    std::getline(fields, file, '\t');
    SCOPED_TRACE(name);
    rows++;
    const std::string problem = data + file;
    std::string notation = published_line(problem);
    if (name == "kinu19") notation.replace(notation.find('?'), 1, "");
    std::istringstream words(usi);
    int plies = 0;
    for (std::string w; words >> w;) plies++;
    LineRun by_usi = run_vorn({problem, "--line", usi + " 1a1a"});
    LineRun by_notation = run_vorn({problem, "--line", notation + " 1a1a"});
    EXPECT_EQ(by_usi.result.status, 1);
    EXPECT_EQ(by_notation.result.status, 1);
    EXPECT_EQ(by_usi.result.out.find(utf8("手詰")), std::string::npos);
    const std::string u = refusal_after(by_usi.result.err), s = refusal_after(by_notation.result.err);
    if (name != "kinu19") {
      const std::string beyond = utf8("▲作意手順が") + std::to_string(plies) + utf8("手を超えています...\n\n");
      EXPECT_EQ(u, beyond);
      EXPECT_EQ(s, beyond);
      continue;
    }
    EXPECT_EQ(u.rfind(utf8("▲作意手順 7手目〔4e6e〕は指せません...\n　その駒の指せる手："), 0), 0u) << u;
    EXPECT_EQ(s.rfind(utf8("▲作意手順 7手目〔65師<45〕は指せません...\n　その駒の指せる手："), 0), 0u) << s;
    auto count = [](const std::string& refusal) {
      const std::string list = refusal.substr(refusal.find(utf8("：")));
      return std::count(list.begin(), list.end(), ' ') + 1;
    };
    EXPECT_EQ(count(u), count(s)) << u << s;
    EXPECT_EQ(u.find("4e6e", u.find(utf8("："))), std::string::npos);
  }
  EXPECT_EQ(rows, 10);
}

// tumechu18's published line, 127 plies on one line of 1,181 bytes, read
// from a line file whole: a move more is refused as one too many, before
// the search of some minutes would start.
TEST(LineCheckRun, LongLineOfALineFileReadsWhole) {
  const std::string problem = SOURCE_DIR + "/tests/data/sfen/problems/tumechu18.txt";
  const std::string line = published_line(problem);
  ASSERT_GT(line.size(), 1100u);
  vorn_run::TempDir dir;
  vorn_run::write_file(dir / "line.txt", line + " 1a1a\n");
  LineRun run = run_vorn({problem, "--line-file", dir / "line.txt"});
  EXPECT_EQ(run.result.status, 1);
  EXPECT_EQ(refusal_after(run.result.err), utf8("▲作意手順が127手を超えています...\n\n"));
}

// The interrupt signal during the check stops the run as it stops the
// search: the stop message, exit status 9, no section. kinu25's check of its 37-ply line
// runs for minutes after a plain run of some twenty seconds.
TEST(LineCheckRunSlow, InterruptSignalStopsTheCheck) {
  const std::string problem = SOURCE_DIR + "/tests/data/line/long/kinu25.txt";
  const std::string line = published_line(problem);
  ASSERT_FALSE(line.empty());
  vorn_run::TempDir dir;
  pty_session::Session s;
  if (!s.open_terminal()) GTEST_SKIP() << "no pseudo-terminal";
  ASSERT_TRUE(s.start_program(VORN_BINARY, dir.path(), {problem, "--line", line}, 3000000000ull));
  ASSERT_NE(s.wait_for(utf8("作意手順を検討します"), 0, 300), std::string::npos) << s.console();
  s.pump(2000);
  kill(s.pid(), SIGINT);
  ASSERT_TRUE(s.wait_end(30));
  EXPECT_TRUE(s.exited_with(9)) << s.err;
  std::string console = s.console();
  EXPECT_NE(console.find(utf8("●シグナル受信 - SIGINT...\n●中断...")), std::string::npos) << console;
  EXPECT_EQ(console.find(utf8("【作意検討】")), std::string::npos);
}

}  // namespace
