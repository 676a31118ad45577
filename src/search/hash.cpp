// The attacker and defender position tables and their sweeps.
#include "hash.h"

#include "huge_pages.h"
#include "search.h"

// The tables lie on whole huge pages, advised before anything reads them: a
// page read before the advice is mapped small and stays so, and a table read
// at random from small pages spends its time in TLB misses. The areas are
// a huge page longer than the tables, so that the binary itself needs no
// unusual alignment (tools that read its symbols do not expect one). The
// first huge page of each table, which holds the smaller sizes, is left on
// small pages until the tables grow to fill it: a small search then writes
// a few small pages instead of clearing huge ones.
static Node* attacker_area[HASH_BUCKETS + HUGE_PAGE_BYTES / sizeof(Node*)];
static Node* defender_area[HASH_BUCKETS + HUGE_PAGE_BYTES / sizeof(Node*)];

static Node** advised_table(Node** area) {
  const uintptr_t a = reinterpret_cast<uintptr_t>(area);
  Node** table = reinterpret_cast<Node**>((a + HUGE_PAGE_BYTES - 1) & ~(HUGE_PAGE_BYTES - 1));
  advise_huge_pages(table + HUGE_PAGE_BYTES / sizeof(Node*), HASH_TABLE_BYTES - HUGE_PAGE_BYTES);
  return table;
}

Node** const attacker_table = advised_table(attacker_area);
Node** const defender_table = advised_table(defender_area);

uint32_t position_table_mask = HASH_FIRST_BUCKETS - 1;

static constexpr uint16_t TABLE_BITS = NF_IN_ATTACKER_TABLE | NF_IN_DEFENDER_TABLE;

// A bit for every full index that has held an entry since the last sweep,
// by table, so that a sweep visits only those and leaves the other pages of
// the tables untouched; and a bit for every word of them that has one.
static uint64_t used_buckets[2][HASH_BUCKETS / 64];
static uint64_t used_words[HASH_BUCKETS / 64 / 64];

static uint32_t table_entries[2];
// The entries of one table at which the tables next change: they grow, or
// the helpers are asked to prepare the pages of the next size (see
// grow_tables).
static uint32_t next_change = HASH_FIRST_BUCKETS >> HASH_LOAD_BITS;
static bool next_size_asked = false;

static int table_number(Node* const* table) { return table == defender_table; }

uint32_t position_table_entries(int table) { return table_entries[table]; }

static void note_used(Node** table, uint32_t full) {
  used_buckets[table_number(table)][full >> 6] |= 1ull << (full & 63);
  used_words[full >> 12] |= 1ull << ((full >> 6) & 63);
}

void prefetch_insert(Node* const* table, const Node* n) {
  const uint32_t full = full_bucket_index(n);
  __builtin_prefetch(&table[full & position_table_mask]);
  __builtin_prefetch(&used_buckets[table_number(table)][full >> 6], 1);
}

// Splits every bucket of the table into the 2^HASH_GROWTH_BITS buckets that
// take its entries at the next size, each keeping their order, so that the
// chains are those that the larger table would have held from the start.
static void split_buckets(Node** table, uint32_t old_buckets) {
  constexpr int PARTS = 1 << HASH_GROWTH_BITS;
  const int shift = __builtin_ctz(old_buckets);
  for (uint32_t b = 0; b < old_buckets; b++) {
    Node* e = table[b];
    if (!e) continue;
    table[b] = nullptr;
    Node** tails[PARTS];
    for (int k = 0; k < PARTS; k++) tails[k] = &table[b + k * old_buckets];
    while (e) {
      Node* next = static_cast<Node*>(e->chain);
      Node**& tail = tails[(full_bucket_index(e) >> shift) & (PARTS - 1)];
      *tail = e;
      tail = reinterpret_cast<Node**>(&e->chain);
      e = next;
    }
    for (Node** tail : tails) *tail = nullptr;
  }
}

static_assert(HASH_FIRST_BUCKETS << 2 * HASH_GROWTH_BITS == HUGE_PAGE_BYTES / sizeof(Node*) &&
                  HASH_FIRST_BUCKETS << 3 * HASH_GROWTH_BITS == HASH_BUCKETS,
              "the third size fills the first huge page, the fourth is the full size");

constexpr uint32_t ON_FIRST_HUGE_PAGE = HUGE_PAGE_BYTES / sizeof(Node*);

