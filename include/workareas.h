// The search's work areas, sized once from the problem's length, and the
// memory figures that bound the pools.
#pragma once

#include <cstdint>
#include <cstdio>

#include "records.h"

struct Node;

// Spare entries that every per-ply array carries beyond the ply capacity.
constexpr int WORK_SPARE_PLIES = 30;

extern uint64_t installed_memory;
extern uint64_t free_memory;

// Ply capacity: the problem's length, or the last length of a sequential search.
extern int ply_capacity;
extern Node* root_node;
extern Position** path_positions;
extern Node** path_nodes;
extern char* move_list_buffer;
extern Move* last_line_moves;
extern uint32_t* pn_threshold;
extern uint32_t* dn_threshold;
// The position in which the report replays lines.
extern Position replay_position;

// The memory the search may use, set by measure_memory: the limit the user
// gave in MEMORY_VARIABLE (which --memory sets), else the free memory less
// a margin of a quarter of it but at most MEMORY_MARGIN, and at most
// MEMORY_SHARE_TAKEN / MEMORY_SHARE_PARTS of the installed memory (under
// /X M the installed memory less memory_reserve); never more than the room
// the process has under RLIMIT_AS (less 1 / CEILING_SLACK_PARTS of it for
// the areas outside the pools) and under its cgroup's memory.max.
constexpr const char* MEMORY_VARIABLE = "VORN_MEMORY";
// Set by a driver running several problems at once when the user set no
// limit: the child's share of the memory, which caps its default.
constexpr const char* MEMORY_SHARE_VARIABLE = "VORN_MEMORY_SHARE";
constexpr uint64_t MEMORY_MARGIN = 256ull << 20;
constexpr uint64_t MEMORY_SHARE_PARTS = 4;
constexpr uint64_t MEMORY_SHARE_TAKEN = 3;
constexpr uint64_t CEILING_SLACK_PARTS = 8;
// Where the process's cgroup is named and where the cgroup tree is mounted.
extern const char* cgroup_list_path;
extern const char* cgroup_mount_path;

uint64_t measure_memory();
// A size in bytes: decimal digits with an optional K, M or G (powers of
// 1024); false for anything else, for 0 and for a size beyond 64 bits.
bool read_memory_size(const char* text, uint64_t* bytes);
uint64_t default_memory_limit(uint64_t free, uint64_t installed);
// The lowest memory.max of the process's cgroup (version 2) and the groups
// above it; UINT64_MAX when there is none.
uint64_t cgroup_memory_max();
// What the process may still take; UINT64_MAX without a limit.
uint64_t process_memory_room();

size_t per_ply_entries(int capacity);
size_t edit_area_bytes(int capacity);
size_t threshold_entries(int capacity);

void allocate_path_positions(int capacity);
void fill_path_positions(int capacity);
void allocate_line_areas(int capacity);
void allocate_threshold_arrays(int capacity);
