// The JSON result of --json, checked against doc/vorn-result.schema.json by
// a small validator of the schema's constructs, and the verdict exit codes
// of --json and --status.
// Literals of this file are Shift-JIS, like every literal of the program;
// under the C locale the console text is UTF-8, as is the JSON text.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "report_mask.h"
#include "vorn_run.h"

namespace {

using nlohmann::json;
using vorn_run::utf8;

const std::string SOURCE = VORN_SOURCE_DIR;

const json& schema() {
  static const json s = json::parse(vorn_run::read_file(SOURCE + "/doc/vorn-result.schema.json"));
  return s;
}

// ---- A validator of the constructs the schema uses -----------------------------
// type (a name or a list), enum, required, properties, additionalProperties
// (false), items, minimum, oneOf and local $ref. Returns the first fault
// found, with its place, or "" when the value conforms.

std::string validate(const json& value, const json& rule, const std::string& at);

bool has_type(const json& value, const std::string& type) {
  if (type == "object") return value.is_object();
  if (type == "array") return value.is_array();
  if (type == "string") return value.is_string();
  if (type == "integer") return value.is_number_integer();
  if (type == "number") return value.is_number();
  if (type == "boolean") return value.is_boolean();
  if (type == "null") return value.is_null();
  return false;
}

std::string check_type(const json& value, const json& rule, const std::string& at) {
  if (!rule.contains("type")) return "";
  const json& type = rule["type"];
  if (type.is_string()) return has_type(value, type) ? "" : at + ": not " + type.get<std::string>();
  for (const json& t : type)
    if (has_type(value, t)) return "";
  return at + ": none of the types " + type.dump();
}

std::string check_object(const json& value, const json& rule, const std::string& at) {
  if (!value.is_object()) return "";
  for (const json& name : rule.value("required", json::array()))
    if (!value.contains(name.get<std::string>())) return at + ": lacks " + name.get<std::string>();
  const json properties = rule.value("properties", json::object());
  for (auto& [name, member] : value.items()) {
    if (properties.contains(name)) {
      std::string fault = validate(member, properties[name], at + "." + name);
      if (!fault.empty()) return fault;
    } else if (rule.contains("additionalProperties") && rule["additionalProperties"] == false) {
      return at + ": unexpected " + name;
    }
  }
  return "";
}

std::string validate(const json& value, const json& rule, const std::string& at) {
  if (rule.contains("$ref")) {
    const std::string ref = rule["$ref"];
    return validate(value, schema()["$defs"][ref.substr(ref.rfind('/') + 1)], at);
  }
  if (rule.contains("oneOf")) {
    int passed = 0;
    for (const json& choice : rule["oneOf"]) passed += validate(value, choice, at).empty();
    if (passed != 1) return at + ": matches " + std::to_string(passed) + " of oneOf";
  }
  std::string fault = check_type(value, rule, at);
  if (!fault.empty()) return fault;
  if (rule.contains("enum") && std::find(rule["enum"].begin(), rule["enum"].end(), value) == rule["enum"].end())
    return at + ": " + value.dump() + " not in enum";
  if (rule.contains("minimum") && value.is_number() && value.get<double>() < rule["minimum"].get<double>())
    return at + ": below minimum";
  if (value.is_array() && rule.contains("items"))
    for (size_t i = 0; i < value.size(); i++) {
      fault = validate(value[i], rule["items"], at + "[" + std::to_string(i) + "]");
      if (!fault.empty()) return fault;
    }
  return check_object(value, rule, at);
}

std::string validate(const json& value) { return validate(value, schema(), "$"); }

// ---- Runs ---------------------------------------------------------------------------

struct JsonRun {
  vorn_run::Result run;
  json result;
};

JsonRun run_json(const std::string& problem, std::vector<std::string> extra = {}) {
  vorn_run::TempDir dir;
  std::vector<std::string> args{problem, "--json", "result.json"};
  args.insert(args.end(), extra.begin(), extra.end());
  JsonRun r;
  r.run = vorn_run::run(dir.path(), VORN_BINARY, args);
  const std::string text = vorn_run::read_file(dir / "result.json");
  r.result = json::parse(text, nullptr, false);
  return r;
}

std::vector<std::string> problems_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const std::string& name : vorn_run::list_directory(folder))
    if (name.size() > 4 && name.substr(name.size() - 4) == ".txt") names.push_back(folder + "/" + name);
  return names;
}

// The move texts of a JSON line, joined as the report prints them.
std::string joined_moves(const json& line) {
  std::string text;
  for (const json& m : line["moves"]) {
    if (!text.empty()) text += ' ';
    text += m["move"].get<std::string>();
  }
  return text;
}

