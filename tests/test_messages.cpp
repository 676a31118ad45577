// The message catalogue and the choice of the language: every Japanese
// text has an English form with the same mark (or none) and the same
// printf arguments; --lang and the locale rule; runs of the built program whose
// messages are printed in English. String literals are Shift-JIS at run
// time, as the catalogue's texts are; the program's console text is
// compared in the UTF-8 form the console writer gives it under LC_ALL=C.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "messages.h"
#include "sjis.h"
#include "vorn_run.h"

namespace {

using vorn_run::utf8;
using vorn_run::write_file;

const char* const MARKS[] = {"★", "◆", "▲", "☆", "◇", "○", "●"};

// The text after the newlines that open it.
std::string after_newlines(const char* text) {
  std::string s = text;
  return s.substr(s.find_first_not_of('\n') == std::string::npos ? s.size() : s.find_first_not_of('\n'));
}

// The mark a text opens with (after its newlines), or "".
std::string opening_mark(const char* text) {
  std::string body = after_newlines(text);
  for (const char* mark : MARKS)
    if (body.rfind(mark, 0) == 0) return mark;
  return "";
}

// The double-byte characters of a Shift-JIS text that are not marks.
std::vector<std::string> japanese_characters(const char* text) {
  std::vector<std::string> found;
  for (const unsigned char* p = (const unsigned char*)text; *p; p++) {
    if (*p < 0x80) continue;
    std::string c(1, (char)*p);
    if (is_sjis_lead(*p) && p[1]) c += (char)*++p;
    bool mark = false;
    for (const char* m : MARKS) mark |= c == m;
    if (!mark) found.push_back(c);
  }
  return found;
}

// The printf conversions of a text in order ("%d", "%s", "%*s" ...).
std::vector<std::string> conversions(const char* text) {
  std::vector<std::string> found;
  for (const char* p = text; *p; p++) {
    if (*p != '%') continue;
    if (p[1] == '%') {
      p++;
      continue;
    }
    std::string c = "%";
    while (*++p && strchr("-+ #0123456789.*l", *p)) c += *p;
    c += *p;
    found.push_back(c);
    if (!*p) break;
  }
  return found;
}

TEST(MessageCatalogue, EveryJapaneseTextHasAnEnglishForm) {
  for (int id = 0; id < MSG_COUNT; id++) {
    const MessageText& text = message_table[id];
    ASSERT_NE(text.ja, nullptr) << id;
    ASSERT_NE(text.en, nullptr) << id;
    EXPECT_FALSE(after_newlines(text.en).empty()) << utf8(text.ja);
    EXPECT_STRNE(text.ja, text.en) << utf8(text.ja);
    EXPECT_EQ(japanese_characters(text.en).size(), 0u) << utf8(text.en);
  }
}

TEST(MessageCatalogue, EnglishKeepsTheMarkTheNewlinesAndTheArguments) {
  for (int id = 0; id < MSG_COUNT; id++) {
    const MessageText& text = message_table[id];
    EXPECT_EQ(opening_mark(text.en), opening_mark(text.ja)) << utf8(text.en);
    std::string ja = text.ja, en = text.en;
    EXPECT_EQ(en.find_first_not_of('\n'), ja.find_first_not_of('\n')) << utf8(text.en);
    EXPECT_EQ(en.size() - en.find_last_not_of('\n'), ja.size() - ja.find_last_not_of('\n')) << utf8(text.en);
    EXPECT_EQ(conversions(text.en), conversions(text.ja)) << utf8(text.en);
  }
}

// The checks above catch what they are for.
TEST(MessageCatalogue, TheChecksSeeJapaneseLostMarksAndOtherArguments) {
  EXPECT_EQ(japanese_characters("▲Bad square").size(), 0u);
  EXPECT_EQ(japanese_characters("▲Bad 升").size(), 1u);
  EXPECT_EQ(opening_mark("\n\n★fault"), "★");
  EXPECT_EQ(opening_mark("fault ★"), "");
  EXPECT_EQ(conversions("○%s: %d%% (%*s, %ld)"), (std::vector<std::string>{"%s", "%d", "%*s", "%ld"}));
}

TEST(MessageCatalogue, MessagesFollowTheLanguageOfTheRun) {
  ASSERT_EQ(ui_language, LANG_JA);
  EXPECT_STREQ(msg(MSG_PROBLEM_NO_KIND), "▲詰種類未指定...\n\n");
  ui_language = LANG_EN;
  EXPECT_STREQ(msg(MSG_PROBLEM_NO_KIND), "▲No problem kind given...\n\n");
  ui_language = LANG_JA;
}

TEST(Language, CodesOfTheLangOption) {
  EXPECT_EQ(language_of_code("ja"), LANG_JA);
  EXPECT_EQ(language_of_code("en"), LANG_EN);
  EXPECT_EQ(language_of_code("auto"), LANG_FROM_LOCALE);
  for (const char* bad : {"", "EN", "english", "en_US", "j", "fr"}) EXPECT_EQ(language_of_code(bad), -1) << bad;
}

TEST(Language, LocaleNamesStartingWithEnAreEnglish) {
  struct Case {
    const char* name;
    uint8_t language;
  };
  const Case cases[] = {{"en_US.UTF-8", LANG_EN}, {"en_GB", LANG_EN},   {"en", LANG_EN},
                        {"ja_JP.UTF-8", LANG_JA}, {"ja_JP.SJIS", LANG_JA}, {"C", LANG_JA},
                        {"C.UTF-8", LANG_JA},     {"POSIX", LANG_JA},   {"de_DE.UTF-8", LANG_JA},
                        {"", LANG_JA},            {nullptr, LANG_JA}};
  for (const Case& c : cases) EXPECT_EQ(language_of_locale(c.name), c.language) << (c.name ? c.name : "null");
}

// LC_ALL, then LC_MESSAGES, then LANG: the first set and not empty decides.
TEST(Language, TheFirstLocaleVariableSetDecides) {
  struct Case {
    const char *all, *messages, *lang;
    uint8_t language;
  };
  const Case cases[] = {
      {nullptr, nullptr, nullptr, LANG_JA},          {nullptr, nullptr, "en_US.UTF-8", LANG_EN},
      {"C", nullptr, "en_US.UTF-8", LANG_JA},        {"", "en_GB.UTF-8", "ja_JP.UTF-8", LANG_EN},
      {"", "", "en_US.UTF-8", LANG_EN},              {"en_US.UTF-8", "ja_JP.UTF-8", nullptr, LANG_EN},
      {nullptr, "POSIX", "en_US.UTF-8", LANG_JA},    {"ja_JP.UTF-8", nullptr, "en_US.UTF-8", LANG_JA},
  };
  const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  std::string saved[3];
  bool had[3];
  for (int i = 0; i < 3; i++) {
    const char* v = getenv(names[i]);
    had[i] = v != nullptr;
    if (v) saved[i] = v;
  }
  for (const Case& c : cases) {
    const char* values[] = {c.all, c.messages, c.lang};
    for (int i = 0; i < 3; i++)
      if (values[i])
        setenv(names[i], values[i], 1);
      else
        unsetenv(names[i]);
    EXPECT_EQ(locale_language(), c.language)
        << (c.all ? c.all : "-") << " " << (c.messages ? c.messages : "-") << " " << (c.lang ? c.lang : "-");
  }
  for (int i = 0; i < 3; i++)
    if (had[i])
      setenv(names[i], saved[i].c_str(), 1);
    else
      unsetenv(names[i]);
}

// ---- Runs of the program ----------------------------------------------------------

vorn_run::Result run_in(const vorn_run::TempDir& dir, const std::vector<std::string>& args,
                        const std::vector<std::string>& settings = {}) {
  return vorn_run::run(dir.path(), VORN_BINARY, args, vorn_run::Limits(), settings);
}

// A problem file with no length is refused with a ▲ message, in the
// language --lang chose, else in the language of the locale.
TEST(LanguageRun, TheLangOptionChoosesTheLanguageOfTheMessages) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> settings;
    const char8_t* message;
  };
  const Case cases[] = {
      {{"--lang", "en", "p.txt"}, {}, u8"▲No mate length given...\n\n"},
      {{"p.txt", "--lang", "en"}, {}, u8"▲No mate length given...\n\n"},
      {{"--lang", "ja", "p.txt"}, {}, u8"▲詰手数未指定...\n\n"},
      {{"p.txt"}, {}, u8"▲詰手数未指定...\n\n"},
      {{"p.txt"}, {"LC_ALL=", "LANG=en_US.UTF-8"}, u8"▲No mate length given...\n\n"},
      {{"p.txt"}, {"LC_ALL=", "LANG=ja_JP.UTF-8"}, u8"▲詰手数未指定...\n\n"},
      {{"p.txt"}, {"LC_ALL=", "LC_MESSAGES=en_GB.UTF-8", "LANG=ja_JP.UTF-8"}, u8"▲No mate length given...\n\n"},
      {{"p.txt"}, {"LC_ALL=POSIX", "LANG=en_US.UTF-8"}, u8"▲詰手数未指定...\n\n"},
      {{"--lang", "ja", "p.txt"}, {"LC_ALL=en_US.UTF-8"}, u8"▲詰手数未指定...\n\n"},
      {{"--lang", "en", "p.txt"}, {"LC_ALL=ja_JP.UTF-8"}, u8"▲No mate length given...\n\n"},
      {{"--lang", "auto", "p.txt"}, {"LC_ALL=", "LANG=en_US.UTF-8"}, u8"▲No mate length given...\n\n"},
      {{"--lang", "auto", "p.txt"}, {"LC_ALL=", "LANG=ja_JP.UTF-8"}, u8"▲詰手数未指定...\n\n"},
      {{"--lang", "en", "--lang", "ja", "p.txt"}, {}, u8"▲詰手数未指定...\n\n"},
  };
  for (const Case& c : cases) {
    vorn_run::TempDir dir;
    write_file(dir / "p.txt", "55金 , 51玉\n.\n");
    vorn_run::Result r = run_in(dir, c.args, c.settings);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(utf8(c.message)), std::string::npos) << c.args[0] << " " << c.args.back() << "\n" << r.err;
  }
}

