// The README, the manual page and --help against the program: the claims
// that can be checked are checked here, so that the documents cannot drift
// from what the program does.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "vorn_run.h"

namespace {

using vorn_run::read_file;
using vorn_run::split_lines;
using vorn_run::write_file;

// The documents are UTF-8, and so is the console text under the C locale;
// the literals of this file are Shift-JIS unless written u8.
using vorn_run::utf8;

std::string source_path(const std::string& name) { return std::string(VORN_SOURCE_DIR) + "/" + name; }

std::string readme() { return read_file(source_path("README.md")); }

// The text of a README section, from its heading line to the next heading
// of the same or a higher level.
std::string readme_section(const std::string& heading) {
  std::string text = readme();
  size_t start = text.find("\n" + heading + "\n");
  if (start == std::string::npos) return "";
  size_t level = heading.find(' ');
  std::string next = "\n" + heading.substr(0, level) + " ";
  size_t end = text.find(next, start + heading.size() + 1);
  std::string cut = text.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
  // A higher-level heading inside ends the section as well.
  for (size_t l = level - 1; l >= 2; l--) {
    size_t higher = cut.find("\n" + std::string(l, '#') + " ");
    if (higher != std::string::npos) cut.resize(higher);
  }
  return cut;
}

// The cells of the table rows of a Markdown text, header and rule left out.
std::vector<std::vector<std::string>> table_rows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  bool header = true;
  for (const std::string& line : split_lines(text)) {
    if (line.rfind("|", 0) != 0) {
      header = true;
      continue;
    }
    if (line.rfind("|---", 0) == 0) continue;
    if (header) {
      header = false;
      continue;
    }
    std::vector<std::string> cells;
    size_t at = 1;
    while (at < line.size()) {
      size_t bar = line.find('|', at);
      // A bar inside backquotes belongs to the cell.
      size_t quote = line.find('`', at);
      while (quote != std::string::npos && bar != std::string::npos && quote < bar) {
        size_t close = line.find('`', quote + 1);
        if (close == std::string::npos) break;
        if (close > bar) bar = line.find('|', close);
        quote = line.find('`', close + 1);
      }
      if (bar == std::string::npos) break;
      std::string cell = line.substr(at, bar - at);
      while (!cell.empty() && cell.front() == ' ') cell.erase(0, 1);
      while (!cell.empty() && cell.back() == ' ') cell.pop_back();
      cells.push_back(cell);
      at = bar + 1;
    }
    rows.push_back(cells);
  }
  return rows;
}

std::set<int> numbers_in(const std::string& text) {
  std::set<int> numbers;
  std::regex number("[0-9]+");
  for (std::sregex_iterator i(text.begin(), text.end(), number), end; i != end; ++i)
    numbers.insert(std::stoi(i->str()));
  return numbers;
}

vorn_run::Result run_vorn(const vorn_run::TempDir& dir, const std::vector<std::string>& args) {
  return vorn_run::run(dir.path(), VORN_BINARY, args);
}

std::string help_text() {
  vorn_run::TempDir dir;
  return run_vorn(dir, {"--help"}).out;
}

// The manual page's source with its \[uXXXX] characters written in UTF-8.
std::string manual() {
  std::string roff = read_file(source_path("doc/vorn.1"));
  std::string text;
  for (size_t i = 0; i < roff.size(); i++) {
    if (roff.compare(i, 3, "\\[u") == 0 && i + 7 < roff.size() && roff[i + 7] == ']' &&
        roff.find_first_not_of("0123456789ABCDEF", i + 3) == i + 7) {
      unsigned code = std::stoul(roff.substr(i + 3, 4), nullptr, 16);
      if (code < 0x800) {
        text += (char)(0xC0 | (code >> 6));
      } else {
        text += (char)(0xE0 | (code >> 12));
        text += (char)(0x80 | ((code >> 6) & 0x3F));
      }
      text += (char)(0x80 | (code & 0x3F));
      i += 7;
      continue;
    }
    text += roff[i];
  }
  return text;
}

