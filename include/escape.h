// The positions the helpmate walk remembers: the two path sets of the line
// being searched and the two escape tables (逃れ局面) of positions whose
// whole subtree was searched without a printed solution.
#pragma once

#include <cstdint>

#include "records.h"

// One record of a path set or an escape table.
struct __attribute__((packed)) EscapeRecord {
  EscapeRecord* next;     // bucket chain or free list
  uint64_t attacker_key;
  uint64_t defender_key;
  uint16_t depth;         // escape tables: plies that were left, the largest seen
  uint16_t refs;          // escape tables: reference count, 1 to 255
};
static_assert(sizeof(EscapeRecord) == 28);

// A path set holds the positions of one line and their siblings, a few
// thousand at most: a small table stays in the cache.
constexpr uint32_t PATH_SET_BUCKETS = 1u << 12;
constexpr uint32_t PATH_SET_MASK = PATH_SET_BUCKETS - 1;
constexpr int PATH_RECORD_BLOCK = 10000;

constexpr uint32_t ESCAPE_DEFAULT_BUCKETS = 1u << 23;
// The heads in use start at ESCAPE_FIRST_HEADS (or the table's bucket count
// if smaller) and grow in place, 2^ESCAPE_GROWTH_BITS times at a step (at
// most to the bucket count, escape_buckets), whenever the table links more
// than one entry per 2^ESCAPE_LOAD_BITS heads in use: a sparse table walks
// few records that belong to other buckets.
constexpr uint32_t ESCAPE_FIRST_HEADS = 1u << 12;
constexpr int ESCAPE_GROWTH_BITS = 3;
constexpr int ESCAPE_LOAD_BITS = 3;
constexpr uint32_t ESCAPE_DEFAULT_BLOCK = 1000000;
constexpr uint16_t ESCAPE_REFS_MAX = 255;
constexpr int ESCAPE_HISTOGRAM_SLOTS = 257;

// escape_table_flags bits
constexpr uint32_t ET_AFTER_ATTACKER = 0x80000000u;  // path set and table checks, 攻方逃れ stores
constexpr uint32_t ET_AFTER_DEFENDER = 0x40000000u;  // the same after defender moves
constexpr uint32_t ET_ATTACKER_TABLE = 0x20000000u;  // the 攻方逃れ table
constexpr uint32_t ET_DEFENDER_TABLE = 0x10000000u;  // the 受方逃れ table
constexpr uint32_t ET_AFTER_EITHER = ET_AFTER_ATTACKER | ET_AFTER_DEFENDER;

// Marks in the last byte (order_class) of a position's last_move: the
// position lies on a printed line, and the position ends a solution.
constexpr uint8_t OC_LINE_PRINTED = 0x40;
constexpr uint8_t OC_SOLUTION_END = 0x80;

// Table index of the escape tables and of escape_entries / escape_buckets.
constexpr int ESC_ATTACKER = 0;  // 攻方逃れ局面: defender to move
constexpr int ESC_DEFENDER = 1;  // 受方逃れ局面: attacker to move

extern EscapeRecord* attacker_path_set[PATH_SET_BUCKETS];
extern EscapeRecord* defender_path_set[PATH_SET_BUCKETS];

// Bucket heads, free lists and reference histograms of the two tables; the
// entry and bucket counts are escape_entries and escape_buckets (counters.h).
// Records not yet used of a table's newest block lie between escape_fresh
// and escape_fresh_end; the free list holds the records reclaims gave back.
extern EscapeRecord** escape_heads[2];
extern EscapeRecord* escape_free[2];
extern EscapeRecord* escape_fresh[2];
extern EscapeRecord* escape_fresh_end[2];
extern uint32_t* escape_histogram[2];
// Entries whose depth is below the bound may be freed by a reclaim.
extern uint16_t escape_depth_bound;
// Sizes the next allocate_escape_tables uses: the bucket count (a power of
// two) and the entries of the first block and of every later one.
extern uint32_t escape_bucket_count;
extern uint32_t escape_block_entries;

// The heads of table t in use now: a power of two up to escape_buckets[t].
uint32_t escape_heads_in_use(int t);
// The initial escape_depth_bound for the largest length to be searched.
uint16_t initial_depth_bound(int capacity);
// Set-up: the tables that escape_table_flags enables, both histograms and
// the initial depth bound.
void allocate_escape_tables(int capacity);
// Set-up: the problem position joins the path set of the side that would
// have produced it, for the whole run.
void enter_root_path_set(const Position* root);

// 1 when q is to be skipped: it repeats a position in the path set or was
// searched with at least as many plies left; otherwise q joins the path set.
int seen_after_attacker(const Position* q);
int seen_after_defender(const Position* q);
// Starts loading what the seen check of q will read: the path-set bucket
// and the escape bucket's bit, and once the bit has arrived, the escape
// bucket when it is in use.
void prefetch_after_attacker(const Position* q);
void prefetch_after_defender(const Position* q);
void prefetch_escape_after_attacker(const Position* q);
void prefetch_escape_after_defender(const Position* q);
// The same for q, a position after the attacker's last move, whose record
// goes to a table of the node's last moves instead of the path set: only
// its siblings could repeat it. The table takes at most LAST_MOVE_CHILDREN.
// With repeats false no sibling can repeat q, and the table is left alone.
constexpr int LAST_MOVE_CHILDREN = 512;
int seen_after_last_move(const Position* q, bool repeats);
// Empties the table of last moves.
void forget_last_moves();
// Removes the first record with q's keys from the path set.
void forget_after_attacker(const Position* q);
void forget_after_defender(const Position* q);
// Starts loading the bucket that remembering p will read, long before the
// store: the tables are far too large for the cache.
void prefetch_attacker_escape(const Position* p);
void prefetch_defender_escape(const Position* p);
// Stores p (defender / attacker to move) when its conditions hold.
void remember_attacker_escape(const Position* p);
void remember_defender_escape(const Position* p);
// Stores a position of ply `ply` into table t unconditionally.
void store_escape(int t, uint64_t attacker_key, uint64_t defender_key, int ply);
// Frees the least used shallow entries of table t and reports it.
void reclaim_escape_entries(int t);
