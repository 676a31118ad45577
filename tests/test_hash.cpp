// The attacker and defender position tables: identity, store rule,
// look-up, no-replace insert, removal and the sweeps.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "hash.h"
#include "huge_pages.h"
#include "memory_probe.h"
#include "node.h"
#include "run_state.h"
#include "search.h"

namespace {

constexpr uint32_t INF = INFINITE_PN;

class HashTables : public ::testing::Test {
 protected:
  void SetUp() override {
    if (usable_memory < (1ull << 30)) usable_memory = 1ull << 30;
    clear_tables();
    free_retained();
    reinsert_rescued();
    free_retained();
  }

  // A node without a position, with keys, ply and numbers.
  static Node* entry(uint64_t akey, uint64_t dkey, uint16_t ply, uint32_t pn = 1,
                     uint32_t dn = 1, uint16_t distance = DISTANCE_UNKNOWN) {
    Node* n = alloc_node();
    free_position((Position*)n->chain);
    n->chain = nullptr;
    n->attacker_key = akey;
    n->defender_key = dkey;
    n->ply = ply;
    n->pn = pn;
    n->dn = dn;
    n->distance = distance;
    return n;
  }

  static int chain_length(Node** table, const Node* n) {
    int count = 0;
    for (Node* e = table[bucket_index(n)]; e; e = (Node*)e->chain) count++;
    return count;
  }

  static int list_length(const Node* head) {
    int count = 0;
    for (; head; head = head->first_child) count++;
    return count;
  }

  // Keys that put an entry at the given full index at its ply.
  static uint64_t key_for(uint32_t full, uint16_t ply) { return full ^ ((ply * HASH_PLY_MIX) & HASH_MASK); }

