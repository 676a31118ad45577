// Printing of solutions: the diagram pair, the heading, the move list and
// the long move list, and the immediate output of a helpmate solution.
#include "solution.h"

#include <cstring>
#include <ctime>

#include "console.h"
#include "counters.h"
#include "escape.h"
#include "json_report.h"
#include "html_report.h"
#include "messages.h"
#include "notation.h"
#include "outfile.h"
#include "progress.h"
#include "workareas.h"
#include "report.h"
#include "run_state.h"
#include "search.h"
#include "usi.h"

namespace {

constexpr int ML_LINE_BYTES = 72;
constexpr int ML_LINE_MOVES = 8;

// The heading of the move list: 早詰 for a line shorter than the problem
// while no cook was counted, 余詰 for a best-play line once cooks were.
const char* heading_of(const Position* final_position) {
  if (final_position->ply < first_length && cook_count == 0) return msg(MSG_REMARK_SHORTER_HEADING);
  if (cook_count != 0 && (mate_kind & MATE_BEST)) return msg(MSG_REMARK_COOK_HEADING);
  return "";
}

// Writes the text line by line.
void write_lines(const char* text, FILE* stream) {
  while (*text) {
    const char* end = strchr(text, '\n');
    if (!end) end = text + strlen(text);
    stream_printf(stream, "%.*s\n", (int)(end - text), text);
    text = *end ? end + 1 : end;
  }
}

// Bytes a short move text took; the problem position and unprintable
// moves take none.
int appended_move(int ply, char* at) {
  const int written = move_text_short(path_positions[ply], at);
  if (written <= 0) {
    *at = '\0';
    return 0;
  }
  return written;
}

void check_stream(FILE* stream) {
  if (!ferror(stream)) return;
  con_eprintf(msg(MSG_FAULT_OUTPUT_WRITE));
  exit_program(2);
}

// Every position of the line gets the printed-line mark, up to the full
// length, a null entry or the end mark of the search.
void mark_printed_line() {
  for (int k = 0; k <= mate_length; k++) {
    Position* q = path_positions[k];
    if (!q || (q->mover & MOVER_MARK)) return;
    q->last_move.order_class |= OC_LINE_PRINTED;
  }
}

void print_found_solution(Position* final_position) {
  json_note_line(final_position);
  html_add_line(final_position);
  elapsed_seconds = time(nullptr) - time_origin;
  print_statistics(stdout, -1);
  con_printf("\n\n");
  final_diagram = *final_position;
  print_solution_to(final_position, stdout);
  if (!out_fp) return;
  print_statistics(out_fp, -1);
  out_printf("\n\n");
  print_solution_to(final_position, out_fp);
  fflush(out_fp);
}

}  // namespace

void print_move_list(const Position* final_position, FILE* stream) {
  char* text = move_list_buffer;
  size_t n = strlen(text);
  const int plies = final_position->ply;
  int width = 0, moves = 0;
  for (int j = 1; j <= plies; j++) {
    const int b = appended_move(j, text + n);
    width += b;
    if (j > 1 && (width > ML_LINE_BYTES || moves >= ML_LINE_MOVES)) {
      text[n - 1] = '\n';
      moves = 0;
      width = b;
    }
    n += b;
    text[n++] = ' ';
    width++;
    moves++;
  }
  char count[32];
  format_count(0, plies, count);
  const int closing = snprintf(text + n, SHORT_TEXT_SIZE, msg(plies == 1 ? MSG_LIST_CLOSING_ONE : MSG_LIST_CLOSING), count);
  if (plies > 0 && width + closing > ML_LINE_BYTES) text[n - 1] = '\n';
  n += closing;
  text[n++] = '\n';
  text[n] = '\0';
  write_lines(text, stream);
  stream_printf(stream, "\n");
  text[0] = '\0';
}

void print_long_move_list(const Position* final_position, FILE* stream) {
  const int plies = final_position->ply;
  for (int i = 1; i <= plies; i++) {
    char text[LONG_TEXT_SIZE] = {0};
    move_text_long(path_positions[i], text);
    stream_printf(stream, i == plies ? msg(MSG_LIST_LONG_LAST) : "%s\n", text);
  }
  stream_printf(stream, "\n");
}

void print_solution_to(const Position* final_position, FILE* stream) {
  if (final_position->ply == 0) {
    stream_printf(stream, "%s", msg(MSG_LIST_NO_MOVES));
    return;
  }
  start_diagram = *path_positions[0];
  diagram_pair_mode = 1;
  print_board_diagram(&final_diagram, stream);
  diagram_pair_mode = 0;
  strcpy(move_list_buffer, heading_of(final_position));
  print_move_list(final_position, stream);
  if (long_move_list) print_long_move_list(final_position, stream);
  if (usi_output) print_usi_lines(final_position, stream);
  check_stream(stream);
}

void print_solution(const Position* final_position) {
  json_note_line(final_position);
  html_add_line(final_position);
  final_diagram = *final_position;
  if (out_fp) {
    print_solution_to(final_position, out_fp);
    fflush(out_fp);
  }
  print_solution_to(final_position, stdout);
}

void print_solution_found(Position* final_position) {
  solution_count++;
  final_position->last_move.order_class |= OC_SOLUTION_END;
  if (trace_level > 0) {
    print_listing_result(final_position, msg(MSG_TRACE_MATE));
  } else {
    print_found_solution(final_position);
    if (solution_count < max_solutions)
      print_statistics(stdout, -1);
    else
      con_eprintf(msg(MSG_NEWS_SOLUTION_LIMIT));
  }
  if (escape_table_flags & ET_AFTER_EITHER) mark_printed_line();
}
