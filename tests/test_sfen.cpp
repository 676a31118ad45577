// SFEN and USI: the ten published problems of tests/data/sfen/sfen.tsv, each
// a lishogi SFEN with its published USI line beside our problem file for the
// same position (tests/data/sfen/problems/, whose comment line holds the
// published line in our notation); the opening position's perft counts from
// a SFEN; and the refusals of bad SFEN text.
// Literals of this file are Shift-JIS, like every literal of the program;
// under the C locale the console text is UTF-8.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "movegen_util.h"
#include "notation.h"
#include "reader.h"
#include "workareas.h"
#include "sfen.h"
#include "usi.h"
#include "report_mask.h"
#include "vorn_run.h"

namespace {

using vorn_run::utf8;

const std::string DATA = std::string(VORN_SOURCE_DIR) + "/tests/data/sfen/";

const std::string OPENING_SFEN =
    "lfcsgekgscfl/a1b1txot1b1a/mvrhdqndhrvm/pppppppppppp/3i4i3/12/12/3I4I3/"
    "PPPPPPPPPPPP/MVRHDNQDHRVM/A1B1TOXT1B1A/LFCSGKEGSCFL b - 1";

struct Row {
  std::string name, sfen, usi, file;
};

std::vector<Row> rows() {
  std::vector<Row> table;
  std::ifstream in(DATA + "sfen.tsv");
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    Row r;
    std::getline(fields, r.name, '\t');
    std::getline(fields, r.sfen, '\t');
    std::getline(fields, r.usi, '\t');
    std::getline(fields, r.file, '\t');
    table.push_back(r);
  }
  return table;
}

// The five rows whose published length was confirmed: quick to solve.
bool confirmed(const std::string& name) {
  return name == "kinu01" || name == "kinu32" || name == "tsukuri10" || name == "tumechu1" ||
         name == "tumechu41";
}

std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> list;
  std::istringstream in(text);
  for (std::string w; in >> w;) list.push_back(w);
  return list;
}

// Digit runs written out as that many dots, so that a run split into two
// numbers compares equal to the same run written as one.
std::string normalised(const std::string& sfen) {
  std::string out;
  for (size_t i = 0; i < sfen.size();) {
    if (!isdigit((unsigned char)sfen[i])) {
      out += sfen[i++];
      continue;
    }
    size_t end = i;
    while (end < sfen.size() && isdigit((unsigned char)sfen[end])) end++;
    out += std::string(std::stoi(sfen.substr(i, end - i)), '.');
    i = end;
  }
  return out;
}

// The board field turned round with the colours exchanged, and the other
// side to move: the same problem seen from the other side.
std::string turned_round(const std::string& sfen) {
  const std::string board = sfen.substr(0, sfen.find(' '));
  std::vector<std::string> cells;  // one entry per square or digit run, reversed below
  for (size_t i = 0; i < board.size();) {
    size_t n = 1;
    if (board[i] == '+') n = 2;
    else if (isdigit((unsigned char)board[i]))
      while (i + n < board.size() && isdigit((unsigned char)board[i + n])) n++;
    cells.push_back(board.substr(i, n));
    i += n;
  }
  std::string out;
  for (auto c = cells.rbegin(); c != cells.rend(); ++c)
    for (char ch : *c) out += isupper((unsigned char)ch) ? (char)tolower(ch) : islower((unsigned char)ch) ? (char)toupper(ch) : ch;
  const bool sente = sfen.find(" b ") != std::string::npos;
  return out + (sente ? " w - 1" : " b - 1");
}

// A USI square turned round: file f becomes 13 - f, rank a becomes l.
std::string turned_square(int file, char rank) {
  return std::to_string(13 - file) + (char)('a' + ('l' - rank));
}

std::string turned_usi(const std::string& move) {
  std::string out;
  size_t i = 0;
  while (i < move.size() && move[i] != '+') {
    size_t j = i;
    while (isdigit((unsigned char)move[j])) j++;
    out += turned_square(std::stoi(move.substr(i, j - i)), move[j]);
    i = j + 1;
  }
  return out + move.substr(i);
}

// The published line in our notation from the problem file's comment, and
// the first move the record marks as doubtful with "?" (-1 for none).
struct ShortLine {
  std::vector<std::string> moves;
  int doubtful = -1;
};

