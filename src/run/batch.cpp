// Batch mode: reads a list of problems and solves each in a child process.
#include "batch.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <string>
#include <vector>

#include "console.h"
#include "formats.h"
#include "html_index.h"
#include "html_report.h"
#include "json_report.h"
#include "messages.h"
#include "options.h"
#include "outfile.h"
#include "reader.h"
#include "run_state.h"
#include "sjis.h"
#include "summary.h"
#include "textfile.h"
#include "workareas.h"

extern char** environ;

ListTexts list_defaults;
ListTexts list_problem;

// The work file while a problem is being written, else null; its path
// while it exists, else empty.
static FILE* problem_file = nullptr;
static char work_path[PATH_MAX];
// The file the running child writes its JSON result to, while it exists.
static char result_path[PATH_MAX];
// The work estimate of the problem being collected (see work_estimate).
static int problem_weight = 0;
// The list line where the problem being collected starts.
static int problem_line = 0;
// The O text the command line gives, and whether this problem's child
// takes it as its own command-line option.
static char command_line_out_text[BATCH_TEXT_SIZE];
static int child_takes_out = 0;

// ---- Shift-JIS text -----------------------------------------------------------

static const char* skip_blank_tab(const char* p) {
  while (*p == ' ' || *p == '\t') p++;
  return p;
}

// Copies at most size - 1 bytes of text without splitting a character.
static void copy_whole_chars(char* to, size_t size, const char* text, size_t n) {
  n = sjis_whole_prefix(text, n > size - 1 ? size - 1 : n);
  memcpy(to, text, n);
  to[n] = 0;
}

// A file name as the console shows it: a UTF-8 name in the program's code.
static const char* shown_path(const char* name) {
  static char shown[PATH_MAX * 2];
  if (utf8_to_sjis(name, strlen(name), shown, sizeof shown) >= 0) return shown;
  return name;
}

// ---- List lines -----------------------------------------------------------------

struct TitleMark {
  const char* open;
  const char* close;
};

// Title delimiters in the order the problem reader tries them.
static const TitleMark LIST_TITLE_MARKS[] = {
    {"\a\a", "\a\a"}, {"\"", "\""}, {"「", "」"}, {"『", "』"}};
constexpr int LIST_MARK_COUNT = 4;
// take_list_title knows every mark but the first.
constexpr int LIST_FIRST_TITLE_MARK = 1;

// The closing delimiter of a title that opens the line, or null.
static const char* title_close(const char* line, int first_mark, const TitleMark** mark) {
  for (int i = first_mark; i < LIST_MARK_COUNT; i++) {
    const TitleMark* m = &LIST_TITLE_MARKS[i];
    size_t n = strlen(m->open);
    if (strncmp(line, m->open, n) != 0) continue;
    *mark = m;
    return sjis_find(line + n, m->close);
  }
  return nullptr;
}

// A ";" inside a title is part of it; behind the title only a ";" that
// follows it after blanks starts a comment.
static void cut_comment(char* line) {
  const char* semicolon = sjis_find(line, ";");
  if (!semicolon) return;
  const TitleMark* mark = nullptr;
  const char* close = title_close(line, 0, &mark);
  if (close && close > semicolon) {
    const char* after = skip_blank_tab(close + strlen(mark->close));
    if (*after == ';') line[after - line] = 0;
    return;
  }
  line[semicolon - line] = 0;
}

[[noreturn]] static void refuse_long_line() {
  con_eprintf(msg(MSG_FAULT_LIST_LINE_LONG), BATCH_LINE_SIZE - 2);
  exit_program(1);
}

// A line without its line end that is not the last one did not fit.
static void check_line_fits(const char* buffer, FILE* list) {
  if (strchr(buffer, '\n')) return;
  int c = getc(list);
  if (c == EOF) return;
  refuse_long_line();
}

// A character of a UTF-8 list that cannot be converted is harmless in a
// comment; anywhere else the line is refused where the character stands.
static void check_conversion(const char* line, int at, int kind, FILE* list) {
  if (at < 0 || (size_t)at >= strlen(line)) return;
  char message[128];
  snprintf(message, sizeof message, msg(MSG_FAULT_LIST_CONVERSION), replaced_direction(kind),
           text_line_number(list));
  show_marked_error(message, line, at);
  exit_program(1);
}

int read_list_line(char* buffer, int size, FILE* list) {
  if (!read_text_line(buffer, size, list)) {
    close_text_file(list);
    return -1;
  }
  check_line_fits(buffer, list);
  int kind = TEXT_REPLACED_NONE;
  int replaced = text_line_replaced(list, &kind);
  buffer[strcspn(buffer, "\n")] = 0;
  size_t start = (size_t)(skip_blank_tab(buffer) - buffer);
  memmove(buffer, buffer + start, strlen(buffer + start) + 1);
  cut_comment(buffer);
  if (replaced >= 0) check_conversion(buffer, replaced - (int)start, kind, list);
  size_t n = strlen(buffer);
  while (n > 0 && (buffer[n - 1] == ' ' || buffer[n - 1] == '\t')) n--;
  buffer[n] = 0;
  return (int)n;
}

const char* take_list_title(const char* line) {
  const TitleMark* mark = nullptr;
  const char* close = title_close(line, LIST_FIRST_TITLE_MARK, &mark);
  if (!close) return skip_blank_tab(line);
  const char* title = line + strlen(mark->open);
  copy_whole_chars(problem_title, sizeof problem_title, title, (size_t)(close - title));
  return skip_blank_tab(close + strlen(mark->close));
}

// ---- Option texts -------------------------------------------------------------------

[[noreturn]] static void refuse_long_text(char letter) {
  con_eprintf(msg(MSG_FAULT_OPTION_DATA_LENGTH), letter);
  exit_program(1);
}

static void store_text(char* field, size_t size, const char* text, char letter) {
  size_t n = strlen(text);
  if (n >= size) refuse_long_text(letter);
  memcpy(field, text, n + 1);
}

// Adds text as one more line of the field.
static void add_line(char* field, size_t size, const char* text, char letter) {
  size_t have = strlen(field);
  size_t n = strlen(text);
  if (have + (have ? 1 : 0) + n >= size) refuse_long_text(letter);
  if (have) field[have++] = '\n';
  memcpy(field + have, text, n + 1);
}

// "//c" sets the default from its second slash and "/c" this problem's
// text; "/c-" empties them. source is caps or a copy of it with the
// capitalisation of the list. 1 when the line holds "/c".
static int take_pair(const char* caps, const char* source, char letter, char* own, char* def,
                     size_t size) {
  const char both[] = {'/', '/', letter, 0};
  const char one[] = {'/', letter, 0};
  const char off[] = {'/', letter, '-', 0};
  int empty = strstr(caps, off) != nullptr;
  const char* d = strstr(caps, both);
  if (d) store_text(def, size, empty ? "" : source + (d + 1 - caps), letter);
  const char* s = strstr(caps, one);
  if (!s) return 0;
  store_text(own, size, empty ? "" : source + (s - caps), letter);
  return 1;
}

