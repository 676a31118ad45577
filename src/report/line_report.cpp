// The intended line: its text, read move by move against the legal moves of
// each position in the notation of the report, and the report's section on
// the check of it.
#include "line_report.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "board.h"
#include "console.h"
#include "json_report.h"
#include "messages.h"
#include "notation.h"
#include "pieces.h"
#include "progress.h"
#include "run_state.h"
#include "search.h"
#include "sjis.h"
#include "textfile.h"
#include "usi.h"

static char line_text[LR_TEXT_SIZE];

void add_intended_line(const char* text) {
  size_t have = strlen(line_text);
  snprintf(line_text + have, sizeof line_text - have, "%s%s", have ? " " : "", text);
}

void clear_intended_line() { line_text[0] = 0; }

bool intended_line_given() { return line_text[0] != 0; }

// ---- Reading ---------------------------------------------------------------------

static bool blank_at(const char* p) {
  return *p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' ||
         ((unsigned char)p[0] == 0x81 && (unsigned char)p[1] == 0x40);
}

// The next move text of the line into token; a trailing "?" or "!" of an
// annotation is left out. Returns the text after it, or null at the end.
static const char* next_token(const char* p, char* token, size_t size) {
  while (*p && blank_at(p)) p += (unsigned char)*p == 0x81 ? 2 : 1;
  if (!*p) return nullptr;
  size_t n = 0;
  while (*p && !blank_at(p)) {
    size_t bytes = is_sjis_lead((unsigned char)*p) && p[1] ? 2 : 1;
    if (n + bytes < size) {
      memcpy(token + n, p, bytes);
      n += bytes;
    }
    p += bytes;
  }
  while (n > 0 && (token[n - 1] == '?' || token[n - 1] == '!')) n--;
  token[n] = 0;
  return p;
}

static const Move* previous_move(const Move* line, int k) {
  return k >= 2 ? &line[k - 2] : nullptr;
}

// The move of ply k as a position's last move, for the texts of a position.
static Position ply_position(const Move& m, int k) {
  Position p{};
  p.last_move = m;
  p.mover = attacker_moves_at_ply(k) ? MOVER_ATTACKER : 0;
  return p;
}

// The short text of the move of ply k in the language.
static void ply_text(const Move& m, int k, uint8_t language, char* text) {
  const Position p = ply_position(m, k);
  if (move_text_short_as(&p, text, language) <= 0) text[0] = 0;
}

void line_move_text(const Move& m, int k, char* text) { ply_text(m, k, ui_language, text); }

static void remark_text(const Move& m, int k, const Move* previous, uint8_t language, char* text) {
  move_text_remark_as(&m, text, previous, attacker_moves_at_ply(k) ? 0 : 1, language);
}

// The length of the first square of a USI move ("<file 1-12><rank a-l>"),
// or 0 when the text does not start with one.
static size_t usi_square_length(const char* p) {
  if (p[0] < '1' || p[0] > '9') return 0;
  size_t n = p[0] == '1' && p[1] >= '0' && p[1] <= '2' ? 2 : 1;
  return p[n] >= 'a' && p[n] <= 'l' ? n + 1 : 0;
}

// A move in USI: two or three squares (a two-step move names the square
// between) and "+" when it promotes. No move of the short notation looks
// like one: each names its piece.
static bool usi_token(const char* token) {
  int squares = 0;
  for (size_t n; squares < 3 && (n = usi_square_length(token)); squares++) token += n;
  if (*token == '+') token++;
  return squares >= 2 && *token == 0;
}

static bool ascii_text(const char* p) {
  for (; *p; p++)
    if ((unsigned char)*p >= 0x80) return false;
  return true;
}

// A move in the English form: plain ASCII that is not USI (a USI move starts
// with a digit, every Japanese text holds a piece's kanji).
static bool english_token(const char* token) { return ascii_text(token) && !usi_token(token); }

