// Texts of dates and durations, the keyboard poll on a pseudo-terminal, the
// pause off a terminal, the interrupt signal and the stop routine. Whatever
// reads keys, pauses or stops runs in a child process.
#include <gtest/gtest.h>

#include <cinttypes>
#include <climits>
#include <cstdio>
#include <ctime>
#include <functional>
#include <regex>
#include <string>

#include "child_process.h"
#include "console.h"
#include "counters.h"
#include "interrupt.h"
#include "node.h"
#include "progress.h"
#include "pty_session.h"
#include "run_state.h"
#include "vorn_run.h"

namespace {

using child_process::run_piped;
using vorn_run::utf8;

// ---- time_text -----------------------------------------------------------------

struct DurationCase {
  time_t seconds;
  const char* text;
};

TEST(TimeText, DurationForm) {
  const DurationCase cases[] = {
      {0, "0秒"},          {5, "5秒"},          {59, "59秒"},
      {60, "1分00秒"},     {65, "1分05秒"},     {90, "1分30秒"},
      {3599, "59分59秒"},  {3600, "1時間00分00秒"}, {3725, "1時間02分05秒"},
      {36061, "10時間01分01秒"}, {90000, "25時間00分00秒"},
  };
  for (const DurationCase& c : cases) EXPECT_STREQ(time_text(c.seconds, 1), c.text) << c.seconds;
}

// Runs the checks with the local time zone set to UTC.
class TimeTextUtc : public ::testing::Test {
 protected:
  std::string saved;
  bool had_tz = false;
  void SetUp() override {
    const char* tz = getenv("TZ");
    had_tz = tz != nullptr;
    if (tz) saved = tz;
    setenv("TZ", "UTC0", 1);
    tzset();
  }
  void TearDown() override {
    if (had_tz)
      setenv("TZ", saved.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
};

time_t utc_time(int year, int month, int day, int h, int m, int s) {
  struct tm t = {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = h;
  t.tm_min = m;
  t.tm_sec = s;
  return timegm(&t);
}

TEST_F(TimeTextUtc, DateFormIsClockYearMonthDay) {
  EXPECT_STREQ(time_text(0, 0), "00:00:00 1970-01-01");
  EXPECT_STREQ(time_text(1700000000, 0), "22:13:20 2023-11-14");
  EXPECT_STREQ(time_text(utc_time(2024, 12, 31, 23, 59, 59), 0), "23:59:59 2024-12-31");
  // Every month name maps to its number; one-digit days get their zero.
  for (int month = 1; month <= 12; month++) {
    char expected[32];
    snprintf(expected, sizeof expected, "07:08:09 2025-%02d-05", month);
    EXPECT_STREQ(time_text(utc_time(2025, month, 5, 7, 8, 9), 0), expected) << month;
  }
}

TEST_F(TimeTextUtc, TimeWithoutCalendarFormIsItsCount) {
  EXPECT_STREQ(time_text(LLONG_MAX, 0), "9223372036854775807");
}

// ---- Children off a terminal ----------------------------------------------------

using pty_session::stop_message;

// Puts back the run state a stop reads, as other tests of this process may
// have left it, and ends the console's open line with a first line.
void fresh_run_state() {
  mate_kind = 0;
  run_mode = RM_IDLE;
  mate_length = 0;
  seq_to = 0;
  elapsed_seconds = 0;
  time_origin = 0;
  generated_count = generated_millions = 0;
  solution_count = max_ply_reached = 0;
  node_blocks = position_blocks = 0;
  out_fp = nullptr;
  dancing = 0;
  con_printf("BEGIN\n");
}

// The statistics line of a run that has counted nothing yet (no kind, so
// the helpmate family's labels; no search phase, so no memory figure).
const std::string EMPTY_STATISTICS = "解析時間：0秒  解析局面数：0  検出解数：0";

TEST(InterruptSignal, HandlerOnlyRecordsTheSignal) {
  child_process::Result r = run_piped([] {
    fresh_run_state();
    watch_interrupt_signal();
    raise(SIGINT);
    con_printf("after\n");
    stop_if_interrupted();
    con_printf("not reached\n");
  });
  EXPECT_TRUE(child_process::exited_with(r, 9));
  EXPECT_EQ(r.out, utf8("BEGIN\nafter\n" + EMPTY_STATISTICS + stop_message("SIGINT")));
  EXPECT_EQ(r.err, "");
}

TEST(InterruptSignal, IgnoredOnceTheWatchEnds) {
  child_process::Result r = run_piped([] {
    fresh_run_state();
    watch_interrupt_signal();
    stop_if_interrupted();
    end_interrupt_watch();
    raise(SIGINT);
    stop_if_interrupted();
    con_printf("alive\n");
  });
  EXPECT_TRUE(child_process::exited_with(r, 0));
  EXPECT_EQ(r.out, "BEGIN\nalive\n");
}

TEST(InterruptSignal, SignalAfterTheLastCallOutStopsAtTheEnd) {
  child_process::Result r = run_piped([] {
    fresh_run_state();
    watch_interrupt_signal();
    raise(SIGINT);
    end_interrupt_watch();
    con_printf("not reached\n");
  });
  EXPECT_TRUE(child_process::exited_with(r, 9));
  EXPECT_EQ(r.out, utf8("BEGIN\n" + EMPTY_STATISTICS + stop_message("SIGINT")));
}

struct StopCase {
  StopReason reason;
  const char* name;
  int32_t count, millions;
  uint16_t last_length;
  const char* count_text;
  bool summary;
};

// The stop routine: statistics and message on the console and in the output
// file, the memory summary only once something was counted or for a
// sequential search, then code 9.
TEST(InterruptStop, MessagesSummaryAndCode) {
  const StopCase cases[] = {
      {STOP_MEMSHORT, "MEMSHORT", 0, 0, 0, "0", false},
      {STOP_SIGALARM, "SIGALARM", 5, 0, 0, "5", true},
      {STOP_SIGINT, "SIGINT", 0, 2, 0, "2,000,000", true},
      {STOP_SIGINT, "SIGINT", 0, 0, 9, "0", true},
  };
  const std::string summary = "【メモリ使用状況】\nノードデータ：0（0MB）\n　局面データ：0（0MB）\n\n";
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.name);
    vorn_run::TempDir dir;
    std::string file = dir / "out.txt";
    child_process::Result r = run_piped([&] {
      fresh_run_state();
      out_fp = fopen(file.c_str(), "w");
      generated_count = c.count;
      generated_millions = c.millions;
      seq_to = c.last_length;
      interrupt_stop(c.reason);
    });
    std::string statistics =
        std::string("解析時間：0秒  解析局面数：") + c.count_text + "  検出解数：0";
    EXPECT_TRUE(child_process::exited_with(r, 9));
    EXPECT_EQ(r.out, utf8("BEGIN\n" + statistics + stop_message(c.name) + (c.summary ? summary : "")));
    EXPECT_EQ(vorn_run::read_file(file), statistics + stop_message(c.name));
  }
}

// Off a terminal no key can arrive: the pause returns at once instead of
// waiting for a Ctrl+S that never comes, and adds its length to the origin.
// The bound on the child's run stays below one sleep of the pause loop and
// leaves room for a slow sanitizer start on a busy machine.
TEST(PauseSearch, OffTerminalReturnsAtOnce) {
  double t0 = pty_session::now_seconds();
  child_process::Result r = run_piped([] {
    fresh_run_state();
    init_console_posix();
    time_origin = 1000;
    pause_search();
    con_printf("origin=%" PRId64 "\n", (int64_t)time_origin);
  });
  EXPECT_LT(pty_session::seconds_since(t0), 8.0);
  EXPECT_TRUE(child_process::exited_with(r, 0));
  std::smatch m;
  std::string text = r.out;
  std::string head = utf8("BEGIN\n\n一時停止 "), middle = utf8("...\n停止時間 "), tail = utf8("秒...\n");
  ASSERT_EQ(text.rfind(head, 0), 0u) << text;
  std::string rest = text.substr(head.size());
  ASSERT_TRUE(std::regex_search(rest, m, std::regex("^\\d\\d:\\d\\d:\\d\\d \\d{4}-\\d\\d-\\d\\d")));
  rest = rest.substr(m.length());
  ASSERT_EQ(rest.rfind(middle, 0), 0u) << text;
  rest = rest.substr(middle.size());
  int paused = atoi(rest.c_str());
  EXPECT_LE(paused, 1);
  EXPECT_EQ(rest, std::to_string(paused) + tail + "origin=" + std::to_string(1000 + paused) + "\n");
}

// ---- poll_keys on a pseudo-terminal ------------------------------------------

struct KeyCase {
  const char* keys;  // typed at once
  int result;
  int dancing;
  const char* message;  // printed after the line is cleared, or ""
};

// Each group of keys is typed at once; only its first key acts.
const KeyCase KEY_CASES[] = {
    {"", 0, 0, ""},
    {"D", 1, 1, "key-[D]: dancing ON...\r\n"},
    {"d", 1, 0, "key-[D]: dancing OFF...\r\n"},
    {"xD", 0, 0, ""},
    {"Dd", 1, 1, "key-[D]: dancing ON...\r\n"},
    {"Dx", 1, 0, "key-[D]: dancing OFF...\r\n"},
    {"x\x03", 0, 0, ""},
};

TEST(PollKeys, FirstKeyActsOthersDropped) {
  pty_session::Session s;
  if (!s.open_terminal()) GTEST_SKIP() << "no pseudo-terminal available";
  ASSERT_TRUE(s.start([] {
    con_select_encoding("UTF-8");
    init_console_posix();
    fresh_run_state();
    for (const KeyCase& c : KEY_CASES) {
      con_printf("READY\n");
      for (int i = 0; i < 300 && c.keys[0] && !console_key_waiting(); i++) usleep(10000);
      usleep(50000);
      int r = poll_keys();
      con_printf("R=%d D=%d W=%d\n", r, dancing, console_key_waiting());
    }
    con_printf("READY\n");
    for (int i = 0; i < 300 && !console_key_waiting(); i++) usleep(10000);
    usleep(50000);
    poll_keys();
    con_printf("not reached\n");
  }));
  std::string expected = "BEGIN\r\n";
  size_t from = 0;
  for (const KeyCase& c : KEY_CASES) {
    SCOPED_TRACE(c.keys);
    size_t at = s.wait_for("READY\n", from, 10);
    ASSERT_NE(at, std::string::npos) << s.out;
    from = at + 6;
    s.send(c.keys);
    expected += "READY\r\n";
    if (c.message[0]) expected += std::string("\r\x1b[2K") + c.message;
    expected += "R=" + std::to_string(c.result) + " D=" + std::to_string(c.dancing) + " W=0\r\n";
  }
  ASSERT_NE(s.wait_for("READY\n", from, 10), std::string::npos);
  s.send("\x03" "D");
  ASSERT_TRUE(s.wait_end(10));
  EXPECT_TRUE(s.exited_with(9));
  EXPECT_EQ(s.err, "^C\n");
  expected += "READY\r\n\r\x1b[J" + utf8(EMPTY_STATISTICS) + "\r\n\r\n" +
              utf8("●シグナル受信 - SIGINT...\r\n●中断...\r\n\r\n");
  EXPECT_EQ(s.out.substr(0, expected.size()), expected);
  // What follows is the cursor shown again, and nothing else.
  std::string rest = s.out.substr(std::min(expected.size(), s.out.size()));
  EXPECT_EQ(rest.find_first_not_of("\x1b[?25h"), std::string::npos) << rest;
  EXPECT_NE(rest.find("\x1b[?25h"), std::string::npos);
  EXPECT_TRUE(s.mode_restored());
}

}  // namespace
