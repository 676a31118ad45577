// The built program on files and command lines in every state of repair:
// each run ends with a result or with one message and its exit code, never
// with a signal or a sanitizer report, and leaves no empty output file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vorn_run.h"

namespace {

using vorn_run::convert;
using vorn_run::utf8;

const std::string PROBLEM = "problem.txt";
const std::string OUT = "out.txt";

// A small best-play mate, attacker to move, nothing in check.
const std::string GOOD_BOARD = "#3\n55金 , 51玉\n.\n";
// A helpmate whose defender king stands on 58.
const std::string GOOD_HELP = "協力3\n55と 56金 , 58玉\n.\n";

struct BadInputCase {
  std::string name;
  std::string problem;            // bytes of problem.txt
  std::vector<std::string> args;  // after the program name
  int status;
  std::string err;                // Shift-JIS; compared in UTF-8
  bool out_left;                  // out.txt is left behind
};

void PrintTo(const BadInputCase& c, std::ostream* os) { *os << c.name; }

std::vector<std::string> usual_args(const std::vector<std::string>& extra = {}) {
  std::vector<std::string> args{PROBLEM, "/O" + OUT, "/L0"};
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

std::string open_error() { return "◆入力ファイル「" + PROBLEM + "」オープンエラー...\n\n"; }
std::string open_error(const std::string& name, const std::string& reason) {
  return "◆入力ファイル「" + name + "」オープンエラー（" + reason + "）...\n\n";
}

std::string refused_ymp() { return "◆/Hオプション〔YMP=(from,to,cycle,margin)〕エラー...\n\n"; }

// Comment lines of Japanese text in UTF-8, more than the 1024 bytes from
// which the encoding is decided.
std::string utf8_comment_block() {
  std::string line = "; ";
  for (int i = 0; i < 20; i++) line += "中将棋";
  std::string block;
  for (int i = 0; i < 7; i++) block += line + "\n";
  return utf8(block);
}

std::vector<BadInputCase> cases() {
  std::vector<BadInputCase> c;
  const std::string not_complete = "◆入力データ未完了...\n\n";

  // Encodings and bytes the text layer cannot take, and inputs that are
  // no text file at all.
  c.push_back({"empty_file", "", usual_args(), 1, open_error(PROBLEM, "空のファイルです"), false});
  c.push_back({"dev_null", GOOD_BOARD, {"/dev/null", "/O" + OUT, "/L0"}, 1,
               open_error("/dev/null", "空のファイルです"), false});
  c.push_back({"directory", GOOD_BOARD, {"sub", "/O" + OUT, "/L0"}, 1,
               open_error("sub", "ディレクトリです"), false});
  c.push_back({"only_blank_lines", "\n  \n", usual_args(), 1, not_complete, false});
  c.push_back({"binary_file", std::string("#3\n55\0\1\2金 , 51玉\n.\n", 17), usual_args(), 1,
               open_error(PROBLEM, "バイナリファイルです"), false});
  c.push_back({"nul_after_the_first_kilobyte",
               "; " + std::string(1100, 'x') + "\n#3\n55金 , 51玉\n" + std::string(1, '\0') +
                   "55金\n.\n",
               usual_args(), 1, open_error(PROBLEM, "バイナリファイルです"), false});
  c.push_back({"euc_jp", convert("「例題」協力5\n55と 56金 , 58玉\n.\n", "CP932", "EUC-JP"),
               usual_args(), 1, open_error(), false});
  c.push_back({"iso_2022_jp",
               convert("「例題」協力5\n55と 56金 , 58玉\n.\n", "CP932", "ISO-2022-JP"),
               usual_args(), 1, open_error(), false});
  // UTF-8 that is broken, or a character without a Shift-JIS form: the line
  // is refused with its number and a marker under the character, unless
  // the character stands in a comment.
  c.push_back({"utf8_broken_after_a_valid_start",
               utf8_comment_block() + utf8("#3\n55金 , 51玉") + "\xe3\x28\xa1\n.\n", usual_args(),
               1, "★コード変換エラー (from UTF-8 to Unicode)：9行目...\n55金 , 51玉〓(〓\n           ▲\n",
               false});
  c.push_back({"character_without_sjis_form_in_the_title",
               utf8("「Zo") + "\xc3\xab" + utf8("」#3\n55金 , 51玉\n.\n"), usual_args(), 1,
               "★コード変換エラー (from Unicode to Shift-JIS)：1行目...\n「Zo〓」#3\n    ▲\n", false});
  c.push_back({"emoji_on_a_board_line", utf8("#3\n55金 , 51玉 ") + "\xf0\x9f\x98\x80\n.\n",
               usual_args(), 1,
               "★コード変換エラー (from Unicode to Shift-JIS)：2行目...\n55金 , 51玉 〓\n            ▲\n",
               false});
  c.push_back({"emoji_and_diaeresis_in_comments",
               "; composed by Zo\xc3\xab \xf0\x9f\x98\x80\n" + utf8("「例題」 ; ") + "\xf0\x9f\x98\x80\n" +
                   utf8(GOOD_BOARD),
               usual_args(), 0, "", true});
  c.push_back({"broken_utf8_in_a_comment",
               utf8_comment_block() + "; \xe3\x28\xa1\n" + utf8(GOOD_BOARD), usual_args(), 0, "", true});

  // Lines of 5,000 bytes: a comment stays a comment to its line end; any
  // other line longer than the 1,023 bytes read is refused with its number.
  c.push_back({"comment_line_of_5000_bytes", "; " + std::string(4998, 'x') + "\n" + GOOD_BOARD,
               usual_args(), 0, "", true});
  const std::string cells = "55金 , 51玉";
  c.push_back({"board_line_of_5000_bytes",
               "#3\n" + cells + std::string(4192 - cells.size(), ' ') + "55金" +
                   std::string(5000 - 4196, ' ') + "\n.\n",
               usual_args(), 1, "▲2行目が長過ぎます（1023バイトまで）...\n\n", false});
  // A board line is scanned in its first 512 bytes: a cell beyond them
  // refuses the line rather than being dropped.
  c.push_back({"cell_beyond_byte_512", "#3\n" + cells + std::string(600, ' ') + "55金\n.\n",
               usual_args(), 1, "▲2行目が長過ぎます（512バイトまで）...\n\n", false});
  c.push_back({"end_item_before_byte_512", "#3\n" + cells + " ." + std::string(600, ' ') + "55金\n",
               usual_args(), 0, "", true});

  // A problem whose board ends without a kind, and the kind words that
  // the report prints.
  c.push_back({"no_kind", "協力3\n非王手可\n55金 , 51玉 .\n", usual_args(), 1, "▲詰種類未指定...\n\n", false});
  c.push_back({"no_kind_but_a_hash_end_item", "55金 , 51玉 #3\n", usual_args(), 0, "", true});
  c.push_back({"kind_word_best_play", "最善詰3\n55金 , 51玉\n.\n", usual_args(), 0, "", true});
  c.push_back({"kind_word_helpmate", "協力詰3\n55と 56金 , 58玉\n.\n", usual_args(), 0, "", true});

  // A ";" starts a comment only at the start of a line or behind a title;
  // on a board line it is a cell, and the line is shown in capitals.
  c.push_back({"semicolon_on_a_board_line", "#3\n55金 , 51玉 ; mate\n.\n", usual_args(), 1,
               "▲駒位置指定エラー...\n55金 , 51玉 ; MATE\n            ▲\n", false});
  c.push_back({"semicolon_on_a_kind_line", "#3 ; mate\n55金 , 51玉\n.\n", usual_args(), 1,
               "▲駒位置指定エラー...\n#3 ; MATE\n   ▲\n", false});

  // Titles without their closing delimiter: the quote added to the line
  // fails as a cell.
  c.push_back({"title_without_closing_bracket", "「例題\n" + GOOD_HELP, usual_args(), 1,
               "▲駒位置指定エラー...\n「例題\"\n      ▲\n", false});
  c.push_back({"title_without_closing_quote", "\"例題 55と\n", usual_args(), 1,
               "▲駒位置指定エラー...\n\"例題 55と\"\n          ▲\n", false});

  // Cells on the rocks and pits of /E.
  c.push_back({"cell_on_a_rock", "/EROCK=55\n" + GOOD_BOARD, usual_args(), 1,
               "▲駒位置重複...\n55金 , 51玉\n▲\n", false});
  c.push_back({"cell_on_a_pit", "/EPIT=(51)\n" + GOOD_BOARD, usual_args(), 1,
               "▲駒位置重複...\n55金 , 51玉\n       ▲\n", false});

  // Lengths.
  c.push_back({"length_60001_at_the_end", "55金 , 51玉 #60001\n", usual_args(), 1,
               "▲詰手数大き過ぎ...\n\n", false});
  c.push_back({"length_60001_in_the_kind", "協力60001\n", usual_args(), 1,
               "▲詰手数大き過ぎ...\n\n", false});
  c.push_back({"length_60000_is_taken", "最善\n55金 , 51玉 #60000\n", usual_args(), 0, "", true});
  c.push_back({"range_9_to_3", "55金 , 51玉 ##9-3\n", usual_args(), 1,
               "▲順次検索指定エラー...\n\n", false});

  // Positions the set-up refuses after the console header.
  c.push_back({"no_defender_royal", "#3\n55金 , 51金\n.\n", usual_args(), 1,
               "▲受方王属性駒なし...\n\n", false});
  c.push_back({"defender_in_check_attacker_to_move", "#3\n56金 , 57玉\n.\n", usual_args(), 1,
               "▲攻方手番：受方玉既王手...\n\n", false});
  c.push_back({"attacker_in_check_defender_to_move", "協力2\n55王 , 54金 11玉 .\n", usual_args(),
               1, "▲受方手番：攻方王既王手...\n\n", false});

  // Output files that are directories.
  c.push_back({"o_line_naming_a_directory", "/Osub\n" + GOOD_BOARD, {PROBLEM, "/L0"}, 1,
               "★出力ファイル sub オープンエラー...\n\n", false});
  c.push_back({"o_option_naming_a_directory", GOOD_BOARD, {PROBLEM, "/Osub", "/L0"}, 1,
               "◆出力ファイル「sub」オープンエラー...\n\n", false});

  // Output files that are the problem file itself.
  const std::string output_is_input = "◆出力ファイル「" + PROBLEM + "」は入力ファイルと同じです...\n\n";
  c.push_back({"o_line_naming_the_problem_file", "/O" + PROBLEM + "\n" + GOOD_BOARD, {PROBLEM, "/L0"}, 1,
               output_is_input, false});
  c.push_back({"o_line_naming_the_problem_file_with_a_comment", "/O" + PROBLEM + "  ; itself\n" + GOOD_BOARD,
               {PROBLEM, "/L0"}, 1, output_is_input, false});
  c.push_back({"o_option_naming_the_problem_file", GOOD_BOARD, {PROBLEM, "/O" + PROBLEM, "/L0"}, 1,
               output_is_input, false});
  c.push_back({"o_option_naming_the_problem_file_by_another_path", GOOD_BOARD,
               {"-O" + PROBLEM, "/L0", "sub/../" + PROBLEM}, 1,
               "◆出力ファイル「problem.txt」は入力ファイルと同じです...\n\n", false});

  // /H YMP with each part missing or wrong, in the file and on the
  // command line; the closing bracket may be left out.
  const char* const bad_ymp[] = {
      "YMP=",           "YMP=(",           "YMP=(58",         "YMP=(58,",
      "YMP=(58,11",     "YMP=(58,11,",     "YMP=(58,11,2",    "YMP=(58,11,2,",
      "YMP=58,11,2,0)", "YMP=(58 11,2,0)", "YMP=(58,11 2,0)", "YMP=(58,11,2 0)",
      "YMP=(58,11,0,0)", "YMP=(5D,11,2,0)", "YMP=(58,1D,2,0)", "YMP=(58,11,,0)",
      "YMP=(58,11,2,)",
  };
  for (const char* text : bad_ymp) {
    c.push_back({std::string("h_line_") + text, "/H" + std::string(text) + "\n" + GOOD_HELP,
                 usual_args(), 1, refused_ymp(), false});
    c.push_back({std::string("h_option_") + text, GOOD_HELP, usual_args({"/H" + std::string(text)}),
                 1, refused_ymp(), false});
  }
  c.push_back({"ymp_without_closing_bracket", "/HYMP=(58,11,2,0\n" + GOOD_HELP, usual_args(), 0,
               "", true});
  c.push_back({"ymp_from_square_without_a_defender_piece", "/HYMP=(55,11,2,0)\n" + GOOD_HELP,
               usual_args(), 1, refused_ymp(), false});

  // /X X without hexadecimal digits.
  const std::string bad_x = "◆/XXx[xxx]オプション値エラー...\n\n";
  c.push_back({"x_line_x_alone", "/XX\n" + GOOD_BOARD, usual_args(), 1, bad_x, false});
  c.push_back({"x_line_x_before_a_letter", "/XV2XG\n" + GOOD_BOARD, usual_args(), 1, bad_x, false});
  c.push_back({"x_option_x_alone", GOOD_BOARD, usual_args({"/XX"}), 1, bad_x, false});
  c.push_back({"x_with_hex_digits", "/XX1f\n" + GOOD_BOARD, usual_args(), 0, "", true});

  // Option letters and arguments on the command line.
  c.push_back({"unknown_option_letter", GOOD_BOARD, usual_args({"/q"}), 1,
               "◆オプション文字「/Q」エラー...\n\n", false});
  c.push_back({"unknown_letter_in_a_file_is_ignored", "/Q\n" + GOOD_BOARD, usual_args(), 0, "",
               true});
  c.push_back({"option_without_its_argument", GOOD_BOARD, usual_args({"/L"}), 1,
               "◆オプション引数なし...\n\n", false});

  // Option values that mean nothing: refused on the command line; in a
  // problem file /L and /E lines are ignored with a notice, /H and /X lines
  // fail the problem.
  const char* const bad_values[] = {
      "/Lx",    "/LT=0",    "/LT=abc",     "/L-1",   "/LT=-5",   "/L5,6",   "/Xq",
      "/XV3Q",  "/EFOO",    "/EROCK=(ZZ)", "/ENSAM+", "/HFOO",    "/HYGG55", "/HYGG=55X",
  };
  for (const char* text : bad_values) {
    std::string shown = text;
    for (char& ch : shown) ch = (char)toupper((unsigned char)ch);
    const std::string refused = "◆オプション文字「" + shown + "」エラー...\n\n";
    c.push_back({std::string("option_") + text, GOOD_HELP, usual_args({text}), 1, refused, false});
    bool ignored = shown[1] == 'L' || shown[1] == 'E';
    if (ignored)
      c.push_back({std::string("line_") + text, std::string(text) + "\n" + GOOD_HELP, usual_args(), 0,
                   "☆オプション「" + shown + "」を無視しました...\n\n", true});
    else
      c.push_back({std::string("line_") + text, std::string(text) + "\n" + GOOD_HELP, usual_args(), 1,
                   refused, false});
  }
  for (const char* text : {"/L3,T=2H", "/LT=30,3", "/L5T=1M", "/XV3I2Z,C", "/ENSAM,NSSM", "/EROCK=(11,12)",
                           "/EPIT+=[1C 2C]", "/HYGG=55", "/HYMP=(58,11,2,0)", "/L3 ; three"})
    c.push_back({std::string("documented_") + text, std::string(text) + "\n" + GOOD_HELP, usual_args(), 0,
                 "", true});

  // Promotion-withheld kinds: eight slots, and a ninth kind is refused.
  const std::string eight = "11歩 21仲 31香 41反 51猛 61銅 71銀 81金";
  c.push_back({"eight_withheld_kinds", "#3\n" + eight + " , 5C玉\n.\n", usual_args(), 0, "",
               true});
  c.push_back({"ninth_withheld_kind", "#3\n" + eight + " 91盲 , 5C玉\n.\n", usual_args(), 1,
               "★成保留駒の種類が上限（8種）を超えました...\n\n", false});
  return c;
}

class BadInputTest : public ::testing::TestWithParam<BadInputCase> {};

TEST_P(BadInputTest, OneMessageAndItsExitCode) {
  const BadInputCase& c = GetParam();
  vorn_run::TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
  vorn_run::write_file(dir / PROBLEM, c.problem);
  vorn_run::Result r = vorn_run::run(dir.path(), VORN_BINARY, c.args);
  EXPECT_TRUE(r.exited) << "signal " << r.signal << "\n" << r.err;
  EXPECT_FALSE(vorn_run::has_sanitizer_report(r.err)) << r.err;
  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_EQ(r.err, utf8(c.err));
  EXPECT_EQ(r.files.count(OUT) == 1, c.out_left) << "output file left behind";
  if (c.out_left) {
    std::string text = vorn_run::read_file(dir / OUT);
    EXPECT_NE(text.find("中将棋"), std::string::npos) << "the header reached the file";
    EXPECT_EQ(text.substr(text.size() - 6), "以上\n\n");
  }
  std::set<std::string> expected{PROBLEM, "sub"};
  if (c.out_left) expected.insert(OUT);
  EXPECT_EQ(r.files, expected);
}

INSTANTIATE_TEST_SUITE_P(Table, BadInputTest, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<BadInputCase>& info) {
                           std::string name;
                           for (char ch : info.param.name)
                             name += isalnum((unsigned char)ch) ? ch : '_';
                           return name + "_" + std::to_string(info.index);
                         });

// The file's header without its first line (the date of the run).
std::string header_after_date(const std::string& text) {
  size_t line_end = text.find('\n');
  return line_end == std::string::npos ? "" : text.substr(line_end + 1);
}

// Twelve warnings: the two piece counts, then ten lists of withheld golds
// (96 golds, ten to a list); the header shows the first ten only.
TEST(BadInputWarnings, MoreThanTenWarningsShowTheFirstTen) {
  std::string attacker, defender;
  std::vector<std::string> withheld;
  const char* const digits = "123456789ABC";
  const char* const files = "123456789abc";
  for (int file = 0; file < 12; file++) {
    for (int rank = 0; rank < 12; rank++) {
      bool attacker_zone = rank < 4, defender_zone = rank >= 8;
      if (!attacker_zone && !defender_zone) continue;
      std::string square = std::string(1, digits[file]) + digits[rank];
      (attacker_zone ? attacker : defender) += square + "金 ";
      withheld.push_back(std::string(1, files[file]) + digits[rank] + "金");
    }
  }
  std::vector<std::string> expected{"☆攻方金の数が標準を超えています...",
                                    "☆受方金の数が標準を超えています..."};
  for (size_t i = 0; i < withheld.size(); i += 10) {
    std::string list;
    for (size_t j = i; j < i + 10 && j < withheld.size(); j++) list += (j > i ? "," : "") + withheld[j];
    expected.push_back("◇" + list + "は成保留駒です...");
  }
  ASSERT_EQ(expected.size(), 12u);

  vorn_run::TempDir dir;
  vorn_run::write_file(dir / PROBLEM, "#3\n" + attacker + "\n, 57玉\n" + defender + "\n.\n");
  vorn_run::Result r = vorn_run::run(dir.path(), VORN_BINARY, usual_args());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::string shown;
  for (size_t i = 0; i < 10; i++) shown += expected[i] + "\n";
  shown += "\n中将棋最善詰 3手\n";
  std::string header = header_after_date(vorn_run::read_file(dir / OUT));
  std::string start = "\n/L0\n\n" + shown;
  EXPECT_EQ(header.substr(0, start.size()), start);
  EXPECT_NE(r.out.find(utf8(shown)), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find(utf8(expected[10])), std::string::npos) << "the eleventh is dropped";
  EXPECT_EQ(r.out.find(utf8(expected[11])), std::string::npos) << "the twelfth is dropped";
}

// A title without its closing delimiter fails its line however long the
// title is, even when the quote added to the line stands beyond the 512
// bytes scanned for items.
TEST(BadInputTitle, UnclosedLongTitleStillFailsItsLine) {
  for (int length : {509, 510, 511, 600, 1000}) {
    SCOPED_TRACE(length);
    vorn_run::TempDir dir;
    vorn_run::write_file(dir / PROBLEM, "「" + std::string(length, 'T') + "\n" + GOOD_BOARD);
    vorn_run::Result r = vorn_run::run(dir.path(), VORN_BINARY, usual_args());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind(utf8("▲駒位置指定エラー...\n"), 0), 0u) << r.err;
    EXPECT_EQ(r.files.count(OUT), 0u);
  }
}