// ROCK= and ROCK- replace this problem's rock text; the adding forms
// (ROCK+=, ROCK= followed by "+", directly or after a bracket) add their
// line to it, so that the child applies them in turn.
static int take_cell_line(const char* caps, const char* name, char* field) {
  char keyword[16];
  snprintf(keyword, sizeof keyword, "/E%s", name);
  const char* e = strstr(caps, keyword);
  if (!e) return 0;
  const char* p = e + strlen(keyword);
  int adding;
  if (p[0] == '+' && p[1] == '=') {
    adding = 1;
  } else if (p[0] == '=') {
    const char* q = strchr("([{", p[1]) && p[1] ? p + 2 : p + 1;
    adding = *q == '+';
  } else if (p[0] == '-') {
    adding = 0;
  } else {
    return 0;
  }
  if (adding)
    add_line(field, BATCH_TEXT_SIZE, e, 'E');
  else
    store_text(field, BATCH_TEXT_SIZE, e, 'E');
  return 1;
}

static void take_default_e(const char* caps) {
  if (strstr(caps, "/E-"))
    list_defaults.e[0] = 0;
  else
    add_line(list_defaults.e, BATCH_TEXT_SIZE, strstr(caps, "//E"), 'E');
}

static void take_problem_e(const char* caps, const char* copy) {
  if (strstr(caps, "/E-")) {
    list_problem.e[0] = 0;
    return;
  }
  if (take_cell_line(caps, "ROCK", list_problem.rocks)) return;
  if (take_cell_line(caps, "PIT", list_problem.pits)) return;
  const char* added = strncmp(caps, "/EMOVES", 7) == 0 ? copy : strstr(caps, "/E");
  add_line(list_problem.e, BATCH_TEXT_SIZE, added, 'E');
}

// /H adds to this problem's hints; then /T, else /X.
static void take_other_line(const char* caps) {
  const char* h = strstr(caps, "/H");
  if (h) add_line(list_problem.h, BATCH_HINT_SIZE, h, 'H');
  if (take_pair(caps, caps, 'T', list_problem.t, list_defaults.t, BATCH_SHORT_SIZE)) return;
  take_pair(caps, caps, 'X', list_problem.x, list_defaults.x, BATCH_SHORT_SIZE);
}

[[noreturn]] static void refuse_long_option_line() {
  con_eprintf(msg(MSG_FAULT_LIST_OPTION_LONG), BATCH_TEXT_SIZE - 1);
  exit_program(1);
}

void take_list_options(const char* text) {
  if (strlen(text) >= (size_t)BATCH_TEXT_SIZE) refuse_long_option_line();
  char copy[BATCH_TEXT_SIZE];
  char caps[BATCH_TEXT_SIZE];
  strcpy(copy, text);
  strcpy(caps, text);
  sjis_capitals(caps);
  // An output file name keeps the capitalisation of the list, and may not
  // name the list itself.
  if (take_pair(caps, copy, 'O', list_problem.o, list_defaults.o, BATCH_TEXT_SIZE)) {
    const char* o = strstr(caps, "/O");
    if (!strstr(caps, "/O-") && output_line_names_input(copy + (o - caps) + 2)) exit_program(1);
    return;
  }
  if (take_pair(caps, caps, 'L', list_problem.l, list_defaults.l, BATCH_SHORT_SIZE)) return;
  if (strstr(caps, "//E")) {
    take_default_e(caps);
  } else if (strstr(caps, "/E")) {
    take_problem_e(caps, copy);
  } else {
    take_other_line(caps);
  }
}

void clear_list_problem() {
  memset(&list_problem, 0, sizeof list_problem);
  problem_title[0] = 0;
}

// ---- Defaults from the command line -------------------------------------------------

// Adds an item to a list of items joined by ",", after head for the first.
static void add_item(char* field, size_t size, const char* head, const char* item) {
  size_t have = strlen(field);
  snprintf(field + have, size - have, "%s%s", have ? "," : head, item);
}

// The name as typed; for a UTF-8 list in the program's code, which
// the work file turns back into the bytes typed.
static void default_out_text() {
  if (!cl_out_name[0]) return;
  char name[OPT_NAME_SIZE * 2];
  if (!input_is_utf8() || utf8_to_sjis(cl_out_name, strlen(cl_out_name), name, sizeof name) < 0)
    snprintf(name, sizeof name, "%s", cl_out_name);
  char text[BATCH_TEXT_SIZE + 2 * OPT_NAME_SIZE];
  snprintf(text, sizeof text, "/O%s", name);
  store_text(list_defaults.o, sizeof list_defaults.o, text, 'O');
  strcpy(command_line_out_text, list_defaults.o);
}

static void default_limit_text() {
  char item[BATCH_SHORT_SIZE];
  if (cl_max_solutions != 10) {
    snprintf(item, sizeof item, "%d", (int)cl_max_solutions);
    add_item(list_defaults.l, sizeof list_defaults.l, "/L", item);
  }
  if (cl_time_limit > 0) {
    snprintf(item, sizeof item, "T=%dM", (int)(cl_time_limit / 60));
    add_item(list_defaults.l, sizeof list_defaults.l, "/L", item);
  }
}

static void default_e_text() {
  if (cl_nssm) add_item(list_defaults.e, sizeof list_defaults.e, "/E", "NSSM");
  if (cl_nsam) add_item(list_defaults.e, sizeof list_defaults.e, "/E", "NSAM");
  if (cl_lion_rules == &RULES_LISHOGI) add_item(list_defaults.e, sizeof list_defaults.e, "/E", "R=LISHOGI");
}

static void default_x_text() {
  char* x = list_defaults.x;
  if (long_move_list) add_item(x, sizeof list_defaults.x, "/X", "C");
  if (total_memory_mode) add_item(x, sizeof list_defaults.x, "/X", "M");
  if (cl_verbose_level == 1) add_item(x, sizeof list_defaults.x, "/X", "V");
  if (cl_verbose_level >= 2) {
    char item[8];
    snprintf(item, sizeof item, "V%d", cl_verbose_level);
    add_item(x, sizeof list_defaults.x, "/X", item);
  }
  if (glyph_set_z) add_item(x, sizeof list_defaults.x, "/X", "Z");
  if (out_utf8) add_item(x, sizeof list_defaults.x, "/X", "U");
}

