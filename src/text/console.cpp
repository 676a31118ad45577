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
#include <ctime>
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "sjis.h"

constexpr int CON_ENC_UNDECIDED = -1;
constexpr int CON_ENC_UTF8 = 0;
constexpr int CON_ENC_PASS = 1;

constexpr int CON_DEFAULT_WIDTH = 80;
// Off a terminal, without COLUMNS, nothing is cut: wider than any line the
// report draws.
constexpr int CON_UNBOUNDED_WIDTH = 1024;
constexpr long CON_MAX_COLUMNS = 65535;

static int con_encoding = CON_ENC_UNDECIDED;
static iconv_t con_converter = (iconv_t)-1;
// A lead byte left at the end of the last write to fd 1 or 2.
static int con_pending[3] = {-1, -1, -1};
// 1 while the last byte written to standard output was not a line end.
static int stdout_line_open = 0;

// Read by the signal handlers as well.
static volatile sig_atomic_t console_terminal = 0;
static volatile sig_atomic_t raw_mode_active = 0;
// 1 while the run wants the cursor hidden; 1 in cursor_control once the
// run has had the terminal's mode, and with it the cursor, to control.
static volatile sig_atomic_t cursor_hidden = 0;
static volatile sig_atomic_t cursor_control = 0;
static int key_input_closed = 0;
static int reset_registered = 0;
static struct termios saved_mode;
// The error of the first failed write to standard output, 0 while none.
static int output_error = 0;
// Milliseconds spent stopped by job control: added by the stop handler,
// taken by console_stopped_seconds.
static volatile sig_atomic_t stopped_ms_total = 0;
static int stopped_ms_taken = 0;

// Signals whose default action ends the process; the interrupt signal and
// a broken pipe are the run's own business. The real-time signals are
// added when the handlers are installed.
static const int CONSOLE_SIGNALS[] = {SIGHUP,  SIGQUIT, SIGILL,    SIGTRAP, SIGABRT,   SIGBUS,
                                      SIGFPE,  SIGUSR1, SIGSEGV,   SIGUSR2, SIGALRM,   SIGTERM,
                                      SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGPOLL,
                                      SIGPWR,  SIGSYS};
// The handlers run on a stack of their own, so that an overflow of the
// program's stack still restores the terminal.
static char signal_stack[1 << 16];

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
    if (n == 0) errno = EIO;
    if (n <= 0) return -1;
    bytes += n;
    count -= (size_t)n;
  }
  return 0;
}

// A standard output that cannot be written is written no more; the run
// decides what to do about it.
static int write_console(int fd, const char* bytes, size_t count) {
  if (fd == STDOUT_FILENO && output_error != 0) return -1;
  if (write_all(fd, bytes, count) == 0) return 0;
  if (fd == STDOUT_FILENO) output_error = errno != 0 ? errno : EIO;
  return -1;
}

