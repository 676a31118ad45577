// The HTML page of --html: the file itself (self-contained, UTF-8, the
// report unchanged), and the page as headless Chromium draws it, read back
// from the SVG board and the move lists after the script has run, opened
// at an address or driven by keys and clicks through tests/browser. The
// browser tests skip when no chromium is on PATH, the driven ones also
// without node and the driver's modules (npm ci in tests/browser).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "report_mask.h"
#include "vorn_run.h"

namespace {

using vorn_run::utf8;

std::string source_file(const std::string& path) { return std::string(VORN_SOURCE_DIR) + "/" + path; }

std::string example(const std::string& name) { return source_file("examples/" + name); }

// Runs the program on the problem with --html page.html in dir; the page's text.
std::string write_page(const vorn_run::TempDir& dir, const std::string& problem) {
  vorn_run::Result r = vorn_run::run(dir.path(), VORN_BINARY, {problem, "--html", "page.html"});
  EXPECT_TRUE(r.exited && r.status == 0) << r.err;
  return vorn_run::read_file(dir / "page.html");
}

// The program of that name on PATH, or "" when there is none.
std::string program_on_path(const std::string& name) {
  const char* path = getenv("PATH");
  std::string dirs = path ? path : "";
  for (size_t start = 0; start <= dirs.size();) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

std::string chromium_path() { return program_on_path("chromium"); }

// The DOM of the page after its script has run, opened at the fragment;
// the page may write nothing to the console, an error least of all.
// Headless Chromium's arguments for a page of dir, without what it does.
std::vector<std::string> browser_args(const vorn_run::TempDir& dir) {
  std::vector<std::string> args = {"--headless", "--disable-gpu", "--disable-quic",
                                   "--no-first-run", "--disable-background-networking",
                                   "--disable-component-update", "--disable-sync",
                                   "--user-data-dir=" + (dir / "profile"),
                                   "--enable-logging=stderr", "--log-level=0",
                                   "--virtual-time-budget=2000"};
  if (geteuid() == 0) args.push_back("--no-sandbox");
  return args;
}

std::string dump_dom(const vorn_run::TempDir& dir, const std::string& fragment,
                     const std::string& page = "page.html") {
  std::vector<std::string> args = browser_args(dir);
  args.push_back("--dump-dom");
  args.push_back("file://" + (dir / page) + fragment);
  vorn_run::Result r = vorn_run::run(dir.path(), chromium_path(), args);
  EXPECT_TRUE(r.exited && r.status == 0) << r.err;
  EXPECT_EQ(r.err.find(":CONSOLE"), std::string::npos) << r.err;
  return r.out;
}

// The centre of a square's cell on the board: file 12 in the left column,
// rank 1 in the top row, 40-unit cells inside a 26-unit margin of labels.
std::pair<int, int> square_centre(const std::string& square) {
  const int file = std::stoi(square.substr(0, 1), nullptr, 16);
  const int rank = std::stoi(square.substr(1, 1), nullptr, 16);
  return {26 + (12 - file) * 40 + 20, 26 + (rank - 1) * 40 + 20};
}

std::string cell_centre(const std::string& square) {
  const auto [x, y] = square_centre(square);
  return "x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\"";
}

// The board drawn: square text to side and kanji, such as "26" -> "a獅";
// rocks and pits have side "r" and "p". Each text must stand on its square.
// The elements of one of the page's boards: the one on screen or a printed one.
std::string svg_of(const std::string& dom, const std::string& id) {
  const size_t open = dom.find("<svg id=\"" + id + "\"");
  const size_t close = dom.find("</svg>", open);
  return open == std::string::npos ? "" : dom.substr(open, close - open);
}

std::map<std::string, std::string> drawn_board(const std::string& dom,
                                               const std::string& id = "board") {
  const std::string svg = svg_of(dom, id);
  static const std::regex cell("<text class=\"(?:piece|terrain)[^\"]*\" data-square=\"(\\w\\w)\" "
                               "data-side=\"(\\w)\"([^>]*)>([^<]+)</text>");
  std::map<std::string, std::string> board;
  for (std::sregex_iterator i(svg.begin(), svg.end(), cell), end; i != end; ++i) {
    board[(*i)[1]] = (*i)[2].str() + (*i)[4].str();
    EXPECT_NE((*i)[3].str().find(cell_centre((*i)[1])), std::string::npos) << (*i)[0];
  }
  return board;
}

// Squares of the screen board's elements of a class, such as the withheld marks.
std::set<std::string> marked_squares(const std::string& dom, const std::string& cls) {
  const std::regex mark("<[a-z]+ class=\"" + cls + "\" data-square=\"(\\w\\w)\"");
  const std::string svg = svg_of(dom, "board");
  std::set<std::string> squares;
  for (std::sregex_iterator i(svg.begin(), svg.end(), mark), end; i != end; ++i)
    squares.insert((*i)[1]);
  return squares;
}

// The move lists: one list of move texts per line, as the page shows them.
std::vector<std::vector<std::string>> move_lists(const std::string& dom) {
  static const std::regex list("<ol class=\"moves\">(.*?)</ol>");
  static const std::regex move("<a id=\"m-\\d+-\\d+\"[^>]*>([^<]*)</a>");
  std::vector<std::vector<std::string>> lines;
  for (std::sregex_iterator i(dom.begin(), dom.end(), list), end; i != end; ++i) {
    const std::string items = (*i)[1];
    std::vector<std::string> moves;
    for (std::sregex_iterator j(items.begin(), items.end(), move); j != end; ++j)
      moves.push_back(std::regex_replace((*j)[1].str(), std::regex("&lt;"), "<"));
    lines.push_back(moves);
  }
  return lines;
}

std::string current_move(const std::string& dom) {
  std::smatch m;
  static const std::regex current("<a id=\"(m-\\d+-\\d+)\"[^>]*class=\"current\"");
  return std::regex_search(dom, m, current) ? m[1].str() : "";
}

#define SKIP_WITHOUT_CHROMIUM() \
  if (chromium_path().empty()) GTEST_SKIP() << "no chromium on PATH"

}  // namespace

// The page holds everything itself, in UTF-8, and the report on the
// console is the same with and without it.
TEST(HtmlPage, SelfContainedAndReportUnchanged) {
  vorn_run::TempDir dir;
  const std::string page = write_page(dir, example("mate3.txt"));
  ASSERT_FALSE(page.empty());
  EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
  EXPECT_NE(page.find(utf8("三手詰")), std::string::npos);
  EXPECT_NE(page.find(utf8("中将棋最善詰 3手")), std::string::npos);
  EXPECT_NE(page.find("<script type=\"application/json\" id=\"vorn-data\">"), std::string::npos);
  for (const char* outside : {"src=", "<link", "@import", "url(", "https:", "//cdn"})
    EXPECT_EQ(page.find(outside), std::string::npos) << outside;
  vorn_run::TempDir plain_dir;
  vorn_run::Result plain = vorn_run::run(plain_dir.path(), VORN_BINARY, {example("mate3.txt")});
  vorn_run::Result with = vorn_run::run(dir.path(), VORN_BINARY,
                                        {example("mate3.txt"), "--html", "again.html"});
  EXPECT_EQ(masked_report(with.out), masked_report(plain.out));
  EXPECT_EQ(with.status, plain.status);
  EXPECT_EQ(plain.files, std::set<std::string>{});
}

// A missing file name is refused like any option without its argument.
TEST(HtmlPage, RefusesMissingName) {
  vorn_run::TempDir dir;
  vorn_run::Result r = vorn_run::run(dir.path(), VORN_BINARY, {example("mate3.txt"), "--html"});
  EXPECT_TRUE(r.exited && r.status == 1);
  EXPECT_NE(r.err.find(utf8("◆オプション引数なし")), std::string::npos) << r.err;
}

// A run stopped by a memory limit still writes its page: the problem's
// data and the stop, with exit status 9 as without a page. Under one node
// block the sweeps of tumechu17's tree soon free too little.
TEST(HtmlPageSlow, StoppedRunWritesItsPage) {
  vorn_run::TempDir dir;
  vorn_run::Result r = vorn_run::run(
      dir.path(), VORN_BINARY,
      {source_file("tests/data/html/problems/tumechu17.txt"), "--memory=8M", "--html", "page.html"});
  ASSERT_TRUE(r.exited && r.status == 9) << r.err;
  const std::string page = vorn_run::read_file(dir / "page.html");
  EXPECT_NE(page.find(utf8("<p class=\"stop\">●シグナル受信 - MEMSHORT...  ●中断...</p>")),
            std::string::npos);
  EXPECT_NE(page.find("id=\"vorn-data\""), std::string::npos);
  EXPECT_EQ(page.rfind("</html>\n"), page.size() - 8);
}

// Two problem files: a page for each, named with its number, and the index
// at the name given, linking to both.
TEST(HtmlPage, SeveralFilesWriteNumberedPagesAndTheirIndex) {
  vorn_run::TempDir dir;
  vorn_run::Result r = vorn_run::run(dir.path(), VORN_BINARY,
                                     {example("mate3.txt"), example("mate1.txt"), "--html", "out"});
  ASSERT_TRUE(r.exited && r.status == 0) << r.err;
  EXPECT_NE(vorn_run::read_file(dir / "out-1").find(utf8("<h1>三手詰</h1>")), std::string::npos);
  EXPECT_NE(vorn_run::read_file(dir / "out-2").find(utf8("<h1>一手詰</h1>")), std::string::npos);
  const std::string index = vorn_run::read_file(dir / "out");
  EXPECT_NE(index.find(utf8("<a href=\"out-1\">三手詰</a>")), std::string::npos) << index;
  EXPECT_NE(index.find(utf8("<a href=\"out-2\">一手詰</a>")), std::string::npos) << index;
}

// The start board shows the problem's pieces (53と 26獅 , 32玉 33猛), the
// defender's turned round; after the three plies of the published line
// 14獅<26 41玉<32 33獅<14 the Lion stands on 33, having taken the 猛, the
// king on 41, and the squares of the last move are marked.
TEST(HtmlBrowser, BestPlayStartAndFinalBoards) {
  SKIP_WITHOUT_CHROMIUM();
  vorn_run::TempDir dir;
  write_page(dir, example("mate3.txt"));
  const std::string start = dump_dom(dir, "");
  const std::map<std::string, std::string> problem = {
      {"53", utf8("aと")}, {"26", utf8("a獅")}, {"32", utf8("d玉")}, {"33", utf8("d猛")}};
  EXPECT_EQ(drawn_board(start), problem);
  EXPECT_NE(start.find("data-square=\"32\" data-side=\"d\" transform=\"rotate(180"),
            std::string::npos);
  EXPECT_EQ(start.find("data-side=\"a\" transform"), std::string::npos);
  EXPECT_EQ(current_move(start), "");
  // The printed page has the mate position and the problem position.
  EXPECT_EQ(drawn_board(start, "print-start"), problem);
  EXPECT_EQ(drawn_board(start, "print-final"),
            (std::map<std::string, std::string>{
                {"53", utf8("aと")}, {"33", utf8("a獅")}, {"41", utf8("d玉")}}));

  const std::string final_dom = dump_dom(dir, "#ply=3");
  const std::map<std::string, std::string> mated = {
      {"53", utf8("aと")}, {"33", utf8("a獅")}, {"41", utf8("d玉")}};
  EXPECT_EQ(drawn_board(final_dom), mated);
  EXPECT_EQ(marked_squares(final_dom, "cell last"), (std::set<std::string>{"14", "33"}));
  EXPECT_EQ(current_move(final_dom), "m-0-3");
  EXPECT_NE(final_dom.find("id=\"where\">3 / 3<"), std::string::npos);
  const std::vector<std::vector<std::string>> lists = move_lists(final_dom);
  ASSERT_EQ(lists.size(), 3u);
  EXPECT_EQ(lists[0], (std::vector<std::string>{utf8("14獅<26"), utf8("41玉<32"), utf8("33獅<14")}));

  const std::string middle = dump_dom(dir, "#ply=1");
  EXPECT_EQ(drawn_board(middle), (std::map<std::string, std::string>{
                                     {"53", utf8("aと")}, {"14", utf8("a獅")},
                                     {"32", utf8("d玉")}, {"33", utf8("d猛")}}));
  EXPECT_EQ(marked_squares(middle, "cell last"), (std::set<std::string>{"26", "14"}));
}

// The remarks of the page: the Lion on 33 reaches every square within two,
// so after 14獅<26 the king's steps to 21 and 31 are mated by 33獅<14 as well,
// the two 最終手前変化 of the report. Each remark links to its own line at
// its ply, and the line's last ply shows its own mate.
TEST(HtmlBrowser, RemarksShowTheirOwnLines) {
  SKIP_WITHOUT_CHROMIUM();
  vorn_run::TempDir dir;
  write_page(dir, example("mate3.txt"));
  const std::string dom = dump_dom(dir, "");
  static const std::regex remark("<a class=\"remark\" href=\"(#line=\\d+)&amp;(ply=\\d+)\">([^<]*)</a>");
  std::map<std::string, std::string> links;
  for (std::sregex_iterator i(dom.begin(), dom.end(), remark), end; i != end; ++i)
    links[std::regex_replace((*i)[3].str(), std::regex("&lt;"), "<")] = (*i)[1].str() + "&" + (*i)[2].str();
  ASSERT_EQ(links.size(), 2u);
  for (const char* king : {"21", "31"}) {
    const std::string text = utf8("最終手前変化〔") + king + utf8("玉<32〕");
    ASSERT_TRUE(links.count(text)) << text;
    const std::string link = links.at(text);
    EXPECT_EQ(link.substr(link.size() - 6), "&ply=2");
    const std::string at_remark = dump_dom(dir, link);
    EXPECT_EQ(drawn_board(at_remark),
              (std::map<std::string, std::string>{{"53", utf8("aと")}, {"14", utf8("a獅")},
                                                  {king, utf8("d玉")}, {"33", utf8("d猛")}}));
    EXPECT_EQ(marked_squares(at_remark, "cell last"), (std::set<std::string>{"32", king}));
    const std::string mated = dump_dom(dir, link.substr(0, link.size() - 1) + "3");
    EXPECT_EQ(drawn_board(mated), (std::map<std::string, std::string>{
                                      {"53", utf8("aと")}, {"33", utf8("a獅")}, {king, utf8("d玉")}}));
  }
}

namespace {

// The USI of each move list, in the order of the page's lists.
std::vector<std::vector<std::string>> usi_lists(const std::string& dom) {
  static const std::regex list("<ol class=\"moves\">(.*?)</ol>");
  static const std::regex usi("<code class=\"usi\">([^<]*)</code>");
  std::vector<std::vector<std::string>> lines;
  for (std::sregex_iterator i(dom.begin(), dom.end(), list), end; i != end; ++i) {
    const std::string items = (*i)[1];
    std::vector<std::string> moves;
    for (std::sregex_iterator j(items.begin(), items.end(), usi); j != end; ++j) moves.push_back((*j)[1]);
    lines.push_back(moves);
  }
  return lines;
}

// The links of the page's remarks and findings: text to "#line=l&ply=p".
std::map<std::string, std::string> remark_links(const std::string& dom) {
  static const std::regex remark("<a class=\"remark\" href=\"(#line=\\d+)&amp;(ply=\\d+)\">([^<]*)</a>");
  std::map<std::string, std::string> links;
  for (std::sregex_iterator i(dom.begin(), dom.end(), remark), end; i != end; ++i)
    links[std::regex_replace((*i)[3].str(), std::regex("&lt;"), "<")] = (*i)[1].str() + "&" + (*i)[2].str();
  return links;
}

}  // namespace

// Each move stands in USI beside its text: file, then rank as a letter from
// the top (a .. l), from square then to square. 14獅<26 is 2f1d, 41玉<32
// 3b4a, 33獅<14 1d3c; the remarks' king steps 21玉<32 and 31玉<32 are
// 3b2a and 3b3a.
TEST(HtmlBrowser, MovesCarryTheirUsi) {
  SKIP_WITHOUT_CHROMIUM();
  vorn_run::TempDir dir;
  write_page(dir, example("mate3.txt"));
  const std::vector<std::vector<std::string>> lists = usi_lists(dump_dom(dir, "#ply=2"));
  ASSERT_EQ(lists.size(), 3u);
  EXPECT_EQ(lists[0], (std::vector<std::string>{"2f1d", "3b4a", "1d3c"}));
  EXPECT_EQ(lists[1], (std::vector<std::string>{"2f1d", "3b2a", "1d3c"}));
  EXPECT_EQ(lists[2], (std::vector<std::string>{"2f1d", "3b3a", "1d3c"}));
}

// The intended line 41奔<32 22玉<11 33金<44 12玉<22 23金<33 of a mate in
// five (32奔 44金 , 11玉): at ply 2 the king escapes by 12玉<11, at ply 4 it
// takes the Gold on 33 and escapes, and 13玉<22 is mated in time. Each
// finding links to its own line at its ply, which shows its move made.
TEST(HtmlBrowser, LineCheckFindingsShowTheirLines) {
  SKIP_WITHOUT_CHROMIUM();
  vorn_run::TempDir dir;
  vorn_run::write_file(dir / "p.txt", utf8("#5\n32奔 44金 ,\n11玉\n.\n"));
  vorn_run::Result r = vorn_run::run(
      dir.path(), VORN_BINARY,
      {"p.txt", "--line", utf8("41奔<32 22玉<11 33金<44 12玉<22 23金<33"), "--html", "page.html"});
  ASSERT_TRUE(r.exited && r.status == 0) << r.err;
  const std::string dom = dump_dom(dir, "");
  EXPECT_NE(dom.find(utf8("<h2>【作意検討】</h2>")), std::string::npos);
  EXPECT_NE(dom.find(utf8("<p class=\"check-verdict\">判定：作意不成立（2手目〔12玉&lt;11〕で逃れ）</p>")),
            std::string::npos);
  const std::map<std::string, std::string> links = remark_links(dom);
  const std::map<std::string, std::map<std::string, std::string>> boards = {
      {utf8("逃れ：2手目〔12玉<11〕 残り3手で詰みません"),
       {{"41", utf8("a奔")}, {"44", utf8("a金")}, {"12", utf8("d玉")}}},
      {utf8("逃れ：4手目〔33同玉<22〕 残り1手で詰みません"), {{"41", utf8("a奔")}, {"33", utf8("d玉")}}},
      {utf8("変化：4手目〔13玉<22〕以下 5手"),
       {{"41", utf8("a奔")}, {"33", utf8("a金")}, {"13", utf8("d玉")}}}};
  for (const auto& [text, board] : boards) {
    ASSERT_TRUE(links.count(text)) << text;
    const std::string link = links.at(text);
    const std::string ply = link.substr(link.find("ply=") + 4);
    EXPECT_EQ(ply, text.find(utf8("2手目")) != std::string::npos ? "2" : "4") << text;
    const std::string at = dump_dom(dir, link);
    EXPECT_EQ(drawn_board(at), board) << text;
    EXPECT_NE(at.find("id=\"where\">" + ply + " / " + ply + "<"), std::string::npos) << text;
  }
  // The intended line itself is a list of its own, after the report's.
  const std::vector<std::vector<std::string>> lists = move_lists(dom);
  const std::vector<std::string> intended = {utf8("41奔<32"), utf8("22玉<11"), utf8("33金<44"),
                                             utf8("12玉<22"), utf8("23金<33")};
  EXPECT_NE(std::find(lists.begin(), lists.end(), intended), lists.end());
}

// A helpmate line that is no solution: the check lists the one solution
// as 別解 1, a line of its own that steps to the mate.
TEST(HtmlBrowser, LineCheckListsTheOtherSolutions) {
  SKIP_WITHOUT_CHROMIUM();
  vorn_run::TempDir dir;
  vorn_run::Result r = vorn_run::run(
      dir.path(), VORN_BINARY,
      {example("helpmate3.txt"), "--line", utf8("11鷲<14 同玉<21"), "--html", "page.html"});
  ASSERT_TRUE(r.exited && r.status == 0) << r.err;
  const std::string dom = dump_dom(dir, "");
  EXPECT_NE(dom.find(utf8("<p class=\"check-verdict\">判定：作意は解に含まれません</p>")),
            std::string::npos);
  const std::map<std::string, std::string> links = remark_links(dom);
  ASSERT_TRUE(links.count(utf8("不詰：2手目で詰みません")));
  const size_t dual = dom.find(utf8("<h2>別解 1</h2>"));
  ASSERT_NE(dual, std::string::npos);
  const std::string after = dom.substr(dual);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(after, m, std::regex("<a id=\"m-(\\d+)-3\"")));
  const std::string mated = dump_dom(dir, "#line=" + m[1].str() + "&ply=3");
  EXPECT_EQ(drawn_board(mated), (std::map<std::string, std::string>{
                                    {"11", utf8("a鷲")}, {"32", utf8("d玉")}, {"33", utf8("a金")}}));
}

