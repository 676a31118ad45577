// The JSON result of a run, built with nlohmann-json from what the report
// printed (lines and remarks) and from the run state when the run ends.
#include "json_report.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>

#include "board.h"
#include "console.h"
#include "counters.h"
#include "line_report.h"
#include "notation.h"
#include "run_state.h"
#include "search.h"
#include "textfile.h"
#include "tree.h"
#include "usi.h"
#include "workareas.h"

using json = nlohmann::ordered_json;

// While this is zero, the notes on lines, remarks and the line check record nothing, and
// finish_result returns its code unchanged.
uint8_t verdict_exit_codes = 0;

namespace {

FILE* json_stream = nullptr;
// The order of printing matters: the first entry becomes the main line of the result, and its
// plies become the announced length.
json printed_lines = json::array();
json printed_remarks = json::array();
// Only the pointer is kept, so the text passed to json_note_stop must live until finish_result has
// run.
const char* stop_verdict = nullptr;
json line_check_record = nullptr;

// Text of the program (Shift-JIS) as UTF-8 for the JSON document.
std::string utf8_text(const char* sjis) {
  // Three bytes per input byte are enough for the longest case, a one-byte half-width katakana,
  // which takes three bytes in UTF-8.
  std::string out(strlen(sjis) * 3 + 1, '\0');
  const long n = sjis_to_utf8(sjis, strlen(sjis), out.data(), out.size());
  // A conversion that returns zero or less yields an empty string.
  out.resize(n > 0 ? (size_t)n : 0);
  return out;
}

// The file comes first in lower-case hex, then the rank in upper case, both from 1: square 13
// gives "22", square 119 gives "aC".
std::string square_name(int square) {
  char text[4];
  return square_text(square, text);
}

json move_record(const Move& m, const char* short_text) {
  char usi[USI_MOVE_SIZE];
  usi_move_text(&m, usi);
  return json{{"move", utf8_text(short_text)}, {"usi", usi}};
}

const char* remark_kind_word(uint16_t kind) {
  switch (kind) {
    case RK_VARIATION: return "variation";
    case RK_COOK: return "cook";
    case RK_BEFORE_LAST: return "before-last-variation";
    case RK_LAST_MOVE_COOK: return "last-move-dual";
    case RK_CAPTURE_ORDER: return "nonunique-capture-order";
    case RK_INTERPOSITION: return "nonunique-interposition";
    default: return "nonunique";
  }
}

bool best_play() { return (mate_kind & MATE_BEST_FAMILY) != 0; }

json line_move(const Move& m, int k) {
  char text[SHORT_TEXT_SIZE] = {0};
  line_move_text(m, k, text);
  return move_record(m, text);
}

// The ply decides which side moves, and with it the king's name and the promotion zone used in the
// text, so first_ply must be the true ply of moves[0].
json line_moves_of(const Move* moves, int n, int first_ply) {
  json list = json::array();
  for (int i = 0; i < n; i++) list.push_back(line_move(moves[i], first_ply + i));
  return list;
}

const char* finding_kind_word(uint8_t kind) {
  switch (kind) {
    case LF_NOT_MATE: return "not-mate";
    case LF_EARLY: return "early-mate";
    case LF_COOK: return "cook";
    case LF_ESCAPE: return "escape";
    case LF_LONGER: return "longer-defence";
    default: return "variation";
  }
}

// One finding: the ply and side of the move concerned, the other move (none
// for the final position that is no mate), the final ply of its mate, or
// for an escape the plies searched without one.
json finding_record(const LineFinding& f, const Move* line) {
  // The keys are the same for all kinds, with null where one does not apply: an escape with
  // f.length 7 has depth 7 and a null length.
  json r{{"ply", f.ply},
         {"side", attacker_moves_at_ply(f.ply) ? "attacker" : "defender"},
         {"kind", finding_kind_word(f.kind)},
         {"move", nullptr},
         {"length", nullptr},
         {"depth", nullptr}};
  if (f.kind != LF_NOT_MATE) {
    char text[SHORT_TEXT_SIZE] = {0};
    line_finding_text(f, line, text);
    r["move"] = move_record(f.move, text);
  }
  if (f.kind == LF_ESCAPE)
    r["depth"] = f.length;
  else if (f.kind != LF_NOT_MATE)
    r["length"] = f.length;
  return r;
}

// Outside best play the question is only whether the line is among the solutions; findings count
// for best play alone.
const char* line_verdict(const LineCheck* check) {
  if (!best_play()) return check->among_solutions ? "among-solutions" : "not-among-solutions";
  return first_failure(check) ? "unsound" : "sound";
}

// The first matching bit wins, so the order of the tests decides when several are set.
const char* kind_word() {
  if (mate_kind & MATE_BEST_FAMILY) return "best-play";
  if (mate_kind & MATE_HELP) return "helpmate";
  if (mate_kind & MATE_HELP_STALE) return "help-stalemate";
  return "none";
}

json cells_of(uint8_t code) {
  json list = json::array();
  // Entry 0 of the path is the position before the move of ply 1. If there is no path or no such
  // entry, the cells come from cell_map.
  const Position* p = path_positions ? path_positions[0] : nullptr;
  for (int sq = 0; sq < BOARD_SQUARES; sq++)
    if ((p ? p->board[sq] : cell_map[sq]) == code) list.push_back(square_name(sq));
  return list;
}

json conditions() {
  json c{{"quiet_moves", (rule_flags & RULE_QUIET_MOVES) != 0},
         {"several_royals", (rule_flags & RULE_SEVERAL_ROYALS) != 0},
         {"rocks", cells_of(CELL_ROCK)},
         {"pits", cells_of(CELL_PIT)},
         {"ygg", nullptr},
         {"ymp", nullptr}};
  if (h_flags & HF_YGG) c["ygg"] = square_name(goal_square);
  if (h_flags & HF_YMP)
    c["ymp"] = json{{"from", square_name(ymp_from)}, {"to", square_name(ymp_to)},
                    {"cycle", ymp_cycle}, {"margin", ymp_margin}};
  // This key is left out under other rules, unlike "ygg" and "ymp", which are then present as
  // null.
  if (lion_rules == &RULES_LISHOGI) c["rules"] = lion_rules->name;
  return c;
}

// The words compared are those written by remark_kind_word, so a word changed there must also
// change in soundness.
bool has_remark(const char* kind) {
  for (const json& r : printed_remarks)
    if (r["kind"] == kind) return true;
  return false;
}

int announced_length() { return printed_lines.empty() ? -1 : printed_lines[0]["plies"].get<int>(); }

// The verdict of a run that ended normally.
const char* finished_verdict() {
  // This comes first because a solution count of zero means nothing when no solutions were asked
  // for.
  if (max_solutions == 0) return "not-searched";
  if (solution_count == 0) return "no-mate";
  // With first_length 7 and a first line of 5 plies the verdict is "shorter-mate". The test for -1
  // keeps a run without printed lines out of the comparison.
  if (best_play() && announced_length() >= 0 && announced_length() < first_length) return "shorter-mate";
  return "mate";
}

// Best play only, once a mate was found.
const char* soundness(const char* verdict) {
  if (!best_play()) return nullptr;
  if (strcmp(verdict, "shorter-mate") == 0) return "shorter";
  if (strcmp(verdict, "mate") != 0) return nullptr;
  // A cook outranks a dual, so a run with both remarks is "cooked".
  if (has_remark("cook")) return "cooked";
  if (has_remark("last-move-dual")) return "dual";
  return "sound";
}

const char* status_word() {
  // In best play, reaching max_solutions is a cut-off only if a cook was counted: with a maximum
  // of 1, one solution and no cook, the check is complete.
  if (best_play()) return cook_count != 0 && solution_count >= max_solutions ? "余詰打切" : "検討完了";
  return solution_count >= max_solutions ? "余詰打切" : "全検完了";
}

json statistics() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  // The count is split into millions and a rest: 3 and 250000 give 3250000. The cast comes before
  // the multiplication so that the product is formed in 64 bits.
  return json{{"positions", (int64_t)generated_millions * 1000000 + generated_count},
              {"seconds", (int64_t)elapsed_seconds},
              {"peak_memory_kb", (int64_t)usage.ru_maxrss}};
}