void build_list_defaults() {
  memset(&list_defaults, 0, sizeof list_defaults);
  default_out_text();
  default_limit_text();
  default_e_text();
  if (trace_level) snprintf(list_defaults.t, sizeof list_defaults.t, "/T%d", trace_level);
  default_x_text();
}

// ---- The end of a problem -------------------------------------------------------------

static int is_digit(char c) { return c >= '0' && c <= '9'; }

// A length: a digit, or "-" and a digit.
static int length_follows(const char* p) { return is_digit(*p) || (*p == '-' && is_digit(p[1])); }

int list_problem_ends(const char* text) {
  const char* hash = sjis_find_last(text, '#');
  if (hash && length_follows(hash + 1)) return 1;
  const char* equals = sjis_find(text, "=");
  if (equals && length_follows(equals + 1)) return 1;
  const char* at = sjis_find(text, "@");
  return at && is_digit(at[1]);
}

// ---- the work file -----------------------------------------------------------------------

// own and def are fields of the same size.
static void take_default(char* own, size_t size, const char* def) {
  if (!own[0]) memcpy(own, def, size);
}

// The problem gets the defaults of the texts it has not set itself.
static void fill_from_defaults() {
  ListTexts* p = &list_problem;
  const ListTexts* d = &list_defaults;
  take_default(p->o, sizeof p->o, d->o);
  take_default(p->l, sizeof p->l, d->l);
  take_default(p->e, sizeof p->e, d->e);
  take_default(p->rocks, sizeof p->rocks, d->rocks);
  take_default(p->pits, sizeof p->pits, d->pits);
  take_default(p->t, sizeof p->t, d->t);
  take_default(p->x, sizeof p->x, d->x);
}

// Double quotes, unless the title holds one: then the first pair of
// delimiters whose closing one it does not hold.
static const TitleMark* title_mark_for(const char* title) {
  for (int i = LIST_FIRST_TITLE_MARK; i < LIST_MARK_COUNT; i++)
    if (!sjis_find(title, LIST_TITLE_MARKS[i].close)) return &LIST_TITLE_MARKS[i];
  return &LIST_TITLE_MARKS[0];
}

// The work file is written in the list's encoding, so that the names of its
// /O lines reach the child in the bytes the list holds.
static void write_line(const char* text) {
  size_t n = strlen(text);
  char* utf8 = input_is_utf8() ? (char*)malloc(3 * n + 1) : nullptr;
  if (utf8 && sjis_to_utf8(text, n, utf8, 3 * n + 1) >= 0)
    fprintf(problem_file, "%s\n", utf8);
  else
    fprintf(problem_file, "%s\n", text);
  free(utf8);
}

// The directory of the work files: TMPDIR when set, else /tmp.
static const char* work_directory() {
  const char* dir = getenv("TMPDIR");
  return dir && dir[0] ? dir : "/tmp";
}

static void remove_all_jobs();

void remove_work_file() {
  remove_all_jobs();
  if (result_path[0]) unlink(result_path);
  result_path[0] = 0;
  if (!work_path[0]) return;
  unlink(work_path);
  work_path[0] = 0;
}

// A file of this batch's own, made anew (never an existing file or a
// symbolic link), so that batches sharing a directory, or a directory that
// cannot be written, change nothing.
static void create_work_file() {
  snprintf(work_path, sizeof work_path, "%s/%s", work_directory(), BATCH_WORK_PATTERN);
  int fd = mkostemps(work_path, BATCH_WORK_SUFFIX, O_CLOEXEC | O_NOFOLLOW);
  problem_file = fd >= 0 ? fdopen(fd, "w") : nullptr;
  if (problem_file) return;
  if (fd >= 0) {
    close(fd);
    remove_work_file();
  }
  snprintf(work_path, sizeof work_path, "%s/%s", work_directory(), BATCH_WORK_PATTERN);
  con_eprintf(msg(MSG_FAULT_WORK_FILE_OPEN), shown_path(work_path));
  work_path[0] = 0;
  exit_program(1);
}

// The output file the command line named reaches the child on its command
// line, as typed, rather than as a line of its problem file, whose text is
// in the program's code.
static int out_from_command_line() {
  return cl_out_name[0] && strcmp(list_problem.o, command_line_out_text) == 0;
}

static void open_problem_file() {
  int own_o = list_problem.o[0] != 0;
  fill_from_defaults();
  child_takes_out = !own_o && out_from_command_line();
  create_work_file();
  if (problem_title[0]) {
    const TitleMark* mark = title_mark_for(problem_title);
    char title[sizeof problem_title + 16];
    snprintf(title, sizeof title, "%s%s%s", mark->open, problem_title, mark->close);
    write_line(title);
  }
  const ListTexts* p = &list_problem;
  const char* texts[] = {child_takes_out ? "" : p->o, p->l, p->e, p->rocks, p->pits, p->h, p->t, p->x};
  for (const char* text : texts)
    if (text[0]) write_line(text);
}

static void close_problem_file() {
  int failed = ferror(problem_file);
  if (fclose(problem_file) != 0) failed = 1;
  problem_file = nullptr;
  if (failed) {
    con_eprintf(msg(MSG_FAULT_WORK_FILE_WRITE), shown_path(work_path));
    exit_program(1);
  }
}

// ---- Reading the list ---------------------------------------------------------------------

static int is_end_line(const char* line) {
  char head[5];
  copy_whole_chars(head, sizeof head, line, strlen(line));
  sjis_capitals(head);
  return strcmp(head, "/END") == 0;
}

[[noreturn]] static void end_batch();

// The next list line; the end of the list and "/END" end the batch.
static int next_list_line(char* line, FILE* list) {
  int n = read_list_line(line, BATCH_LINE_SIZE, list);
  if (n < 0 || is_end_line(line)) end_batch();
  return n;
}

// A problem's work as the driver guesses it before it starts: the length
// it announces, a helpmate's plies counting three (both sides' every move
// is searched); 0 when the text names no length.
static void work_estimate(const char* line, int* weight) {
  int help = 0;
  int n = announced_length_hint(line, &help);
  if (n > 0 && *weight == 0) *weight = help ? 3 * n : n;
}

static int file_work_estimate(const char* path) {
  FILE* in = open_text_file(path, "r");
  if (!in) return 0;
  char line[BATCH_LINE_SIZE];
  int weight = 0;
  while (!weight && read_text_line(line, sizeof line, in)) work_estimate(line, &weight);
  close_text_file(in);
  return weight;
}

static int ends_with_backslash(const char* text, size_t n) {
  return n > 0 && text[n - 1] == '\\' && is_lead_position(text, n - 1) == 0;
}

[[noreturn]] static void refuse_long_board_line() {
  con_eprintf(msg(MSG_FAULT_LIST_CONTINUATION_LONG), BATCH_COLLECT_SIZE - 1);
  exit_program(1);
}

