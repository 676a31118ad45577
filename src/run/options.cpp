// The command line: file names, the option scanner and the option handlers.
#include "options.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "console.h"
#include "formats.h"
#include "intended_line.h"
#include "html_report.h"
#include "messages.h"
#include "outfile.h"
#include "workareas.h"
#include "run_state.h"
#include "sjis.h"
#include "textfile.h"
#include "usi.h"

char option_argument[OPT_ARGUMENT_SIZE];
char cl_out_name[OPT_NAME_SIZE];

// The input file was UTF-8: an output file name read from it is given back
// the bytes the user wrote.
static int input_utf8 = 0;

// ---- Small text helpers -----------------------------------------------------

// Copies at most size - 1 bytes of text.
static void copy_cut(char* to, const char* text, size_t size) {
  size_t n = strlen(text);
  if (n > size - 1) n = size - 1;
  memcpy(to, text, n);
  to[n] = 0;
}

static void ascii_capitals(char* text) {
  for (; *text; text++)
    if (*text >= 'a' && *text <= 'z') *text = (char)(*text - 'a' + 'A');
}

// Reads a run of decimal digits, capped at INT_MAX; -1 when there is none.
static long long read_decimal(const char** p) {
  if (**p < '0' || **p > '9') return -1;
  long long value = 0;
  for (; **p >= '0' && **p <= '9'; (*p)++) {
    value = value * 10 + (**p - '0');
    if (value > INT_MAX) value = INT_MAX;
  }
  return value;
}

static int square_digit(char c) {
  if (c >= '1' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'C') return c - 'A' + 10;
  if (c >= 'a' && c <= 'c') return c - 'a' + 10;
  return 0;
}

// The square written as file and rank characters at p, or NO_SQUARE.
static int read_square(const char* p) {
  int file = square_digit(p[0]);
  int rank = file ? square_digit(p[1]) : 0;
  return rank ? (file - 1) * 12 + (rank - 1) : NO_SQUARE;
}

// A name for a message: a UTF-8 name as typed is shown in the program's
// own code; anything else as it is.
static const char* shown_name(const char* name) {
  static char shown[OPT_ARGUMENT_SIZE * 2];
  if (utf8_to_sjis(name, strlen(name), shown, sizeof shown) >= 0) return shown;
  return name;
}

// ---- The option scanner -----------------------------------------------------

static int scan_index = 1;
static char* scan_pos = nullptr;
static char* scan_cut = nullptr;
static int scan_whole = 0;   // the current argument is one piece
static int scan_plain = 0;   // and that piece is a file name

void start_option_scan() {
  scan_index = 1;
  scan_pos = nullptr;
  scan_cut = nullptr;
  scan_whole = 0;
  scan_plain = 0;
  option_argument[0] = 0;
}

