// Messages of the search and the closing status of a run.
#include "console.h"
#include "counters.h"
#include "messages.h"
#include "outfile.h"
#include "progress.h"
#include "run_state.h"
#include "search.h"

void report_message(const char* text, int erase, int stats_mode, int to_file) {
  if (erase == 1 && stats_mode == 0) {
    erase_eos_posix();
    con_printf("%s", text);
  } else if (stats_mode == 1 || stats_mode == 2) {
    print_statistics(stdout, -1);
    con_printf("\n\n%s", text);
  } else {
    con_printf("%s", text);
  }
  if (to_file != 1 || !out_fp) return;
  if (stats_mode == 1) {
    print_statistics(out_fp, -1);
    out_printf("\n\n%s", text);
  } else {
    out_printf("%s", text);
  }
}

// Best-play is cut short when cooks were counted up to the limit, or when
// the limit left no room for the cook search; the helpmate family stops at
// the limit itself.
const char* status_word() {
  bool limit_reached = solution_count >= max_solutions;
  if (mate_kind & MATE_BEST)
    return (cook_count != 0 && limit_reached) || cooks_unsearched ? msg(MSG_STATUS_COOKS_CUT) : msg(MSG_STATUS_CHECKED);
  return limit_reached ? msg(MSG_STATUS_COOKS_CUT) : msg(MSG_STATUS_FULL_SEARCH);
}

static void final_status_to(FILE* stream) {
  if (solution_count == 0) stream_printf(stream, "%s", msg(MSG_STATUS_NO_MATE));
  if (mate_length == 0) return;
  print_statistics(stream, -1);
  stream_printf(stream, "  %s\n", status_word());
}

void print_final_status() {
  erase_eos_posix();
  final_status_to(stdout);
  if (out_fp) final_status_to(out_fp);
}