// A board line that the child would read only in part is refused here,
// with its line in the list.
static void write_board_line(const char* text, FILE* list) {
  if (!board_line_fits(text)) {
    con_eprintf(msg(MSG_FAULT_LIST_BOARD_LINE_LONG),
                text_line_number(list), READ_ITEM_SCAN_BYTES);
    exit_program(1);
  }
  write_line(text);
}

// Writes a board line and the lines that continue it; 1 when they end the
// problem.
static int take_board_line(const char* rest, FILE* list) {
  char collected[BATCH_COLLECT_SIZE];
  size_t n = strlen(rest);
  memcpy(collected, rest, n + 1);
  write_board_line(rest, list);
  char line[BATCH_LINE_SIZE];
  while (ends_with_backslash(collected, n)) {
    collected[n - 1] = ' ';
    size_t got = (size_t)next_list_line(line, list);
    if (got == 0) break;
    write_board_line(line, list);
    if (n + got >= sizeof collected) refuse_long_board_line();
    memcpy(collected + n, line, got + 1);
    n += got;
  }
  work_estimate(collected, &problem_weight);
  return list_problem_ends(collected);
}

// Reads list lines up to the end of one problem, which is written to
// the work file with its option lines.
static void collect_problem(FILE* list) {
  char line[BATCH_LINE_SIZE];
  for (;;) {
    if (next_list_line(line, list) == 0) continue;
    const char* rest = take_list_title(line);
    if (!*rest) continue;
    const char* slash = strchr(rest, '/');
    if (slash) {
      take_list_options(slash);
      continue;
    }
    if (!problem_file) {
      problem_line = text_line_number(list);
      open_problem_file();
    }
    if (take_board_line(rest, list)) return;
  }
}

// ---- The child --------------------------------------------------------------------------

// Signals the batch driver acts on; they are blocked except while it
// waits for its child, so that each is taken at one place.
static const int BATCH_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGCHLD};
static sigset_t waiting_mask;  // the mask to wait with, the process's own
static volatile sig_atomic_t interrupt_pending = 0;
static volatile sig_atomic_t interrupt_from_child = 0;
static volatile sig_atomic_t end_signal = 0;  // SIGTERM or SIGHUP received
static pid_t running_child = 0;
// Problems solved at once (-j).
static int jobs_wanted = 1;

static void signal_children(int sig);
static void wait_jobs(int all, int limit);

// Seconds between two Ctrl+C that stop the whole batch.
constexpr double BATCH_SECOND_INTERRUPT_SECONDS = 2.0;
constexpr time_t BATCH_RESEND_SECONDS = 1;
static double last_interrupt = -1;
static int stop_reason = 0;  // the signal that stops the batch, or 0
static int problems_run = 0;

static void on_interrupt(int, siginfo_t* info, void*) {
  interrupt_pending = 1;
  interrupt_from_child = running_child > 0 && info->si_code == SI_USER && info->si_pid == running_child;
}

static void on_end_signal(int sig) { end_signal = sig; }

static void on_child(int) {}

static void install_batch_handlers() {
  struct sigaction action;
  memset(&action, 0, sizeof action);
  sigemptyset(&action.sa_mask);
  sigset_t blocked;
  sigemptyset(&blocked);
  for (int sig : BATCH_SIGNALS) sigaddset(&blocked, sig);
  sigprocmask(SIG_BLOCK, &blocked, &waiting_mask);
  action.sa_flags = SA_SIGINFO;
  action.sa_sigaction = on_interrupt;
  sigaction(SIGINT, &action, nullptr);
  action.sa_flags = 0;
  action.sa_handler = on_child;
  sigaction(SIGCHLD, &action, nullptr);
  action.sa_handler = on_end_signal;
  for (int sig : {SIGTERM, SIGHUP}) {
    struct sigaction old;
    // A signal the batch was told to ignore (nohup) stays ignored.
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(sig, &action, nullptr);
  }
}

static double monotonic_seconds() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

// One Ctrl+C stops the running problem: the child has stopped itself when
// it read the key, and one sent to the driver is passed on to it. A
// second within two seconds of the first stops the batch as well.
static void take_interrupt() {
  interrupt_pending = 0;
  double now = monotonic_seconds();
  if (last_interrupt >= 0 && now - last_interrupt <= BATCH_SECOND_INTERRUPT_SECONDS) stop_reason = SIGINT;
  last_interrupt = now;
  if (!interrupt_from_child) signal_children(SIGINT);
}

// Acts on the signals received. A stop of the batch lets the running child
// end its report with its stop line, as a Ctrl+C would.
static void take_signals() {
  if (interrupt_pending) take_interrupt();
  if (end_signal && !stop_reason) {
    stop_reason = end_signal;
    signal_children(SIGINT);
  }
}

// Lets the signals that arrived while they were blocked run their handlers.
static void take_pending_signals() {
  sigset_t blocked;
  sigprocmask(SIG_SETMASK, &waiting_mask, &blocked);
  sigprocmask(SIG_SETMASK, &blocked, nullptr);
  take_signals();
}

// A run of more than one problem ends with its summary.
static void print_summary() {
  if (summary_rows() > 1) summary_print();
}

[[noreturn]] static void end_stopped_batch() {
  const char* name = stop_reason == SIGTERM ? "SIGTERM" : stop_reason == SIGHUP ? "SIGHUP" : "SIGINT";
  signal_children(SIGINT);
  wait_jobs(1, 0);
  remove_work_file();
  print_summary();
  con_printf(msg(MSG_NEWS_BATCH_STOPPED), name, problems_run);
  exit_program(9);
}

// A run of several problems in which one was refused or failed ends with
// code 1; otherwise with 0, or the highest verdict code when asked for.
[[noreturn]] static void end_batch() {
  wait_jobs(1, 0);
  if (stop_reason) end_stopped_batch();
  print_summary();
  exit_program(summary_rows() > 1 ? summary_exit_code(verdict_exit_codes) : 0);
}

// What a child of several problems at once reads and writes in place of
// the driver's standard descriptors, and the entries it gets in its
// environment.
struct ChildIo {
  int in, out, err;
  std::vector<char*> entries;
};

// 1 when the environment entry sets the variable that entry sets.
static int same_variable(const char* entry, const char* other) {
  size_t n = strcspn(other, "=");
  return strncmp(entry, other, n) == 0 && entry[n] == '=';
}

// The child's environment: the driver's, with the mark that tells the
// child whom to tell of a Ctrl+C it reads, and the entries of io.
static std::vector<char*> child_environment(char* mark, size_t size, const ChildIo* io) {
  snprintf(mark, size, "%s=%ld", BATCH_PARENT_VARIABLE, (long)getpid());
  std::vector<char*> own{mark};
  if (io) own.insert(own.end(), io->entries.begin(), io->entries.end());
  std::vector<char*> env;
  for (char** e = environ; *e; e++) {
    int replaced = 0;
    for (char* o : own) replaced |= same_variable(*e, o);
    if (!replaced) env.push_back(*e);
  }
  env.insert(env.end(), own.begin(), own.end());
  env.push_back(nullptr);
  return env;
}

