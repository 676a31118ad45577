// The output file: its opening, its one writer, its lock and its removal.
#include "outfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "console.h"
#include "messages.h"
#include "run_state.h"
#include "sjis.h"
#include "textfile.h"

unsigned char out_utf8 = 0;

// The name the file was opened by, whether this run created it, and
// whether its first write has taken the file (lock and encoding check).
static char out_path[sizeof out_name];
static int out_created = 0;
static int out_claimed = 0;

// Bytes read at once when the existing text of the file is looked at.
constexpr size_t OUT_SCAN_CHUNK = 65536;
constexpr size_t OUT_SCAN_WINDOW = 4096;

static const char* shown_path(const char* name) {
  static char shown[sizeof out_path * 2];
  if (utf8_to_sjis(name, strlen(name), shown, sizeof shown) >= 0) return shown;
  return name;
}

// ---- Opening and closing ----------------------------------------------------

// Opens name for appending, for reading as well where allowed, so that the
// first write can look at what the file holds. created is set when the
// file did not exist and this call made it.
static int open_appending(const char* name, int* created) {
  *created = 0;
  for (;;) {
    int fd = open(name, O_RDWR | O_APPEND);
    if (fd < 0 && errno == EACCES) fd = open(name, O_WRONLY | O_APPEND);
    if (fd >= 0 || errno != ENOENT) return fd;
    fd = open(name, O_RDWR | O_APPEND | O_CREAT | O_EXCL, 0666);
    if (fd >= 0) {
      *created = 1;
      return fd;
    }
    if (errno != EEXIST) return fd;
  }
}

// A child of a run of several problems at once writes its output file
// into the spool file its driver named, and notes the name of the file
// meant beside it; the driver appends the spool there when the child's
// turn comes.
static const char* spooled_name(const char* name) {
  const char* spool = getenv(OUT_SPOOL_VARIABLE);
  if (!spool || !*spool) return name;
  char meant[sizeof out_path + 8];
  snprintf(meant, sizeof meant, "%s%s", spool, OUT_SPOOL_NAME_SUFFIX);
  FILE* f = fopen(meant, "w");
  if (f) {
    fputs(name, f);
    fclose(f);
  }
  return spool;
}

FILE* open_output_file(const char* name) {
  // A write beyond the file size limit fails like any other write error.
  signal(SIGXFSZ, SIG_IGN);
  snprintf(out_path, sizeof out_path, "%s", spooled_name(name));
  int fd = open_appending(out_path, &out_created);
  if (fd < 0) return nullptr;
  out_fp = fdopen(fd, "a");
  if (!out_fp) close(fd);
  out_claimed = 0;
  return out_fp;
}

static int is_regular(int fd, struct stat* st) { return fstat(fd, st) == 0 && S_ISREG(st->st_mode); }

// Removes the file by its name when it is the file still open on fd, is
// empty, and no other run holds its lock: a run that holds it is writing,
// and one about to write takes the lock first and then finds the file
// gone from its name (and opens the name again).
static void remove_if_left_empty(int fd) {
  struct stat st, named;
  if (!is_regular(fd, &st) || st.st_size != 0 || st.st_nlink == 0) return;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) return;
  if (fstat(fd, &st) != 0 || st.st_size != 0) return;
  if (stat(out_path, &named) != 0 || named.st_dev != st.st_dev || named.st_ino != st.st_ino) return;
  unlink(out_path);
}

int close_output_file() {
  if (!out_fp) return 1;
  if (out_created) remove_if_left_empty(fileno(out_fp));
  int ok = fclose(out_fp) == 0;
  out_fp = nullptr;
  out_created = out_claimed = 0;
  return ok;
}

// ---- The first write --------------------------------------------------------

static void lock_waiting(int fd) {
  if (flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK) return;
  con_eprintf(msg(MSG_NEWS_OUTPUT_LOCKED),
              shown_path(out_path));
  while (flock(fd, LOCK_EX) != 0 && errno == EINTR) continue;
}

// Takes the lock of the file open as out_fp. A file that a run finding it
// empty removed meanwhile is opened again by its name, in place of the
// removed one. 0 when the file is no regular file (no lock is needed).
static int lock_output(int fd) {
  struct stat st;
  for (;;) {
    if (!is_regular(fd, &st)) return 0;
    lock_waiting(fd);
    if (fstat(fd, &st) != 0 || st.st_nlink > 0) return 1;
    int created;
    int again = open_appending(out_path, &created);
    if (again < 0) return 1;
    dup2(again, fd);
    close(again);
  }
}

static int is_utf8_tail(unsigned char c) { return (c & 0xC0) == 0x80; }

// Bytes of the UTF-8 sequence a lead byte starts, or 0 for no lead byte.
static int utf8_sequence_size(unsigned char c) {
  if (c >= 0xC2 && c <= 0xDF) return 2;
  if (c >= 0xE0 && c <= 0xEF) return 3;
  if (c >= 0xF0 && c <= 0xF4) return 4;
  return 0;
}

