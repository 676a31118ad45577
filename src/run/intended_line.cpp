// The intended line's options and the run of its check: read against the
// problem position, searched, reported, under the interrupt watch of the
// main search so that Ctrl+C and the time limit stop it alike.
#include "intended_line.h"

#include <cstdio>
#include <cstring>

#include "board.h"
#include "console.h"
#include "html_report.h"
#include "interrupt.h"
#include "line_check.h"
#include "line_report.h"
#include "messages.h"
#include "node.h"
#include "progress.h"
#include "run_state.h"
#include "search.h"
#include "textfile.h"
#include "workareas.h"

// A command-line text as Shift-JIS: UTF-8 is converted, anything else kept.
static void add_argument_text(const char* text) {
  static char sjis[LR_TEXT_SIZE];
  size_t len = strlen(text);
  if (classify_text((const unsigned char*)text, len, 0) == TEXT_ENC_UTF8 &&
      utf8_to_sjis(text, len, sjis, sizeof sjis) >= 0) {
    add_intended_line(sjis);
    return;
  }
  add_intended_line(text);
}

// Each line of the file adds its moves; a line longer than one read comes
// in pieces, which are joined before it is added.
static void add_line_file(const char* name) {
  FILE* in = open_text_file(name, "rt");
  if (!in) {
    con_eprintf(msg(MSG_REFUSE_LINE_FILE_OPEN), name);
    exit_program(1);
  }
  static char line[LR_TEXT_SIZE];
  size_t have = 0;
  char text[TEXT_LINE_SIZE];
  while (read_text_line(text, sizeof text, in)) {
    snprintf(line + have, sizeof line - have, "%s", text);
    have = strlen(line);
    if (have == 0 || line[have - 1] != '\n') continue;
    add_intended_line(line);
    have = 0;
  }
  if (have > 0) add_intended_line(line);
  close_text_file(in);
}

int take_line_options(int argc, char** argv) {
  int kept = 1;
  for (int i = 1; i < argc; i++) {
    bool text = strcmp(argv[i], "--line") == 0;
    bool file = strcmp(argv[i], "--line-file") == 0;
    if (!text && !file) {
      argv[kept++] = argv[i];
      continue;
    }
    if (i + 1 >= argc) {
      con_eprintf(msg(MSG_REFUSE_NO_ARGUMENT));
      exit_program(1);
    }
    if (text)
      add_argument_text(argv[++i]);
    else
      add_line_file(argv[++i]);
  }
  argv[kept] = nullptr;
  return kept;
}

// The ply under check on the console, in the statistics line's place, for
// lines long enough to take a while.
static void show_line_progress(int pass, int ply, int plies) {
  if (plies < 10) return;
  clear_line_posix();
  con_printf(msg(MSG_LINE_PROGRESS), pass, ply, plies);
}

// The plies of the report's printed main line when it differs from the
// intended line, else 0; its moves are last_line_moves[1..].
static int differing_main_line(const Move* line, int n) {
  if (!(mate_kind & MATE_BEST_FAMILY) || solution_length == 0) return 0;
  int plies = solution_length;
  bool same = plies == n;
  for (int k = 1; same && k <= n; k++) {
    const Move& a = last_line_moves[k];
    same = a.from == line[k - 1].from && a.to == line[k - 1].to && a.via == line[k - 1].via &&
           (a.flags & MOVE_PROMOTES) == (line[k - 1].flags & MOVE_PROMOTES);
  }
  return same ? 0 : plies;
}

// The line is checked after the report unless a trace or a sequential
// search runs instead.
static bool line_check_runs() { return intended_line_given() && trace_level == 0 && seq_to == 0; }

// The helpmate search keeps its positions in its nodes: the line's reading
// borrows scratch positions for its plies and hands them back.
static void lend_path_positions() { fill_path_positions(ply_capacity); }

static void return_path_positions() {
  const size_t entries = per_ply_entries(ply_capacity);
  for (size_t k = 1; k < entries; k++) {
    free_position(path_positions[k]);
    path_positions[k] = nullptr;
  }
}

static int read_line_plies(Move* line, bool line_open) {
  mate_length = first_length;
  return read_intended_line(line, first_length < LC_MAX_PLIES ? first_length : LC_MAX_PLIES, line_open);
}

void read_line_before_search() {
  if (!line_check_runs()) return;
  const bool best_play = (mate_kind & MATE_BEST_FAMILY) != 0;
  fill_reach_sets();
  if (!best_play) lend_path_positions();
  static Move line[LC_MAX_PLIES];
  const int n = read_line_plies(line, true);
  if (!best_play) return_path_positions();
  if (n < 0) exit_program(1);
}

// The main search's shortest mate, once it has looked for shorter ones.
static const StartMate* settled_start_mate() {
  static StartMate start;
  if (solution_length == 0 || nssm == 1) return nullptr;
  start = {solution_length, last_line_moves[1]};
  return &start;
}

void run_line_check() {
  if (!intended_line_given() || trace_level > 0) return;
  if (seq_to != 0) {
    report_message(msg(MSG_NOTICE_SEQUENCE_NO_LINE), 0, 0, 1);
    return;
  }
  bool best_play = (mate_kind & MATE_BEST_FAMILY) != 0;
  // The helpmate walk keeps its positions in its nodes, not on the path.
  if (!best_play) fill_path_positions(ply_capacity);
  static Move line[LC_MAX_PLIES];
  int n = read_line_plies(line, false);
  if (n < 0) exit_program(1);
  report_message(msg(MSG_PHASE_LINE_CHECK), 1, 0, 0);
  watch_interrupt_signal();
  line_check_progress = show_line_progress;
  LineCheck check;
  if (best_play)
    check_best_play_line(line, n, settled_start_mate(), &check);
  else
    check_help_line(line, n, &check);
  end_interrupt_watch();
  const int main_plies = differing_main_line(line, n);
  print_line_check(&check, line, n, last_line_moves + 1, main_plies);
  html_add_line_check(&check, line, n);
}