// The English form as the reader compares it: lower case, "x" read as "-",
// and no "=" at the end, so that a capture or a declined promotion left
// unmarked, and the defender's pieces written as the diagram shows them, read.
static std::string english_key(const char* text) {
  std::string key;
  for (; *text; text++) {
    const char c = (char)tolower((unsigned char)*text);
    key += c == 'x' ? '-' : c;
  }
  if (!key.empty() && key.back() == '=') key.pop_back();
  return key;
}

static bool english_names(const char* token, const Move& m, int k) {
  char text[SHORT_TEXT_SIZE];
  ply_text(m, k, LANG_EN, text);
  return english_key(token) == english_key(text);
}

// A piece's English abbreviation standing alone, as in "Ln 5e-4d".
static bool english_piece_word(const char* token) {
  const std::string key = english_key(token);
  for (int row = 1; row < PIECE_ROWS; row++) {
    const PieceRow& kind = piece_table[row];
    if (!(kind.piece_flags & KF_TERRAIN) && key == english_key(kind.english.abbreviation)) return true;
  }
  return false;
}

// The start square of an English move: the square after the abbreviation.
static int english_from_square(const char* token) {
  while (*token == '+' || isalpha((unsigned char)*token)) token++;
  int file = 0;
  while (isdigit((unsigned char)*token) && file <= BOARD_FILES) file = file * 10 + (*token++ - '0');
  const int rank = tolower((unsigned char)*token) - 'a';
  if (file < 1 || file > BOARD_FILES || rank < 0 || rank >= BOARD_RANKS) return NO_SQUARE;
  return square_of(file - 1, rank);
}

// The forms a move may be written in: its USI text, its English text, the
// short text of the solution, the same with the square written out for
// "同", and the text of the remarks.
static bool token_names(const char* token, const Move& m, int k, const Move* previous) {
  if (usi_token(token)) {
    char usi[USI_MOVE_SIZE];
    return usi_move_text(&m, usi) > 0 && strcmp(token, usi) == 0;
  }
  if (english_token(token)) return english_names(token, m, k);
  char text[SHORT_TEXT_SIZE];
  ply_text(m, k, LANG_JA, text);
  if (strcmp(token, text) == 0) return true;
  Move plain = m;
  plain.flags &= (uint8_t)~MOVE_SAME_SQUARE;
  ply_text(plain, k, LANG_JA, text);
  if (strcmp(token, text) == 0) return true;
  remark_text(m, k, previous, LANG_JA, text);
  return strcmp(token, text) == 0;
}

static int hex_square(const char* p) {
  auto digit = [](char c) {
    if (c >= '1' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'c') return c - 'a' + 10;
    if (c >= 'A' && c <= 'C') return c - 'A' + 10;
    return 0;
  };
  int file = digit(p[0]), rank = file ? digit(p[1]) : 0;
  return file && rank ? square_of(file - 1, rank - 1) : NO_SQUARE;
}

// The square a text names as the moving piece's: the one after "<".
static int named_from_square(const char* token) {
  const char* lt = strchr(token, '<');
  return lt ? hex_square(lt + 1) : NO_SQUARE;
}

// The legal moves a refusal lists, in the form of the refused text: for a
// USI text those of the piece on its first square, in USI; otherwise those
// of the piece on the square after "<" when it names one, in short texts.
static std::string refusal_list(int k, const char* token, const Move* moves, int count, bool* of_piece) {
  const bool usi = usi_token(token);
  const bool english = !usi && english_token(token);
  const size_t from_text = usi ? usi_square_length(token) : 0;
  const int from = usi ? NO_SQUARE : english ? english_from_square(token) : named_from_square(token);
  *of_piece = usi || from != NO_SQUARE;
  std::string list;
  for (int i = 0; i < count; i++) {
    char text[SHORT_TEXT_SIZE > USI_MOVE_SIZE ? SHORT_TEXT_SIZE : USI_MOVE_SIZE];
    if (usi) {
      if (usi_move_text(&moves[i], text) <= 0 || strncmp(text, token, from_text) != 0) continue;
    } else {
      if (from != NO_SQUARE && moves[i].from != from) continue;
      ply_text(moves[i], k, english ? LANG_EN : LANG_JA, text);
    }
    list += list.empty() ? "" : " ";
    list += text;
  }
  return list;
}

