// Program entry and the fixed run sequence.
#include <csignal>
#include <pthread.h>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

#include "batch.h"
#include "console.h"
#include "counters.h"
#include "formats.h"
#include "help.h"
#include "html_report.h"
#include "huge_pages.h"
#include "intended_line.h"
#include "interrupt.h"
#include "messages.h"
#include "node.h"
#include "options.h"
#include "outfile.h"
#include "pieces.h"
#include "progress.h"
#include "reader.h"
#include "reclaim.h"
#include "workareas.h"
#include "run_state.h"
#include "setup.h"
#include "search.h"
#include "textfile.h"

// The program's own path, used to start child processes in batch mode.
static void store_exe_path() {
  ssize_t n = readlink("/proc/self/exe", exe_path, sizeof exe_path - 1);
  exe_path[n > 0 ? n : 0] = 0;
}

static void close_output_at_exit() { close_output_file(); }

// A run that did its work but could not write all of it to the console
// ends with the console's code, after the output file was finished.
[[noreturn]] static void end_run(int code) {
  if (code == 0 && console_output_failed()) {
    report_console_failure();
    code = 6;
  }
  exit_program(code);
}

// --help and --version answer before anything else is done.
static void answer_info_request(int argc, char** argv) {
  int request = info_request(argc, argv);
  if (request == REQ_HELP) print_usage();
  if (request == REQ_VERSION) print_version();
  if (request != REQ_RUN) end_run(0);
}

static void check_screen_width() {
  screen_width = get_console_screen_buffer_info_posix();
  if (screen_width < 80) {
    con_eprintf(msg(MSG_FAULT_SCREEN_WIDTH));
    exit_program(9);
  }
}

// Runs the driver of the problem's kind.
static void run_search_driver(bool best_play) {
  if (best_play) {
    arm_reclaim();
    solve_best_play(root_node);
  } else {
    solve_help(root_node);
  }
}

// The drivers, and the report of best play after them, recurse once a ply
// with frames of a few hundred bytes: they run on a thread whose stack is
// sized from the ply capacity (the longest length, 60000 plies, takes about
// 67 MiB, most of it never touched), so that neither a deep helpmate nor the
// user's stack limit (ulimit -s) can overflow it.
constexpr size_t SEARCH_STACK_BASE = (size_t)8 << 20;
constexpr size_t SEARCH_STACK_PER_PLY = 1024;
static char search_signal_stack[1 << 16];

struct SearchRun {
  bool best_play;
  sigset_t signal_mask;
};

// The thread's own signal stack is handed back before it ends: whoever set
// the one before it (the sanitizers' runtime does) frees that one at exit.
static void* search_thread(void* argument) {
  SearchRun* run = static_cast<SearchRun*>(argument);
  stack_t stack = {}, before = {};
  stack.ss_sp = search_signal_stack;
  stack.ss_size = sizeof search_signal_stack;
  sigaltstack(&stack, &before);
  pthread_sigmask(SIG_SETMASK, &run->signal_mask, nullptr);
  run_search_driver(run->best_play);
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
  sigaltstack(&before, nullptr);
  return nullptr;
}

// While the search thread runs, the main thread only waits for it with
// every signal blocked, so that each one reaches the search (its pause
// waits for them).
static void run_on_search_stack(bool best_play) {
  SearchRun run;
  run.best_play = best_play;
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &run.signal_mask);
  pthread_attr_t attr;
  pthread_t thread;
  size_t size = SEARCH_STACK_BASE + (size_t)ply_capacity * SEARCH_STACK_PER_PLY;
  bool started = pthread_attr_init(&attr) == 0 && pthread_attr_setstacksize(&attr, size) == 0 &&
                 pthread_create(&thread, &attr, search_thread, &run) == 0;
  if (started) pthread_join(thread, nullptr);
  pthread_sigmask(SIG_SETMASK, &run.signal_mask, nullptr);
  if (!started) memory_error_exit("探索スタック領域");
}

// The trace ends without the result report.
static void print_trace_end() {
  if (!out_fp) con_printf("\n");
  print_statistics(stdout, -1);
  con_printf("%s", msg(MSG_TRACE_END));
  if (out_fp) {
    out_printf("\n");
    print_statistics(out_fp, -1);
    out_printf("%s", msg(MSG_TRACE_END));
    clear_line_posix();
  }
}

// Times and runs the search and prints the result.
static void run_and_finish() {
  if (max_solutions == 0) {
    con_printf("\n");
    return;
  }
  read_line_before_search();
  cursor_off_posix();
  search_start_time = time(nullptr);
  time_origin = search_start_time - elapsed_seconds;
  watch_interrupt_signal();
  bool best_play = (mate_kind & MATE_BEST_FAMILY) != 0;
  progress_interval = progress_next = best_play ? 5000 : 10000;
  run_on_search_stack(best_play);
  time_origin += console_stopped_seconds();
  elapsed_seconds = time(nullptr) - time_origin;
  end_interrupt_watch();
  if (generated_millions == 0 && generated_count <= 0) generated_count = 1;
  if (trace_level > 0)
    print_trace_end();
  else
    print_final_status();
  html_keep_result();
  print_memory_usage();
  run_line_check();
  html_write_page();
}

// Writes the closing line when the run succeeded, then closes the output
// file (removing it when it stayed empty).
static void finish_output(int ok) {
  if (!out_fp) return;
  if (ok) out_printf("%s", msg(MSG_REPORT_END));
  if (!close_output_file()) {
    con_eprintf(msg(MSG_FAULT_OUTPUT_WRITE));
    exit_program(2);
  }
}

// Reads and solves the one problem of the input stream; 1 on success.
static int solve_problem(FILE* in) {
  if (run_mode == RM_BATCH) {
    store_exe_path();
    run_batch(in);
  }
  if (!load_problem(in)) return 0;
  close_text_file(in);
  run_and_finish();
  return 1;
}

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IONBF, 0);
  signal(SIGINT, SIG_IGN);
  // A console pipe closed by its reader fails the writes instead of
  // killing the run, so that the output file is still finished.
  signal(SIGPIPE, SIG_IGN);
  init_console_posix();
  // The terminal keeps its mode after the process ends, so it is restored
  // at every exit; an output file left empty is removed at every exit.
  atexit(reset_console_posix);
  atexit(close_output_at_exit);
  argc = take_language_option(argc, argv);
  answer_info_request(argc, argv);
  answer_sfen_request(argc, argv);
  answer_summary_request(argc, argv);
  argc = take_jobs_option(argc, argv);
  if (problem_file_count(argc, argv) > 1) {
    store_exe_path();
    run_collection(argc, argv);
  }
  argc = take_format_options(argc, argv);
  check_screen_width();
  con_printf("%s %s - %s\n\n", PROGRAM_NAME, PROGRAM_VERSION, PROGRAM_COPYRIGHT);
  hold_prefaults();
  map_first_node_block();
  prepare_move_tables();
  FILE* in = read_command_line(argc, argv);
  if (!in) con_eprintf("%s", msg(MSG_HELP_USAGE_LINE));
  int ok = in && solve_problem(in);
  finish_output(ok);
  end_run(ok ? 0 : 1);
}