// An absolute path is a file name, not an option: the path of an existing
// file, or one whose first directory exists (such as /home/user/typo.txt),
// since no option text begins with the name of a directory there.
static int is_input_path(const char* arg) {
  if (arg[0] != '/') return 0;
  struct stat st;
  if (stat(arg, &st) == 0 && !S_ISDIR(st.st_mode)) return 1;
  const char* second = strchr(arg + 1, '/');
  if (!second) return 0;
  std::string first(arg, (size_t)(second - arg));
  return stat(first.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// "-" alone names standard input.
static int is_plain_word(const char* arg) {
  return (arg[0] != '/' && arg[0] != '-') || strcmp(arg, "-") == 0 || is_input_path(arg);
}

int is_file_argument(const char* arg) { return is_plain_word(arg); }

// Only "/" options share one argument; a file name or a "-" option is
// always the whole argument. File names keep their capitalisation.
static int take_argument(char** argv) {
  char* arg = argv[scan_index];
  if (!arg) return 0;
  scan_plain = is_plain_word(arg);
  scan_whole = scan_plain || arg[0] == '-';
  if (!scan_plain) ascii_capitals(arg);
  scan_pos = arg;
  return 1;
}

[[noreturn]] static void scanner_failure() {
  con_eprintf(msg(MSG_FAULT_OPTION_TEXT));
  exit_program(2);
}

// The letter's place in the option string, skipping bracketed defaults.
static const char* find_option_letter(const char* letters, char letter) {
  for (const char* p = letters; *p; p++) {
    if (*p == '[') {
      p = strchr(p, ']');
      if (!p) scanner_failure();
    } else if (*p == letter && *p != ':') {
      return p;
    }
  }
  return nullptr;
}

static void copy_default(const char* open) {
  const char* close = strchr(open, ']');
  if (!close) scanner_failure();
  size_t n = (size_t)(close - open - 1);
  if (n >= sizeof option_argument) scanner_failure();
  memcpy(option_argument, open + 1, n);
  option_argument[n] = 0;
}

// The refused option's text is left for the message; the scan goes on
// after it.
static int refuse_option(const char* text) {
  copy_cut(option_argument, text, sizeof option_argument);
  return OPT_ERROR;
}

// Reads the letter of the option text and its argument.
static int take_option(const char* text, const char* letters) {
  size_t memory_prefix = strlen(OPT_MEMORY_PREFIX);
  if (strncmp(text, OPT_MEMORY_PREFIX, memory_prefix) == 0) {
    copy_cut(option_argument, text + memory_prefix, sizeof option_argument);
    return OPT_MEMORY;
  }
  const char* place = text[1] ? find_option_letter(letters, text[1]) : nullptr;
  if (!place) return refuse_option(text);
  const char* rest = text + 2;
  if (place[1] == ':') {
    if (!*rest) return refuse_option(text);
    copy_cut(option_argument, rest, sizeof option_argument);
  } else if (place[1] == '[') {
    if (*rest)
      copy_cut(option_argument, rest, sizeof option_argument);
    else
      copy_default(place + 1);
  } else if (*rest) {
    return refuse_option(text);
  }
  return text[1];
}

int next_option(char** argv, const char* letters) {
  option_argument[0] = 0;
  if (scan_cut) {
    *scan_cut = '/';
    scan_cut = nullptr;
  }
  if (!scan_pos && !take_argument(argv)) return OPT_END;
  char* text = scan_pos;
  char* cut = scan_whole ? nullptr : strchr(text + 1, '/');
  if (cut) {
    *cut = 0;
    scan_cut = cut;
  } else {
    scan_index++;
  }
  scan_pos = cut;
  if (scan_plain) {
    copy_cut(option_argument, text, sizeof option_argument);
    return OPT_PLAIN;
  }
  return take_option(text, letters);
}

// ---- Values that mean nothing -------------------------------------------------

// The part of an option text that counts: a ";" at its start or after a
// blank begins a comment, and trailing blanks are dropped.
static size_t value_length(const char* text) {
  size_t n = 0;
  for (size_t i = 0; text[i]; i++) {
    if (text[i] == ';' && (i == 0 || text[i - 1] == ' ')) break;
    n = i + 1;
  }
  while (n > 0 && text[n - 1] == ' ') n--;
  return n;
}

// Copies what counts of the text, at most size - 1 bytes.
static void copy_value(char* to, const char* text, size_t size) {
  size_t n = value_length(text);
  if (n > size - 1) n = size - 1;
  memcpy(to, text, n);
  to[n] = 0;
}

// A refused option value; the caller fails.
static int refuse_value(char letter, const char* text) {
  con_eprintf(msg(MSG_REFUSE_OPTION_LETTER), letter, shown_name(text));
  return 0;
}

// A value that means nothing: refused on the command line; an option line
// of a problem file is ignored with a notice, and reading goes on.
static int refuse_or_ignore(char letter, const char* text) {
  if (run_mode == RM_OPTIONS) return refuse_value(letter, text);
  con_eprintf(msg(MSG_WARN_OPTION_IGNORED), letter, text);
  return 1;
}

// ---- /L ---------------------------------------------------------------------

static int is_value_separator(char c) { return c == ',' || c == ' '; }

// "T=" n ["H"|"M"] at *p, n at least 1: the limit in seconds (capped), or
// -1 when there is no such number.
static long long read_time_limit(const char** p) {
  *p += 2;
  long long n = read_decimal(p);
  if (n <= 0) return -1;
  long long seconds = n * (**p == 'H' ? 3600 : 60);
  if (**p == 'H' || **p == 'M') (*p)++;
  return seconds > INT_MAX ? INT_MAX : seconds;
}

// At most one number of solutions and at most one time limit, in either
// order, apart or separated by commas or blanks; -1 for the one not given.
static int read_limits(const char* text, long long* solutions, long long* seconds) {
  *solutions = *seconds = -1;
  for (const char* p = text; *p;) {
    if (is_value_separator(*p)) {
      p++;
    } else if (p[0] == 'T' && p[1] == '=') {
      if (*seconds >= 0 || (*seconds = read_time_limit(&p)) < 0) return 0;
    } else {
      if (*solutions >= 0 || (*solutions = read_decimal(&p)) < 0) return 0;
    }
  }
  return *solutions >= 0 || *seconds >= 0;
}

int option_l(const char* text, int force) {
  char work[32];
  copy_value(work, text, sizeof work);
  long long solutions, seconds;
  if (!read_limits(work, &solutions, &seconds)) return refuse_or_ignore('L', work);
  if (seconds >= 0) {
    time_limit = (int32_t)seconds;
    if (force) cl_time_limit = (int32_t)seconds;
  }
  if (solutions >= 0) {
    max_solutions = (int32_t)solutions;
    if (force) cl_max_solutions = (int32_t)solutions;
  }
  return 1;
}

// ---- /T ---------------------------------------------------------------------

int option_t(const char* text) {
  long long level;
  if (!*text) {
    level = 2;
  } else if (*text == '-') {
    level = 0;
  } else {
    level = read_decimal(&text);
    if (level < 0) {
      con_eprintf(msg(MSG_REFUSE_T_OPTION));
      return 0;
    }
    if (level > UINT16_MAX) level = UINT16_MAX;
  }
  trace_level = (uint16_t)level;
  return 1;
}

// ---- /X ---------------------------------------------------------------------

static int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// What a switch letter of /X turned out to be.
constexpr int X_APPLIED = 0;
constexpr int X_WITHOUT_HEX = 1;  // an X without its hexadecimal number
constexpr int X_UNKNOWN = 2;      // no switch letter at all

// Applies the switch letter at *p and moves past it and its digits.
static int apply_x_letter(const char** p, int force) {
  uint16_t hex_bits = 0;
  const char* q = *p;
  char c = *q++;
  switch (c) {
    case ',':
    case ' ': break;
    case 'C': long_move_list = 1; break;
    case 'K': glyph_set_k = 1; break;
    case 'M': total_memory_mode = 1; break;
    case 'S': usi_output = 1; break;
    case 'T': first_mate_display = 1; break;
    case 'U': out_utf8 = 1; break;
    case 'Z': glyph_set_z = 1; break;
    case 'I':
      indent_step = 4;
      if (*q == '0' || (*q >= '2' && *q <= '8')) indent_step = *q++ - '0';
      break;
    case 'V':
      verbose_level = 1;
      if (*q >= '1' && *q <= '9') verbose_level = (uint8_t)(*q++ - '0');
      if (force) cl_verbose_level = verbose_level;
      break;
    case 'X':
      if (hex_digit(*q) < 0) return X_WITHOUT_HEX;
      for (; hex_digit(*q) >= 0; q++) hex_bits = (hex_bits << 4) | (uint16_t)hex_digit(*q);
      debug_bits |= hex_bits;
      break;
    default: return X_UNKNOWN;
  }
  *p = q;
  return X_APPLIED;
}

int option_x(const char* text, int force) {
  char work[64];
  copy_value(work, text, sizeof work);
  sjis_capitals(work);
  for (const char* p = work; *p;) {
    int result = apply_x_letter(&p, force);
    if (result == X_WITHOUT_HEX) {
      con_eprintf(msg(MSG_REFUSE_X_VALUE));
      return 0;
    }
    if (result == X_UNKNOWN) return refuse_value('X', work);
  }
  return 1;
}

// ---- /H ---------------------------------------------------------------------

// Each keyword taken, with what it consumed, is overwritten with "_"; what
// is left must be separators only.
static int only_separators(const char* text) {
  for (; *text; text++)
    if (*text != '_' && !is_value_separator(*text)) return 0;
  return 1;
}

// "YGG=" square at p.
static int take_ygg(char* p) {
  int square = read_square(p + 4);
  if (square == NO_SQUARE) return 0;
  goal_square = (uint8_t)square;
  h_flags |= HF_YGG;
  memset(p, '_', 6);
  return 1;
}

// Reads a square at *p and the separator after it.
static int read_square_then(const char** p, char separator) {
  int square = read_square(*p);
  if (square == NO_SQUARE || (*p)[2] != separator) return NO_SQUARE;
  *p += 3;
  return square;
}

// "YMP=(" from "," to "," cycle "," margin [")"] at start: stored only
// when all is well.
static int take_ymp(char* start) {
  const char* p = start + 4;
  if (*p++ != '(') return 0;
  int from = read_square_then(&p, ',');
  int to = from == NO_SQUARE ? NO_SQUARE : read_square_then(&p, ',');
  if (to == NO_SQUARE) return 0;
  long long cycle = read_decimal(&p);
  if (cycle <= 0 || *p++ != ',') return 0;
  long long margin = read_decimal(&p);
  if (margin < 0) return 0;
  if (*p == ')') p++;
  ymp_from = (uint8_t)from;
  ymp_to = (uint8_t)to;
  ymp_cycle = (int32_t)cycle;
  ymp_margin = (int32_t)margin;
  h_flags |= HF_YMP;
  memset(start, '_', (size_t)(p - start));
  return 1;
}

int option_h(const char* text) {
  char work[128];
  copy_value(work, text, sizeof work);
  char shown[sizeof work];
  strcpy(shown, work);
  char* p = strstr(work, "YGG=");
  if (p && !take_ygg(p)) {
    con_eprintf(msg(MSG_REFUSE_H_YGG));
    return 0;
  }
  p = strstr(work, "YMP=");
  if (p && !take_ymp(p)) {
    con_eprintf(msg(MSG_REFUSE_H_YMP));
    return 0;
  }
  if (!only_separators(work)) return refuse_value('H', shown);
  return 1;
}

// ---- /E ---------------------------------------------------------------------

// Finds the keyword, blanks it out and returns the text after it.
static char* take_keyword(char* work, const char* keyword) {
  char* p = strstr(work, keyword);
  if (!p) return nullptr;
  size_t n = strlen(keyword);
  memset(p, '_', n);
  return p + n;
}

static void clear_cells(uint8_t code) {
  for (int sq = 0; sq < BOARD_SQUARES; sq++)
    if (cell_map[sq] == code) cell_map[sq] = CELL_EMPTY;
}

static char* skip_separators(char* p) {
  while (*p == ' ' || *p == ',') p++;
  return p;
}

static char closing_bracket(char open) {
  if (open == '(') return ')';
  if (open == '[') return ']';
  return open == '{' ? '}' : 0;
}

// Sets the squares of the list at p to code and blanks the list out.
// Before the squares: an optional bracket and an optional "+" (adding);
// without the "+", replace clears the code's cells first. The bracket's
// partner after the squares belongs to the list.
static void take_square_list(char* p, uint8_t code, int replace) {
  char* q = p;
  char close = closing_bracket(*q);
  if (close) q++;
  if (*q == '+') {
    replace = 0;
    q++;
  }
  if (replace) clear_cells(code);
  char* end = q;
  for (q = skip_separators(q); read_square(q) != NO_SQUARE; q = skip_separators(q + 2)) {
    cell_map[read_square(q)] = code;
    end = q + 2;
  }
  if (close && *q == close) end = q + 1;
  memset(p, '_', (size_t)(end - p));
}

// name "=" list, name "+=" list and name "-" for rocks or pits.
static void take_cell_keywords(char* work, const char* name, uint8_t code) {
  char keyword[8];
  snprintf(keyword, sizeof keyword, "%s=", name);
  char* p = take_keyword(work, keyword);
  if (p) take_square_list(p, code, 1);
  snprintf(keyword, sizeof keyword, "%s+=", name);
  p = take_keyword(work, keyword);
  if (p) take_square_list(p, code, 0);
  snprintf(keyword, sizeof keyword, "%s-", name);
  if (take_keyword(work, keyword)) clear_cells(code);
}

// keyword ["-"]: 1, or 0 with the "-".
static void take_switch(char* work, const char* keyword, uint8_t* value, uint8_t* copy) {
  char* p = take_keyword(work, keyword);
  if (!p) return;
  *value = 1;
  if (*p == '-') {
    *value = 0;
    *p = '_';
  }
  if (copy) *copy = *value;
}

// What /E sets, kept so that a refused text changes nothing.
struct ExtendedSettings {
  uint8_t cells[BOARD_SQUARES];
  uint8_t nsam, nssm, cl_nsam, cl_nssm, batch_flag;
  const LionRules* rules;
  const LionRules* cl_rules;
};

static void keep_extended(ExtendedSettings* s) {
  memcpy(s->cells, cell_map, sizeof s->cells);
  s->nsam = nsam;
  s->nssm = nssm;
  s->cl_nsam = cl_nsam;
  s->cl_nssm = cl_nssm;
  s->batch_flag = batch_flag;
  s->rules = lion_rules;
  s->cl_rules = cl_lion_rules;
}

static void restore_extended(const ExtendedSettings* s) {
  memcpy(cell_map, s->cells, sizeof cell_map);
  nsam = s->nsam;
  nssm = s->nssm;
  cl_nsam = s->cl_nsam;
  cl_nssm = s->cl_nssm;
  batch_flag = s->batch_flag;
  lion_rules = s->rules;
  cl_lion_rules = s->cl_rules;
}

const LionRules* cl_lion_rules = nullptr;

// "R=OWN" or "R=LISHOGI": the rule set of the problem; of both, the later.
static void take_rules_keyword(char* work, int force) {
  static const struct {
    const char* keyword;
    const LionRules* rules;
  } RULE_KEYWORDS[] = {{"R=OWN", &RULES_OWN}, {"R=LISHOGI", &RULES_LISHOGI}};
  const char* last = nullptr;
  for (const auto& k : RULE_KEYWORDS) {
    const char* at = strstr(work, k.keyword);
    if (!at || !take_keyword(work, k.keyword) || (last && at < last)) continue;
    last = at;
    lion_rules = k.rules;
    if (force) cl_lion_rules = k.rules;
  }
}

int option_e(const char* text, int force) {
  size_t size = strlen(text) + 1;
  char* work = (char*)malloc(2 * size);
  if (!work) memory_error_exit("/Eオプション領域");
  char* shown = work + size;
  copy_value(work, text, size);
  strcpy(shown, work);
  ExtendedSettings before;
  keep_extended(&before);
  take_cell_keywords(work, "ROCK", CELL_ROCK);
  take_cell_keywords(work, "PIT", CELL_PIT);
  take_switch(work, "NSAM", &nsam, force ? &cl_nsam : nullptr);
  take_switch(work, "NSSM", &nssm, force ? &cl_nssm : nullptr);
  take_rules_keyword(work, force);
  if (take_keyword(work, "BATCH")) batch_flag = 1;
  int end_now = take_keyword(work, "ND") && batch_flag == 1;
  int ok = 1;
  if (!only_separators(work)) {
    restore_extended(&before);
    end_now = 0;
    ok = refuse_or_ignore('E', shown);
  }
  free(work);
  if (end_now) exit_program(0);
  return ok;
}

// ---- --memory ---------------------------------------------------------------

// The limit reaches the set-up, and the problems of a batch list, through
// the environment.
int option_memory(const char* text) {
  uint64_t bytes;
  if (!read_memory_size(text, &bytes)) {
    con_eprintf(msg(MSG_REFUSE_MEMORY_VALUE), text);
    return 0;
  }
  setenv(MEMORY_VARIABLE, text, 1);
  return 1;
}

// ---- The command line -------------------------------------------------------

static void set_name(char* field, const char* name, size_t length) {
  if (length >= OPT_NAME_SIZE) {
    con_eprintf(msg(MSG_REFUSE_NAME_LONG), OPT_NAME_SIZE - 1);
    exit_program(1);
  }
  memcpy(field, name, length);
  field[length] = 0;
}

// The name an /I or /O piece of an argument carries, as typed.
static void take_piece_name(const char* piece, size_t length) {
  char letter = length >= 2 ? piece[1] : 0;
  if (letter == 'I' || letter == 'i') set_name(in_name, piece + 2, length - 2);
  if (letter == 'O' || letter == 'o') {
    if (length == 2)
      set_name(out_name, OPT_DEFAULT_OUT, strlen(OPT_DEFAULT_OUT));
    else
      set_name(out_name, piece + 2, length - 2);
  }
}

// First pass: the file names, as typed, before the scanner turns the
// arguments to capitals. The last name given wins.
static void take_file_names(int argc, char** argv) {
  for (int i = 1; i < argc; i++) {
    const char* arg = argv[i];
    if (is_plain_word(arg)) {
      set_name(in_name, arg, strlen(arg));
    } else if (arg[0] == '-') {
      take_piece_name(arg, strlen(arg));
    } else {
      for (const char* p = arg; *p;) {
        size_t n = 1 + strcspn(p + 1, "/");
        take_piece_name(p, n);
        p += n;
      }
    }
  }
}

[[noreturn]] static void refuse_command_line() {
  close_output_file();
  exit_program(1);
}

void print_input_open_error(const char* name) {
  struct stat st;
  const char* reason = text_open_reason();
  if (reason)
    con_eprintf(msg(MSG_REFUSE_INPUT_OPEN_REASON), shown_name(name), reason);
  else if (stat(name, &st) != 0 && errno == ENOENT)
    con_eprintf(msg(MSG_REFUSE_INPUT_MISSING), shown_name(name));
  else
    con_eprintf(msg(MSG_REFUSE_INPUT_OPEN), shown_name(name));
}

// Takes argv[i] and its argument out of argv; the new count.
static int drop_option_pair(int argc, char** argv, int i) {
  memmove(&argv[i], &argv[i + 2], (size_t)(argc - i - 1) * sizeof(char*));
  return argc - 2;
}

// "--html FILE" names the page of the report. Both arguments leave argv,
// so the option scanner never sees them; returns the new count.
static int take_html_option(int argc, char** argv) {
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "--html") != 0) continue;
    if (i + 1 >= argc) {
      con_eprintf(msg(MSG_REFUSE_NO_ARGUMENT));
      refuse_command_line();
    }
    html_request(argv[i + 1]);
    argc = drop_option_pair(argc, argv, i);
    i--;
  }
  return argc;
}

