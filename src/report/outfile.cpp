// The one writer of the output file.
#include "outfile.h"

#include <cstdarg>
#include <cstring>

#include "console.h"
#include "run_state.h"
#include "textfile.h"

unsigned char out_utf8 = 0;

static void write_error_stop() {
  con_eprintf("\n\n★出力ファイル書込みエラー...\n\n");
  exit_program(2);
}

// Every piece of text is flushed at once and the stream checked, so that
// a full disk or a broken file is reported where it happens and never
// turns into a report silently lost.
static void write_out(const char* bytes, size_t len) {
  if (len > 0 && fwrite(bytes, 1, len, out_fp) != len) write_error_stop();
  if (fflush(out_fp) != 0 || ferror(out_fp)) write_error_stop();
}

static int out_vprintf(const char* format, va_list args) {
  if (!out_fp) return 0;
  char text[4096];
  int n = vsnprintf(text, sizeof text, format, args);
  if (n < 0) return n;
  size_t len = (size_t)n < sizeof text ? (size_t)n : sizeof text - 1;
  const char* bytes = text;
  // A one-byte character of Shift-JIS may take three bytes in UTF-8.
  char converted[sizeof text * 3];
  if (out_utf8) {
    long m = sjis_to_utf8(text, len, converted, sizeof converted);
    if (m >= 0) {
      bytes = converted;
      len = (size_t)m;
    }
  }
  write_out(bytes, len);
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
