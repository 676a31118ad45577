// The search trace written into the output file, and the /T listing of the
// search tree.
#include <cstring>

#include "callouts.h"
#include "console.h"
#include "counters.h"
#include "messages.h"
#include "node.h"
#include "notation.h"
#include "outfile.h"
#include "progress.h"
#include "run_state.h"
#include "workareas.h"

// Produces two separate reports on the search. The trace functions write a node, or each of its
// children, to the output file with their numbers, flags and distances, and return at once unless
// the trace bit is set and that file is open. The listing functions ignore the trace bit: they
// build an indented, numbered line for a move or a result and send it to the output file when one
// is open, else to the console. Only the move lines are limited by trace_level.
static constexpr uint16_t DEBUG_TRACE_KEYS = 0x0010;

static bool trace_on() { return (debug_bits & DEBUG_TRACE) && out_fp; }

static const char* node_move_text(const Node* n) { return move_text_trace(&n->move, n->ply); }

void trace_node(const Node* n, const char* label) {
  if (!trace_on()) return;
  int ply = n->ply;
  out_printf(msg(MSG_TRACE_LABEL), label);
  // All four texts are held until the print below, so format_trace_number's results must stay
  // valid over four calls in a row.
  const char* pn = format_trace_number(n->pn);
  const char* dn = format_trace_number(n->dn);
  const char* pt = format_trace_number(pn_threshold[ply]);
  const char* dt = format_trace_number(dn_threshold[ply]);
  int order = n->move.order_class & 0x0f;
  if (n->distance == DISTANCE_UNKNOWN)
    out_printf("% 3d: %-15s (%s,%s) [%s,%s] %d %04x %d\n", ply, node_move_text(n), pn, dn, pt,
               dt, 0, n->flags, order);
  else
    out_printf("% 3d: %-15s (%s,%s) [%s,%s] %d+%d=%d %04x %d\n", ply, node_move_text(n), pn, dn,
               pt, dt, ply, n->distance, ply + n->distance, n->flags, order);
}

void trace_mark(const Node* n, const char* label, int count) {
  if (!trace_on()) return;
  // Two more blanks and a move field two narrower keep the label in the same column in both forms.
  if (count == 1)
    out_printf("  % 3d: %-13s %s\n", n->ply, node_move_text(n), label);
  else
    out_printf("% 3d: %-15s %s\n", n->ply, node_move_text(n), label);
}

static void trace_child(const Node* c) {
  const char* pn = format_trace_number(c->pn);
  const char* dn = format_trace_number(c->dn);
  if (c->distance == DISTANCE_UNKNOWN)
    out_printf("  % 3d: %-13s (%s,%s) %d %04x", c->ply, node_move_text(c), pn, dn, 0, c->flags);
  else
    out_printf("  % 3d: %-13s (%s,%s) %d+%d=%d %04x", c->ply, node_move_text(c), pn, dn, c->ply,
               c->distance, c->ply + c->distance, c->flags);
  if (debug_bits & DEBUG_TRACE_KEYS)
    out_printf(" %08x-%08x %08x-%08x\n", (unsigned)(c->attacker_key >> 32),
               (unsigned)c->attacker_key, (unsigned)(c->defender_key >> 32),
               (unsigned)c->defender_key);
  else
    out_printf("\n");
}

void trace_children(const Node* n) {
  if (!trace_on()) return;
  for (const Node* c = n->first_child; c; c = c->next_sibling) trace_child(c);
}

// The text after the number: the move, or a result label between stars.
static void listing_body(FILE* stream, bool result, const char* text) {
  if (result)
    stream_printf(stream, "*** %s ***\n", text);
  else
    stream_printf(stream, "%s\n", text);
}

// Indentation and number of a listing line in the output file: 2 columns a
// level, as blanks or as tabs of indent_step columns.
static void file_listing(int level, int number, bool result, const char* text) {
  // The indent starts again at 0 every 50 levels, so it is at most 98 columns and fits head with
  // the number.
  int w = 2 * (level % 50);
  char head[128];
  if (indent_step == 0) {
    snprintf(head, sizeof head, "%d", number);
  } else if (w == 0) {
    snprintf(head, sizeof head, "%2d", number);
  } else if (indent_step < 0) {
    snprintf(head, sizeof head, "%*c%2d", w, ' ', number);
  } else {
    int tabs = w / indent_step, rest = w % indent_step;
    // memset leaves no terminator; the snprintf behind the tabs writes it. With indent_step 8,
    // level 5 gives w = 10: one tab and 2 blanks. A rest of 0 needs its own format, as %*c prints
    // a blank even at width 0.
    memset(head, '\t', tabs);
    if (rest == 0)
      snprintf(head + tabs, sizeof head - tabs, "%d", number);
    else
      snprintf(head + tabs, sizeof head - tabs, "%*c%d", rest, ' ', number);
  }
  out_printf("%s: ", head);
  listing_body(out_fp, result, text);
  fflush(out_fp);
}

static void console_listing(int level, int number, bool result, const char* text) {
  int w = 2 * (level % 30);
  clear_line_posix();
  if (w > 0)
    con_printf("%*c%2d: ", w, ' ', number);
  else
    con_printf("%2d: ", number);
  listing_body(stdout, result, text);
}

static void listing(int level, int number, bool result, const char* text) {
  if (out_fp)
    file_listing(level, number, result, text);
  else
    console_listing(level, number, result, text);
}

// Past trace_level nothing is printed, and the result is 1 just one ply beyond it. At trace_level
// itself the result is 0 when mate_length differs in parity: with trace_level 3, ply 3 gives 1 for
// length 7 but 0 for length 6.
int print_listing_line(const Position* pos) {
  int a = pos->ply;
  if (trace_level < a) return a == trace_level + 1;
  char text[64] = {0};
  move_text_short(pos, text);
  listing(a - 1, a, false, text);
  return !(a == trace_level && (mate_length & 1) != (trace_level & 1));
}

void print_listing_result(const Position* pos, const char* label) {
  // Takes the level and number a move one ply deeper would have.
  listing(pos->ply, pos->ply + 1, true, label);
}

void print_listing_mate(const Position* pos) {
  print_listing_result(pos, msg(MSG_TRACE_MATE));
  solution_count++;
}