int take_rules_option(int argc, char** argv) {
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "--rules") != 0) continue;
    const LionRules* rules = i + 1 < argc ? rules_named(argv[i + 1]) : nullptr;
    if (!rules) return -1;
    lion_rules = cl_lion_rules = rules;
    argc = drop_option_pair(argc, argv, i);
    i--;
  }
  return argc;
}

int take_language_option(int argc, char** argv) {
  ui_language = locale_language();
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "--lang") != 0) continue;
    if (i + 1 >= argc) {
      con_eprintf(msg(MSG_REFUSE_NO_ARGUMENT));
      exit_program(1);
    }
    int language = language_of_code(argv[i + 1]);
    if (language < 0) {
      con_eprintf(msg(MSG_REFUSE_LANG_VALUE), shown_name(argv[i + 1]));
      exit_program(1);
    }
    ui_language = language == LANG_FROM_LOCALE ? locale_language() : (uint8_t)language;
    argc = drop_option_pair(argc, argv, i);
    i--;
  }
  return argc;
}

// The rule set's name as given, for the message of a refused one.
static void refuse_rules_option(int argc, char** argv) {
  for (int i = 1; i < argc; i++)
    if (strcmp(argv[i], "--rules") == 0) {
      con_eprintf(msg(MSG_REFUSE_RULES_VALUE), i + 1 < argc ? shown_name(argv[i + 1]) : "");
      break;
    }
  refuse_command_line();
}