// The lines of a manual section, from its .SH line to the next.
std::vector<std::string> manual_section(const std::string& name) {
  std::vector<std::string> lines, section;
  bool inside = false;
  for (const std::string& line : split_lines(manual())) {
    if (line.rfind(".SH ", 0) == 0) inside = line == ".SH " + name;
    else if (inside) section.push_back(line);
  }
  return section;
}

const std::vector<std::string>& message_marks() {
  static const std::vector<std::string> marks = {utf8(u8"◆"), utf8(u8"▲"), utf8(u8"★"), utf8(u8"☆"),
                                                 utf8(u8"◇"), utf8(u8"○"), utf8(u8"●")};
  return marks;
}

// The marks that begin a message text somewhere in the sources or the
// message catalogue: a mark at the start of a string literal or of one of
// its lines, with text after it (a mark alone is a glyph of the diagram).
std::set<std::string> marks_in_sources() {
  std::set<std::string> found;
  std::vector<std::string> files{source_path("include/messages.def")};
  for (const auto& entry : std::filesystem::recursive_directory_iterator(source_path("src")))
    if (entry.path().extension() == ".cpp") files.push_back(entry.path().string());
  for (const std::string& file : files) {
    std::string text = read_file(file);
    for (const std::string& mark : message_marks())
      for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) {
        bool starts = text[at - 1] == '"' || text.compare(at - 2, 2, "\\n") == 0;
        if (starts && text[at + mark.size()] != '"') found.insert(mark);
      }
  }
  return found;
}

// The README's mark table: each mark with the exit codes of its row (0
// for a class after which the run goes on).
std::map<std::string, std::set<int>> readme_marks() {
  std::map<std::string, std::set<int>> marks;
  for (const auto& row : table_rows(readme_section("## Messages"))) {
    std::string mark = row.at(0).substr(1, row.at(0).size() - 2);
    std::set<int> codes = numbers_in(row.at(2));
    if (row.at(2).rfind("none", 0) == 0) codes.insert(0);
    marks[mark] = codes;
  }
  return marks;
}

// ---- --help -------------------------------------------------------------------

// The example problem of --help, cut from its explanations (a run of three
// blanks), is a problem file that solves.
TEST(DocsHelp, ExampleProblemSolves) {
  std::vector<std::string> lines = split_lines(help_text());
  std::string problem;
  bool in_example = false;
  for (const std::string& line : lines) {
    if (line.find(utf8(u8"の例:")) != std::string::npos) {
      in_example = true;
      continue;
    }
    if (!in_example) continue;
    if (line.rfind("  ", 0) != 0 || line[2] == ' ') continue;
    std::string item = line.substr(2, line.find("   ") - 2);
    problem += item + "\n";
    if (item == ".") break;
  }
  ASSERT_NE(problem.find("\n.\n"), std::string::npos) << problem;
  vorn_run::TempDir dir;
  write_file(dir / "example.txt", problem);
  vorn_run::Result r = run_vorn(dir, {"example.txt"});
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find(utf8(u8"不詰")), std::string::npos) << problem << r.out;
  EXPECT_NE(r.out.find(utf8(u8"まで 3手")), std::string::npos) << problem << r.out;
  EXPECT_NE(r.out.find(utf8(u8"全検完了")), std::string::npos) << r.out;
}

// The exit codes --help names are those of the README's exit-code tables,
// the verdict codes of --status among them.
TEST(DocsHelp, ExitCodesAreTheReadmes) {
  std::string help = help_text();
  size_t start = help.find(utf8(u8"終了コード:"));
  ASSERT_NE(start, std::string::npos);
  std::set<int> help_codes = numbers_in(help.substr(start));
  std::set<int> readme_codes;
  for (const auto& row : table_rows(readme_section("## Exit codes"))) readme_codes.insert(std::stoi(row.at(0)));
  EXPECT_EQ(help_codes, readme_codes);
  for (int code : {0, 1, 2, 6, 9, 10, 11, 12, 13, 255}) EXPECT_TRUE(help_codes.count(code)) << code;
}