// The move lists the console printed, each as one line of text.
std::vector<std::string> printed_move_lists(const std::string& console) {
  std::vector<std::string> lists;
  static const std::regex list(utf8("\n\n((?:[^\n]+\n)*?[^\n]*) まで [0-9,]+手\n"));
  for (std::sregex_iterator it(console.begin(), console.end(), list), end; it != end; ++it) {
    std::string moves = (*it)[1];
    std::replace(moves.begin(), moves.end(), '\n', ' ');
    for (const char* heading : {"早詰 ", "余詰 "})
      if (moves.rfind(utf8(heading), 0) == 0) moves = moves.substr(utf8(heading).size());
    lists.push_back(moves);
  }
  return lists;
}

TEST(JsonSchema, ValidatorFindsFaults) {
  JsonRun r = run_json(SOURCE + "/examples/mate1.txt");
  ASSERT_FALSE(r.result.is_discarded());
  ASSERT_EQ(validate(r.result), "");
  json missing = r.result;
  missing.erase("verdict");
  EXPECT_NE(validate(missing), "");
  json wrong_word = r.result;
  wrong_word["verdict"] = "won";
  EXPECT_NE(validate(wrong_word), "");
  json extra = r.result;
  extra["main_line"]["moves"][0]["colour"] = "red";
  EXPECT_NE(validate(extra), "");
  json wrong_type = r.result;
  wrong_type["statistics"]["positions"] = "many";
  EXPECT_NE(validate(wrong_type), "");
  json negative = r.result;
  negative["remarks"] = json::array({{{"kind", "cook"}, {"ply", 0}, {"end_ply", nullptr}, {"length", 3},
                                      {"move", "x"}, {"usi", "1a1b"}}});
  EXPECT_NE(validate(negative), "");
}

TEST(JsonSchema, EveryExampleValidates) {
  for (const std::string& problem : problems_in(SOURCE + "/examples")) {
    JsonRun r = run_json(problem);
    ASSERT_FALSE(r.result.is_discarded()) << problem;
    EXPECT_EQ(validate(r.result), "") << problem;
    EXPECT_EQ(r.result["input"], problem);
    EXPECT_EQ(r.result["exit_code"], r.run.status) << problem;
    // Every line the console printed is in the JSON, in order.
    std::vector<std::string> listed;
    for (const json& line : r.result["lines"]) listed.push_back(joined_moves(line));
    EXPECT_EQ(listed, printed_move_lists(r.run.out)) << problem;
  }
}

TEST(JsonSchema, SlowEveryBenchProblemValidates) {
  for (const std::string& problem : problems_in(SOURCE + "/bench/problems")) {
    JsonRun r = run_json(problem);
    ASSERT_FALSE(r.result.is_discarded()) << problem;
    EXPECT_EQ(validate(r.result), "") << problem;
  }
}

// tumechu1: a mate in 5 whose third move has a cook, 12奔<52 (the Free
// King from 52 to 12, USI 5b1b), with variations of the second move.
// The rule set is named only when it is lishogi's; the Kirin that becomes a
// Lion by taking one mates in one under our rules, not under lishogi's.
TEST(JsonResult, LishogiRulesAreNamedInTheConditions) {
  const std::string problem = SOURCE + "/examples/kirin_lion1.txt";
  JsonRun own = run_json(problem);
  EXPECT_EQ(validate(own.result), "");
  EXPECT_FALSE(own.result["conditions"].contains("rules"));
  EXPECT_EQ(own.result["verdict"], "mate");
  JsonRun lishogi = run_json(problem, {"--rules", "lishogi"});
  EXPECT_EQ(validate(lishogi.result), "");
  EXPECT_EQ(lishogi.result["conditions"]["rules"], "lishogi");
  EXPECT_EQ(lishogi.result["verdict"], "no-mate");
}

TEST(JsonResult, TumechuOneListsItsCookAndVariations) {
  JsonRun r = run_json(SOURCE + "/examples/tumechu1.txt");
  const json& j = r.result;
  EXPECT_EQ(j["kind"], "best-play");
  EXPECT_EQ(j["title"], utf8("詰め中将棋 第1図"));
  EXPECT_EQ(j["verdict"], "mate");
  EXPECT_EQ(j["announced_length"], 5);
  EXPECT_EQ(j["length"]["requested"], 5);
  EXPECT_EQ(j["soundness"], "cooked");
  EXPECT_EQ(j["status"], utf8("検討完了"));
  int cooks = 0, variations = 0;
  for (const json& remark : j["remarks"]) {
    if (remark["kind"] == "variation") variations++;
    if (remark["kind"] != "cook") continue;
    cooks++;
    EXPECT_EQ(remark["ply"], 3);
    EXPECT_EQ(remark["move"], utf8("12奔<52"));
    EXPECT_EQ(remark["usi"], "5b1b");
    EXPECT_EQ(remark["length"], 5);
  }
  EXPECT_EQ(cooks, 1);
  EXPECT_GT(variations, 0);
  EXPECT_EQ(j["main_line"]["moves"][0]["move"], utf8("24歩生<25"));
  EXPECT_EQ(j["main_line"]["moves"][0]["usi"], "2e2d");
  EXPECT_EQ(r.run.status, 12);
}