ShortLine published_short_line(const std::string& file) {
  std::ifstream in(DATA + file);
  ShortLine line;
  for (std::string text; std::getline(in, text);) {
    const size_t at = text.find("published solution");
    if (at == std::string::npos) continue;
    line.moves = words(vorn_run::convert(text.substr(text.find(": ", at) + 2), "UTF-8", "CP932"));
    for (size_t k = 0; k < line.moves.size(); k++) {
      std::string& m = line.moves[k];
      if (m.back() != '?') continue;
      m.pop_back();
      if (line.doubtful < 0) line.doubtful = (int)k;
    }
    break;
  }
  return line;
}

// The reader keeps several royals when a side has two royal pieces, or one
// and a Drunk Elephant that may promote to a second.
bool keeps_several_royals(const Position& p) {
  for (uint8_t side : {SIDE_ATTACKER, SIDE_DEFENDER}) {
    int royals = 0, elephants = 0;
    for (uint8_t cell : p.board) {
      if (!(cell & side)) continue;
      royals += (cell & CODE_MASK) == CODE_KING || (cell & CODE_MASK) == CODE_PRINCE;
      elephants += (cell & CODE_MASK) == CODE_DRUNK_ELEPHANT;
    }
    if (royals == 2 || (royals == 1 && elephants > 0)) return true;
  }
  return false;
}

// The title and kind lines of a problem file, then the row's SFEN in place
// of the board lines.
std::string sfen_problem(const Row& row, const std::string& sfen) {
  std::ifstream in(DATA + row.file);
  std::string text;
  int kept = 0;
  for (std::string line; kept < 2 && std::getline(in, line);) {
    if (line.empty() || line[0] == ';') continue;
    text += line + "\n";
    kept++;
  }
  return text + "/SFEN=" + sfen + "\n";
}

using vorn_run::perft_binary;

void expect_same_run(const vorn_run::Result& a, const vorn_run::Result& b, const std::string& what) {
  EXPECT_EQ(a.status, b.status) << what;
  EXPECT_EQ(masked_report(a.out), masked_report(b.out)) << what;
  EXPECT_EQ(a.err, b.err) << what;
}

TEST(SfenRows, TableHoldsTheTenProblems) { EXPECT_EQ(rows().size(), 10u); }

TEST(SfenRows, ToSfenOfEachProblemFileGivesTheRow) {
  vorn_run::TempDir dir;
  for (const Row& row : rows()) {
    vorn_run::Result r = vorn_run::run(dir.path(), VORN_BINARY, {"--to-sfen", DATA + row.file});
    EXPECT_EQ(r.status, 0) << row.name << r.err;
    EXPECT_EQ(normalised(r.out), normalised(row.sfen + "\n")) << row.name;
    EXPECT_EQ(r.err, "") << row.name;
  }
}

// The five confirmed problems are solved in full; the long ones are read and
// set up (/L0: header, warnings, diagram), and their root move lists and
// counts two plies deep compared through vorn-perft.
TEST(SfenRows, SfenLineSolvesLikeTheProblemFile) {
  vorn_run::TempDir dir;
  for (const Row& row : rows()) {
    vorn_run::write_file(dir / "sfen.txt", sfen_problem(row, row.sfen));
    std::vector<std::string> file_args{DATA + row.file}, sfen_args{"sfen.txt"};
    if (!confirmed(row.name)) {
      file_args.push_back("/L0");
      sfen_args.push_back("/L0");
    }
    vorn_run::Result from_file = vorn_run::run(dir.path(), VORN_BINARY, file_args);
    vorn_run::Result from_sfen = vorn_run::run(dir.path(), VORN_BINARY, sfen_args);
    EXPECT_EQ(from_file.status, 0) << row.name;
    expect_same_run(from_file, from_sfen, row.name);
    vorn_run::Result perft_file = vorn_run::run(dir.path(), perft_binary(), {DATA + row.file, "2"});
    vorn_run::Result perft_sfen = vorn_run::run(dir.path(), perft_binary(), {"sfen.txt", "2"});
    EXPECT_EQ(perft_file.status, 0) << row.name;
    expect_same_run(perft_file, perft_sfen, row.name + " perft");
  }
}