static void open_input(FILE** in) {
  if (*in) return;
  *in = open_text_file(in_name, "rt");
  note_input_encoding(*in);
  if (*in) return;
  print_input_open_error(in_name);
  refuse_command_line();
}

void note_input_encoding(FILE* in) {
  int encoding = text_file_encoding(in);
  input_utf8 = encoding == TEXT_ENC_UTF8 || encoding == TEXT_ENC_UTF8_BOM;
}

int names_input_file(const char* name) {
  struct stat out_st, in_st;
  return in_name[0] && stat(name, &out_st) == 0 && stat(in_name, &in_st) == 0 &&
         out_st.st_dev == in_st.st_dev && out_st.st_ino == in_st.st_ino;
}

void print_output_is_input(const char* name) {
  con_eprintf(msg(MSG_REFUSE_OUTPUT_IS_INPUT), shown_name(name));
}

// The name an /O line gives: up to a comment and without trailing blanks,
// the default name when nothing is left, in the bytes of a UTF-8 file.
static void output_line_name(const char* text, char* name, size_t size) {
  char value[OPT_ARGUMENT_SIZE];
  copy_value(value, text, sizeof value);
  if (!value[0]) snprintf(value, sizeof value, "%s", OPT_DEFAULT_OUT);
  if (!input_utf8 || sjis_to_utf8(value, strlen(value), name, size) < 0) snprintf(name, size, "%s", value);
}

