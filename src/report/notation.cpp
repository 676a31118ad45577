// Texts of squares, moves and numbers.
#include "notation.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "messages.h"
#include "node.h"
#include "pieces.h"
#include "run_state.h"
#include "search.h"
#include "workareas.h"

static const char* const RANK_NAMES[12] = {"一", "二", "三", "四", "五", "六",
                                           "七", "八", "九", "十", "十一", "十二"};

char* square_text(int square, char* buffer) {
  buffer[0] = "0123456789abcdef"[(square / 12 + 1) & 15];
  buffer[1] = "0123456789ABCDEF"[(square % 12 + 1) & 15];
  buffer[2] = 0;
  return buffer;
}

char* english_square_text(int square, char* buffer) {
  const int file = square / 12 + 1;
  int n = 0;
  if (file >= 10) buffer[n++] = '1';
  buffer[n++] = (char)('0' + file % 10);
  buffer[n++] = (char)('a' + square % 12);
  buffer[n] = 0;
  return buffer;
}

char* format_proof_number(uint32_t value, char* buffer) {
  if (value == INFINITE_PN)
    strcpy(buffer, "∞");
  else if (value > 10000000)
    strcpy(buffer, "∞-1");
  else
    format_count(0, (long)value, buffer);
  return buffer;
}

const char* format_trace_number(uint64_t value) {
  static char buffers[8][32];
  static int next = 0;
  char* text = buffers[next];
  next = (next + 1) % 8;
  uint64_t gap = INFINITE_PN - value;
  if (value == INFINITE_PN)
    strcpy(text, "∞");
  else if (gap < 10000)
    snprintf(text, 32, "∞-%lld", (long long)gap);
  else
    snprintf(text, 32, "%lld", (long long)value);
  return text;
}

// Flags of a piece code; 0 for a code without a record.
static uint32_t flags_of(int code) {
  if (code < 0 || code >= CODE_COUNT || !piece_info[code]) return 0;
  return piece_info[code]->piece_flags;
}

static bool printable_move(const Move* m) {
  const uint32_t wanted = KF_DEFINED | KF_PIECE;
  return m->to < BOARD_SQUARES && m->from < BOARD_SQUARES && m->piece != 0 &&
         m->piece < CODE_COUNT && (flags_of(m->piece) & wanted) == wanted;
}

static const char* abbreviation(int code, bool attacker) {
  if (code == CODE_KING && !attacker) return defender_king_abbrev;
  return cell_text[code];
}

static const char* full_name(int code, bool attacker) {
  if (code == CODE_KING && !attacker) return defender_king_name;
  return piece_info[code]->name;
}

static bool touches_zone(const Move* m, bool attacker) {
  if (attacker) return in_attacker_zone(m->from) || in_attacker_zone(m->to);
  return in_defender_zone(m->from) || in_defender_zone(m->to);
}

// What a move does about promotion, as its texts mark it.
enum PromotionMark { PM_NONE, PM_PROMOTES, PM_DECLINES };

// A promotion, or a promotable piece that declines inside its zone.
static PromotionMark promotion_of(const Move* m, bool attacker, bool test_withheld) {
  if (m->flags & MOVE_PROMOTES) return PM_PROMOTES;
  uint32_t flags = flags_of(m->piece);
  if (!(flags & KF_CAN_PROMOTE)) return PM_NONE;
  if (test_withheld && (flags & KF_WITHHELD)) return PM_NONE;
  return touches_zone(m, attacker) ? PM_DECLINES : PM_NONE;
}

// The marks of the Japanese texts and of the English ones, by PromotionMark.
static const char* const JA_PROMOTION_MARKS[] = {"", "成", "生"};
static const char* const EN_PROMOTION_MARKS[] = {"", "+", "="};

static const char* promotion_mark(const Move* m, bool attacker, bool test_withheld) {
  return JA_PROMOTION_MARKS[promotion_of(m, attacker, test_withheld)];
}

static bool english_moves() { return ui_language == LANG_EN; }

