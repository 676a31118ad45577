// The escape tables as they grow: a table starts with few heads on small
// pages and without the helper threads, its heads grow in place keeping
// every entry and its order, and a reclaim frees entries in the same order
// at every size.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "help_fixture.h"
#include "memory_probe.h"

namespace {

class EscapeGrowth : public testing::Test {
 protected:
  uint64_t saved_budget = 0;

  void SetUp() override {
    fixture_tables();
    con_select_encoding("SHIFT_JIS");
    saved_budget = usable_memory;
    mate_length = 20;
    solution_count = 0;
    max_solutions = 10;
    run_mode = RM_IDLE;
  }
  void TearDown() override {
    usable_memory = saved_budget;
    escape_table_flags = 0;
  }

  static uint32_t full_index(const EscapeRecord* e, int t) {
    return (uint32_t)(e->attacker_key ^ e->defender_key) & (uint32_t)(escape_buckets[t] - 1);
  }
};

// Tables of the default size, as a helpmate sets them up, with a few
// hundred entries: no helper thread, and a few small pages of heads and
// entries resident.
TEST_F(EscapeGrowth, DefaultTablesStartSmallWithoutHelpers) {
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    escape_bucket_count = ESCAPE_DEFAULT_BUCKETS;
    escape_block_entries = ESCAPE_DEFAULT_BLOCK;
    escape_table_flags = ET_AFTER_ATTACKER | ET_AFTER_DEFENDER | ET_ATTACKER_TABLE | ET_DEFENDER_TABLE;
    allocate_escape_tables(20);
    EscapeRecord* const first[2] = {escape_fresh[0], escape_fresh[1]};
    for (uint64_t i = 0; i < 300; i++) {
      store_escape(ESC_ATTACKER, i * 0x9e3779b97f4a7c15ull, i, 5);
      store_escape(ESC_DEFENDER, i, i * 0x9e3779b97f4a7c15ull, 6);
    }
    int status = thread_count() == 1 ? 0 : 1;
    for (int t = 0; t < 2; t++) {
      if (resident_pages(escape_heads[t], ESCAPE_DEFAULT_BUCKETS * sizeof(EscapeRecord*)) > 16) status |= 2;
      if (resident_pages(first[t], ESCAPE_DEFAULT_BLOCK * sizeof(EscapeRecord)) > 16) status |= 4;
    }
    _exit(status);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: helper threads; 2: heads resident; 4: entries resident";
}

// Past one entry per eight heads in use, the heads grow eightfold (then
// twofold, to the bucket count): every entry is still found, each head holds
// the entries of its bucket, newest first, as the full-size table would.
TEST_F(EscapeGrowth, HeadsGrowAndKeepEveryEntryInOrder) {
  constexpr uint32_t BUCKETS = ESCAPE_FIRST_HEADS << 4;
  constexpr uint64_t GROWTH_POINT = ESCAPE_FIRST_HEADS >> ESCAPE_LOAD_BITS;
  constexpr uint64_t ENTRIES = (GROWTH_POINT << ESCAPE_GROWTH_BITS) + 1;
  use_escape_tables(BUCKETS, (uint32_t)ENTRIES, 20);
  EXPECT_EQ(escape_heads_in_use(ESC_ATTACKER), ESCAPE_FIRST_HEADS);
  for (uint64_t i = 0; i < ENTRIES; i++) {
    // Full index i x 7 (mod the bucket count): every head in use is shared.
    store_escape(ESC_ATTACKER, (i * 7) ^ (i << 32), i << 32, 4);
    if (i + 1 == GROWTH_POINT) {
      EXPECT_EQ(escape_heads_in_use(ESC_ATTACKER), ESCAPE_FIRST_HEADS);
    }
    if (i + 1 == GROWTH_POINT + 1) {
      EXPECT_EQ(escape_heads_in_use(ESC_ATTACKER), ESCAPE_FIRST_HEADS << 3);
    }
  }
  EXPECT_EQ(escape_heads_in_use(ESC_ATTACKER), BUCKETS);
  EXPECT_EQ(escape_heads_in_use(ESC_DEFENDER), ESCAPE_FIRST_HEADS);
  uint64_t seen = 0;
  for (uint32_t b = 0; b < BUCKETS; b++) {
    uint64_t newer = UINT64_MAX;
    for (const EscapeRecord* e = escape_heads[ESC_ATTACKER][b]; e; e = e->next, seen++) {
      EXPECT_EQ(full_index(e, ESC_ATTACKER), b);
      EXPECT_LT(e->defender_key, newer) << "head " << b;
      newer = e->defender_key;
    }
  }
  EXPECT_EQ(seen, ENTRIES);
  for (uint64_t i = 0; i < ENTRIES; i++) {
    Position q;
    fixture_empty_position(&q);
    q.attacker_key = (i * 7) ^ (i << 32);
    q.defender_key = i << 32;
    q.ply = 4;
    EXPECT_EQ(seen_after_attacker(&q), 1) << i;
  }
}

// A reclaim takes the entries by full index while the heads in use are
// fewer: entries that share a head are freed in the order of their own
// buckets, not in the order of the shared chain.
TEST_F(EscapeGrowth, ReclaimFreesInTheOrderOfTheFullTable) {
  constexpr uint32_t BUCKETS = ESCAPE_FIRST_HEADS << 4;
  // Ten entries a block: a reclaim then frees at least four.
  use_escape_tables(BUCKETS, 10, 20);
  ASSERT_EQ(escape_heads_in_use(ESC_ATTACKER), ESCAPE_FIRST_HEADS);
  // Stored in this order, heads 3 and 5 hold 4099 before 3 and 12293
  // before 5.
  const uint64_t fulls[] = {3, 3 + ESCAPE_FIRST_HEADS, 5, 5 + 3 * ESCAPE_FIRST_HEADS};
  for (uint64_t f : fulls) store_escape(ESC_ATTACKER, f, 0, 16);
  EscapeRecord* const older_free = escape_free[ESC_ATTACKER];
  escape_depth_bound = 100;
  usable_memory = pool_budget_bytes();
  testing::internal::CaptureStdout();
  reclaim_escape_entries(ESC_ATTACKER);
  testing::internal::GetCapturedStdout();
  // Freed in the order 3, 5, 4099, 12293 (the chains would give 4099, 3,
  // 12293, 5), each pushed onto the free list.
  const uint64_t expected[] = {5 + 3 * ESCAPE_FIRST_HEADS, 3 + ESCAPE_FIRST_HEADS, 5, 3};
  const EscapeRecord* e = escape_free[ESC_ATTACKER];
  for (uint64_t f : expected) {
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->attacker_key, f);
    e = e->next;
  }
  EXPECT_EQ(e, older_free);
}

}  // namespace
