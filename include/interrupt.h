// Keyboard control, pause, the progress call-out and the orderly stop of a
// search.
#pragma once

#include <ctime>

enum StopReason {
  STOP_MEMSHORT = 0,
  STOP_SIGALARM = 1,
  STOP_SIGINT = 2,
  STOP_SIGTERM = 3,
  STOP_SIGHUP = 4
};

// Called by the search each time the visit or expansion count reaches
// progress_next: the interrupt signal, the keys and the time limit, then the
// statistics line redrawn.
void progress_callout();
// The call-out of a phase between its searches: keys, interrupt and time
// limit at once, the statistics line at most as often as the call-outs
// redraw it; the expansion interval stays as it is.
void progress_checkpoint();

// Acts on the first key waiting (Ctrl+C, Ctrl+S, D); 1 when it acted.
int poll_keys();
// Blocks until Ctrl+S is typed again; the paused time is not search time.
void pause_search();
// Statistics, the stop message and the memory summary, then exit code 9.
[[noreturn]] void interrupt_stop(StopReason reason);
// Form 0: "hh:mm:ss yyyy-mm-dd" of a calendar time; form 1: a duration in
// seconds as "%d時間%02d分%02d秒", "%d分%02d秒" or "%d秒".
const char* time_text(time_t value, int form);

// The interrupt, termination and hang-up signals during the search: the
// handler only records them, and stop_if_interrupted (called by the
// progress call-out and the pause) turns a recorded signal into
// interrupt_stop with its name. The call-out also counts the time stopped
// by job control as paused, and ends a run whose console can no longer be
// written when no output file takes the report.
void watch_interrupt_signal();
void stop_if_interrupted();
// Ignores the interrupt signal again and gives the other two back their
// actions; one recorded after the last call-out stops the run here.
void end_interrupt_watch();
// The message for a console that could not be written, when that happened.
void report_console_failure();