// The first message on the standard error, without its dots and line ends.
std::string refusal_message() {
  std::string text = utf8_text(first_error_text);
  text = text.substr(0, text.find('\n'));
  // Dots are removed only at the very end of the first line; dots within the message stay.
  const size_t dots = text.rfind("...");
  if (dots != std::string::npos && dots + 3 == text.size()) text.resize(dots);
  return text;
}

json lengths() {
  json l{{"requested", first_length ? first_length : mate_length}, {"sequential", nullptr}};
  // Without a given start, the range begins at the smallest length of the same parity as its end:
  // an end of 9 gives 1, an end of 8 gives 2.
  if (seq_to != 0) l["sequential"] = json{{"from", seq_from ? seq_from : ((seq_to & 1) ? 1 : 2)}, {"to", seq_to}};
  return l;
}

// The ordered json type keeps the keys in the order written here, so values known only later start
// as null to hold their place. "line_check" is appended only when a check was noted.
json result_of(const char* verdict, int code) {
  json r{{"program", PROGRAM_NAME},
         {"version", utf8_text(PROGRAM_VERSION)},
         {"input", in_name},
         {"title", utf8_text(problem_title)},
         {"kind", kind_word()},
         {"conditions", conditions()},
         {"length", lengths()},
         {"verdict", verdict},
         {"announced_length", nullptr},
         {"soundness", nullptr},
         {"main_line", nullptr},
         {"lines", printed_lines},
         {"remarks", printed_remarks},
         {"statistics", statistics()},
         {"status", nullptr},
         {"refusal", nullptr},
         {"exit_code", code}};
  if (announced_length() >= 0) r["announced_length"] = announced_length();
  if (const char* s = soundness(verdict)) r["soundness"] = s;
  if (!printed_lines.empty()) r["main_line"] = printed_lines[0];
  if (!line_check_record.is_null()) r["line_check"] = line_check_record;
  return r;
}