  // Grows the tables to their full size with entries of the attacker
  // table, then empties them again; the tables keep their size.
  static void grow_to_full() {
    std::vector<Node*> filler;
    for (uint32_t i = 0; position_table_mask != HASH_MASK; i++) {
      filler.push_back(entry(0x7700000000ull + i, 0x5500000000ull, 9));
      insert_attacker(filler.back());
    }
    clear_tables();
    for (Node* n : filler) release_node(n, RELEASE_DISCARD);
  }
};

// The VmFlags of the mapping that holds the address, from /proc/self/smaps.
std::string mapping_flags(const void* address) {
  const uintptr_t a = reinterpret_cast<uintptr_t>(address);
  FILE* f = fopen("/proc/self/smaps", "r");
  if (!f) return "";
  char line[512];
  bool inside = false;
  std::string flags;
  while (fgets(line, sizeof line, f)) {
    unsigned long from, to;
    if (sscanf(line, "%lx-%lx ", &from, &to) == 2 && strchr(line, '-') < strchr(line, ' ')) {
      inside = a >= from && a < to;
    } else if (inside && strncmp(line, "VmFlags:", 8) == 0) {
      flags = line + 8;
      break;
    }
  }
  fclose(f);
  return flags;
}

// Small tables keep to the first huge page of their area, on small pages;
// the rest of the area is advised from the start, and the first huge page
// joins it once the tables grow to fill it.
TEST_F(HashTables, TablesLieOnAdvisedHugePages) {
  if (access("/sys/kernel/mm/transparent_hugepage/enabled", F_OK) != 0)
    GTEST_SKIP() << "the kernel has no transparent huge pages";
  if (position_table_mask != HASH_MASK) {
    for (Node* const* table : {attacker_table, defender_table}) {
      const std::string first = mapping_flags(table);
      const std::string second = mapping_flags(table + HUGE_PAGE_BYTES / sizeof(Node*));
      EXPECT_EQ(first.find(" hg"), std::string::npos) << first;
      EXPECT_NE(second.find(" hg"), std::string::npos) << second;
    }
    grow_to_full();
  }
  for (Node* const* table : {attacker_table, defender_table}) {
    EXPECT_EQ(reinterpret_cast<uintptr_t>(table) % HUGE_PAGE_BYTES, 0u);
    // The helper threads gather the first huge page; they are given a few
    // seconds for it.
    std::string first = mapping_flags(table);
    for (int i = 0; i < 500 && first.find(" hg") == std::string::npos; i++) {
      usleep(10000);
      first = mapping_flags(table);
    }
    const std::string last = mapping_flags(table + HASH_BUCKETS - 1);
    EXPECT_NE(first.find(" hg"), std::string::npos) << first;
    EXPECT_NE(last.find(" hg"), std::string::npos) << last;
  }
}

TEST_F(HashTables, BucketIndexMixesTheLowHalvesOfBothKeys) {
  Node* a = entry(0x1234567800abcdefull, 0x00000000ffe00001ull, 0);
  EXPECT_EQ(full_bucket_index(a), (0x00abcdefu ^ 0xffe00001u) & 0x1fffffu);
  // At ply 1 the multiplier's low 21 bits, 0x1779b1, join in.
  a->ply = 1;
  EXPECT_EQ(full_bucket_index(a), (0x00abcdefu ^ 0xffe00001u ^ 0x1779b1u) & 0x1fffffu);
  // The bucket in the tables as they are now is the full index's low end.
  EXPECT_EQ(bucket_index(a), full_bucket_index(a) & position_table_mask);
}

// One position at many plies: every ply has a bucket of its own.
TEST_F(HashTables, OnePositionAtOtherPliesTakesOtherBuckets) {
  Node* n = entry(0x5555aaaa5555aaaaull, 0x0f0f0f0f0f0f0f0full, 0);
  std::vector<uint32_t> buckets;
  for (uint16_t ply = 0; ply < 1000; ply++) {
    n->ply = ply;
    buckets.push_back(full_bucket_index(n));
  }
  std::sort(buckets.begin(), buckets.end());
  EXPECT_EQ(std::adjacent_find(buckets.begin(), buckets.end()), buckets.end());
}

TEST_F(HashTables, PlyIsPartOfTheIdentity) {
  Node* at3 = entry(11, 22, 3, 0, INF, 2);
  Node* at5 = entry(11, 22, 5, 0, INF, 4);
  EXPECT_EQ(store_defender(at3), 1);
  EXPECT_EQ(store_defender(at5), 1);
  EXPECT_TRUE(at3->flags & NF_IN_DEFENDER_TABLE);
  EXPECT_TRUE(at5->flags & NF_IN_DEFENDER_TABLE);
  EXPECT_EQ(chain_length(defender_table, at3), 1);
  EXPECT_EQ(chain_length(defender_table, at5), 1);
  // Each is found at its own ply only.
  Node* probe = entry(11, 22, 5);
  lookup_defender(probe);
  EXPECT_EQ(probe->distance, 4);
  probe = entry(11, 22, 3);
  lookup_defender(probe);
  EXPECT_EQ(probe->distance, 2);
  probe = entry(11, 22, 4);
  lookup_defender(probe);
  EXPECT_EQ(probe->distance, DISTANCE_UNKNOWN);
}

TEST_F(HashTables, StoreReplacementRules) {
  struct Case {
    const char* what;
    uint32_t member_pn, member_dn;
    uint16_t member_distance;
    uint32_t new_pn, new_dn;
    uint16_t new_distance;
    bool replaced;
  } cases[] = {
      {"shorter proof replaces", 0, INF, 6, 0, INF, 4, true},
      {"longer proof does not", 0, INF, 4, 0, INF, 6, false},
      {"equal proof does not", 0, INF, 4, 0, INF, 4, false},
      {"longer escape replaces", INF, 0, 1, INF, 0, 3, true},
      {"shorter escape does not", INF, 0, 3, INF, 0, 1, false},
      {"unknown member takes anything", 7, 9, DISTANCE_UNKNOWN, 3, 2, DISTANCE_UNKNOWN, true},
      {"unknown member takes a proof", 7, 9, DISTANCE_UNKNOWN, 0, INF, 5, true},
      {"proof over escape does not", INF, 0, 2, 0, INF, 1, false},
      {"open member with a length keeps it", 4, 4, 3, 0, INF, 1, false},
  };
  uint64_t key = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    key++;
    Node* member = entry(key, 7, 4, c.member_pn, c.member_dn, c.member_distance);
    ASSERT_EQ(store_attacker(member), 1);
    Node* fresh = entry(key, 7, 4, c.new_pn, c.new_dn, c.new_distance);
    fresh->flags = NF_RESOLVED;
    EXPECT_EQ(store_attacker(fresh), 0);
    EXPECT_FALSE(fresh->flags & NF_IN_ATTACKER_TABLE);
    EXPECT_EQ(chain_length(attacker_table, member), 1);
    if (c.replaced) {
      EXPECT_EQ(member->pn, c.new_pn);
      EXPECT_EQ(member->dn, c.new_dn);
      EXPECT_EQ(member->distance, c.new_distance);
      EXPECT_EQ(member->flags, NF_RESOLVED | NF_IN_ATTACKER_TABLE);
    } else {
      EXPECT_EQ(member->pn, c.member_pn);
      EXPECT_EQ(member->dn, c.member_dn);
      EXPECT_EQ(member->distance, c.member_distance);
      EXPECT_EQ(member->flags, NF_IN_ATTACKER_TABLE);
    }
  }
}