// No language is chosen yet when the --lang value is refused: the message
// is in the default language.
TEST(LanguageRun, ABadOrMissingLangValueIsRefused) {
  struct Case {
    std::vector<std::string> args;
    const char8_t* message;
  };
  const Case cases[] = {
      {{"--lang", "fr", "p.txt"}, u8"◆--lang オプション値「fr」エラー（en・ja・auto）...\n\n"},
      {{"p.txt", "--lang"}, u8"◆オプション引数なし...\n\n"},
  };
  for (const Case& c : cases) {
    vorn_run::TempDir dir;
    vorn_run::Result r = run_in(dir, c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, utf8(c.message));
    EXPECT_EQ(r.out, "");
  }
}

// Messages of the command line, of the problem and of the position's
// checks, each under --lang en.
TEST(LanguageRun, MarkedMessagesInEnglish) {
  struct Case {
    const char* problem;  // written as p.txt unless empty
    std::vector<std::string> args;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {"", {"missing.txt"}, 1, "\xE2\x97\x86" "Input file \"missing.txt\" open error (no such file)...\n\n"},
      {"#1\n55金 , 51金\n.\n", {"p.txt"}, 1, "\xE2\x96\xB2" "The defender has no royal piece...\n\n"},
      {"#1\n55XX , 51玉\n.\n", {"p.txt"}, 1, "\xE2\x96\xB2" "Bad piece on the board (letter or side)...\n"},
      {"55金 , 51玉\n.\n", {"p.txt", "/Q"}, 1, "\xE2\x97\x86" "Bad option letter \"/Q\"...\n\n"},
      {"#1\n55金 , 51玉\n.\n", {"p.txt", "-Op.txt"}, 1, "\xE2\x97\x86" "Output file \"p.txt\" is the input file...\n\n"},
  };
  for (const Case& c : cases) {
    vorn_run::TempDir dir;
    if (*c.problem) write_file(dir / "p.txt", c.problem);
    std::vector<std::string> args{"--lang", "en"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    vorn_run::Result r = run_in(dir, args);
    EXPECT_EQ(r.status, c.status) << c.args[0] << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args.back() << "\n" << r.err;
  }
}

// The warnings of the position are English: two gold generals on one
// colour is no warning, two bishops on squares of one colour is.
TEST(LanguageRun, PositionWarningsInEnglish) {
  vorn_run::TempDir dir;
  write_file(dir / "p.txt", "#1\n55金 11角 13角 , 51玉\n.\n");
  vorn_run::Result r = run_in(dir, {"--lang", "en", "p.txt", "/L0"});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string both = r.out + r.err;
  EXPECT_NE(both.find("\xE2\x98\x86" "The attacker's bishops on 11 and 13 stand on squares of one colour..."),
            std::string::npos)
      << both;
}

// A batch child and the children of several files at once print in the
// language of their driver, whether --lang or the locale chose it, also
// when the locale they inherit names the other one.
TEST(LanguageRun, ChildrenGetTheParentsLanguage) {
  struct Case {
    std::vector<std::string> lang;
    std::vector<std::string> settings;
    bool english;
  };
  const Case cases[] = {
      {{"--lang", "en"}, {}, true},
      {{}, {"LC_ALL=", "LANG=en_US.UTF-8"}, true},
      {{"--lang", "ja"}, {"LC_ALL=", "LANG=en_US.UTF-8"}, false},
      {{"--lang", "en"}, {"LC_ALL=ja_JP.UTF-8"}, true},
      {{}, {"LC_ALL=ja_JP.UTF-8"}, false},
  };
  const std::string refused_en = "\xE2\x96\xB2" "The defender has no royal piece...";
  const std::string refused_ja = utf8(u8"▲受方王属性駒なし...");
  for (const Case& c : cases) {
    const std::string& refused = c.english ? refused_en : refused_ja;
    const std::string& other = c.english ? refused_ja : refused_en;
    vorn_run::TempDir dir;
    write_file(dir / "a.txt", "#1\n55金 , 51金\n.\n");
    write_file(dir / "b.txt", "#1\n55金 , 51金\n.\n");
    for (const std::vector<std::string>& files :
         {std::vector<std::string>{"a.txt", "b.txt"}, std::vector<std::string>{"-j", "2", "a.txt", "b.txt"}}) {
      std::vector<std::string> args = c.lang;
      args.insert(args.end(), files.begin(), files.end());
      vorn_run::Result r = run_in(dir, args, c.settings);
      EXPECT_EQ(vorn_run::count_of(r.out + r.err, refused), 2u) << args.back() << "\n" << r.out << r.err;
      EXPECT_EQ(vorn_run::count_of(r.out + r.err, other), 0u) << r.out << r.err;
    }
    write_file(dir / "list.txt", "55金 , 51金 #1\n");
    std::vector<std::string> args = c.lang;
    args.insert(args.end(), {"list.txt", "/EBATCH"});
    vorn_run::Result r = run_in(dir, args, c.settings);
    const std::string start = c.english ? "\xE2\x97\x8B" "Batch run starts.\n\n" : utf8(u8"○バッチモード実行を開始します。\n\n");
    EXPECT_NE(r.out.find(start), std::string::npos) << r.out;
    EXPECT_EQ(vorn_run::count_of(r.out + r.err, refused), 1u) << r.out << r.err;
    EXPECT_EQ(vorn_run::count_of(r.out + r.err, other), 0u) << r.out << r.err;
  }
}

}  // namespace

