// Memory figures, the memory report and the per-ply work areas.
#include <algorithm>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "board.h"
#include "console.h"
#include "node.h"
#include "progress.h"
#include "reader.h"
#include "run_state.h"
#include "textfile.h"
#include "workareas.h"
#include "vorn_run.h"

namespace {

using vorn_run::utf8;

// Every test here works through process-wide globals and the environment, so both ends of a test
// reset them. Clearing the variable in SetUp matters as well: a limit set in the shell that starts
// the tests would otherwise replace the default that several of them compute.
class WorkAreasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    total_memory_mode = 0;
    unsetenv(MEMORY_VARIABLE);
  }
  // The two cgroup paths are bare pointers, and a FakeCgroups aims them at its own strings. Once
  // it is destroyed they point at freed memory, so they must be set back to literals before
  // another test measures memory.
  void TearDown() override {
    total_memory_mode = 0;
    unsetenv(MEMORY_VARIABLE);
    cgroup_list_path = "/proc/self/cgroup";
    cgroup_mount_path = "/sys/fs/cgroup";
  }
};

constexpr uint64_t MIB = 1ull << 20;

// MemTotal is the kernel's count of usable RAM pages, which sysconf reports
// too. Without a limit of the user's, the free memory less the margin is the
// limit, within the share of the installed memory and the process's room.
TEST_F(WorkAreasTest, FreeMemoryLessAMarginIsTheUsableLimit) {
  uint64_t usable = measure_memory();
  uint64_t pages = (uint64_t)sysconf(_SC_PHYS_PAGES) * (uint64_t)sysconf(_SC_PAGESIZE);
  EXPECT_EQ(installed_memory, pages);
  EXPECT_GT(free_memory, 0u);
  EXPECT_LE(free_memory, installed_memory);
  uint64_t expected = default_memory_limit(free_memory, installed_memory);
  uint64_t room = process_memory_room();
  EXPECT_EQ(usable, expected < room ? expected : room);
  EXPECT_EQ(usable_memory, usable);
  EXPECT_EQ(user_memory_limit, 0u);
}

// Traced: with 16384 MiB free a quarter would be 4096, so the margin is capped at 256 and 16128
// remain. With 800 free the quarter, 200, is the smaller and 600 remain. At 1024 both margins are
// 256. With 30000 free, 29744 would remain, but three quarters of 32768 is 24576, and the lower
// figure wins.
TEST_F(WorkAreasTest, TheDefaultKeepsAMarginAndAShareOfTheInstalledMemory) {
  struct Case {
    uint64_t free, installed, limit;
  } cases[] = {
      // A quarter of the free memory, at most 256 MiB, stays free.
      {16384 * MIB, 32768 * MIB, 16128 * MIB},
      {800 * MIB, 32768 * MIB, 600 * MIB},
      {1024 * MIB, 32768 * MIB, 768 * MIB},
      {0, 32768 * MIB, 0},
      // Never more than three quarters of the installed memory.
      {30000 * MIB, 32768 * MIB, 24576 * MIB},
      {7000 * MIB, 8192 * MIB, 6144 * MIB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.free / MIB) + " MiB free of " + std::to_string(c.installed / MIB));
    EXPECT_EQ(default_memory_limit(c.free, c.installed), c.limit);
  }
}

// The long numbers sit on the edge of 64 bits. 17179869183 is 2^34 - 1, the largest count of G
// that fits; one more gives 2^34 * 2^30 = 2^64 and must be refused, not wrapped to 0. Leading
// zeros stay decimal, so 0012M is 12 MiB.
TEST_F(WorkAreasTest, MemorySizesInBytesWithSuffixes) {
  struct Good {
    const char* text;
    uint64_t bytes;
  } good[] = {
      {"1", 1},
      {"4096", 4096},
      {"64K", 64ull << 10},
      {"64k", 64ull << 10},
      {"256M", 256ull << 20},
      {"256m", 256ull << 20},
      {"2G", 2ull << 30},
      {"2g", 2ull << 30},
      {"0012M", 12ull << 20},
      {"17179869183G", 17179869183ull << 30},
      {"18446744073709551615", UINT64_MAX},
  };
  for (const Good& c : good) {
    SCOPED_TRACE(c.text);
    uint64_t bytes = 0;
    EXPECT_TRUE(read_memory_size(c.text, &bytes));
    EXPECT_EQ(bytes, c.bytes);
  }
  const char* bad[] = {"",      "M",     "0",        "0G",   "-1M",  "+1M", " 1M",  "1M ",
                       "1.5G",  "1T",    "1KB",      "1MG",  "12X",  "1_000", "0x10",
                       "18446744073709551616", "17179869184G", "16777216T"};
  for (const char* text : bad) {
    SCOPED_TRACE(std::string("\"") + text + "\"");
    // The 7 is a marker: a refused text must leave the caller's value as it was.
    uint64_t bytes = 7;
    EXPECT_FALSE(read_memory_size(text, &bytes));
    EXPECT_EQ(bytes, 7u);
  }
}