TEST_F(HashTables, StoringANodeAlreadyInTheTable) {
  Node* a = entry(5, 6, 2);
  EXPECT_EQ(store_attacker(a), 1);
  EXPECT_EQ(store_attacker(a), 0);
  Node* d = entry(5, 6, 3);
  EXPECT_EQ(store_defender(d), 1);
  EXPECT_EQ(store_defender(d), 1);
  EXPECT_EQ(chain_length(attacker_table, a), 1);
  EXPECT_EQ(chain_length(defender_table, d), 1);
}

TEST_F(HashTables, MembersOfABucketAreAppendedAndFoundByIdentity) {
  // Keys (1,0), (0,1) and (3,2) at ply 0 share bucket 1.
  Node* a = entry(1, 0, 0, 0, INF, 3);
  Node* b = entry(0, 1, 0, INF, 0, 1);
  Node* c = entry(3, 2, 0, 5, 6, DISTANCE_UNKNOWN);
  store_attacker(a);
  store_attacker(b);
  store_attacker(c);
  EXPECT_EQ(attacker_table[1], a);
  EXPECT_EQ(a->chain, b);
  EXPECT_EQ(b->chain, c);
  EXPECT_EQ(c->chain, nullptr);
  Node* probe = entry(0, 1, 0);
  lookup_attacker(probe);
  EXPECT_EQ(probe->pn, INF);
  EXPECT_EQ(probe->dn, 0u);
  EXPECT_EQ(probe->distance, 1);
}

TEST_F(HashTables, LookupCopiesNumbersAndFlagsWithoutTableBits) {
  Node* member = entry(40, 41, 6, 0, INF, 2);
  member->flags = NF_PROVED | NF_RESOLVED | NF_PRINTED_LINE;
  store_defender(member);
  Node* probe = entry(40, 41, 6);
  probe->flags = NF_EARLIER_LINE;
  lookup_defender(probe);
  EXPECT_EQ(probe->pn, 0u);
  EXPECT_EQ(probe->dn, INF);
  EXPECT_EQ(probe->distance, 2);
  EXPECT_EQ(probe->flags, NF_PROVED | NF_RESOLVED | NF_PRINTED_LINE);
  // The other table and another ply know nothing of it.
  Node* other = entry(40, 41, 6);
  lookup_attacker(other);
  EXPECT_EQ(other->pn, 1u);
  Node* later = entry(40, 41, 8);
  lookup_defender(later);
  EXPECT_EQ(later->pn, 1u);
  EXPECT_EQ(later->distance, DISTANCE_UNKNOWN);
}

TEST_F(HashTables, LookupSkipsNoInformationMembersAndLinkedNodes) {
  Node* empty = entry(50, 51, 1, 0, 0, 4);
  store_defender(empty);
  Node* probe = entry(50, 51, 1);
  lookup_defender(probe);
  EXPECT_EQ(probe->pn, 1u);
  EXPECT_EQ(probe->dn, 1u);
  EXPECT_EQ(probe->distance, DISTANCE_UNKNOWN);
  // A node that is itself in the table is left alone.
  Node* member = entry(60, 61, 1, 3, 4);
  store_defender(member);
  Node* proved = entry(60, 61, 1, 0, INF, 0);
  store_defender(proved);
  ASSERT_EQ(member->pn, 0u);
  member->pn = 9;
  lookup_defender(member);
  EXPECT_EQ(member->pn, 9u);
}

TEST_F(HashTables, InsertNeverReplaces) {
  Node* member = entry(70, 71, 2, 4, 4);
  insert_attacker(member);
  EXPECT_TRUE(member->flags & NF_IN_ATTACKER_TABLE);
  Node* proved = entry(70, 71, 2, 0, INF, 1);
  insert_attacker(proved);
  EXPECT_FALSE(proved->flags & NF_IN_ATTACKER_TABLE);
  EXPECT_EQ(member->pn, 4u);
  EXPECT_EQ(chain_length(attacker_table, member), 1);
  insert_attacker(member);
  EXPECT_EQ(chain_length(attacker_table, member), 1);
}