// On the command line the kind line is the argument after the SFEN; typed
// in UTF-8 it carries the title as well.
TEST(SfenRows, SfenOptionSolvesLikeTheProblemFile) {
  vorn_run::TempDir dir;
  for (const Row& row : rows()) {
    if (!confirmed(row.name)) continue;
    // The title line and the kind line of the file, written as one line.
    std::istringstream lines(sfen_problem(row, ""));
    std::string title, kind;
    std::getline(lines, title);
    std::getline(lines, kind);
    const std::string kind_line = title + kind;
    vorn_run::Result from_file = vorn_run::run(dir.path(), VORN_BINARY, {DATA + row.file});
    vorn_run::Result from_sfen = vorn_run::run(dir.path(), VORN_BINARY, {"--sfen", row.sfen, kind_line});
    expect_same_run(from_file, from_sfen, row.name);
  }
}

// Gote to move: the board is turned round so that the side to move is the
// attacker; the search and the report are those of the position as given
// with sente to move.
TEST(SfenRows, GoteToMoveIsTurnedRound) {
  vorn_run::TempDir dir;
  for (const Row& row : rows()) {
    if (!confirmed(row.name)) continue;
    const std::string turned = turned_round(row.sfen);
    vorn_run::Result sente = vorn_run::run(dir.path(), VORN_BINARY, {"--sfen", row.sfen, "#" + std::to_string(words(row.usi).size())});
    vorn_run::Result gote = vorn_run::run(dir.path(), VORN_BINARY, {"--sfen", turned, "#" + std::to_string(words(row.usi).size())});
    EXPECT_EQ(sente.status, 0) << row.name << sente.err;
    expect_same_run(sente, gote, row.name);
  }
}

// The USI and SFEN lines of a printed solution of tumechu1. The program's
// main line (24歩生<25 24-25獅<13 同奔<52 同玉<16 35獅<53) differs from the
// published one after the first move; its USI and final position worked out
// by hand: the Pawn takes the Gold on 24, the Lion takes it and goes on to
// 25, the Free King takes the Lion, the King takes the Free King, and the
// Lion from 53 mates on 35.
const char* const TUMECHU1_USI = "USI: 2e2d 1c2d2e 5b2e 1f2e 5c3e\n";
const char* const TUMECHU1_START = "開始図SFEN: 12/7Q4/7N3n/10g1/10P1/9P1k/10+p1/9qt1/12/12/12/12 b - 1\n";
const char* const TUMECHU1_FINAL = "詰上図SFEN: 12/12/12/12/9Nk1/9P2/10+p1/9qt1/12/12/12/12 w - 6\n";

TEST(SfenUsi, SolutionLinesCarryUsiAndBothSfens) {
  vorn_run::TempDir dir;
  const std::string file = DATA + "problems/tumechu1.txt";
  vorn_run::Result plain = vorn_run::run(dir.path(), VORN_BINARY, {file});
  const std::string block = std::string(TUMECHU1_USI) + utf8(TUMECHU1_START) + utf8(TUMECHU1_FINAL) + "\n";
  const std::string moves = utf8("24歩生<25 24-25獅<13 同奔<52 同玉<16 35獅<53 まで 5手\n\n");
  const size_t at = plain.out.find(moves);
  ASSERT_NE(at, std::string::npos) << plain.out;
  std::string expected = plain.out;
  expected.insert(at + moves.size(), block);
  for (const char* option : {"--usi", "/XS"}) {
    vorn_run::Result usi = vorn_run::run(dir.path(), VORN_BINARY, {file, option});
    EXPECT_EQ(usi.status, 0) << option;
    EXPECT_EQ(masked_report(usi.out), masked_report(expected)) << option;
  }
  EXPECT_EQ(plain.out.find("USI:"), std::string::npos);
}

// A position given turned round is written back as it was given: its USI
// moves and SFEN texts are those of the given board.
TEST(SfenUsi, TurnedPositionIsWrittenAsGiven) {
  vorn_run::TempDir dir;
  const Row row = rows()[5];
  ASSERT_EQ(row.name, "tumechu1");
  const std::string turned = turned_round(row.sfen);
  vorn_run::Result r = vorn_run::run(dir.path(), VORN_BINARY, {"--sfen", turned, "#5", "--usi"});
  std::string usi = "USI:";
  for (const std::string& m : words("2e2d 1c2d2e 5b2e 1f2e 5c3e")) usi += " " + turned_usi(m);
  EXPECT_NE(r.out.find(usi + "\n"), std::string::npos) << usi << "\n" << r.out;
  EXPECT_NE(r.out.find(utf8("開始図SFEN: ") + turned + "\n"), std::string::npos) << r.out;
  const std::string final_sfen = std::string(TUMECHU1_FINAL).substr(strlen("詰上図SFEN: "));
  const std::string final_turned = turned_round(final_sfen.substr(0, final_sfen.find(' ')) + " w - 6");
  EXPECT_NE(r.out.find(utf8("詰上図SFEN: ") + final_turned.substr(0, final_turned.rfind(' ')) + " 6\n"),
            std::string::npos)
      << r.out;
}

