// Destination lists, rays and boards of every piece code, side and square,
// expanded once from the piece table so that generation only walks lists.
#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "console.h"
#include "messages.h"
#include "pieces.h"
#include "run_state.h"

uint8_t** step_targets[2][CODE_COUNT];
uint8_t*** slide_rays[2][CODE_COUNT];
uint8_t** reach_board[CODE_COUNT];
uint8_t* line_map[SQUARE_SLOTS];
uint8_t* adjacent_board[SQUARE_SLOTS];
uint8_t move_tables_built[2][CODE_COUNT];

namespace {

constexpr size_t TB_BYTE_BLOCK = 10000;
constexpr size_t TB_POINTER_BLOCK = 1000;
constexpr uint8_t TB_LIST_END = 255;

// The list being filled at the end of the current block; `next` is the
// first free slot, just behind the open list's terminator.
struct ByteCarver {
  uint8_t* next;
  uint8_t* end;
  uint8_t* list;
  size_t count, room;
};

struct PointerCarver {
  uint8_t** next;
  uint8_t** end;
  uint8_t** list;
  size_t count, room;
};

ByteCarver byte_carver;
PointerCarver pointer_carver;

// The records, the index arrays and the boards lie in static areas, which
// the kernel gives zero-filled as they are first written: a run touches
// only the pages of the kinds it builds. The boards: line_map and
// adjacent_board, then the reach boards of the attacker's kinds, in
// building order.
constexpr size_t TB_BOARD_COUNT = (TABLE_CODE_COUNT + 2) * SQUARE_SLOTS;
PieceInfo info_area[INFO_CODE_COUNT];
uint8_t* step_area[TABLE_CODE_COUNT * 3 * SQUARE_SLOTS];
uint8_t** ray_area[TABLE_CODE_COUNT * 2 * SQUARE_SLOTS];
uint8_t board_area[TB_BOARD_COUNT][SQUARE_SLOTS];
size_t boards_taken;
bool areas_written = false;

// The lists are written whole, terminators included, so their blocks need
// no clearing.
void* list_area(size_t count, size_t size, const char* area) {
  void* p = std::malloc(count * size);
  if (!p) memory_error_exit(area);
  return p;
}

// Opens a byte list that may receive up to room entries.
uint8_t* open_byte_list(size_t room) {
  ByteCarver& c = byte_carver;
  if (!c.next || static_cast<size_t>(c.end - c.next) < room + 1) {
    c.next = static_cast<uint8_t*>(list_area(TB_BYTE_BLOCK, 1, "跳び移動先領域"));
    c.end = c.next + TB_BYTE_BLOCK;
  }
  c.list = c.next;
  c.count = 0;
  c.room = room;
  *c.next++ = TB_LIST_END;
  return c.list;
}

void append_byte(int square) {
  ByteCarver& c = byte_carver;
  if (c.count == c.room) {
    con_eprintf(msg(MSG_FAULT_LEAP_TABLE));
    exit_program(2);
  }
  c.list[c.count++] = static_cast<uint8_t>(square);
  c.list[c.count] = TB_LIST_END;
  c.next++;
}

uint8_t** open_pointer_list(size_t room) {
  PointerCarver& c = pointer_carver;
  if (!c.next || static_cast<size_t>(c.end - c.next) < room + 1) {
    c.next = static_cast<uint8_t**>(
        list_area(TB_POINTER_BLOCK, sizeof(uint8_t*), "走り移動先領域"));
    c.end = c.next + TB_POINTER_BLOCK;
  }
  c.list = c.next;
  c.count = 0;
  c.room = room;
  *c.next++ = nullptr;
  return c.list;
}

void append_pointer(uint8_t* ray) {
  PointerCarver& c = pointer_carver;
  if (c.count == c.room) {
    con_eprintf(msg(MSG_FAULT_RANGE_TABLE));
    exit_program(2);
  }
  c.list[c.count++] = ray;
  c.list[c.count] = nullptr;
  c.next++;
}

// A zero board of SQUARE_SLOTS bytes. The area holds them all: the two
// board sets of every square, then one set for each table code, whose
// boards are built at most once.
uint8_t* take_board() { return board_area[boards_taken++]; }

bool on_board(int x, int y) {
  return x >= 0 && x < BOARD_FILES && y >= 0 && y < BOARD_RANKS;
}

size_t list_length(const Displacement* list) {
  size_t n = 0;
  while (list[n].dx != 0 || list[n].dy != 0) n++;
  return n;
}

uint8_t* build_step_list(const Displacement* list, int square) {
  uint8_t* targets = open_byte_list(list_length(list));
  const int x = file_index(square), y = rank_index(square);
  for (const Displacement* d = list; d->dx != 0 || d->dy != 0; d++)
    if (on_board(x + d->dx, y + d->dy)) append_byte(square + 12 * d->dx + d->dy);
  return targets;
}

// Whole steps of delta that stay within [0, size) from at.
int room_along(int at, int delta, int size) {
  if (delta > 0) return (size - 1 - at) / delta;
  if (delta < 0) return at / -delta;
  return size;
}

// Number of squares of the ray from square along d, capped by its limit.
int ray_length(int square, const Displacement& d) {
  const int limit = d.limit == 0 ? 12 : d.limit;
  return std::min({limit, room_along(file_index(square), d.dx, BOARD_FILES),
                   room_along(rank_index(square), d.dy, BOARD_RANKS)});
}

// The n squares from square by step, as a list of exactly that room.
uint8_t* ray_list(int square, int step, int n) {
  uint8_t* ray = open_byte_list(n);
  for (int k = 0; k < n; k++) ray[k] = static_cast<uint8_t>(square + (k + 1) * step);
  ray[n] = TB_LIST_END;
  byte_carver.count = n;
  byte_carver.next = ray + n + 1;
  return ray;
}

uint8_t** build_ray_list(const Displacement* list, int square) {
  uint8_t** rays = open_pointer_list(list_length(list));
  for (const Displacement* d = list; d->dx != 0 || d->dy != 0; d++) {
    if (d->limit < 0) continue;
    const int n = ray_length(square, *d);
    if (n == 0) continue;
    append_pointer(ray_list(square, 12 * d->dx + d->dy, n));
  }
  return rays;
}

void build_steps(int side, int code, const Displacement* list) {
  for (int s = 0; s < BOARD_SQUARES; s++)
    step_targets[side][code][s] = build_step_list(list, s);
  step_targets[side][code][NO_SQUARE] = open_byte_list(0);
}

void build_rays(int side, int code, const Displacement* list) {
  for (int s = 0; s < BOARD_SQUARES; s++)
    slide_rays[side][code][s] = build_ray_list(list, s);
  uint8_t** none = open_pointer_list(1);
  append_pointer(open_byte_list(0));
  slide_rays[side][code][NO_SQUARE] = none;
}

void mark_list(uint8_t* board, const uint8_t* list) {
  for (; *list != TB_LIST_END; list++) board[*list] = 1;
}

void mark_rays(uint8_t* board, uint8_t* const* rays) {
  for (; *rays; rays++) mark_list(board, *rays);
}

void take_missing_boards(uint8_t** boards) {
  for (int s = 0; s < SQUARE_SLOTS; s++)
    if (!boards[s]) boards[s] = take_board();
}

// The lists of one side; the attacker's mark the reach boards as well.
void build_code_tables(int side, int code) {
  const PieceRow& entry = piece_table[piece_info[code]->table_index];
  const uint32_t kinds = piece_info[code]->move_kinds;
  const bool attacker = side == TBL_ATTACKER;
  if (attacker) take_missing_boards(reach_board[code]);
  if (kinds & (MK_STEP | MK_LION)) {
    build_steps(side, code, attacker ? entry.attacker_steps : entry.defender_steps);
    if (attacker)
      for (int s = 0; s < BOARD_SQUARES; s++) mark_list(reach_board[code][s], step_targets[side][code][s]);
  }
  if (kinds & MK_SLIDE) {
    build_rays(side, code, attacker ? entry.attacker_slides : entry.defender_slides);
    if (attacker)
      for (int s = 0; s < BOARD_SQUARES; s++) mark_rays(reach_board[code][s], slide_rays[side][code][s]);
  }
}

bool code_has_tables(int code) {
  const uint32_t flags = piece_info[code]->piece_flags;
  return (flags & KF_DEFINED) && (flags & KF_PIECE);
}

// The longest slide of any kind along each displacement, by dx and dy
// (each -1, 0 or 1: every ray runs along a file, rank or diagonal).
struct SlideReach {
  int length[3][3];
};

void gather_defender_slides(SlideReach& reach) {
  for (int i = 0; table_codes[i] != 255; i++) {
    const int code = table_codes[i];
    if (!code_has_tables(code) || !(piece_info[code]->move_kinds & MK_SLIDE)) continue;
    const Displacement* d = piece_table[piece_info[code]->table_index].defender_slides;
    for (; d->dx != 0 || d->dy != 0; d++) {
      if (d->limit < 0) continue;
      int& length = reach.length[d->dx + 1][d->dy + 1];
      length = std::max(length, d->limit == 0 ? 12 : d->limit);
    }
  }
}

// line_map[s]: the squares of every kind's defender slides from s, the
// union of the rays of all kinds, built without the kinds' own tables.
void build_line_map() {
  SlideReach reach{};
  gather_defender_slides(reach);
  for (int s = 0; s < SQUARE_SLOTS; s++) line_map[s] = take_board();
  for (int s = 0; s < BOARD_SQUARES; s++)
    for (int dx = -1; dx <= 1; dx++)
      for (int dy = -1; dy <= 1; dy++) {
        const Displacement d{dx, dy, reach.length[dx + 1][dy + 1]};
        if (d.limit == 0) continue;
        const int n = ray_length(s, d);
        for (int k = 1; k <= n; k++) line_map[s][s + k * (12 * dx + dy)] = 1;
      }
}

// The PieceInfo records and the per-code pointer arrays, one share per code;
// the areas of an earlier build are cleared first.
void allocate_areas() {
  if (areas_written) {
    std::fill(info_area, info_area + INFO_CODE_COUNT, PieceInfo{});
    std::fill(step_area, step_area + std::size(step_area), nullptr);
    std::fill(ray_area, ray_area + std::size(ray_area), nullptr);
    std::fill(&board_area[0][0], &board_area[0][0] + boards_taken * SQUARE_SLOTS, 0);
  }
  areas_written = true;
  boards_taken = 0;
  std::fill(piece_info, piece_info + CODE_COUNT, nullptr);
  for (int i = 0; info_codes[i] != 255; i++) piece_info[info_codes[i]] = info_area + i;
  for (int i = 0; table_codes[i] != 255; i++) {
    const int code = table_codes[i];
    step_targets[TBL_ATTACKER][code] = step_area + (3 * i) * SQUARE_SLOTS;
    step_targets[TBL_DEFENDER][code] = step_area + (3 * i + 1) * SQUARE_SLOTS;
    reach_board[code] = step_area + (3 * i + 2) * SQUARE_SLOTS;
    slide_rays[TBL_ATTACKER][code] = ray_area + (2 * i) * SQUARE_SLOTS;
    slide_rays[TBL_DEFENDER][code] = ray_area + (2 * i + 1) * SQUARE_SLOTS;
  }
}

void build_adjacent_boards() {
  for (int s = 0; s < SQUARE_SLOTS; s++) {
    adjacent_board[s] = take_board();
    mark_list(adjacent_board[s], step_targets[TBL_ATTACKER][CODE_KING][s]);
  }
}

}  // namespace

void prepare_move_tables() {
  std::fill(cell_text, cell_text + 256, nullptr);
  for (int side = TBL_ATTACKER; side <= TBL_DEFENDER; side++)
    std::fill(move_tables_built[side], move_tables_built[side] + CODE_COUNT, 0);
  allocate_areas();
  build_piece_catalogue();
  build_line_map();
  build_kind_tables(TBL_ATTACKER, CODE_KING);
  build_kind_tables(TBL_DEFENDER, CODE_KING);
  build_adjacent_boards();
}

void build_kind_tables(int side, int code) {
  if (move_tables_built[side][code] || !piece_info[code] || !code_has_tables(code)) return;
  build_code_tables(side, code);
  move_tables_built[side][code] = 1;
}

void build_move_tables() {
  prepare_move_tables();
  for (int i = 0; table_codes[i] != 255; i++)
    for (int side = TBL_ATTACKER; side <= TBL_DEFENDER; side++) build_kind_tables(side, table_codes[i]);
}