TEST_F(HashTables, RemoveUnlinksFromWhereverItStands) {
  Node* a = entry(1, 0, 0);
  Node* b = entry(0, 1, 0);
  Node* c = entry(3, 2, 0);
  insert_defender(a);
  insert_defender(b);
  insert_defender(c);
  remove_node(b);
  EXPECT_EQ(b->flags & NF_KEEP_MASK, 0);
  EXPECT_EQ(b->chain, nullptr);
  EXPECT_EQ(a->chain, c);
  remove_node(a);
  EXPECT_EQ(defender_table[1], c);
  Node* probe = entry(3, 2, 0, 1, 1);
  c->pn = 0;
  c->dn = INF;
  lookup_defender(probe);
  EXPECT_EQ(probe->pn, 0u);
}

TEST_F(HashTables, RemoveAfterASweepChangesNothing) {
  Node* a = entry(80, 81, 4);
  insert_attacker(a);
  clear_tables();
  EXPECT_EQ(a->flags & NF_KEEP_MASK, 0);
  Node* c = entry(80, 81, 4, 2, 2);
  insert_attacker(c);
  remove_node(a);
  EXPECT_TRUE(c->flags & NF_IN_ATTACKER_TABLE);
  EXPECT_EQ(attacker_table[bucket_index(c)], c);
  // A node that was never linked is not found either.
  Node* stray = entry(80, 81, 4);
  stray->flags = NF_IN_ATTACKER_TABLE;
  remove_node(stray);
  EXPECT_EQ(attacker_table[bucket_index(c)], c);
  EXPECT_EQ(stray->flags, NF_IN_ATTACKER_TABLE);
}

TEST_F(HashTables, ClearTablesEmptiesBothTables) {
  Node* a = entry(90, 91, 2, 0, INF, 1);
  Node* d = entry(92, 93, 3, INF, 0, 0);
  store_attacker(a);
  store_defender(d);
  clear_tables();
  EXPECT_EQ(attacker_table[bucket_index(a)], nullptr);
  EXPECT_EQ(defender_table[bucket_index(d)], nullptr);
  EXPECT_EQ(a->flags, 0);
  EXPECT_EQ(d->chain, nullptr);
  EXPECT_EQ(rescued_list, nullptr);
}

// A sweep takes the buckets in index order, at each index the attacker
// table's bucket before the defender table's, however far apart the used
// buckets lie; the rescued list is built by pushing, so it ends up reversed.
TEST_F(HashTables, RescueFollowsTheBucketOrderOfBothTables) {
  struct Placed {
    Node** table;
    uint64_t bucket;
  };
  const Placed placed[] = {{defender_table, 70},      {attacker_table, 5},
                           {attacker_table, 0x1fffff}, {defender_table, 3},
                           {attacker_table, 3},       {attacker_table, 64}};
  uint16_t ply = 1;
  for (const Placed& p : placed) {
    // The key cancels the ply's share of the index.
    Node* n = entry(p.bucket ^ ((ply * HASH_PLY_MIX) & HASH_MASK), 0, ply, 0, INF, 1);
    ply++;
    ASSERT_EQ(full_bucket_index(n), p.bucket);
    EXPECT_EQ(p.table == attacker_table ? store_attacker(n) : store_defender(n), 1);
  }
  rescue_and_clear_tables();
  // Plies in sweep order: 5 (a3), 4 (d3), 2 (a5), 6 (a64), 1 (d70), 3 (a1fffff).
  const uint16_t expected[] = {3, 1, 6, 2, 4, 5};
  int i = 0;
  for (Node* y = rescued_list; y; y = y->first_child, i++) {
    ASSERT_LT(i, 6);
    EXPECT_EQ(y->ply, expected[i]);
  }
  EXPECT_EQ(i, 6);
  for (const Placed& p : placed) EXPECT_EQ(p.table[p.bucket & position_table_mask], nullptr);
  // A second sweep finds nothing left to rescue.
  Node* rescued = rescued_list;
  rescue_and_clear_tables();
  EXPECT_EQ(rescued_list, rescued);
  EXPECT_EQ(list_length(rescued_list), 6);
}

