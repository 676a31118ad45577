// The console writer's conversion and the terminal layer, off a terminal
// (standard output a pipe) and on a pseudo-terminal. Every case runs in a
// child process so that the writer's and the terminal's state start fresh.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <iconv.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "console.h"
#include "vorn_run.h"

namespace {

using vorn_run::utf8;

// Off a terminal the program's width follows COLUMNS; the tests run the
// console layer and the program without it, for one fixed width, unless a
// test sets it itself.
[[maybe_unused]] const int columns_dropped = unsetenv("COLUMNS");

struct ChildResult {
  std::string out;
  int status;
};

// Runs body in a child whose standard input is /dev/null and whose standard
// output and error both go into one pipe; returns what it wrote.
ChildResult run_piped(const std::function<void()>& body) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, 0);
    dup2(fds[1], 1);
    dup2(fds[1], 2);
    close(fds[0]);
    body();
    _exit(0);
  }
  close(fds[1]);
  ChildResult result{"", -1};
  char buffer[4096];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) result.out.append(buffer, (size_t)n);
  close(fds[0]);
  waitpid(pid, &result.status, 0);
  return result;
}

struct CodesetCase {
  const char* name;
  int sjis;
};

TEST(ConsoleWriter, CodesetDecision) {
  const CodesetCase cases[] = {
      {"SHIFT_JIS", 1},  {"Shift_JIS", 1}, {"SJIS", 1},   {"sjis", 1},
      {"CP932", 1},      {"WINDOWS-31J", 1}, {"MS932", 1}, {"UTF-8", 0},
      {"ANSI_X3.4-1968", 0}, {"EUC-JP", 0}, {"SHIFT_JISX0213", 0}, {"", 0},
  };
  for (const CodesetCase& c : cases) EXPECT_EQ(codeset_is_sjis(c.name), c.sjis) << c.name;
}

struct WriteCase {
  const char* label;
  std::vector<std::string> pieces;  // Shift-JIS, one con_write each
  std::string expected;             // UTF-8
};

TEST(ConsoleWriter, ConvertsShiftJisToUtf8) {
  const std::string kanji = "漢字";
  const WriteCase cases[] = {
      {"whole", {"漢字ｱ\\~ abc\n"}, utf8(u8"漢字ｱ\\~ abc\n")},
      {"split character", {kanji.substr(0, 1), kanji.substr(1)}, utf8(u8"漢字")},
      {"split twice", {kanji.substr(0, 3), kanji.substr(3), "!"}, utf8(u8"漢字!")},
      {"lead then no trail", {"a\x88", " Z"}, "a? Z"},
      {"split unassigned pair", {"a\x85", "\x40" "b"}, "a?b"},
      {"lead then line end", {"\x88", "\n"}, "?\n"},
      {"lead before blank", {"x\x81 y"}, "x? y"},
      {"unassigned pair", {"a\x85\x40" "b"}, "a?b"},
      {"bytes outside the code", {"\x80\xA0\xFF"}, "???"},
      {"rest still printed", {"\xFF" "漢"}, utf8(u8"?漢")},
      {"plain text, then kanji", {"abc ", "\\~", "漢"}, utf8(u8"abc \\~漢")},
      {"plain text after a lead byte", {"\x88", "ab"}, "?b"},
  };
  for (const WriteCase& c : cases) {
    ChildResult r = run_piped([&] {
      con_select_encoding("UTF-8");
      for (const std::string& piece : c.pieces) con_write(1, piece.data(), piece.size());
    });
    EXPECT_EQ(r.out, c.expected) << c.label;
  }
}

// Plain ASCII is written without the converter, which is right only if the
// converter leaves every such byte as it is.
TEST(ConsoleWriter, ConverterKeepsEveryAsciiByte) {
  std::string ascii;
  for (int c = 1; c < 0x80; c++) ascii += static_cast<char>(c);
  iconv_t converter = iconv_open("UTF-8", "CP932");
  ASSERT_NE(converter, (iconv_t)-1);
  std::string out(ascii.size(), '\0');
  char* in_p = ascii.data();
  size_t in_left = ascii.size();
  char* out_p = out.data();
  size_t out_left = out.size();
  EXPECT_EQ(iconv(converter, &in_p, &in_left, &out_p, &out_left), 0u);
  iconv_close(converter);
  EXPECT_EQ(in_left, 0u);
  EXPECT_EQ(out_left, 0u);
  EXPECT_EQ(out, ascii);
}

TEST(ConsoleWriter, PrintfFormatsAndConvertsBothStreams) {
  ChildResult r = run_piped([] {
    con_select_encoding("ANSI_X3.4-1968");
    con_printf("%s%d\n", "手数", 15);
    con_eprintf("★%s\n", "エラー");
  });
  EXPECT_EQ(r.out, utf8(u8"手数15\n★エラー\n"));

  std::string long_text(6000, 'x');
  r = run_piped([&] { con_printf("%s.", long_text.c_str()); });
  EXPECT_EQ(r.out, long_text + ".");
}