namespace {

// The kind line of each kind of problem under --lang en: the rules, the
// kind, who moves first, the length and a sequential search's range.
TEST(LanguageRun, KindLineInEnglish) {
  struct Case {
    const char* problem;  // a file of the sources, else the text of p.txt
    const char* line;
  };
  const Case cases[] = {
      {"examples/mate3.txt", "Chu Shogi best-play mate in 3\n\n"},
      {"examples/twokings3.txt", "Chu Shogi several-royal best-play mate in 3\n\n"},
      {"examples/nonchecking3.txt", "Chu Shogi non-checking best-play mate in 3\n\n"},
      {"examples/helpmate3.txt", "Chu Shogi helpmate in 3\n\n"},
      {"examples/helpstalemate3.txt", "Chu Shogi helpstalemate in 3\n\n"},
      {"examples/helpmate_seq.txt", "Chu Shogi helpmate in 3 (sequential search: 3-5)\n\n"},
      {"#2\n55金 , 51玉\n.\n", "Chu Shogi best-play mate (defender first) in 2\n\n"},
  };
  for (const Case& c : cases) {
    vorn_run::TempDir dir;
    std::string file = std::string(VORN_SOURCE_DIR) + "/" + c.problem;
    if (c.problem[0] == '#') {
      write_file(dir / "p.txt", c.problem);
      file = "p.txt";
    }
    vorn_run::Result r = run_in(dir, {"--lang", "en", file, "/L0"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(std::string("\n") + c.line), std::string::npos) << c.problem << "\n" << r.out;
    EXPECT_EQ(r.out.find(utf8(u8"中将棋")), std::string::npos) << r.out;
  }
}

// The headings of the final and start positions stand over the two boards,
// each at the column its board starts; the SFEN lines of /XS are named
// alike, and the HTML page's kind line and figure captions are English.
TEST(LanguageRun, DiagramHeadingsInEnglish) {
  vorn_run::TempDir dir;
  vorn_run::Result r =
      run_in(dir, {"--lang", "en", std::string(VORN_SOURCE_DIR) + "/examples/helpmate3.txt", "/XS", "--html", "p.html"});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string heading = "    Final position                          Start position\n";
  EXPECT_NE(r.out.find(heading), std::string::npos) << r.out;
  // "Start position" stands where the Japanese heading's 開始図 stands: after
  // the four blanks, 詰上図 (three characters two columns wide) and its
  // blanks.
  vorn_run::TempDir ja_dir;
  vorn_run::Result ja = run_in(ja_dir, {std::string(VORN_SOURCE_DIR) + "/examples/helpmate3.txt"});
  const std::string final_word = utf8(u8"詰上図"), start_word = utf8(u8"開始図");
  size_t line = ja.out.find("    " + final_word);
  ASSERT_NE(line, std::string::npos) << ja.out;
  size_t blanks = ja.out.find(start_word, line) - line - 4 - final_word.size();
  EXPECT_EQ(heading.find("Start"), 4 + 6 + blanks);
  EXPECT_EQ(r.out.find(utf8(u8"詰上図")), std::string::npos);
  EXPECT_NE(r.out.find("\nStart position SFEN: "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nFinal position SFEN: "), std::string::npos) << r.out;
  std::string page = vorn_run::read_file(dir / "p.html");
  EXPECT_NE(page.find("<figcaption>Final position</figcaption>"), std::string::npos);
  EXPECT_NE(page.find("<figcaption>Start position</figcaption>"), std::string::npos);
  EXPECT_NE(page.find("Chu Shogi helpmate in 3"), std::string::npos);
  EXPECT_EQ(page.find(utf8(u8"開始図")), std::string::npos);
}

}  // namespace

namespace {

// The remarks under a solution and the heading of a shorter mate, each on
// a problem made to show it (the move in brackets is left to the moves'
// own tests).
TEST(LanguageRun, RemarksInEnglish) {
  struct Case {
    const char* problem;
    const char* pattern;
    size_t count;
  };
  const Case cases[] = {
      {"tests/data/solutions/capture_order.txt", "\nOrder not determined: move 1 \\[[^\\]\n]+\\] \\(capture order\\)(?=\n)", 1},
      {"tests/data/solutions/nonunique.txt", "\nOrder not determined: moves 1 \\[[^\\]\n]+\\] to 2(?=\n)", 1},
      {"tests/data/solutions/cook.txt", "\nCook: from move 1 \\[[^\\]\n]+\\](?=\n)", 1},
      {"tests/data/solutions/last_move_cook.txt", "\nLast-move dual \\[[^\\]\n]+\\](?=\n)", 1},
      {"tests/data/solutions/variation.txt", "\nVariation: from move 2 \\[[^\\]\n]+\\](?=\n)", 1},
      {"tests/data/solutions/shorter.txt", "\n\nShorter mate\n[^\n]+ \\(3 moves\\)", 1},
      {"examples/mate3.txt", "\nVariation before the last move \\[[^\\]\n]+\\](?=\n)", 2},
  };
  for (const Case& c : cases) {
    vorn_run::TempDir dir;
    vorn_run::Result r = run_in(dir, {"--lang", "en", std::string(VORN_SOURCE_DIR) + "/" + c.problem});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::regex pattern(c.pattern);
    size_t found = (size_t)std::distance(std::sregex_iterator(r.out.begin(), r.out.end(), pattern), std::sregex_iterator());
    EXPECT_EQ(found, c.count) << c.problem << "\n" << r.out;
    for (const char8_t* word : {u8"\n非限定：", u8"\n余詰：", u8"\n変化：", u8"\n最終手前変化〔", u8"\n最終手余詰〔",
                                u8"\n早詰\n", u8"〕獲順\n"})
      EXPECT_EQ(r.out.find(utf8(word)), std::string::npos) << c.problem << " " << utf8(word);
  }
}

}  // namespace

namespace {

// The statistics lines and the status word that closes the run, on the
// console and on the HTML page.
TEST(LanguageRun, StatisticsAndStatusWordsInEnglish) {
  struct Case {
    const char* problem;
    std::vector<std::string> options;
    const char* pattern;
  };
  const std::string stats = "\nTime: [0-9]+s  ";
  const Case cases[] = {
      // A best-play mate whose cooks were all searched.
      {"examples/mate3.txt", {}, "Expanded: [0-9,]+  Solutions: 1  Check complete\n"},
      // Before the length is reached the line shows the depth.
      {"examples/mate3.txt", {}, "Expanded: [0-9,]+  Depth: [0-9]+\n"},
      // One solution allowed: the cook search is cut short.
      {"tests/data/solutions/cook.txt", {"/L1"}, "Expanded: [0-9,]+  Solutions: 1  Cook search cut short\n"},
      // The helpmate family counts the positions visited and searches all.
      {"examples/helpmate3.txt", {}, "Visited: [0-9,]+  Solutions: [0-9]+  Full search complete\n"},
      // No mate: the word and then the statistics.
      {"tests/data/bestplay/nomate.txt", {}, "\nNo mate\n\nTime: [0-9]+s  Expanded: [0-9,]+  Solutions: 0  "},
  };
  for (const Case& c : cases) {
    vorn_run::TempDir dir;
    std::vector<std::string> args{"--lang", "en", std::string(VORN_SOURCE_DIR) + "/" + c.problem, "--html", "p.html"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    vorn_run::Result r = run_in(dir, args);
    const std::string pattern = c.pattern[0] == '\n' ? c.pattern : stats + c.pattern;
    EXPECT_TRUE(std::regex_search(r.out, std::regex(pattern))) << c.problem << " " << pattern << "\n" << r.out;
    for (const char8_t* word : {u8"解析時間：", u8"展開局面数：", u8"解析局面数：", u8"検出解数：", u8"検討完了",
                                u8"全検完了", u8"余詰打切", u8"\n不詰\n"})
      EXPECT_EQ(r.out.find(utf8(word)), std::string::npos) << c.problem << " " << utf8(word);
    const std::string page = vorn_run::read_file(dir / "p.html");
    EXPECT_NE(page.find("Time: "), std::string::npos) << c.problem;
    EXPECT_EQ(page.find(utf8(u8"解析時間")), std::string::npos) << c.problem;
  }
}

}  // namespace

namespace {

// The memory figures of /XV before the search and the summary after it,
// under a limit of 200 MB: the labels of each block share one width.
TEST(LanguageRun, MemoryFiguresInEnglish) {
  vorn_run::TempDir dir;
  vorn_run::Result r = run_in(
      dir, {"--lang", "en", std::string(VORN_SOURCE_DIR) + "/examples/helpmate3.txt", "/XV", "--memory=200M"});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string machine = "\nInstalled: [ 0-9,]{7}MB\nFree:      [ 0-9,]{7}MB\nLimit:         200MB \\(set\\)\n";
  EXPECT_TRUE(std::regex_search(r.out, std::regex(machine))) << r.out;
  const std::string figure = "[0-9,]+ \\([0-9,]+MB\\)";
  const std::string escapes = figure + " / headers: 0x[0-9a-f]+ \\([0-9,]+MB\\)\n";
  const std::string summary = "\n\\[Memory use\\]\n    Nodes: " + figure + "\nPositions: " + figure +
                              "\n    Limit: 200MB\nAttacker escapes: " + escapes + "Defender escapes: " + escapes;
  EXPECT_TRUE(std::regex_search(r.out, std::regex(summary))) << r.out;
  for (const char8_t* word : {u8"メモリ", u8"データ：", u8"使用制限値", u8"ヘッダ"})
    EXPECT_EQ(r.out.find(utf8(word)), std::string::npos) << utf8(word);
}

}  // namespace

namespace {

std::string help_in(const char* language) {
  vorn_run::TempDir dir;
  return run_in(dir, {"--lang", language, "--help"}).out;
}

// The options the help lines begin with ("/L", "--json", "-j" ...).
std::set<std::string> help_options(const std::string& help) {
  std::set<std::string> names;
  static const std::regex option("\n  (/[A-Z]+|--[a-z-]+|-[a-z])");
  for (std::sregex_iterator i(help.begin(), help.end(), option), end; i != end; ++i) names.insert((*i)[1].str());
  return names;
}

// The English --help: no Japanese outside the example's title, no line
// wider than 79 columns, the options of the Japanese one and --lang, the
// same exit codes, and an example problem that solves.
TEST(LanguageRun, HelpInEnglish) {
  const std::string en = help_in("en"), ja = help_in("ja");
  EXPECT_EQ(japanese_characters(en.c_str()).size(), 0u) << en;
  for (const std::string& line : vorn_run::split_lines(en)) EXPECT_LE(line.size(), 79u) << line;
  std::set<std::string> ja_options = help_options(ja), en_options = help_options(en);
  EXPECT_GE(ja_options.size(), 20u);
  ja_options.insert("--lang");
  EXPECT_EQ(en_options, ja_options);
  auto codes = [](const std::string& text, const std::string& head) {
    std::set<int> found;
    std::string rest = text.substr(text.find(head));
    static const std::regex number("[^0-9A-Za-z]([0-9]+)[^0-9A-Za-z]");
    for (std::sregex_iterator i(rest.begin(), rest.end(), number), end; i != end; ++i) found.insert(std::stoi((*i)[1]));
    return found;
  };
  EXPECT_EQ(codes(en, "Exit codes:"), codes(ja, utf8(u8"終了コード:")));
  std::string problem;
  for (const std::string& line : vorn_run::split_lines(en.substr(en.find("Example of a problem file")))) {
    if (line.rfind("  ", 0) != 0 || line[2] == ' ') continue;
    std::string item = line.substr(2, line.find("   ") - 2);
    problem += item + "\n";
    if (item == ".") break;
  }
  EXPECT_EQ(problem, "\"Example\" H#3\n44KI 14PHJ , 21GY\n.\n");
  vorn_run::TempDir empty;
  EXPECT_EQ(run_in(empty, {"--lang", "en"}).err, "Usage: vorn PROBLEM-FILE [options...] (see vorn --help)\n");
  vorn_run::TempDir dir;
  write_file(dir / "example.txt", problem);
  vorn_run::Result r = run_in(dir, {"--lang", "en", "example.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::regex_search(r.out, std::regex("Solutions: 1  Full search complete\n"))) << r.out;
}

}  // namespace

namespace {

// The notices of the phases a best-play run goes through.
TEST(LanguageRun, PhaseNoticesInEnglish) {
  struct Case {
    const char* problem;
    std::vector<std::string> notices;
  };
  const Case cases[] = {
      {"examples/mate3.txt",
       {"Mate in 3 found...\n\n", "Searching for a shorter mate...\n\n",
        "Removing the duals of variations and the moves of order not determined...\n\n",
        "Searching for cooks...\n\n"}},
      {"tests/data/solutions/shorter.txt", {"Mate in 5 found...\n\n", "Shorter mate in 3 found...\n\n"}},
  };
  for (const Case& c : cases) {
    vorn_run::TempDir dir;
    vorn_run::Result r = run_in(dir, {"--lang", "en", std::string(VORN_SOURCE_DIR) + "/" + c.problem});
    EXPECT_EQ(r.status, 0) << r.err;
    size_t at = 0;
    for (const std::string& notice : c.notices) {
      size_t found = r.out.find(notice, at);
      EXPECT_NE(found, std::string::npos) << c.problem << ": " << notice << "\n" << r.out;
      if (found != std::string::npos) at = found;
    }
    for (const char8_t* word : {u8"を検出しました", u8"の有無を確認します", u8"を除去します"})
      EXPECT_EQ(r.out.find(utf8(word)), std::string::npos) << c.problem << " " << utf8(word);
  }
}

}  // namespace

namespace {

// The section of the intended line's check: from its heading to the end.
std::string line_section(const std::string& out) {
  size_t at = out.find("[Intended line]\n");
  return at == std::string::npos ? "" : out.substr(at);
}

vorn_run::Result run_problem(const std::string& problem, const std::vector<std::string>& args) {
  vorn_run::TempDir dir;
  write_file(dir / "p.txt", problem);
  std::vector<std::string> all{"--lang", "en", "p.txt"};
  all.insert(all.end(), args.begin(), args.end());
  return run_in(dir, all);
}

// The check of an intended line: its findings and verdicts, with the moves
// in English, and a move it cannot play, listed in the form it was written in.
TEST(LanguageRun, IntendedLineCheckInEnglish) {
  const std::string three = "#3\n32奔 34金 ,\n11玉\n.\n";
  vorn_run::Result not_mate = run_problem(three, {"--line", "31奔<32 12玉<11 22奔<31"});
  EXPECT_EQ(line_section(not_mate.out),
            utf8(u8"[Intended line]\n"
                 u8"Intended: FK3b-3a K1a-1b FK3a-2b (3 moves)\n"
                 u8"No mate: no mate at move 3; the defender escapes by: K1bx2b\n"
                 u8"Main line: FK3b-4a K1a-2b G3d-2c (3 moves)\n"
                 u8"Verdict: the intended line fails (no mate at move 3)\n\n"));
  vorn_run::Result escaped =
      run_problem("#5\n32奔 44金 ,\n11玉\n.\n", {"--line", "41奔<32 22玉<11 33金<44 12玉<22 23金<33"});
  EXPECT_EQ(line_section(escaped.out),
            utf8(u8"[Intended line]\n"
                 u8"Intended: FK3b-4a K1a-2b G4d-3c K2b-1b G3c-2c (5 moves)\n"
                 u8"Escape: move 2 [K1a-1b], no mate in the remaining 3\n"
                 u8"Escape: move 4 [K2bx3c], no mate in the remaining 1\n"
                 u8"Variation: from move 4 [K2b-1c], 5 moves\n"
                 u8"Verdict: the intended line fails (an escape at move 2 [K1a-1b])\n\n"));
  vorn_run::TempDir dir;
  vorn_run::Result among =
      run_in(dir, {"--lang", "en", std::string(VORN_SOURCE_DIR) + "/examples/helpmate3.txt", "--line",
                   "11鷲<14 32玉<21 33金<44"});
  EXPECT_EQ(line_section(among.out),
            utf8(u8"[Intended line]\n"
                 u8"Intended: SE1d-1a K2a-3b G4d-3c (3 moves)\n"
                 u8"Verdict: the intended line is among the solutions (other solutions: 0)\n\n"));
  vorn_run::Result refused = run_problem(three, {"--line", "41奔<32 22玉<11 24金<34"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find(utf8(u8"▲Intended line move 3 [24金<34] cannot be played...\n"
                                  u8"  moves of that piece: 23金<34 33金<34\n\n")),
            std::string::npos)
      << refused.err;
}

}  // namespace

namespace {

// The summary table after several problem files: a sound mate and a
// refused problem.
TEST(LanguageRun, SummaryTableInEnglish) {
  vorn_run::TempDir dir;
  write_file(dir / "a.txt", vorn_run::read_file(std::string(VORN_SOURCE_DIR) + "/examples/mate3.txt"));
  write_file(dir / "b.txt", "#1\n55金 , 51金\n.\n");
  vorn_run::Result r = run_in(dir, {"--lang", "en", "a.txt", "b.txt"});
  EXPECT_EQ(r.status, 1);
  const std::string heading = " No.  Problem" + std::string(19, ' ') + "Title" + std::string(17, ' ') + "Kind" +
                              std::string(8, ' ') + "Result" + std::string(6, ' ') + "Ann.  Verdict" +
                              std::string(3, ' ') + " Seconds   Memory\n";
  EXPECT_NE(r.out.find("\xE2\x97\x8B" "Summary (2 problems)\n" + heading), std::string::npos) << r.out;
  EXPECT_TRUE(std::regex_search(r.out, std::regex("\n   1  a\\.txt {20}.*  #3 {10}checked {8}3  sound {5} +[0-9.]+ +[0-9.]+M\n")))
      << r.out;
  EXPECT_TRUE(std::regex_search(r.out, std::regex("\n   2  b\\.txt {43}#1 {10}refused {8}-  - {9} +[0-9.]+ +[0-9.]+M\n"
                                                  "      \xE2\x96\xB2The defender has no royal piece \\(line 3\\)\n")))
      << r.out;
  EXPECT_TRUE(std::regex_search(
      r.out, std::regex("\nTotal 2  sound 1  cook 0  last dual 0  shorter 0  no mate 0  refused or failed 1  [0-9.]+s  "
                        "peak [0-9.]+M\n\xE2\x98\x85Problems refused or failed: 2\n")))
      << r.out;
}

}  // namespace