// help_dragon5 has nine helpmates; every one is a line of the JSON, each
// as the console printed it.
TEST(JsonResult, HelpmateListsEverySolution) {
  JsonRun r = run_json(SOURCE + "/bench/problems/help_dragon5.txt");
  const json& j = r.result;
  EXPECT_EQ(j["kind"], "helpmate");
  EXPECT_EQ(j["verdict"], "mate");
  EXPECT_EQ(j["soundness"], nullptr);
  ASSERT_EQ(j["lines"].size(), 9u);
  std::vector<std::string> listed;
  for (const json& line : j["lines"]) {
    EXPECT_EQ(line["plies"], 5);
    EXPECT_EQ(line["moves"].size(), 5u);
    listed.push_back(joined_moves(line));
  }
  EXPECT_EQ(listed, printed_move_lists(r.run.out));
  EXPECT_EQ(j["status"], utf8("全検完了"));
  EXPECT_EQ(r.run.status, 0);
}

// "--json -": the object alone on the standard output, the report on the
// standard error.
TEST(JsonResult, DashWritesTheObjectToStandardOutput) {
  vorn_run::TempDir dir;
  vorn_run::Result r = vorn_run::run(dir.path(), VORN_BINARY, {SOURCE + "/examples/mate1.txt", "--json", "-"});
  const json j = json::parse(r.out, nullptr, false);
  ASSERT_FALSE(j.is_discarded()) << r.out;
  EXPECT_EQ(validate(j), "");
  EXPECT_EQ(joined_moves(j["main_line"]), "b1" + utf8("龍<b3"));
  EXPECT_NE(r.err.find(utf8("中将棋最善詰 1手")), std::string::npos);
  EXPECT_NE(r.err.find(utf8("まで 1手")), std::string::npos);
}

TEST(JsonResult, RefusalCarriesMessageAndLine) {
  vorn_run::TempDir dir;
  vorn_run::write_file(dir / "p.txt", "; comment\n#3\n55xx\n");
  vorn_run::Result r = vorn_run::run(dir.path(), VORN_BINARY, {"p.txt", "--json", "r.json"});
  const json j = json::parse(vorn_run::read_file(dir / "r.json"), nullptr, false);
  ASSERT_FALSE(j.is_discarded());
  EXPECT_EQ(validate(j), "");
  EXPECT_EQ(j["verdict"], "refused");
  EXPECT_EQ(j["refusal"]["message"], utf8("▲盤駒エラー（駒字／面）"));
  EXPECT_EQ(j["refusal"]["line"], 3);
  EXPECT_EQ(j["exit_code"], 1);
  EXPECT_EQ(r.status, 1);
}

