// The terminal layer (raw keys, width, line and cursor control) and the
// console writer, which turns the program's Shift-JIS into the terminal's
// encoding on its way to standard output and standard error.
#include "console.h"

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "textfile.h"

constexpr int CON_ENC_UNDECIDED = -1;
constexpr int CON_ENC_UTF8 = 0;
constexpr int CON_ENC_PASS = 1;

constexpr int CON_DEFAULT_WIDTH = 80;

static int con_encoding = CON_ENC_UNDECIDED;
static iconv_t con_converter = (iconv_t)-1;
// A lead byte left at the end of the last write to fd 1 or 2.
static int con_pending[3] = {-1, -1, -1};
// 1 while the last byte written to standard output was not a line end.
static int stdout_line_open = 0;

// Read by the signal handler as well.
static volatile sig_atomic_t console_terminal = 0;
static volatile sig_atomic_t raw_mode_active = 0;
static int key_input_closed = 0;
static int reset_registered = 0;
static struct termios saved_mode;

static const int CONSOLE_SIGNALS[] = {SIGTERM, SIGHUP, SIGQUIT};

static const char SEQ_CLEAR_LINE[] = "\r\x1b[2K";
static const char SEQ_ERASE_EOS[] = "\r\x1b[J";
static const char SEQ_CURSOR_ON[] = "\x1b[?25h";
static const char SEQ_CURSOR_OFF[] = "\x1b[?25l";

int codeset_is_sjis(const char* codeset) {
  static const char* const SJIS_NAMES[] = {"SHIFTJIS", "SJIS",  "CP932",
                                           "WINDOWS31J", "MS932", "MSKANJI"};
  char folded[32];
  size_t n = 0;
  for (const char* p = codeset; *p && n + 1 < sizeof folded; p++) {
    if (*p == '-' || *p == '_') continue;
    folded[n++] = (char)(*p >= 'a' && *p <= 'z' ? *p - 'a' + 'A' : *p);
  }
  folded[n] = 0;
  for (const char* name : SJIS_NAMES)
    if (strcmp(folded, name) == 0) return 1;
  return 0;
}

void con_select_encoding(const char* codeset) {
  con_encoding = codeset_is_sjis(codeset) ? CON_ENC_PASS : CON_ENC_UTF8;
  con_pending[1] = con_pending[2] = -1;
}

// Reads the codeset of the user's locale, then puts the C library back in
// the "C" locale so that byte classification stays the same everywhere.
static void decide_encoding() {
  const char* previous = setlocale(LC_CTYPE, nullptr);
  char saved[64];
  snprintf(saved, sizeof saved, "%s", previous ? previous : "C");
  char codeset[64] = "";
  if (setlocale(LC_CTYPE, "")) snprintf(codeset, sizeof codeset, "%s", nl_langinfo(CODESET));
  setlocale(LC_CTYPE, saved);
  con_select_encoding(codeset);
}

static int write_all(int fd, const char* bytes, size_t count) {
  while (count > 0) {
    ssize_t n = write(fd, bytes, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    bytes += n;
    count -= (size_t)n;
  }
  return 0;
}

// Converts a run of Shift-JIS to UTF-8 and writes it; a byte that starts
// no valid character becomes "?", a lead byte at the very end is kept.
static void write_converted(int fd, const char* bytes, size_t count) {
  if (con_converter == (iconv_t)-1) con_converter = iconv_open("UTF-8", "CP932");
  if (con_converter == (iconv_t)-1) {
    write_all(fd, bytes, count);
    return;
  }
  char* in_p = const_cast<char*>(bytes);
  size_t in_left = count;
  char out[4096];
  while (in_left > 0) {
    char* out_p = out;
    size_t out_left = sizeof out;
    size_t r = iconv(con_converter, &in_p, &in_left, &out_p, &out_left);
    int err = r == (size_t)-1 ? errno : 0;
    write_all(fd, out, (size_t)(out_p - out));
    if (err == EINVAL && fd <= 2) {
      con_pending[fd] = (unsigned char)in_p[0];
      return;
    }
    if (err == EILSEQ || err == EINVAL) {
      write_all(fd, "?", 1);
      int pair = in_left >= 2 && is_sjis_lead((unsigned char)in_p[0]) &&
                 is_sjis_trail((unsigned char)in_p[1]);
      in_p += pair ? 2 : 1;
      in_left -= pair ? 2 : 1;
    }
  }
}

// Completes the character whose lead byte ended the previous write.
static size_t finish_pending(int fd, const char* bytes, size_t count) {
  char pair[2] = {(char)con_pending[fd], count > 0 ? bytes[0] : (char)0};
  con_pending[fd] = -1;
  if (is_sjis_trail((unsigned char)pair[1])) {
    write_converted(fd, pair, 2);
    return 1;
  }
  write_all(fd, "?", 1);
  return 0;
}

void con_write(int fd, const char* bytes, size_t count) {
  if (count == 0) return;
  if (con_encoding == CON_ENC_UNDECIDED) decide_encoding();
  if (fd == 1) stdout_line_open = bytes[count - 1] != '\n';
  if (con_encoding == CON_ENC_PASS) {
    write_all(fd, bytes, count);
    return;
  }
  size_t used = fd <= 2 && con_pending[fd] >= 0 ? finish_pending(fd, bytes, count) : 0;
  write_converted(fd, bytes + used, count - used);
}

static int con_vprintf(int fd, const char* format, va_list args) {
  char text[4096];
  va_list again;
  va_copy(again, args);
  int n = vsnprintf(text, sizeof text, format, args);
  if (n >= (int)sizeof text) {
    char* big = (char*)malloc((size_t)n + 1);
    if (big) {
      vsnprintf(big, (size_t)n + 1, format, again);
      con_write(fd, big, (size_t)n);
      free(big);
    }
  } else if (n > 0) {
    con_write(fd, text, (size_t)n);
  }
  va_end(again);
  return n;
}

int con_printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = con_vprintf(1, format, args);
  va_end(args);
  return n;
}