static void take_descriptors(const ChildIo* io) {
  if (!io) return;
  dup2(io->in, STDIN_FILENO);
  dup2(io->out, STDOUT_FILENO);
  dup2(io->err, STDERR_FILENO);
}

// In the new process: it ends when the driver ends (a killed driver
// leaves no search running), with the driver's signal mask undone.
[[noreturn]] static void become_child(pid_t driver, char** args, char** env, int report_fd, const ChildIo* io) {
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != driver) _exit(127);
  struct sigaction fallback;
  memset(&fallback, 0, sizeof fallback);
  fallback.sa_handler = SIG_DFL;
  for (int sig : BATCH_SIGNALS) sigaction(sig, &fallback, nullptr);
  sigprocmask(SIG_SETMASK, &waiting_mask, nullptr);
  take_descriptors(io);
  execve(exe_path, args, env);
  int err = errno;
  ssize_t n = write(report_fd, &err, sizeof err);
  (void)n;
  _exit(127);
}

// Starts the program with args; a failure to start it ends the batch
// with the system's error number.
static pid_t start_child(char** args, const ChildIo* io) {
  char mark[64];
  std::vector<char*> env = child_environment(mark, sizeof mark, io);
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) report[0] = report[1] = -1;
  pid_t driver = getpid();
  pid_t pid = fork();
  if (pid == 0) become_child(driver, args, env.data(), report[1], io);
  int err = pid < 0 ? errno : 0;
  close(report[1]);
  if (pid > 0 && read(report[0], &err, sizeof err) != (ssize_t)sizeof err) err = 0;
  close(report[0]);
  if (err != 0) {
    if (pid > 0) waitpid(pid, nullptr, 0);
    remove_work_file();
    con_eprintf(msg(MSG_FAULT_CHILD_START), shown_path(exe_path), err);
    exit_program(1);
  }
  return pid;
}

// A file of its own for the child's JSON result, from which its row of the
// summary is taken.
static void create_result_file() {
  snprintf(result_path, sizeof result_path, "%s/%s", work_directory(), BATCH_RESULT_PATTERN);
  int fd = mkostemps(result_path, BATCH_RESULT_SUFFIX, O_CLOEXEC | O_NOFOLLOW);
  if (fd >= 0) {
    close(fd);
    return;
  }
  con_eprintf(msg(MSG_FAULT_RESULT_FILE_OPEN), shown_path(result_path));
  result_path[0] = 0;
  exit_program(1);
}

static std::string read_whole_file(const char* path) {
  std::string text;
  FILE* f = fopen(path, "rb");
  if (!f) return text;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
  fclose(f);
  return text;
}

// Runs a child with args (ending in the option that names the result file)
// and waits for it; its row of the summary is added under source. The
// problem text never reaches a shell.
// The row of a child that ended with status after seconds, from the result
// it left in result_file.
// The page a child writes with --html, or null.
static const char* html_page_of(char* const* args) {
  const char* page = nullptr;
  for (char* const* a = args; *a; a++)
    if (strcmp(*a, "--html") == 0 && a[1]) page = a[1];
  return page;
}

static void add_child_row(const char* source, int status, const struct rusage& usage, double seconds,
                          const char* result_file, const char* page) {
  SummaryEnd end{SUMMARY_ENDED, 0, seconds, usage.ru_maxrss};
  if (WIFSIGNALED(status)) end = {SUMMARY_SIGNALLED, WTERMSIG(status), end.seconds, end.peak_memory_kb};
  if (WIFEXITED(status)) end.detail = WEXITSTATUS(status);
  std::string result = read_whole_file(result_file);
  html_index_add(page, source, result);
  json_add_result_line(result);
  summary_add(source, result, end);
}

static void run_child(char** args, const char* source) {
  double start = monotonic_seconds();
  running_child = start_child(args, nullptr);
  problems_run++;
  int status = 0;
  struct rusage usage {};
  while (wait4(running_child, &status, WNOHANG, &usage) == 0) {
    // While the batch stops, the interrupt is sent again every second: a
    // child that was not searching yet ignored it.
    struct timespec resend = {BATCH_RESEND_SECONDS, 0};
    int waited = ppoll(nullptr, 0, stop_reason ? &resend : nullptr, &waiting_mask);
    take_signals();
    if (waited == 0 && stop_reason) kill(running_child, SIGINT);
  }
  running_child = 0;
  add_child_row(source, status, usage, monotonic_seconds() - start, result_path, html_page_of(args));
  remove_work_file();
}

// ---- Several problems at once -------------------------------------------------------------

// A child of several problems at once: it writes its console text and its
// output file into private files (named by spool and a suffix), which the
// driver passes on whole when the child's turn in the list comes. A job
// waits with its arguments until the driver starts it.
struct Job {
  pid_t pid;
  int number;
  int started;
  int ended;
  int weight;  // the estimate of its work that decides when it starts
  std::vector<std::string> args;
  int status;
  struct rusage usage;
  double start, seconds;
  char source[PATH_MAX];
  char work[PATH_MAX];
  char result[PATH_MAX];
  char spool[PATH_MAX];
  char page[PATH_MAX];  // the problem's own --html page, or empty
};

// Waiting, running or ended and not yet reported, in the order of the
// list.
static std::deque<Job> jobs;
static int jobs_queued = 0;
// The private directory of the children's files, made at the first.
static char spool_directory[PATH_MAX];
// The memory entry of each child's environment: its share of the limit.
static char memory_entry[96];
static int status_shown = 0;

constexpr const char* JOB_STDOUT = ".stdout";
constexpr const char* JOB_STDERR = ".stderr";
constexpr const char* JOB_OUTPUT = ".out";
constexpr size_t JOB_STATUS_TAIL = 1024;

static int is_running(const Job& j) { return j.started && !j.ended; }

static void signal_children(int sig) {
  if (running_child > 0) kill(running_child, sig);
  for (const Job& j : jobs)
    if (is_running(j)) kill(j.pid, sig);
}

static void job_file(char* path, size_t size, const Job& j, const char* suffix, const char* more = "") {
  snprintf(path, size, "%s%s%s", j.spool, suffix, more);
}

static void remove_job_files(const Job& j) {
  char path[PATH_MAX + 32];
  for (const char* suffix : {JOB_STDOUT, JOB_STDERR, JOB_OUTPUT}) {
    job_file(path, sizeof path, j, suffix);
    unlink(path);
  }
  job_file(path, sizeof path, j, JOB_OUTPUT, OUT_SPOOL_NAME_SUFFIX);
  unlink(path);
  if (j.work[0]) unlink(j.work);
  if (j.result[0]) unlink(j.result);
}

