// Path sets and escape tables of the helpmate walk: the record pool, the
// seen and forget checks, the stores with growth and reclaim.
#include "escape.h"

#include <cstdlib>

#include "callouts.h"
#include "console.h"
#include "huge_pages.h"
#include "counters.h"
#include "node.h"
#include "run_state.h"

EscapeRecord* attacker_path_set[PATH_SET_BUCKETS];
EscapeRecord* defender_path_set[PATH_SET_BUCKETS];
EscapeRecord** escape_heads[2] = {nullptr, nullptr};
EscapeRecord* escape_free[2] = {nullptr, nullptr};
EscapeRecord* escape_fresh[2] = {nullptr, nullptr};
EscapeRecord* escape_fresh_end[2] = {nullptr, nullptr};
uint32_t* escape_histogram[2] = {nullptr, nullptr};
uint16_t escape_depth_bound = 0;
uint32_t escape_bucket_count = ESCAPE_DEFAULT_BUCKETS;
uint32_t escape_block_entries = ESCAPE_DEFAULT_BLOCK;

namespace {

EscapeRecord* record_pool = nullptr;

// The table of last moves: open addressing over twice as many slots as it
// takes keys; a slot is in use while it carries the current stamp, so that
// a new stamp empties the table.
constexpr uint32_t LAST_MOVE_SLOTS = 2 * LAST_MOVE_CHILDREN;

struct LastMoveSlot {
  uint64_t attacker_key;
  uint64_t defender_key;
  uint32_t stamp;
};

LastMoveSlot last_move_slots[LAST_MOVE_SLOTS];
uint32_t last_move_stamp = 1;

// The slot with q's keys, or the free slot where they would go.
LastMoveSlot& last_move_slot(const Position* q) {
  for (uint32_t i = (uint32_t)(q->attacker_key ^ q->defender_key);; i++) {
    LastMoveSlot& slot = last_move_slots[i % LAST_MOVE_SLOTS];
    if (slot.stamp != last_move_stamp ||
        (slot.attacker_key == q->attacker_key && slot.defender_key == q->defender_key))
      return slot;
  }
}

// A bit for every bucket of each escape table that may hold entries: most
// buckets are empty, and the bit, in a far smaller array than the bucket
// heads, answers for them without a cache miss on the head.
uint64_t* occupied[2] = {nullptr, nullptr};

// The heads in use less one, the entries linked, the entry count at which
// the heads next change and whether the helpers have been asked for the
// next size (see grow_heads), and the fresh record of the first block at
// which the helpers are asked for the rest of it (see take_entry).
uint32_t head_mask[2] = {0, 0};
uint64_t linked_entries[2] = {0, 0};
uint64_t next_head_change[2] = {0, 0};
bool next_heads_asked[2] = {false, false};
EscapeRecord* entry_watch[2] = {nullptr, nullptr};

constexpr uint64_t ESC_RECORD_BYTES = sizeof(EscapeRecord);

const char* const HEADER_AREA[2] = {"攻方逃れ局面ヘッダ領域", "受方逃れ局面ヘッダ領域"};
const char* const ENTRY_AREA[2] = {"攻方逃れ局面構造体配列領域", "受方逃れ局面構造体配列領域"};
const char* const HISTOGRAM_AREA[2] = {"攻方逃れ局面参照回数配列領域",
                                       "受方逃れ局面参照回数配列領域"};
const uint32_t TABLE_BIT[2] = {ET_ATTACKER_TABLE, ET_DEFENDER_TABLE};

// Chains the records of a block: each points to the next, the last to none.
EscapeRecord* chain_block(EscapeRecord* block, uint64_t count) {
  for (uint64_t i = 0; i + 1 < count; i++) block[i].next = &block[i + 1];
  return block;
}

EscapeRecord* take_record() {
  if (!record_pool) {
    auto* block = static_cast<EscapeRecord*>(calloc(PATH_RECORD_BLOCK, sizeof(EscapeRecord)));
    if (!block) memory_error_exit("手順中局面構造体配列領域");
    record_pool = chain_block(block, PATH_RECORD_BLOCK);
  }
  EscapeRecord* r = record_pool;
  record_pool = r->next;
  return r;
}

inline uint32_t path_bucket(const Position* q) {
  return (uint32_t)(q->attacker_key ^ q->defender_key) & PATH_SET_MASK;
}

// An entry's full index: its bucket in a table of escape_buckets[t] buckets,
// which is what the bits and the sweeps go by. The heads in use are fewer
// while the table is small (see grow_heads): an entry's head is then the
// one its full index ends in.
inline uint32_t escape_bucket(int t, uint64_t attacker_key, uint64_t defender_key) {
  return ((uint32_t)attacker_key ^ (uint32_t)defender_key) & (uint32_t)(escape_buckets[t] - 1);
}

inline EscapeRecord** escape_head(int t, uint32_t full) { return &escape_heads[t][full & head_mask[t]]; }

inline bool bucket_occupied(int t, uint32_t b) { return (occupied[t][b >> 6] >> (b & 63)) & 1; }

inline bool same_keys(const EscapeRecord* r, uint64_t attacker_key, uint64_t defender_key) {
  return r->attacker_key == attacker_key && r->defender_key == defender_key;
}

bool path_set_holds(EscapeRecord* const* set, const Position* q) {
  for (const EscapeRecord* r = set[path_bucket(q)]; r; r = r->next)
    if (same_keys(r, q->attacker_key, q->defender_key)) return true;
  return false;
}

void add_to_path_set(EscapeRecord** set, const Position* q) {
  EscapeRecord* r = take_record();
  r->attacker_key = q->attacker_key;
  r->defender_key = q->defender_key;
  EscapeRecord** head = &set[path_bucket(q)];
  r->next = *head;
  *head = r;
}

void remove_from_path_set(EscapeRecord** set, const Position* q) {
  EscapeRecord** head = &set[path_bucket(q)];
  for (EscapeRecord *r = *head, *prev = nullptr; r; prev = r, r = r->next) {
    if (!same_keys(r, q->attacker_key, q->defender_key)) continue;
    if (prev)
      prev->next = r->next;
    else
      *head = r->next;
    r->next = record_pool;
    record_pool = r;
    return;
  }
}

// A hit counts as a reference, up to ESCAPE_REFS_MAX.
void count_reference(int t, EscapeRecord* e) {
  if (e->refs >= ESCAPE_REFS_MAX) return;
  escape_histogram[t][e->refs]--;
  e->refs++;
  escape_histogram[t][e->refs]++;
}

// An entry with q's keys searched with at least as many plies left as q has.
bool escape_hit(int t, const Position* q) {
  const int left = mate_length - q->ply;
  const uint32_t b = escape_bucket(t, q->attacker_key, q->defender_key);
  if (!bucket_occupied(t, b)) return false;
  for (EscapeRecord* e = *escape_head(t, b); e; e = e->next) {
    if (!same_keys(e, q->attacker_key, q->defender_key) || e->depth < left) continue;
    count_reference(t, e);
    return true;
  }
  return false;
}

int seen(EscapeRecord** set, int t, const Position* q) {
  if (path_set_holds(set, q)) return 1;
  if ((escape_table_flags & TABLE_BIT[t]) && escape_hit(t, q)) return 1;
  add_to_path_set(set, q);
  return 0;
}

EscapeRecord* find_entry(int t, uint64_t attacker_key, uint64_t defender_key) {
  const uint32_t b = escape_bucket(t, attacker_key, defender_key);
  if (!bucket_occupied(t, b)) return nullptr;
  for (EscapeRecord* e = *escape_head(t, b); e; e = e->next)
    if (same_keys(e, attacker_key, defender_key)) return e;
  return nullptr;
}

// Splits every head in use into the heads that take its entries at a size
// `parts` times larger, each keeping their order, so that the chains are
// those that the larger table would have held from the start.
void split_heads(int t, uint32_t heads, uint32_t parts) {
  const int shift = __builtin_ctz(heads);
  EscapeRecord** const table = escape_heads[t];
  // The last record of each part so far; the records are packed, so their
  // links are written through the records rather than through pointers.
  EscapeRecord* last[1 << ESCAPE_GROWTH_BITS];
  for (uint32_t b = 0; b < heads; b++) {
    EscapeRecord* e = table[b];
    if (!e) continue;
    table[b] = nullptr;
    for (uint32_t k = 0; k < parts; k++) last[k] = nullptr;
    for (; e; e = e->next) {
      const uint32_t k = (escape_bucket(t, e->attacker_key, e->defender_key) >> shift) & (parts - 1);
      if (last[k])
        last[k]->next = e;
      else
        table[b + k * heads] = e;
      last[k] = e;
    }
    for (uint32_t k = 0; k < parts; k++)
      if (last[k]) last[k]->next = nullptr;
  }
}

constexpr uint32_t HEADS_ON_SMALL_PAGES = HUGE_PAGE_BYTES / sizeof(EscapeRecord*);

uint32_t next_head_count(int t) {
  const uint32_t heads = head_mask[t] + 1;
  const uint32_t grown = heads << ESCAPE_GROWTH_BITS;
  return grown < escape_buckets[t] ? grown : (uint32_t)escape_buckets[t];
}

// The growths that reach new huge pages are prepared by the helpers at half
// their entry count: they gather the first huge page, filled on small pages
// while the table was small, or fault in what the next size adds beyond it,
// so that the split finds the pages ready.
bool growth_needs_pages(int t) { return next_head_count(t) >= HEADS_ON_SMALL_PAGES; }

void set_next_head_change(int t) {
  const uint32_t heads = head_mask[t] + 1;
  const uint64_t growth_point = heads >> ESCAPE_LOAD_BITS;
  if (heads == escape_buckets[t])
    next_head_change[t] = UINT64_MAX;
  else if (growth_needs_pages(t) && !next_heads_asked[t])
    next_head_change[t] = growth_point / 2;
  else
    next_head_change[t] = growth_point;
}

void grow_heads(int t) {
  const uint32_t heads = head_mask[t] + 1;
  const uint32_t grown = next_head_count(t);
  if (growth_needs_pages(t) && !next_heads_asked[t]) {
    if (heads < HEADS_ON_SMALL_PAGES) {
      gather_in_background(escape_heads[t]);
    } else {
      prefault_in_background(escape_heads[t] + heads, (grown - heads) * sizeof(EscapeRecord*));
    }
    next_heads_asked[t] = true;
  } else {
    split_heads(t, heads, grown / heads);
    head_mask[t] = grown - 1;
    next_heads_asked[t] = false;
  }
  set_next_head_change(t);
}

// A new block is handed out in address order as it is needed, so that the
// pages of a block are touched only once entries are stored in them. A
// block taken as the table grows is faulted in by the helpers at once; the
// first block is filled by the search itself, on small pages as far as its
// first huge page reaches, until it has used ENTRIES_BEFORE_HELPERS.
constexpr uint64_t ENTRIES_ON_SMALL_PAGES = HUGE_PAGE_BYTES / sizeof(EscapeRecord);
constexpr uint64_t ENTRIES_BEFORE_HELPERS = ENTRIES_ON_SMALL_PAGES / 2;

void take_fresh_block(int t, EscapeRecord* block) {
  advise_huge_pages(block, escape_block_entries * sizeof(EscapeRecord));
  prefault_in_background(block, escape_block_entries * sizeof(EscapeRecord));
  escape_fresh[t] = block;
  escape_fresh_end[t] = block + escape_block_entries;
  entry_watch[t] = nullptr;
}

void take_first_block(int t, EscapeRecord* block) {
  escape_fresh[t] = block;
  escape_fresh_end[t] = block + escape_block_entries;
  entry_watch[t] = escape_block_entries > ENTRIES_ON_SMALL_PAGES ? block + ENTRIES_BEFORE_HELPERS : nullptr;
}

// The first block has grown to its watch: the rest of it, from its first
// huge page on, goes to the helpers.
void note_entry_growth(int t) {
  const auto start = reinterpret_cast<uintptr_t>(entry_watch[t] - ENTRIES_BEFORE_HELPERS);
  const auto end = reinterpret_cast<uintptr_t>(escape_fresh_end[t]);
  const uintptr_t from = start + HUGE_PAGE_BYTES;
  prefault_in_background(reinterpret_cast<void*>(from), end - from);
  entry_watch[t] = nullptr;
}

// A record for a new entry: one given back by a reclaim, else the next of
// the newest block; null when neither is left.
EscapeRecord* take_entry(int t) {
  if (EscapeRecord* e = escape_free[t]) {
    escape_free[t] = e->next;
    return e;
  }
  if (escape_fresh[t] == escape_fresh_end[t]) return nullptr;
  if (escape_fresh[t] == entry_watch[t]) note_entry_growth(t);
  return escape_fresh[t]++;
}

uint64_t growth_requirement() {
  return (escape_entries[0] + escape_entries[1] + escape_block_entries) * ESC_RECORD_BYTES +
         (escape_buckets[0] + escape_buckets[1]) * sizeof(EscapeRecord*) +
         (uint64_t)node_blocks * NODE_BLOCK_BYTES + (uint64_t)position_blocks * POSITION_BLOCK_BYTES;
}

// One more block of entries when the budget allows; false when the table
// has to reclaim instead.
bool grow_table(int t) {
  const uint64_t required = growth_requirement();
  if (required > usable_memory) return false;
  auto* block = static_cast<EscapeRecord*>(calloc(escape_block_entries, sizeof(EscapeRecord)));
  if (!block) {
    usable_memory = required;
    return false;
  }
  take_fresh_block(t, block);
  escape_entries[t] += escape_block_entries;
  search_callouts.table_grew(t);
  return true;
}

// The smallest r in 1..254 whose slots 1..r-1 together reach the limit.
int reclaim_threshold(int t, uint64_t limit) {
  uint64_t below = 0;
  for (int r = 1; r < ESCAPE_REFS_MAX; r++) {
    if (below >= limit) return r;
    below += escape_histogram[t][r];
  }
  return ESCAPE_REFS_MAX;
}

// Frees the entries used less than r times that lie below the depth bound;
// every entry kept loses one reference. Returns the entries freed.
uint64_t sweep_table(int t, int r) {
  uint64_t freed = 0;
  uint32_t* histogram = escape_histogram[t];
  for (uint64_t b = 0; b < escape_buckets[t]; b++) {
    if (!bucket_occupied(t, (uint32_t)b)) continue;
    EscapeRecord** const head = escape_head(t, (uint32_t)b);
    EscapeRecord* prev = nullptr;
    bool kept = false;
    for (EscapeRecord *e = *head, *next; e; e = next) {
      next = e->next;
      if (escape_bucket(t, e->attacker_key, e->defender_key) != b) {
        prev = e;
        continue;
      }
      if (e->refs < r && e->depth < escape_depth_bound) {
        if (prev)
          prev->next = next;
        else
          *head = next;
        histogram[e->refs]--;
        e->refs = 0;
        e->next = escape_free[t];
        escape_free[t] = e;
        freed++;
        continue;
      }
      if (e->refs > 0) {
        histogram[e->refs]--;
        e->refs--;
        histogram[e->refs]++;
      }
      kept = true;
      prev = e;
    }
    if (!kept) occupied[t][b >> 6] &= ~(1ull << (b & 63));
  }
  linked_entries[t] -= freed;
  return freed;
}

// Only positions off every printed line, while solutions are still wanted.
bool may_remember(const Position* p, uint32_t bits) {
  return (escape_table_flags & bits) == bits && p->ply != 0 && solution_count < max_solutions &&
         !(p->last_move.order_class & OC_LINE_PRINTED);
}

}  // namespace

