// The printed report: problem header, option summary, captions and board
// diagrams. Every text goes to the console or the output file by stream.
#include "report.h"

#include <cstring>
#include <ctime>

#include "board.h"
#include "messages.h"
#include "notation.h"
#include "outfile.h"
#include "pieces.h"
#include "progress.h"
#include "run_state.h"
#include "sjis.h"
#include "textfile.h"
#include "workareas.h"

// The two boards of the pair diagram. print_pair_diagram gets its left board as an argument but
// reads start_diagram directly for the right one, so both must be filled before a solution is
// printed.
Position final_diagram, start_diagram;
// Nonzero only while print_solution_to prints its diagram. If it stayed set, the header and the
// progress display would print their single positions beside start_diagram.
int diagram_pair_mode = 0;

const char* const FILE_HEADER = "    ｃ ｂ ａ ９ ８ ７ ６ ５ ４ ３ ２ １";
static const char* const FRAME = "  +------------------------------------+";
// Lacks the closing corner, which print_pair_diagram adds only where the right-hand edge fits.
static const char* const OPEN_FRAME = "  +------------------------------------";
const char* const RANK_LABELS[12] = {"一", "二", "三", "四", "五", "六",
                                            "七", "八", "九", "Ａ", "Ｂ", "Ｃ"};

// The English diagram: USI files and ranks, each label in the two columns
// the Japanese label takes, so that the lines keep their widths.
static const char* const FILE_HEADER_EN = "    12 11 10  9  8  7  6  5  4  3  2  1";
static const char* const RANK_LABELS_EN[12] = {" a", " b", " c", " d", " e", " f",
                                               " g", " h", " i", " j", " k", " l"};

// The widest row is that of the pair diagram: labels of 2 columns, cells of 3 and four bars give
// 2+1+36+1+2+1+36+1+2 = 82 columns.
constexpr int LINE_SIZE = 128;

static bool english_diagram() { return ui_language == LANG_EN; }
const char* diagram_file_header() { return english_diagram() ? FILE_HEADER_EN : FILE_HEADER; }
const char* diagram_rank_label(int rank) {
  return english_diagram() ? RANK_LABELS_EN[rank] : RANK_LABELS[rank];
}
// A null result stands for a cell without text; append_cells turns it into blanks.
static const char* diagram_cell_text(uint8_t cell) {
  return english_diagram() ? english_cell_text(cell) : cell_text[cell];
}

// ---- Header ----------------------------------------------------------------

// The first line of a problem in the output file: program, version and date.
static void print_date_line() {
  time_t now = time(nullptr);
  // ctime ends its text with a newline of its own, so the one in the format leaves an empty line
  // below the date.
  out_printf("%s %s - %s\n", PROGRAM_NAME, PROGRAM_VERSION, ctime(&now));
  if (verbose_level >= 1) {
    memory_report(out_fp);
    out_printf("\n");
  }
}

char warning_lines[WARNING_SLOTS][WARNING_TEXT_SIZE];
// Index of the last warning, hence -1 for none. It goes on counting when the slots are full, so
// readers must cap it.
int warning_count = -1;
int warning_printed = 0;

void store_warning(const char* text) {
  warning_count++;
  if (warning_count >= WARNING_SLOTS) return;
  size_t limit = WARNING_TEXT_SIZE - 1;
  size_t len = strlen(text);
  // The text is in a two-byte code: when the last byte that fits is the lead of a character, the
  // cut falls one byte earlier so that no half character is stored.
  if (len > limit) len = is_lead_position(text, limit - 1) == 1 ? limit - 1 : limit;
  memcpy(warning_lines[warning_count], text, len);
  warning_lines[warning_count][len] = 0;
}

static void print_warning_lines(FILE* stream) {
  // Turns the index into a count: -1 gives 0, and anything past the last slot gives WARNING_SLOTS.
  int stored = warning_count + 1 < WARNING_SLOTS ? warning_count + 1 : WARNING_SLOTS;
  for (int i = 0; i < stored; i++) {
    stream_printf(stream, "%s\n", warning_lines[i]);
    warning_printed = 1;
  }
  // Tests the flag, not the count; nothing here clears it.
  if (warning_printed) stream_printf(stream, "\n");
}

// The order of the calls is the layout of the header. Each optional part brings its own blank
// line, so a missing part leaves no gap. path_positions[0] must already hold the problem position.
void print_report_header(FILE* stream) {
  if (stream == out_fp) print_date_line();
  if (print_option_summary(stream) > 0) stream_printf(stream, "\n");
  print_warning_lines(stream);
  if (problem_title[0]) stream_printf(stream, "%s\n\n", problem_title);
  print_problem_caption(stream);
  print_board_diagram(path_positions[0], stream);
}

