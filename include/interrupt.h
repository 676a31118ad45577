// Keyboard control, pause and the orderly stop of a search.
#pragma once

#include <ctime>

enum StopReason { STOP_MEMSHORT = 0, STOP_SIGALARM = 1, STOP_SIGINT = 2 };

// 1 while the progress call-out shows the current line with its board.
extern unsigned char dancing;

// Acts on the first key waiting (Ctrl+C, Ctrl+S, D); 1 when it acted.
int poll_keys();
// Blocks until Ctrl+S is typed again; the paused time is not search time.
void pause_search();
// Statistics, the stop message and the memory summary, then exit code 9.
[[noreturn]] void interrupt_stop(StopReason reason);
// Form 0: "hh:mm:ss yyyy-mm-dd" of a calendar time; form 1: a duration in
// seconds as "%d時間%02d分%02d秒", "%d分%02d秒" or "%d秒".
const char* time_text(time_t value, int form);

// The interrupt signal during the search: the handler only records it, and
// stop_if_interrupted (called by the progress call-out and the pause) turns
// a recorded signal into interrupt_stop (STOP_SIGINT).
void watch_interrupt_signal();
void stop_if_interrupted();
// Ignores the signal again; one recorded after the last call-out stops the
// run here.
void end_interrupt_watch();