static void remove_all_jobs() {
  for (const Job& j : jobs) remove_job_files(j);
  jobs.clear();
  if (spool_directory[0]) rmdir(spool_directory);
  spool_directory[0] = 0;
}

[[noreturn]] static void refuse_job_file(const char* path) {
  con_eprintf(msg(MSG_FAULT_RESULT_FILE_OPEN), shown_path(path));
  exit_program(1);
}

static const char* spool_place() {
  if (spool_directory[0]) return spool_directory;
  snprintf(spool_directory, sizeof spool_directory, "%s/vorn_jobs_XXXXXX", work_directory());
  if (mkdtemp(spool_directory)) return spool_directory;
  char failed[PATH_MAX];
  snprintf(failed, sizeof failed, "%s", spool_directory);
  spool_directory[0] = 0;
  refuse_job_file(failed);
}

static int create_job_file(const Job& j, const char* suffix) {
  char path[PATH_MAX + 32];
  job_file(path, sizeof path, j, suffix);
  int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) refuse_job_file(path);
  return fd;
}

// The cores the cgroup's cpu.max allows, rounded up; 0 when it sets none.
static int cgroup_cores() {
  FILE* f = fopen("/proc/self/cgroup", "r");
  if (!f) return 0;
  char line[1024], group[1024] = "";
  while (fgets(line, sizeof line, f))
    if (strncmp(line, "0::", 3) == 0) snprintf(group, sizeof group, "%s", line + 3);
  fclose(f);
  group[strcspn(group, "\n")] = 0;
  char path[1200];
  snprintf(path, sizeof path, "/sys/fs/cgroup%s/cpu.max", strcmp(group, "/") == 0 ? "" : group);
  f = fopen(path, "r");
  if (!f) return 0;
  unsigned long long quota = 0, period = 0;
  int read = fscanf(f, "%llu %llu", &quota, &period);
  fclose(f);
  return read == 2 && period > 0 ? (int)((quota + period - 1) / period) : 0;
}

static int available_cores() {
  cpu_set_t set;
  int n = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : (int)sysconf(_SC_NPROCESSORS_ONLN);
  int quota = cgroup_cores();
  if (quota > 0 && quota < n) n = quota;
  if (n > BATCH_MAX_JOBS) n = BATCH_MAX_JOBS;
  return n > 0 ? n : 1;
}

// Each child gets the memory limit divided by the problems at once: the
// user's limit, else the default the driver measures, which then caps the
// child's own default.
static void share_memory() {
  uint64_t total = measure_memory();
  const char* name = user_memory_limit ? MEMORY_VARIABLE : MEMORY_SHARE_VARIABLE;
  snprintf(memory_entry, sizeof memory_entry, "%s=%llu", name, (unsigned long long)(total / jobs_wanted));
}

// ---- the status line

static int status_line_wanted() { return jobs_wanted > 1 && isatty(STDOUT_FILENO); }

static void write_raw(int fd, const char* bytes, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, bytes, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    bytes += w;
    n -= (size_t)w;
  }
}

static void clear_status() {
  if (!status_shown) return;
  write_raw(STDOUT_FILENO, "\r\x1b[K", 4);
  status_shown = 0;
}

// The last bytes of a file, at most size.
static std::string file_tail(const char* path, size_t size) {
  std::string text;
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  struct stat st;
  if (fstat(fd, &st) == 0) {
    off_t from = st.st_size > (off_t)size ? st.st_size - (off_t)size : 0;
    text.resize(size);
    ssize_t n = pread(fd, text.data(), size, from);
    text.resize(n > 0 ? (size_t)n : 0);
  }
  close(fd);
  return text;
}

// The last line a running child has written to its console file: its
// latest progress line, in the console's code.
static std::string last_console_line(const Job& j) {
  char path[PATH_MAX + 32];
  job_file(path, sizeof path, j, JOB_STDOUT);
  std::string text = file_tail(path, JOB_STATUS_TAIL);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  size_t cut = text.find_last_of("\r\n");
  if (cut != std::string::npos) text.erase(0, cut + 1);
  for (char& c : text)
    if (c == '\x1b') c = ' ';
  return text;
}

// One line, cut by the terminal at its width (line wrapping off while it
// is drawn): each running child's number and its latest progress line.
static void draw_status() {
  if (!status_line_wanted()) return;
  std::string line = "\r\x1b[K\x1b[?7l";
  for (const Job& j : jobs) {
    if (!is_running(j)) continue;
    char head[32];
    snprintf(head, sizeof head, "[%d] ", j.number);
    line += head;
    line += last_console_line(j);
    line += "  ";
  }
  line += "\x1b[?7h";
  write_raw(STDOUT_FILENO, line.data(), line.size());
  status_shown = 1;
}

// ---- the reports in the order of the list

static void copy_to_descriptor(const Job& j, const char* suffix, int fd) {
  char path[PATH_MAX + 32];
  job_file(path, sizeof path, j, suffix);
  std::string text = read_whole_file(path);
  write_raw(fd, text.data(), text.size());
}

// Appends to a file other than the driver's own output file, under the
// lock the runs sharing a file take.
static void append_to_named_file(const char* name, const std::string& text) {
  int fd = open(name, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    con_eprintf(msg(MSG_REFUSE_OUTPUT_OPEN), shown_path(name));
    return;
  }
  while (flock(fd, LOCK_EX) != 0 && errno == EINTR) continue;
  ssize_t w = write(fd, text.data(), text.size());
  if (w != (ssize_t)text.size()) con_eprintf(msg(MSG_FAULT_OUTPUT_WRITE));
  close(fd);
}

// The child's output file text goes to the file it named.
static void append_output_spool(const Job& j) {
  char path[PATH_MAX + 32];
  job_file(path, sizeof path, j, JOB_OUTPUT, OUT_SPOOL_NAME_SUFFIX);
  std::string name = read_whole_file(path);
  job_file(path, sizeof path, j, JOB_OUTPUT);
  std::string text = read_whole_file(path);
  if (name.empty() || text.empty()) return;
  if (out_fp && name == cl_out_name)
    out_write_bytes(text.data(), text.size());
  else
    append_to_named_file(name.c_str(), text);
}

static void report_job(const Job& j) {
  clear_status();
  copy_to_descriptor(j, JOB_STDOUT, STDOUT_FILENO);
  copy_to_descriptor(j, JOB_STDERR, STDERR_FILENO);
  append_output_spool(j);
  add_child_row(j.source, j.status, j.usage, j.seconds, j.result, j.page[0] ? j.page : nullptr);
  remove_job_files(j);
}