TEST_F(HashTables, RescueThenReinsertByTheSideToMove) {
  mate_length = 5;  // attacker to move at even plies
  Node* proved_a = entry(200, 201, 2, 0, INF, 3);
  Node* open_a = entry(202, 203, 2, 5, 5);
  Node* disproved_d = entry(204, 205, 3, INF, 0, 1);
  store_attacker(proved_a);
  store_attacker(open_a);
  store_defender(disproved_d);
  rescue_and_clear_tables();
  EXPECT_EQ(proved_a->flags & NF_KEEP_MASK, 0);
  EXPECT_EQ(open_a->chain, nullptr);
  ASSERT_EQ(list_length(rescued_list), 2);
  for (Node* y = rescued_list; y; y = y->first_child) {
    EXPECT_NE(y, proved_a);
    EXPECT_NE(y, disproved_d);
    EXPECT_EQ(y->next_sibling, nullptr);
    EXPECT_EQ(y->flags & NF_KEEP_MASK, 0);
  }
  // A member that is already back in the table keeps the copy out.
  Node* back = entry(204, 205, 3, INF, 0, 4);
  store_defender(back);
  reinsert_rescued();
  EXPECT_EQ(rescued_list, nullptr);
  ASSERT_EQ(list_length(retained_list), 1);
  Node* kept = retained_list;
  EXPECT_EQ(kept->attacker_key, 200u);
  EXPECT_TRUE(kept->flags & NF_IN_ATTACKER_TABLE);
  EXPECT_EQ(kept->distance, 3);
  EXPECT_EQ(attacker_table[bucket_index(kept)], kept);
  EXPECT_EQ(back->distance, 4);  // the copy with distance 1 did not replace it
  // The copy that was not linked went to the free list.
  Node* recycled = node_free_list;
  EXPECT_EQ(recycled->attacker_key, 204u);
  Node* probe = entry(200, 201, 2);
  lookup_attacker(probe);
  EXPECT_EQ(probe->distance, 3);
}

TEST_F(HashTables, ReinsertPicksTheTableFromPlyAndLength) {
  mate_length = 4;  // defender to move at even plies
  Node* e = entry(300, 301, 2, 0, INF, 1);
  store_attacker(e);  // wrong table on purpose: the sweep decides anew
  rescue_and_clear_tables();
  reinsert_rescued();
  ASSERT_NE(retained_list, nullptr);
  EXPECT_TRUE(retained_list->flags & NF_IN_DEFENDER_TABLE);
  EXPECT_EQ(defender_table[bucket_index(e)], retained_list);
}

TEST_F(HashTables, FreeRetainedUnlinksAndRecyclesTheWholeList) {
  Node* a = entry(400, 401, 2, 0, INF, 1);
  Node* b = entry(402, 403, 2, INF, 0, 0);
  store_attacker(a);
  store_attacker(b);
  release_node(a, RELEASE_KEEP_RESOLVED);
  release_node(b, RELEASE_KEEP_RESOLVED);
  ASSERT_EQ(list_length(retained_list), 2);
  EXPECT_TRUE(a->flags & NF_IN_ATTACKER_TABLE);
  Node* old_free = node_free_list;
  free_retained();
  EXPECT_EQ(retained_list, nullptr);
  EXPECT_EQ(attacker_table[bucket_index(a)], nullptr);
  EXPECT_EQ(attacker_table[bucket_index(b)], nullptr);
  EXPECT_EQ(node_free_list, b);
  EXPECT_EQ(b->first_child, a);
  EXPECT_EQ(a->first_child, old_free);
}

TEST_F(HashTables, ReleasingATreeEmptiesTheTables) {
  Node* parent = entry(500, 501, 0, 3, 3);
  Node* child = entry(502, 503, 1, 0, INF, 0);
  Node* other = entry(504, 504 ^ 502 ^ 503, 1, 2, 2);  // same bucket as child
  add_child(parent, child);
  add_child(parent, other);
  insert_attacker(parent);
  store_defender(child);
  store_defender(other);
  ASSERT_EQ(bucket_index(other), bucket_index(child));
  release_subtree(parent, RELEASE_DISCARD);
  EXPECT_EQ(attacker_table[bucket_index(parent)], nullptr);
  EXPECT_EQ(defender_table[bucket_index(child)], nullptr);
  EXPECT_EQ(child->flags, NF_FREE);
}