// Every ASCII piece text and square letter in lower case reads as in
// capitals: the two files give the same report.
TEST(BadInputLowerCase, LowerCaseTextsReadAsCapitals) {
  const char* const texts[] = {"FU",  "CN",  "KY",  "HE",  "MH",  "DO",  "GI",  "KI",  "MK",
                               "OG",  "JG",  "KA",  "HI",  "UM",  "RY",  "KR",  "HO",  "HN",
                               "SS",  "SZ",  "PTO", "PSZ", "PHK", "PKG", "PKA", "POG", "PJG",
                               "PHI", "PHR", "PHC", "PHG", "PUM", "PRY", "PTK", "PHJ", "PSS",
                               "PHO", "PTS", "RK",  "PT"};
  const char* const digits = "123456789ABC";
  std::string upper = "#2\n";
  int i = 0;
  for (const char* text : texts) {
    upper += std::string(1, digits[i % 12]) + digits[4 + i / 12] + text + " ";
    i++;
  }
  upper += "\n, 11OU 3BGY\n.\n";
  std::string lower;
  for (char ch : upper) lower += (ch >= 'A' && ch <= 'Z') ? (char)(ch - 'A' + 'a') : ch;
  ASSERT_NE(lower, upper);

  std::string reports[2];
  const std::string* files[2] = {&upper, &lower};
  for (int k = 0; k < 2; k++) {
    vorn_run::TempDir dir;
    vorn_run::write_file(dir / PROBLEM, *files[k]);
    vorn_run::Result r = vorn_run::run(dir.path(), VORN_BINARY, usual_args());
    EXPECT_EQ(r.status, 0) << *files[k] << r.err;
    EXPECT_EQ(r.err, "");
    reports[k] = header_after_date(vorn_run::read_file(dir / OUT));
  }
  EXPECT_NE(reports[0].find("と"), std::string::npos) << reports[0];
  EXPECT_EQ(reports[1], reports[0]);
}

}  // namespace
