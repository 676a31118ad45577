// The search's call-outs, filled with the report's routines and the run's
// own progress call-out (the keys, the interrupt signal and the time limit),
// and the reader's option-line handlers.
#include "callouts.h"

#include <ctime>

#include "interrupt.h"
#include "options.h"
#include "progress.h"
#include "reader.h"
#include "run_state.h"
#include "solution.h"
#include "tree.h"

// The interrupt signal and the keys, then the time limit; 1 when a key asked
// for the statistics line.
static int keys_and_time() {
  stop_if_interrupted();
  int key = poll_keys();
  elapsed_seconds = time(nullptr) - time_origin;
  if (time_limit > 0 && elapsed_seconds > time_limit) interrupt_stop(STOP_SIGALARM);
  return key;
}

void progress_callout() { redraw_progress(keys_and_time()); }

void progress_checkpoint() { redraw_checkpoint(keys_and_time()); }

static void statistics_now(FILE* stream) { print_statistics(stream, -1); }

const SearchCallouts search_callouts = {
    progress_callout,     progress_checkpoint, statistics_now,       report_message,
    trace_node,           trace_mark,          trace_children,       print_listing_line,
    print_listing_mate,   print_solution_found, output_solutions,    print_remarks,
    free_solution_tree,   report_table_growth, report_table_reclaim,
};

const OptionLineHandlers option_line_handlers = {
    option_e, option_h, option_l, option_t, option_x, open_output_line,
};
