// The attacker and defender position tables and their sweeps.
#include "hash.h"

#include "huge_pages.h"
#include "notation.h"
#include "search.h"

// The tables lie on whole huge pages, advised before anything reads them: a
// page read before the advice is mapped small and stays so, and a table read
// at random from small pages spends its time in TLB misses. The areas are
// a huge page longer than the tables, so that the binary itself needs no
// unusual alignment (tools that read its symbols do not expect one).
static Node* attacker_area[HASH_BUCKETS + HUGE_PAGE_BYTES / sizeof(Node*)];
static Node* defender_area[HASH_BUCKETS + HUGE_PAGE_BYTES / sizeof(Node*)];

static Node** advised_table(Node** area) {
  const uintptr_t a = reinterpret_cast<uintptr_t>(area);
  Node** table = reinterpret_cast<Node**>((a + HUGE_PAGE_BYTES - 1) & ~(HUGE_PAGE_BYTES - 1));
  advise_huge_pages(table, HASH_TABLE_BYTES);
  return table;
}

Node** const attacker_table = advised_table(attacker_area);
Node** const defender_table = advised_table(defender_area);

void prefault_position_tables() {
  prefault_in_background(attacker_table, HASH_TABLE_BYTES);
  prefault_in_background(defender_table, HASH_TABLE_BYTES);
}

static constexpr uint16_t TABLE_BITS = NF_IN_ATTACKER_TABLE | NF_IN_DEFENDER_TABLE;

// A bit for every bucket that has held an entry since the last sweep, by
// table, so that a sweep visits only those and leaves the other pages of
// the tables untouched.
static uint64_t used_buckets[2][HASH_BUCKETS / 64];

static void note_used(Node** table, uint32_t b) {
  used_buckets[table == defender_table][b >> 6] |= 1ull << (b & 63);
}

void prefetch_insert(Node* const* table, const Node* n) {
  const uint32_t b = bucket_index(n);
  __builtin_prefetch(&table[b]);
  __builtin_prefetch(&used_buckets[table == defender_table][b >> 6], 1);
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
  note_used(table, bucket_index(n));
  *tail = n;
  n->chain = nullptr;
  n->flags |= bit;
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

void remove_node(Node* n) {
  Node** table = (n->flags & NF_IN_ATTACKER_TABLE) ? attacker_table : defender_table;
  for (Node** link = &table[bucket_index(n)]; *link; link = (Node**)&(*link)->chain) {
    if (*link != n) continue;
    *link = (Node*)n->chain;
    n->flags &= ~TABLE_BITS;
    n->chain = nullptr;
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

// Empties one bucket; with rescuing, resolved members are copied first.
static void clear_bucket(Node** head, bool rescuing) {
  Node* e = *head;
  // An empty head is left unwritten: the other table's page may never have
  // been written, and a write would make the kernel fill a page for it.
  if (!e) return;
  *head = nullptr;
  while (e) {
    Node* next = (Node*)e->chain;
    e->flags &= ~TABLE_BITS;
    e->chain = nullptr;
    if (rescuing && (node_proved(e) || node_disproved(e))) rescue(e);
    e = next;
  }
}

// Bucket by bucket in index order, the attacker table's before the
// defender table's.
static void sweep_tables(bool rescuing) {
  for (uint32_t w = 0; w < HASH_BUCKETS / 64; w++) {
    uint64_t used = used_buckets[0][w] | used_buckets[1][w];
    // A word without a bit is left unwritten, so that its page stays unmapped
    // until the tables are used.
    if (!used) continue;
    used_buckets[0][w] = used_buckets[1][w] = 0;
    for (; used; used &= used - 1) {
      const uint32_t i = w * 64 + __builtin_ctzll(used);
      clear_bucket(&attacker_table[i], rescuing);
      clear_bucket(&defender_table[i], rescuing);
    }
  }
}

void clear_tables() { sweep_tables(false); }
void rescue_and_clear_tables() { sweep_tables(true); }

void free_retained() {
  Node* last = nullptr;
  for (Node* n = retained_list; n; n = n->first_child) {
    remove_node(n);
    last = n;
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
    }
    y = next;
  }
}