// ---- Message marks --------------------------------------------------------------

// The mark tables of the README and the manual name every mark the
// program's messages begin with, and no other.
TEST(DocsMessages, MarkTablesNameTheProgramsMarks) {
  std::set<std::string> in_sources = marks_in_sources();
  EXPECT_EQ(in_sources.size(), message_marks().size());
  std::set<std::string> in_readme, in_manual;
  for (const auto& [mark, codes] : readme_marks()) in_readme.insert(mark);
  std::vector<std::string> section = manual_section("MESSAGES");
  for (size_t i = 1; i < section.size(); i++)
    if (section[i - 1] == ".TP" && section[i].rfind(".B ", 0) == 0) in_manual.insert(section[i].substr(3));
  EXPECT_EQ(in_readme, in_sources);
  EXPECT_EQ(in_manual, in_sources);
}

// A run that prints a message of each class ends with an exit status the
// README's table gives for that class.
TEST(DocsMessages, EachClassEndsWithItsExitStatus) {
  struct Case {
    const char8_t* mark;
    const char8_t* problem;  // written as p.txt, unless empty
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {u8"◆", u8"#1\n55金 , 51玉\n.\n", {"p.txt", "/LT=0"}},
      {u8"▲", u8"#1\n55XX , 51玉\n.\n", {"p.txt"}},
      {u8"★", u8"#1\n55金 ë , 51玉\n.\n", {"p.txt"}},
      {u8"☆", u8"#1\n55歩 56歩 , 51玉\n.\n", {"p.txt"}},
      {u8"◇", u8"#1\nB3龍 62横 , 81玉 63銀 73銀\n.\n", {"p.txt"}},
      {u8"○", u8"H#4\n41奔 45と , 23マ 25と 44玉\n.\n", {"p.txt", "/L1"}},
      {u8"●", u8"", {VORN_SOURCE_DIR "/examples/tumechu41.txt", "--memory=1M"}},
  };
  std::map<std::string, std::set<int>> table = readme_marks();
  for (const Case& c : cases) {
    std::string mark = utf8(c.mark);
    vorn_run::TempDir dir;
    if (*c.problem) write_file(dir / "p.txt", utf8(c.problem));
    vorn_run::Result r = run_vorn(dir, c.args);
    std::string text = "\n" + r.out + "\n" + r.err;
    EXPECT_NE(text.find("\n" + mark), std::string::npos) << mark << "\n" << text;
    ASSERT_TRUE(r.exited) << mark;
    ASSERT_TRUE(table.count(mark)) << mark;
    EXPECT_TRUE(table[mark].count(r.status)) << mark << " ended with " << r.status;
  }
}

// ---- Sample blocks ----------------------------------------------------------------

struct SampleBlock {
  std::string intro;  // the paragraph before the block
  std::string text;   // the block, its indentation removed
};

// The indented blocks of the README with the paragraph each follows.
std::vector<SampleBlock> indented_blocks() {
  std::vector<SampleBlock> blocks;
  std::string paragraph;
  bool fenced = false, in_block = false, after_blank = false;
  for (const std::string& line : split_lines(readme())) {
    if (line.rfind("```", 0) == 0) fenced = !fenced;
    if (fenced) continue;
    if (line.rfind("    ", 0) == 0 && line.size() > 4 && (in_block || after_blank)) {
      if (!in_block) blocks.push_back({paragraph, ""});
      in_block = true;
      blocks.back().text += line.substr(4) + "\n";
      continue;
    }
    if (line.empty()) {
      after_blank = true;
      continue;
    }
    if (in_block || after_blank) paragraph.clear();
    in_block = after_blank = false;
    paragraph += (paragraph.empty() ? "" : " ") + line;
  }
  return blocks;
}

