// Checks of a problem position against the Chu Shogi set, with the warnings
// they store for the problem header, and the marked display of a bad input line.
#include <cstdio>
#include <cstring>

#include "board.h"
#include "console.h"
#include "messages.h"
#include "pieces.h"
#include "reader.h"
#include "report.h"
#include "sjis.h"
#include "textfile.h"

// Walks the board square by square, collects findings in fixed-size comma lists and stores each
// list that has items as one formatted warning. The count checks only read the position, while the
// promotion zone check also rewrites cells. A list must be started before items are appended, and
// started again once it has been stored, because finishing it cuts its text. The error display
// stands apart and prints straight to the console.
constexpr size_t LIST_LIMIT_NAMES = 57;
constexpr size_t LIST_LIMIT_SQUARES = 55;
constexpr int ZONE_PIECES_PER_WARNING = 10;
// One more than the piece size, so a column reduced by whole pieces ends between 1 and 74 and
// never reaches 0.
constexpr int MARK_COLUMN_LIMIT = 75;
constexpr int MARK_PIECE_BYTES = 74;

// A comma-separated list that stops growing at its limit.
struct WarningList {
  char text[96];
  // The length from which no further item is written, not a cap on the text: an item begun just
  // below it may run past, into the spare bytes of the buffer.
  size_t limit;
  int elided;
  int items;
};

static void list_start(WarningList* list, size_t limit) {
  list->text[0] = 0;
  list->limit = limit;
  list->elided = 0;
  list->items = 0;
}

static void list_append(WarningList* list, const char* item) {
  size_t len = strlen(list->text);
  // With limit 57, a text of 56 bytes still takes a whole item. The next append writes the dots
  // once, and later ones only raise the count.
  if (len < list->limit) {
    snprintf(list->text + len, sizeof list->text - len, "%s,", item);
  } else if (!list->elided) {
    snprintf(list->text + len, sizeof list->text - len, "...,");
    list->elided = 1;
  }
  list->items++;
}

// The list as a warning shows it: cut at its last comma.
static const char* list_finish(WarningList* list) {
  char* comma = strrchr(list->text, ',');
  if (comma) *comma = 0;
  return list->text;
}

static void store_list_warning(const char* format, WarningList* list) {
  char text[WARNING_TEXT_SIZE * 2];
  snprintf(text, sizeof text, format, list_finish(list));
  store_warning(text);
}

// The offset counts bytes from 0. Offset 73 still fits the short form, while offset 100 gives
// column 101: one piece of 74 bytes is printed, and the mark goes under column 27 of the rest.
void show_marked_error(const char* message, const char* line, int offset) {
  int column = offset + 1;
  if (column < MARK_COLUMN_LIMIT) {
    con_eprintf("%s...\n%s\n%*s\n", message, line, column + 1, "▲");
    return;
  }
  con_eprintf("%s...\n", message);
  const char* rest = line;
  while (column >= MARK_COLUMN_LIMIT) {
    size_t left = strlen(rest);
    // Stops at the end of the line, so an offset beyond the text cannot move the pointer past it.
    size_t piece = left < (size_t)MARK_PIECE_BYTES ? left : MARK_PIECE_BYTES;
    con_eprintf("%.*s\n", (int)piece, rest);
    rest += piece;
    column -= MARK_PIECE_BYTES;
  }
  con_eprintf("%s\n%*s\n", rest, column + 1, "▲");
}

// ---- Piece counts ----------------------------------------------------------------

static int side_of(uint8_t cell) {
  // Cells without a side bit, such as empty squares and rocks, give -1 and are skipped by the
  // callers.
  if (cell & SIDE_ATTACKER) return TBL_ATTACKER;
  return (cell & SIDE_DEFENDER) ? TBL_DEFENDER : -1;
}

static void count_kinds(const Position* p, int counts[2][32]) {
  // The size is spelled out because the array parameter is a pointer here, and sizeof would
  // measure only that.
  memset(counts, 0, sizeof(int) * 2 * 32);
  for (int sq = 0; sq < BOARD_SQUARES; sq++) {
    int side = side_of(p->board[sq]);
    // Codes 32 apart share a counter, so code 33 counts as kind 1.
    if (side >= 0) counts[side][(p->board[sq] & CODE_MASK) % 32]++;
  }
}

static void warn_excess_kinds(const Position* p) {
  static constexpr MessageId FORMATS[2] = {MSG_WARN_ATTACKER_EXCESS, MSG_WARN_DEFENDER_EXCESS};
  int counts[2][32];
  count_kinds(p, counts);
  WarningList lists[2];
  for (int side = 0; side < 2; side++) list_start(&lists[side], LIST_LIMIT_NAMES);
  // Half of the set belongs to each side: with a set count of 4, a third piece on one side is
  // listed. Kind 0 is left out.
  for (int kind = 1; kind <= CODE_DRUNK_ELEPHANT; kind++)
    for (int side = 0; side < 2; side++)
      if (counts[side][kind] > set_count[kind] / 2) list_append(&lists[side], cell_text[kind]);
  for (int side = 0; side < 2; side++)
    if (lists[side].items > 0) store_list_warning(msg(FORMATS[side]), &lists[side]);
}

// ---- Placements ------------------------------------------------------------------

