// The problem reader: line classes, option lines, title, kind token and
// cells, then the set-up that hands a ready root position to the search.
#include "reader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board.h"
#include "console.h"
#include "line_report.h"
#include "messages.h"
#include "movegen.h"
#include "pieces.h"
#include "run_state.h"
#include "sfen.h"
#include "sjis.h"
#include "textfile.h"

Position working_position;

constexpr int RD_NEXT = 0;  // go on with the next line
constexpr int RD_DONE = 1;  // an end item was read: set up the problem
constexpr int RD_FAIL = 2;  // refused, the message has been printed
constexpr int RD_END = 3;   // the end of the file

constexpr int RD_ITEM_SCAN_LIMIT = READ_ITEM_SCAN_BYTES;
constexpr size_t RD_TOKEN_SIZE = 256;
// Room for the quote that an unclosed title adds to a full line.
constexpr size_t RD_LINE_SIZE = TEXT_LINE_SIZE + 2;

static char line_text[RD_LINE_SIZE];  // the line as the reader works on it
static char raw_text[RD_LINE_SIZE];   // the same line before capital conversion
static uint8_t current_side = SIDE_ATTACKER;
static int cells_placed = 0;
static int line_number = 0;           // the physical line in line_text, for messages

// ---- Characters ------------------------------------------------------------------

static bool is_digit(char c) { return c >= '0' && c <= '9'; }

static bool only_blanks(const char* text) { return *skip_blanks(text) == 0; }

// ---- Numbers ---------------------------------------------------------------------

static bool number_follows(const char* p) {
  if (*p == '-' || *p == '+') p++;
  return is_digit(*p);
}

// A signed decimal; values beyond any length saturate.
static long read_number(char** cursor) {
  char* p = *cursor;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') p++;
  long value = 0;
  for (; is_digit(*p); p++)
    if (value <= MAX_MATE_LENGTH) value = value * 10 + (*p - '0');
  *cursor = p;
  return negative ? -value : value;
}

// A negative length would wrap round to a huge one: refused like one.
static bool length_in_range(long n) {
  if (n >= 0 && n <= MAX_MATE_LENGTH) return true;
  con_eprintf(msg(MSG_PROBLEM_LENGTH_LARGE));
  return false;
}

static bool range_refused() {
  con_eprintf(msg(MSG_PROBLEM_SEQUENCE));
  return false;
}

// "-m" after a length n: the range n to m.
static bool read_range_end(char** cursor, long n) {
  char* p = *cursor + 1;
  long m = read_number(&p);
  *cursor = p;
  if (!length_in_range(m)) return false;
  seq_from = (uint16_t)n;
  mate_length = (uint16_t)m;
  if (m <= n) return range_refused();
  seq_to = (uint16_t)m;
  return true;
}

// Length text after a kind name: an optional "#", then n or n-m.
static bool read_kind_length(char** cursor) {
  char* p = *cursor;
  if (*p == '#') p++;
  *cursor = p;
  if (!is_digit(*p)) return true;
  long n = read_number(cursor);
  if (!length_in_range(n)) return false;
  mate_length = (uint16_t)n;
  seq_to = 0;
  if (**cursor == '-' && number_follows(*cursor + 1)) return read_range_end(cursor, n);
  seq_from = 0;
  return true;
}

// Lengths at an end item "#n", "##n" or "##n-m".
static bool read_end_lengths(char* p) {
  p++;
  bool sequential = *p == '#';
  if (sequential) p++;
  long n = number_follows(p) ? read_number(&p) : 0;
  if (!length_in_range(n)) return false;
  mate_length = (uint16_t)n;
  if (!sequential) {
    seq_to = 0;
    return true;
  }
  if (*p == '-' && number_follows(p + 1)) return read_range_end(&p, n);
  seq_from = 0;
  seq_to = (uint16_t)n;
  return true;
}

// ---- Title -----------------------------------------------------------------------

struct TitleDelimiter {
  const char* open;
  const char* close;
};

