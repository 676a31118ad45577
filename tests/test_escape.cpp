// Path sets and escape tables: seen and forget, stores and hits with their
// depth and reference counts, the store conditions, growth and reclaim.
#include <gtest/gtest.h>

#include <string>

#include "help_fixture.h"

namespace {

// Drives the search's global path sets and escape tables directly with hand-made keys, without
// running a search. The fixture builds two small tables for a mate length of 20, so an entry's
// depth is 20 minus its ply. A seen_after call answers 1 for a position on the current path or
// covered by an escape entry. Otherwise it answers 0 and adds the position to the path set, so the
// tests pair each 0 with a forget call. Reclaim tests first fill a block, then freeze the memory
// budget so that the next store has to free entries.
constexpr uint32_t SMALL_BUCKETS = 16;
// The reclaim tests depend on this value: their limit of 4 freed entries and their per-entry
// arrays assume a block of ten.
constexpr uint32_t SMALL_BLOCK = 10;

// Only the two keys and the ply matter to these tests; the bucket follows from the XOR of the
// keys, so a test picks collisions through them.
Position keyed(uint64_t attacker_key, uint64_t defender_key, int ply) {
  Position p;
  fixture_empty_position(&p);
  p.attacker_key = attacker_key;
  p.defender_key = defender_key;
  p.ply = (uint16_t)ply;
  return p;
}

// The tables, budget and search settings are globals that outlive a test, so SetUp sets what the
// tests rely on and TearDown puts back the budget, the flags and the solution limit.
class EscapeTest : public testing::Test {
 protected:
  uint64_t saved_budget = 0;
  int base_attacker = 0, base_defender = 0;  // records other tests left

  // Counts relative to SetUp, so records left by earlier tests do not disturb the expected
  // numbers.
  int attacker_records() const { return path_records(attacker_path_set) - base_attacker; }
  int defender_records() const { return path_records(defender_path_set) - base_defender; }

  void SetUp() override {
    fixture_tables();
    con_select_encoding("SHIFT_JIS");
    saved_budget = usable_memory;
    mate_length = 20;
    solution_count = 0;
    max_solutions = 10;
    run_mode = RM_IDLE;
    use_escape_tables(SMALL_BUCKETS, SMALL_BLOCK, 20);
    base_attacker = path_records(attacker_path_set);
    base_defender = path_records(defender_path_set);
  }
  void TearDown() override {
    usable_memory = saved_budget;
    escape_table_flags = 0;
    max_solutions = 10;
  }

  // No budget for a further block, so that a full table reclaims.
  void refuse_growth() {
    // The budget becomes exactly what the pool, the entries and the heads of both tables take now.
    // Call it after the table is filled and before the store that should reclaim.
    usable_memory = pool_budget_bytes() +
                    (escape_entries[0] + escape_entries[1]) * sizeof(EscapeRecord) +
                    (escape_buckets[0] + escape_buckets[1]) * sizeof(EscapeRecord*);
  }

  // Ten entries; the limit is 2 x (10 / 5) = 4. refs 1,1,1 (slot 1 holds
  // three), 2,2, 3,3,3, 5 and 7: slots 1..2 reach 4 first, so r = 3. Entry
  // 0 and entry 5 lie deeper than the bound of 6 and stay. Without budget
  // for growth, one more store reclaims; returns what the console showed.
  static constexpr int RECLAIM_REFS[SMALL_BLOCK] = {1, 1, 1, 2, 2, 3, 3, 3, 5, 7};
  // With length 20, ply 16 gives depth 4, within the bound of 6, and ply 2 gives depth 18, beyond
  // it.
  static constexpr int RECLAIM_PLIES[SMALL_BLOCK] = {2, 16, 16, 16, 16, 2, 16, 16, 16, 16};
  std::string fill_and_reclaim() {
    escape_depth_bound = 6;
    for (uint64_t i = 0; i < SMALL_BLOCK; i++) {
      store_escape(ESC_ATTACKER, 500 + i, 1, RECLAIM_PLIES[i]);
      Position q = keyed(500 + i, 1, RECLAIM_PLIES[i]);
      // A store starts refs at 1 and each hit adds one, so the loop starts at 1: refs of 5 needs
      // four hits. Hits do not join the path set, so nothing has to be forgotten here.
      for (int k = 1; k < RECLAIM_REFS[i]; k++) EXPECT_EQ(seen_after_attacker(&q), 1);
    }
    refuse_growth();
    testing::internal::CaptureStdout();
    store_escape(ESC_ATTACKER, 600, 1, 10);
    return testing::internal::GetCapturedStdout();
  }