// A few hundred entries spread over every full index make the tables
// resident in a few small pages, not in the huge pages of their full size.
TEST_F(HashTables, SmallTablesTouchFewPages) {
  if (resident_pages(attacker_table, HASH_TABLE_BYTES) > 64 ||
      resident_pages(defender_table, HASH_TABLE_BYTES) > 64)
    GTEST_SKIP() << "an earlier test filled the tables";
  for (uint64_t i = 0; i < 300; i++) {
    const uint64_t spread = i * 0x9e3779b97f4a7c15ull;
    store_attacker(entry(spread, i, 2, 0, INF, 1));
    store_defender(entry(i, spread, 3, INF, 0, 1));
  }
  EXPECT_LE(resident_pages(attacker_table, HASH_TABLE_BYTES), 16u);
  EXPECT_LE(resident_pages(defender_table, HASH_TABLE_BYTES), 16u);
}

// Past one entry per eight buckets the tables grow eightfold; every entry
// stays found, and each chain holds the entries of its bucket in the order
// they were linked, as a table of the larger size would have from the start.
TEST_F(HashTables, GrowthKeepsEveryEntryInLinkOrder) {
  if (position_table_mask != HASH_FIRST_BUCKETS - 1) GTEST_SKIP() << "an earlier test grew the tables";
  constexpr uint32_t GROWTH_POINT = HASH_FIRST_BUCKETS >> HASH_LOAD_BITS;
  std::vector<Node*> linked;
  for (uint32_t i = 0; i <= GROWTH_POINT; i++) {
    // The entries of nine high parts share each of 64 small buckets; after
    // the growth only the first and the ninth high part share one.
    const uint32_t full = (i % 64) | ((i / 64) * 3 % 64) << 12;
    linked.push_back(entry(key_for(full, 4) ^ i, i, 4, 0, INF, (uint16_t)(i % 100)));
    ASSERT_EQ(full_bucket_index(linked.back()), full);
    ASSERT_EQ(store_defender(linked.back()), 1);
    if (i + 1 == GROWTH_POINT) {
      EXPECT_EQ(position_table_mask, HASH_FIRST_BUCKETS - 1);
    }
  }
  EXPECT_EQ(position_table_mask, (HASH_FIRST_BUCKETS << HASH_GROWTH_BITS) - 1);
  EXPECT_EQ(position_table_entries(1), GROWTH_POINT + 1);
  size_t seen = 0;
  for (uint32_t b = 0; b <= position_table_mask; b++) {
    uint64_t last = 0;
    for (Node* e = defender_table[b]; e; e = (Node*)e->chain, seen++) {
      EXPECT_EQ(bucket_index(e), b);
      if (e != defender_table[b]) {
        EXPECT_GT(e->defender_key, last) << "bucket " << b;
      }
      last = e->defender_key;
    }
  }
  EXPECT_EQ(seen, linked.size());
  for (const Node* n : linked) {
    Node* probe = entry(n->attacker_key, n->defender_key, 4);
    lookup_defender(probe);
    EXPECT_EQ(probe->distance, n->distance);
  }
}

// The rescued list follows the full indices, whatever size the tables have:
// entries that share a bucket of the small tables come out as they would
// from the full-size ones.
TEST_F(HashTables, RescueOrderIsTheSameAtEverySize) {
  if (position_table_mask == HASH_MASK) GTEST_SKIP() << "an earlier test grew the tables";
  struct Placed {
    bool attacker;
    uint32_t full;
  };
  // Full indices 3, 3 + 4096, 5 and 5 + 3 x 4096 share small buckets.
  const Placed placed[] = {{true, 5 + 3 * 4096}, {false, 3 + 4096}, {true, 5},
                           {true, 3 + 4096},     {false, 3},        {false, 0x1fffff},
                           {true, 3}};
  // Plies in sweep order: 7 (a3), 5 (d3), 3 (a5), 4 (a4099), 2 (d4099),
  // 1 (a12293), 6 (d1fffff); the list is built by pushing.
  const uint16_t expected[] = {6, 1, 2, 4, 3, 5, 7};
  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round == 0 ? "small tables" : "full tables");
    if (round == 1) grow_to_full();
    uint16_t ply = 1;
    for (const Placed& p : placed) {
      Node* n = entry(key_for(p.full, ply), 0, ply, 0, INF, 1);
      ply++;
      EXPECT_EQ(p.attacker ? store_attacker(n) : store_defender(n), 1);
    }
    rescue_and_clear_tables();
    int i = 0;
    for (Node* y = rescued_list; y; y = y->first_child, i++) {
      ASSERT_LT(i, 7);
      EXPECT_EQ(y->ply, expected[i]);
    }
    EXPECT_EQ(i, 7);
    EXPECT_EQ(position_table_entries(0) + position_table_entries(1), 0u);
    rescued_list = nullptr;
  }
}

}  // namespace
