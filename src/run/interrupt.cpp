// Keyboard poll, pause, the stop routine every orderly stop goes through,
// and the texts of dates and durations.
#include "interrupt.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "console.h"
#include "counters.h"
#include "outfile.h"
#include "progress.h"
#include "run_state.h"

unsigned char dancing = 0;

static const char* const STOP_NAMES[] = {"MEMSHORT", "SIGALARM", "SIGINT"};

constexpr int KEY_CTRL_C = 3;
constexpr int KEY_CTRL_S = 19;

// Reads every further key already waiting, so only the first one acts.
static void drop_waiting_keys() {
  while (console_key_waiting()) console_read_key();
}

int poll_keys() {
  if (!console_key_waiting()) return 0;
  int key = console_read_key();
  drop_waiting_keys();
  if (key == KEY_CTRL_C) {
    con_eprintf("^C\n");
    interrupt_stop(STOP_SIGINT);
  }
  if (key == KEY_CTRL_S) {
    pause_search();
    return 1;
  }
  if (key == 'D' || key == 'd') {
    clear_line_posix();
    if (dancing == 1) {
      con_printf("key-[D]: dancing OFF...\n");
      dancing = 0;
    } else {
      con_printf("key-[D]: dancing ON...\n");
      dancing = 1;
    }
    return 1;
  }
  return 0;
}

void pause_search() {
  time_t t0 = time(nullptr);
  con_printf("\n一時停止 %s...\n", time_text(t0, 0));
  int key;
  do {
    sleep(10);
    key = console_read_key();
    drop_waiting_keys();
    if (key == KEY_CTRL_C) {
      con_eprintf("^C\n");
      interrupt_stop(STOP_SIGINT);
    }
  } while (key != KEY_CTRL_S && key >= 0);
  time_t d = time(nullptr) - t0;
  con_printf("停止時間 %s...\n", time_text(d, 1));
  time_origin += d;
}

void interrupt_stop(int reason) {
  signal(SIGINT, SIG_IGN);
  print_statistics(stdout, -1);
  const char* name = STOP_NAMES[reason];
  con_printf("\n\n●シグナル受信 - %s...\n●中断...\n\n", name);
  if (out_fp) {
    print_statistics(out_fp, -1);
    out_printf("\n\n●シグナル受信 - %s...\n●中断...\n\n", name);
  }
  if (generated_millions != 0 || generated_count > 0 || seq_to != 0) print_memory_usage();
  exit_program(9);
}

const char* time_text(time_t value, int form) {
  static char text[64];
  if (form == 0) {
    static const char* const MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char std_form[32];
    // The standard text form: "Www Mmm dd hh:mm:ss yyyy\n".
    strncpy(std_form, ctime(&value), sizeof std_form - 1);
    std_form[sizeof std_form - 1] = 0;
    int month = 0;
    for (int i = 0; i < 12; i++)
      if (strncmp(std_form + 4, MONTHS[i], 3) == 0) month = i + 1;
    int day = 0, year = 0;
    char clock[9] = {0};
    sscanf(std_form + 8, "%d %8s %d", &day, clock, &year);
    snprintf(text, sizeof text, "%s %d-%02d-%02d", clock, year, month, day);
    return text;
  }
  long h = value / 3600, m = (value / 60) % 60, s = value % 60;
  if (h >= 1)
    snprintf(text, sizeof text, "%ld時間%02ld分%02ld秒", h, m, s);
  else if (m >= 1)
    snprintf(text, sizeof text, "%ld分%02ld秒", m, s);
  else
    snprintf(text, sizeof text, "%ld秒", s);
  return text;
}