// Converts a run of Shift-JIS to UTF-8 and writes it; a byte that starts
// no valid character becomes "?", a lead byte at the very end is kept.
static void write_converted(int fd, const char* bytes, size_t count) {
  if (con_converter == (iconv_t)-1) con_converter = iconv_open("UTF-8", "CP932");
  if (con_converter == (iconv_t)-1) {
    write_console(fd, bytes, count);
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
    write_console(fd, out, (size_t)(out_p - out));
    if (err == EINVAL && fd <= 2) {
      con_pending[fd] = (unsigned char)in_p[0];
      return;
    }
    if (err == EILSEQ || err == EINVAL) {
      write_console(fd, "?", 1);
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
  write_console(fd, "?", 1);
  return 0;
}

// Bytes below 0x80 are the same characters in Shift-JIS and UTF-8.
static bool plain_ascii(const char* bytes, size_t count) {
  for (size_t i = 0; i < count; i++)
    if ((unsigned char)bytes[i] >= 0x80) return false;
  return true;
}

// Plain ASCII with no lead byte waiting is written as it is: neither the
// user's locale nor the converter is needed until the first other text.
void con_write(int fd, const char* bytes, size_t count) {
  if (count == 0) return;
  if (fd == 1) stdout_line_open = bytes[count - 1] != '\n';
  if (!(fd <= 2 && con_pending[fd] >= 0) && plain_ascii(bytes, count)) {
    write_console(fd, bytes, count);
    return;
  }
  if (con_encoding == CON_ENC_UNDECIDED) decide_encoding();
  if (con_encoding == CON_ENC_PASS) {
    write_console(fd, bytes, count);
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
// ignored, since this runs on the way out or on the way to a stop.
static void restore_terminal_quietly() {
  if (raw_mode_active) tcsetattr(STDIN_FILENO, TCSANOW, &saved_mode);
  raw_mode_active = 0;
  if (cursor_control) {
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

// Keys without line buffering or echo; Ctrl+C, Ctrl+S and Ctrl+Z arrive as
// bytes.
static struct termios raw_mode_of(const struct termios* mode) {
  struct termios raw = *mode;
  raw.c_lflag &= ~(tcflag_t)(ICANON | ECHO | ISIG);
  raw.c_iflag &= ~(tcflag_t)IXON;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

// Only the terminal's foreground process group may change its mode (any
// other is stopped by SIGTTOU) and read keys (SIGTTIN).
static int in_foreground() { return tcgetpgrp(STDIN_FILENO) == getpgrp(); }

// After a stop, or when a run started in the background is brought to the
// foreground: the mode the terminal has now is the one to restore, and the
// raw mode and a hidden cursor come back. Async-signal-safe; a failure
// leaves the run without keys.
static void take_terminal_again() {
  if (!console_terminal || !in_foreground()) return;
  if (!raw_mode_active && tcgetattr(STDIN_FILENO, &saved_mode) != 0) return;
  struct termios raw = raw_mode_of(&saved_mode);
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return;
  cursor_control = 1;
  if (!raw_mode_active && cursor_hidden) {
    ssize_t n = write(STDOUT_FILENO, SEQ_CURSOR_OFF, sizeof SEQ_CURSOR_OFF - 1);
    (void)n;
  }
  raw_mode_active = 1;
}

static void console_signal_handler(int sig) {
  restore_terminal_quietly();
  raise(sig);
}

static int elapsed_ms(const struct timespec* from) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (int)((now.tv_sec - from->tv_sec) * 1000 + (now.tv_nsec - from->tv_nsec) / 1000000);
}

// Job control: the terminal is put back, the process stops with the
// signal's own default action, and on continuing takes the terminal again
// and notes how long it stood still.
static void stop_signal_handler(int sig) {
  int saved_errno = errno;
  restore_terminal_quietly();
  struct timespec stopped_at;
  clock_gettime(CLOCK_MONOTONIC, &stopped_at);
  struct sigaction stop_action, own_action;
  memset(&stop_action, 0, sizeof stop_action);
  stop_action.sa_handler = SIG_DFL;
  sigemptyset(&stop_action.sa_mask);
  sigaction(sig, &stop_action, &own_action);
  sigset_t unblocked, previous;
  sigemptyset(&unblocked);
  sigaddset(&unblocked, sig);
  pthread_sigmask(SIG_UNBLOCK, &unblocked, &previous);
  raise(sig);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  sigaction(sig, &own_action, nullptr);
  stopped_ms_total = stopped_ms_total + elapsed_ms(&stopped_at);
  take_terminal_again();
  errno = saved_errno;
}

static void continue_signal_handler(int) {
  int saved_errno = errno;
  take_terminal_again();
  errno = saved_errno;
}

// Only a signal with its default action is caught: one the process was
// told to ignore (nohup) stays ignored, one already handled (a profiler's)
// keeps its handler.
static void catch_signal(int sig, void (*handler)(int), int flags) {
  struct sigaction old;
  if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) return;
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  action.sa_flags = flags | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  sigaction(sig, &action, nullptr);
}

static void install_signal_handlers() {
  stack_t stack;
  memset(&stack, 0, sizeof stack);
  stack.ss_sp = signal_stack;
  stack.ss_size = sizeof signal_stack;
  sigaltstack(&stack, nullptr);
  for (int sig : CONSOLE_SIGNALS) catch_signal(sig, console_signal_handler, SA_RESETHAND);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; sig++) catch_signal(sig, console_signal_handler, SA_RESETHAND);
  catch_signal(SIGTSTP, stop_signal_handler, SA_RESTART);
  catch_signal(SIGCONT, continue_signal_handler, SA_RESTART);
}

static void set_console_posix() {
  struct termios raw = raw_mode_of(&saved_mode);
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0)
    console_fail("set_console_posix", "tcsetattr()", 0);
  cursor_control = 1;
  raw_mode_active = 1;
}

// A standard descriptor the caller left closed is held on /dev/null, open
// for reading only: no file the run opens takes its place, and a write to
// a closed standard output still fails.
static void hold_standard_descriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; fd++) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int held = open("/dev/null", O_RDONLY);
    if (held < 0 || held == fd) continue;
    dup2(held, fd);
    close(held);
  }
}

