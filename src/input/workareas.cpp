// The machine's memory figures and the per-ply work areas, sized once from
// the ply capacity so that the search never reallocates them.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console.h"
#include "node.h"
#include "notation.h"
#include "outfile.h"
#include "reader.h"
#include "run_state.h"

uint64_t installed_memory = 0;
uint64_t free_memory = 0;
int ply_capacity = 0;
Node* root_node = nullptr;
Position** path_positions = nullptr;
Node** path_nodes = nullptr;
char* move_list_buffer = nullptr;
Move* last_line_moves = nullptr;
uint32_t* pn_threshold = nullptr;
uint32_t* dn_threshold = nullptr;
Position replay_position;

constexpr size_t EDIT_SPARE_LINES = 8;
constexpr size_t EDIT_BYTES_PER_PLY = 32;
constexpr size_t EDIT_CLEARED_BYTES = 8;
constexpr uint64_t MEGABYTE = 1048576;

void make_empty_position(Position* p) {
  memset(p, 0, sizeof *p);
  p->last_move = NO_MOVE;
  p->attacker_royal = NO_SQUARE;
  p->defender_royal = NO_SQUARE;
  p->target_square = NO_SQUARE;
}

// ---- Memory figures --------------------------------------------------------------

// The value in kB of one /proc/meminfo line, when the line is that field.
static bool meminfo_field(const char* line, const char* name, uint64_t* bytes) {
  size_t len = strlen(name);
  if (strncmp(line, name, len) != 0 || line[len] != ':') return false;
  *bytes = strtoull(line + len + 1, nullptr, 10) * 1024;
  return true;
}

// Installed and free memory from /proc/meminfo; MemFree stands in for
// MemAvailable on kernels that do not report it. 0, or errno, on failure.
static int read_meminfo() {
  FILE* f = fopen("/proc/meminfo", "r");
  if (!f) return errno ? errno : EIO;
  uint64_t total = 0, available = 0, unused = 0;
  bool has_total = false, has_available = false, has_unused = false;
  char line[256];
  while (fgets(line, sizeof line, f)) {
    has_total |= meminfo_field(line, "MemTotal", &total);
    has_available |= meminfo_field(line, "MemAvailable", &available);
    has_unused |= meminfo_field(line, "MemFree", &unused);
  }
  int failed = ferror(f) ? (errno ? errno : EIO) : 0;
  fclose(f);
  if (failed) return failed;
  if (!has_total || !(has_available || has_unused)) return ENODATA;
  installed_memory = total;
  free_memory = has_available ? available : unused;
  return 0;
}

uint64_t measure_memory() {
  int error = read_meminfo();
  if (error) {
    con_eprintf("★/proc/meminfo 読み込みエラー - %d...\n", error);
    exit_program(9);
  }
  if (!total_memory_mode)
    usable_memory = free_memory;
  else
    usable_memory = installed_memory > memory_reserve ? installed_memory - memory_reserve : 0;
  return usable_memory;
}

static void report_figure(FILE* stream, const char* format, uint64_t bytes) {
  char text[48];
  format_count(0, (long)((bytes + MEGABYTE - 1) / MEGABYTE), text);
  stream_printf(stream, format, text);
}

void memory_report(FILE* stream) {
  report_figure(stream, "搭載メモリ：%7sMB\n", installed_memory);
  report_figure(stream, "空きメモリ：%7sMB\n", free_memory);
  report_figure(stream, "使用制限値：%7sMB\n", usable_memory);
}

// ---- Areas -----------------------------------------------------------------------

size_t per_ply_entries(int capacity) { return (size_t)capacity + WORK_SPARE_PLIES; }

size_t edit_area_bytes(int capacity) {
  return ((size_t)capacity + EDIT_SPARE_LINES) * EDIT_BYTES_PER_PLY;
}

size_t threshold_entries(int capacity) { return (size_t)capacity + WORK_SPARE_PLIES + 1; }

static void* zeroed_area(size_t count, size_t size, const char* name) {
  void* area = calloc(count, size);
  if (!area) memory_error_exit(name);
  return area;
}

void allocate_path_positions(int capacity) {
  ply_capacity = capacity;
  path_positions = (Position**)zeroed_area(per_ply_entries(capacity), sizeof(Position*),
                                           "局面構造体ポインタ配列領域");
}

// Scratch positions of plies 1 to capacity + 29 for the best-play search.
void fill_path_positions(int capacity) {
  size_t entries = per_ply_entries(capacity);
  for (size_t k = 1; k < entries; k++) path_positions[k] = alloc_position();
}

// The node path, the text area of the mate sequence and the last line's
// moves; the replay position is emptied between the second and the third.
void allocate_line_areas(int capacity) {
  path_nodes = (Node**)zeroed_area(per_ply_entries(capacity), sizeof(Node*),
                                   "作業用ノード構造体配列領域");
  path_nodes[0] = root_node;
  move_list_buffer = (char*)malloc(edit_area_bytes(capacity));
  if (!move_list_buffer) memory_error_exit("詰手順編集領域");
  memset(move_list_buffer, 0, EDIT_CLEARED_BYTES);
  make_empty_position(&replay_position);
  last_line_moves = (Move*)zeroed_area(per_ply_entries(capacity), sizeof(Move),
                                       "最終検索手順用手構造体配列領域");
}

void allocate_threshold_arrays(int capacity) {
  pn_threshold = (uint32_t*)zeroed_area(threshold_entries(capacity), sizeof(uint32_t),
                                        "証明数配列領域");
  dn_threshold = (uint32_t*)zeroed_area(threshold_entries(capacity), sizeof(uint32_t),
                                        "反証数配列領域");
}