  // Walks the chains itself instead of asking seen_after, which would raise refs or add a path
  // record. Returns null when no linked entry has both keys.
  static EscapeRecord* entry(int t, uint64_t attacker_key, uint64_t defender_key) {
    for (uint64_t b = 0; b < escape_buckets[t]; b++)
      for (EscapeRecord* e = escape_heads[t][b]; e; e = e->next)
        if (e->attacker_key == attacker_key && e->defender_key == defender_key) return e;
    return nullptr;
  }

  // The histogram agrees with the refs of the linked entries.
  static void expect_histogram_matches(int t) {
    // Indexed by refs, which stop at 255. Entries on the free list are not counted, so a reclaim
    // that frees an entry without lowering its slot shows up here.
    uint32_t counted[ESCAPE_HISTOGRAM_SLOTS] = {};
    for (uint64_t b = 0; b < escape_buckets[t]; b++)
      for (EscapeRecord* e = escape_heads[t][b]; e; e = e->next) counted[e->refs]++;
    for (int s = 0; s < ESCAPE_HISTOGRAM_SLOTS; s++) EXPECT_EQ(escape_histogram[t][s], counted[s]) << s;
  }
};

}  // namespace

TEST_F(EscapeTest, PathSetsRepeatAndForget) {
  // Two positions of one bucket (equal XOR of the keys) and one position
  // seen from both sides.
  Position a = keyed(0x1234, 0x10, 3), b = keyed(0x1224, 0x00, 3);
  // Both keys XOR to 0x1224, yet b is new after a: a match needs the keys themselves, not just the
  // bucket.
  EXPECT_EQ(seen_after_attacker(&a), 0);
  EXPECT_EQ(seen_after_attacker(&b), 0);
  EXPECT_EQ(seen_after_attacker(&a), 1);
  // The two sides keep separate sets, so a is still new here although the attacker's set holds it.
  EXPECT_EQ(seen_after_defender(&a), 0);
  EXPECT_EQ(attacker_records(), 2);
  // Taking a out must leave b, its neighbour in the same bucket, in place.
  forget_after_attacker(&a);
  EXPECT_EQ(seen_after_attacker(&b), 1);
  EXPECT_EQ(seen_after_attacker(&a), 0);
  forget_after_attacker(&a);
  forget_after_attacker(&b);
  // b is already gone; a second forget must leave the count at 0.
  forget_after_attacker(&b);
  forget_after_defender(&a);
  EXPECT_EQ(attacker_records(), 0);
  EXPECT_EQ(defender_records(), 0);
}

TEST_F(EscapeTest, RootStaysInThePathSetOfTheSideThatWouldHaveMadeIt) {
  Position root = keyed(0x77, 0x88, 0);
  root.mover = 0;  // the attacker moves first
  enter_root_path_set(&root);
  EXPECT_EQ(seen_after_defender(&root), 1);
  // The 0 also adds the root to the attacker's set, so both sets need a forget before the second
  // half.
  EXPECT_EQ(seen_after_attacker(&root), 0);
  forget_after_attacker(&root);
  forget_after_defender(&root);
  root.mover = MOVER_ATTACKER;
  enter_root_path_set(&root);
  EXPECT_EQ(attacker_records(), 1);
  forget_after_attacker(&root);
  EXPECT_EQ(defender_records(), 0);
}

