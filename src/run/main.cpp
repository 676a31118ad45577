// Program entry and the fixed run sequence.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

#include "batch.h"
#include "console.h"
#include "counters.h"
#include "help.h"
#include "html_report.h"
#include "huge_pages.h"
#include "interrupt.h"
#include "node.h"
#include "options.h"
#include "outfile.h"
#include "pieces.h"
#include "progress.h"
#include "reader.h"
#include "run_state.h"
#include "search.h"
#include "textfile.h"

// The program's own path, used to start child processes in batch mode.
static void store_exe_path() {
  ssize_t n = readlink("/proc/self/exe", exe_path, sizeof exe_path - 1);
  exe_path[n > 0 ? n : 0] = 0;
}

static void close_output_at_exit() { close_output_file(); }

// --help and --version answer before anything else is done.
static void answer_info_request(int argc, char** argv) {
  int request = info_request(argc, argv);
  if (request == REQ_HELP) print_usage();
  if (request == REQ_VERSION) print_version();
  if (request != REQ_RUN) exit_program(0);
}

static void check_screen_width() {
  screen_width = get_console_screen_buffer_info_posix();
  if (screen_width < 80) {
    con_eprintf("★スクリーン幅は80以上必要...\n");
    exit_program(9);
  }
}

// Runs the driver of the problem's kind.
static void run_search_driver(bool best_play) {
  if (best_play)
    solve_best_play(root_node);
  else
    solve_help(root_node);
}

// The trace ends without the result report.
static void print_trace_end() {
  if (!out_fp) con_printf("\n");
  print_statistics(stdout, -1);
  con_printf("  トレース終了\n\n");
  if (out_fp) {
    out_printf("\n");
    print_statistics(out_fp, -1);
    out_printf("  トレース終了\n\n");
    clear_line_posix();
  }
}

void run_and_finish() {
  if (max_solutions == 0) {
    con_printf("\n");
    return;
  }
  cursor_off_posix();
  search_start_time = time(nullptr);
  time_origin = search_start_time - elapsed_seconds;
  watch_interrupt_signal();
  bool best_play = (mate_kind & MATE_BEST_FAMILY) != 0;
  progress_interval = progress_next = best_play ? 5000 : 10000;
  run_search_driver(best_play);
  elapsed_seconds = time(nullptr) - time_origin;
  end_interrupt_watch();
  if (generated_millions == 0 && generated_count <= 0) generated_count = 1;
  if (trace_level > 0)
    print_trace_end();
  else
    print_final_status();
  html_write_page();
  print_memory_usage();
}

// Writes the closing line when the run succeeded, then closes the output
// file (removing it when it stayed empty).
static void finish_output(int ok) {
  if (!out_fp) return;
  if (ok) out_printf("以上\n\n");
  if (!close_output_file()) {
    con_eprintf("\n\n★出力ファイル書込みエラー...\n\n");
    exit_program(2);
  }
}

// Reads and solves the one problem of the input stream; 1 on success.
static int solve_problem(FILE* in) {
  if (run_mode == RM_BATCH) run_batch(in);
  if (!read_problem(in)) return 0;
  close_text_file(in);
  run_and_finish();
  return 1;
}

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IONBF, 0);
  signal(SIGINT, SIG_IGN);
  init_console_posix();
  // The terminal keeps its mode after the process ends, so it is restored
  // at every exit; an output file left empty is removed at every exit.
  atexit(reset_console_posix);
  atexit(close_output_at_exit);
  answer_info_request(argc, argv);
  check_screen_width();
  con_printf("%s %s - %s\n\n", PROGRAM_NAME, PROGRAM_VERSION, PROGRAM_COPYRIGHT);
  store_exe_path();
  hold_prefaults();
  map_first_node_block();
  build_move_tables();
  FILE* in = read_command_line(argc, argv);
  if (!in) con_eprintf("使い方: vorn 問題ファイル [オプション...]（詳しくは vorn --help）\n");
  int ok = in && solve_problem(in);
  finish_output(ok);
  exit_program(ok ? 0 : 1);
}