namespace {

// The rows of an index page: each row's cells, a link given as
// "href|text".
std::vector<std::vector<std::string>> index_rows(const std::string& dom) {
  static const std::regex row("<tr><td>(.*?)</tr>");
  static const std::regex cell("<td>(.*?)</td>");
  static const std::regex link("<a href=\"([^\"]*)\">([^<]*)</a>");
  std::vector<std::vector<std::string>> rows;
  for (std::sregex_iterator i(dom.begin(), dom.end(), row), end; i != end; ++i) {
    const std::string text = "<td>" + (*i)[1].str();
    std::vector<std::string> cells;
    for (std::sregex_iterator j(text.begin(), text.end(), cell); j != end; ++j)
      cells.push_back(std::regex_replace((*j)[1].str(), link, "$1|$2"));
    rows.push_back(cells);
  }
  return rows;
}

std::string page_heading(const std::string& dom) {
  std::smatch m;
  return std::regex_search(dom, m, std::regex("<h1>([^<]*)</h1>")) ? m[1].str() : "";
}

}  // namespace

// Several problem files: each gets its page, named with its number before
// the extension, and the page named on the command line is their index. A
// problem that is refused has a row but no page to link to. Solved one at
// a time or three at once, the pages and the index are the same.
TEST(HtmlBrowser, SeveralFilesHaveTheirPagesAndAnIndex) {
  SKIP_WITHOUT_CHROMIUM();
  for (const char* jobs : {"-j1", "-j3"}) {
    SCOPED_TRACE(jobs);
    vorn_run::TempDir dir;
    vorn_run::write_file(dir / "bad.txt", "#3\n.\n");
    vorn_run::Result r =
        vorn_run::run(dir.path(), VORN_BINARY,
                      {jobs, example("mate3.txt"), example("mate1.txt"), "bad.txt", "--html", "out.html"});
    ASSERT_TRUE(r.exited && r.status == 1) << r.err;
    EXPECT_FALSE(vorn_run::file_exists(dir / "out-3.html"));
    const std::vector<std::vector<std::string>> rows = index_rows(dump_dom(dir, "", "out.html"));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][0], "1");
    EXPECT_EQ(rows[0][1], utf8("out-1.html|三手詰"));
    EXPECT_EQ(rows[0][2], example("mate3.txt"));
    EXPECT_EQ(rows[0][3], "mate");
    EXPECT_EQ(rows[1][1], utf8("out-2.html|一手詰"));
    EXPECT_EQ(rows[1][3], "mate");
    EXPECT_EQ(rows[2][0], "3");
    EXPECT_EQ(rows[2][1].find('|'), std::string::npos) << rows[2][1];
    EXPECT_EQ(rows[2][2], "bad.txt");
    const std::string first = dump_dom(dir, "", "out-1.html");
    EXPECT_EQ(page_heading(first), utf8("三手詰"));
    EXPECT_EQ(drawn_board(first), (std::map<std::string, std::string>{
                                      {"53", utf8("aと")}, {"26", utf8("a獅")},
                                      {"32", utf8("d玉")}, {"33", utf8("d猛")}}));
    // The mate in one: b1龍<b3, the Dragon King from b3 to b1.
    const std::string second = dump_dom(dir, "#ply=1", "out-2.html");
    EXPECT_EQ(page_heading(second), utf8("一手詰"));
    EXPECT_EQ(drawn_board(second).at("b1"), utf8("a龍"));
  }
}

