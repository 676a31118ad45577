// Keyboard poll, pause, the stop routine every orderly stop goes through,
// the interrupt signal during the search, and the texts of dates and
// durations.
#include "interrupt.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <unistd.h>

#include "batch.h"
#include "console.h"
#include "html_report.h"
#include "json_report.h"
#include "counters.h"
#include "messages.h"
#include "outfile.h"
#include "progress.h"
#include "run_state.h"


static const char* const STOP_NAMES[] = {"MEMSHORT", "SIGALARM", "SIGINT", "SIGTERM", "SIGHUP"};
static const char* const STOP_VERDICTS[] = {"memory-limit", "time-limit", "interrupted", "interrupted",
                                            "interrupted"};

constexpr int KEY_CTRL_C = 3;
constexpr int KEY_CTRL_S = 19;
constexpr int KEY_CTRL_Z = 26;

constexpr unsigned PAUSE_SLEEP_SECONDS = 10;

// The signals that stop a search in order, with their stop reasons; the
// actions they had before the search are put back after it.
static const int WATCHED_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
static const StopReason WATCHED_REASONS[] = {STOP_SIGINT, STOP_SIGTERM, STOP_SIGHUP};
constexpr int WATCHED_COUNT = 3;
static struct sigaction unwatched_actions[WATCHED_COUNT];
static bool watching = false;

// Set by the signal handler to the signal's place in WATCHED_SIGNALS plus
// one, read by the call-out and the pause.
static volatile sig_atomic_t interrupt_recorded = 0;

static void record_interrupt(int sig) {
  for (int i = 0; i < WATCHED_COUNT; i++)
    if (WATCHED_SIGNALS[i] == sig) interrupt_recorded = i + 1;
}

// The interrupt signal is ignored outside the search; the other two keep
// what they had, so that one the process was told to ignore (nohup) stays
// ignored.
void watch_interrupt_signal() {
  interrupt_recorded = 0;
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = record_interrupt;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int i = 0; i < WATCHED_COUNT; i++) {
    sigaction(WATCHED_SIGNALS[i], nullptr, &unwatched_actions[i]);
    if (WATCHED_SIGNALS[i] != SIGINT && unwatched_actions[i].sa_handler == SIG_IGN) continue;
    sigaction(WATCHED_SIGNALS[i], &action, nullptr);
  }
  watching = true;
}

static void unwatch_signals() {
  signal(SIGINT, SIG_IGN);
  if (!watching) return;
  watching = false;
  for (int i = 1; i < WATCHED_COUNT; i++) sigaction(WATCHED_SIGNALS[i], &unwatched_actions[i], nullptr);
}

// A console that can no longer be written loses nothing while an output
// file takes the report; without one the run ends here.
static void stop_if_console_lost() {
  if (!console_output_failed() || out_fp) return;
  report_console_failure();
  exit_program(6);
}

void stop_if_interrupted() {
  time_origin += console_stopped_seconds();
  if (interrupt_recorded) interrupt_stop(WATCHED_REASONS[interrupt_recorded - 1]);
  stop_if_console_lost();
}

void end_interrupt_watch() {
  unwatch_signals();
  stop_if_interrupted();
}

void report_console_failure() {
  if (console_output_failed()) con_eprintf(msg(MSG_FAULT_CONSOLE_WRITE));
}

// Ctrl+Z typed at the terminal stops the whole job, as the terminal itself
// would with the raw mode off.
static void stop_job() { kill(0, SIGTSTP); }

[[noreturn]] static void stop_by_ctrl_c() {
  con_eprintf("^C\n");
  tell_batch_parent_of_ctrl_c();
  interrupt_stop(STOP_SIGINT);
}

static void toggle_dancing() {
  clear_line_posix();
  if (dancing == 1) {
    con_printf("key-[D]: dancing OFF...\n");
    dancing = 0;
  } else {
    con_printf("key-[D]: dancing ON...\n");
    dancing = 1;
  }
}

// Only the first of the keys waiting acts; the others are dropped.
static int act_on_keys() {
  if (!console_key_waiting()) return 0;
  int key = console_read_key();
  while (console_key_waiting()) console_read_key();
  if (key == KEY_CTRL_C) stop_by_ctrl_c();
  if (key == KEY_CTRL_Z) {
    stop_job();
    return 1;
  }
  if (key == KEY_CTRL_S) {
    pause_search();
    return 1;
  }
  if (key == 'D' || key == 'd') {
    toggle_dancing();
    return 1;
  }
  return 0;
}