struct PlacementScan {
  int pawns[2][BOARD_FILES];
  WarningList off_file;
  int bishops[2][2];
  int bishop_count[2];
};

static void note_off_file(PlacementScan* scan, int sq, const char* name) {
  char item[16];
  // Files print in lower-case hex and ranks in upper case, both from 1: indices 9 and 11 give
  // "aC".
  snprintf(item, sizeof item, "%x%X%s", file_index(sq) + 1, rank_index(sq) + 1, name);
  list_append(&scan->off_file, item);
}

static void scan_square(PlacementScan* scan, const Position* p, int sq) {
  int side = side_of(p->board[sq]);
  if (side < 0) return;
  int code = p->board[sq] & CODE_MASK;
  int file = file_index(sq) + 1;
  if (code == CODE_PAWN) scan->pawns[side][file - 1]++;
  if (code == CODE_GO_BETWEEN && file != 4 && file != 9) note_off_file(scan, sq, cell_text[code]);
  if ((code == CODE_LANCE || code == CODE_REVERSE_CHARIOT) && file != 1 && file != BOARD_FILES)
    note_off_file(scan, sq, cell_text[code]);
  // Only the first two bishops in scan order are kept, which also bounds the array; a third is
  // ignored.
  if (code == CODE_BISHOP && scan->bishop_count[side] < 2)
    scan->bishops[side][scan->bishop_count[side]++] = sq;
}

static void warn_doubled_pawns(const PlacementScan* scan) {
  WarningList list;
  list_start(&list, LIST_LIMIT_NAMES);
  for (int file = 0; file < BOARD_FILES; file++) {
    // A file is listed once, even when both sides have doubled pawns on it.
    if (scan->pawns[0][file] <= 1 && scan->pawns[1][file] <= 1) continue;
    char item[4];
    snprintf(item, sizeof item, "%x", file + 1);
    list_append(&list, item);
  }
  if (list.items > 0) store_list_warning(msg(MSG_WARN_DOUBLED_PAWNS), &list);
}

static bool same_colour(int a, int b) {
  // Neighbouring squares differ in the parity of file plus rank, so equal parity means equal
  // colour.
  return ((file_index(a) + rank_index(a)) & 1) == ((file_index(b) + rank_index(b)) & 1);
}

static void warn_bishop_colours(const PlacementScan* scan) {
  static constexpr MessageId FORMATS[2] = {MSG_WARN_ATTACKER_BISHOPS, MSG_WARN_DEFENDER_BISHOPS};
  for (int side = 0; side < 2; side++) {
    if (scan->bishop_count[side] < 2) continue;
    int a = scan->bishops[side][0], b = scan->bishops[side][1];
    if (!same_colour(a, b)) continue;
    char text[WARNING_TEXT_SIZE];
    snprintf(text, sizeof text, msg(FORMATS[side]), file_index(a) + 1, rank_index(a) + 1,
             file_index(b) + 1, rank_index(b) + 1);
    store_warning(text);
  }
}

void check_position_counts(Position* p) {
  warn_excess_kinds(p);
  PlacementScan scan;
  memset(&scan, 0, sizeof scan);
  // Must follow the memset, which would otherwise leave a limit of 0 and turn the first item into
  // dots.
  list_start(&scan.off_file, LIST_LIMIT_SQUARES);
  for (int sq = 0; sq < BOARD_SQUARES; sq++) scan_square(&scan, p, sq);
  warn_doubled_pawns(&scan);
  if (scan.off_file.items > 0) store_list_warning(msg(MSG_WARN_OFF_FILE), &scan.off_file);
  warn_bishop_colours(&scan);
}

// ---- Promotion zone --------------------------------------------------------------

static bool starts_in_zone(uint8_t cell, int sq) {
  if (cell & SIDE_ATTACKER) return in_attacker_zone(sq);
  return (cell & SIDE_DEFENDER) && in_defender_zone(sq);
}

void check_promotion_zone(Position* p) {
  WarningList list;
  list_start(&list, LIST_LIMIT_SQUARES);
  for (int sq = 0; sq < BOARD_SQUARES; sq++) {
    uint8_t cell = p->board[sq];
    const PieceInfo* info = piece_info[cell & CODE_MASK];
    if (!starts_in_zone(cell, sq) || !info || !(info->piece_flags & KF_CAN_PROMOTE)) continue;
    int code = withhold_promotion(p, sq);
    // Keeps the side bits and replaces only the code, so the warning below names the piece as it
    // now stands.
    p->board[sq] = (uint8_t)((cell & SIDE_MASK) | code);
    char item[16];
    snprintf(item, sizeof item, "%x%X%s", file_index(sq) + 1, rank_index(sq) + 1, cell_text[code]);
    list_append(&list, item);
    // Starts a new warning after ten pieces: 23 pieces give warnings of 10, 10 and 3. The check
    // after the loop stores the remainder, and nothing when the count ended on a multiple of ten.
    if (list.items == ZONE_PIECES_PER_WARNING) {
      store_list_warning(msg(MSG_NOTICE_WITHHELD), &list);
      list_start(&list, LIST_LIMIT_SQUARES);
    }
  }
  if (list.items > 0) store_list_warning(msg(MSG_NOTICE_WITHHELD), &list);
}