std::string without_comment_lines(const std::string& text) {
  std::string kept;
  for (const std::string& line : split_lines(text))
    if (!line.empty() && line[0] != ';') kept += line + "\n";
  return kept;
}

// A block that ends in an end item of the board is a problem file; when the
// paragraph before it names a file of examples/, the block is that file
// without its comment lines.
TEST(DocsSamples, ProblemBlocksAreTheExampleFiles) {
  std::regex named("`examples/([a-z0-9_]+\\.txt)`");
  std::regex end_item("(^|\n)(\\.|#+[0-9-]+)\n$");
  std::set<std::string> checked;
  for (const SampleBlock& block : indented_blocks()) {
    if (!std::regex_search(block.text, end_item)) continue;
    std::smatch last;
    for (std::sregex_iterator i(block.intro.begin(), block.intro.end(), named), end; i != end; ++i) last = *i;
    if (last.empty()) continue;
    std::string name = last[1].str();
    std::string file = read_file(source_path("examples/" + name));
    ASSERT_FALSE(file.empty()) << name;
    EXPECT_EQ(block.text, without_comment_lines(file)) << name;
    checked.insert(name);
  }
  for (const char* name : {"pit3.txt", "rock3.txt", "nonchecking3.txt", "twokings3.txt", "helpmate4.txt",
                           "helpstalemate3.txt", "helpmate4_ygg.txt", "helpmate4_ymp.txt", "helpmate_seq.txt"})
    EXPECT_TRUE(checked.count(name)) << name;
}

// The memory figures of a report depend on the machine's allocator only
// through their sizes; the rest is the program's.
std::string masked_memory(const std::string& text) {
  return std::regex_replace(text, std::regex("[0-9,]+MB"), "NMB");
}

// The seconds of the statistics lines, which a loaded machine may raise.
std::string masked_times(const std::string& text) {
  const std::string japanese = std::regex_replace(
      text, std::regex(utf8(u8"解析時間：([0-9]+時間)?( ?[0-9]+分)?( ?[0-9]+秒)")), utf8(u8"解析時間：-"));
  return std::regex_replace(japanese, std::regex("Time: ([0-9]+h)?( ?[0-9]+m)?( ?[0-9]+s)"), "Time: -");
}

// The console text of the first fenced block of a README section, shown
// for examples/pit3.txt, is what the program prints for that file in the
// locale given, byte for byte but the memory sizes and the seconds;
// returns the block.
std::string expect_pit3_block_is_the_run(const std::string& heading, const std::vector<std::string>& locale) {
  std::string section = readme_section(heading);
  size_t open = section.find("\n```\n");
  size_t close = open == std::string::npos ? open : section.find("\n```\n", open + 5);
  EXPECT_NE(close, std::string::npos) << heading;
  if (close == std::string::npos) return "";
  std::string shown = section.substr(open + 5, close - open - 4);
  vorn_run::TempDir dir;
  write_file(dir / "pit3.txt", read_file(source_path("examples/pit3.txt")));
  vorn_run::Result r = vorn_run::run(dir.path(), VORN_BINARY, {"pit3.txt"}, vorn_run::Limits(), locale);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(masked_times(masked_memory(shown)), masked_times(masked_memory(r.out))) << heading;
  return shown;
}

// "A first problem" shows the Japanese report of the C locale.
TEST(DocsSamples, FirstProblemOutputIsTheRun) { expect_pit3_block_is_the_run("## A first problem", {}); }

// "Messages in English" shows the same problem's report in an English
// locale.
TEST(DocsSamples, EnglishReportIsTheRun) {
  const std::string shown = expect_pit3_block_is_the_run("## Messages in English", {"LC_ALL=", "LANG=en_US.UTF-8"});
  EXPECT_NE(shown.find("Chu Shogi best-play mate in 3\n"), std::string::npos);
}

