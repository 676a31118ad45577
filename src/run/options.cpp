// The command line: file names, the option scanner and the option handlers.
#include "options.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "console.h"
#include "html_report.h"
#include "outfile.h"
#include "run_state.h"
#include "textfile.h"

char option_argument[OPT_ARGUMENT_SIZE];
char cl_out_name[OPT_NAME_SIZE];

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

// Length of the character at p: a byte of 0x80 or above takes the next one.
static int char_length(const char* p) { return ((unsigned char)*p >= 0x80 && p[1]) ? 2 : 1; }

static char* closing_quote(char* p) {
  for (p++; *p; p += char_length(p))
    if (*p == '"') return p;
  return nullptr;
}

// Capitals as option lines get them: double-byte characters and text
// between a pair of double quotes stay as they are.
static void line_capitals(char* text) {
  for (char* p = text; *p; p += char_length(p)) {
    char* close = *p == '"' ? closing_quote(p) : nullptr;
    if (close)
      p = close;
    else if (*p >= 'a' && *p <= 'z')
      *p = (char)(*p - 'a' + 'A');
  }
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

// An absolute path of an existing file is a file name, not an option.
static int is_input_path(const char* arg) {
  struct stat st;
  return arg[0] == '/' && stat(arg, &st) == 0 && !S_ISDIR(st.st_mode);
}

static int is_plain_word(const char* arg) { return (arg[0] != '/' && arg[0] != '-') || is_input_path(arg); }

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
  con_eprintf("★オプション指定文字列エラー...\n\n");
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

// ---- /L ---------------------------------------------------------------------

// Reads "T=" n ["H"|"M"] and blanks it out so that its digits are not
// taken for the number of solutions.
static void take_time_limit(char* t, int force) {
  const char* p = t + 2;
  long long n = read_decimal(&p);
  if (n < 0) n = 0;
  long long seconds = n * (*p == 'H' ? 3600 : 60);
  if (*p == 'H' || *p == 'M') p++;
  if (seconds > INT_MAX) seconds = INT_MAX;
  time_limit = (int32_t)seconds;
  if (force) cl_time_limit = (int32_t)seconds;
  memset(t, '_', (size_t)(p - t));
}

void option_l(const char* text, int force) {
  char work[32];
  copy_cut(work, text, sizeof work);
  char* t = strstr(work, "T=");
  if (t) take_time_limit(t, force);
  const char* p = work + strcspn(work, "0123456789");
  long long n = read_decimal(&p);
  if (n < 0) return;
  max_solutions = (int32_t)n;
  if (force) cl_max_solutions = (int32_t)n;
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
      con_eprintf("◆/Tオプションエラー...\n\n");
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

// Applies the switch letter at p; returns the next letter, or null for an
// X without its hexadecimal number.
static const char* apply_x_letter(const char* p, int force) {
  uint16_t hex_bits = 0;
  char c = *p++;
  switch (c) {
    case 'C': long_move_list = 1; break;
    case 'K': glyph_set_k = 1; break;
    case 'M': total_memory_mode = 1; break;
    case 'T': first_mate_display = 1; break;
    case 'U': out_utf8 = 1; break;
    case 'Z': glyph_set_z = 1; break;
    case 'I':
      indent_step = 4;
      if (*p == '0' || (*p >= '2' && *p <= '8')) indent_step = *p++ - '0';
      break;
    case 'V':
      verbose_level = 1;
      if (*p >= '1' && *p <= '9') verbose_level = (uint8_t)(*p++ - '0');
      if (force) cl_verbose_level = verbose_level;
      break;
    case 'X':
      if (hex_digit(*p) < 0) return nullptr;
      for (; hex_digit(*p) >= 0; p++) hex_bits = (hex_bits << 4) | (uint16_t)hex_digit(*p);
      debug_bits |= hex_bits;
      break;
    default:
      if ((unsigned char)c >= 0x80 && *p) p++;
      break;
  }
  return p;
}

int option_x(const char* text, int force) {
  char work[64];
  copy_cut(work, text, sizeof work);
  line_capitals(work);
  for (const char* p = work; *p;) {
    p = apply_x_letter(p, force);
    if (!p) {
      con_eprintf("◆/XXx[xxx]オプション値エラー...\n\n");
      return 0;
    }
  }
  return 1;
}

// ---- /H ---------------------------------------------------------------------

static int take_ygg(const char* p) {
  int square = read_square(p);
  if (square == NO_SQUARE) return 0;
  goal_square = (uint8_t)square;
  h_flags |= HF_YGG;
  return 1;
}

// Reads a square at *p and the separator after it.
static int read_square_then(const char** p, char separator) {
  int square = read_square(*p);
  if (square == NO_SQUARE || (*p)[2] != separator) return NO_SQUARE;
  *p += 3;
  return square;
}

// "(" from "," to "," cycle "," margin [")"]: stored only when all is well.
static int take_ymp(const char* p) {
  if (*p++ != '(') return 0;
  int from = read_square_then(&p, ',');
  int to = from == NO_SQUARE ? NO_SQUARE : read_square_then(&p, ',');
  if (to == NO_SQUARE) return 0;
  long long cycle = read_decimal(&p);
  if (cycle <= 0 || *p++ != ',') return 0;
  long long margin = read_decimal(&p);
  if (margin < 0) return 0;
  ymp_from = (uint8_t)from;
  ymp_to = (uint8_t)to;
  ymp_cycle = (int32_t)cycle;
  ymp_margin = (int32_t)margin;
  h_flags |= HF_YMP;
  return 1;
}

int option_h(const char* text) {
  char work[128];
  copy_cut(work, text, sizeof work);
  const char* p = strstr(work, "YGG=");
  if (p && !take_ygg(p + 4)) {
    con_eprintf("◆/Hオプション〔YGG=goal〕エラー...\n\n");
    return 0;
  }
  p = strstr(work, "YMP=");
  if (p && !take_ymp(p + 4)) {
    con_eprintf("◆/Hオプション〔YMP=(from,to,cycle,margin)〕エラー...\n\n");
    return 0;
  }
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

// Sets the squares of the list at p to code and blanks the list out.
// Before the squares: an optional bracket and an optional "+" (adding);
// without the "+", replace clears the code's cells first.
static void take_square_list(char* p, uint8_t code, int replace) {
  char* q = p;
  if (*q == '(' || *q == '[' || *q == '{') q++;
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

int option_e(const char* text, int force) {
  char* work = strdup(text);
  if (!work) memory_error_exit("/Eオプション領域");
  take_cell_keywords(work, "ROCK", CELL_ROCK);
  take_cell_keywords(work, "PIT", CELL_PIT);
  take_switch(work, "NSAM", &nsam, force ? &cl_nsam : nullptr);
  take_switch(work, "NSSM", &nssm, force ? &cl_nssm : nullptr);
  if (take_keyword(work, "BATCH")) batch_flag = 1;
  int end_now = take_keyword(work, "ND") && batch_flag == 1;
  free(work);
  if (end_now) exit_program(0);
  return 1;
}

// ---- The command line -------------------------------------------------------

static void set_name(char* field, const char* name, size_t length) {
  if (length >= OPT_NAME_SIZE) {
    con_eprintf("◆ファイル名が長過ぎます（%dバイトまで）...\n\n", OPT_NAME_SIZE - 1);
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

// "--html FILE" names the page of the report. Both arguments leave argv,
// so the option scanner never sees them; returns the new count.
static int take_html_option(int argc, char** argv) {
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "--html") != 0) continue;
    if (i + 1 >= argc) {
      con_eprintf("◆オプション引数なし...\n\n");
      refuse_command_line();
    }
    html_request(argv[i + 1]);
    memmove(&argv[i], &argv[i + 2], (size_t)(argc - i - 1) * sizeof(char*));
    argc -= 2;
    i--;
  }
  return argc;
}

static void open_input(FILE** in) {
  if (*in) return;
  *in = open_text_file(in_name, "rt");
  if (*in) return;
  con_eprintf("◆入力ファイル「%s」オープンエラー...\n\n", shown_name(in_name));
  refuse_command_line();
}

static void open_output() {
  if (out_fp) return;
  out_fp = fopen(out_name, "a");
  if (!out_fp) {
    con_eprintf("◆出力ファイル「%s」オープンエラー...\n\n", shown_name(out_name));
    refuse_command_line();
  }
  strcpy(cl_out_name, out_name);
}

static void report_bad_option() {
  if (option_argument[1] && strchr(OPT_WITH_ARGUMENT, option_argument[1]))
    con_eprintf("◆オプション引数なし...\n\n");
  else
    con_eprintf("◆オプション文字「%s」エラー...\n\n", shown_name(option_argument));
  refuse_command_line();
}

static void apply_option(int letter, FILE** in) {
  int ok = 1;
  switch (letter) {
    case OPT_PLAIN:
    case 'I': open_input(in); break;
    case 'O': open_output(); break;
    case 'L': option_l(option_argument, 1); break;
    case 'E': ok = option_e(option_argument, 1); break;
    case 'X': ok = option_x(option_argument, 1); break;
    case 'H': ok = option_h(option_argument); break;
    case 'T': ok = option_t(option_argument); break;
    default: report_bad_option();
  }
  if (!ok) refuse_command_line();
}

FILE* read_command_line(int argc, char** argv) {
  run_mode = RM_OPTIONS;
  argc = take_html_option(argc, argv);
  take_file_names(argc, argv);
  FILE* in = nullptr;
  start_option_scan();
  for (int letter; (letter = next_option(argv, OPT_SPEC)) != OPT_END;) apply_option(letter, &in);
  if (batch_flag && in) {
    if (html_requested()) {
      con_eprintf("◆--html はバッチリストには使えません...\n\n");
      refuse_command_line();
    }
    run_mode = RM_BATCH;
    return in;
  }
  batch_flag = 0;
  run_mode = RM_IDLE;
  return in;
}

// ---- Output file ------------------------------------------------------------

int close_output_file() {
  if (!out_fp) return 1;
  int ok = fclose(out_fp) == 0;
  out_fp = nullptr;
  struct stat st;
  if (out_name[0] && stat(out_name, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0) remove(out_name);
  return ok;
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

static const char* const USAGE_LINES[] = {
    "使い方: vorn 問題ファイル [オプション...]",
    "",
    "問題ファイルの中将棋の詰物（最善詰・協力詰・協力ステイルメイト）を解き、",
    "結果を画面に表示します。/O を付けると出力ファイルにも追記します。",
    "",
    "オプション（\"/\" の代わりに \"-\" も使えます。\"-\" は一つの引数に一つだけ）:",
    "  /I名前       入力ファイル（/EBATCH ではバッチリスト）",
    "  /O[名前]     出力ファイルに追記（省略時 VN000.VNO、空のままなら削除）",
    "  /Ln          解の数の上限（既定 10、0 で探索なし）",
    "  /LT=n[H|M]   時間制限 n 分（H で n 時間）。/LT=30,3 のように併記可",
    "  /E...        ROCK=升 ROCK+=升 ROCK- PIT=升 PIT+=升 PIT- NSAM[-] NSSM[-] BATCH",
    "  /H...        YGG=升  YMP=(元升,先升,周期,余裕)   協力詰系のみ",
    "  /T[n]        探索トレース（省略時 2、/T- で無し）",
    "  /X...        C 長形式の手順  I[d] 字下げ  K・Z 字形  M 全メモリ基準",
    "               T 初詰手順表示  U 出力ファイルをUTF-8で  V[d] 詳細  X16進",
    "  --help       この説明          --version   版数の表示",
    "",
    "問題ファイル（Shift-JIS または UTF-8）の例:",
    "  「例題」協力5      題名、種類と手数",
    "                     種類: # 最善詰、H# 協力詰、H= 協力ステイルメイト",
    "  55と 56金 , 58玉   升（筋・段 1-9,A-C）と駒。\",\" の後は受方の駒",
    "  .                  盤面の終わり（#n なら手数 n で終わり）",
    "  \";\" から行末は注釈、\"/\" で始まる行はオプション",
    "",
    "終了コード: 0 正常、1 指定や問題の誤り、2 出力エラー、9 中断・時間切れなど",
};

void print_usage() {
  con_printf("%s %s - %s\n\n", PROGRAM_NAME, PROGRAM_VERSION, PROGRAM_COPYRIGHT);
  for (const char* line : USAGE_LINES) con_printf("%s\n", line);
}