// The two growths that reach new huge pages, to the first one and to the
// full size, are prepared by the helpers at half their entry count: they
// gather the first huge page of each table, or fault in the rest, so that
// the split finds the pages ready.
static bool growth_needs_pages(uint32_t grown) {
  return grown == ON_FIRST_HUGE_PAGE || grown == HASH_BUCKETS;
}

static void set_next_change() {
  const uint32_t buckets = position_table_mask + 1;
  const uint32_t grown = buckets << HASH_GROWTH_BITS;
  if (buckets == HASH_BUCKETS)
    next_change = UINT32_MAX;
  else if (growth_needs_pages(grown) && !next_size_asked)
    next_change = (buckets >> HASH_LOAD_BITS) / 2;
  else
    next_change = buckets >> HASH_LOAD_BITS;
}

// Called when an entry count passes next_change.
static void grow_tables() {
  const uint32_t buckets = position_table_mask + 1;
  const uint32_t grown = buckets << HASH_GROWTH_BITS;
  if (growth_needs_pages(grown) && !next_size_asked) {
    if (grown == ON_FIRST_HUGE_PAGE) {
      gather_in_background(attacker_table);
      gather_in_background(defender_table);
    } else {
      prefault_in_background(attacker_table + ON_FIRST_HUGE_PAGE, HASH_TABLE_BYTES - HUGE_PAGE_BYTES);
      prefault_in_background(defender_table + ON_FIRST_HUGE_PAGE, HASH_TABLE_BYTES - HUGE_PAGE_BYTES);
    }
    next_size_asked = true;
  } else {
    split_buckets(attacker_table, buckets);
    split_buckets(defender_table, buckets);
    position_table_mask = grown - 1;
    next_size_asked = false;
  }
  set_next_change();
}

static bool same_entry(const Node* a, const Node* b) {
  return a->ply == b->ply && a->attacker_key == b->attacker_key &&
         a->defender_key == b->defender_key;
}

// The first member of the node's bucket with the node's identity; without
// one, *tail is left at the link that ends the bucket's chain.
static Node* find_entry(Node** table, const Node* n, Node*** tail) {
  Node** link = &table[bucket_index(n)];
  for (Node* e; (e = *link); link = (Node**)&e->chain)
    if (same_entry(e, n)) return e;
  *tail = link;
  return nullptr;
}

static void append_entry(Node** table, Node** tail, Node* n, uint16_t bit) {
  note_used(table, full_bucket_index(n));
  *tail = n;
  n->chain = nullptr;
  n->flags |= bit;
  if (++table_entries[table_number(table)] > next_change) grow_tables();
}

static void lookup(Node** table, Node* n, uint16_t bit) {
  if (n->flags & bit) return;
  Node** tail;
  Node* e = find_entry(table, n, &tail);
  if (!e || node_no_information(e)) return;
  n->pn = e->pn;
  n->dn = e->dn;
  n->distance = e->distance;
  n->flags = e->flags & ~TABLE_BITS;
}

void lookup_attacker(Node* n) { lookup(attacker_table, n, NF_IN_ATTACKER_TABLE); }
void lookup_defender(Node* n) { lookup(defender_table, n, NF_IN_DEFENDER_TABLE); }

// A new result for an existing entry replaces it when the entry's length is
// unknown, when it is a shorter proof, or when it is a longer escape.
static bool improves(const Node* e, const Node* n) {
  if (e->distance == DISTANCE_UNKNOWN) return true;
  if (node_proved(e) && node_proved(n)) return n->distance < e->distance;
  if (node_disproved(e) && node_disproved(n)) return n->distance > e->distance;
  return false;
}

static int store(Node** table, Node* n, uint16_t bit, int already_linked) {
  if (n->flags & bit) return already_linked;
  Node** tail;
  Node* e = find_entry(table, n, &tail);
  if (!e) {
    append_entry(table, tail, n, bit);
    return 1;
  }
  if (e == n) return 0;
  if (improves(e, n)) {
    e->pn = n->pn;
    e->dn = n->dn;
    e->distance = n->distance;
    e->flags = n->flags | bit;
  }
  return 0;
}

int store_attacker(Node* n) { return store(attacker_table, n, NF_IN_ATTACKER_TABLE, 0); }
int store_defender(Node* n) { return store(defender_table, n, NF_IN_DEFENDER_TABLE, 1); }