static const TitleDelimiter TITLE_DELIMITERS[] = {
    {"\a\a", "\a\a"}, {"\"", "\""}, {"「", "」"}, {"『", "』"}};

static void store_title(const char* text, size_t len) {
  size_t limit = sizeof problem_title - 1;
  if (len > limit) len = sjis_whole_prefix(text, limit);
  memcpy(problem_title, text, len);
  problem_title[len] = 0;
  if (only_blanks(problem_title)) problem_title[0] = 0;
}

// The quote added behind a title without its closing delimiter, or null.
static char* unclosed_quote = nullptr;

// Takes a title at p; returns where reading goes on. A title without its
// closing delimiter ends at the next blank, and the quote added to the line
// makes the line fail as a cell at the latest there.
static char* take_title(char* p) {
  unclosed_quote = nullptr;
  for (const TitleDelimiter& d : TITLE_DELIMITERS) {
    size_t open = strlen(d.open);
    if (strncmp(p, d.open, open) != 0) continue;
    char* body = p + open;
    char* close = sjis_find(body, d.close);
    char* rest;
    if (close) {
      store_title(body, (size_t)(close - body));
      rest = close + strlen(d.close);
    } else {
      rest = const_cast<char*>(skip_to_blank(body));
      store_title(body, (size_t)(rest - body));
      unclosed_quote = line_text + strlen(line_text);
      strcat(line_text, "\"");
    }
    rest = const_cast<char*>(skip_blanks(rest));
    if (*rest == ';') *rest = 0;
    return rest;
  }
  return p;
}

// ---- Kind token ------------------------------------------------------------------

struct KindName {
  const char* name;
  uint32_t kind;
  uint32_t rule;
  bool takes_length;
  const LionRules* rules = nullptr;  // the rule set the word chooses
};

static const KindName KIND_NAMES[] = {
    {"協力", MATE_HELP, 0, true},
    {"協力詰", MATE_HELP, 0, true},
    {"H#", MATE_HELP, 0, true},
    {"協力ステイルメイト", MATE_HELP_STALE, 0, true},
    {"H=", MATE_HELP_STALE, 0, true},
    {"最善", MATE_BEST, 0, true},
    {"最善詰", MATE_BEST, 0, true},
    {"#", MATE_BEST, 0, true},
    {"非王手可", 0, RULE_QUIET_MOVES, false},
    {"チェス式", 0, RULE_QUIET_MOVES, false},
    {"!NMO", 0, RULE_QUIET_MOVES, false},
    {"複玉", 0, RULE_SEVERAL_ROYALS, false},
    {"中将棋", 0, 0, false},
    {"LISHOGI", 0, 0, false, &RULES_LISHOGI},  // in either case: the line is in capitals
};

static size_t longest_kind_name() {
  size_t longest = 0;
  for (const KindName& k : KIND_NAMES) longest = strlen(k.name) > longest ? strlen(k.name) : longest;
  return longest;
}

// Finds one name in the token, collects its bits and reads its length. The
// name and the length text it consumed become "_" so that no shorter name
// matches inside them (a "#" of 協力#5 must not count as a best-play mate).
static bool take_kind_name(char* token, const KindName& k, uint32_t* kind, uint32_t* rule,
                           const LionRules** rules) {
  char* at = sjis_find(token, k.name);
  if (!at) return true;
  *kind |= k.kind;
  *rule |= k.rule;
  if (k.rules) *rules = k.rules;
  char* end = at + strlen(k.name);
  if (k.takes_length && !read_kind_length(&end)) return false;
  memset(at, '_', (size_t)(end - at));
  return true;
}

