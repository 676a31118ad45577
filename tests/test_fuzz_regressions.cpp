// Every file of tests/fuzz/regressions run through the built program: a
// problem file as "vorn FILE /L0", a file ending in .args as the argument
// vector (one argument a line, "/L0" added) in a directory that holds the
// problem files the command-line fuzz harness offers (p.txt, h.txt, b.txt).
// Each run ends through exit with code 0 or 1, within its time, without a
// signal and without a sanitizer report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vorn_run.h"

namespace {

const std::string REGRESSION_DIR = std::string(VORN_SOURCE_DIR) + "/tests/fuzz/regressions/";

std::vector<std::string> regression_files() {
  std::set<std::string> names = vorn_run::list_directory(REGRESSION_DIR);
  return std::vector<std::string>(names.begin(), names.end());
}

bool is_argument_file(const std::string& name) {
  return name.size() > 5 && name.compare(name.size() - 5, 5, ".args") == 0;
}

// The arguments as the command-line harness cuts them: at every line end
// and NUL byte, a last piece without a line end counting when not empty.
std::vector<std::string> split_arguments(const std::string& bytes) {
  std::vector<std::string> args;
  std::string piece;
  for (char c : bytes) {
    if (c == '\n' || c == '\0') {
      args.push_back(piece);
      piece.clear();
    } else {
      piece += c;
    }
  }
  if (!piece.empty()) args.push_back(piece);
  return args;
}

void copy_in(const vorn_run::TempDir& dir, const std::string& source, const std::string& name) {
  vorn_run::write_file(dir / name, vorn_run::read_file(std::string(VORN_SOURCE_DIR) + "/" + source));
}

// Runs one regression file; the file is named in every failure.
void run_regression(const std::string& name) {
  SCOPED_TRACE(name);
  const std::string bytes = vorn_run::read_file(REGRESSION_DIR + name);
  vorn_run::TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  std::vector<std::string> args;
  if (is_argument_file(name)) {
    copy_in(dir, "examples/tumechu1.txt", "p.txt");
    copy_in(dir, "tests/data/e2e/helpmate.txt", "h.txt");
    copy_in(dir, "tests/data/batch/three_problems.txt", "b.txt");
    args = split_arguments(bytes);
  } else {
    vorn_run::write_file(dir / "problem.txt", bytes);
    args = {"problem.txt"};
  }
  args.push_back("/L0");
  vorn_run::Limits limits;
  limits.timeout_seconds = 60;
  vorn_run::Result r = vorn_run::run(dir.path(), VORN_BINARY, args, limits);
  EXPECT_TRUE(r.exited) << "signal " << r.signal << "\n" << r.err;
  EXPECT_TRUE(r.status == 0 || r.status == 1) << "exit code " << r.status << "\n" << r.err;
  EXPECT_FALSE(vorn_run::has_sanitizer_report(r.err)) << r.err;
}

// The directory is read when the test runs, so that a file added to it
// is run without a rebuild.
TEST(FuzzRegressions, EveryFileEndsWithANormalCode) {
  std::vector<std::string> names = regression_files();
  ASSERT_FALSE(names.empty()) << REGRESSION_DIR;
  for (const std::string& name : names) run_regression(name);
}

}  // namespace