TEST_F(EscapeTest, EntryCutsPositionsWithNoMorePliesLeft) {
  store_escape(ESC_ATTACKER, 0x51, 0x52, 12);  // 8 plies left
  Position same = keyed(0x51, 0x52, 12), later = keyed(0x51, 0x52, 14);
  Position earlier = keyed(0x51, 0x52, 10);
  EXPECT_EQ(seen_after_attacker(&same), 1);
  EXPECT_EQ(seen_after_attacker(&later), 1);
  EXPECT_EQ(seen_after_defender(&same), 0);  // the other side's table is empty
  forget_after_defender(&same);
  // With more plies left the position is searched again and joins the path set.
  EXPECT_EQ(seen_after_attacker(&earlier), 0);
  EXPECT_EQ(attacker_records(), 1);
  // Without this the last lookup of the same position would answer 1 from the path set and prove
  // nothing about the deeper entry.
  forget_after_attacker(&earlier);
  EscapeRecord* e = entry(ESC_ATTACKER, 0x51, 0x52);
  ASSERT_NE(e, nullptr);
  // One from the store and two from the hits at plies 12 and 14; the miss at ply 10 does not
  // count.
  EXPECT_EQ(e->refs, 3);
  // Storing it again keeps one entry with the larger depth.
  store_escape(ESC_ATTACKER, 0x51, 0x52, 10);
  // Ply 15 offers depth 5, which must not replace the depth of 10 from the store before.
  store_escape(ESC_ATTACKER, 0x51, 0x52, 15);
  EXPECT_EQ(linked_entries(ESC_ATTACKER), 1u);
  EXPECT_EQ(e->depth, 10);
  EXPECT_EQ(seen_after_attacker(&earlier), 1);
  expect_histogram_matches(ESC_ATTACKER);
}

TEST_F(EscapeTest, ReferenceCountStopsAt255) {
  store_escape(ESC_DEFENDER, 0x9, 0x3, 2);
  Position q = keyed(0x9, 0x3, 2);
  // The store and 300 hits would make 301 without the cap.
  for (int i = 0; i < 300; i++) ASSERT_EQ(seen_after_defender(&q), 1);
  EXPECT_EQ(entry(ESC_DEFENDER, 0x9, 0x3)->refs, 255);
  EXPECT_EQ(escape_histogram[ESC_DEFENDER][255], 1u);
  // At the cap the entry must still be counted once, not once more for every further hit.
  EXPECT_EQ(histogram_total(ESC_DEFENDER), 1u);
}