// A batch list: each problem the list holds gets its page and its row,
// under its own title.
TEST(HtmlBrowser, BatchListHasPagesAndAnIndex) {
  SKIP_WITHOUT_CHROMIUM();
  vorn_run::TempDir dir;
  vorn_run::write_file(dir / "list.txt",
                       vorn_run::read_file(source_file("tests/data/batch/three_problems.txt")));
  vorn_run::Result r =
      vorn_run::run(dir.path(), VORN_BINARY, {"list.txt", "/EBATCH", "--html", "list.html"});
  ASSERT_TRUE(r.exited && r.status == 0) << r.err;
  const std::vector<std::vector<std::string>> rows = index_rows(dump_dom(dir, "", "list.html"));
  ASSERT_EQ(rows.size(), 3u);
  const std::vector<std::string> titles = {utf8("第一問"), "second", utf8("協力")};
  for (size_t i = 0; i < titles.size(); i++) {
    const std::string page = "list-" + std::to_string(i + 1) + ".html";
    EXPECT_EQ(rows[i][1], page + "|" + titles[i]);
    EXPECT_EQ(page_heading(dump_dom(dir, "", page)), titles[i]);
  }
  EXPECT_FALSE(vorn_run::file_exists(dir / "list-4.html"));
}

// The picture of the README: the page of the mate in three after its last
// ply, left in the working directory (the build directory under ctest) as
// html-page.png, a PNG of the window's size.
TEST(HtmlBrowser, ScreenshotOfTheMateInThree) {
  SKIP_WITHOUT_CHROMIUM();
  vorn_run::TempDir dir;
  write_page(dir, example("mate3.txt"));
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  const std::string picture = std::string(cwd) + "/html-page.png";
  std::remove(picture.c_str());
  std::vector<std::string> args = browser_args(dir);
  args.insert(args.end(), {"--window-size=1000,660", "--hide-scrollbars", "--screenshot=" + picture,
                           "file://" + (dir / "page.html") + "#ply=3"});
  vorn_run::Result r = vorn_run::run(dir.path(), chromium_path(), args);
  ASSERT_TRUE(r.exited && r.status == 0) << r.err;
  EXPECT_EQ(r.err.find(":CONSOLE"), std::string::npos) << r.err;
  const std::string png = vorn_run::read_file(picture);
  ASSERT_GE(png.size(), 24u);
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  auto big_endian = [&](size_t at) {
    return ((unsigned)(unsigned char)png[at] << 24) | ((unsigned)(unsigned char)png[at + 1] << 16) |
           ((unsigned)(unsigned char)png[at + 2] << 8) | (unsigned)(unsigned char)png[at + 3];
  };
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  EXPECT_EQ(big_endian(16), 1000u);
  EXPECT_EQ(big_endian(20), 660u);
}