// From the first byte above ASCII on: UTF-8 when every such byte belongs
// to a well-formed sequence (one cut by the end of the bytes counts as
// well-formed), else Shift-JIS.
int classify_output_text(const unsigned char* bytes, size_t count) {
  size_t i = 0;
  while (i < count && bytes[i] < 0x80) i++;
  if (i == count) return OUT_TEXT_PLAIN;
  while (i < count) {
    if (bytes[i] < 0x80) {
      i++;
      continue;
    }
    int n = utf8_sequence_size(bytes[i]);
    if (n == 0) return OUT_TEXT_SJIS;
    for (int k = 1; k < n && i + k < count; k++)
      if (!is_utf8_tail(bytes[i + k])) return OUT_TEXT_SJIS;
    i += (size_t)n;
  }
  return OUT_TEXT_UTF8;
}

// The encoding of what the file on fd holds, judged from the first bytes
// above ASCII; a file that cannot be read counts as plain.
static int existing_encoding(int fd) {
  static unsigned char chunk[OUT_SCAN_CHUNK];
  off_t at = 0;
  for (;;) {
    ssize_t n = pread(fd, chunk, sizeof chunk, at);
    if (n <= 0) return OUT_TEXT_PLAIN;
    ssize_t i = 0;
    while (i < n && chunk[i] < 0x80) i++;
    at += i;
    if (i < n) break;
  }
  ssize_t n = pread(fd, chunk, OUT_SCAN_WINDOW, at);
  return n > 0 ? classify_output_text(chunk, (size_t)n) : OUT_TEXT_PLAIN;
}

[[noreturn]] static void refuse_other_encoding(int found) {
  if (found == OUT_TEXT_UTF8)
    con_eprintf(msg(MSG_REFUSE_OUTPUT_UTF8),
                shown_path(out_path));
  else
    con_eprintf(msg(MSG_REFUSE_OUTPUT_SJIS),
                shown_path(out_path));
  exit_program(1);
}

// The first write locks the file and checks that this run's encoding is the
// one the file is already written in.
static void claim_output() {
  out_claimed = 1;
  int fd = fileno(out_fp);
  if (!lock_output(fd)) return;
  int found = existing_encoding(fd);
  int mine = out_utf8 ? OUT_TEXT_UTF8 : OUT_TEXT_SJIS;
  if (found != OUT_TEXT_PLAIN && found != mine) refuse_other_encoding(found);
}

// ---- Writing ----------------------------------------------------------------

static void write_error_stop() {
  con_eprintf(msg(MSG_FAULT_OUTPUT_WRITE));
  exit_program(2);
}

// Every piece of text is flushed at once and the stream checked, so that
// a full disk or a broken file is reported where it happens and never
// turns into a report silently lost.
static void write_out(const char* bytes, size_t len) {
  if (!out_claimed) claim_output();
  if (len > 0 && fwrite(bytes, 1, len, out_fp) != len) write_error_stop();
  if (fflush(out_fp) != 0 || ferror(out_fp)) write_error_stop();
}

void out_write_bytes(const char* bytes, size_t len) {
  if (out_fp) write_out(bytes, len);
}

// Bytes converted together: a lead byte with a valid trail byte, else one.
static size_t unit_size(const char* p, size_t left) {
  return left >= 2 && is_sjis_lead((unsigned char)p[0]) && is_sjis_trail((unsigned char)p[1]) ? 2 : 1;
}

size_t sjis_to_utf8_replacing(const char* in, size_t in_len, char* out, size_t out_size) {
  long whole = sjis_to_utf8(in, in_len, out, out_size);
  if (whole >= 0) return (size_t)whole;
  size_t used = 0;
  for (size_t i = 0; i < in_len && used + 4 < out_size;) {
    size_t n = unit_size(in + i, in_len - i);
    long m = sjis_to_utf8(in + i, n, out + used, out_size - used);
    if (m < 0) {
      out[used] = '?';
      m = 1;
    }
    used += (size_t)m;
    i += n;
  }
  out[used] = 0;
  return used;
}

static int out_vprintf(const char* format, va_list args) {
  if (!out_fp) return 0;
  char text[4096];
  int n = vsnprintf(text, sizeof text, format, args);
  if (n < 0) return n;
  size_t len = (size_t)n < sizeof text ? (size_t)n : sizeof text - 1;
  if (!out_utf8) {
    write_out(text, len);
    return n;
  }
  // A one-byte character of Shift-JIS may take three bytes in UTF-8.
  char converted[sizeof text * 3 + 1];
  write_out(converted, sjis_to_utf8_replacing(text, len, converted, sizeof converted));
  return n;
}

int out_printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = out_vprintf(format, args);
  va_end(args);
  return n;
}

int stream_printf(FILE* stream, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n;
  if (stream == stdout || stream == stderr) {
    char text[4096];
    n = vsnprintf(text, sizeof text, format, args);
    if (n > 0) con_write(stream == stdout ? 1 : 2, text, strlen(text));
  } else {
    n = out_vprintf(format, args);
  }
  va_end(args);
  return n;
}