// ---- Problem file against command line --------------------------------------------

// Each row of the README's precedence table, run with the option on both
// sides: what the run shows must be the side the row names.
TEST(DocsPrecedence, EachRowIsWhatTheProgramDoes) {
  const std::string helpmate = utf8(u8"H#4\n41奔 45と , 23マ 25と 44玉\n.\n");  // two solutions
  const std::string rock = utf8(u8"#3\n35奔 34マ , 11玉 45リ\n.\n");
  const std::string one_ply = utf8(u8"#1\nB3龍 62横 , 81玉 63銀 73銀\n.\n");
  const std::string kirin = utf8(u8"#1\n15麒 , 11玉 13獅 23金\n.\n");  // a mate under our rules only
  struct Case {
    std::string row;        // the first cell of the README's row
    std::string file_lines; // the option lines in front of the problem
    std::string problem;
    std::vector<std::string> args;
    std::string present, absent;  // in the console text, without blanks
    std::string file_made;        // a file the run leaves, when not empty
  };
  const std::string limit = utf8(u8"○解数が指定された上限に達しました");
  const std::string trace = utf8(u8"トレース終了");
  const std::string cook_search = utf8(u8"余詰の有無を確認します");
  const std::string memory = utf8(u8"搭載メモリ");
  const Case cases[] = {
      {"`/L`n", "/L1\n", helpmate, {"/L5"}, limit, "", ""},
      {"`/L`n", "/L5\n", helpmate, {"/L1"}, "", limit, ""},
      {"`/LT=`n", "/LT=5\n", helpmate, {"/LT=2"}, "/LT=5M", "/LT=2M", ""},
      {"`/T`[n], `/T-`", "/T-\n", helpmate, {"/T1"}, "", trace, ""},
      {"`/T`[n], `/T-`", "/T1\n", helpmate, {"/T-"}, trace, "", ""},
      {"`/O`[name]", "/Ofile.vno\n", one_ply, {"/Ocmd.vno"}, "", "", "cmd.vno"},
      {"`/O`[name]", "/Ofile.vno\n", one_ply, {}, "", "", "file.vno"},
      {"`/EROCK`, `/EPIT`", "/EROCK=(44)\n", rock, {"/EROCK+=(55)", "--json", "-"},
       "\"rocks\":[\"44\"]", "", ""},
      {"`/EROCK`, `/EPIT`", "/EROCK+=(44)\n", rock, {"/EROCK=(55)", "--json", "-"},
       "\"rocks\":[\"44\",\"55\"]", "", ""},
      {"`/EROCK`, `/EPIT`", "/EROCK-\n/EPIT+=(44)\n", rock, {"/EROCK=(55)", "/EPIT=(66)", "--json", "-"},
       "\"rocks\":[],\"pits\":[\"44\",\"66\"]", "", ""},
      {"`/ENSAM`, `/ENSSM`", "/EROCK=(44)\n/ENSAM\n", rock, {"/ENSAM-"}, "", cook_search, ""},
      {"`/ENSAM`, `/ENSSM`", "/EROCK=(44)\n/ENSAM-\n", rock, {"/ENSAM"}, cook_search, "", ""},
      {"`/HYGG`, `/HYMP`", "/HYGG=22\n", helpmate, {"/HYGG=62"}, utf8(u8"22玉<33"), utf8(u8"62玉<53"), ""},
      {"`/ER=`name", "/ER=OWN\n", kirin, {"--rules", "lishogi"}, utf8(u8"13麒成<15まで1手"), "lishogi", ""},
      {"`/ER=`name", "/ER=LISHOGI\n", kirin, {"/ER=OWN"}, utf8(u8"中将棋（lishogi規則）最善詰1手"),
       utf8(u8"13麒成<15まで1手"), ""},
      {"`/X`letters", "/XC\n", one_ply, {"/XV"}, memory, "", ""},
      {"`/X`letters", "/XV\n", one_ply, {"/XC"}, utf8(u8"1手目"), "", ""},
  };
  std::set<std::string> rows_run;
  for (const Case& c : cases) {
    vorn_run::TempDir dir;
    write_file(dir / "p.txt", c.file_lines + c.problem);
    std::vector<std::string> args = {"p.txt"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    vorn_run::Result r = run_vorn(dir, args);
    std::string text = std::regex_replace(r.out + r.err, std::regex("[ \n]"), "");
    std::string label = c.row + " " + c.file_lines;
    // With --json a run without a mate ends with its verdict's code, 10.
    EXPECT_TRUE(r.status == 0 || r.status == 10) << label << r.err;
    if (!c.present.empty()) {
      EXPECT_NE(text.find(c.present), std::string::npos) << label << "\n" << r.out;
    }
    if (!c.absent.empty()) {
      EXPECT_EQ(text.find(c.absent), std::string::npos) << label << "\n" << r.out;
    }
    if (!c.file_made.empty()) {
      EXPECT_EQ(r.files, (std::set<std::string>{"p.txt", c.file_made})) << label;
    }
    rows_run.insert(c.row);
  }
  std::set<std::string> rows_documented;
  std::string section = readme_section("### The problem file and the command line");
  for (const auto& row : table_rows(section)) rows_documented.insert(row.at(0));
  EXPECT_EQ(rows_documented, rows_run);
  std::string roff_section;
  for (const std::string& line : manual_section("OPTIONS")) roff_section += line + "\n";
  EXPECT_NE(roff_section.find(".SS The problem file and the command line"), std::string::npos);
}

// ---- README and manual agree on the options ---------------------------------------

// An option's name as both documents write it: the slash or dashes and the
// letters, without a value sign ("/LT=" is /LT, "/HYMP=(" is /HYMP).
std::string option_name(const std::string& text) {
  std::smatch m;
  std::string plain = std::regex_replace(text, std::regex("\\\\-"), "-");
  if (!std::regex_search(plain, m, std::regex("^(/|--)?[A-Za-z]+(-[A-Za-z]+)*"))) return "";
  return m.str();
}

// The options of the README: its option table, the /X row replaced by the
// letters of the paragraph on /X.
std::set<std::string> readme_options() {
  std::set<std::string> names;
  std::string section = readme_section("## Options");
  std::string table = section.substr(0, section.find("### "));
  for (const auto& row : table_rows(table)) {
    std::string cell = row.at(0);
    for (size_t at = cell.find('`'); at != std::string::npos; at = cell.find('`', cell.find('`', at + 1) + 1)) {
      std::string name = option_name(cell.substr(at + 1, cell.find('`', at + 1) - at - 1));
      if (name.rfind("/", 0) == 0 || name.rfind("--", 0) == 0) names.insert(name);
      if (cell.find(',') == std::string::npos) break;
    }
  }
  names.erase("/X");
  size_t letters = section.find("`/X` letters:");
  std::string paragraph = section.substr(letters, section.find("\n\n", letters) - letters);
  std::regex letter("(^|[ (\n])`([A-Z])`");
  for (std::sregex_iterator i(paragraph.begin(), paragraph.end(), letter), end; i != end; ++i)
    names.insert("/X" + (*i)[2].str());
  return names;
}

// The options of the manual's OPTIONS section: each tagged paragraph, and
// for /E, /H and /X their keywords or letters instead.
std::set<std::string> manual_options() {
  std::set<std::string> names;
  std::string parent;
  int depth = 0;
  std::string previous;
  for (const std::string& line : manual_section("OPTIONS")) {
    if (line.rfind(".SS", 0) == 0) break;
    if (line == ".RS") depth++;
    if (line == ".RE") depth--;
    if (previous == ".TP" && line.rfind(".B", 0) == 0) {
      size_t space = line.find(' ');
      std::string rest = line.substr(space + 1);
      std::vector<std::string> words = {rest};
      if (rest.find("\", \" ") != std::string::npos)  // .BR /a ", " /b: two names
        words = {rest.substr(0, rest.find(' ')), rest.substr(rest.find("\", \" ") + 5)};
      for (const std::string& word : words) {
        std::string name = option_name(word);
        // A tag this reading does not understand shows in the comparison.
        if (name.empty()) name = "(unread) " + line;
        if (depth == 0) {
          parent = name;
          if (name != "/E" && name != "/H" && name != "/X") names.insert(name);
        } else {
          names.insert(parent + name);
        }
      }
    }
    previous = line;
  }
  return names;
}

// Every option the README's option table names has its paragraph in the
// manual's OPTIONS, and the other way round.
TEST(DocsOptions, ReadmeAndManualNameTheSameOptions) {
  std::set<std::string> readme = readme_options(), manual = manual_options();
  for (const char* name : {"/I", "/O", "/L", "/LT", "/EROCK", "/EPIT", "/ENSAM", "/ENSSM", "/EBATCH", "/END",
                           "/HYGG", "/HYMP", "/T", "/XC", "/XV", "/XS", "--memory", "--line", "--line-file",
                           "--sfen", "--to-sfen", "--usi", "--json", "--status", "--help", "--version"})
    EXPECT_TRUE(readme.count(name)) << name;
  EXPECT_EQ(readme, manual);
}

// The two columns of the README's side-by-side table of the batch-list and
// the problem-file formats are one problem: both solve it alike.
TEST(DocsSamples, BatchEntryAndProblemFileSolveAlike) {
  std::string section = readme_section("## Batch mode");
  std::string file, list;
  for (const auto& row : table_rows(section)) {
    if (row.size() < 2) continue;
    auto code = [](const std::string& cell) {
      return cell.size() > 2 ? cell.substr(1, cell.find('`', 1) - 1) + "\n" : std::string();
    };
    file += code(row[0]);
    list += code(row[1]);
  }
  ASSERT_FALSE(file.empty());
  ASSERT_FALSE(list.empty());
  vorn_run::TempDir dir;
  write_file(dir / "p.txt", file);
  write_file(dir / "list.txt", list);
  vorn_run::Result single = run_vorn(dir, {"p.txt"});
  vorn_run::Result batch = run_vorn(dir, {"list.txt", "/EBATCH"});
  EXPECT_EQ(single.status, 0) << file << single.err;
  EXPECT_EQ(batch.status, 0) << list << batch.err;
  std::regex line_end(utf8(u8"[^\n]* まで [0-9]+手\n"));
  std::smatch a, b;
  ASSERT_TRUE(std::regex_search(single.out, a, line_end)) << single.out;
  ASSERT_TRUE(std::regex_search(batch.out, b, line_end)) << batch.out;
  EXPECT_EQ(a.str(), b.str());
}

// ---- Pieces -------------------------------------------------------------------------

// Every promoted glyph of the README's piece table is said to come from an
// unpromoted glyph of the same table.
TEST(DocsPieces, EachPromotedGlyphNamesItsOrigin) {
  std::string section = readme_section("### Pieces");
  std::set<std::string> unpromoted, promoted;
  auto glyph = [](const std::string& cell) { return cell.substr(0, cell.find(' ')); };
  for (const auto& row : table_rows(section))
    for (size_t i = 0; i < row.size(); i++)
      if (!row[i].empty()) (i < 4 ? unpromoted : promoted).insert(glyph(row[i]));
  ASSERT_EQ(promoted.size(), 18u);
  for (const std::string& piece : promoted) {
    std::smatch m;
    std::regex from("(^|[ \n])" + piece + utf8(u8"\\s+from\\s+(\\S+)"));
    ASSERT_TRUE(std::regex_search(section, m, from)) << piece;
    EXPECT_TRUE(unpromoted.count(m[2].str())) << piece << " from " << m[2].str();
  }
}

}  // namespace
