// The closing status of a best-play run whose solution limit leaves no room
// for the cook search: /L1 stops after the printed solution, so the run may
// not call itself complete ("検討完了"); it ends "余詰打切" instead. A limit
// above the printed solutions still searches for cooks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vorn_run.h"

namespace {

using vorn_run::utf8;

struct LimitCase {
  const char* problem;
  const char* limit;       // "" for the default limit of 10
  bool cooks_searched;     // the cook search's phase message is expected
  const char* status;
};

std::string source(const std::string& name) { return std::string(VORN_SOURCE_DIR) + "/" + name; }

TEST(CookLimit, StatusSaysWhenTheCookSearchWasNotMade) {
  const LimitCase cases[] = {
      {"examples/mate3.txt", "/L1", false, "余詰打切"},
      {"examples/mate7.txt", "/L1", false, "余詰打切"},
      {"examples/mate3.txt", "/L2", true, "検討完了"},
      {"examples/mate7.txt", "", true, "検討完了"},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(std::string(c.problem) + " " + c.limit);
    vorn_run::TempDir dir;
    vorn_run::write_file(dir / "p.txt", vorn_run::read_file(source(c.problem)));
    std::vector<std::string> args{"p.txt", "/Oout.txt"};
    if (*c.limit) args.push_back(c.limit);
    vorn_run::Result r = vorn_run::run(dir.path(), VORN_BINARY, args);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0) << r.err;
    std::string ending = "検出解数：1  " + std::string(c.status) + "\n\n";
    EXPECT_NE(r.out.find(utf8(ending)), std::string::npos) << r.out;
    std::string file = vorn_run::read_file(dir / "out.txt");
    EXPECT_NE(file.find(ending + "以上\n\n"), std::string::npos) << file;
    bool searched = r.out.find(utf8("余詰の有無を確認します...")) != std::string::npos;
    EXPECT_EQ(searched, c.cooks_searched);
  }
}

}  // namespace