// Meant for runs that ended with code 0. A null soundness equals neither word, so kinds other than
// best play, and a run that was not searched, fall through to the last return.
int verdict_code(const json& r) {
  const std::string verdict = r["verdict"];
  if (verdict == "no-mate") return JSON_EXIT_NO_MATE;
  if (verdict == "shorter-mate") return JSON_EXIT_SHORTER;
  if (r["soundness"] == "cooked") return JSON_EXIT_COOKED;
  if (r["soundness"] == "dual") return JSON_EXIT_DUAL;
  return JSON_EXIT_SOUND;
}

json result_at_exit(int code) {
  // Code 9 without a noted verdict is treated as a refusal, like other nonzero codes.
  if (code == 9 && stop_verdict) return result_of(stop_verdict, code);
  if (code != 0) {
    json r = result_of("refused", code);
    r["refusal"] = json{{"message", refusal_message()}, {"line", problem_line_number}};
    return r;
  }
  json r = result_of(finished_verdict(), code);
  if (strcmp(finished_verdict(), "not-searched") != 0) r["status"] = utf8_text(status_word());
  return r;
}

}  // namespace

int open_json_result(const char* name) {
  if (strcmp(name, "-") != 0) {
    json_stream = fopen(name, "w");
    return json_stream != nullptr;
  }
  // The original output must be duplicated before descriptor 1 is pointed at the standard error.
  // Afterwards ordinary printing goes to the standard error and only the JSON reaches the original
  // output; in the reverse order the copy would lead to the standard error too.
  const int fd = dup(STDOUT_FILENO);
  json_stream = fd >= 0 ? fdopen(fd, "w") : nullptr;
  if (!json_stream || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) return 0;
  return 1;
}