// Every published USI line replayed with the move generator from the row's
// SFEN, under the rules the reader sets for the problem: each move is one
// generated move, whose short text is the published line's, and whose USI
// text is the move as published. kinu19's record marks its seventh move
// 65師<45 with "?": the promoted Kirin takes the Lion on 65 from two squares
// away while another piece guards it, which these rules forbid; the replay
// of that row ends there.
class SfenReplay : public MovegenTest {};

TEST_F(SfenReplay, PublishedUsiLinesReadBackAsPublishedShortLines) {
  quiet_moves_allowed = 1;
  for (const Row& row : rows()) {
    fixture_release_withheld_slots();
    Position cur;
    fixture_empty_position(&cur);
    ASSERT_EQ(read_sfen(row.sfen.c_str(), &cur, 1), 1) << row.name;
    EXPECT_EQ(sfen_turned, 0);
    check_promotion_zone(&cur);
    rule_flags = keeps_several_royals(cur) ? RULE_SEVERAL_ROYALS : 0;
    cur.mover = 0;
    compute_position_keys(&cur);
    compute_attack_status(&cur);
    char start[SFEN_TEXT_SIZE];
    ASSERT_EQ(write_sfen(&cur, 1, start), 1);
    EXPECT_EQ(start, row.sfen) << row.name;
    const std::vector<std::string> usi = words(row.usi);
    const ShortLine line = published_short_line(row.file);
    const std::vector<std::string>& expected = line.moves;
    ASSERT_EQ(usi.size(), expected.size()) << row.name;
    int side = TBL_ATTACKER;
    for (size_t k = 0; k < usi.size(); k++) {
      Move want{};
      ASSERT_EQ(read_usi_move(usi[k].c_str(), &want), (int)usi[k].size()) << usi[k];
      std::vector<Position> boards;
      const std::vector<GenMove> list = generate_list(&cur, side, &boards);
      int found = -1, matches = 0;
      for (size_t i = 0; i < list.size(); i++)
        if (list[i].from == want.from && list[i].to == want.to && list[i].via == want.via &&
            list[i].promotes == ((want.flags & MOVE_PROMOTES) ? 1 : 0)) {
          found = (int)i;
          matches++;
        }
      if ((int)k == line.doubtful) {
        EXPECT_EQ(matches, 0) << row.name << " ply " << k + 1 << " " << usi[k];
        break;
      }
      ASSERT_EQ(matches, 1) << row.name << " ply " << k + 1 << " " << usi[k];
      char text[SHORT_TEXT_SIZE] = {0};
      move_text_short(&boards[found], text);
      EXPECT_EQ(text, expected[k]) << row.name << " ply " << k + 1 << " " << usi[k];
      char written[USI_MOVE_SIZE];
      usi_move_text(&boards[found].last_move, written);
      EXPECT_EQ(written, usi[k]) << row.name << " ply " << k + 1;
      cur = boards[found];
      side = 1 - side;
    }
  }
}