// Reports the ended jobs whose turn has come. Once the batch stops, a job
// that never started is dropped in its turn: it has nothing to report.
static void reap_jobs() {
  for (Job& j : jobs) {
    if (!is_running(j)) continue;
    int status = 0;
    if (wait4(j.pid, &status, WNOHANG, &j.usage) != j.pid) continue;
    j.ended = 1;
    j.status = status;
    j.seconds = monotonic_seconds() - j.start;
  }
  while (!jobs.empty() && (jobs.front().ended || (stop_reason && !jobs.front().started))) {
    if (jobs.front().ended) report_job(jobs.front());
    else remove_job_files(jobs.front());
    jobs.pop_front();
  }
}

static int running_jobs() {
  int n = 0;
  for (const Job& j : jobs) n += is_running(j);
  return n;
}

static int waiting_jobs() {
  int n = 0;
  for (const Job& j : jobs) n += !j.started;
  return n;
}

// Waits for a child to end or a signal to come; every second while the
// batch stops (the interrupt is sent again) or a status line is drawn.
static void wait_for_children() {
  struct timespec step = {BATCH_STATUS_SECONDS, 0};
  int timed = stop_reason || status_line_wanted();
  int waited = ppoll(nullptr, 0, timed ? &step : nullptr, &waiting_mask);
  take_signals();
  if (waited == 0 && stop_reason) signal_children(SIGINT);
}

// Starts the child of the job with its console and output file going to
// files of its own.
static void start_job(Job& j) {
  std::vector<char*> args;
  for (std::string& a : j.args) args.push_back(a.data());
  args.push_back(nullptr);
  char spool_entry[PATH_MAX + 64];
  snprintf(spool_entry, sizeof spool_entry, "%s=%s%s", OUT_SPOOL_VARIABLE, j.spool, JOB_OUTPUT);
  ChildIo io{open("/dev/null", O_RDONLY | O_CLOEXEC), create_job_file(j, JOB_STDOUT),
             create_job_file(j, JOB_STDERR), {spool_entry, memory_entry}};
  j.pid = start_child(args.data(), &io);
  for (int fd : {io.in, io.out, io.err}) close(fd);
  j.started = 1;
  j.start = monotonic_seconds();
  problems_run++;
}

// While fewer children run than -j allows, the waiting job with the most
// work starts (the first in the list among equals): the longest problems
// then run beside the others instead of after them, and the run ends
// sooner; the reports still come in the order of the list.
static void start_waiting_jobs() {
  while (!stop_reason && running_jobs() < jobs_wanted) {
    Job* next = nullptr;
    for (Job& j : jobs)
      if (!j.started && (!next || j.weight > next->weight)) next = &j;
    if (!next) return;
    start_job(*next);
  }
}

// Passes on the reports whose turn has come and, once limit jobs wait (with
// all, whatever waits), starts what may start; returns when fewer than
// limit jobs wait, or with all when every job has been reported.
static void wait_jobs(int all, int limit) {
  for (;;) {
    reap_jobs();
    if (all || waiting_jobs() >= limit) start_waiting_jobs();
    if (all ? jobs.empty() : waiting_jobs() < limit) break;
    draw_status();
    wait_for_children();
  }
  clear_status();
}

// The problems a batch list is read ahead by, for each child at once, so
// that the driver can choose which to start.
constexpr int BATCH_LOOKAHEAD = 4;

// A job for the child of args, waiting with its work and result files in
// its keeping.
static void queue_job(char** args, const char* source, int weight) {
  Job& j = jobs.emplace_back();
  j.number = ++jobs_queued;
  j.weight = weight;
  for (char** a = args; *a; a++) j.args.emplace_back(*a);
  snprintf(j.spool, sizeof j.spool, "%s/%d", spool_place(), j.number);
  snprintf(j.source, sizeof j.source, "%s", source);
  const char* page = html_page_of(args);
  snprintf(j.page, sizeof j.page, "%s", page ? page : "");
  snprintf(j.work, sizeof j.work, "%s", work_path);
  snprintf(j.result, sizeof j.result, "%s", result_path);
  work_path[0] = result_path[0] = 0;
}

// Solves the problem of args now, or with -j queues it; the jobs start
// once limit of them wait, the driver waiting while that many do.
static void run_problem(char** args, const char* source, int weight, int limit) {
  if (jobs_wanted <= 1) {
    run_child(args, source);
    return;
  }
  queue_job(args, source, weight);
  wait_jobs(0, limit);
  if (stop_reason) end_stopped_batch();
}

// A child prints in the language of its driver: it is told so when the
// locale it inherits would give it the other one.
static void pass_language(std::vector<char*>* args) {
  static char option[] = "--lang";
  static char english[] = "en";
  static char japanese[] = "ja";
  if (ui_language != locale_language())
    args->insert(args->end(), {option, ui_language == LANG_EN ? english : japanese});
}

// Runs the child of the problem in the work file.
static void run_list_problem() {
  create_result_file();
  char out_option[OPT_NAME_SIZE + 2];
  snprintf(out_option, sizeof out_option, "-O%s", cl_out_name);
  char json_option[] = "--json";
  char html_option[] = "--html";
  std::vector<char*> args = {exe_path, work_path, json_option, result_path};
  if (child_takes_out) args.push_back(out_option);
  if (html_requested()) args.insert(args.end(), {html_option, html_problem_page()});
  pass_language(&args);
  args.push_back(nullptr);
  char source[64];
  snprintf(source, sizeof source, msg(MSG_BATCH_SOURCE), problem_line);
  run_problem(args.data(), source, problem_weight, BATCH_LOOKAHEAD * jobs_wanted);
  problem_weight = 0;
}

// The children inherit neither the list nor the output file.
static void keep_from_children(FILE* list) { fcntl(fileno(list), F_SETFD, FD_CLOEXEC); }

void tell_batch_parent_of_ctrl_c() {
  const char* driver = getenv(BATCH_PARENT_VARIABLE);
  if (driver && atol(driver) == (long)getppid()) kill(getppid(), SIGINT);
}

// What the driver of a batch or of several files sets up before its first
// child.
static void prepare_driver() {
  // A work file beyond the file size limit is a write error like another.
  signal(SIGXFSZ, SIG_IGN);
  // The driver reads no keys: the terminal is back in the user's mode,
  // which each child finds, takes and restores.
  reset_console_posix();
  if (out_fp) fcntl(fileno(out_fp), F_SETFD, FD_CLOEXEC);
  atexit(remove_work_file);
  install_batch_handlers();
  if (jobs_wanted > 1) share_memory();
}

