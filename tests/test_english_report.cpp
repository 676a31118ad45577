// The report in English: with an English locale and no --lang, every
// example and every classic problem gives a report whose only Japanese is
// the problem file's own title and comments; and the texts around the
// moves (the closing of a move list, the trace and listing, the pause and
// its times, a batch problem's source, the page's labels, why a file or
// the memory fails) each in their English form. The console text is the
// UTF-8 the console writer gives it, the output file is Shift-JIS; both
// are compared in UTF-8. Literals of this file are Shift-JIS unless u8.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "interrupt.h"
#include "messages.h"
#include "vorn_run.h"

namespace {

using vorn_run::utf8;
using vorn_run::write_file;

const std::vector<std::string> ENGLISH_LOCALE = {"LC_ALL=", "LC_MESSAGES=", "LANG=en_US.UTF-8"};

// The code point of the UTF-8 character at text[*at], moving *at past it.
char32_t next_code_point(const std::string& text, size_t* at) {
  const unsigned char c = (unsigned char)text[*at];
  int extra = c >= 0xf0 ? 3 : c >= 0xe0 ? 2 : c >= 0xc0 ? 1 : 0;
  char32_t point = extra == 3 ? c & 0x07 : extra == 2 ? c & 0x0f : extra == 1 ? c & 0x1f : c;
  (*at)++;
  for (; extra > 0 && *at < text.size(); extra--) point = (point << 6) | ((unsigned char)text[(*at)++] & 0x3f);
  return point;
}

// Kana, kanji, the Japanese punctuation and brackets, and the full-width
// forms; the marks that open messages (★◆▲☆◇○●) are none of them.
bool japanese_point(char32_t c) {
  return (c >= 0x3000 && c <= 0x30ff) || (c >= 0x3400 && c <= 0x9fff) || (c >= 0xf900 && c <= 0xfaff) ||
         (c >= 0xff00 && c <= 0xffef);
}

bool has_japanese(const std::string& text) {
  for (size_t at = 0; at < text.size();)
    if (japanese_point(next_code_point(text, &at))) return true;
  return false;
}

// The texts of a problem file (UTF-8) that the report may show as they
// are: each comment, and each title between its delimiters.
std::vector<std::string> own_texts(const std::string& problem) {
  std::vector<std::string> texts;
  const std::vector<std::pair<std::string, std::string>> delimiters = {
      {utf8(u8"「"), utf8(u8"」")}, {utf8(u8"『"), utf8(u8"』")}, {"\"", "\""}};
  for (const std::string& line : vorn_run::split_lines(problem)) {
    const size_t semicolon = line.find(';');
    if (semicolon != std::string::npos) {
      std::string comment = line.substr(semicolon + 1);
      comment.erase(0, comment.find_first_not_of(' '));
      if (!comment.empty()) texts.push_back(comment);
    }
    for (const auto& [open, close] : delimiters) {
      const size_t from = line.find(open);
      const size_t to = from == std::string::npos ? from : line.find(close, from + open.size());
      if (to != std::string::npos && to > from + open.size())
        texts.push_back(line.substr(from + open.size(), to - from - open.size()));
    }
  }
  // The longest first, so that a text holding another is taken whole.
  std::sort(texts.begin(), texts.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  return texts;
}

// The lines of a report that hold Japanese once the problem's own texts
// are taken out of them.
std::vector<std::string> japanese_lines(const std::string& report, const std::vector<std::string>& own) {
  std::vector<std::string> found;
  for (const std::string& line : vorn_run::split_lines(report)) {
    std::string rest = line;
    for (const std::string& text : own)
      for (size_t at = rest.find(text); at != std::string::npos; at = rest.find(text)) rest.erase(at, text.size());
    if (has_japanese(rest)) found.push_back(line);
  }
  return found;
}

TEST(EnglishCheck, SeesJapaneseOutsideTheProblemsOwnTexts) {
  EXPECT_FALSE(has_japanese(utf8(u8"★Memory allocation error: nodes...  ◆▲☆◇○● (end) [deepen]")));
  for (const char8_t* text : {u8"まで", u8"カ", u8"一", u8"【", u8"〔", u8"、", u8"ｃ", u8"Ａ", u8"・", u8"玉"})
    EXPECT_TRUE(has_japanese(utf8(text))) << utf8(text);
  const std::string problem = utf8(u8"; 三手詰の例\n「三手詰」\n#3\n53と , 32玉\n.\n");
  const std::vector<std::string> own = own_texts(problem);
  EXPECT_EQ(own, (std::vector<std::string>{utf8(u8"三手詰の例"), utf8(u8"三手詰")}));
  const std::string report = utf8(u8"三手詰\nChu Shogi best-play mate in 3\n三手詰の例\n 1 三手詰 #3\n3 moves まで\n詰上図\n");
  EXPECT_EQ(japanese_lines(report, own), (std::vector<std::string>{utf8(u8"3 moves まで"), utf8(u8"詰上図")}));
}

// A problem and how long it may run: the three long classics and kinu25
// stop at a memory limit, so that their stop is shown in English too.
// How a run of the set ends: whole, by its memory limit, or by a SIGINT
// after a few seconds (the long problems, which a small limit no longer
// stops: the search sweeps its nodes and goes on).
enum class Stop { NONE, MEMORY, INTERRUPT };

struct Problem {
  std::string path;  // relative to the sources
  std::vector<std::string> options;
  Stop stop = Stop::NONE;
};

std::vector<std::string> text_files(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir((std::string(VORN_SOURCE_DIR) + "/" + dir).c_str())) {
    while (dirent* entry = readdir(d)) {
      const std::string name = entry->d_name;
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".txt") == 0) names.push_back(dir + "/" + name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

const std::vector<Problem>& problems() {
  static const std::vector<Problem> list = [] {
    std::vector<Problem> all;
    for (const std::string& path : text_files("examples")) all.push_back({path, {}});
    for (const std::string& path : text_files("tests/data/sfen/problems")) {
      auto named = [&path](const char* name) { return path.find(name) != std::string::npos; };
      if (named("tumechu17"))
        all.push_back({path, {"--memory=8M"}, Stop::MEMORY});
      else if (named("tumechu18") || named("tumechu85") || named("kinu25"))
        all.push_back({path, {}, Stop::INTERRUPT});
      else
        all.push_back({path, {}});
    }
    return all;
  }();
  return list;
}

TEST(EnglishReportSet, HoldsTheExamplesAndTheTenClassics) {
  EXPECT_EQ(text_files("tests/data/sfen/problems").size(), 10u);
  EXPECT_GE(text_files("examples").size(), 20u);
}

void PrintTo(const Problem& p, std::ostream* os) { *os << p.path; }

class EnglishReport : public ::testing::TestWithParam<Problem> {};

// The console (standard output and error) and the output file of a run
// in an English locale without --lang: no Japanese outside the problem's
// title and comments. A run stopped by its memory limit or by Ctrl+C says
// so in English.
TEST_P(EnglishReport, HasNoJapaneseOutsideTheProblemsOwnTexts) {
  const Problem& p = GetParam();
  vorn_run::TempDir dir;
  std::vector<std::string> args = {std::string(VORN_SOURCE_DIR) + "/" + p.path, "/Oreport.txt"};
  args.insert(args.end(), p.options.begin(), p.options.end());
  vorn_run::Limits limits;
  if (p.stop == Stop::INTERRUPT) limits.interrupt_seconds = 3;
  vorn_run::Result r = vorn_run::run(dir.path(), VORN_BINARY, args, limits, ENGLISH_LOCALE);
  ASSERT_TRUE(r.exited) << r.err;
  const std::vector<std::string> own = own_texts(vorn_run::read_file(std::string(VORN_SOURCE_DIR) + "/" + p.path));
  const std::string file = utf8(vorn_run::read_file(dir / "report.txt"));
  if (p.stop == Stop::NONE) {
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(file.ends_with("\nEnd\n\n")) << file.substr(file.size() > 200 ? file.size() - 200 : 0);
  } else if (p.stop == Stop::MEMORY) {
    EXPECT_EQ(r.status, 9) << r.err;
    EXPECT_NE(r.out.find("\xE2\x97\x8F" "Signal received - MEMSHORT...\n" "\xE2\x97\x8F" "Stopped...\n"), std::string::npos);
    EXPECT_TRUE(std::regex_search(r.err, std::regex("\xE2\x98\x85" "Memory allocation error: [a-z ]+\\.\\.\\.\n"
                                                    "Free: 8MB  needed: [0-9,]+MB\n"
                                                    "A sweep freed [0-9,]+ nodes \\([0-9,]+ needed to go on\\)\n")))
        << r.err;
    EXPECT_TRUE(std::regex_search(r.out, std::regex("\nReclaimed: [0-9,]+ sweeps \\([0-9,]+ nodes freed\\)\n"))) << r.out;
  } else {
    EXPECT_EQ(r.status, 9) << r.err;
    EXPECT_NE(r.out.find("\xE2\x97\x8F" "Signal received - SIGINT...\n" "\xE2\x97\x8F" "Stopped...\n"), std::string::npos)
        << r.out;
  }
  for (const std::string* text : {(const std::string*)&r.out, (const std::string*)&r.err, &file}) {
    const std::vector<std::string> lines = japanese_lines(*text, own);
    std::string shown;
    for (size_t i = 0; i < lines.size() && i < 12; i++) shown += lines[i] + "\n";
    EXPECT_TRUE(lines.empty()) << lines.size() << " lines with Japanese, the first:\n" << shown;
  }
}

std::string problem_name(const ::testing::TestParamInfo<Problem>& info) {
  std::string path = info.param.path, name;
  const std::string dir = path.substr(0, path.rfind('/'));
  for (char c : (dir == "examples" ? "" : std::string("classic_")) + path.substr(path.rfind('/') + 1, path.size() - path.rfind('/') - 5))
    if (isalnum((unsigned char)c)) name += c;
  return name;
}

INSTANTIATE_TEST_SUITE_P(Problems, EnglishReport, ::testing::ValuesIn(problems()), problem_name);

}  // namespace

namespace {

using vorn_run::utf8;
using vorn_run::write_file;

// ---- The texts around the moves ----------------------------------------------------

TEST(EnglishTimeText, DurationForm) {
  struct Case {
    time_t seconds;
    const char* text;
  };
  const Case cases[] = {{0, "0s"},          {5, "5s"},          {59, "59s"},         {60, "1m00s"},
                        {90, "1m30s"},      {3599, "59m59s"},   {3600, "1h00m00s"},  {3725, "1h02m05s"},
                        {36061, "10h01m01s"}, {90000, "25h00m00s"}};
  ui_language = LANG_EN;
  for (const Case& c : cases) EXPECT_STREQ(time_text(c.seconds, 1), c.text) << c.seconds;
  ui_language = LANG_JA;
  EXPECT_STREQ(time_text(90, 1), "1分30秒");
}

// Every work area the sources name (a literal ending in 領域) has its
// English name among the catalogue's AREA entries, which the message of a
// failed allocation finds by the Japanese name.
TEST(EnglishAreaNames, EveryAreaOfTheSourcesHasOne) {
  std::set<std::string> names;
  static const std::regex literal("\"([^\"\n]*" + utf8(u8"領域") + ")\"");
  for (const auto& entry : std::filesystem::recursive_directory_iterator(std::string(VORN_SOURCE_DIR) + "/src")) {
    const std::string text = vorn_run::read_file(entry.path().string());
    for (std::sregex_iterator i(text.begin(), text.end(), literal), end; i != end; ++i) names.insert((*i)[1].str());
  }
  // The areas of the node, position, escape and line tables, the move
  // tables and the files: the scan must find them all.
  EXPECT_GE(names.size(), 23u);
  for (const std::string& name : names) {
    const std::string sjis = vorn_run::convert(name, "UTF-8", "CP932");
    ui_language = LANG_EN;
    const std::string english = msg_of_japanese(sjis.c_str(), MSG_AREA_HASH_BOARDS, MSG_AREA_INPUT_FILE);
    ui_language = LANG_JA;
    EXPECT_NE(english, sjis) << name;
    EXPECT_FALSE(has_japanese(english)) << name;
    EXPECT_EQ(msg_of_japanese(sjis.c_str(), MSG_AREA_HASH_BOARDS, MSG_AREA_INPUT_FILE), sjis) << name;
  }
  ui_language = LANG_EN;
  EXPECT_STREQ(msg_of_japanese("no such area", MSG_AREA_HASH_BOARDS, MSG_AREA_INPUT_FILE), "no such area");
  ui_language = LANG_JA;
}

vorn_run::Result run_en(const vorn_run::TempDir& dir, const std::vector<std::string>& args) {
  std::vector<std::string> all{"--lang", "en"};
  all.insert(all.end(), args.begin(), args.end());
  return vorn_run::run(dir.path(), VORN_BINARY, all);
}

std::string source(const char* path) { return std::string(VORN_SOURCE_DIR) + "/" + path; }

size_t matches(const std::string& text, const std::string& pattern) {
  const std::regex re(pattern);
  return (size_t)std::distance(std::sregex_iterator(text.begin(), text.end(), re), std::sregex_iterator());
}

// The closing of a move list gives its length in moves in brackets, "move"
// for one;
// the long move texts of /XC end the last one with "(end)"; the listing of
// /T marks a mate and ends with the trace's end; the trace of /XX1 names
// its nodes in brackets; the output file ends with "End".
TEST(EnglishTexts, AroundTheMoves) {
  struct Case {
    const char* problem;
    std::vector<std::string> options;
    std::string pattern;  // in the console text, or the output file's when it names one
    size_t count;
    bool in_file;
  };
  const Case cases[] = {
      {"examples/mate1.txt", {}, "\n[^\n]+ \\(1 move\\)\n\n", 1, false},
      {"examples/mate3.txt", {}, "\n[^\n]+ \\(3 moves\\)\n\n", 1, false},
      {"examples/helpmate4.txt", {}, "\n[^\n]+ \\(4 moves\\)\n\n", 1, false},
      {"examples/mate3.txt", {"/XC"}, " \\(3 moves\\)\n\n[^\n]+\n[^\n]+\n[^\n]+ \\(end\\)\n\n", 1, false},
      {"examples/helpmate3.txt", {"/T3"}, "\n {7}4: \\*\\*\\* mate \\*\\*\\*\n", 1, false},
      {"examples/helpmate3.txt", {"/T3"}, "  Trace ended\n\n", 1, false},
      {"examples/mate3.txt", {"/XX1", "/Oout.txt"}, "\n\\[deepen\\]\n", 11, true},
      {"examples/mate3.txt", {"/XX1", "/Oout.txt"}, "\n\\[return\\]\n", 10, true},
      {"examples/mate3.txt", {"/Oout.txt"}, "  Check complete\n\nEnd\n\n$", 1, true},
  };
  for (const Case& c : cases) {
    vorn_run::TempDir dir;
    std::vector<std::string> args{source(c.problem)};
    args.insert(args.end(), c.options.begin(), c.options.end());
    vorn_run::Result r = run_en(dir, args);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string text = c.in_file ? utf8(vorn_run::read_file(dir / "out.txt")) : r.out;
    EXPECT_EQ(matches(text, c.pattern), c.count) << c.problem << " " << c.pattern << "\n" << text;
    for (const char8_t* word : {u8"まで", u8"ここまで", u8"【", u8"トレース終了", u8"以上", u8"*** 詰"})
      EXPECT_EQ(text.find(utf8(word)), std::string::npos) << c.problem << " " << utf8(word);
  }
}

// A line of the English report, its closing whole or cut after the count
// ("(3"), pasted as the intended line replays as the main line.
TEST(EnglishTexts, TheIntendedLineEndsAtTheEnglishClosing) {
  for (const char* problem : {"examples/mate1.txt", "examples/mate3.txt", "examples/kinu01.txt"}) {
    vorn_run::TempDir dir;
    vorn_run::Result report = run_en(dir, {source(problem)});
    std::smatch line;
    ASSERT_TRUE(std::regex_search(report.out, line, std::regex("\n([^\n]+ \\([0-9]+ moves?\\))\n\n"))) << report.out;
    for (const std::string& text : {line[1].str(), line[1].str().substr(0, line[1].str().rfind(' '))}) {
      vorn_run::Result check = run_en(dir, {source(problem), "--line", text});
      EXPECT_EQ(check.status, 0) << problem << " " << text << "\n" << check.err;
      EXPECT_NE(check.out.find("\nVerdict: the intended line is sound\n"), std::string::npos)
          << problem << " " << text << "\n" << check.out;
    }
  }
}

// The English page draws the board as the English diagram does: the
// pieces by their abbreviations (in capitals, the board turning the
// defender's), the files 1 to 12 (file 1 first, as the squares count) and
// the ranks a to l. pit3 has the attacker's Free
// King on 4e (file 4, rank 5: square 3 * 12 + 4), the defender's King on 1a
// (square 0) and pits on 4a and 1c.
TEST(EnglishTexts, PageBoardInEnglish) {
  vorn_run::TempDir dir;
  vorn_run::Result r = run_en(dir, {source("examples/pit3.txt"), "--html", "p.html"});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string page = vorn_run::read_file(dir / "p.html");
  EXPECT_NE(page.find("\"files\":[\"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\",\"8\",\"9\",\"10\",\"11\",\"12\"]"),
            std::string::npos);
  EXPECT_NE(page.find("\"ranks\":[\"a\",\"b\",\"c\",\"d\",\"e\",\"f\",\"g\",\"h\",\"i\",\"j\",\"k\",\"l\"]"),
            std::string::npos);
  const size_t start = page.find("\"start\":[");
  ASSERT_NE(start, std::string::npos);
  const std::string cells = page.substr(start, page.find("]]", start) + 2 - start);
  EXPECT_NE(cells.find("[40,\"a\",\"FK\",0]"), std::string::npos) << cells;
  EXPECT_NE(cells.find("[0,\"d\",\"K\",0]"), std::string::npos) << cells;
  EXPECT_EQ(matches(cells, "\\[(36|2),\"p\",\"\\(\\)\",0\\]"), 2u) << cells;
  EXPECT_FALSE(has_japanese(cells)) << cells;
}

// A problem of a batch list is named by its list line in the summary and
// on the index page; the pages are English, with the labels of their move
// lists and of the intended line's check.
TEST(EnglishTexts, BatchSourceAndPageLabels) {
  vorn_run::TempDir dir;
  write_file(dir / "list.txt", "\"a\"\n32奔 34金 , 11玉 #3\n\"b\"\n55金 , 51金 #1\n");
  vorn_run::Result batch = run_en(dir, {"list.txt", "/EBATCH", "--html", "b.html"});
  EXPECT_EQ(matches(batch.out, "\n   1  list line 2 +a +#3 +checked +3  sound "), 1u) << batch.out;
  EXPECT_EQ(matches(batch.out, "\n   2  list line 4 +b +#1 +refused "), 1u) << batch.out;
  const std::string index = vorn_run::read_file(dir / "b.html");
  EXPECT_NE(index.find("<html lang=\"en\">"), std::string::npos) << index;
  EXPECT_NE(index.find("<tr><th>#</th><th>Problem</th><th>Input</th><th>Result</th><th>Status</th></tr>"),
            std::string::npos)
      << index;
  EXPECT_EQ(matches(index, "<td>list line 2</td><td>[a-z-]+</td><td>checked</td>"), 1u) << index;
  const std::string best = vorn_run::read_file(dir / "b-1.html");
  EXPECT_NE(best.find("<h2>Main line</h2>"), std::string::npos);
  EXPECT_NE(best.find("<p class=\"end\">(3 moves)</p>"), std::string::npos);

  vorn_run::Result help = run_en(dir, {source("examples/helpmate4.txt"), "--html", "h.html"});
  EXPECT_EQ(help.status, 0) << help.err;
  const std::string page = vorn_run::read_file(dir / "h.html");
  EXPECT_NE(page.find("<h2>Solution 1</h2>"), std::string::npos);

  vorn_run::Result check = run_en(dir, {source("examples/mate3.txt"), "--html", "c.html", "--line", "14獅<26 41玉<32 33獅<14"});
  EXPECT_EQ(check.status, 0) << check.err;
  const std::string checked = vorn_run::read_file(dir / "c.html");
  EXPECT_NE(checked.find("<h2>[Intended line]</h2>"), std::string::npos);
  EXPECT_NE(checked.find("<h2>Intended</h2>"), std::string::npos);
  for (const std::string* p : {&index, &best, &page, &checked})
    for (const char8_t* word : {u8"手順", u8"まで", u8"作意", u8"リスト", u8"問題", u8"状態", u8"検討完了", u8"lang=\"ja\""})
      EXPECT_EQ(p->find(utf8(word)), std::string::npos) << utf8(word);
}

// Why an input file cannot be read, and which work area the memory limit
// refused with the memory free and needed.
TEST(EnglishTexts, OpenReasonsAndWorkAreas) {
  vorn_run::TempDir dir;
  write_file(dir / "empty.txt", "");
  std::filesystem::create_directory(dir / "folder");
  write_file(dir / "binary.txt", std::string("#1\n55\0金 , 51玉\n.\n", 18));
  struct Case {
    const char* file;
    const char* reason;
  };
  for (const Case& c : {Case{"empty.txt", "an empty file"}, Case{"folder", "a directory"}, Case{"binary.txt", "a binary file"}}) {
    vorn_run::Result r = run_en(dir, {c.file});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("\xE2\x97\x86" "Input file \"" + std::string(c.file) + "\" open error (" + c.reason + ")...\n\n"),
              std::string::npos)
        << r.err;
  }
  vorn_run::Result r = run_en(dir, {source("tests/data/sfen/problems/tumechu17.txt"), "--memory=8M"});
  EXPECT_EQ(r.status, 9);
  EXPECT_EQ(matches(r.err, "^\n\n\xE2\x98\x85" "Memory allocation error: nodes\\.\\.\\.\nFree: 8MB  needed: [0-9,]+MB\n"
                           "A sweep freed [0-9,]+ nodes \\([0-9,]+ needed to go on\\)\n\n$"),
            1u)
      << r.err;
}

}  // namespace
