// The include-direction check of tools/check-layers.sh, on the tree as it is
// and on copies of src/ and include/ with one include changed.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct CheckResult {
  int status = -1;
  std::string output;
};

CheckResult run_check(const fs::path& root) {
  const std::string command =
      std::string("LC_ALL=C bash '") + VORN_SOURCE_DIR + "/tools/check-layers.sh' '" + root.string() + "' 2>&1";
  CheckResult r;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return r;
  char buffer[512];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) r.output.append(buffer, got);
  const int status = pclose(pipe);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// A copy of the tree's src/ and include/ in a fresh directory.
struct TreeCopy {
  fs::path root;
  TreeCopy() {
    root = fs::temp_directory_path() / ("vorn-layers-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    for (const char* part : {"src", "include"})
      fs::copy(fs::path(VORN_SOURCE_DIR) / part, root / part, fs::copy_options::recursive);
  }
  ~TreeCopy() { fs::remove_all(root); }
  // Adds an include line at the top of a file of the copy, creating it if needed.
  void add_include(const std::string& file, const std::string& header) {
    std::string text;
    {
      std::ifstream in(root / file);
      text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::ofstream out(root / file);
    out << "#include \"" << header << "\"\n" << text;
  }
};

}  // namespace

TEST(Layers, TheTreeHasNoUpwardInclude) {
  CheckResult r = run_check(VORN_SOURCE_DIR);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output, "");
}

struct LayerCase {
  const char* name;
  const char* file;
  const char* header;
  int status;
  const char* output;
};

class LayersOnACopy : public testing::TestWithParam<LayerCase> {};

TEST_P(LayersOnACopy, ChecksTheAddedInclude) {
  const LayerCase& c = GetParam();
  TreeCopy copy;
  copy.add_include(c.file, c.header);
  CheckResult r = run_check(copy.root);
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.output, c.output);
}

INSTANTIATE_TEST_SUITE_P(
    Includes, LayersOnACopy,
    testing::Values(
        // Upward: a generator that reaches into the search or into the tree,
        // the search into the report, the text into the pieces.
        LayerCase{"BoardIntoSearch", "src/board/scan.cpp", "search.h", 1,
                  "src/board/scan.cpp (board) includes search.h (search)\n"
                  "check-layers: 1 upward include(s)\n"},
        LayerCase{"BoardIntoTree", "src/board/attacker_moves.cpp", "node.h", 1,
                  "src/board/attacker_moves.cpp (board) includes node.h (tree)\n"
                  "check-layers: 1 upward include(s)\n"},
        LayerCase{"MovegenIntoTree", "include/movegen.h", "huge_pages.h", 1,
                  "include/movegen.h (board) includes huge_pages.h (tree)\n"
                  "check-layers: 1 upward include(s)\n"},
        LayerCase{"SearchIntoReport", "src/search/driver.cpp", "progress.h", 1,
                  "src/search/driver.cpp (search) includes progress.h (report)\n"
                  "check-layers: 1 upward include(s)\n"},
        LayerCase{"TextIntoPieces", "src/text/console.cpp", "pieces.h", 1,
                  "src/text/console.cpp (text) includes pieces.h (pieces)\n"
                  "check-layers: 1 upward include(s)\n"},
        // A shared header includes only shared ones.
        LayerCase{"SharedIntoTree", "include/records.h", "node.h", 1,
                  "include/records.h (shared) includes node.h (tree)\n"
                  "check-layers: 1 upward include(s)\n"},
        // A header that the table does not place.
        LayerCase{"HeaderWithoutModule", "include/stray.h", "records.h", 1,
                  "include/stray.h: no module (add the header to the table in tools/check-layers.sh)\n"
                  "check-layers: 1 upward include(s)\n"},
        // Downward, sideways within a module, and the shared headers: allowed.
        LayerCase{"RunIntoTree", "src/run/main.cpp", "node.h", 0, ""},
        LayerCase{"TreeIntoBoard", "src/tree/prefault.cpp", "board.h", 0, ""},
        LayerCase{"WithinBoard", "src/board/scan.cpp", "movegen.h", 0, ""},
        LayerCase{"TextIntoShared", "src/text/console.cpp", "run_state.h", 0, ""},
        LayerCase{"ReportIntoSearch", "src/report/trace.cpp", "callouts.h", 0, ""}),
    [](const testing::TestParamInfo<LayerCase>& info) { return std::string(info.param.name); });