uint32_t escape_heads_in_use(int t) { return head_mask[t] + 1; }

uint16_t initial_depth_bound(int capacity) {
  const int half = capacity / 2;
  return (uint16_t)(half > 8 ? capacity - 8 : half);
}

// The bits and histograms of tables made before are given back.
void allocate_escape_tables(int capacity) {
  for (int t = 0; t < 2; t++) {
    if (!(escape_table_flags & TABLE_BIT[t])) continue;
    escape_heads[t] = static_cast<EscapeRecord**>(
        map_zeroed_area(escape_bucket_count * sizeof(EscapeRecord*), HUGE_PAGE_BYTES));
    if (!escape_heads[t]) memory_error_exit(HEADER_AREA[t]);
    free(occupied[t]);
    occupied[t] = static_cast<uint64_t*>(calloc((escape_bucket_count + 63) / 64, sizeof(uint64_t)));
    if (!occupied[t]) memory_error_exit(HEADER_AREA[t]);
    escape_buckets[t] = escape_bucket_count;
    head_mask[t] = (escape_bucket_count < ESCAPE_FIRST_HEADS ? escape_bucket_count : ESCAPE_FIRST_HEADS) - 1;
    linked_entries[t] = 0;
    next_heads_asked[t] = false;
    set_next_head_change(t);
    auto* block = static_cast<EscapeRecord*>(
        map_zeroed_area(escape_block_entries * sizeof(EscapeRecord), HUGE_PAGE_BYTES));
    if (!block) memory_error_exit(ENTRY_AREA[t]);
    escape_free[t] = nullptr;
    take_first_block(t, block);
    escape_entries[t] = escape_block_entries;
  }
  for (int t = 0; t < 2; t++) {
    free(escape_histogram[t]);
    escape_histogram[t] = static_cast<uint32_t*>(calloc(ESCAPE_HISTOGRAM_SLOTS, sizeof(uint32_t)));
    if (!escape_histogram[t]) memory_error_exit(HISTOGRAM_AREA[t]);
  }
  escape_depth_bound = initial_depth_bound(capacity);
}