// 協力1 with 13金 23銀 , 11玉: the silver to 22 or 12 and the gold to 22 or
// 12 each mate (promoted, neither checks and escapes), so the page lists four
// solutions, and each one's board shows its own move.
TEST(HtmlBrowser, HelpmateListsEverySolution) {
  SKIP_WITHOUT_CHROMIUM();
  vorn_run::TempDir dir;
  vorn_run::write_file(dir / "h1.txt", utf8("協力1\n13金 23銀 , 11玉\n.\n"));
  write_page(dir, "h1.txt");
  const std::vector<std::vector<std::string>> lists = move_lists(dump_dom(dir, ""));
  std::set<std::string> solutions;
  for (const std::vector<std::string>& moves : lists) {
    ASSERT_EQ(moves.size(), 1u);
    solutions.insert(moves[0]);
  }
  const std::map<std::string, std::map<std::string, std::string>> after = {
      {utf8("22銀<23"), {{"13", utf8("a金")}, {"22", utf8("a銀")}, {"11", utf8("d玉")}}},
      {utf8("12銀<23"), {{"13", utf8("a金")}, {"12", utf8("a銀")}, {"11", utf8("d玉")}}},
      {utf8("22金<13"), {{"22", utf8("a金")}, {"23", utf8("a銀")}, {"11", utf8("d玉")}}},
      {utf8("12金<13"), {{"12", utf8("a金")}, {"23", utf8("a銀")}, {"11", utf8("d玉")}}}};
  EXPECT_EQ(lists.size(), 4u);
  EXPECT_EQ(solutions.size(), 4u);
  for (size_t i = 0; i < lists.size(); i++) {
    const std::string dom = dump_dom(dir, "#line=" + std::to_string(i) + "&ply=1");
    ASSERT_TRUE(after.count(lists[i][0])) << lists[i][0];
    EXPECT_EQ(drawn_board(dom), after.at(lists[i][0])) << lists[i][0];
    EXPECT_EQ(current_move(dom), "m-" + std::to_string(i) + "-1");
  }
}

// Rocks and pits are drawn as terrain on their squares (24奔 , 12玉 43穽
// 23岩 44穽), and a gold left unpromoted in the zone carries the withheld mark.
TEST(HtmlBrowser, TerrainAndWithheldMarks) {
  SKIP_WITHOUT_CHROMIUM();
  vorn_run::TempDir dir;
  write_page(dir, example("helpstalemate3.txt"));
  const std::map<std::string, std::string> board = drawn_board(dump_dom(dir, ""));
  EXPECT_EQ(board.at("43").substr(0, 1), "p");
  EXPECT_EQ(board.at("44").substr(0, 1), "p");
  EXPECT_EQ(board.at("23").substr(0, 1), "r");
  EXPECT_EQ(board.at("24"), utf8("a奔"));
  EXPECT_EQ(board.at("12"), utf8("d玉"));
  EXPECT_EQ(board.size(), 5u);

  vorn_run::TempDir help_dir;
  write_page(help_dir, example("helpmate3.txt"));
  const std::string dom = dump_dom(help_dir, "");
  EXPECT_EQ(marked_squares(dom, "withheld"), std::set<std::string>{"44"});
}