int input_is_utf8() { return input_utf8; }

int output_line_names_input(const char* text) {
  char name[OPT_ARGUMENT_SIZE * 2];
  output_line_name(text, name, sizeof name);
  if (!names_input_file(name)) return 0;
  print_output_is_input(name);
  return 1;
}

int open_output_line(const char* text, int force) {
  if (out_name[0]) return 1;
  char name[OPT_ARGUMENT_SIZE * 2];
  output_line_name(text, name, sizeof name);
  if (names_input_file(name)) {
    print_output_is_input(name);
    return 0;
  }
  if (strlen(name) >= sizeof out_name || !open_output_file(name)) {
    con_eprintf(msg(MSG_FAULT_OUTPUT_OPEN), shown_name(name));
    return 0;
  }
  snprintf(out_name, sizeof out_name, "%s", name);
  if (force) snprintf(cl_out_name, sizeof cl_out_name, "%s", name);
  return 1;
}

static void open_output() {
  if (out_fp) return;
  if (names_input_file(out_name)) {
    print_output_is_input(out_name);
    refuse_command_line();
  }
  if (!open_output_file(out_name)) {
    con_eprintf(msg(MSG_REFUSE_OUTPUT_OPEN), shown_name(out_name));
    refuse_command_line();
  }
  strcpy(cl_out_name, out_name);
}