void init_console_posix() {
  hold_standard_descriptors();
  console_terminal = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
  if (!console_terminal || raw_mode_active) return;
  if (tcgetattr(STDIN_FILENO, &saved_mode) != 0)
    console_fail("init_console_posix", "tcgetattr()", 0);
  key_input_closed = 0;
  install_signal_handlers();
  if (!reset_registered) atexit(reset_console_posix);
  reset_registered = 1;
  if (in_foreground()) set_console_posix();
}

// A terminal that can no longer be written (hung up) has nothing to restore.
void reset_console_posix() {
  if (raw_mode_active && tcsetattr(STDIN_FILENO, TCSANOW, &saved_mode) != 0 && output_error == 0)
    console_fail("reset_console_posix", "tcsetattr()", 1);
  raw_mode_active = 0;
  if (cursor_control) write_console(STDOUT_FILENO, SEQ_CURSOR_ON, sizeof SEQ_CURSOR_ON - 1);
}

int columns_width(const char* text) {
  if (!text || *text < '0' || *text > '9') return 0;
  long width = 0;
  for (; *text >= '0' && *text <= '9'; text++) {
    width = width * 10 + (*text - '0');
    if (width > CON_MAX_COLUMNS) return 0;
  }
  return *text == 0 && width > 0 ? (int)width : 0;
}

// The width of a file or a pipe is what COLUMNS says, when it says it.
int get_console_screen_buffer_info_posix() {
  if (!isatty(STDOUT_FILENO)) {
    int width = columns_width(getenv("COLUMNS"));
    return width > 0 ? width : CON_UNBOUNDED_WIDTH;
  }
  struct winsize size;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0)
    console_fail("get_console_screen_buffer_info_posix", "ioctl(TIOCGWINSZ)", 0);
  // A terminal that reports no size is taken as the usual 80 columns.
  return size.ws_col > 0 ? size.ws_col : CON_DEFAULT_WIDTH;
}

// On a terminal writes the control sequence; elsewhere ends an open line
// so that each redrawn line stands on a line of its own. A failed write is
// noted like any other on standard output.
static void line_control(const char* sequence, size_t length) {
  if (!console_terminal) {
    if (!stdout_line_open) return;
    write_console(STDOUT_FILENO, "\n", 1);
    stdout_line_open = 0;
    return;
  }
  write_console(STDOUT_FILENO, sequence, length);
  stdout_line_open = 0;
}

void clear_line_posix() { line_control(SEQ_CLEAR_LINE, sizeof SEQ_CLEAR_LINE - 1); }

void carriage_return_posix() { line_control("\r", 1); }

void erase_eos_posix() { line_control(SEQ_ERASE_EOS, sizeof SEQ_ERASE_EOS - 1); }

// The cursor belongs to the foreground: a run in the background leaves it
// as it is, and one that was stopped hides it again when it goes on.
void cursor_on_posix() {
  cursor_hidden = 0;
  if (cursor_control) write_console(STDOUT_FILENO, SEQ_CURSOR_ON, sizeof SEQ_CURSOR_ON - 1);
}

void cursor_off_posix() {
  cursor_hidden = 1;
  if (cursor_control) write_console(STDOUT_FILENO, SEQ_CURSOR_OFF, sizeof SEQ_CURSOR_OFF - 1);
}

int console_is_terminal() { return console_terminal; }

int console_keys_available() { return raw_mode_active && !key_input_closed; }

int console_output_failed() { return output_error; }

int console_stopped_seconds() {
  int pending = stopped_ms_total - stopped_ms_taken;
  stopped_ms_taken += pending / 1000 * 1000;
  return pending / 1000;
}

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
