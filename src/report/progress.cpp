// The statistics line, the display of the progress call-out with the
// current line, the memory figures and summary, and the escape tables'
// notices.
#include "progress.h"

#include <ctime>

#include "console.h"
#include "counters.h"
#include "messages.h"
#include "node.h"
#include "notation.h"
#include "outfile.h"
#include "reclaim.h"
#include "report.h"
#include "run_state.h"
#include "workareas.h"

static time_t last_stats_time = 0;
static time_t last_full_display = 0;
static time_t last_dance = 0;
unsigned char dancing = 0;

// Every kind outside the best-play family, a problem without a kind too,
// is searched and counted as the helpmate family.
static bool help_family() { return (mate_kind & MATE_BEST_FAMILY) == 0; }

static unsigned long long mib_rounded_up(unsigned long long bytes) {
  return (bytes + 0xfffff) >> 20;
}

void format_elapsed(char* text, size_t size) {
  const long secs = (long)elapsed_seconds, h = secs / 3600, m = (secs / 60) % 60, s = secs % 60;
  if (h > 0)
    snprintf(text, size, msg(MSG_STATS_HOURS), h, m, s);
  else if (m > 0)
    snprintf(text, size, msg(MSG_STATS_MINUTES), m, s);
  else
    snprintf(text, size, msg(MSG_STATS_SECONDS), s);
}

void print_statistics(FILE* stream, int interval) {
  if (interval >= 0) {
    elapsed_seconds = time(nullptr) - time_origin;
    if (elapsed_seconds - last_stats_time < interval) return;
    last_stats_time = elapsed_seconds;
  }
  bool console = stream == stdout || stream == stderr;
  if (console) erase_eos_posix();
  char time_part[64];
  format_elapsed(time_part, sizeof time_part);
  stream_printf(stream, msg(MSG_STATS_TIME), time_part);
  if (generated_count >= 1000000) {
    int32_t millions = generated_count / 1000000;
    generated_millions += millions;
    generated_count -= millions * 1000000;
    if (help_family()) progress_next -= millions * 1000000;
  }
  char count[48];
  format_count(generated_millions, generated_count, count);
  if (help_family())
    stream_printf(stream, msg(MSG_STATS_VISITED_SOLUTIONS), count, solution_count);
  else if (max_ply_reached < mate_length)
    stream_printf(stream, msg(MSG_STATS_EXPANDED_DEPTH), count, max_ply_reached);
  else
    stream_printf(stream, msg(MSG_STATS_EXPANDED_SOLUTIONS), count, solution_count);
  if (run_mode != RM_IDLE) {
    unsigned long long bytes = (unsigned long long)position_blocks * 10000 * 188 +
                               (unsigned long long)node_blocks * 100000 * 64;
    if (help_family())
      bytes += (escape_entries[0] + escape_entries[1]) * 28 +
               (escape_buckets[0] + escape_buckets[1]) * 8;
    char mb[48];
    stream_printf(stream, "  %sMB", format_count(0, (long)mib_rounded_up(bytes), mb));
  }
}

// Interval step of the call-outs: 5000 expansions for best-play, 10000
// visited nodes for the helpmate family.
static int32_t interval_step() { return help_family() ? 10000 : 5000; }

// Width rules of the current line: a line ends before a move that would
// reach past these columns or after this many moves; the console listing
// ends at its first line end after this many.
constexpr int LINE_WIDTH = 71;
constexpr int LINE_WIDTH_LAST = 74;
constexpr int LINE_MOVES = 8;
constexpr int LINE_ENDS_CONSOLE = 20;

// The last move of the position in short text; empty when it has none.
static int short_text(const Position* p, char* text) {
  int n = move_text_short(p, text);
  if (n > 0) return n;
  text[0] = 0;
  return 0;
}

void print_current_line(FILE* stream) {
  bool console = stream == stdout || stream == stderr;
  int column = 0, on_line = 0, line_ends = 0;
  for (int k = 1; k <= mate_length; k++) {
    const Position* p = path_positions[k];
    if (!p || (k > 1 && (p->mover & MOVER_MARK))) break;
    char text[SHORT_TEXT_SIZE];
    int d = short_text(p, text);
    if (k > 1) {
      int e = column + d;
      if (console && line_ends >= LINE_ENDS_CONSOLE && (e > LINE_WIDTH_LAST || on_line == LINE_MOVES)) {
        if (k < mate_length) stream_printf(stream, " ...");
        break;
      }
      bool wrap = e > LINE_WIDTH || on_line == LINE_MOVES;
      stream_printf(stream, wrap ? "\n" : " ");
      line_ends += wrap;
      on_line = wrap ? 0 : on_line;
      column = wrap ? d : e + 1;
    } else {
      column = d;
    }
    stream_printf(stream, "%s", text);
    on_line++;
  }
  stream_printf(stream, "\n");
}

// Positions on the current line before its end (a null entry or a marked
// position), at most mate_length + 1.
static int current_line_length() {
  int n = 0;
  while (n <= mate_length) {
    const Position* p = path_positions[n + 1];
    if (!p || (p->mover & MOVER_MARK)) break;
    n++;
  }
  return n;
}