static void report_bad_option() {
  if (option_argument[1] && strchr(OPT_WITH_ARGUMENT, option_argument[1]))
    con_eprintf(msg(MSG_REFUSE_NO_ARGUMENT));
  else
    con_eprintf(msg(MSG_REFUSE_ARGUMENT_LETTER), shown_name(option_argument));
  refuse_command_line();
}

static void apply_option(int letter, FILE** in) {
  int ok = 1;
  switch (letter) {
    case OPT_PLAIN:
    case 'I': open_input(in); break;
    case 'O': open_output(); break;
    case 'L': ok = option_l(option_argument, 1); break;
    case 'E': ok = option_e(option_argument, 1); break;
    case 'X': ok = option_x(option_argument, 1); break;
    case 'H': ok = option_h(option_argument); break;
    case 'T': ok = option_t(option_argument); break;
    case OPT_MEMORY: ok = option_memory(option_argument); break;
    default: report_bad_option();
  }
  if (!ok) refuse_command_line();
}

FILE* read_command_line(int argc, char** argv) {
  run_mode = RM_OPTIONS;
  argc = take_line_options(argc, argv);
  argc = take_html_option(argc, argv);
  int kept = take_rules_option(argc, argv);
  if (kept < 0) refuse_rules_option(argc, argv);
  argc = kept;
  take_file_names(argc, argv);
  FILE* in = nullptr;
  start_option_scan();
  for (int letter; (letter = next_option(argv, OPT_SPEC)) != OPT_END;) apply_option(letter, &in);
  in = sfen_problem_stream(in);
  if (batch_flag && in) {
    run_mode = RM_BATCH;
    return in;
  }
  batch_flag = 0;
  run_mode = RM_IDLE;
  return in;
}

// ---- Help and version -------------------------------------------------------

int info_request(int argc, char** argv) {
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "--help") == 0) return REQ_HELP;
    if (strcmp(argv[i], "--version") == 0) return REQ_VERSION;
  }
  return REQ_RUN;
}

void print_version() { con_printf("%s %s\n", PROGRAM_NAME, PROGRAM_VERSION); }


void print_usage() {
  con_printf("%s %s - %s\n\n", PROGRAM_NAME, PROGRAM_VERSION, PROGRAM_COPYRIGHT);
  con_printf("%s", msg(MSG_HELP_TEXT));
}
