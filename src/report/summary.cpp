// The summary of a run of several problems. Each row is taken from the
// JSON result of the problem's child; the table is printed in the
// program's code, where a character's bytes are its columns.
#include "summary.h"

#include <cstring>
#include <nlohmann/json.hpp>
#include <vector>

#include "console.h"
#include "messages.h"
#include "outfile.h"
#include "run_state.h"
#include "sjis.h"
#include "textfile.h"

using nlohmann::json;

namespace {

// What a row holds, in the program's code.
struct SummaryRow {
  std::string source;
  std::string title;
  std::string kind;      // kind and length
  std::string verdict;   // the closing word of the report, or how it ended
  // Decimal digits, or "-" when no length was announced.
  std::string announced;
  std::string soundness;
  std::string message;   // the refusal with its line, else empty
  // Holds 0 or 1, so that totals_line can add it up.
  int failed;            // refused, stopped, or ended without result
  // The exit code the result itself reports; it stays 0 in a row made by take_failure.
  int verdict_code;
  double seconds;
  long peak_memory_kb;
};

// Kept in the order of adding; a row's index plus one is its problem number in the table and in
// the list of failures.
std::vector<SummaryRow> rows;

// Widths in columns. The heading adds 2 to the first four for the gaps that row_line writes as
// blanks, so both lines stay aligned.
constexpr int SUMMARY_SOURCE_WIDTH = 24;
constexpr int SUMMARY_TITLE_WIDTH = 20;
constexpr int SUMMARY_KIND_WIDTH = 10;
constexpr int SUMMARY_VERDICT_WIDTH = 10;
constexpr int SUMMARY_SOUND_WIDTH = 10;

std::string sjis_of(const std::string& utf8) {
  // No character takes more bytes in Shift-JIS than in UTF-8, so the input's size plus the end
  // byte is enough.
  std::vector<char> out(utf8.size() + 1);
  // Text that cannot be converted is kept as it came rather than lost.
  if (utf8_to_sjis(utf8.data(), utf8.size(), out.data(), out.size()) < 0) return utf8;
  return std::string(out.data());
}

// A member of a result, null when it has none: a result is read as it
// came, from a child of this program or a merged file.
json field(const json& r, const char* name) {
  // Returning null for a value that is no object lets lookups be nested: a missing "length" makes
  // the lookup of "requested" inside it fall back to its default.
  if (!r.is_object()) return json();
  auto it = r.find(name);
  return it != r.end() ? *it : json();
}

std::string string_field(const json& r, const char* name) {
  const json value = field(r, name);
  return value.is_string() ? value.get<std::string>() : std::string();
}

int int_field(const json& r, const char* name, int otherwise) {
  const json value = field(r, name);
  // A value of another type, a number with a fraction included, counts as missing.
  return value.is_number_integer() ? value.get<int>() : otherwise;
}

const char* kind_text(const std::string& kind) {
  if (kind == "best-play") return msg(MSG_SUMMARY_BEST_PLAY);
  if (kind == "helpmate") return msg(MSG_SUMMARY_HELPMATE);
  if (kind == "help-stalemate") return msg(MSG_SUMMARY_HELPSTALEMATE);
  // An unknown kind leaves only the length in the column.
  return "";
}

// How a run that did not finish its search ended.
const char* stop_text(const std::string& verdict) {
  if (verdict == "interrupted") return msg(MSG_SUMMARY_STOPPED);
  if (verdict == "time-limit") return msg(MSG_SUMMARY_TIME_LIMIT);
  if (verdict == "memory-limit") return msg(MSG_SUMMARY_MEMORY_SHORT);
  if (verdict == "refused") return msg(MSG_SUMMARY_REFUSED);
  if (verdict == "not-searched") return msg(MSG_SUMMARY_NOT_SEARCHED);
  // Null tells take_result that the search finished and that the status word applies.
  return nullptr;
}

const char* soundness_text(const std::string& verdict, const std::string& soundness) {
  if (soundness == "sound") return msg(MSG_SUMMARY_SOUND);
  if (soundness == "cooked") return msg(MSG_SUMMARY_COOK);
  if (soundness == "dual") return msg(MSG_SUMMARY_LAST_MOVE_DUAL);
  if (soundness == "shorter") return msg(MSG_SUMMARY_SHORTER);
  // Reached only when the soundness gave no known word, so a stated soundness goes before the
  // verdict.
  if (verdict == "no-mate") return msg(MSG_SUMMARY_NO_MATE);
  return "-";
}

// The status word of a result (Shift-JIS, as the report prints it) in the
// language of the run.
std::string status_text(const std::string& status) {
  for (MessageId id : {MSG_SUMMARY_COOKS_CUT, MSG_SUMMARY_CHECKED, MSG_SUMMARY_FULL_SEARCH})
    if (status == message_table[id].ja) return msg(id);
  // A word outside the table is shown unchanged.
  return status;
}

void take_result(SummaryRow* row, const json& r) {
  row->title = sjis_of(string_field(r, "title"));
  const int plies = int_field(field(r, "length"), "requested", 0);
  char kind[32];
  snprintf(kind, sizeof kind, msg(MSG_SUMMARY_KIND_LENGTH), kind_text(string_field(r, "kind")), plies);
  row->kind = kind;
  const std::string verdict = string_field(r, "verdict");
  const char* stop = stop_text(verdict);
  row->verdict = stop ? stop : status_text(sjis_of(string_field(r, "status")));
  // The default of -1 keeps a missing length apart from an announced length of 0, which is printed
  // as "0".
  const int announced = int_field(r, "announced_length", -1);
  row->announced = announced >= 0 ? std::to_string(announced) : "-";
  row->soundness = soundness_text(verdict, string_field(r, "soundness"));
  // "not-searched" has a stop text too but is not a failure, so it neither enters the failure list
  // nor forces the exit code to 1.
  row->failed = verdict == "refused" || verdict == "interrupted" || verdict == "time-limit" ||
                verdict == "memory-limit";
  row->verdict_code = int_field(r, "exit_code", 0);
  if (verdict != "refused") return;
  const json refusal = field(r, "refusal");
  row->message = sjis_of(string_field(refusal, "message"));
  const int line = int_field(refusal, "line", 0);
  char at[32];
  snprintf(at, sizeof at, msg(MSG_SUMMARY_REFUSAL_LINE), line);
  // Without a positive line number the message stands alone.
  if (line > 0) row->message += at;
}

// Title and kind stay empty, since there is no result to read them from.
void take_failure(SummaryRow* row, const SummaryEnd& end) {
  row->failed = 1;
  row->verdict = msg(MSG_SUMMARY_FAILED);
  row->soundness = "-";
  row->announced = "-";
  char text[64];
  // The detail is a signal number in the first case. The last case also takes a child that ended
  // by itself but left no JSON object.
  if (end.how == SUMMARY_SIGNALLED)
    snprintf(text, sizeof text, msg(MSG_FAULT_SIGNAL_END), end.detail);
  else if (end.how == SUMMARY_NOT_STARTED)
    snprintf(text, sizeof text, msg(MSG_FAULT_NOT_STARTED));
  else
    snprintf(text, sizeof text, msg(MSG_FAULT_NO_RESULT), end.detail);
  row->message = text;
}

// text cut to width columns on a character boundary, then padded.
std::string column(const std::string& text, int width) {
  size_t n = 0;
  while (n < text.size()) {
    // A lead byte at the very end of the text has no partner and counts as one byte, which keeps n
    // within the text.
    size_t size = is_sjis_lead((unsigned char)text[n]) && n + 1 < text.size() ? 2 : 1;
    // A two-byte character that would cross the edge is left out whole: with 19 of 20 columns
    // used, the text stops there and one blank fills the rest. So n never exceeds the width, and
    // the padding below cannot go negative.
    if (n + size > (size_t)width) break;
    n += size;
  }
  return text.substr(0, n) + std::string((size_t)width - n, ' ');
}

std::string memory_text(long kb) {
  char text[32];
  // Takes kilobytes: 2560 gives "2.5M".
  snprintf(text, sizeof text, "%.1fM", (double)kb / 1024.0);
  return text;
}

void print_line(const std::string& line) {
  con_printf("%s\n", line.c_str());
  if (out_fp) out_printf("%s\n", line.c_str());
}

std::string heading_line() {
  char text[256];
  snprintf(text, sizeof text, "%4s  %s%s%s%s%4s  %s %7s %8s", msg(MSG_SUMMARY_HEADING_NUMBER),
           column(msg(MSG_SUMMARY_HEADING_PROBLEM), SUMMARY_SOURCE_WIDTH + 2).c_str(),
           column(msg(MSG_SUMMARY_HEADING_TITLE), SUMMARY_TITLE_WIDTH + 2).c_str(),
           column(msg(MSG_SUMMARY_HEADING_KIND), SUMMARY_KIND_WIDTH + 2).c_str(),
           column(msg(MSG_SUMMARY_HEADING_RESULT), SUMMARY_VERDICT_WIDTH + 2).c_str(), msg(MSG_SUMMARY_HEADING_ANNOUNCED),
           column(msg(MSG_SUMMARY_HEADING_VERDICT), SUMMARY_SOUND_WIDTH).c_str(), msg(MSG_SUMMARY_HEADING_SECONDS),
           msg(MSG_SUMMARY_HEADING_MEMORY));
  return text;
}

std::string row_line(int number, const SummaryRow& row) {
  char text[512];
  // The temporary strings live until the end of this call, so their c_str() pointers stay valid
  // while the row is formatted.
  snprintf(text, sizeof text, "%4d  %s  %s  %s  %s  %4s  %s %7.1f %8s", number,
           column(row.source, SUMMARY_SOURCE_WIDTH).c_str(), column(row.title, SUMMARY_TITLE_WIDTH).c_str(),
           column(row.kind, SUMMARY_KIND_WIDTH).c_str(), column(row.verdict, SUMMARY_VERDICT_WIDTH).c_str(),
           row.announced.c_str(), column(row.soundness, SUMMARY_SOUND_WIDTH).c_str(), row.seconds,
           memory_text(row.peak_memory_kb).c_str());
  return text;
}

int count_soundness(const char* word) {
  int n = 0;
  // Compares the displayed text, so the rows must have been added in the language in which the
  // totals are printed. Failed rows are left out here and counted separately.
  for (const SummaryRow& row : rows) n += !row.failed && row.soundness == word;
  return n;
}

std::string totals_line() {
  int failed = 0;
  double seconds = 0;
  long peak = 0;
  for (const SummaryRow& row : rows) {
    failed += row.failed;
    seconds += row.seconds;
    // Times are added up, but memory is the largest figure of a single row, not a sum.
    if (row.peak_memory_kb > peak) peak = row.peak_memory_kb;
  }
  char text[256];
  snprintf(text, sizeof text, msg(MSG_SUMMARY_TOTALS), (int)rows.size(), count_soundness(msg(MSG_SUMMARY_SOUND)),
           count_soundness(msg(MSG_SUMMARY_COOK)), count_soundness(msg(MSG_SUMMARY_LAST_MOVE_DUAL)),
           count_soundness(msg(MSG_SUMMARY_SHORTER)), count_soundness(msg(MSG_SUMMARY_NO_MATE)), failed, seconds,
           memory_text(peak).c_str());
  return text;
}

// The numbers of the refused and failed problems, or empty.
std::string failures_line() {
  std::string numbers;
  for (size_t i = 0; i < rows.size(); i++)
    if (rows[i].failed) {
      if (!numbers.empty()) numbers += msg(MSG_SUMMARY_NUMBER_SEPARATOR);
      numbers += std::to_string(i + 1);
    }
  // An empty result makes summary_print leave out the line altogether.
  if (numbers.empty()) return numbers;
  std::string line = msg(MSG_FAULT_FAILED_PROBLEMS);
  line += numbers;
  return line;
}

}  // namespace

