// The built program during a long search, on a pseudo-terminal: Ctrl+C,
// Ctrl+S, D and several keys at once typed at the terminal, the interrupt
// signal sent by kill, the time limit and a memory shortage. Every stop is
// orderly: statistics, the stop message, the memory summary, exit code 9,
// an output file without its closing line, the terminal mode restored.
// Off a terminal the keyboard is not read and the progress lines stand on
// lines of their own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "pty_session.h"
#include "vorn_run.h"

namespace {

using pty_session::Session;
using vorn_run::utf8;

using pty_session::long_problem;

// The bench's three-Lances position asked as a mate in 29: no mate, and a
// tree that keeps the search busy far past the first ten seconds.
std::string long_best_play_problem() {
  std::string text = vorn_run::read_file(std::string(VORN_SOURCE_DIR) + "/bench/problems/lances19.txt");
  for (const std::string& from : {utf8("三香19手"), std::string("#19")}) {
    size_t at = text.find(from);
    if (at == std::string::npos) return "";
    text.replace(text.find("19", at), 2, "29");
  }
  return text;
}

const std::string OPENING_TITLE = "中将棋の初形";
const std::string STATISTICS_LABEL = utf8("解析時間：");

// Seconds shown by the statistics line that starts at text[at].
int elapsed_at(const std::string& text, size_t at) {
  static const std::string UNITS[] = {utf8("時間"), utf8("分"), utf8("秒")};
  static const int FACTORS[] = {3600, 60, 1};
  size_t p = at + STATISTICS_LABEL.size();
  int total = 0;
  for (;;) {
    while (p < text.size() && text[p] == ' ') p++;
    size_t digits = p;
    int value = 0;
    while (p < text.size() && text[p] >= '0' && text[p] <= '9') value = value * 10 + (text[p++] - '0');
    if (p == digits) return -1;
    int unit = 0;
    while (unit < 3 && text.compare(p, UNITS[unit].size(), UNITS[unit]) != 0) unit++;
    if (unit == 3) return -1;
    total += value * FACTORS[unit];
    p += UNITS[unit].size();
    if (unit == 2) return total;
  }
}

// Seconds of the last statistics line at or after from; -1 when none.
int last_elapsed(const std::string& text, size_t from = 0) {
  size_t at = text.rfind(STATISTICS_LABEL);
  if (at == std::string::npos || at < from) return -1;
  return elapsed_at(text, at);
}

using vorn_run::count_of;

using pty_session::stop_message;

const std::string CURSOR_ON = "\x1b[?25h";
const std::string CURSOR_OFF = "\x1b[?25l";

// One run of the program in a directory of its own on a pseudo-terminal.
class KeyRun {
 public:
  vorn_run::TempDir dir;
  Session s;

  bool start(const std::string& problem, const std::vector<std::string>& options,
             rlim_t address_space = RLIM_INFINITY) {
    if (problem.empty() || !s.open_terminal()) return false;
    vorn_run::write_file(dir / "p.txt", problem);
    std::vector<std::string> args{"p.txt", "/Oout.txt"};
    args.insert(args.end(), options.begin(), options.end());
    return s.start_program(VORN_BINARY, dir.path(), args, address_space);
  }

  // Waits until a statistics line shows at least the given seconds.
  bool wait_elapsed(int seconds, double timeout) {
    double t0 = pty_session::now_seconds();
    while (last_elapsed(s.console()) < seconds) {
      if (s.ended || pty_session::seconds_since(t0) > timeout) return false;
      s.pump(50);
    }
    return true;
  }

  // Waits for the next statistics line after the text seen so far.
  bool wait_next_statistics(double timeout) {
    return s.wait_for(STATISTICS_LABEL, s.console().size(), timeout) != std::string::npos;
  }

  std::string out_file() { return vorn_run::read_file(dir / "out.txt"); }

