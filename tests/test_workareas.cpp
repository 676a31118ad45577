// Memory figures, the memory report and the per-ply work areas.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>

#include "console.h"
#include "node.h"
#include "reader.h"
#include "run_state.h"
#include "textfile.h"

namespace {

std::string utf8(const std::string& sjis) {
  std::string out(sjis.size() * 3 + 8, '\0');
  long n = sjis_to_utf8(sjis.data(), sjis.size(), out.data(), out.size());
  out.resize(n < 0 ? 0 : (size_t)n);
  return out;
}

class WorkAreasTest : public ::testing::Test {
 protected:
  void SetUp() override { total_memory_mode = 0; }
  void TearDown() override { total_memory_mode = 0; }
};

// MemTotal is the kernel's count of usable RAM pages, which sysconf reports too.
TEST_F(WorkAreasTest, FreeMemoryIsTheUsableLimit) {
  uint64_t usable = measure_memory();
  uint64_t pages = (uint64_t)sysconf(_SC_PHYS_PAGES) * (uint64_t)sysconf(_SC_PAGESIZE);
  EXPECT_EQ(installed_memory, pages);
  EXPECT_GT(free_memory, 0u);
  EXPECT_LE(free_memory, installed_memory);
  EXPECT_EQ(usable, free_memory);
  EXPECT_EQ(usable_memory, free_memory);
}

TEST_F(WorkAreasTest, TotalMemoryModeKeepsAReserve) {
  total_memory_mode = 1;
  uint64_t usable = measure_memory();
  ASSERT_GT(installed_memory, memory_reserve);
  EXPECT_EQ(usable, installed_memory - memory_reserve);
  EXPECT_EQ(usable_memory, usable);
}

TEST_F(WorkAreasTest, ReportRoundsUpToMegabytes) {
  installed_memory = 16ull << 30;
  free_memory = 1;
  usable_memory = (2ull << 20) + 1;
  con_select_encoding("UTF-8");
  testing::internal::CaptureStdout();
  memory_report(stdout);
  std::string text = testing::internal::GetCapturedStdout();
  EXPECT_EQ(text, utf8("搭載メモリ： 16,384MB\n空きメモリ：      1MB\n使用制限値：      3MB\n"));
  measure_memory();
}

TEST_F(WorkAreasTest, SizesFollowThePlyCapacity) {
  EXPECT_EQ(per_ply_entries(60000), 60030u);
  EXPECT_EQ(edit_area_bytes(60000), 60008u * 32);
  EXPECT_EQ(threshold_entries(60000), 60031u);
  EXPECT_EQ(per_ply_entries(0), 30u);
  EXPECT_EQ(edit_area_bytes(0), 256u);
}

TEST_F(WorkAreasTest, LineAreasStartAsTheSearchExpects) {
  measure_memory();
  allocate_path_positions(5);
  root_node = alloc_node();
  allocate_line_areas(5);
  EXPECT_EQ(ply_capacity, 5);
  EXPECT_EQ(path_nodes[0], root_node);
  for (size_t k = 1; k < per_ply_entries(5); k++) EXPECT_EQ(path_nodes[k], nullptr);
  for (size_t k = 0; k < per_ply_entries(5); k++) EXPECT_EQ(path_positions[k], nullptr);
  EXPECT_EQ(memcmp(move_list_buffer, "\0\0\0\0\0\0\0\0", 8), 0);
  static const Move zero = {};
  for (size_t k = 0; k < per_ply_entries(5); k++)
    EXPECT_EQ(memcmp(&last_line_moves[k], &zero, sizeof zero), 0);
  EXPECT_EQ(replay_position.last_move.piece, NO_MOVE.piece);
  EXPECT_EQ(replay_position.attacker_royal, NO_SQUARE);
  EXPECT_EQ(replay_position.defender_royal, NO_SQUARE);
  EXPECT_EQ(replay_position.target_square, NO_SQUARE);
  for (int sq = 0; sq < BOARD_SQUARES; sq++) EXPECT_EQ(replay_position.board[sq], CELL_EMPTY);
}

TEST_F(WorkAreasTest, BestPlayAreasHoldAPositionPerPlyAndThresholds) {
  measure_memory();
  allocate_path_positions(3);
  fill_path_positions(3);
  for (size_t k = 1; k < per_ply_entries(3); k++) {
    ASSERT_NE(path_positions[k], nullptr);
    EXPECT_EQ(path_positions[k]->link, nullptr);
    EXPECT_NE(path_positions[k], path_positions[k - 1]);
  }
  allocate_threshold_arrays(3);
  for (size_t k = 0; k < threshold_entries(3); k++) {
    EXPECT_EQ(pn_threshold[k], 0u);
    EXPECT_EQ(dn_threshold[k], 0u);
  }
}

TEST_F(WorkAreasTest, EmptyPositionHasNoRoyalsAndNoKeys) {
  Position p;
  memset(&p, 0x5a, sizeof p);
  make_empty_position(&p);
  EXPECT_EQ(p.link, nullptr);
  EXPECT_EQ(p.attacker_key, 0u);
  EXPECT_EQ(p.defender_key, 0u);
  EXPECT_EQ(memcmp(&p.last_move, &NO_MOVE, sizeof NO_MOVE), 0);
  EXPECT_EQ(p.ply, 0);
  EXPECT_EQ(p.mover, 0);
  EXPECT_EQ(p.attack_status, 0);
  EXPECT_EQ(p.attacker_royal, NO_SQUARE);
  EXPECT_EQ(p.defender_royal, NO_SQUARE);
  EXPECT_EQ(p.target_square, NO_SQUARE);
  for (int sq = 0; sq < BOARD_SQUARES; sq++) EXPECT_EQ(p.board[sq], CELL_EMPTY);
}

}  // namespace
