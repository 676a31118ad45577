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

#include "console.h"
#include "json_report.h"
#include "counters.h"
#include "outfile.h"
#include "progress.h"
#include "run_state.h"

unsigned char dancing = 0;

static const char* const STOP_NAMES[] = {"MEMSHORT", "SIGALARM", "SIGINT"};
static const char* const STOP_VERDICTS[] = {"memory-limit", "time-limit", "interrupted"};

constexpr int KEY_CTRL_C = 3;
constexpr int KEY_CTRL_S = 19;

constexpr unsigned PAUSE_SLEEP_SECONDS = 10;

// Set by the signal handler, read by the call-out and the pause.
static volatile sig_atomic_t interrupt_recorded = 0;

static void record_interrupt(int) { interrupt_recorded = 1; }

void watch_interrupt_signal() {
  interrupt_recorded = 0;
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = record_interrupt;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
}

void stop_if_interrupted() {
  if (interrupt_recorded) interrupt_stop(STOP_SIGINT);
}

void end_interrupt_watch() {
  signal(SIGINT, SIG_IGN);
  stop_if_interrupted();
}

[[noreturn]] static void stop_by_ctrl_c() {
  con_eprintf("^C\n");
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
int poll_keys() {
  if (!console_key_waiting()) return 0;
  int key = console_read_key();
  while (console_key_waiting()) console_read_key();
  if (key == KEY_CTRL_C) stop_by_ctrl_c();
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

// Waits until a key can be read. The interrupt signal is blocked outside
// ppoll, so that one arriving just before the wait still ends it.
static void wait_for_key() {
  sigset_t blocked, previous;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGINT);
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
  return key == KEY_CTRL_S || key < 0;
}

void pause_search() {
  time_t t0 = time(nullptr);
  con_printf("\n一時停止 %s...\n", time_text(t0, 0));
  bool resumed = !console_is_terminal();
  while (!resumed) resumed = pause_wake_up();
  // A clock set back during the pause counts as no pause.
  time_t d = time(nullptr) - t0;
  if (d < 0) d = 0;
  con_printf("停止時間 %s...\n", time_text(d, 1));
  time_origin += d;
}

void interrupt_stop(StopReason reason) {
  signal(SIGINT, SIG_IGN);
  print_statistics(stdout, -1);
  const char* name = STOP_NAMES[reason];
  json_note_stop(STOP_VERDICTS[reason]);
  con_printf("\n\n●シグナル受信 - %s...\n●中断...\n\n", name);
  if (out_fp) {
    print_statistics(out_fp, -1);
    out_printf("\n\n●シグナル受信 - %s...\n●中断...\n\n", name);
  }
  if (generated_millions != 0 || generated_count > 0 || seq_to != 0) print_memory_usage();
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
    snprintf(text, size, "%lld時間%02lld分%02lld秒", h, m, s);
  else if (m >= 1)
    snprintf(text, size, "%lld分%02lld秒", m, s);
  else
    snprintf(text, size, "%lld秒", s);
}

const char* time_text(time_t value, int form) {
  static char text[64];
  if (form == 0)
    date_text(value, text, sizeof text);
  else
    duration_text(value, text, sizeof text);
  return text;
}
