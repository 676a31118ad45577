// The machine's memory figures and the per-ply work areas, sized once from
// the ply capacity so that the search never reallocates them.
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board.h"
#include "console.h"
#include "messages.h"
#include "node.h"
#include "run_state.h"
#include "workareas.h"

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

// ---- The user's limit and the process's ceiling -----------------------------------

const char* cgroup_list_path = "/proc/self/cgroup";
const char* cgroup_mount_path = "/sys/fs/cgroup";

bool read_memory_size(const char* text, uint64_t* bytes) {
  uint64_t value = 0;
  const char* p = text;
  for (; *p >= '0' && *p <= '9'; p++) {
    uint64_t digit = (uint64_t)(*p - '0');
    if (value > (UINT64_MAX - digit) / 10) return false;
    value = value * 10 + digit;
  }
  if (p == text) return false;
  int shift = 0;
  switch (*p) {
    case 'K': case 'k': shift = 10; p++; break;
    case 'M': case 'm': shift = 20; p++; break;
    case 'G': case 'g': shift = 30; p++; break;
    default: break;
  }
  if (*p || value == 0 || value > (UINT64_MAX >> shift)) return false;
  *bytes = value << shift;
  return true;
}

// The limit named by the environment; 0 when there is none. A value that
// is not a size stops the run, as a bad option does.
static uint64_t requested_limit() {
  const char* text = getenv(MEMORY_VARIABLE);
  if (!text || !*text) return 0;
  uint64_t bytes;
  if (read_memory_size(text, &bytes)) return bytes;
  con_eprintf(msg(MSG_REFUSE_MEMORY_VARIABLE), MEMORY_VARIABLE, text);
  exit_program(1);
}

// The share a driver of several problems at once gives a child, 0 when none.
static uint64_t memory_share() {
  const char* text = getenv(MEMORY_SHARE_VARIABLE);
  uint64_t bytes;
  return text && read_memory_size(text, &bytes) ? bytes : 0;
}

// The first number of a text file; false when it holds none ("max").
static bool read_number_file(const char* path, uint64_t* value) {
  FILE* f = fopen(path, "r");
  if (!f) return false;
  unsigned long long v;
  bool ok = fscanf(f, "%llu", &v) == 1;
  fclose(f);
  if (ok) *value = v;
  return ok;
}

// The process's present size in bytes: virtual (field 0 of /proc/self/statm)
// or resident (field 1).
static uint64_t process_size(int field) {
  FILE* f = fopen("/proc/self/statm", "r");
  if (!f) return 0;
  unsigned long long pages[2] = {0, 0};
  int got = fscanf(f, "%llu %llu", &pages[0], &pages[1]);
  fclose(f);
  return got == 2 ? pages[field] * (uint64_t)sysconf(_SC_PAGESIZE) : 0;
}

static uint64_t room_left(uint64_t ceiling, uint64_t used) { return ceiling > used ? ceiling - used : 0; }

// The address space still free under RLIMIT_AS, less what the areas
// outside the pools (stacks, tables of later phases) may need.
static uint64_t address_space_room() {
  struct rlimit rl;
  if (getrlimit(RLIMIT_AS, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY) return UINT64_MAX;
  uint64_t room = room_left(rl.rlim_cur, process_size(0));
  return room - room / CEILING_SLACK_PARTS;
}

uint64_t cgroup_memory_max() {
  FILE* f = fopen(cgroup_list_path, "r");
  if (!f) return UINT64_MAX;
  char line[1024], group[1024] = "";
  while (fgets(line, sizeof line, f))
    if (strncmp(line, "0::", 3) == 0) snprintf(group, sizeof group, "%s", line + 3);
  fclose(f);
  group[strcspn(group, "\n")] = 0;
  if (group[0] != '/') return UINT64_MAX;
  // From the process's own group up to the top of the tree; a group of the
  // top ("/") has its files in the mount directory itself.
  uint64_t lowest = UINT64_MAX;
  for (;;) {
    char path[1200];
    snprintf(path, sizeof path, "%s%s/memory.max", cgroup_mount_path, group[1] ? group : "");
    uint64_t value;
    if (read_number_file(path, &value) && value < lowest) lowest = value;
    if (!group[1]) break;
    char* cut = strrchr(group, '/');
    cut[cut == group ? 1 : 0] = 0;
  }
  return lowest;
}

// The room under the cgroup's limit, less what the process holds already.
static uint64_t cgroup_room() {
  uint64_t ceiling = cgroup_memory_max();
  return ceiling == UINT64_MAX ? ceiling : room_left(ceiling, process_size(1));
}

uint64_t process_memory_room() {
  uint64_t a = address_space_room(), c = cgroup_room();
  return a < c ? a : c;
}

// The default: the free memory less a margin, at most a share of the
// installed memory.
uint64_t default_memory_limit(uint64_t free, uint64_t installed) {
  uint64_t margin = free / 4 < MEMORY_MARGIN ? free / 4 : MEMORY_MARGIN;
  uint64_t limit = free - margin;
  uint64_t share = installed / MEMORY_SHARE_PARTS * MEMORY_SHARE_TAKEN;
  return limit < share ? limit : share;
}

uint64_t measure_memory() {
  int error = read_meminfo();
  if (error) {
    con_eprintf(msg(MSG_FAULT_MEMINFO), error);
    exit_program(9);
  }
  user_memory_limit = requested_limit();
  if (user_memory_limit)
    usable_memory = user_memory_limit;
  else if (!total_memory_mode)
    usable_memory = default_memory_limit(free_memory, installed_memory);
  else
    usable_memory = installed_memory > memory_reserve ? installed_memory - memory_reserve : 0;
  uint64_t share = user_memory_limit ? 0 : memory_share();
  if (share && usable_memory > share) usable_memory = share;
  uint64_t room = process_memory_room();
  if (usable_memory > room) usable_memory = room;
  return usable_memory;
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