namespace {

// One board of the report's text diagrams, in the form of drawn_board: each
// cell is a side mark and a full-width glyph, file 12 first; a blank or "_"
// mark is the attacker's, "v" or "~" the defender's, ○ a pit and ● a rock.
std::map<std::string, std::string> diagram_board(const std::vector<std::string>& rows,
                                                 size_t offset) {
  std::map<std::string, std::string> board;
  for (size_t rank = 0; rank < rows.size(); rank++) {
    for (int column = 0; column < 12; column++) {
      const size_t at = offset + (size_t)column * 4;
      if (at + 4 > rows[rank].size()) break;
      const char mark = rows[rank][at];
      const std::string glyph = rows[rank].substr(at + 1, 3);
      if (glyph == utf8("・")) continue;
      char square[3];
      snprintf(square, sizeof square, "%x%X", 12 - column, (unsigned)rank + 1);
      std::string side = mark == 'v' || mark == '~' ? "d" : "a";
      if (glyph == utf8("○")) side = "p";
      if (glyph == utf8("●")) side = "r";
      board[square] = side + glyph;
    }
  }
  return board;
}

// The twelve rows of the diagram whose first row follows line `from`.
std::vector<std::string> diagram_rows(const std::vector<std::string>& lines, size_t from) {
  std::vector<std::string> rows;
  for (size_t i = from; i < lines.size() && rows.size() < 12; i++)
    if (lines[i].rfind(utf8("一|"), 0) == 0 || !rows.empty()) rows.push_back(lines[i]);
  return rows;
}

using vorn_run::split_lines;

// The moves of the first move list of the report, up to "まで".
std::vector<std::string> first_move_list(const std::vector<std::string>& lines, size_t from) {
  std::vector<std::string> moves;
  for (size_t i = from; i < lines.size(); i++) {
    std::istringstream words(lines[i]);
    for (std::string word; words >> word;) {
      if (word == utf8("まで")) return moves;
      if (word == utf8("早詰") || word == utf8("余詰")) continue;
      moves.push_back(word);
    }
  }
  return {};
}

// What the text report shows of a solved problem: the problem diagram, the
// 詰上図 beside it and the first move list; the last two are empty when
// the report has no mate diagram.
struct ReportSolution {
  std::map<std::string, std::string> start, mate;
  std::vector<std::string> moves;
};

ReportSolution report_solution(const std::string& out) {
  const std::vector<std::string> lines = split_lines(out);
  const size_t title_bytes = utf8("一").size() + 1;
  ReportSolution solution;
  solution.start = diagram_board(diagram_rows(lines, 0), title_bytes);
  size_t pair = 0;
  while (pair < lines.size() && lines[pair].find(utf8("詰上図")) == std::string::npos) pair++;
  if (pair == lines.size()) return solution;
  solution.mate = diagram_board(diagram_rows(lines, pair), title_bytes);
  size_t last_rank = pair;
  while (last_rank < lines.size() && lines[last_rank].rfind(utf8("Ｃ|"), 0) != 0) last_rank++;
  // The moves follow the closing frame, the file labels and an empty line.
  solution.moves = first_move_list(lines, last_rank + 3);
  return solution;
}

// Solves the problem file of the source tree with --html page.html in dir;
// what its report shows.
ReportSolution solve_with_page(const vorn_run::TempDir& dir, const std::string& problem) {
  vorn_run::Result r = vorn_run::run(dir.path(), VORN_BINARY,
                                     {source_file(problem), "--html", "page.html"});
  EXPECT_TRUE(r.exited && r.status == 0) << r.err;
  return report_solution(r.out);
}

class HtmlBrowserExamples : public testing::TestWithParam<const char*> {};

}  // namespace

// Every example's page, and those of the problems beside the tests, draw
// the report's problem diagram at the start and its 詰上図 after the last
// ply of the first line, whose moves are those of the report's first move
// list.
TEST_P(HtmlBrowserExamples, BoardsMatchTheReport) {
  SKIP_WITHOUT_CHROMIUM();
  vorn_run::TempDir dir;
  const ReportSolution report = solve_with_page(dir, GetParam());
  ASSERT_FALSE(report.start.empty());
  EXPECT_EQ(drawn_board(dump_dom(dir, "")), report.start);
  if (report.mate.empty()) return;
  ASSERT_FALSE(report.moves.empty());
  const std::string final_dom = dump_dom(dir, "#ply=" + std::to_string(report.moves.size()));
  EXPECT_EQ(drawn_board(final_dom), report.mate);
  const std::vector<std::vector<std::string>> lists = move_lists(final_dom);
  ASSERT_FALSE(lists.empty());
  EXPECT_EQ(lists[0], report.moves);
}