// The time stopped by job control, Ctrl+Z among the keys included, is
// taken out before the call-out reads the clock.
int poll_keys() {
  int acted = act_on_keys();
  time_origin += console_stopped_seconds();
  return acted;
}

// Waits until a key can be read. The watched signals are blocked outside
// ppoll, so that one arriving just before the wait still ends it.
static void wait_for_key() {
  sigset_t blocked, previous;
  sigemptyset(&blocked);
  for (int sig : WATCHED_SIGNALS) sigaddset(&blocked, sig);
  sigprocmask(SIG_BLOCK, &blocked, &previous);
  struct pollfd input = {STDIN_FILENO, POLLIN, 0};
  bool waiting = true;
  while (waiting && !interrupt_recorded)
    waiting = ppoll(&input, 1, nullptr, &previous) < 0 && errno == EINTR;
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  stop_if_interrupted();
}

// One wake-up of the pause: sleep, wait for a key, read every key typed.
// A Ctrl+C among them stops the run, wherever it stands. Returns true
// when the pause ends: the first key is Ctrl+S, or no key can arrive any more.
static bool pause_wake_up() {
  sleep(PAUSE_SLEEP_SECONDS);
  stop_if_interrupted();
  wait_for_key();
  int key = console_read_key();
  bool ctrl_c = key == KEY_CTRL_C;
  while (console_key_waiting()) ctrl_c = console_read_key() == KEY_CTRL_C || ctrl_c;
  if (ctrl_c) stop_by_ctrl_c();
  if (key == KEY_CTRL_Z) stop_job();
  return key == KEY_CTRL_S || key < 0;
}

// A stop by job control during the pause is part of the pause.
void pause_search() {
  time_origin += console_stopped_seconds();
  time_t t0 = time(nullptr);
  con_printf(msg(MSG_PAUSE_BEGIN), time_text(t0, 0));
  bool resumed = !console_keys_available();
  while (!resumed) resumed = pause_wake_up();
  console_stopped_seconds();
  // A clock set back during the pause counts as no pause.
  time_t d = time(nullptr) - t0;
  if (d < 0) d = 0;
  con_printf(msg(MSG_PAUSE_LENGTH), time_text(d, 1));
  time_origin += d;
}

void interrupt_stop(StopReason reason) {
  unwatch_signals();
  print_statistics(stdout, -1);
  const char* name = STOP_NAMES[reason];
  json_note_stop(STOP_VERDICTS[reason]);
  con_printf(msg(MSG_STOP_SIGNAL), name);
  if (out_fp) {
    print_statistics(out_fp, -1);
    out_printf(msg(MSG_STOP_SIGNAL), name);
  }
  if (generated_millions != 0 || generated_count > 0 || seq_to != 0) print_memory_usage();
  if (search_start_time != 0) html_write_stopped_page(name);
  exit_program(9);
}

// "hh:mm:ss yyyy-mm-dd" from the standard text form of the calendar time,
// "Www Mmm dd hh:mm:ss yyyy\n"; a time that has no such form (a year out
// of range) is written as its count of seconds.
static void date_text(time_t value, char* text, size_t size) {
  static const char* const MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char standard[64];
  if (!ctime_r(&value, standard)) {
    snprintf(text, size, "%lld", (long long)value);
    return;
  }
  int month = 0;
  for (int i = 0; i < 12 && month == 0; i++)
    if (strncmp(standard + 4, MONTHS[i], 3) == 0) month = i + 1;
  int day = 0;
  long long year = 0;
  char clock[9] = "";
  sscanf(standard + 8, "%d %8s %lld", &day, clock, &year);
  snprintf(text, size, "%s %lld-%02d-%02d", clock, year, month, day);
}

static void duration_text(time_t seconds, char* text, size_t size) {
  long long h = seconds / 3600, m = (seconds / 60) % 60, s = seconds % 60;
  if (h >= 1)
    snprintf(text, size, msg(MSG_DURATION_HOURS), h, m, s);
  else if (m >= 1)
    snprintf(text, size, msg(MSG_DURATION_MINUTES), m, s);
  else
    snprintf(text, size, msg(MSG_DURATION_SECONDS), s);
}

const char* time_text(time_t value, int form) {
  static char text[64];
  if (form == 0)
    date_text(value, text, sizeof text);
  else
    duration_text(value, text, sizeof text);
  return text;
}