// The intended line's check as a list of findings beside the verdict. The
// five-ply line of the Free King and the Gold on 44 has two escapes (12玉<11
// at ply 2, with three plies left; taking the Gold at ply 4, with one) and
// the other king move at ply 4 mated at the line's length.
TEST(JsonResult, LineCheckListsItsFindingsAndVerdict) {
  vorn_run::TempDir dir;
  vorn_run::write_file(dir / "p.txt", utf8("#5\n32奔 44金 ,\n11玉\n.\n"));
  const std::string problem = (dir / "p.txt");
  JsonRun r = run_json(problem, {"--line", utf8("41奔<32 22玉<11 33金<44 12玉<22 23金<33")});
  const json& j = r.result;
  EXPECT_EQ(validate(j), "");
  ASSERT_TRUE(j.contains("line_check"));
  const json& c = j["line_check"];
  auto move = [](const char* text, const char* usi) { return json{{"move", utf8(text)}, {"usi", usi}}; };
  EXPECT_EQ(c["plies"], 5);
  EXPECT_EQ(c["moves"], json::array({move("41奔<32", "3b4a"), move("22玉<11", "1a2b"), move("33金<44", "4d3c"),
                                     move("12玉<22", "2b1b"), move("23金<33", "3c2c")}));
  const json findings = json::array(
      {{{"ply", 2}, {"side", "defender"}, {"kind", "escape"}, {"move", move("12玉<11", "1a1b")}, {"length", nullptr}, {"depth", 3}},
       {{"ply", 4}, {"side", "defender"}, {"kind", "escape"}, {"move", move("33同玉<22", "2b3c")}, {"length", nullptr}, {"depth", 1}},
       {{"ply", 4}, {"side", "defender"}, {"kind", "variation"}, {"move", move("13玉<22", "2b1c")}, {"length", 5}, {"depth", nullptr}}});
  EXPECT_EQ(c["findings"], findings);
  EXPECT_EQ(c["verdict"], "unsound");
  EXPECT_EQ(c["failure"], 0);
  EXPECT_EQ(c["main_line_differs"], false);
  // The problem itself has no mate in five: the escape at ply 2 is one.
  EXPECT_EQ(j["verdict"], "no-mate");

  // A helpmate line that ends with the defender's move: no mate, and the
  // one solution listed as the other.
  JsonRun help = run_json(SOURCE + "/examples/helpmate3.txt", {"--line", utf8("11鷲<14 同玉<21")});
  EXPECT_EQ(validate(help.result), "");
  const json& h = help.result["line_check"];
  EXPECT_EQ(h["verdict"], "not-among-solutions");
  EXPECT_EQ(h["findings"], json::array({{{"ply", 2}, {"side", "defender"}, {"kind", "not-mate"}, {"move", nullptr},
                                         {"length", nullptr}, {"depth", nullptr}}}));
  EXPECT_EQ(h["duals"], json::array({json::array({move("11鷲<14", "1d1a"), move("32玉<21", "2a3b"), move("33金<44", "4d3c")})}));
  EXPECT_EQ(h["failure"], 0);

  // Without a line the object has no such member; a refused line is the
  // run's refusal.
  EXPECT_FALSE(run_json(problem).result.contains("line_check"));
  JsonRun refused = run_json(problem, {"--line", "3b4a 1a2b 3d2d"});
  EXPECT_EQ(validate(refused.result), "");
  EXPECT_EQ(refused.result["verdict"], "refused");
  EXPECT_EQ(refused.result["refusal"]["message"], utf8("▲作意手順 3手目〔3d2d〕は指せません"));
  EXPECT_EQ(refused.run.status, 1);
}

// A search stopped by a memory shortage (under one node block the sweeps of
// tumechu17's tree soon free too little) still leaves its object, with the
// stop as its verdict and no status word; the exit code stays 9.
TEST(JsonResultSlow, StoppedSearchNamesItsStop) {
  vorn_run::TempDir dir;
  vorn_run::Result r = vorn_run::run(
      dir.path(), VORN_BINARY,
      {std::string(VORN_SOURCE_DIR) + "/bench/long/tumechu17.txt", "--memory=8M", "--json", "r.json"});
  EXPECT_EQ(r.status, 9) << r.err;
  const json j = json::parse(vorn_run::read_file(dir / "r.json"), nullptr, false);
  ASSERT_FALSE(j.is_discarded());
  EXPECT_EQ(validate(j), "");
  EXPECT_EQ(j["verdict"], "memory-limit");
  EXPECT_EQ(j["status"], nullptr);
  EXPECT_EQ(j["exit_code"], 9);
}

// The verdict exit codes of --status (and --json); without them every
// verdict ends with 0.
TEST(JsonStatus, ExitCodeTellsTheVerdict) {
  struct Case {
    const char* problem;
    int code;
  } cases[] = {
      {"/examples/mate1.txt", 0},                   // a sound mate
      {"/examples/helpmate3.txt", 0},               // helpmate solutions found
      {"/tests/data/bestplay/nomate.txt", 10},      // no mate
      {"/tests/data/solutions/shorter.txt", 11},    // a shorter mate
      {"/tests/data/solutions/cook.txt", 12},       // a cook
      {"/tests/data/solutions/last_move_cook.txt", 13},  // a last-move dual only
  };
  vorn_run::TempDir dir;
  for (const Case& c : cases) {
    vorn_run::Result with = vorn_run::run(dir.path(), VORN_BINARY, {SOURCE + c.problem, "--status"});
    EXPECT_EQ(with.status, c.code) << c.problem;
    vorn_run::Result without = vorn_run::run(dir.path(), VORN_BINARY, {SOURCE + c.problem});
    EXPECT_EQ(without.status, 0) << c.problem;
    EXPECT_EQ(masked_report(without.out), masked_report(with.out)) << c.problem;
  }
}

}  // namespace