// ---- Option summary --------------------------------------------------------

// One summary line: "/" and the letter, then items separated by ",".
struct SummaryLine {
  char text[LINE_SIZE];
  // Decides both whether the next item needs a comma and whether the line is printed at all.
  int items;
};

static void start_line(SummaryLine* line, char letter) {
  snprintf(line->text, sizeof line->text, "/%c", letter);
  line->items = 0;
}

// With 5 solutions and a limit of 7200 seconds, "/L" grows to "/L5" and then to "/L5,T=2H". An
// item that does not fit is cut at the end of the buffer.
static void add_item(SummaryLine* line, const char* item) {
  size_t used = strlen(line->text);
  snprintf(line->text + used, sizeof line->text - used, "%s%s", line->items ? "," : "", item);
  line->items++;
}

// Prints the line when it holds an item; returns 1 when printed.
static int finish_line(FILE* stream, const SummaryLine* line) {
  if (line->items == 0) return 0;
  stream_printf(stream, "%s\n", line->text);
  return 1;
}

static int print_limit_line(FILE* stream) {
  SummaryLine line;
  char item[32];
  start_line(&line, 'L');
  // A limit of 10 is taken as the ordinary case and not shown.
  if (max_solutions != 10) {
    snprintf(item, sizeof item, "%d", max_solutions);
    add_item(&line, item);
  }
  if (time_limit > 0) {
    // Whole hours are printed as hours, everything else as minutes: 7200 gives T=2H, 5400 gives
    // T=90M. Seconds beyond a full minute are dropped.
    if (time_limit % 3600 == 0)
      snprintf(item, sizeof item, "T=%dH", time_limit / 3600);
    else
      snprintf(item, sizeof item, "T=%dM", time_limit / 60);
    add_item(&line, item);
  }
  return finish_line(stream, &line);
}

static int print_extension_line(FILE* stream) {
  SummaryLine line;
  start_line(&line, 'E');
  if (nsam) add_item(&line, "NSAM");
  if (nssm) add_item(&line, "NSSM");
  if (lion_rules == &RULES_LISHOGI) add_item(&line, "R=LISHOGI");
  return finish_line(stream, &line);
}

// A hint cancelled at set-up (its square reset to none) is not shown.
static int print_hint_line(FILE* stream) {
  SummaryLine line;
  char item[64];
  start_line(&line, 'H');
  if ((h_flags & HF_YGG) && goal_square < BOARD_SQUARES) {
    // Squares are written with one digit for each coordinate, counted from 1 in hexadecimal: lower
    // case for the first, upper case for the second, as in the Japanese diagram's labels. Square
    // 118 gives 118/12+1 = 10 and 118%12+1 = 11, so "aB".
    snprintf(item, sizeof item, "%s=%x%X", "YGG", goal_square / 12 + 1, goal_square % 12 + 1);
    add_item(&line, item);
  }
  // Both squares must be on the board; if either was reset, the whole item is left out.
  if ((h_flags & HF_YMP) && ymp_from < BOARD_SQUARES && ymp_to < BOARD_SQUARES) {
    snprintf(item, sizeof item, "%s=(%x%X,%x%X,%d,%d)", "YMP", ymp_from / 12 + 1,
             ymp_from % 12 + 1, ymp_to / 12 + 1, ymp_to % 12 + 1, ymp_cycle, ymp_margin);
    add_item(&line, item);
  }
  return finish_line(stream, &line);
}

static int print_switch_line(FILE* stream) {
  SummaryLine line;
  start_line(&line, 'X');
  if (escape_table_flags & 0x8) add_item(&line, "A");
  if (total_memory_mode) add_item(&line, "M");
  if (out_utf8) add_item(&line, "U");
  return finish_line(stream, &line);
}

// Returns the number of lines printed, by which print_report_header decides on the blank line
// after them.
int print_option_summary(FILE* stream) {
  int lines = print_limit_line(stream);
  lines += print_extension_line(stream);
  lines += print_hint_line(stream);
  lines += print_switch_line(stream);
  return lines;
}

// ---- Captions --------------------------------------------------------------