namespace {

std::string test_name(const testing::TestParamInfo<const char*>& info) {
  std::string name = info.param;
  name = name.substr(name.rfind('/') + 1);
  name = name.substr(0, name.find('.'));
  for (char& c : name)
    if (!isalnum((unsigned char)c)) c = '_';
  return name;
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(
    Examples, HtmlBrowserExamples,
    testing::Values("examples/helpmate3.txt", "examples/helpmate4.txt",
                    "examples/helpmate4_ygg.txt", "examples/helpmate4_ymp.txt",
                    "examples/helpmate_seq.txt", "examples/helpstalemate3.txt",
                    "examples/kinu01.txt", "examples/kinu32.txt", "examples/mate1.txt",
                    "examples/mate3.txt", "examples/mate5.txt", "examples/mate7.txt",
                    "examples/nonchecking3.txt", "examples/pit3.txt", "examples/rock3.txt",
                    "examples/tsukuri10.txt", "examples/tumechu1.txt", "examples/tumechu41.txt",
                    "examples/twokings3.txt"),
    test_name);

// Two of the longer problems solve within seconds and get their pages whole.
INSTANTIATE_TEST_SUITE_P(Problems, HtmlBrowserExamples,
                         testing::Values("tests/data/html/problems/kinu19.txt",
                                         "tests/data/html/problems/kinu25.txt"),
                         test_name);

namespace {

class HtmlBrowserStopped : public testing::TestWithParam<const char*> {};

// The last count of positions the report's statistics lines give.
std::string last_positions_count(const std::vector<std::string>& lines) {
  static const std::regex count(utf8("展開局面数：([0-9,]+)"));
  std::string last;
  std::smatch m;
  for (const std::string& line : lines)
    if (std::regex_search(line, m, count)) last = m[1];
  return last;
}

}  // namespace

// A problem whose search outgrows what a test may spend stops at a memory
// limit of one node block, where the sweeps of its tree soon free too
// little; the page of the stopped run still shows the problem on its
// board, the stop as the report prints it, and the positions counted up to
// it, and it lists no line.
TEST_P(HtmlBrowserStopped, PageOfAStoppedRun) {
  SKIP_WITHOUT_CHROMIUM();
  vorn_run::TempDir dir;
  vorn_run::Result r = vorn_run::run(
      dir.path(), VORN_BINARY, {source_file(GetParam()), "--memory=8M", "--html", "page.html"});
  ASSERT_TRUE(r.exited && r.status == 9) << r.err;
  const std::vector<std::string> lines = split_lines(r.out);
  ASSERT_NE(r.out.find(utf8("●シグナル受信 - MEMSHORT...\n●中断...")), std::string::npos);
  const size_t title_bytes = utf8("一").size() + 1;
  const std::map<std::string, std::string> start = diagram_board(diagram_rows(lines, 0), title_bytes);
  ASSERT_FALSE(start.empty());
  const std::string dom = dump_dom(dir, "");
  EXPECT_EQ(drawn_board(dom), start);
  EXPECT_NE(dom.find(utf8("<p class=\"stop\">●シグナル受信 - MEMSHORT...  ●中断...</p>")),
            std::string::npos);
  const std::string positions = last_positions_count(lines);
  ASSERT_FALSE(positions.empty());
  EXPECT_NE(dom.find(utf8("展開局面数：") + positions + "</p>"), std::string::npos) << positions;
  EXPECT_EQ(dom.find("class=\"verdict\""), std::string::npos);
  EXPECT_TRUE(move_lists(dom).empty());
}

INSTANTIATE_TEST_SUITE_P(Problems, HtmlBrowserStopped,
                         testing::Values("tests/data/html/problems/tumechu17.txt"),
                         test_name);

namespace {

using nlohmann::json;

const std::string DRIVER_DIR = source_file("tests/browser");

bool driver_missing() {
  return chromium_path().empty() || program_on_path("node").empty() ||
         !vorn_run::file_exists(DRIVER_DIR + "/node_modules/playwright-core/package.json");
}

#define SKIP_WITHOUT_DRIVER() \
  if (driver_missing())       \
  GTEST_SKIP() << "chromium, node or tests/browser/node_modules/playwright-core missing (npm ci there)"

// What the driven page shows after a step: the fragment of its address, the
// ply counter, the board (as drawn_board gives it), the squares marked as
// the last move and as a Lion's middle step, how many moves are highlighted
// and the one that is, with the texts of its list and the list's heading.
struct PageState {
  std::string hash, where;
  std::map<std::string, std::string> board;
  std::set<std::string> last, via;
  size_t highlighted = 0;
  std::string current, current_text, heading;
  std::vector<std::string> list;
};

std::set<std::string> string_set(const json& list) {
  std::set<std::string> out;
  for (const json& s : list) out.insert(s.get<std::string>());
  return out;
}

// The board of a state; each piece must stand at its square's centre, and
// be turned round exactly when it is the defender's.
PageState page_state(const json& state) {
  PageState s;
  s.hash = state.at("hash");
  s.where = state.at("where");
  for (const json& p : state.at("board")) {
    const std::string square = p.at("square"), side = p.at("side");
    s.board[square] = side + p.at("text").get<std::string>();
    EXPECT_EQ(std::make_pair(p.at("x").get<int>(), p.at("y").get<int>()), square_centre(square)) << square;
    EXPECT_EQ(p.at("turned").get<bool>(), side == "d") << square;
  }
  s.last = string_set(state.at("last"));
  s.via = string_set(state.at("via"));
  s.highlighted = state.at("highlighted");
  if (!state.at("current").is_null()) {
    const json& c = state.at("current");
    s.current = c.at("id");
    s.current_text = c.at("text");
    s.heading = c.at("heading");
    s.list = c.at("list").get<std::vector<std::string>>();
  }
  return s;
}

// Opens the page of dir in Chromium through the driver, takes the steps
// ({"press": key} or {"click": selector}) and gives the state after
// loading and after each step. The page may write nothing to the console,
// throw no error and ask for nothing beyond its file.
std::vector<PageState> drive(const vorn_run::TempDir& dir, const json& steps,
                             const std::string& page = "page.html") {
  vorn_run::Result r = vorn_run::run(DRIVER_DIR, program_on_path("node"),
                                     {"drive.mjs", chromium_path(), dir / page, steps.dump()});
  EXPECT_TRUE(r.exited && r.status == 0) << r.out << r.err;
  const json result = json::parse(r.out, nullptr, false);
  if (result.is_discarded() || !result.contains("states")) {
    ADD_FAILURE() << r.out << r.err;
    return {};
  }
  EXPECT_EQ(result.at("console"), json::array()) << result.at("console").dump();
  EXPECT_EQ(result.at("errors"), json::array()) << result.at("errors").dump();
  EXPECT_EQ(result.at("requests"), json::array()) << result.at("requests").dump();
  std::vector<PageState> states;
  for (const json& state : result.at("states")) states.push_back(page_state(state));
  EXPECT_EQ(states.size(), steps.size() + 1);
  return states;
}

json press(const std::string& key) { return {{"press", key}}; }
json click(const std::string& selector) { return {{"click", selector}}; }

// A link of a remark or a finding by its whole text, in UTF-8.
std::string remark_selector(const std::string& text) {
  return "a.remark:text-is(" + json(text).dump() + ")";
}

// The squares a move's short text marks on the board: its from and to
// squares as "last", a Lion's first step as "via" unless it is one of
// them. "24-25獅<13" steps to 24, then to 25; "同" names the square of the
// move before.
struct MarkedSquares {
  std::set<std::string> last, via;
  std::string to;
};

MarkedSquares marked_by(const std::string& text, const std::string& previous_to) {
  const size_t from_at = text.rfind('<');
  const std::string head = text.substr(0, from_at);
  const std::string same = utf8("同");
  auto square_at = [&](size_t at) {
    return head.compare(at, same.size(), same) == 0 ? previous_to : head.substr(at, 2);
  };
  const size_t dash = head.find('-');
  MarkedSquares m;
  m.to = square_at(dash == std::string::npos ? 0 : dash + 1);
  m.last = {text.substr(from_at + 1, 2), m.to};
  if (dash != std::string::npos && !m.last.count(square_at(0))) m.via = {square_at(0)};
  return m;
}

std::string counter(size_t ply, size_t plies) {
  return std::to_string(ply) + " / " + std::to_string(plies);
}

// The state of the first line at ply k of n: its move highlighted, the
// squares its text names marked.
void expect_main_line_ply(const PageState& s, const std::vector<std::string>& moves, size_t k,
                          const MarkedSquares& marks) {
  EXPECT_EQ(s.where, counter(k, moves.size()));
  EXPECT_EQ(s.highlighted, 1u);
  EXPECT_EQ(s.current, "m-0-" + std::to_string(k));
  EXPECT_EQ(s.current_text, moves[k - 1]);
  EXPECT_EQ(s.list, moves);
  EXPECT_EQ(s.last, marks.last) << moves[k - 1];
  EXPECT_EQ(s.via, marks.via) << moves[k - 1];
}

void expect_start(const PageState& s, const std::map<std::string, std::string>& start, size_t plies) {
  EXPECT_EQ(s.board, start);
  EXPECT_EQ(s.where, counter(0, plies));
  EXPECT_EQ(s.highlighted, 0u);
  EXPECT_TRUE(s.last.empty());
}

class HtmlBrowserKeys : public testing::TestWithParam<const char*> {};

}  // namespace

// The keys: → n times from the start walks the first line, each ply's
// move highlighted and its squares marked, to the report's 詰上図; one
// more → stays there; Home goes back to the problem diagram, ← at the
// start stays; End goes to the mate again and ← steps back to the ply
// before it.
TEST_P(HtmlBrowserKeys, StepThroughTheFirstLine) {
  SKIP_WITHOUT_DRIVER();
  vorn_run::TempDir dir;
  const ReportSolution report = solve_with_page(dir, GetParam());
  ASSERT_FALSE(report.mate.empty());
  const size_t n = report.moves.size();
  ASSERT_GE(n, 2u);
  json steps = json::array();
  for (size_t k = 0; k < n + 1; k++) steps.push_back(press("ArrowRight"));
  for (const char* key : {"Home", "ArrowLeft", "End", "ArrowLeft"}) steps.push_back(press(key));
  const std::vector<PageState> states = drive(dir, steps);
  ASSERT_EQ(states.size(), n + 6);
  expect_start(states[0], report.start, n);
  std::vector<MarkedSquares> marks;
  for (size_t k = 1; k <= n; k++) {
    SCOPED_TRACE("ply " + std::to_string(k));
    marks.push_back(marked_by(report.moves[k - 1], k > 1 ? marks.back().to : ""));
    expect_main_line_ply(states[k], report.moves, k, marks.back());
  }
  EXPECT_EQ(states[n].board, report.mate);
  expect_main_line_ply(states[n + 1], report.moves, n, marks[n - 1]);
  EXPECT_EQ(states[n + 1].board, report.mate);
  expect_start(states[n + 2], report.start, n);
  expect_start(states[n + 3], report.start, n);
  expect_main_line_ply(states[n + 4], report.moves, n, marks[n - 1]);
  EXPECT_EQ(states[n + 4].board, report.mate);
  expect_main_line_ply(states[n + 5], report.moves, n - 1, marks[n - 2]);
  EXPECT_EQ(states[n + 5].board, states[n - 1].board);
  for (const PageState& s : states) EXPECT_EQ(s.hash, "");
}

// Lion moves with and without a middle step, captures on the square of the
// move before, promotions, a helpmate and a board with pits.
INSTANTIATE_TEST_SUITE_P(Examples, HtmlBrowserKeys,
                         testing::Values("examples/mate3.txt", "examples/mate7.txt",
                                         "examples/kinu01.txt", "examples/tumechu1.txt",
                                         "examples/helpmate4.txt", "examples/pit3.txt"),
                         test_name);

namespace {

// The plies of the mate in three (53と 26獅 , 32玉 33猛): 14獅<26,
// 41玉<32, 33獅<14 taking the 猛.
std::map<std::string, std::string> mate3_board(size_t ply) {
  const std::vector<std::map<std::string, std::string>> boards = {
      {{"53", utf8("aと")}, {"26", utf8("a獅")}, {"32", utf8("d玉")}, {"33", utf8("d猛")}},
      {{"53", utf8("aと")}, {"14", utf8("a獅")}, {"32", utf8("d玉")}, {"33", utf8("d猛")}},
      {{"53", utf8("aと")}, {"14", utf8("a獅")}, {"41", utf8("d玉")}, {"33", utf8("d猛")}},
      {{"53", utf8("aと")}, {"33", utf8("a獅")}, {"41", utf8("d玉")}}};
  return boards.at(ply);
}

}  // namespace

// Keys held with Alt or Control are the browser's (history, scrolling):
// the page leaves them alone and stays at its ply.
TEST(HtmlBrowserDriven, KeysWithModifiersAreLeftToTheBrowser) {
  SKIP_WITHOUT_DRIVER();
  vorn_run::TempDir dir;
  write_page(dir, example("mate3.txt"));
  const json steps = {press("ArrowRight"),    press("ArrowRight"),     press("Meta+ArrowLeft"),
                      press("Alt+ArrowLeft"), press("Control+Home"),   press("Alt+ArrowRight"),
                      press("Control+End")};
  const std::vector<PageState> states = drive(dir, steps);
  ASSERT_EQ(states.size(), 8u);
  for (size_t i = 2; i < states.size(); i++) {
    SCOPED_TRACE(steps[i - 1].dump());
    EXPECT_EQ(states[i].where, "2 / 3");
    EXPECT_EQ(states[i].current, "m-0-2");
    EXPECT_EQ(states[i].board, mate3_board(2));
  }
}

// A click on a move of the list shows the position after it, with that
// move highlighted and its squares marked, and sets the address to it; a
// second click on the same move after the keys have stepped away from it
// shows it again.
TEST(HtmlBrowserDriven, ClickedMoveShowsThePositionAfterIt) {
  SKIP_WITHOUT_DRIVER();
  vorn_run::TempDir dir;
  write_page(dir, example("mate3.txt"));
  const std::vector<PageState> states =
      drive(dir, {click("#m-0-3"), click("#m-0-1"), press("ArrowRight"), click("#m-0-1"),
                  click("#m-0-2")});
  ASSERT_EQ(states.size(), 6u);
  const std::vector<size_t> plies = {0, 3, 1, 2, 1, 2};
  const std::vector<std::set<std::string>> last = {{}, {"14", "33"}, {"26", "14"}, {"32", "41"},
                                                   {"26", "14"}, {"32", "41"}};
  const std::vector<std::string> hash = {"", "#line=0&ply=3", "#line=0&ply=1", "#line=0&ply=1",
                                         "#line=0&ply=1", "#line=0&ply=2"};
  for (size_t i = 0; i < states.size(); i++) {
    SCOPED_TRACE("state " + std::to_string(i));
    EXPECT_EQ(states[i].board, mate3_board(plies[i]));
    EXPECT_EQ(states[i].where, counter(plies[i], 3));
    EXPECT_EQ(states[i].current, plies[i] ? "m-0-" + std::to_string(plies[i]) : "");
    EXPECT_EQ(states[i].last, last[i]);
    EXPECT_EQ(states[i].hash, hash[i]);
  }
}

// The two remarks of the mate in three, 最終手前変化〔21玉<32〕 and
// 〔31玉<32〕: a click on one shows its own line at ply 2, the king on its
// square, with the line's moves listed under the remark; → goes on to its
// own mate, a click on a move of that list shows that move's position,
// Home the problem position with the line still chosen, and a click on
// the same move again shows its ply again.
TEST(HtmlBrowserDriven, ClickedRemarkShowsItsLine) {
  SKIP_WITHOUT_DRIVER();
  vorn_run::TempDir dir;
  write_page(dir, example("mate3.txt"));
  for (const char* king : {"21", "31"}) {
    SCOPED_TRACE(king);
    const std::string text = utf8("最終手前変化〔") + king + utf8("玉<32〕");
    const std::string third = "section.line:has(" + remark_selector(text) + ") a[id$=\"-3\"]";
    const std::vector<PageState> states =
        drive(dir, {click(remark_selector(text)), press("ArrowRight"), click("#m-0-1"),
                    click(remark_selector(text)), click(third), press("Home"), click(third)});
    ASSERT_EQ(states.size(), 8u);
    const std::vector<std::string> moves = {utf8("14獅<26"), king + utf8("玉<32"), utf8("33獅<14")};
    const std::map<std::string, std::string> at_remark = {
        {"53", utf8("aと")}, {"14", utf8("a獅")}, {king, utf8("d玉")}, {"33", utf8("d猛")}};
    const std::map<std::string, std::string> mated = {
        {"53", utf8("aと")}, {"33", utf8("a獅")}, {king, utf8("d玉")}};
    for (size_t i : {1, 4}) {
      EXPECT_EQ(states[i].board, at_remark);
      EXPECT_EQ(states[i].where, "2 / 3");
      EXPECT_EQ(states[i].current_text, moves[1]);
      EXPECT_EQ(states[i].list, moves);
      EXPECT_EQ(states[i].heading, text);
      EXPECT_EQ(states[i].last, (std::set<std::string>{"32", king}));
    }
    const std::string line = states[1].current.substr(0, states[1].current.rfind('-'));
    EXPECT_NE(line, "m-0");
    EXPECT_EQ(states[1].hash, "#line=" + line.substr(2) + "&ply=2");
    for (size_t i : {2, 5, 7}) {
      EXPECT_EQ(states[i].board, mated);
      EXPECT_EQ(states[i].where, "3 / 3");
      EXPECT_EQ(states[i].current, line + "-3");
      EXPECT_EQ(states[i].last, (std::set<std::string>{"14", "33"}));
    }
    EXPECT_EQ(states[3].board, mate3_board(1));
    EXPECT_EQ(states[3].current, "m-0-1");
    EXPECT_EQ(states[3].list, (std::vector<std::string>{utf8("14獅<26"), utf8("41玉<32"),
                                                        utf8("33獅<14")}));
    expect_start(states[6], mate3_board(0), 3);
  }
}

// The findings of the intended line 41奔<32 22玉<11 33金<44 12玉<22
// 23金<33 (32奔 44金 , 11玉), each clicked: the king's escape 12玉<11 at
// ply 2, its capture 同玉<22 of the Gold on 33 at ply 4, the variation
// 13玉<22 at ply 4; each shows its line up to its move, the move
// highlighted under the finding's text, and ← steps back within it. A
// click on the intended line's last move shows where that line ends.
TEST(HtmlBrowserDriven, ClickedFindingShowsItsLine) {
  SKIP_WITHOUT_DRIVER();
  vorn_run::TempDir dir;
  vorn_run::write_file(dir / "p.txt", utf8("#5\n32奔 44金 ,\n11玉\n.\n"));
  vorn_run::Result r = vorn_run::run(
      dir.path(), VORN_BINARY,
      {"p.txt", "--line", utf8("41奔<32 22玉<11 33金<44 12玉<22 23金<33"), "--html", "page.html"});
  ASSERT_TRUE(r.exited && r.status == 0) << r.err;
  const std::string escape = utf8("逃れ：2手目〔12玉<11〕 残り3手で詰みません");
  const std::string capture = utf8("逃れ：4手目〔33同玉<22〕 残り1手で詰みません");
  const std::string variation = utf8("変化：4手目〔13玉<22〕以下 5手");
  const std::vector<PageState> states = drive(
      dir, {click(remark_selector(escape)), press("ArrowRight"), click(remark_selector(capture)),
            press("ArrowLeft"), click(remark_selector(variation)),
            click("section.line:has(h2:text-is(" + json(utf8("作意")).dump() + ")) a[id$=\"-5\"]")});
  ASSERT_EQ(states.size(), 7u);
  const std::string rook = utf8("a奔"), gold = utf8("a金"), king = utf8("d玉");
  const std::vector<std::string> opening = {utf8("41奔<32"), utf8("22玉<11"), utf8("33金<44")};
  auto with = [&](std::vector<std::string> moves, const std::string& last) {
    moves.push_back(last);
    return moves;
  };
  struct Expected {
    std::map<std::string, std::string> board;
    std::string where, text, heading;
    std::vector<std::string> list;
  };
  const std::vector<Expected> expected = {
      {{{"41", rook}, {"44", gold}, {"12", king}}, "2 / 2", utf8("12玉<11"), escape,
       {utf8("41奔<32"), utf8("12玉<11")}},
      {{{"41", rook}, {"44", gold}, {"12", king}}, "2 / 2", utf8("12玉<11"), escape,
       {utf8("41奔<32"), utf8("12玉<11")}},
      {{{"41", rook}, {"33", king}}, "4 / 4", utf8("同玉<22"), capture, with(opening, utf8("同玉<22"))},
      {{{"41", rook}, {"33", gold}, {"22", king}}, "3 / 4", utf8("33金<44"), capture,
       with(opening, utf8("同玉<22"))},
      {{{"41", rook}, {"33", gold}, {"13", king}}, "4 / 4", utf8("13玉<22"), variation,
       with(opening, utf8("13玉<22"))},
      {{{"41", rook}, {"23", gold}, {"12", king}}, "5 / 5", utf8("23金<33"), utf8("作意"),
       with(with(opening, utf8("12玉<22")), utf8("23金<33"))}};
  for (size_t i = 0; i < expected.size(); i++) {
    SCOPED_TRACE("step " + std::to_string(i + 1));
    const PageState& s = states[i + 1];
    EXPECT_EQ(s.board, expected[i].board);
    EXPECT_EQ(s.where, expected[i].where);
    EXPECT_EQ(s.current_text, expected[i].text);
    EXPECT_EQ(s.heading, expected[i].heading);
    EXPECT_EQ(s.list, expected[i].list);
  }
}

// Each of the four solutions of 協力1 (13金 23銀 , 11玉), clicked in its
// list, shows its own move made.
TEST(HtmlBrowserDriven, ClickedSolutionsShowTheirMoves) {
  SKIP_WITHOUT_DRIVER();
  vorn_run::TempDir dir;
  vorn_run::write_file(dir / "h1.txt", utf8("協力1\n13金 23銀 , 11玉\n.\n"));
  write_page(dir, "h1.txt");
  const std::vector<PageState> states =
      drive(dir, {click("#m-0-1"), click("#m-1-1"), click("#m-2-1"), click("#m-3-1")});
  ASSERT_EQ(states.size(), 5u);
  const std::map<std::string, std::map<std::string, std::string>> after = {
      {utf8("22銀<23"), {{"13", utf8("a金")}, {"22", utf8("a銀")}, {"11", utf8("d玉")}}},
      {utf8("12銀<23"), {{"13", utf8("a金")}, {"12", utf8("a銀")}, {"11", utf8("d玉")}}},
      {utf8("22金<13"), {{"22", utf8("a金")}, {"23", utf8("a銀")}, {"11", utf8("d玉")}}},
      {utf8("12金<13"), {{"12", utf8("a金")}, {"23", utf8("a銀")}, {"11", utf8("d玉")}}}};
  std::set<std::string> shown;
  for (size_t i = 1; i < states.size(); i++) {
    const PageState& s = states[i];
    ASSERT_TRUE(after.count(s.current_text)) << s.current_text;
    EXPECT_EQ(s.board, after.at(s.current_text)) << s.current_text;
    EXPECT_EQ(s.current, "m-" + std::to_string(i - 1) + "-1");
    EXPECT_EQ(s.where, "1 / 1");
    EXPECT_EQ(s.last, marked_by(s.current_text, "").last);
    shown.insert(s.current_text);
  }
  EXPECT_EQ(shown.size(), 4u);
}

// The buttons beside the board step as the keys do: ▶ twice, ◀, ▶| to the
// mate, |◀ to the start and ◀ there stays; after a remark is chosen, |◀
// and ▶| keep to its line.
TEST(HtmlBrowserDriven, ButtonsStepLikeTheKeys) {
  SKIP_WITHOUT_DRIVER();
  vorn_run::TempDir dir;
  write_page(dir, example("mate3.txt"));
  const std::string remark = remark_selector(utf8("最終手前変化〔21玉<32〕"));
  const std::vector<PageState> states =
      drive(dir, {click("#next"), click("#next"), click("#back"), click("#last"), click("#first"),
                  click("#back"), click(remark), click("#first"), click("#last")});
  ASSERT_EQ(states.size(), 10u);
  const std::vector<size_t> plies = {0, 1, 2, 1, 3, 0, 0};
  for (size_t i = 0; i < plies.size(); i++) {
    SCOPED_TRACE("state " + std::to_string(i));
    EXPECT_EQ(states[i].board, mate3_board(plies[i]));
    EXPECT_EQ(states[i].where, counter(plies[i], 3));
    EXPECT_EQ(states[i].current, plies[i] ? "m-0-" + std::to_string(plies[i]) : "");
  }
  expect_start(states[8], mate3_board(0), 3);
  EXPECT_EQ(states[9].board, (std::map<std::string, std::string>{
                                 {"53", utf8("aと")}, {"33", utf8("a獅")}, {"21", utf8("d玉")}}));
  EXPECT_EQ(states[9].current_text, utf8("33獅<14"));
  EXPECT_EQ(states[9].list[1], utf8("21玉<32"));
}