void enter_root_path_set(const Position* root) {
  const bool attacker_to_move = !(root->mover & MOVER_ATTACKER);
  add_to_path_set(attacker_to_move ? defender_path_set : attacker_path_set, root);
}

namespace {

// Forced inline: as a call of its own, the compiler finds the routine
// without effect and drops the call.
[[gnu::always_inline]] inline void prefetch_seen(EscapeRecord* const* set, int t, const Position* q) {
  __builtin_prefetch(&set[path_bucket(q)]);
  if (!(escape_table_flags & TABLE_BIT[t])) return;
  __builtin_prefetch(&occupied[t][escape_bucket(t, q->attacker_key, q->defender_key) >> 6]);
}

[[gnu::always_inline]] inline void prefetch_escape_entry(int t, const Position* q) {
  if (!(escape_table_flags & TABLE_BIT[t])) return;
  const uint32_t b = escape_bucket(t, q->attacker_key, q->defender_key);
  if (bucket_occupied(t, b)) __builtin_prefetch(escape_head(t, b));
}

}  // namespace

void prefetch_after_attacker(const Position* q) { prefetch_seen(attacker_path_set, ESC_ATTACKER, q); }
void prefetch_after_defender(const Position* q) { prefetch_seen(defender_path_set, ESC_DEFENDER, q); }
void prefetch_escape_after_attacker(const Position* q) { prefetch_escape_entry(ESC_ATTACKER, q); }
void prefetch_escape_after_defender(const Position* q) { prefetch_escape_entry(ESC_DEFENDER, q); }