TEST(ConsoleWriter, ShiftJisCodesetPassesBytesThrough) {
  ChildResult r = run_piped([] {
    con_select_encoding("SHIFT_JIS");
    con_write(1, "漢", 1);
    con_write(1, "漢字\xFF\n" + 1, 5);
  });
  EXPECT_EQ(r.out, "漢字\xFF\n");
}

TEST(ConsoleNotTerminal, LineControlEndsOpenLinesOnly) {
  ChildResult r = run_piped([] {
    init_console_posix();
    con_printf("T=%d W=%d K=%d R=%d\n", console_is_terminal(), get_console_screen_buffer_info_posix(),
               console_key_waiting(), console_read_key());
    cursor_off_posix();
    con_printf("abc");
    clear_line_posix();
    clear_line_posix();
    con_printf("x\n");
    erase_eos_posix();
    con_printf("y");
    carriage_return_posix();
    carriage_return_posix();
    con_printf("z");
    erase_eos_posix();
    cursor_on_posix();
    reset_console_posix();
  });
  EXPECT_EQ(r.out, "T=0 W=1024 K=0 R=-1\nabc\nx\ny\nz\n");
  EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0);
}

TEST(ConsoleNotTerminal, ColumnsText) {
  const struct {
    const char* text;
    int width;
  } cases[] = {{"100", 100}, {"80", 80}, {"40", 40}, {"1", 1},     {"65535", 65535}, {"0120", 120},
               {nullptr, 0}, {"", 0},    {"0", 0},   {"65536", 0}, {"99999999999999999999", 0},
               {"-90", 0},   {"+90", 0}, {"90x", 0}, {" 90", 0},   {"90 ", 0},         {"abc", 0}};
  for (const auto& c : cases) EXPECT_EQ(columns_width(c.text), c.width) << (c.text ? c.text : "(unset)");
}

// Off a terminal the width is COLUMNS when it is a width, else wide enough
// for anything, never the 80 columns of a terminal's default.
TEST(ConsoleNotTerminal, WidthFollowsColumns) {
  const struct {
    const char* columns;
    int width;
  } cases[] = {{nullptr, 1024}, {"132", 132}, {"80", 80}, {"40", 40}, {"", 1024}, {"wide", 1024}, {"0", 1024}};
  for (const auto& c : cases) {
    ChildResult r = run_piped([&] {
      if (c.columns) setenv("COLUMNS", c.columns, 1);
      init_console_posix();
      con_printf("W=%d\n", get_console_screen_buffer_info_posix());
    });
    EXPECT_EQ(r.out, "W=" + std::to_string(c.width) + "\n") << (c.columns ? c.columns : "(unset)");
  }
}

// A pseudo-terminal whose slave side the parent keeps open to read the
// terminal mode the child leaves behind.
class ConsolePty : public ::testing::Test {
 protected:
  int master = -1;
  int slave = -1;
  std::string slave_name;
  struct termios before;

  void SetUp() override {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0) GTEST_SKIP() << "no pseudo-terminal available";
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    slave_name = ptsname(master);
    slave = open(slave_name.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    struct winsize size = {30, 100, 0, 0};
    ASSERT_EQ(ioctl(master, TIOCSWINSZ, &size), 0);
    ASSERT_EQ(tcgetattr(slave, &before), 0);
  }
  void TearDown() override {
    if (slave >= 0) close(slave);
    if (master >= 0) close(master);
  }

  // Starts body in a child with the terminal as its controlling terminal,
  // standard input and output; standard error goes to err_fd.
  pid_t start(const std::function<void()>& body, int err_fd) {
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
      setsid();
      int fd = open(slave_name.c_str(), O_RDWR);
      dup2(fd, 0);
      dup2(fd, 1);
      dup2(err_fd, 2);
      close(master);
      close(slave);
      struct rlimit no_core = {0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      con_select_encoding("UTF-8");
      body();
      exit(0);
    }
    return pid;
  }

  // Reads what the child writes until text appears (or, with an empty
  // text, until the child has ended), at most two seconds.
  std::string read_until(pid_t pid, const std::string& text, int* status) {
    std::string out;
    bool ended = false;
    for (int round = 0; round < 200; round++) {
      struct pollfd p = {master, POLLIN, 0};
      if (poll(&p, 1, 10) > 0) {
        char buffer[1024];
        ssize_t n = read(master, buffer, sizeof buffer);
        if (n > 0) out.append(buffer, (size_t)n);
        continue;
      }
      if (!text.empty() && out.find(text) != std::string::npos) break;
      if (text.empty() && ended) break;
      if (text.empty() && waitpid(pid, status, WNOHANG) == pid) ended = true;
    }
    if (text.empty() && !ended) {
      kill(pid, SIGKILL);
      waitpid(pid, status, 0);
      *status = -1;
    }
    return out;
  }