void build_rule_caption(char* buffer) {
  const char* quiet = (rule_flags & RULE_QUIET_MOVES) ? msg(MSG_KIND_QUIET_MOVES) : "";
  const char* kind = "";
  // The first matching bit decides, so the order of these tests matters if several are set.
  if (mate_kind & MATE_BEST)
    kind = msg(MSG_KIND_BEST_PLAY);
  else if (mate_kind & MATE_HELP_STALE)
    kind = msg(MSG_KIND_HELPSTALEMATE);
  else if (mate_kind & MATE_HELP)
    kind = msg(MSG_KIND_HELPMATE);
  // The quiet-move wording qualifies the kind, so it is dropped when there is no kind to qualify.
  if (!kind[0]) quiet = "";
  // With sides alternating and the attacker making the last move, an even length means the
  // defender begins: 5 plies start with the attacker, 4 with the defender. A problem without a
  // kind gets no such remark.
  bool defender_first = (mate_kind & MATE_ANY_KIND) && mate_length % 2 == 0;
  sprintf(buffer, msg(MSG_KIND_CAPTION), lion_rules == &RULES_LISHOGI ? msg(MSG_KIND_LISHOGI_RULES) : "",
          (rule_flags & RULE_SEVERAL_ROYALS) ? msg(MSG_KIND_SEVERAL_ROYALS) : "", quiet, kind,
          defender_first ? msg(MSG_KIND_DEFENDER_FIRST) : "");
}

void print_problem_caption(FILE* stream) {
  char caption[LINE_SIZE], count[32];
  build_rule_caption(caption);
  stream_printf(stream, msg(MSG_KIND_LENGTH), caption, format_count(0, mate_length, count));
  if (seq_to != 0) {
    // Without a given start, the sequence begins at the smallest length with the parity of its
    // end: an end of 7 starts at 1, an end of 8 at 2.
    int first = seq_from != 0 ? seq_from : (seq_to % 2 == 1 ? 1 : 2);
    stream_printf(stream, msg(MSG_KIND_SEQUENCE_FROM), format_count(0, first, count));
    stream_printf(stream, msg(MSG_KIND_SEQUENCE_TO), format_count(0, seq_to, count));
  }
  stream_printf(stream, "\n\n");
}

// ---- Board diagrams --------------------------------------------------------

// Appends the twelve cells of a rank, file 12 on the left.
static void append_cells(char* line, const Position* p, int rank) {
  for (int file = BOARD_FILES - 1; file >= 0; file--) {
    const char* text = diagram_cell_text(p->board[square_of(file, rank)]);
    // Three blanks keep the following cells in their columns when a cell has no text.
    strcat(line, text ? text : "   ");
  }
}

static void print_single_diagram(const Position* p, FILE* stream) {
  stream_printf(stream, "%s\n%s\n", diagram_file_header(), FRAME);
  for (int rank = 0; rank < BOARD_RANKS; rank++) {
    char line[LINE_SIZE];
    snprintf(line, sizeof line, "%s|", diagram_rank_label(rank));
    append_cells(line, p, rank);
    stream_printf(stream, "%s|%s\n", line, diagram_rank_label(rank));
  }
  stream_printf(stream, "%s\n%s\n\n", FRAME, diagram_file_header());
}

// The right-hand board's closing edge is left out on a narrow console.
static void print_pair_diagram(const Position* left, FILE* stream) {
  // Leaving out the right edge and its labels shortens the rows from 82 columns to 79. The output
  // file gets the full form whatever the screen width.
  bool wide = stream == out_fp || screen_width >= 84;
  const char* edge = wide ? "+" : "";
  stream_printf(stream, "%s %s\n%s%s%s\n", diagram_file_header(), diagram_file_header(), FRAME, OPEN_FRAME, edge);
  for (int rank = 0; rank < BOARD_RANKS; rank++) {
    char line[LINE_SIZE];
    snprintf(line, sizeof line, "%s|", diagram_rank_label(rank));
    append_cells(line, left, rank);
    // The label between the boards serves both; its two columns match the two blanks at the start
    // of OPEN_FRAME.
    snprintf(line + strlen(line), sizeof line - strlen(line), "|%s|", diagram_rank_label(rank));
    append_cells(line, &start_diagram, rank);
    if (wide) snprintf(line + strlen(line), sizeof line - strlen(line), "|%s", diagram_rank_label(rank));
    stream_printf(stream, "%s\n", line);
  }
  stream_printf(stream, "%s%s%s\n%s %s\n\n", FRAME, OPEN_FRAME, edge, diagram_file_header(), diagram_file_header());
}

void print_board_diagram(const Position* p, FILE* stream) {
  if (!diagram_pair_mode) {
    print_single_diagram(p, stream);
    return;
  }
  // Compares addresses, not contents: a copy of the final position would be printed without the
  // title.
  if (p == &final_diagram) stream_printf(stream, "%s", msg(MSG_DIAGRAM_PAIR_TITLE));
  print_pair_diagram(p, stream);
}
