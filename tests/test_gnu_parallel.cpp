// The README's example of a collection split across machines with GNU
// parallel, run on the local machine only: the summary of the merged JSON
// results equals the summary of the same problems in one run. Skips where
// parallel is not installed (CI installs it). String literals are
// Shift-JIS at run time; the console text is UTF-8.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "summary_mask.h"
#include "vorn_run.h"

namespace {

const std::string SOURCE_DIR = VORN_SOURCE_DIR;

bool parallel_installed() {
  for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"})
    if (access((std::string(dir) + "/parallel").c_str(), X_OK) == 0) return true;
  return false;
}

// The README's command lines of the example: its indented lines from the
// one that starts parallel, a line ending in a backslash joined with the
// next.
std::vector<std::string> readme_example() {
  const std::string text = vorn_run::read_file(SOURCE_DIR + "/README.md");
  std::vector<std::string> commands;
  size_t at = text.find("\n    parallel ");
  if (at == std::string::npos) return commands;
  std::string command;
  for (size_t end; (end = text.find('\n', at + 1)) != std::string::npos; at = end) {
    std::string line = text.substr(at + 1, end - at - 1);
    if (line.compare(0, 4, "    ") != 0) break;
    command += line.substr(4);
    if (!command.empty() && command.back() == '\\') {
      command.pop_back();
      continue;
    }
    commands.push_back(command);
    command.clear();
  }
  return commands;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(GnuParallel, ReadmeExampleOnTheLocalMachineGivesTheSummaryOfOneRun) {
  if (!parallel_installed()) GTEST_SKIP() << "GNU parallel is not installed";
  std::vector<std::string> example = readme_example();
  ASSERT_EQ(example.size(), 2u);
  ASSERT_NE(example[0].find("--sshlogin :,host1,host2"), std::string::npos) << example[0];
  ASSERT_EQ(example[1], "vorn --summary results.json");
  vorn_run::TempDir dir;
  std::filesystem::create_directory(dir / "problems");
  for (const char* name : {"mate1.txt", "mate3.txt", "helpmate3.txt", "kinu32.txt"})
    vorn_run::write_file(dir / ("problems/" + std::string(name)), vorn_run::read_file(SOURCE_DIR + "/examples/" + name));
  vorn_run::write_file(dir / "problems/bad.txt", "garbage\n");
  vorn_run::write_file(dir / "problems/nomate.txt", "55金 , 51玉 #1\n");
  // The program's directory first on the path; parallel keeps its own
  // files under HOME.
  const std::string bin = std::filesystem::path(VORN_BINARY).parent_path().string();
  const std::string env = "PATH='" + bin + "':\"$PATH\" HOME='" + dir.path() + "' ";
  const std::string split = replaced(example[0], "--sshlogin :,host1,host2", "--sshlogin :");
  vorn_run::Result spread = vorn_run::run(dir.path(), "/bin/sh", {"-c", env + split});
  ASSERT_TRUE(spread.exited) << spread.err;
  vorn_run::Result merged = vorn_run::run(dir.path(), "/bin/sh", {"-c", env + example[1]});
  vorn_run::Result one = vorn_run::run(dir.path(), "/bin/sh", {"-c", env + "vorn problems/*.txt /L3"});
  EXPECT_EQ(one.status, 1);
  EXPECT_EQ(merged.status, one.status);
  std::vector<std::string> expected = without_times(summary_lines(one.out));
  ASSERT_EQ(expected.size(), 12u) << one.out;
  EXPECT_EQ(without_times(summary_lines(merged.out)), expected) << merged.out << merged.err;
}

}  // namespace