char first_error_text[256];

int con_eprintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  if (!first_error_text[0]) {
    va_list copy;
    va_copy(copy, args);
    vsnprintf(first_error_text, sizeof first_error_text, format, copy);
    va_end(copy);
  }
  int n = con_vprintf(2, format, args);
  va_end(args);
  return n;
}

// Puts the terminal back with async-signal-safe calls only; errors are
// ignored, since this runs on the way out.
static void restore_terminal_quietly() {
  if (raw_mode_active) tcsetattr(STDIN_FILENO, TCSANOW, &saved_mode);
  raw_mode_active = 0;
  if (console_terminal) {
    ssize_t n = write(STDOUT_FILENO, SEQ_CURSOR_ON, sizeof SEQ_CURSOR_ON - 1);
    (void)n;
  }
}

// Reports a failed system call of a console routine and ends with code 6.
[[noreturn]] static void console_fail(const char* routine, const char* call, int in_exit) {
  int err = errno;
  con_eprintf("%s(): %s error - %d\n", routine, call, err);
  restore_terminal_quietly();
  console_terminal = 0;
  if (in_exit) _exit(6);
  exit(6);
}

static void console_signal_handler(int sig) {
  restore_terminal_quietly();
  raise(sig);
}

// A signal the process was told to ignore (nohup) stays ignored.
static void install_signal_handlers() {
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = console_signal_handler;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (int sig : CONSOLE_SIGNALS) {
    struct sigaction old;
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(sig, &action, nullptr);
  }
}

static void set_console_posix() {
  struct termios raw = saved_mode;
  raw.c_lflag &= ~(tcflag_t)(ICANON | ECHO | ISIG);
  raw.c_iflag &= ~(tcflag_t)IXON;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0)
    console_fail("set_console_posix", "tcsetattr()", 0);
  raw_mode_active = 1;
}

void init_console_posix() {
  if (con_encoding == CON_ENC_UNDECIDED) decide_encoding();
  console_terminal = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
  if (!console_terminal || raw_mode_active) return;
  if (tcgetattr(STDIN_FILENO, &saved_mode) != 0)
    console_fail("init_console_posix", "tcgetattr()", 0);
  key_input_closed = 0;
  install_signal_handlers();
  if (!reset_registered) atexit(reset_console_posix);
  reset_registered = 1;
  set_console_posix();
}

void reset_console_posix() {
  if (raw_mode_active && tcsetattr(STDIN_FILENO, TCSANOW, &saved_mode) != 0)
    console_fail("reset_console_posix", "tcsetattr()", 1);
  raw_mode_active = 0;
  if (console_terminal && write_all(STDOUT_FILENO, SEQ_CURSOR_ON, sizeof SEQ_CURSOR_ON - 1) != 0)
    console_fail("reset_console_posix", "write()", 1);
}

int get_console_screen_buffer_info_posix() {
  if (!console_terminal) return CON_DEFAULT_WIDTH;
  struct winsize size;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0)
    console_fail("get_console_screen_buffer_info_posix", "ioctl(TIOCGWINSZ)", 0);
  // A terminal that reports no size is taken as the usual 80 columns.
  return size.ws_col > 0 ? size.ws_col : CON_DEFAULT_WIDTH;
}

// On a terminal writes the control sequence; elsewhere ends an open line
// so that each redrawn line stands on a line of its own.
static void line_control(const char* routine, const char* sequence, size_t length) {
  if (!console_terminal) {
    if (!stdout_line_open) return;
    if (write_all(STDOUT_FILENO, "\n", 1) != 0) console_fail(routine, "write()", 0);
    stdout_line_open = 0;
    return;
  }
  if (write_all(STDOUT_FILENO, sequence, length) != 0) console_fail(routine, "write()", 0);
  stdout_line_open = 0;
}

void clear_line_posix() {
  line_control("clear_line_posix", SEQ_CLEAR_LINE, sizeof SEQ_CLEAR_LINE - 1);
}

void carriage_return_posix() { line_control("carriage_return_posix", "\r", 1); }

void erase_eos_posix() {
  line_control("erase_eos_posix", SEQ_ERASE_EOS, sizeof SEQ_ERASE_EOS - 1);
}

static void cursor_sequence(const char* sequence, size_t length) {
  if (!console_terminal) return;
  if (write_all(STDOUT_FILENO, sequence, length) != 0)
    console_fail("cursor_on_posix", "write()", 0);
}

void cursor_on_posix() { cursor_sequence(SEQ_CURSOR_ON, sizeof SEQ_CURSOR_ON - 1); }

void cursor_off_posix() { cursor_sequence(SEQ_CURSOR_OFF, sizeof SEQ_CURSOR_OFF - 1); }

int console_is_terminal() { return console_terminal; }

int console_key_waiting() {
  if (!raw_mode_active || key_input_closed) return 0;
  struct pollfd waiting = {STDIN_FILENO, POLLIN, 0};
  return poll(&waiting, 1, 0) > 0 && (waiting.revents & (POLLIN | POLLHUP)) != 0;
}

int console_read_key() {
  if (!raw_mode_active || key_input_closed) return -1;
  unsigned char key;
  for (;;) {
    ssize_t n = read(STDIN_FILENO, &key, 1);
    if (n == 1) return key;
    if (n < 0 && errno == EINTR) continue;
    key_input_closed = 1;
    return -1;
  }
}