// Reads the kind token at *rest. A line naming no kind or rule is left
// whole for the items; otherwise *rest moves past the token and its blank.
static bool take_kind_token(char** rest) {
  char token[RD_TOKEN_SIZE];
  snprintf(token, sizeof token, "%s", *rest);
  token[strcspn(token, " \t")] = 0;
  size_t token_len = strlen(token);
  uint32_t kind = 0, rule = 0;
  const LionRules* rules = nullptr;
  for (size_t len = longest_kind_name(); len >= 1; len--)
    for (const KindName& k : KIND_NAMES)
      if (strlen(k.name) == len && !take_kind_name(token, k, &kind, &rule, &rules)) return false;
  if ((kind | rule) == 0 && !rules) return true;
  if (rules) lion_rules = rules;
  mate_kind = kind;
  if (rule) rule_flags = rule;
  if (rule_flags == 0) rule_flags = RULE_SEVERAL_ROYALS;
  *rest += token_len;
  if (**rest == ' ' || **rest == '\t') (*rest)++;
  return true;
}

// The length named by the first length-bearing kind name in token, 0 when
// none: the longest names first, as the kind token reads them.
static int token_length_hint(char* token, int* help) {
  for (size_t len = longest_kind_name(); len >= 1; len--)
    for (const KindName& k : KIND_NAMES) {
      if (!k.takes_length || strlen(k.name) != len) continue;
      const char* p = sjis_find(token, k.name);
      if (!p) continue;
      p += len;
      if (*p == '#') p++;
      if (!is_digit(*p)) continue;
      *help = (k.kind & (MATE_HELP | MATE_HELP_STALE)) != 0;
      return atoi(p);
    }
  return 0;
}

int announced_length_hint(const char* line, int* help) {
  char copy[RD_TOKEN_SIZE * 4];
  snprintf(copy, sizeof copy, "%s", line);
  copy[strcspn(copy, ";\n")] = 0;
  sjis_capitals(copy);
  for (char* token = strtok(copy, " \t"); token; token = strtok(nullptr, " \t")) {
    int n = token_length_hint(token, help);
    if (n > 0) return n;
  }
  return 0;
}

// ---- Cells -----------------------------------------------------------------------

static const uint8_t LONG_P_CODE_ORDER[] = {
    1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
    21, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 52, 255};

static const uint8_t TEXT_CODE_ORDER[] = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
    21, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 52, 62, 63, 255};

static const char* const* catalogue_texts(int code) {
  return piece_table[piece_info[code]->table_index].aliases;
}

static bool take_text(char** cursor, const char* text) {
  size_t len = strlen(text);
  if (len == 0 || strncmp(*cursor, text, len) != 0) return false;
  *cursor += len;
  return true;
}

// Three-letter codes beginning with P, tried before every shorter text.
static int match_long_p_code(char** cursor) {
  if (**cursor != 'P') return -1;
  for (const uint8_t* code = LONG_P_CODE_ORDER; *code != 255; code++)
    for (const char* const* text = catalogue_texts(*code); *text; text++)
      if (strlen(*text) > 2 && take_text(cursor, *text)) return *code;
  return -1;
}

static int match_code_texts(char** cursor, int code) {
  const char* name = cell_text[code];
  if (name && name[0] == ' ' && take_text(cursor, name + 1)) return code;
  if (name && take_text(cursor, name)) return code;
  for (const char* const* text = catalogue_texts(code); *text; text++)
    if (take_text(cursor, *text)) return code;
  return -1;
}

// The code whose text begins at *cursor, moving the cursor past the text;
// -1 when no text matches.
static int match_piece_text(char** cursor) {
  int code = match_long_p_code(cursor);
  for (const uint8_t* c = TEXT_CODE_ORDER; code < 0 && *c != 255; c++)
    code = match_code_texts(cursor, *c);
  return code;
}

static int square_digit(char c) {
  if (c >= '1' && c <= '9') return c - '0';
  return c >= 'A' && c <= 'C' ? c - 'A' + 10 : 0;
}

