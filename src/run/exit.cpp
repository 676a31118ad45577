// The exit routine and the report of a failed work-area allocation.
#include <cstdlib>

#include "console.h"
#include "interrupt.h"
#include "json_report.h"
#include "messages.h"
#include "run_state.h"

void exit_program(int code) {
  cursor_on_posix();
  std::exit(finish_result(code));
}

static void memory_message(const char* area, const char* detail) {
  if (time_origin > 0) con_eprintf("\n\n");
  if (detail)
    con_eprintf(msg(MSG_FAULT_MEMORY_DETAIL), area, detail);
  else
    con_eprintf(msg(MSG_FAULT_MEMORY), area);
}

void memory_error_exit(const char* area) {
  memory_message(area, nullptr);
  interrupt_stop(STOP_MEMSHORT);
}

void memory_error_exit(const char* area, const char* detail) {
  memory_message(area, detail);
  interrupt_stop(STOP_MEMSHORT);
}