static void insert(Node** table, Node* n, uint16_t bit) {
  if (n->flags & bit) return;
  Node** tail;
  if (!find_entry(table, n, &tail)) append_entry(table, tail, n, bit);
}

void insert_attacker(Node* n) { insert(attacker_table, n, NF_IN_ATTACKER_TABLE); }
void insert_defender(Node* n) { insert(defender_table, n, NF_IN_DEFENDER_TABLE); }

static void overrule_proof(Node** table, Node* n, uint16_t bit) {
  if ((n->flags & bit) || !node_disproved(n)) return;
  Node** link = &table[bucket_index(n)];
  while (*link && !same_entry(*link, n)) link = (Node**)&(*link)->chain;
  Node* e = *link;
  if (!e || !node_proved(e)) return;
  *link = (Node*)e->chain;
  e->flags &= ~TABLE_BITS;
  e->chain = nullptr;
  Node** tail;
  if (!find_entry(table, n, &tail)) append_entry(table, tail, n, bit);
}

void overrule_attacker_proof(Node* n) { overrule_proof(attacker_table, n, NF_IN_ATTACKER_TABLE); }
void overrule_defender_proof(Node* n) { overrule_proof(defender_table, n, NF_IN_DEFENDER_TABLE); }

void (*const leave_position_table)(Node* n) = remove_node;

void remove_node(Node* n) {
  Node** table = (n->flags & NF_IN_ATTACKER_TABLE) ? attacker_table : defender_table;
  for (Node** link = &table[bucket_index(n)]; *link; link = (Node**)&(*link)->chain) {
    if (*link != n) continue;
    *link = (Node*)n->chain;
    n->flags &= ~TABLE_BITS;
    n->chain = nullptr;
    table_entries[table_number(table)]--;
    return;
  }
}

// Keeps a copy of a resolved entry on the rescued list.
static void rescue(const Node* e) {
  Node* y = alloc_node();
  free_position((Position*)y->chain);
  *y = *e;
  y->next_sibling = nullptr;
  y->first_child = rescued_list;
  rescued_list = y;
}

// Takes the entries of one full index out of their bucket, in chain order;
// with rescuing, resolved members are copied first.
static void clear_full_index(Node** table, uint32_t full, bool rescuing) {
  Node** link = &table[full & position_table_mask];
  // An empty head is left unwritten: the other table's page may never have
  // been written, and a write would make the kernel fill a page for it.
  while (Node* e = *link) {
    if (full_bucket_index(e) != full) {
      link = reinterpret_cast<Node**>(&e->chain);
      continue;
    }
    *link = static_cast<Node*>(e->chain);
    e->flags &= ~TABLE_BITS;
    e->chain = nullptr;
    table_entries[table_number(table)]--;
    if (rescuing && (node_proved(e) || node_disproved(e))) rescue(e);
  }
}

// Full index by full index in increasing order, at each the attacker
// table's entries before the defender table's: the same order at every
// size of the tables.
static void sweep_tables(bool rescuing) {
  for (uint32_t s = 0; s < HASH_BUCKETS / 64 / 64; s++) {
    for (uint64_t words = used_words[s]; words; words &= words - 1) {
      const uint32_t w = s * 64 + __builtin_ctzll(words);
      uint64_t used = used_buckets[0][w] | used_buckets[1][w];
      used_buckets[0][w] = used_buckets[1][w] = 0;
      for (; used; used &= used - 1) {
        const uint32_t i = w * 64 + __builtin_ctzll(used);
        clear_full_index(attacker_table, i, rescuing);
        clear_full_index(defender_table, i, rescuing);
      }
    }
    used_words[s] = 0;
  }
}

void clear_tables() { sweep_tables(false); }
void rescue_and_clear_tables() { sweep_tables(true); }

void free_retained() {
  Node* last = nullptr;
  for (Node* n = retained_list; n; n = n->first_child) {
    remove_node(n);
    last = n;
    node_free_count++;
  }
  if (!last) return;
  last->first_child = node_free_list;
  node_free_list = retained_list;
  retained_list = nullptr;
}

void reinsert_rescued() {
  Node* y = rescued_list;
  rescued_list = nullptr;
  while (y) {
    Node* next = y->first_child;
    int linked = attacker_to_move(y->ply) ? store_attacker(y) : store_defender(y);
    if (linked) {
      y->first_child = retained_list;
      retained_list = y;
    } else {
      y->first_child = node_free_list;
      node_free_list = y;
      node_free_count++;
    }
    y = next;
  }
}