// An empty-square text stores an empty square, never a side bit on code 0.
static void put_piece(int sq, int code) {
  uint8_t* cell = &working_position.board[sq];
  cells_placed = 1;
  if (code == CELL_EMPTY || code == CELL_ROCK || code == CELL_PIT) {
    *cell = (uint8_t)code;
    return;
  }
  *cell = (uint8_t)(code | current_side);
  if (!(piece_info[code]->piece_flags & KF_ROYAL)) return;
  if (current_side == SIDE_ATTACKER)
    working_position.attacker_royal = (uint8_t)sq;
  else
    working_position.defender_royal = (uint8_t)sq;
}

static bool cell_refused(const char* message, const char* at) {
  show_marked_error(message, line_text, (int)(at - line_text));
  return false;
}

static bool take_cell(char** cursor) {
  char* cell = *cursor;
  int file = square_digit(cell[0]);
  int rank = file ? square_digit(cell[1]) : 0;
  if (!file || !rank) return cell_refused(msg(MSG_PROBLEM_SQUARE), cell);
  int sq = square_of(file - 1, rank - 1);
  if (working_position.board[sq] != CELL_EMPTY) return cell_refused(msg(MSG_PROBLEM_SQUARE_TWICE), cell);
  char* text = cell + 2;
  int code = match_piece_text(&text);
  if (code < 0) return cell_refused(msg(MSG_PROBLEM_PIECE), cell + 2);
  put_piece(sq, code);
  *cursor = text;
  return true;
}

// Before the first cell: the rocks and pits of /E, the glyph set and the
// piece handlers.
static void prepare_board() {
  for (int sq = 0; sq < BOARD_SQUARES; sq++)
    if (cell_map[sq] == CELL_ROCK || cell_map[sq] == CELL_PIT) working_position.board[sq] = cell_map[sq];
  if (glyph_set_z)
    use_glyph_set_z();
  else if (glyph_set_k)
    use_glyph_set_k();
  assign_handlers();
}

static bool end_item_is_hash;  // the board ended with "#n" or "##n"

static int end_of_board() {
  if (mate_length != 0) return RD_DONE;
  con_eprintf(msg(MSG_PROBLEM_NO_LENGTH));
  return RD_FAIL;
}

// A title without its closing delimiter fails its line even when the quote
// added behind it lies beyond the bytes scanned for items.
static int unclosed_title_result(char saved) {
  if (!unclosed_quote || unclosed_quote - line_text < RD_ITEM_SCAN_LIMIT) return RD_NEXT;
  line_text[RD_ITEM_SCAN_LIMIT] = saved;
  cell_refused(msg(MSG_PROBLEM_SQUARE), unclosed_quote);
  return RD_FAIL;
}

static bool is_separator(char c) { return c == ' ' || c == '\\' || c == '\n'; }

// Whether the items of line from p to end lie within the bytes scanned:
// nothing but separators reaches past them, or an end item stands before
// (what follows an end item is never read).
static bool items_fit_in(const char* line, const char* p, const char* end) {
  const char* limit = line + RD_ITEM_SCAN_LIMIT;
  bool beyond = false;
  for (const char* q = p; q < end; q += sjis_char_size(q))
    if (q + sjis_char_size(q) > limit && !is_separator(*q)) beyond = true;
  if (!beyond) return true;
  for (const char* q = p; q < limit && q < end; q += sjis_char_size(q))
    if (*q == '#' || *q == '.') return true;
  return false;
}

int board_line_fits(const char* line) { return items_fit_in(line, line, line + strlen(line)); }

// The quote added behind an unclosed title is not the user's text.
static bool items_fit(const char* p) {
  return items_fit_in(line_text, p, unclosed_quote ? unclosed_quote : p + strlen(p));
}

static int line_too_long(int limit) {
  con_eprintf(msg(MSG_PROBLEM_LINE_LONG), line_number, limit);
  return RD_FAIL;
}

