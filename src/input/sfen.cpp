// A position from a lishogi SFEN: twelve ranks from the top, each from file
// 12 down to file 1, digits for runs of empty squares, "+" before a promoted
// piece, upper case for sente; then the side to move, the hands ("-") and
// the move number.
#include "sfen.h"

#include <sys/stat.h>

#include <cstring>

#include "messages.h"
#include "pieces.h"
#include "reader.h"
#include "textfile.h"
#include "usi.h"

namespace {

struct SfenCell {
  uint8_t code;   // 0 for an empty square
  uint8_t sente;
  int offset;     // of the piece's letter in the text
};

// The SFEN as read, in its own orientation, indexed by our square.
struct SfenBoard {
  SfenCell cells[BOARD_SQUARES];
  bool sente_to_move;
};

const char* sfen_text;

bool refused(const char* message, const char* at) {
  show_marked_error(message, sfen_text, (int)(at - sfen_text));
  return false;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int letter_code(char c) {
  const char lower = (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
  const char* at = lower ? strchr(SFEN_PIECE_LETTERS, lower) : nullptr;
  return at ? (int)(at - SFEN_PIECE_LETTERS) + 1 : 0;
}

// Reads a run of empty squares at *p into the rank of width *x.
bool read_run(const char** p, int* x) {
  const char* start = *p;
  if (*start == '0') return refused(msg(MSG_PROBLEM_SFEN_PIECE), start);
  int run = 0;
  for (; is_digit(**p); (*p)++)
    if (run <= BOARD_FILES) run = run * 10 + (**p - '0');
  if (*x + run > BOARD_FILES) return refused(msg(MSG_PROBLEM_SFEN_RANK_WIDTH), start);
  *x += run;
  return true;
}

// Reads one piece, with its "+", at *p onto the square x squares from the
// left of rank y (x 0 is file 12).
bool read_piece(const char** p, int x, int y, SfenBoard* b) {
  const char* start = *p;
  if (x >= BOARD_FILES) return refused(msg(MSG_PROBLEM_SFEN_RANK_WIDTH), start);
  const bool promoted = *start == '+';
  const char* letter = promoted ? start + 1 : start;
  const int code = letter_code(*letter);
  if (!code) return refused(msg(MSG_PROBLEM_SFEN_PIECE), letter);
  if (promoted && !(piece_info[code]->piece_flags & KF_CAN_PROMOTE)) return refused(msg(MSG_PROBLEM_SFEN_PROMOTED), letter);
  SfenCell& cell = b->cells[square_of(BOARD_FILES - 1 - x, y)];
  cell.code = (uint8_t)(promoted ? code | PROMOTE_BIT : code);
  cell.sente = *letter >= 'A' && *letter <= 'Z';
  cell.offset = (int)(letter - sfen_text);
  *p = letter + 1;
  return true;
}

// The board field up to its blank; *p moves past it.
bool read_board(const char** p, SfenBoard* b) {
  int x = 0, y = 0;
  while (**p && **p != ' ') {
    if (**p == '/') {
      if (x != BOARD_FILES) return refused(msg(MSG_PROBLEM_SFEN_RANK_WIDTH), *p);
      if (++y >= BOARD_RANKS) return refused(msg(MSG_PROBLEM_SFEN_RANKS), *p);
      x = 0;
      (*p)++;
    } else if (is_digit(**p)) {
      if (!read_run(p, &x)) return false;
    } else {
      if (!read_piece(p, x, y, b)) return false;
      x++;
    }
  }
  if (x != BOARD_FILES) return refused(msg(MSG_PROBLEM_SFEN_RANK_WIDTH), *p);
  if (y != BOARD_RANKS - 1) return refused(msg(MSG_PROBLEM_SFEN_RANKS), *p);
  return true;
}

const char* skip_spaces(const char* p) {
  while (*p == ' ') p++;
  return p;
}

bool field_ends(const char* p) { return *p == 0 || *p == ' '; }

// Side to move, then the hands and the move number, both optional.
bool read_fields(const char* p, SfenBoard* b) {
  p = skip_spaces(p);
  if ((*p != 'b' && *p != 'w') || !field_ends(p + 1)) return refused(msg(MSG_PROBLEM_SFEN_TURN), p);
  b->sente_to_move = *p == 'b';
  p = skip_spaces(p + 1);
  if (!*p) return true;
  if (*p != '-' || !field_ends(p + 1)) return refused(msg(MSG_PROBLEM_SFEN_HAND), p);
  p = skip_spaces(p + 1);
  if (!*p) return true;
  const char* number = p;
  while (is_digit(*p)) p++;
  if (p == number || !field_ends(p)) return refused(msg(MSG_PROBLEM_SFEN_MOVE_NUMBER), p);
  p = skip_spaces(p);
  if (*p) return refused(msg(MSG_PROBLEM_SFEN_MOVE_NUMBER), p);
  return true;
}

// Our cell and royal square for one SFEN cell.
bool place_cell(const SfenCell& cell, int square, Position* p) {
  const int sq = sfen_turned ? BOARD_SQUARES - 1 - square : square;
  if (p->board[sq] != CELL_EMPTY) return refused(msg(MSG_PROBLEM_SQUARE_TWICE), sfen_text + cell.offset);
  const uint8_t side = (cell.sente != 0) != (sfen_turned != 0) ? SIDE_ATTACKER : SIDE_DEFENDER;
  p->board[sq] = (uint8_t)(cell.code | side);
  if (!(piece_info[cell.code]->piece_flags & KF_ROYAL)) return true;
  if (side == SIDE_ATTACKER)
    p->attacker_royal = (uint8_t)sq;
  else
    p->defender_royal = (uint8_t)sq;
  return true;
}

}  // namespace

int read_sfen(const char* text, Position* p, int attacker_first) {
  sfen_text = text;
  static SfenBoard board;
  board = SfenBoard{};
  const char* at = skip_spaces(text);
  if (!read_board(&at, &board) || !read_fields(at, &board)) return 0;
  sfen_turned = board.sente_to_move != (attacker_first != 0);
  for (int sq = 0; sq < BOARD_SQUARES; sq++)
    if (board.cells[sq].code && !place_cell(board.cells[sq], sq, p)) return 0;
  return 1;
}

int looks_like_sfen(const char* text) {
  struct stat st;
  return strchr(text, '/') && strchr(text, ' ') && stat(text, &st) != 0;
}

FILE* open_sfen_problem(const char* sfen, const char* kind_line) {
  static char problem[2 * TEXT_LINE_SIZE];
  if (strlen(kind_line) + strlen(sfen) + 8 >= TEXT_LINE_SIZE) return nullptr;
  snprintf(problem, sizeof problem, "%s\n/SFEN=%s\n", kind_line, sfen);
  return fmemopen(problem, strlen(problem), "r");
}

namespace {

// "<file 1-12><rank a-l>" at text: the square, or NO_SQUARE.
int read_usi_square(const char** text) {
  const char* p = *text;
  int file = 0;
  for (int digits = 0; digits < 2 && is_digit(*p); digits++) file = file * 10 + (*p++ - '0');
  if (file < 1 || file > BOARD_FILES || *p < 'a' || *p >= 'a' + BOARD_RANKS) return NO_SQUARE;
  const int square = square_of(file - 1, *p - 'a');
  *text = p + 1;
  return sfen_turned ? BOARD_SQUARES - 1 - square : square;
}

}  // namespace

int read_usi_move(const char* text, Move* m) {
  const char* p = text;
  const int from = read_usi_square(&p);
  const int to = from == NO_SQUARE ? NO_SQUARE : read_usi_square(&p);
  if (to == NO_SQUARE) return 0;
  const int last = read_usi_square(&p);
  m->from = (uint8_t)from;
  m->via = (uint8_t)(last == NO_SQUARE ? NO_SQUARE : to);
  m->to = (uint8_t)(last == NO_SQUARE ? to : last);
  m->flags = 0;
  if (*p == '+') {
    m->flags = MOVE_PROMOTES;
    p++;
  }
  return (int)(p - text);
}
