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

// The area is named by its Japanese name, the catalogue's AREA entries
// give the English one.
static void memory_message(const char* area, const char* detail) {
  const char* name = msg_of_japanese(area, MSG_AREA_HASH_BOARDS, MSG_AREA_INPUT_FILE);
  if (time_origin > 0) con_eprintf("\n\n");
  if (detail)
    con_eprintf(msg(MSG_FAULT_MEMORY_DETAIL), name, detail);
  else
    con_eprintf(msg(MSG_FAULT_MEMORY), name);
}

void memory_error_exit(const char* area) {
  memory_message(area, nullptr);
  interrupt_stop(STOP_MEMSHORT);
}

void memory_error_exit(const char* area, const char* detail) {
  memory_message(area, detail);
  interrupt_stop(STOP_MEMSHORT);
}