static int scan_items(char* p) {
  const char saved = line_text[RD_ITEM_SCAN_LIMIT];
  if (!items_fit(p)) return line_too_long(RD_ITEM_SCAN_LIMIT);
  if (p - line_text >= RD_ITEM_SCAN_LIMIT) return unclosed_title_result(saved);
  line_text[RD_ITEM_SCAN_LIMIT] = 0;
  while (*p) {
    if (is_separator(*p)) {
      p++;
    } else if (*p == ',') {
      current_side = SIDE_DEFENDER;
      p++;
    } else if (*p == '#') {
      end_item_is_hash = true;
      return read_end_lengths(p) ? RD_DONE : RD_FAIL;
    } else if (*p == '.') {
      return end_of_board();
    } else if (!take_cell(&p)) {
      return RD_FAIL;
    }
  }
  return unclosed_title_result(saved);
}

// ---- Option lines ----------------------------------------------------------------

static int open_output_named(const char* name, int force) {
  return option_line_handlers.output(name, force) ? RD_NEXT : RD_FAIL;
}

static void restart_board() {
  make_empty_position(&working_position);
  cells_placed = 0;
}

int first_search_length() {
  if (seq_to == 0) return mate_length;
  return seq_from != 0 ? seq_from : ((seq_to & 1) ? 1 : 2);
}

// "/SFEN=" in place of the board lines: the whole position, then the end of
// the board. The SFEN is read as written, before capital conversion.
static int read_sfen_line(const char* text) {
  prepare_board();
  const int attacker_first = mate_kind != 0 && (first_search_length() & 1);
  if (!read_sfen(text, &working_position, attacker_first)) return RD_FAIL;
  cells_placed = 1;
  return end_of_board();
}

static int read_option_line(char* slash) {
  char* letter = slash + 1;
  int force = *letter == '/';
  if (force) letter++;
  sjis_capitals(letter);
  switch (*letter) {
    case 'E':
      option_line_handlers.e(letter + 1, force);
      restart_board();
      return RD_NEXT;
    case 'H':
      return option_line_handlers.h(letter + 1) ? RD_NEXT : RD_FAIL;
    case 'L':
      option_line_handlers.l(letter + 1, force);
      return RD_NEXT;
    case 'O':
      return open_output_named(raw_text + (letter + 1 - line_text), force);
    case 'S':
      // /SFEN= gives the board; any other /S line adds to the intended line.
      if (strncmp(letter, "SFEN=", 5) == 0) return read_sfen_line(raw_text + (letter + 5 - line_text));
      add_intended_line(raw_text + (letter + 1 - line_text));
      return RD_NEXT;
    case 'T':
      option_line_handlers.t(letter + 1);
      return RD_NEXT;
    case 'X':
      return option_line_handlers.x(letter + 1, force) ? RD_NEXT : RD_FAIL;
    default:
      return RD_NEXT;
  }
}

// ---- Lines -----------------------------------------------------------------------

static int read_board_line(char* p) {
  if (!cells_placed) {
    p = take_title(p);
    if (only_blanks(p)) return RD_NEXT;
  }
  sjis_capitals(p);
  if (!cells_placed) {
    if (!take_kind_token(&p)) return RD_FAIL;
    if (only_blanks(p)) return RD_NEXT;
    prepare_board();
  }
  return scan_items(p);
}

static int read_line() {
  unclosed_quote = nullptr;
  line_text[strcspn(line_text, "\n")] = 0;
  char* start = const_cast<char*>(skip_blanks(line_text));
  if (*start == 0 || *start == ';') return RD_NEXT;
  memcpy(raw_text, line_text, sizeof raw_text);
  if (*start == '/') return read_option_line(start);
  return read_board_line(start);
}

// Where a comment starts in the line: at a ";" that begins it, or, while
// the board is empty, at a ";" behind a title after blanks; -1 for none.
static int comment_offset() {
  const char* start = skip_blanks(line_text);
  if (*start == ';') return (int)(start - line_text);
  if (cells_placed) return -1;
  for (const TitleDelimiter& d : TITLE_DELIMITERS) {
    size_t open = strlen(d.open);
    if (strncmp(start, d.open, open) != 0) continue;
    char* close = sjis_find(const_cast<char*>(start) + open, d.close);
    if (!close) return -1;
    const char* after = skip_blanks(close + strlen(d.close));
    return *after == ';' ? (int)(after - line_text) : -1;
  }
  return -1;
}