// The head line of the display: the ply and its move, for best-play with
// the node's numbers and its thresholds.
static void print_dance_head(int d) {
  char text[SHORT_TEXT_SIZE];
  short_text(path_positions[d], text);
  if (help_family()) {
    con_printf(msg(MSG_DANCE_HEAD), d, text);
    con_printf("\n");
    return;
  }
  char a[32], b[32];
  con_printf(msg(MSG_DANCE_HEAD), d, text);
  con_printf(" (%s, %s)", format_proof_number(path_nodes[d]->pn, a),
             format_proof_number(path_nodes[d]->dn, b));
  con_printf(" [%s, %s]\n", format_proof_number(pn_threshold[d], a),
             format_proof_number(dn_threshold[d], b));
}

// The line under search with its board, at most every ten seconds.
static void show_current_line() {
  if (elapsed_seconds - last_dance < 10) return;
  int n = current_line_length();
  if (n == 0) return;
  clear_line_posix();
  int d = n < mate_length ? n : mate_length;
  print_dance_head(d);
  print_board_diagram(path_positions[d], stdout);
  print_current_line(stdout);
  con_printf("\n");
  last_dance = elapsed_seconds;
}

// After the keys and the time limit of a call-out (key 1: a key asked for
// the statistics line), redraws the statistics line (with the current line while dancing) and
// adapts the interval so that call-outs come every two to three seconds.
void redraw_progress(int key) {
  time_t since = elapsed_seconds - last_full_display;
  if (since < 2) {
    progress_interval += interval_step();
    if (key == 1) print_statistics(stdout, -1);
    progress_next += progress_interval;
    return;
  }
  carriage_return_posix();
  if (dancing == 1) show_current_line();
  print_statistics(stdout, -1);
  if (since >= 3 && progress_interval > interval_step()) progress_interval -= interval_step();
  progress_next += progress_interval;
  last_full_display = elapsed_seconds;
}

void redraw_checkpoint(int key) {
  if (elapsed_seconds - last_full_display < 2) {
    if (key == 1) print_statistics(stdout, -1);
    return;
  }
  carriage_return_posix();
  print_statistics(stdout, -1);
  last_full_display = elapsed_seconds;
}

void print_memory_usage() {
  char a[48], b[48];
  unsigned long long nodes = (unsigned long long)node_blocks * 100000;
  unsigned long long positions = (unsigned long long)position_blocks * 10000;
  con_printf("%s", msg(MSG_MEMORY_HEADING));
  con_printf(msg(MSG_MEMORY_NODES), format_count(0, (long)nodes, a));
  con_printf(msg(MSG_MEMORY_SIZE_END), format_count(0, (long)mib_rounded_up(nodes * 64), b));
  con_printf(msg(MSG_MEMORY_POSITIONS), format_count(0, (long)positions, a));
  con_printf(msg(MSG_MEMORY_SIZE_END), format_count(0, (long)mib_rounded_up(positions * 188), b));
  if (user_memory_limit)
    con_printf(msg(MSG_MEMORY_USER_LIMIT), format_count(0, (long)mib_rounded_up(usable_memory), a));
  if (sweep_count)
    con_printf(msg(MSG_MEMORY_RECLAIMED), format_count(0, sweep_count, a), format_count(0, (long)swept_nodes, b));
  if (mate_kind & MATE_HELP_FAMILY) {
    static constexpr MessageId LABELS[] = {MSG_MEMORY_ATTACKER_ESCAPES, MSG_MEMORY_DEFENDER_ESCAPES};
    for (int t = 0; t < 2; t++) {
      con_printf(msg(LABELS[t]), format_count(0, (long)escape_entries[t], a));
      con_printf(msg(MSG_MEMORY_SIZE), format_count(0, (long)mib_rounded_up(escape_entries[t] * 28), b));
      con_printf(msg(MSG_MEMORY_HEADERS), (unsigned long long)escape_buckets[t]);
      con_printf(msg(MSG_MEMORY_SIZE_END), format_count(0, (long)mib_rounded_up(escape_buckets[t] * 8), b));
    }
  }
  con_printf("\n");
}

constexpr uint64_t MEGABYTE = 1048576;

static void report_figure(FILE* stream, const char* format, uint64_t bytes) {
  char text[48];
  format_count(0, (long)((bytes + MEGABYTE - 1) / MEGABYTE), text);
  stream_printf(stream, format, text);
}

void memory_report(FILE* stream) {
  report_figure(stream, msg(MSG_MEMORY_INSTALLED), installed_memory);
  report_figure(stream, msg(MSG_MEMORY_FREE), free_memory);
  report_figure(stream, user_memory_limit ? msg(MSG_MEMORY_LIMIT_SET) : msg(MSG_MEMORY_LIMIT),
                usable_memory);
}

static constexpr MessageId RECLAIM_NOTICE[2] = {MSG_NEWS_ATTACKER_RECLAIM, MSG_NEWS_DEFENDER_RECLAIM};

void report_table_growth(int) {
  erase_eos_posix();
  print_statistics(stdout, -1);
}

void report_table_reclaim(int table, uint64_t freed, int bound) {
  char count[32];
  erase_eos_posix();
  con_printf(msg(RECLAIM_NOTICE[table]), format_count(0, (long)freed, count), bound);
  print_statistics(stdout, -1);
}