TEST_F(EscapeTest, StoreConditions) {
  struct Case {
    const char* name;
    int table;
    int ply;
    uint32_t flags;
    int solutions;
    uint8_t mark;
    bool stored;
  };
  // Storing needs two bits per side, the check bit and the table bit; the cases remove one at a
  // time from the full set.
  const uint32_t ALL = ET_AFTER_ATTACKER | ET_AFTER_DEFENDER | ET_ATTACKER_TABLE | ET_DEFENDER_TABLE;
  const Case cases[] = {
      {"attacker table", ESC_ATTACKER, 5, ALL, 0, 0, true},
      {"attacker table, two plies before the end", ESC_ATTACKER, 18, ALL, 0, 0, true},
      {"attacker table, one ply before the end", ESC_ATTACKER, 19, ALL, 0, 0, false},
      {"attacker table, problem position", ESC_ATTACKER, 0, ALL, 0, 0, false},
      {"attacker table without its check bit", ESC_ATTACKER, 5, ALL & ~ET_AFTER_ATTACKER, 0, 0, false},
      {"attacker table disabled", ESC_ATTACKER, 5, ALL & ~ET_ATTACKER_TABLE, 0, 0, false},
      {"defender table, one ply before the end", ESC_DEFENDER, 19, ALL, 0, 0, true},
      {"defender table at the end", ESC_DEFENDER, 20, ALL, 0, 0, false},
      {"defender table without its check bit", ESC_DEFENDER, 5, ALL & ~ET_AFTER_DEFENDER, 0, 0, false},
      {"defender table disabled", ESC_DEFENDER, 5, ALL & ~ET_DEFENDER_TABLE, 0, 0, false},
      {"limit reached", ESC_DEFENDER, 5, ALL, 10, 0, false},
      {"printed line", ESC_ATTACKER, 5, ALL, 0, OC_LINE_PRINTED, false},
      {"solution mark only", ESC_ATTACKER, 5, ALL, 0, OC_SOLUTION_END, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh tables for every case, so an entry from the case before cannot pass for a store. The
    // flags are written afterwards, so the case's own value is in force.
    use_escape_tables(SMALL_BUCKETS, SMALL_BLOCK, 20);
    escape_table_flags = c.flags;
    solution_count = c.solutions;
    Position p = keyed(0x42, 0x24, c.ply);
    p.last_move.order_class = c.mark;
    if (c.table == ESC_ATTACKER)
      remember_attacker_escape(&p);
    else
      remember_defender_escape(&p);
    EXPECT_EQ(linked_entries(c.table), c.stored ? 1u : 0u);
    EXPECT_EQ(linked_entries(1 - c.table), 0u);
    if (c.stored) {
      EXPECT_EQ(entry(c.table, 0x42, 0x24)->depth, 20 - c.ply);
    }
  }
}

TEST_F(EscapeTest, InitialDepthBound) {
  // Lengths 1 to 17 here give half the length rounded down, and 18 and 60000 give the length less
  // 8. The rule changes between 17 and 18, where the bound steps from 8 to 10.
  const int cases[][2] = {{1, 0}, {5, 2}, {16, 8}, {17, 8}, {18, 10}, {60000, 59992}};
  for (const auto& c : cases) EXPECT_EQ(initial_depth_bound(c[0]), c[1]) << c[0];
}

TEST_F(EscapeTest, FullTableGrowsByABlockWithinTheBudget) {
  for (uint64_t i = 0; i < SMALL_BLOCK; i++) store_escape(ESC_ATTACKER, 100 + i, 7, 3);
  EXPECT_EQ(escape_entries[ESC_ATTACKER], SMALL_BLOCK);
  // Room for the first blocks of both tables and one more, 30 entries, plus both sets of heads.
  // The fit is exact, so growth must be allowed when the budget is just met.
  usable_memory = pool_budget_bytes() + (2 * SMALL_BLOCK + SMALL_BLOCK) * sizeof(EscapeRecord) +
                  2 * SMALL_BUCKETS * sizeof(EscapeRecord*);
  testing::internal::CaptureStdout();
  store_escape(ESC_ATTACKER, 999, 7, 3);
  const std::string console = testing::internal::GetCapturedStdout();
  EXPECT_EQ(escape_entries[ESC_ATTACKER], 2 * SMALL_BLOCK);
  EXPECT_EQ(linked_entries(ESC_ATTACKER), SMALL_BLOCK + 1);
  EXPECT_EQ(free_entries(ESC_ATTACKER), SMALL_BLOCK - 1);
  EXPECT_NE(console.find("解析時間："), std::string::npos);
  EXPECT_EQ(console.find("再使用"), std::string::npos);
}

TEST_F(EscapeTest, ReclaimFreesTheLeastUsedShallowEntries) {
  const std::string console = fill_and_reclaim();
  // Freed: entries 1-4 (refs below 3, depth 4); kept entry 0 (depth 18) and
  // entries 5-9 with one reference less. Four freed reach the limit.
  EXPECT_NE(console.find("○4の攻方不詰局面（参照回数 3以下）を再使用します...\n\n"), std::string::npos);
  // The bound drops by one from 6 after this reclaim.
  EXPECT_EQ(escape_depth_bound, 5);
  // Ten entries less four freed, plus the one whose store set off the reclaim.
  EXPECT_EQ(linked_entries(ESC_ATTACKER), 7u);
  EXPECT_EQ(free_entries(ESC_ATTACKER), 3u);
  // -1 marks a freed entry. Entry 0 goes from 1 to 0 and stays linked, since its depth protects it
  // whatever its refs.
  const int left_refs[] = {0, -1, -1, -1, -1, 2, 2, 2, 4, 6};
  for (uint64_t i = 0; i < SMALL_BLOCK; i++) {
    EscapeRecord* e = entry(ESC_ATTACKER, 500 + i, 1);
    if (left_refs[i] < 0)
      EXPECT_EQ(e, nullptr) << i;
    else
      EXPECT_EQ(e ? e->refs : -1, left_refs[i]) << i;
  }
  EXPECT_EQ(entry(ESC_ATTACKER, 600, 1)->refs, 1);
  EXPECT_EQ(escape_entries[ESC_ATTACKER], SMALL_BLOCK);
  expect_histogram_matches(ESC_ATTACKER);
}

TEST_F(EscapeTest, AfterAReclaimKeptEntriesHitAndFreedOnesMissUntilStoredAgain) {
  // Entries 1-4 are freed, each from a bucket of its own that becomes
  // empty; the others stay in theirs.
  fill_and_reclaim();
  ASSERT_EQ(linked_entries(ESC_ATTACKER), 7u);
  auto seen_once = [](uint64_t attacker_key, int ply) {
    Position q = keyed(attacker_key, 1, ply);
    const int result = seen_after_attacker(&q);
    // A miss joins the path set. Left there, key 502 would answer 1 later even if the new store
    // had failed.
    if (!result) forget_after_attacker(&q);
    return result;
  };
  for (uint64_t i = 0; i < SMALL_BLOCK; i++)
    EXPECT_EQ(seen_once(500 + i, RECLAIM_PLIES[i]), (i == 0 || i >= 5) ? 1 : 0) << i;
  EXPECT_EQ(seen_once(600, 10), 1);
  store_escape(ESC_ATTACKER, 502, 1, 16);
  EXPECT_EQ(seen_once(502, 16), 1);
  EXPECT_EQ(seen_once(503, 16), 0);
  expect_histogram_matches(ESC_ATTACKER);
}

TEST_F(EscapeTest, ReclaimOfDeepEntriesRaisesTheBoundUntilEntriesQualify) {
  // Every entry 7 plies deep, bound 5: passes free nothing, raise the bound
  // and lower every refs (1, then 0) until the bound passes 7.
  escape_depth_bound = 5;
  for (uint64_t i = 0; i < SMALL_BLOCK; i++) store_escape(ESC_DEFENDER, 700 + i, 2, 13);
  refuse_growth();
  testing::internal::CaptureStdout();
  store_escape(ESC_DEFENDER, 800, 2, 13);
  const std::string console = testing::internal::GetCapturedStdout();
  // All ten have sunk to refs 0, so slots 1 and up are empty, their sum never reaches the limit of
  // 4, and the threshold ends at 255. The limit is a minimum: all ten entries qualify and go.
  EXPECT_NE(console.find("○10の受方不詰局面（参照回数 255以下）を再使用します...\n\n"),
            std::string::npos);
  EXPECT_EQ(console.find("攻方不詰局面"), std::string::npos);
  EXPECT_EQ(escape_depth_bound, 7);
  // Only the entry for key 800 remains, stored after the ten were freed.
  EXPECT_EQ(linked_entries(ESC_DEFENDER), 1u);
  EXPECT_EQ(free_entries(ESC_DEFENDER), SMALL_BLOCK - 1);
  expect_histogram_matches(ESC_DEFENDER);
}
