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
    .progress = progress_callout,
    .checkpoint = progress_checkpoint,
    .statistics = statistics_now,
    .message = report_message,
    .trace_node = trace_node,
    .trace_mark = trace_mark,
    .trace_children = trace_children,
    .listing_line = print_listing_line,
    .listing_mate = print_listing_mate,
    .help_solution = print_solution_found,
    .solutions = output_solutions,
    .remarks = print_remarks,
    .forget_solutions = free_solution_tree,
    .table_grew = report_table_growth,
    .table_reclaimed = report_table_reclaim,
};

const OptionLineHandlers option_line_handlers = {
    .e = option_e,
    .h = option_h,
    .l = option_l,
    .t = option_t,
    .x = option_x,
    .output = open_output_line,
};