static void refuse_move(int k, const char* token, const Move* moves, int count) {
  bool of_piece = false;
  const std::string list = refusal_list(k, token, moves, count, &of_piece);
  con_eprintf(msg(MSG_PROBLEM_LINE_MOVE), k, token);
  con_eprintf(msg(MSG_LINE_PLAYABLE), of_piece ? msg(MSG_LINE_PLAYABLE_BY_PIECE) : msg(MSG_LINE_PLAYABLE_ALL),
              list.empty() ? msg(MSG_LINE_PLAYABLE_NONE) : list.c_str());
}

// The statistics line the console shows before the search is left open:
// a refusal then starts below it.
static void close_open_line(bool open) {
  if (open) con_printf("\n\n");
}

// The word that closes a move list: "まで" of the Japanese one, "(N" of the
// English "(N moves)".
static bool closing_word(const char* token) {
  return strcmp(token, "まで") == 0 || (token[0] == '(' && isdigit((unsigned char)token[1]));
}

// An English abbreviation written apart from its squares ("Ln 5e-4d") takes
// the next word into the token; returns the text after what was read.
static const char* join_english_squares(const char* p, char* token, size_t size) {
  if (!english_piece_word(token)) return p;
  char squares[64];
  const char* after = next_token(p, squares, sizeof squares);
  if (!after) return p;
  const size_t n = strlen(token);
  snprintf(token + n, size - n, "%s", squares);
  return after;
}

int read_intended_line(Move* moves, int capacity, bool line_open) {
  Move legal[LC_MAX_MOVES];
  char token[64];
  int n = 0;
  for (const char* p = line_text; (p = next_token(p, token, sizeof token));) {
    if (closing_word(token)) break;
    p = join_english_squares(p, token, sizeof token);
    if (n >= capacity) {
      close_open_line(line_open);
      con_eprintf(msg(MSG_PROBLEM_LINE_LONGER), capacity);
      return -1;
    }
    int k = n + 1;
    int count = line_moves(n, legal, LC_MAX_MOVES);
    int found = -1;
    for (int i = 0; i < count && found < 0; i++)
      if (token_names(token, legal[i], k, previous_move(moves, k))) found = i;
    if (found < 0) {
      close_open_line(line_open);
      refuse_move(k, token, legal, count);
      return -1;
    }
    moves[n] = legal[found];
    replay_ply(k, &moves[n]);
    n = k;
  }
  if (n == 0) {
    close_open_line(line_open);
    con_eprintf(msg(MSG_PROBLEM_LINE_EMPTY));
  }
  return n > 0 ? n : -1;
}

// ---- The section -----------------------------------------------------------------

static void emit(const std::string& text) { report_message(text.c_str(), 0, 0, 1); }

static std::string format(const char* form, ...) __attribute__((format(printf, 1, 2)));
static std::string format(const char* form, ...) {
  char text[512];
  va_list args;
  va_start(args, form);
  vsnprintf(text, sizeof text, form, args);
  va_end(args);
  return text;
}

// The moves of a line in the solution's short texts, eight to a line.
static std::string move_list(const Move* moves, int n) {
  std::string text;
  for (int k = 1; k <= n; k++) {
    char t[SHORT_TEXT_SIZE];
    line_move_text(moves[k - 1], k, t);
    text += t;
    text += (k % 8 == 0 && k < n) ? msg(MSG_MOVE_LIST_CONTINUATION) : " ";
  }
  char count[16];
  snprintf(count, sizeof count, "%d", n);
  return text + format(msg(n == 1 ? MSG_LIST_CLOSING_ONE : MSG_LIST_CLOSING), count);
}