void run_batch(FILE* list) {
  con_printf(msg(MSG_NEWS_BATCH_START));
  keep_from_children(list);
  prepare_driver();
  build_list_defaults();
  clear_list_problem();
  for (;;) {
    collect_problem(list);
    close_problem_file();
    take_pending_signals();
    if (stop_reason) end_stopped_batch();
    run_list_problem();
    if (stop_reason) end_stopped_batch();
    clear_list_problem();
  }
}

// ---- Several problem files ------------------------------------------------------------

// The number of arguments the long option arg takes after it.
static int long_option_arguments(const char* arg) {
  for (const char* option : {"--json", "--to-sfen", "--line", "--line-file", "--html", "--rules"})
    if (strcmp(arg, option) == 0) return 1;
  if (strcmp(arg, "--sfen") == 0) return 2;
  return 0;
}

// The job count of text, all digits; -1 when it is none or too large.
static int jobs_number(const char* text) {
  if (!*text) return -1;
  int n = 0;
  for (const char* p = text; *p; p++) {
    if (*p < '0' || *p > '9') return -1;
    n = n * 10 + (*p - '0');
    if (n > BATCH_MAX_JOBS) return -1;
  }
  return n;
}

static int is_jobs_option(const char* arg) {
  return (arg[0] == '-' || arg[0] == '/') && (arg[1] == 'j' || arg[1] == 'J');
}

int take_jobs_option(int argc, char** argv) {
  int kept = 1;
  for (int i = 1; i < argc; i++) {
    if (!is_jobs_option(argv[i])) {
      argv[kept++] = argv[i];
      if (strncmp(argv[i], "--", 2) == 0)
        for (int k = long_option_arguments(argv[i]); k > 0 && i + 1 < argc; k--) argv[kept++] = argv[++i];
      continue;
    }
    const char* text = argv[i] + 2;
    if (!*text && i + 1 < argc) text = argv[++i];
    int n = jobs_number(text);
    if (n < 0) {
      con_eprintf(msg(MSG_REFUSE_JOBS_VALUE), shown_path(text), BATCH_MAX_JOBS);
      exit_program(1);
    }
    jobs_wanted = n == 0 ? available_cores() : n;
  }
  argv[kept] = nullptr;
  return kept;
}

// The positions of the problem files among the arguments.
static std::vector<int> problem_file_positions(int argc, char** argv) {
  std::vector<int> at;
  for (int i = 1; i < argc; i++) {
    if (strncmp(argv[i], "--", 2) == 0) {
      i += long_option_arguments(argv[i]);
      continue;
    }
    if (is_file_argument(argv[i])) at.push_back(i);
  }
  return at;
}

int problem_file_count(int argc, char** argv) { return (int)problem_file_positions(argc, argv).size(); }

// The child of one file gets the command line with that file in the place
// of the first, without the other files and without the user's --json,
// whose results the driver writes itself.
static std::vector<char*> file_child_args(int argc, char** argv, const std::vector<int>& files, int file) {
  static char json_option[] = "--json";
  std::vector<char*> args{exe_path};
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "--json") == 0) {
      i++;
      continue;
    }
    // Several at once, the child's share of the memory limit reaches it in
    // its environment.
    if (jobs_wanted > 1 && strncasecmp(argv[i], OPT_MEMORY_PREFIX, strlen(OPT_MEMORY_PREFIX)) == 0) continue;
    // Each problem's page has a name of its own beside the index.
    if (strcmp(argv[i], "--html") == 0 && i + 1 < argc) {
      args.insert(args.end(), {argv[i], html_problem_page()});
      i++;
      continue;
    }
    if (i == files[0]) args.push_back(argv[files[file]]);
    int is_file = 0;
    for (int f : files) is_file |= f == i;
    if (!is_file) args.push_back(argv[i]);
    if (strncmp(argv[i], "--", 2) == 0)
      for (int k = long_option_arguments(argv[i]); k > 0 && i + 1 < argc; k--) args.push_back(argv[++i]);
  }
  args.push_back(json_option);
  args.push_back(result_path);
  pass_language(&args);
  args.push_back(nullptr);
  return args;
}

// The driver takes the options of the command line without its files,
// so that it knows the output file, which it holds for the summary.
static void take_driver_options(int argc, char** argv, const std::vector<int>& files) {
  // Copies, since the option scanner turns its arguments to capitals.
  std::vector<char*> rest;
  for (int i = 0; i < argc; i++) {
    int is_file = 0;
    for (int f : files) is_file |= f == i;
    if (!is_file) rest.push_back(strdup(argv[i]));
  }
  rest.push_back(nullptr);
  int n = take_format_options((int)rest.size() - 1, rest.data());
  FILE* in = read_command_line(n, rest.data());
  if (in) close_text_file(in);
  // The driver solves nothing itself and leaves no result of its own.
  batch_flag = 1;
}

void run_collection(int argc, char** argv) {
  std::vector<int> files = problem_file_positions(argc, argv);
  take_driver_options(argc, argv, files);
  prepare_driver();
  for (size_t f = 0; f < files.size(); f++) {
    take_pending_signals();
    if (stop_reason) end_stopped_batch();
    create_result_file();
    std::vector<char*> args = file_child_args(argc, argv, files, (int)f);
    run_problem(args.data(), shown_path(argv[files[f]]), file_work_estimate(argv[files[f]]), (int)files.size());
    if (stop_reason) end_stopped_batch();
  }
  end_batch();
}

// ---- The summary of merged results ------------------------------------------------------

// The length of the JSON object that opens text (a run writes its result
// over several lines, a batch one a line), 0 when it does not end.
static size_t object_length(const std::string& text, size_t at) {
  int depth = 0;
  bool in_string = false;
  for (size_t i = at; i < text.size(); i++) {
    char c = text[i];
    if (in_string) {
      if (c == '\\') i++;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '{') {
      depth++;
    } else if (c == '}' && --depth == 0) {
      return i + 1 - at;
    }
  }
  return 0;
}

// Each JSON object of the merged results makes a row.
static void add_merged_results(const std::string& text) {
  for (size_t at = text.find('{'); at != std::string::npos; at = text.find('{', at)) {
    size_t n = object_length(text, at);
    if (n == 0) return;
    summary_add_line(text.substr(at, n));
    at += n;
  }
}

void answer_summary_request(int argc, char** argv) {
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "--summary") != 0) continue;
    FILE* merged = i + 1 < argc ? fopen(argv[i + 1], "r") : nullptr;
    if (!merged) {
      con_eprintf(msg(MSG_REFUSE_SUMMARY_OPEN), i + 1 < argc ? shown_path(argv[i + 1]) : "");
      exit_program(1);
    }
    std::string text;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, merged)) > 0;) text.append(buffer, n);
    fclose(merged);
    add_merged_results(text);
    summary_print();
    exit_program(summary_exit_code(0));
  }
}