  void expect_mode_restored() {
    struct termios after;
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
    EXPECT_EQ(after.c_cc[VTIME], before.c_cc[VTIME]);
  }
};

const std::string CURSOR_ON = "\x1b[?25h";
const std::string CURSOR_OFF = "\x1b[?25l";

TEST_F(ConsolePty, RawModeWhileRunningRestoredAtExit) {
  ASSERT_NE(before.c_lflag & ICANON, 0u);
  pid_t pid = start(
      [] {
        setenv("COLUMNS", "132", 1);  // a terminal's own width counts
        init_console_posix();
        struct termios now;
        tcgetattr(0, &now);
        int raw = (now.c_lflag & (ICANON | ECHO | ISIG)) == 0 && (now.c_iflag & IXON) == 0;
        con_printf("T=%d W=%d RAW=%d OPOST=%d\n", console_is_terminal(),
                   get_console_screen_buffer_info_posix(), raw, (now.c_oflag & OPOST) != 0);
        cursor_off_posix();
        con_printf("漢字");
        clear_line_posix();
        con_printf("a");
        carriage_return_posix();
        erase_eos_posix();
      },
      2);
  int status = -1;
  std::string out = read_until(pid, "", &status);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(out, "T=1 W=100 RAW=1 OPOST=1\r\n" + CURSOR_OFF + utf8(u8"漢字") + "\r\x1b[2K" + "a\r" +
                     "\r\x1b[J" + CURSOR_ON);
  expect_mode_restored();
}

// Output to a terminal keeps the window's width when the input comes from
// elsewhere.
TEST_F(ConsolePty, WidthOfTheTerminalWithInputFromAFile) {
  pid_t pid = start(
      [] {
        int null_fd = open("/dev/null", O_RDONLY);
        dup2(null_fd, 0);
        setenv("COLUMNS", "132", 1);
        init_console_posix();
        con_printf("T=%d W=%d\n", console_is_terminal(), get_console_screen_buffer_info_posix());
      },
      2);
  int status = -1;
  std::string out = read_until(pid, "", &status);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(out, "T=0 W=100\r\n");
}

TEST_F(ConsolePty, ControlKeysArriveAsBytes) {
  pid_t pid = start(
      [] {
        init_console_posix();
        con_printf("READY\n");
        for (int i = 0; i < 200 && !console_key_waiting(); i++) usleep(10000);
        int a = console_read_key();
        int b = console_read_key();
        int c = console_read_key();
        con_printf("K=%d,%d,%d W=%d\n", a, b, c, console_key_waiting());
      },
      2);
  int status = -1;
  std::string out = read_until(pid, "READY\r\n", &status);
  ASSERT_EQ(write(master, "\x03\x13" "d", 3), 3);
  out += read_until(pid, "", &status);
  ASSERT_TRUE(WIFEXITED(status));
  // No echo, no interrupt, no flow control: the keys come back as read.
  EXPECT_EQ(out, "READY\r\nK=3,19,100 W=0\r\n" + CURSOR_ON);
  expect_mode_restored();
}

TEST_F(ConsolePty, SignalsRestoreTheTerminal) {
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(sig);
    pid_t pid = start(
        [] {
          init_console_posix();
          cursor_off_posix();
          con_printf("READY\n");
          for (;;) pause();
        },
        2);
    int status = -1;
    std::string out = read_until(pid, "READY\r\n", &status);
    kill(pid, sig);
    out += read_until(pid, "", &status);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_EQ(out, CURSOR_OFF + "READY\r\n" + CURSOR_ON);
    expect_mode_restored();
  }
}

TEST_F(ConsolePty, IgnoredHangupStaysIgnored) {
  pid_t pid = start(
      [] {
        signal(SIGHUP, SIG_IGN);
        init_console_posix();
        con_printf("READY\n");
        for (;;) pause();
      },
      2);
  int status = -1;
  read_until(pid, "READY\r\n", &status);
  kill(pid, SIGHUP);
  usleep(50000);
  kill(pid, SIGTERM);
  read_until(pid, "", &status);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  expect_mode_restored();
}

// A standard output that cannot be written ends nothing by itself: the
// failure is noted (the run decides), nothing more goes there, and the
// terminal is restored at exit as always.
TEST_F(ConsolePty, FailedWriteIsNotedNotFatal) {
  int err[2];
  ASSERT_EQ(pipe(err), 0);
  pid_t pid = start(
      [] {
        init_console_posix();
        close(1);
        clear_line_posix();
        con_printf("lost\n");
        con_eprintf("noted %d\n", console_output_failed());
      },
      err[1]);
  close(err[1]);
  int status = -1;
  read_until(pid, "", &status);
  std::string message;
  char buffer[256];
  ssize_t n;
  while ((n = read(err[0], buffer, sizeof buffer)) > 0) message.append(buffer, (size_t)n);
  close(err[0]);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(message, "noted " + std::to_string(EBADF) + "\n");
  expect_mode_restored();
}

}  // namespace