void line_finding_text(const LineFinding& f, const Move* line, char* text) {
  remark_text(f.move, f.ply, previous_move(line, f.ply), ui_language, text);
}

static std::string finding_move(const LineFinding& f, const Move* line) {
  char text[SHORT_TEXT_SIZE];
  line_finding_text(f, line, text);
  return text;
}

static std::string escape_list(const LineCheck* check) {
  std::string text;
  for (const Move& m : check->escapes) {
    char t[SHORT_TEXT_SIZE];
    line_move_text(m, check->plies + 1, t);
    text += text.empty() ? "" : " ";
    text += t;
  }
  return text;
}

std::string line_finding_line(const LineCheck* check, const LineFinding& f, const Move* line) {
  const std::string m = f.kind == LF_NOT_MATE ? "" : finding_move(f, line);
  switch (f.kind) {
    case LF_NOT_MATE:
      if (!check->escapes.empty()) return format(msg(MSG_LINE_NOT_MATE_ESCAPES), f.ply, escape_list(check).c_str());
      return format(msg(MSG_LINE_NOT_MATE), f.ply);
    case LF_EARLY: return format(msg(MSG_LINE_EARLY), f.ply, m.c_str(), f.length);
    case LF_COOK: return format(msg(MSG_LINE_COOK), f.ply, m.c_str(), f.length);
    case LF_ESCAPE: return format(msg(MSG_LINE_ESCAPE), f.ply, m.c_str(), f.length);
    case LF_LONGER: return format(msg(MSG_LINE_LONGER), f.ply, m.c_str(), f.length);
    case LF_VARIATION: return format(msg(MSG_LINE_VARIATION), f.ply, m.c_str(), f.length);
    default: return "";
  }
}

std::string line_verdict_line(const LineCheck* check, const Move* line) {
  if (!(mate_kind & MATE_BEST_FAMILY)) {
    if (!check->among_solutions) return msg(MSG_LINE_NOT_AMONG);
    return format(msg(MSG_LINE_AMONG), (int)check->duals.size(), check->duals_cut ? msg(MSG_LINE_AMONG_MORE) : "");
  }
  const LineFinding* f = first_failure(check);
  if (!f) return msg(MSG_LINE_SOUND);
  const std::string m = f->kind == LF_NOT_MATE ? "" : finding_move(*f, line);
  switch (f->kind) {
    case LF_NOT_MATE: return format(msg(MSG_LINE_FAILS_NOT_MATE), f->ply);
    case LF_EARLY: return format(msg(MSG_LINE_FAILS_EARLY), f->ply, m.c_str(), f->length);
    case LF_COOK: return format(msg(MSG_LINE_FAILS_COOK), f->ply, m.c_str(), f->length);
    case LF_ESCAPE: return format(msg(MSG_LINE_FAILS_ESCAPE), f->ply, m.c_str());
    default: return format(msg(MSG_LINE_FAILS_LONGER), f->ply, m.c_str(), f->length);
  }
}

// The report's main line beside a sound line that differs from it.
static void compare_main_line(const LineCheck* check, const Move* main_line, int main_plies) {
  emit(msg(MSG_LINE_MAIN) + move_list(main_line, main_plies) + "\n");
  if (!first_failure(check) && main_plies == check->plies) emit(msg(MSG_LINE_SAME_LENGTH));
}

void print_line_check(const LineCheck* check, const Move* line, int n, const Move* main_line,
                      int main_plies) {
  report_message(msg(MSG_LINE_HEADING), 1, 0, 1);
  emit(msg(MSG_LINE_INTENDED) + move_list(line, n) + "\n");
  for (const LineFinding& f : check->findings) emit(line_finding_line(check, f, line));
  if (main_plies > 0) compare_main_line(check, main_line, main_plies);
  for (const std::vector<Move>& d : check->duals)
    emit(msg(MSG_LINE_DUAL) + move_list(d.data(), (int)d.size()) + "\n");
  emit(line_verdict_line(check, line));
  emit("\n");
  json_note_line_check(check, line, main_plies);
}
