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
#include <regex>
#include <utility>
#include <string>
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
struct Problem {
  std::string path;  // relative to the sources
  std::vector<std::string> options;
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
      const bool long_run = path.find("tumechu17") != std::string::npos || path.find("tumechu18") != std::string::npos ||
                            path.find("tumechu85") != std::string::npos || path.find("kinu25") != std::string::npos;
      all.push_back({path, long_run ? std::vector<std::string>{"--memory=64M"} : std::vector<std::string>{}});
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
// title and comments. A run stopped by its memory limit says so in English.
TEST_P(EnglishReport, HasNoJapaneseOutsideTheProblemsOwnTexts) {
  const Problem& p = GetParam();
  vorn_run::TempDir dir;
  std::vector<std::string> args = {std::string(VORN_SOURCE_DIR) + "/" + p.path, "/Oreport.txt"};
  args.insert(args.end(), p.options.begin(), p.options.end());
  vorn_run::Result r = vorn_run::run(dir.path(), VORN_BINARY, args, vorn_run::Limits(), ENGLISH_LOCALE);
  ASSERT_TRUE(r.exited) << r.err;
  const std::vector<std::string> own = own_texts(vorn_run::read_file(std::string(VORN_SOURCE_DIR) + "/" + p.path));
  const std::string file = utf8(vorn_run::read_file(dir / "report.txt"));
  if (p.options.empty()) {
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(file.ends_with("\nEnd\n\n")) << file.substr(file.size() > 200 ? file.size() - 200 : 0);
  } else {
    EXPECT_EQ(r.status, 9) << r.err;
    EXPECT_NE(r.out.find("\xE2\x97\x8F" "Signal received - MEMSHORT...\n" "\xE2\x97\x8F" "Stopped...\n"), std::string::npos);
    EXPECT_TRUE(std::regex_search(r.err, std::regex("\xE2\x98\x85" "Memory allocation error: [a-z ]+\\.\\.\\.\n"
                                                    "Free: 64MB  needed: [0-9,]+MB\n")))
        << r.err;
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