// The user's limit replaces the default, above the free memory too, but
// not above the process's room.
TEST_F(WorkAreasTest, TheUsersLimitComesFromTheEnvironment) {
  setenv(MEMORY_VARIABLE, "64M", 1);
  EXPECT_EQ(measure_memory(), 64 * MIB);
  EXPECT_EQ(user_memory_limit, 64 * MIB);
  // An explicit size also wins over total memory mode, which would otherwise give the installed
  // memory less the reserve.
  total_memory_mode = 1;
  EXPECT_EQ(measure_memory(), 64 * MIB);
  uint64_t room = process_memory_room();
  // Under an existing limit the doubled installed memory below could be cut to the room, and the
  // exact comparison would fail. The skip leaves the test here, so the checks after it don't run
  // either.
  if (room < UINT64_MAX / 2) GTEST_SKIP() << "the process has a memory limit already";
  uint64_t beyond = installed_memory * 2;
  setenv(MEMORY_VARIABLE, std::to_string(beyond).c_str(), 1);
  EXPECT_EQ(measure_memory(), beyond);
  unsetenv(MEMORY_VARIABLE);
  measure_memory();
  EXPECT_EQ(user_memory_limit, 0u);
}

TEST_F(WorkAreasTest, ABadSizeInTheEnvironmentStopsTheRun) {
  setenv(MEMORY_VARIABLE, "12X", 1);
  // The exit happens in a child process, so the test program itself goes on. The last argument is
  // matched against what the child wrote to stderr, so the message has to name the variable.
  EXPECT_EXIT(measure_memory(), ::testing::ExitedWithCode(1), "VORN_MEMORY");
}

// The first field of statm is the total size of the address space in pages, the quantity that
// RLIMIT_AS bounds.
uint64_t address_space_now() {
  std::ifstream statm("/proc/self/statm");
  uint64_t pages = 0;
  statm >> pages;
  return pages * (uint64_t)sysconf(_SC_PAGESIZE);
}

// Under RLIMIT_AS the limit is the address space left, less an eighth of it
// for the areas outside the pools; the user's limit is cut to it as well.
// Run in a child: 0 when every limit is as expected.
int limits_under_address_space_limit() {
  const uint64_t room = 400 * MIB;
  // 400 MiB less an eighth is 350 MiB. The check below accepts 334 to 350, since the process may
  // map a little more between reading its size and measuring.
  const uint64_t most = room - room / 8;
  struct rlimit rl;
  rl.rlim_cur = (rlim_t)(address_space_now() + room);
  rl.rlim_max = RLIM_INFINITY;
  // A separate code tells a limit that could not be set from a limit that was measured wrongly,
  // which is 1.
  if (setrlimit(RLIMIT_AS, &rl) != 0) return 3;
  uint64_t usable = measure_memory();
  if (usable > most || usable + 16 * MIB < most) return 1;
  setenv(MEMORY_VARIABLE, "100G", 1);
  // Only the returned limit is cut to the room; user_memory_limit keeps the 100 GiB that was asked
  // for.
  if (measure_memory() > most || user_memory_limit != (100ull << 30)) return 1;
  setenv(MEMORY_VARIABLE, "100M", 1);
  return measure_memory() == 100 * MIB ? 0 : 1;
}

TEST_F(WorkAreasTest, TheAddressSpaceLimitBoundsEveryLimit) {
  // The sanitizers reserve terabytes of address space for themselves.
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "address-space limits need a build without ASan";
#endif
  // The lowered limit would stay in force for the tests that follow, so it is set in a child,
  // whose exit code carries the result.
  EXPECT_EXIT(exit(limits_under_address_space_limit()), ::testing::ExitedWithCode(0), "");
}