// Formats at buffer + at within size bytes; returns the new end.
static int append(char* buffer, int at, int size, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
static int append(char* buffer, int at, int size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = vsnprintf(buffer + at, size - at, format, args);
  va_end(args);
  if (n < 0) return at;
  return at + n < size ? at + n : size - 1;
}

// The English text of a move: the abbreviation, the start square and each
// square the piece reaches, "x" before one where it takes and "-" before
// any other; then "+" for a promotion and "=" where it declines one.
// Ln5e-4d, Ln7gx6f-5e, Ln5ex4d-5e (takes and returns), B5ex3c+.
static int english_move_text(const Move* m, PromotionMark promotion, char* buffer) {
  char from[4], via[4], to[4];
  int n = append(buffer, 0, SHORT_TEXT_SIZE, "%s%s", english_abbreviation(m->piece),
                 english_square_text(m->from, from));
  if (m->via != NO_SQUARE)
    n = append(buffer, n, SHORT_TEXT_SIZE, "%c%s", m->captured_via != NO_PIECE ? 'x' : '-',
               english_square_text(m->via, via));
  return append(buffer, n, SHORT_TEXT_SIZE, "%c%s%s", m->captured != NO_PIECE ? 'x' : '-',
                english_square_text(m->to, to), EN_PROMOTION_MARKS[promotion]);
}

// The Japanese short text of a printable move.
static int japanese_short_text(const Move* m, bool attacker, char* buffer) {
  bool same = (m->flags & MOVE_SAME_SQUARE) != 0;
  char to[4], sq[4];
  square_text(m->to, to);
  int n;
  if (m->via == NO_SQUARE)
    n = append(buffer, 0, SHORT_TEXT_SIZE, "%s", same ? "同" : to);
  else if (same)
    n = append(buffer, 0, SHORT_TEXT_SIZE, "同-%s", to);
  else
    n = append(buffer, 0, SHORT_TEXT_SIZE, "%s-%s", square_text(m->via, sq), to);
  n = append(buffer, n, SHORT_TEXT_SIZE, "%s%s%s", abbreviation(m->piece, attacker),
             m->to == m->from ? "居" : "", promotion_mark(m, attacker, true));
  if (m->from != m->to)
    n = append(buffer, n, SHORT_TEXT_SIZE, "<%s", square_text(m->from, sq));
  return n;
}

// The short text in English or in Japanese, with the results of both.
static int short_text(const Position* pos, char* buffer, bool english) {
  const Move* m = &pos->last_move;
  if (m->to == NO_SQUARE || m->piece == NO_PIECE) return -1;
  if (!printable_move(m)) return 0;
  const bool attacker = (pos->mover & MOVER_ATTACKER) != 0;
  if (english) return english_move_text(m, promotion_of(m, attacker, true), buffer);
  return japanese_short_text(m, attacker, buffer);
}

int move_text_short(const Position* pos, char* buffer) { return short_text(pos, buffer, english_moves()); }

int move_text_short_as(const Position* pos, char* buffer, uint8_t language) {
  return short_text(pos, buffer, language == LANG_EN);
}

// The square where the previous move on the current search path ended, or NO_SQUARE.
static int previous_path_square(int k) {
  if (k < 2 || !path_nodes || !path_nodes[k - 1]) return NO_SQUARE;
  return path_nodes[k - 1]->move.to;
}

const char* move_text_trace(const Move* move, int k) {
  static char buffers[4][SHORT_TEXT_SIZE];
  static int next = 0;
  char* text = buffers[next];
  next = (next + 1) % 4;
  if (move->piece == 0 || move->piece == NO_PIECE) {
    strcpy(text, msg(MSG_MOVE_START_POSITION));
    return text;
  }
  bool attacker = attacker_moves_at_ply(k);
  if (english_moves()) {
    english_move_text(move, promotion_of(move, attacker, true), text);
    return text;
  }
  int previous = previous_path_square(k);
  int anchor = move->via == NO_SQUARE ? move->to : move->via;
  char sq[4];
  int n = append(text, 0, SHORT_TEXT_SIZE, "%s%s", square_text(anchor, sq),
                 previous == anchor ? "同" : "");
  if (move->via != NO_SQUARE)
    n = append(text, n, SHORT_TEXT_SIZE, "-%s", square_text(move->to, sq));
  n = append(text, n, SHORT_TEXT_SIZE, "%s%s", abbreviation(move->piece, attacker),
             promotion_mark(move, attacker, true));
  append(text, n, SHORT_TEXT_SIZE, "<%s", square_text(move->from, sq));
  return text;
}

// The remark text leaves the withheld test out and marks a declined
// promotion only for a known side.
static PromotionMark remark_promotion(const Move* m, int defender_moved) {
  if (m->flags & MOVE_PROMOTES) return PM_PROMOTES;
  if (defender_moved != 0 && defender_moved != 1) return PM_NONE;
  return promotion_of(m, defender_moved == 0, false);
}

int move_text_remark(const Move* move, char* buffer, const Move* previous_move,
                     int defender_moved) {
  return move_text_remark_as(move, buffer, previous_move, defender_moved, ui_language);
}

int move_text_remark_as(const Move* move, char* buffer, const Move* previous_move,
                        int defender_moved, uint8_t language) {
  if (language == LANG_EN) return english_move_text(move, remark_promotion(move, defender_moved), buffer);
  char sq[4];
  int anchor = move->via == NO_SQUARE ? move->to : move->via;
  bool same = previous_move && previous_move->to == anchor;
  int n = append(buffer, 0, SHORT_TEXT_SIZE, "%s%s", square_text(anchor, sq), same ? "同" : "");
  if (move->via != NO_SQUARE)
    n = append(buffer, n, SHORT_TEXT_SIZE, "-%s", square_text(move->to, sq));
  n = append(buffer, n, SHORT_TEXT_SIZE, "%s%s", abbreviation(move->piece, defender_moved != 1),
             JA_PROMOTION_MARKS[remark_promotion(move, defender_moved)]);
  return append(buffer, n, SHORT_TEXT_SIZE, "<%s", square_text(move->from, sq));
}

// Appends the square as its file in decimal and its rank name.
static int append_long_square(char* buffer, int at, const char* format, int square) {
  return append(buffer, at, LONG_TEXT_SIZE, format, square / 12 + 1, RANK_NAMES[square % 12]);
}

// The destination of a step in the long text: "仝" for the previous move's square.
static int append_long_target(char* buffer, int at, bool same, int square) {
  if (same) return append(buffer, at, LONG_TEXT_SIZE, "仝");
  return append_long_square(buffer, at, "%d%s", square);
}

// The long English text: the ply, the side, the piece's name and its step
// marked as in the short text, a two-step move as two such lines, "a" and
// "b" after the ply.
static void english_long_text(const Position* pos, bool attacker, char* buffer) {
  const Move* m = &pos->last_move;
  const char* side = attacker ? "attacker" : "defender";
  const char* name = english_piece_name(m->piece);
  char from[4], via[4], to[4];
  english_square_text(m->from, from);
  english_square_text(m->to, to);
  const char* promotes = (m->flags & MOVE_PROMOTES) ? "+" : "";
  const char takes = m->captured != NO_PIECE ? 'x' : '-';
  if (m->via == NO_SQUARE) {
    append(buffer, 0, LONG_TEXT_SIZE, "%d. %s %s %s%c%s%s", pos->ply, side, name, from, takes, to, promotes);
    return;
  }
  english_square_text(m->via, via);
  const char takes_via = m->captured_via != NO_PIECE ? 'x' : '-';
  int n = append(buffer, 0, LONG_TEXT_SIZE, "%da. %s %s %s%c%s\n", pos->ply, side, name, from, takes_via, via);
  append(buffer, n, LONG_TEXT_SIZE, "%db. %s %s %s%c%s", pos->ply, side, name, via, takes, to);
}

int move_text_long(const Position* pos, char* buffer) {
  const Move* m = &pos->last_move;
  if (m->to == NO_SQUARE || m->piece == NO_PIECE) return 2;
  if (!printable_move(m)) return 0;
  bool attacker = (pos->mover & MOVER_ATTACKER) != 0;
  if (english_moves()) {
    english_long_text(pos, attacker, buffer);
    return 1;
  }
  bool same = (m->flags & MOVE_SAME_SQUARE) != 0;
  const char* mark = attacker ? "▲" : "△";
  const char* name = full_name(m->piece, attacker);
  int n;
  if (m->via == NO_SQUARE) {
    n = append(buffer, 0, LONG_TEXT_SIZE, "%d手目 %s", pos->ply, mark);
    n = append_long_target(buffer, n, same, m->to);
    n = append(buffer, n, LONG_TEXT_SIZE, "%s%s", name, (m->flags & MOVE_PROMOTES) ? "成" : "");
    append_long_square(buffer, n, " ← %d%s", m->from);
    return 1;
  }
  n = append(buffer, 0, LONG_TEXT_SIZE, "%d手目一歩目 %s", pos->ply, mark);
  n = append_long_target(buffer, n, same, m->via);
  n = append(buffer, n, LONG_TEXT_SIZE, "%s", name);
  n = append_long_square(buffer, n, " ← %d%s\n", m->from);
  n = append(buffer, n, LONG_TEXT_SIZE, "%d手目二歩目 %s", pos->ply, mark);
  n = append_long_target(buffer, n, false, m->to);
  n = append(buffer, n, LONG_TEXT_SIZE, "%s", name);
  append_long_square(buffer, n, " ← %d%s", m->via);
  return 1;
}