void summary_add(const char* source, const std::string& result, const SummaryEnd& end) {
  // Value-initialised, so the fields that the two take functions leave alone are zero or empty.
  SummaryRow row{};
  row.source = source;
  row.seconds = end.seconds;
  row.peak_memory_kb = end.peak_memory_kb;
  // With exceptions turned off, unreadable text yields a discarded value, which is no object and
  // therefore ends in take_failure.
  json r = json::parse(result, nullptr, false);
  if (end.how == SUMMARY_ENDED && r.is_object())
    take_result(&row, r);
  else
    take_failure(&row, end);
  rows.push_back(row);
}

// Makes up the end of a run from the result's own statistics, then takes the same path as a live
// child. A line that is not JSON gives zero figures and an empty source, and summary_add enters it
// as a failure.
void summary_add_line(const std::string& line) {
  const json r = json::parse(line, nullptr, false);
  const json statistics = field(r, "statistics");
  SummaryEnd end{SUMMARY_ENDED, 0, (double)int_field(statistics, "seconds", 0),
                 (long)int_field(statistics, "peak_memory_kb", 0)};
  summary_add(sjis_of(string_field(r, "input")).c_str(), line, end);
}

int summary_rows() { return (int)rows.size(); }

void summary_print() {
  char head[64];
  snprintf(head, sizeof head, msg(MSG_NEWS_SUMMARY_HEAD), (int)rows.size());
  print_line(head);
  print_line(heading_line());
  for (size_t i = 0; i < rows.size(); i++) {
    print_line(row_line((int)i + 1, rows[i]));
    // Six blanks put the message under the source column, past the four digits of the number and
    // its gap.
    if (!rows[i].message.empty()) print_line("      " + rows[i].message);
  }
  print_line(totals_line());
  const std::string failures = failures_line();
  if (!failures.empty()) print_line(failures);
  print_line("");
}

int summary_exit_code(int verdict_codes) {
  int code = 0;
  for (const SummaryRow& row : rows) {
    // One failed row gives 1 whatever the others hold. Otherwise the highest verdict code counts,
    // if asked for: codes 0, 3 and 2 give 3, or 0 when verdict_codes is 0. No rows give 0 as well.
    if (row.failed) return 1;
    if (verdict_codes && row.verdict_code > code) code = row.verdict_code;
  }
  return code;
}