void json_note_line(const Position* final_position) {
  if (!verdict_exit_codes) return;
  json moves = json::array();
  for (int k = 1; k <= final_position->ply; k++) {
    char text[SHORT_TEXT_SIZE] = {0};
    // A ply without a move or with an unprintable one is skipped, so the list can be shorter than
    // "plies".
    if (move_text_short(path_positions[k], text) <= 0) continue;
    moves.push_back(move_record(path_positions[k]->last_move, text));
  }
  // A line of 5 plies with first_length 7 is "shorter" only while no cook has been counted; after
  // that, best-play lines are headed "cook" whatever their length.
  const char* heading = final_position->ply < first_length && cook_count == 0 ? "shorter"
                        : cook_count != 0 && best_play()                       ? "cook"
                                                                               : "solution";
  printed_lines.push_back(json{{"plies", final_position->ply}, {"heading", heading}, {"moves", moves}});
}

void json_note_remark(uint16_t kind, int ply, int end_ply, const Move* move, const char* move_text,
                      int length) {
  if (!verdict_exit_codes) return;
  json r{{"kind", remark_kind_word(kind)}, {"ply", ply}, {"end_ply", nullptr}, {"length", nullptr}};
  // This adds the keys "move" and "usi" to the record.
  r.update(move_record(*move, move_text));
  if (end_ply) r["end_ply"] = end_ply;
  if (kind == RK_COOK) r["length"] = length;
  printed_remarks.push_back(r);
}

void json_note_line_check(const LineCheck* check, const Move* line, int main_plies) {
  if (!verdict_exit_codes) return;
  json findings = json::array();
  for (const LineFinding& f : check->findings) findings.push_back(finding_record(f, line));
  const LineFinding* first = first_failure(check);
  // first_failure must return a pointer into check->findings, since the difference is used as an
  // index: the third finding gives 2, and no failure gives -1.
  const int failure = first ? (int)(first - check->findings.data()) : -1;
  json duals = json::array();
  for (const std::vector<Move>& d : check->duals) duals.push_back(line_moves_of(d.data(), (int)d.size(), 1));
  // A new check replaces the earlier record. A main_plies above zero means the report's main line
  // differs; it is an equal alternative only if it has as many plies as the intended line and that
  // line has no failure.
  line_check_record = json{
      {"plies", check->plies},
      {"moves", line_moves_of(line, check->plies, 1)},
      {"findings", findings},
      {"escapes", line_moves_of(check->escapes.data(), (int)check->escapes.size(), check->plies + 1)},
      {"duals", duals},
      {"duals_cut", check->duals_cut},
      {"main_line_differs", main_plies > 0},
      {"equal_alternative", main_plies > 0 && main_plies == check->plies && failure < 0},
      {"verdict", line_verdict(check)},
      {"failure", nullptr}};
  if (failure >= 0) line_check_record["failure"] = failure;
}

void json_note_stop(const char* verdict) { stop_verdict = verdict; }

void json_add_result_line(const std::string& text) {
  if (!json_stream) return;
  // With exceptions switched off, malformed text comes back as a discarded value and is dropped
  // without output.
  const json r = json::parse(text, nullptr, false);
  if (r.is_discarded()) return;
  // The indent of -1 puts the whole result on one line, and invalid UTF-8 is replaced instead of
  // raising an exception. The flush below lets a reader see each result as soon as it is added.
  const std::string line = r.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
  fwrite(line.data(), 1, line.size(), json_stream);
  fflush(json_stream);
}

// The batch driver solves nothing itself: it has no result.
int finish_result(int code) {
  if (!verdict_exit_codes || batch_flag) return code;
  json r = result_at_exit(code);
  // The verdict code is read from the finished record, so "exit_code" first holds the run's own
  // code and is overwritten below. A nonzero code is passed on unchanged.
  const int exit_code = code == 0 ? verdict_code(r) : code;
  r["exit_code"] = exit_code;
  if (json_stream) {
    const std::string text = r.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
    fwrite(text.data(), 1, text.size(), json_stream);
    fclose(json_stream);
    // Cleared so that a later call finds no stream and does not write to the closed one.
    json_stream = nullptr;
  }
  return exit_code;
}