int seen_after_attacker(const Position* q) { return seen(attacker_path_set, ESC_ATTACKER, q); }
int seen_after_defender(const Position* q) { return seen(defender_path_set, ESC_DEFENDER, q); }
void forget_after_attacker(const Position* q) { remove_from_path_set(attacker_path_set, q); }
void forget_after_defender(const Position* q) { remove_from_path_set(defender_path_set, q); }

// A sibling's record is found before the escape table, as in the path set.
int seen_after_last_move(const Position* q, bool repeats) {
  LastMoveSlot* slot = repeats ? &last_move_slot(q) : nullptr;
  if (path_set_holds(attacker_path_set, q) || (slot && slot->stamp == last_move_stamp)) return 1;
  if ((escape_table_flags & ET_ATTACKER_TABLE) && escape_hit(ESC_ATTACKER, q)) return 1;
  if (slot) *slot = {q->attacker_key, q->defender_key, last_move_stamp};
  return 0;
}

void forget_last_moves() {
  if (++last_move_stamp != 0) return;
  for (LastMoveSlot& slot : last_move_slots) slot.stamp = 0;
  last_move_stamp = 1;
}

void reclaim_escape_entries(int t) {
  const uint64_t limit = 2 * (escape_entries[t] / 5);
  int r;
  uint64_t freed;
  for (;;) {
    r = reclaim_threshold(t, limit);
    freed = sweep_table(t, r);
    if (freed >= limit) {
      escape_depth_bound--;
      break;
    }
    escape_depth_bound++;
    if (freed != 0) break;
  }
  search_callouts.table_reclaimed(t, freed, r);
}

