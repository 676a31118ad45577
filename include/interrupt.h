// Keyboard control, pause and the orderly stop of a search.
#pragma once

#include <ctime>

enum StopReason { STOP_MEMSHORT = 0, STOP_SIGALARM = 1, STOP_SIGINT = 2 };

extern unsigned char dancing;

int poll_keys();
void pause_search();
[[noreturn]] void interrupt_stop(int reason);
const char* time_text(time_t value, int form);