// A cgroup tree in a directory of the test: the list names the group, the
// lowest memory.max from it up to the top counts, "max" is none.
struct FakeCgroups {
  std::filesystem::path dir;
  std::string list, mount;
  // The globals receive pointers into list and mount, so those strings must not change afterwards,
  // and the object must neither be copied in place of the original nor end before the last
  // measurement.
  FakeCgroups() {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/vorn_cgroup_XXXXXX";
    dir = mkdtemp(pattern);
    list = (dir / "cgroup").string();
    mount = (dir / "fs").string();
    std::filesystem::create_directories(dir / "fs");
    cgroup_list_path = list.c_str();
    cgroup_mount_path = mount.c_str();
  }
  ~FakeCgroups() { std::filesystem::remove_all(dir); }
  void write(const std::string& relative, const std::string& text) {
    std::filesystem::path p = dir / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p) << text;
  }
};

TEST_F(WorkAreasTest, TheCgroupsMemoryMaxBoundsTheLimit) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    uint64_t expected;
  } cases[] = {
      {"no list", {}, UINT64_MAX},
      {"version 1 only", {{"cgroup", "4:memory:/a\n1:cpu:/\n"}, {"fs/a/memory.max", "1000\n"}}, UINT64_MAX},
      {"no limit anywhere", {{"cgroup", "0::/a/b\n"}, {"fs/a/b/memory.max", "max\n"}, {"fs/a/memory.max", "max\n"}}, UINT64_MAX},
      {"own group", {{"cgroup", "0::/a/b\n"}, {"fs/a/b/memory.max", "500000000\n"}, {"fs/a/memory.max", "max\n"}}, 500000000},
      {"lower above", {{"cgroup", "1:cpu:/\n0::/a/b\n"}, {"fs/a/b/memory.max", "500000000\n"}, {"fs/a/memory.max", "300000000\n"}}, 300000000},
      {"at the top", {{"cgroup", "0::/a/b\n"}, {"fs/memory.max", "200000000\n"}}, 200000000},
      {"namespace root", {{"cgroup", "0::/\n"}, {"fs/memory.max", "268435456\n"}}, 268435456},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh directory for each case keeps a memory.max of one case from bounding the next.
    FakeCgroups fake;
    for (const auto& [path, text] : c.files) fake.write(path, text);
    EXPECT_EQ(cgroup_memory_max(), c.expected);
  }
  FakeCgroups fake;
  fake.write("cgroup", "0::/job\n");
  fake.write("fs/job/memory.max", "300000000\n");
  // What the process holds moves between two readings (the sanitizers'
  // runtime allocates as it goes), so the room is read on both sides.
  uint64_t room_before = process_memory_room();
  uint64_t usable = measure_memory();
  uint64_t room_after = process_memory_room();
  // The comparison is strict because the process already holds part of what the group may use.
  EXPECT_LT(usable, 300000000u);
  EXPECT_LE(usable, std::max(room_before, room_after));
  setenv(MEMORY_VARIABLE, "1G", 1);
  EXPECT_LT(measure_memory(), 300000000u);
}

TEST_F(WorkAreasTest, TotalMemoryModeKeepsAReserve) {
  total_memory_mode = 1;
  uint64_t usable = measure_memory();
  // Both figures are unsigned; without this guard a machine smaller than the reserve would make
  // the expected difference wrap to a huge number.
  ASSERT_GT(installed_memory, memory_reserve);
  EXPECT_EQ(usable, installed_memory - memory_reserve);
  EXPECT_EQ(usable_memory, usable);
}

// The figures are planted in the globals directly: 1 byte shows as 1MB, and 2 MiB plus one byte as
// 3MB. The measurement at the end puts real figures back for whatever runs later.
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

// Each size is the ply capacity plus fixed slack: N + 30 entries per ply, N + 31 thresholds, and N
// + 8 slots of 32 bytes for the edit area. Capacity 0 therefore still gives 30 entries and 8 * 32
// = 256 bytes.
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
  // The root has to exist before the line areas are allocated, because that call enters it at
  // path_nodes[0].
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

// allocate_path_positions alone leaves the entries null; fill_path_positions then gives each ply a
// position of its own. Comparing neighbours catches one buffer being handed out for two plies,
// where a move made at one ply would overwrite its parent.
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
  // Filling the position with a non-zero pattern first exposes any checked field that
  // make_empty_position fails to write; on zeroed memory the null link and the zero keys would
  // pass unnoticed.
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