  // The checks every stop shares: code 9; on the console the statistics line
  // drawn over the progress line, the stop message with the name and the
  // memory summary, the cursor shown again; in the output file what was
  // written before, the statistics and the stop message last, no closing
  // line; the terminal mode as it was.
  void expect_orderly_stop(const char* name, const std::string& title) {
    EXPECT_TRUE(s.exited_with(9)) << "status " << s.status << "\n" << s.err;
    std::string console = s.console();
    std::string stop = utf8(stop_message(name));
    size_t at = console.find(stop);
    ASSERT_NE(at, std::string::npos) << console;
    size_t statistics = console.rfind("\r\x1b[J" + STATISTICS_LABEL, at);
    ASSERT_NE(statistics, std::string::npos);
    EXPECT_EQ(console.find('\n', statistics), at) << "statistics line and message apart";
    std::string summary = utf8("【メモリ使用状況】\n");
    EXPECT_EQ(console.compare(at + stop.size(), summary.size(), summary), 0);
    EXPECT_GT(console.rfind(CURSOR_ON), console.rfind(CURSOR_OFF));
    EXPECT_NE(console.rfind(CURSOR_OFF), std::string::npos);
    std::string file = out_file();
    std::string file_stop = stop_message(name);
    EXPECT_NE(file.find(title), std::string::npos);
    ASSERT_GT(file.size(), file_stop.size());
    EXPECT_EQ(file.substr(file.size() - file_stop.size()), file_stop);
    size_t file_statistics = file.rfind("解析時間：");
    ASSERT_NE(file_statistics, std::string::npos);
    EXPECT_EQ(file.find('\n', file_statistics), file.size() - file_stop.size());
    EXPECT_EQ(file.find("以上"), std::string::npos);
    EXPECT_TRUE(s.mode_restored());
  }
};

// The pause's first line at console[at]: "\n一時停止 hh:mm:ss yyyy-mm-dd...\n".
bool pause_line_at(const std::string& console, size_t at) {
  std::string head = utf8("\n一時停止 ");
  if (console.compare(at, head.size(), head) != 0) return false;
  std::string rest = console.substr(at + head.size());
  return std::regex_search(rest, std::regex("^\\d\\d:\\d\\d:\\d\\d \\d{4}-\\d\\d-\\d\\d\\.\\.\\.\n"));
}

// Types Ctrl+S once the search is under way and waits for the pause.
size_t pause_run(KeyRun& run) {
  if (!run.wait_elapsed(2, 60)) return std::string::npos;
  size_t from = run.s.console().size();
  run.s.send("\x13");
  return run.s.wait_for(utf8("\n一時停止 "), from, 10);
}

// The seconds reported by "停止時間 %s..." at or after from; -1 when none.
int paused_seconds(const std::string& console, size_t from) {
  std::string head = utf8("停止時間 ");
  size_t at = console.find(head, from);
  if (at == std::string::npos) return -1;
  std::string tail = console.substr(at + head.size());
  int seconds = atoi(tail.c_str());
  std::string expected = std::to_string(seconds) + utf8("秒...\n");
  return tail.compare(0, expected.size(), expected) == 0 ? seconds : -1;
}

TEST(KeysEndToEnd, CtrlCStopsTheSearch) {
  KeyRun run;
  if (!run.start(long_problem(), {"/L1000"})) GTEST_SKIP() << "no pseudo-terminal or problem";
  ASSERT_TRUE(run.wait_elapsed(2, 60)) << run.s.console();
  run.s.send("\x03");
  ASSERT_TRUE(run.s.wait_end(15));
  EXPECT_EQ(run.s.err, "^C\n");
  run.expect_orderly_stop("SIGINT", OPENING_TITLE);
}

TEST(KeysEndToEnd, SigintByKillStopsAtTheNextCallOut) {
  KeyRun run;
  if (!run.start(long_problem(), {"/L1000"})) GTEST_SKIP() << "no pseudo-terminal or problem";
  ASSERT_TRUE(run.wait_elapsed(2, 60)) << run.s.console();
  double sent = pty_session::now_seconds();
  kill(run.s.pid(), SIGINT);
  ASSERT_TRUE(run.s.wait_end(15));
  EXPECT_LT(pty_session::seconds_since(sent), 6.0);
  EXPECT_EQ(run.s.err, "");
  run.expect_orderly_stop("SIGINT", OPENING_TITLE);
}

// The signal cuts the pause's sleep short: the run stops at once.
TEST(KeysEndToEnd, SigintByKillDuringThePauseStopsAtOnce) {
  KeyRun run;
  if (!run.start(long_problem(), {"/L1000"})) GTEST_SKIP() << "no pseudo-terminal or problem";
  ASSERT_NE(pause_run(run), std::string::npos) << run.s.console();
  double sent = pty_session::now_seconds();
  kill(run.s.pid(), SIGINT);
  ASSERT_TRUE(run.s.wait_end(15));
  EXPECT_LT(pty_session::seconds_since(sent), 3.0);
  EXPECT_EQ(run.s.console().find(utf8("停止時間")), std::string::npos);
  EXPECT_EQ(run.s.err, "");
  run.expect_orderly_stop("SIGINT", OPENING_TITLE);
}

// Of several keys typed at once only the first acts: "xD" changes nothing,
// "D" then Ctrl+C switches the display on and the run goes on.
TEST(KeysEndToEnd, SeveralKeysAtOnceOnlyTheFirstActs) {
  KeyRun run;
  if (!run.start(long_problem(), {"/L1000"})) GTEST_SKIP() << "no pseudo-terminal or problem";
  ASSERT_TRUE(run.wait_elapsed(2, 60)) << run.s.console();
  size_t from = run.s.console().size();
  run.s.send("xD");
  ASSERT_TRUE(run.wait_next_statistics(10));
  ASSERT_TRUE(run.wait_next_statistics(10));
  EXPECT_EQ(run.s.console().find("dancing", from), std::string::npos);

  from = run.s.console().size();
  run.s.send("D\x03");
  ASSERT_NE(run.s.wait_for("\r\x1b[2Kkey-[D]: dancing ON...\n", from, 10), std::string::npos)
      << run.s.console().substr(from);
  ASSERT_TRUE(run.wait_next_statistics(10));
  ASSERT_TRUE(run.wait_next_statistics(10));
  EXPECT_FALSE(run.s.ended);
  EXPECT_EQ(run.s.console().find(utf8("●シグナル受信")), std::string::npos);

  run.s.send("\x03" "d");
  ASSERT_TRUE(run.s.wait_end(15));
  EXPECT_EQ(run.s.console().find("dancing OFF"), std::string::npos);
  EXPECT_EQ(run.s.err, "^C\n");
  run.expect_orderly_stop("SIGINT", OPENING_TITLE);
}

// A best-play search that needs far more than 100 MB: the node pool runs
// out under the address-space limit.
// Under a memory limit of one node block the sweeps of tumechu17's tree
// soon free too little: the run stops with MEMSHORT.
TEST(KeysEndToEndSlow, MemoryShortageStopsWithMemshort) {
  KeyRun run;
  const std::string problem = vorn_run::read_file(std::string(VORN_SOURCE_DIR) + "/bench/long/tumechu17.txt");
  if (!run.start(problem, {"--memory=8M"})) GTEST_SKIP() << "no pseudo-terminal";
  ASSERT_TRUE(run.s.wait_end(120));
  EXPECT_EQ(run.s.err.rfind(utf8("\n\n★"), 0), 0u) << run.s.err;
  EXPECT_NE(run.s.err.find(utf8("メモリ割当てエラー...\n")), std::string::npos) << run.s.err;
  run.expect_orderly_stop("MEMSHORT", "詰め中将棋 第17図");
}

// Ctrl+S pauses, the second Ctrl+S (waiting when the pause wakes after ten
// seconds) resumes; the paused time is reported and not counted.
TEST(KeysEndToEndSlow, CtrlSPausesAndResumesWithoutCountingThePause) {
  KeyRun run;
  if (!run.start(long_problem(), {"/L1000"})) GTEST_SKIP() << "no pseudo-terminal or problem";
  size_t pause = pause_run(run);
  ASSERT_NE(pause, std::string::npos) << run.s.console();
  EXPECT_TRUE(pause_line_at(run.s.console(), pause)) << run.s.console().substr(pause);
  run.s.send("\x13");
  ASSERT_NE(run.s.wait_for(utf8("停止時間 "), pause, 15), std::string::npos);
  ASSERT_TRUE(run.wait_next_statistics(10));
  int paused = paused_seconds(run.s.console(), pause);
  EXPECT_GE(paused, 10);
  EXPECT_LE(paused, 12);
  ASSERT_TRUE(run.wait_next_statistics(10));
  ASSERT_TRUE(run.wait_next_statistics(10));
  int wall = (int)pty_session::seconds_since(run.s.started);
  run.s.send("\x03");
  ASSERT_TRUE(run.s.wait_end(15));
  int elapsed = last_elapsed(run.s.console());
  EXPECT_GE(elapsed, 2);
  EXPECT_LE(elapsed + paused, wall + 1) << "elapsed " << elapsed << ", wall " << wall;
  EXPECT_EQ(run.s.err, "^C\n");
  run.expect_orderly_stop("SIGINT", OPENING_TITLE);
}

// Ctrl+C typed during the pause ends the run at the pause's next wake-up,
// also when another key was typed before it.
TEST(KeysEndToEndSlow, CtrlCDuringThePauseStopsAtTheWakeUp) {
  for (const char* keys : {"\x03", "x\x03"}) {
    SCOPED_TRACE(keys[0] == 'x' ? "x then Ctrl+C" : "Ctrl+C");
    KeyRun run;
    if (!run.start(long_problem(), {"/L1000"})) GTEST_SKIP() << "no pseudo-terminal or problem";
    ASSERT_NE(pause_run(run), std::string::npos) << run.s.console();
    double paused_at = pty_session::now_seconds();
    run.s.send(keys);
    ASSERT_TRUE(run.s.wait_end(20));
    EXPECT_LT(pty_session::seconds_since(paused_at), 12.0);
    EXPECT_EQ(run.s.console().find(utf8("停止時間")), std::string::npos);
    EXPECT_EQ(run.s.err, "^C\n");
    run.expect_orderly_stop("SIGINT", OPENING_TITLE);
  }
}

// The current line display at console[at]: "N手目 move" after a cleared
// line (for best-play followed by " (pn, dn) [pn threshold, dn threshold]"),
// the board after the move, the moves of the line at most eight to a row
// with that move last, an empty line, the statistics line. Returns N, or
// -1 when the display is malformed.
int current_line_display(const std::string& console, size_t at, const std::string& start_board,
                         bool best_play) {
  std::string label = utf8("手目 ");
  size_t label_at = console.find(label, at);
  size_t digits = label_at;
  while (digits > 0 && console[digits - 1] >= '0' && console[digits - 1] <= '9') digits--;
  if (label_at == std::string::npos || digits == label_at) return -1;
  if (console.compare(digits - 4, 4, "\x1b[2K") != 0) return -1;
  int ply = atoi(console.c_str() + digits);
  size_t line_end = console.find('\n', label_at);
  std::string head = console.substr(label_at + label.size(), line_end - label_at - label.size());
  std::string move = head.substr(0, head.find(' '));
  std::string number = "([0-9,]+|" + utf8("∞") + "(-1)?)";
  std::regex numbers(" \\(" + number + ", " + number + "\\) \\[" + number + ", " + number + "\\]");
  if (best_play ? !std::regex_match(head.substr(move.size()), numbers) : move != head) return -1;
  std::string board = console.substr(line_end + 1, start_board.size());
  if (board.rfind(utf8("    ｃ ｂ ａ ９ ８ ７ ６ ５ ４ ３ ２ １\n"), 0) != 0 || board == start_board)
    return -1;
  size_t moves_at = line_end + 1 + start_board.size();
  size_t moves_end = console.find("\n\n", moves_at);
  if (moves_end == std::string::npos) return -1;
  std::vector<std::string> moves;
  std::string word;
  int on_row = 0;
  for (size_t i = moves_at; i <= moves_end; i++) {
    char c = console[i];
    if (i < moves_end && c != ' ' && c != '\n') {
      word += c;
      continue;
    }
    moves.push_back(word);
    word.clear();
    on_row = c == ' ' ? on_row + 1 : 0;
    if (on_row >= 8) return -1;
  }
  if ((int)moves.size() != ply || moves.back() != move) return -1;
  return console.compare(moves_end + 2, 4 + STATISTICS_LABEL.size(), "\r\x1b[J" + STATISTICS_LABEL) == 0
             ? ply
             : -1;
}

// The board of the problem shown by the header, as a diagram prints it.
std::string header_board(const std::string& console) {
  size_t at = console.find(utf8("    ｃ ｂ ａ"));
  if (at == std::string::npos) return "";
  size_t end = console.find("\n\n", at);
  return console.substr(at, end + 2 - at);
}

// D switches the display on: at the first call-out ten seconds into the
// search and then every ten seconds or more, the line under search with its
// board and moves; d switches it off again.
TEST(KeysEndToEndSlow, DancingShowsTheCurrentLineEveryTenSeconds) {
  KeyRun run;
  if (!run.start(long_problem(), {"/L1000"})) GTEST_SKIP() << "no pseudo-terminal or problem";
  ASSERT_TRUE(run.wait_elapsed(2, 60)) << run.s.console();
  std::string console = run.s.console();
  std::string start_board = header_board(console);
  ASSERT_FALSE(start_board.empty());

  run.s.send("D");
  size_t on = run.s.wait_for("\r\x1b[2Kkey-[D]: dancing ON...\n", 0, 10);
  ASSERT_NE(on, std::string::npos);
  int times[2];
  size_t from = on;
  for (int& t : times) {
    size_t shown = run.s.wait_for(utf8("手目 "), from, 25);
    ASSERT_NE(shown, std::string::npos);
    ASSERT_TRUE(run.wait_next_statistics(10));
    console = run.s.console();
    int ply = current_line_display(console, from, start_board, false);
    EXPECT_GE(ply, 1);
    EXPECT_LE(ply, 7);
    size_t statistics = console.find(STATISTICS_LABEL, shown);
    t = elapsed_at(console, statistics);
    from = statistics;
  }
  EXPECT_GE(times[0], 10);
  EXPECT_GE(times[1], times[0] + 10);

  size_t off_from = run.s.console().size();
  run.s.send("d");
  size_t off = run.s.wait_for("\r\x1b[2Kkey-[D]: dancing OFF...\n", off_from, 10);
  ASSERT_NE(off, std::string::npos);
  ASSERT_TRUE(run.wait_elapsed(times[1] + 12, 30));
  EXPECT_EQ(run.s.console().find(utf8("手目 "), off), std::string::npos);
  run.s.send("\x03");
  ASSERT_TRUE(run.s.wait_end(15));
  run.expect_orderly_stop("SIGINT", OPENING_TITLE);
}

// In English: the line under search after D, the pause with the time it
// began and its length, and the stop of Ctrl+C with the memory summary.
TEST(KeysEndToEndSlow, CurrentLinePauseAndStopInEnglish) {
  KeyRun run;
  if (!run.start(long_problem(), {"/L1000", "--lang", "en"})) GTEST_SKIP() << "no pseudo-terminal or problem";
  ASSERT_NE(run.s.wait_for("Time: 2s  ", 0, 60), std::string::npos) << run.s.console();
  run.s.send("D");
  size_t on = run.s.wait_for("\r\x1b[2Kkey-[D]: dancing ON...\n", 0, 10);
  ASSERT_NE(on, std::string::npos);
  size_t shown = run.s.wait_for("\x1b[2Kmove ", on, 25);
  ASSERT_NE(shown, std::string::npos) << run.s.console().substr(on);
  ASSERT_TRUE(run.s.wait_for("Time: ", shown, 10) != std::string::npos);
  EXPECT_TRUE(std::regex_search(run.s.console().substr(shown), std::regex("^\x1b\\[2Kmove [1-7] [^\n]+\n")))
      << run.s.console().substr(shown, 80);
  size_t from = run.s.console().size();
  run.s.send("\x13");
  size_t pause = run.s.wait_for("\nPaused at ", from, 10);
  ASSERT_NE(pause, std::string::npos) << run.s.console().substr(from);
  EXPECT_TRUE(std::regex_search(run.s.console().substr(pause),
                                std::regex("^\nPaused at \\d\\d:\\d\\d:\\d\\d \\d{4}-\\d\\d-\\d\\d\\.\\.\\.\n")));
  run.s.send("\x13");
  size_t length = run.s.wait_for("Paused for ", pause, 15);
  ASSERT_NE(length, std::string::npos) << run.s.console().substr(pause);
  EXPECT_TRUE(std::regex_search(run.s.console().substr(length), std::regex("^Paused for 1[0-2]s\\.\\.\\.\n")))
      << run.s.console().substr(length, 40);
  ASSERT_TRUE(run.s.wait_for("Time: ", length, 10) != std::string::npos);
  run.s.send("\x03");
  ASSERT_TRUE(run.s.wait_end(15));
  EXPECT_TRUE(run.s.exited_with(9));
  const std::string console = run.s.console();
  EXPECT_NE(console.find(utf8(u8"\n\n●Signal received - SIGINT...\n●Stopped...\n\n[Memory use]\n")), std::string::npos)
      << console.substr(console.size() > 400 ? console.size() - 400 : 0);
  for (const char8_t* word : {u8"一時停止", u8"停止時間", u8"手目", u8"シグナル", u8"メモリ", u8"解析時間"})
    EXPECT_EQ(console.find(utf8(word)), std::string::npos) << utf8(word);
}

// In a best-play search the display also shows the node's proof and
// disproof numbers and the thresholds of its ply.
TEST(KeysEndToEndSlow, DancingInBestPlayShowsTheNumbers) {
  KeyRun run;
  std::string problem = long_best_play_problem();
  if (!run.start(problem, {})) GTEST_SKIP() << "no pseudo-terminal or problem";
  ASSERT_TRUE(run.wait_elapsed(2, 60)) << run.s.console();
  std::string start_board = header_board(run.s.console());
  ASSERT_FALSE(start_board.empty());
  run.s.send("D");
  size_t on = run.s.wait_for("\r\x1b[2Kkey-[D]: dancing ON...\n", 0, 10);
  ASSERT_NE(on, std::string::npos);
  ASSERT_NE(run.s.wait_for(utf8("手目 "), on, 25), std::string::npos) << run.s.console().substr(on);
  ASSERT_TRUE(run.wait_next_statistics(10));
  int ply = current_line_display(run.s.console(), on, start_board, true);
  EXPECT_GE(ply, 1) << run.s.console().substr(on);
  EXPECT_LE(ply, 29);
  run.s.send("\x03");
  ASSERT_TRUE(run.s.wait_end(15));
  run.expect_orderly_stop("SIGINT", "三香29手");
}

// /LT=1 stops the run at the first call-out past sixty seconds of search;
// the pause before does not count against the limit.
TEST(KeysEndToEndSlow, TimeLimitStopsWithSigalarmPauseNotCounted) {
  KeyRun run;
  if (!run.start(long_problem(), {"/LT=1"})) GTEST_SKIP() << "no pseudo-terminal or problem";
  size_t pause = pause_run(run);
  ASSERT_NE(pause, std::string::npos) << run.s.console();
  run.s.send("\x13");
  ASSERT_NE(run.s.wait_for(utf8("停止時間 "), pause, 15), std::string::npos);
  ASSERT_TRUE(run.s.wait_end(85));
  int paused = paused_seconds(run.s.console(), pause);
  int wall = (int)pty_session::seconds_since(run.s.started);
  int elapsed = last_elapsed(run.s.console());
  EXPECT_GE(paused, 10);
  EXPECT_GE(elapsed, 61);
  EXPECT_LE(elapsed, 66);
  EXPECT_GE(wall + 1, elapsed + paused) << "wall " << wall;
  EXPECT_EQ(run.s.err, "");
  run.expect_orderly_stop("SIGALARM", OPENING_TITLE);
}

// Off a terminal: keys waiting on standard input stay unread (a Ctrl+C
// there stops nothing), every progress line ends with a line end and no
// control sequence is written; the interrupt signal stops the run.
TEST(KeysEndToEnd, OffTerminalKeysUnreadLinesWhole) {
  vorn_run::TempDir dir;
  std::string problem = long_problem();
  ASSERT_FALSE(problem.empty());
  vorn_run::write_file(dir / "p.txt", problem);
  int in_pipe[2], out_pipe[2], err_pipe[2];
  ASSERT_EQ(pipe(in_pipe), 0);
  ASSERT_EQ(pipe(out_pipe), 0);
  ASSERT_EQ(pipe(err_pipe), 0);
  const std::string keys = "\x03\x13" "D";
  ASSERT_EQ(write(in_pipe[1], keys.data(), keys.size()), (ssize_t)keys.size());
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    setenv("LC_ALL", "C", 1);
    alarm(60);
    execl(VORN_BINARY, VORN_BINARY, "p.txt", "/Oout.txt", "/L1000", (char*)nullptr);
    _exit(127);
  }
  close(out_pipe[1]);
  close(err_pipe[1]);
  std::string out, err;
  double t0 = pty_session::now_seconds();
  while (pty_session::seconds_since(t0) < 7) {
    struct pollfd p = {out_pipe[0], POLLIN, 0};
    if (poll(&p, 1, 50) > 0) {
      char buffer[4096];
      ssize_t n = read(out_pipe[0], buffer, sizeof buffer);
      if (n > 0) out.append(buffer, (size_t)n);
    }
  }
  kill(pid, SIGINT);
  vorn_run::drain(out_pipe[0], err_pipe[0], &out, &err);
  int status = -1;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9) << status;
  EXPECT_EQ(err, "");
  char left[8];
  close(in_pipe[1]);
  EXPECT_EQ(read(in_pipe[0], left, sizeof left), (ssize_t)keys.size());
  close(in_pipe[0]);
  EXPECT_EQ(out.find_first_of("\r\x1b"), std::string::npos);
  EXPECT_GE(count_of(out, STATISTICS_LABEL), 4u);
  for (size_t at = out.find(STATISTICS_LABEL); at != std::string::npos; at = out.find(STATISTICS_LABEL, at + 1))
    EXPECT_EQ(out[at - 1], '\n') << "a statistics line that does not start a line";
  std::string stop = utf8(stop_message("SIGINT"));
  size_t last = out.rfind(STATISTICS_LABEL);
  EXPECT_EQ(out.find('\n', last), out.find(stop, last));
}

}  // namespace