// A character of a UTF-8 line that cannot be converted is harmless in a
// comment; anywhere else the line is refused where the character stands.
static bool conversion_refused(FILE* in, int comment) {
  int kind = TEXT_REPLACED_NONE;
  int at = text_line_replaced(in, &kind);
  if (at < 0 || (comment >= 0 && at >= comment)) return false;
  char message[128];
  snprintf(message, sizeof message, msg(MSG_FAULT_LINE_CONVERSION), replaced_direction(kind),
           line_number);
  line_text[strcspn(line_text, "\n")] = 0;
  show_marked_error(message, line_text, at);
  return true;
}

// 1 when the line read is the whole physical line: it has its line end, or
// only its line end (taken now) or the end of the file follows. A line that
// fills the buffer may leave its CR LF, or the LF alone, behind.
static bool line_is_whole(FILE* in) {
  if (strchr(line_text, '\n')) return true;
  size_t len = strlen(line_text);
  int c = getc(in);
  if (c == '\r') {
    int next = getc(in);
    if (next == '\n' || next == EOF) return true;
    ungetc(next, in);
    return false;
  }
  if (c == '\n' && len > 0 && line_text[len - 1] == '\r') line_text[len - 1] = 0;
  if (c == EOF || c == '\n') return true;
  ungetc(c, in);
  return false;
}

// Reads the rest of a physical line longer than the line buffer, in
// pieces; true when it holds nothing but blanks, or blanks and a comment.
static bool skip_rest_of_line(FILE* in) {
  char rest[TEXT_LINE_SIZE];
  char first = 0;  // the first character that is not a blank
  while (read_text_line(rest, TEXT_LINE_SIZE, in)) {
    if (!first) first = *skip_blanks(rest);
    if (strchr(rest, '\n')) break;
  }
  return first == 0 || first == ';';
}

// Reads the next line into line_text: RD_NEXT, RD_END at the end of the
// file, RD_FAIL for a line that cannot be read whole. Only a comment or a
// line of blanks may be longer than the line buffer.
static int next_line(FILE* in) {
  if (!read_text_line(line_text, TEXT_LINE_SIZE, in)) return RD_END;
  line_number++;
  int comment = comment_offset();
  if (conversion_refused(in, comment)) return RD_FAIL;
  if (line_is_whole(in)) return RD_NEXT;
  if (comment < 0 && !only_blanks(line_text)) return line_too_long(TEXT_LINE_SIZE - 1);
  if (!skip_rest_of_line(in) && comment < 0) return line_too_long(TEXT_LINE_SIZE - 1);
  return RD_NEXT;
}

// A board that named no kind but ends in "#n" (as batch lists write their
// problems) is a best-play mate: "#" is that kind's own sign. Ended by "."
// it names none and is refused.
static bool kind_given() {
  if (mate_kind != 0) return true;
  if (end_item_is_hash) {
    mate_kind = MATE_BEST;
    if (rule_flags == 0) rule_flags = RULE_SEVERAL_ROYALS;
    return true;
  }
  con_eprintf(msg(MSG_PROBLEM_NO_KIND));
  return false;
}

int read_problem(FILE* in) {
  restart_board();
  end_item_is_hash = false;
  current_side = SIDE_ATTACKER;
  line_number = 0;
  for (;;) {
    int got = next_line(in);
    if (got == RD_FAIL) return 0;
    if (got == RD_END) {
      if (batch_flag) exit_program(0);
      con_eprintf(msg(MSG_REFUSE_INPUT_INCOMPLETE));
      return 0;
    }
    problem_line_number = line_number;
    int status = read_line();
    if (status == RD_FAIL) return 0;
    if (status == RD_DONE) return kind_given();
  }
}