TEST(SfenPerft, OpeningPositionFromSfen) {
  vorn_run::TempDir dir;
  for (const std::string& sfen : {OPENING_SFEN, turned_round(OPENING_SFEN)}) {
    vorn_run::Result r = vorn_run::run(dir.path(), perft_binary(), {sfen, "3"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("perft 1: 36\nperft 2: 1296\nperft 3: 47955\n"), std::string::npos) << sfen;
  }
}

TEST(SfenPerft, OpeningFileGivesTheOpeningSfen) {
  vorn_run::TempDir dir;
  vorn_run::Result r =
      vorn_run::run(dir.path(), VORN_BINARY, {"--to-sfen", std::string(VORN_SOURCE_DIR) + "/tests/data/opening.txt"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, OPENING_SFEN + "\n");
}

// Each bad SFEN with its message and the place of its first wrong character.
struct BadSfen {
  std::string sfen;
  const char* message;
  size_t at;
};

const std::string EMPTY11 = "12/12/12/12/12/12/12/12/12/12/12";  // eleven empty ranks

const BadSfen BAD_SFENS[] = {
    {EMPTY11 + " b - 1", "▲SFEN段数エラー", 32},                 // eleven ranks: at the blank
    {EMPTY11 + "/12/12 b - 1", "▲SFEN段数エラー", 35},           // thirteen: at the twelfth "/"
    {"11/" + EMPTY11 + " b - 1", "▲SFEN段の升数エラー", 2},      // a rank of eleven squares
    {"12k/" + EMPTY11 + " b - 1", "▲SFEN段の升数エラー", 2},     // a piece beyond file 1
    {"5k7/" + EMPTY11 + " b - 1", "▲SFEN段の升数エラー", 2},     // a run that overflows
    {"13/" + EMPTY11 + " b - 1", "▲SFEN段の升数エラー", 0},      // a two-digit run of 13
    {"5z6/" + EMPTY11 + " b - 1", "▲SFEN駒字エラー", 1},         // no piece z
    {"5k+/" + EMPTY11 + " b - 1", "▲SFEN駒字エラー", 3},         // "+" before no letter
    {"0k11/" + EMPTY11 + " b - 1", "▲SFEN駒字エラー", 0},        // a run of none
    {"5+k6/" + EMPTY11 + " b - 1", "▲SFEN成駒エラー", 2},        // a king does not promote
    {"5+N6/" + EMPTY11 + " b - 1", "▲SFEN成駒エラー", 2},        // nor a Lion
    {"5+q6/" + EMPTY11 + " b - 1", "▲SFEN成駒エラー", 2},        // nor a Free King
    {"5k6/" + EMPTY11 + " x - 1", "▲SFEN手番エラー", 37},        // side to move
    {"5k6/" + EMPTY11, "▲SFEN手番エラー", 36},                   // none given
    {"5k6/" + EMPTY11 + " b P 1", "▲SFEN持駒エラー", 39},        // a hand
    {"5k6/" + EMPTY11 + " b - x", "▲SFEN手数エラー", 41},        // the move number
    {"5k6/" + EMPTY11 + " b - 1 z", "▲SFEN手数エラー", 43},      // text after it
};

std::string marked(const BadSfen& b) {
  return utf8(std::string(b.message) + "...\n" + b.sfen + "\n" + std::string(b.at, ' ') + "▲\n");
}

TEST(SfenBad, EachIsRefusedAtItsFirstWrongCharacter) {
  vorn_run::TempDir dir;
  for (const BadSfen& b : BAD_SFENS) {
    vorn_run::Result r = vorn_run::run(dir.path(), VORN_BINARY, {"--sfen", b.sfen, "#1"});
    EXPECT_EQ(r.status, 1) << b.sfen;
    EXPECT_EQ(r.err, marked(b)) << b.sfen;
  }
}

TEST(SfenBad, SfenLineOfAProblemFileIsRefusedAlike) {
  vorn_run::TempDir dir;
  const BadSfen& b = BAD_SFENS[7];
  vorn_run::write_file(dir / "p.txt", "#1\n/SFEN=" + b.sfen + "\n");
  vorn_run::Result r = vorn_run::run(dir.path(), VORN_BINARY, {"p.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, marked(b));
}

TEST(SfenBad, SfenOptionNeedsItsKind) {
  vorn_run::TempDir dir;
  vorn_run::Result r = vorn_run::run(dir.path(), VORN_BINARY, {"--sfen", OPENING_SFEN});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("--sfen"), std::string::npos) << r.err;
  r = vorn_run::run(dir.path(), VORN_BINARY, {"--sfen", OPENING_SFEN, "#1", DATA + "problems/tumechu1.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.find(utf8("詰め中将棋")), std::string::npos);
}

// A board with rocks or pits has no SFEN.
TEST(SfenBad, ToSfenRefusesRocks) {
  vorn_run::TempDir dir;
  vorn_run::Result r =
      vorn_run::run(dir.path(), VORN_BINARY, {"--to-sfen", std::string(VORN_SOURCE_DIR) + "/examples/rock3.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, utf8("◆岩・穽のある盤はSFENで表せません...\n\n"));
}

}  // namespace