void store_escape(int t, uint64_t attacker_key, uint64_t defender_key, int ply) {
  const uint16_t depth = (uint16_t)(mate_length - ply);
  if (EscapeRecord* e = find_entry(t, attacker_key, defender_key)) {
    if (e->depth < depth) e->depth = depth;
    return;
  }
  EscapeRecord* e;
  while (!(e = take_entry(t)))
    if (!grow_table(t)) reclaim_escape_entries(t);
  e->refs = 1;
  escape_histogram[t][1]++;
  e->depth = depth;
  e->attacker_key = attacker_key;
  e->defender_key = defender_key;
  const uint32_t b = escape_bucket(t, attacker_key, defender_key);
  occupied[t][b >> 6] |= 1ull << (b & 63);
  EscapeRecord** head = escape_head(t, b);
  e->next = *head;
  *head = e;
  if (++linked_entries[t] > next_head_change[t]) grow_heads(t);
}

namespace {

[[gnu::always_inline]] inline void prefetch_store(int t, const Position* p, uint32_t bits) {
  if ((escape_table_flags & bits) != bits) return;
  const uint32_t b = escape_bucket(t, p->attacker_key, p->defender_key);
  __builtin_prefetch(&occupied[t][b >> 6]);
  __builtin_prefetch(escape_head(t, b));
}

}  // namespace

void prefetch_attacker_escape(const Position* p) {
  prefetch_store(ESC_ATTACKER, p, ET_AFTER_ATTACKER | ET_ATTACKER_TABLE);
}

void prefetch_defender_escape(const Position* p) {
  prefetch_store(ESC_DEFENDER, p, ET_AFTER_DEFENDER | ET_DEFENDER_TABLE);
}

void remember_attacker_escape(const Position* p) {
  if (!may_remember(p, ET_AFTER_ATTACKER | ET_ATTACKER_TABLE)) return;
  if (p->ply >= mate_length - 1) return;
  store_escape(ESC_ATTACKER, p->attacker_key, p->defender_key, p->ply);
}

void remember_defender_escape(const Position* p) {
  if (!may_remember(p, ET_AFTER_DEFENDER | ET_DEFENDER_TABLE)) return;
  if (p->ply >= mate_length) return;
  store_escape(ESC_DEFENDER, p->attacker_key, p->defender_key, p->ply);
}
